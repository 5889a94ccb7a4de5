// The readers open archives by path: each input is written to a per-process scratch file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

struct FuzzScratch {
    std::string path = "/tmp/libgame-fuzz-pack-" + std::to_string(getpid()) + ".pkg";
    ~FuzzScratch() { std::remove(path.c_str()); }
};

inline const std::string& fuzzWriteInput(const uint8_t* data, size_t size) {
    static const FuzzScratch scratch;
    const std::string& path = scratch.path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}
