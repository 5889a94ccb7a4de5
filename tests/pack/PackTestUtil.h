// Helpers for the pack tests: temporary folders, plain files, and a minimal archive writer that
// follows the byte layout directly (independent of KvPackFileManager, so the reader is tested
// against the format, not against our own writer).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

#include "TestFiles.h"
#include "pack/PackHash.h"

namespace packtest {

using TempDir = testsupport::ScratchDir;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

struct RawEntry {
    uint32_t id, offset, size, stored;
};

inline void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds an archive from (id, bytes) pairs; `tweak` may alter entries before they are written.
template <typename Tweak>
std::string buildArchiveById(std::vector<std::pair<uint32_t, std::string>> elems, Tweak tweak) {
    std::string out;
    put32(out, 0);
    std::vector<RawEntry> index;
    for (auto& e : elems) {
        index.push_back({e.first, static_cast<uint32_t>(out.size()), static_cast<uint32_t>(e.second.size()),
                         static_cast<uint32_t>(e.second.size())});
        out += e.second;
    }
    std::sort(index.begin(), index.end(), [](const RawEntry& a, const RawEntry& b) { return a.id < b.id; });
    tweak(index);
    std::string idx;
    for (auto& e : index) {
        put32(idx, e.id);
        put32(idx, e.offset);
        put32(idx, e.size);
        put32(idx, e.stored);
    }
    uint32_t crc =
        static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(idx.data()), static_cast<uInt>(idx.size())));
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<char>(idx[i] ^ (i & 0xFF));
    out += idx;
    put32(out, static_cast<uint32_t>(index.size()));
    put32(out, static_cast<uint32_t>(index.size() * 16));
    put32(out, static_cast<uint32_t>(idx.size()));
    put32(out, crc);
    put32(out, 0);
    put32(out, 0);
    return out;
}

inline std::string buildArchive(const std::vector<std::pair<std::string, std::string>>& named) {
    std::vector<std::pair<uint32_t, std::string>> elems;
    for (auto& n : named) elems.push_back({PF_GetFileNameHash(n.first.c_str()), n.second});
    return buildArchiveById(elems, [](std::vector<RawEntry>&) {});
}

}  // namespace packtest
