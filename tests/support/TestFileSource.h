// A stand-in for the pack list: relative names answered from memory through the engine's file
// source hook, nothing of them on disk. Header only, for test targets that link the engine:
//   testsupport::MemoryFileSource packs;  packs.files["map/a.map"] = "...";
//   engine::FileUtils::getInstance()->setFileSource(&packs);   // and nullptr again at the end
#pragma once
#include <map>
#include <string>

#include "platform/FileUtils.h"

namespace testsupport {

struct MemoryFileSource : engine::FileUtils::FileSource {
    std::map<std::string, std::string> files;  // relative name -> bytes
    bool exists(const std::string& name) override { return files.count(name) != 0; }
    engine::FileUtils::Status readAll(const std::string& name, engine::Data& out) override {
        auto it = files.find(name);
        if (it == files.end()) return engine::FileUtils::Status::NotExists;
        out.assign(it->second.begin(), it->second.end());
        return engine::FileUtils::Status::OK;
    }
};

}  // namespace testsupport
