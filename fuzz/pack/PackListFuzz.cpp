// The pack-list file (XPackList::Open through PF_LoadPkgFiles): each line names an archive,
// "AssetsMini" marks a mini version. Two small archives wait in a scratch folder on the search
// path, so lines can name real ones; then the names are looked up and read through every plan.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzFile.h"
#include "base/Log.h"
#include "pack/PackFileApi.h"
#include "pack/XPackList.h"
#include "platform/FileUtils.h"

namespace {

// A one-element archive: version, the bytes, the scrambled index entry, the trailer.
std::string archiveOf(const char* name, const std::string& bytes) {
    std::string a(4, '\0');
    a += bytes;
    uint32_t entry[4] = {PF_GetFileNameHash(name), 4, static_cast<uint32_t>(bytes.size()),
                         static_cast<uint32_t>(bytes.size())};
    std::string idx(reinterpret_cast<const char*>(entry), 16);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<char>(idx[i] ^ static_cast<char>(i & 0xFF));
    a += idx;
    uint32_t trailer[6] = {1, 16, 16, 0, 0, 0};
    a.append(reinterpret_cast<const char*>(trailer), sizeof trailer);
    return a;
}

const std::string& setUp() {
    static const std::string dir = [] {
        engine::setLogToStderr(false);
        const std::string& d = fuzzScratchDir("packlist");
        std::string a = archiveOf("ui/a.png", "AAAA"), b = archiveOf("cfg/b.ini", "k=v");
        fuzzWriteFile(d + "/a.pkg", reinterpret_cast<const uint8_t*>(a.data()), a.size());
        fuzzWriteFile(d + "/b.pkg", reinterpret_cast<const uint8_t*>(b.data()), b.size());
        engine::FileUtils::getInstance()->addSearchPath(d + "/");
        return d;
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    std::string list = fuzzMemFile(1, data, size);
    g_IsMiniVersion = false;
    if (PF_LoadPkgFiles(list.c_str())) {
        for (const char* name : {"ui/a.png", "cfg/b.ini", "none.txt", ""}) {
            PF_IsFileExistInPack(name);
            if (IFile* f = pfopen(name, "rb")) {
                char buf[8];
                while (pfread(buf, 1, sizeof buf, f) > 0) {}
                pfclose(f);
            }
        }
    }
    PF_ClearPkgFiles();
    g_IsMiniVersion = false;
    return 0;
}
