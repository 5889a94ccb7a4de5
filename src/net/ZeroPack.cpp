#include "net/ZeroPack.h"

#include <cstdint>
#include <cstring>

namespace {

// Writes a raw run of `groups` 8-byte groups starting at src (the last may be short: zero-padded).
void writeRun(uint8_t* out, int outsz, int pos, const uint8_t* src, int srcBytes, int groups) {
    int need = 2 + groups * 8;
    if (pos + need > outsz) return;   // only measuring
    out[pos] = 0xFF;
    out[pos + 1] = static_cast<uint8_t>(groups - 1);
    std::memcpy(out + pos + 2, src, static_cast<size_t>(srcBytes));
    std::memset(out + pos + 2 + srcBytes, 0, static_cast<size_t>(groups * 8 - srcBytes));
}

}  // namespace

int sproto_pack(const void* srcv, int srcsz, void* bufferv, int bufsz) {
    const uint8_t* src = static_cast<const uint8_t*>(srcv);
    uint8_t* out = static_cast<uint8_t*>(bufferv);
    if (srcsz <= 0) return 0;
    if (!out) bufsz = 0;
    int pos = 0;             // output length so far (may exceed bufsz: then only measured)
    int runStart = -1;       // output position of the open run's 0xFF
    int runSrc = 0;          // input offset of the open run
    int runGroups = 0;

    auto closeRun = [&](int srcEnd) {
        if (runGroups > 0) writeRun(out, bufsz, runStart, src + runSrc, srcEnd - runSrc, runGroups);
        runGroups = 0;
    };

    for (int i = 0; i < srcsz; i += 8) {
        uint8_t group[8] = {0};
        int n = srcsz - i < 8 ? srcsz - i : 8;
        std::memcpy(group, src + i, static_cast<size_t>(n));
        int nonzero = 0;
        uint8_t header = 0;
        for (int b = 0; b < 8; ++b)
            if (group[b]) { ++nonzero; header |= static_cast<uint8_t>(1u << b); }

        bool joins = runGroups > 0 && nonzero >= 6;
        if (joins) {
            ++runGroups;
            pos += 8;
            if (runGroups == 256) closeRun(i + n);
            continue;
        }
        closeRun(i);
        if (nonzero == 8) {
            runStart = pos;
            runSrc = i;
            runGroups = 1;
            pos += 10;
            continue;
        }
        if (pos + 1 + nonzero <= bufsz) {
            out[pos] = header;
            int w = pos + 1;
            for (int b = 0; b < 8; ++b)
                if (group[b]) out[w++] = group[b];
        }
        pos += 1 + nonzero;
    }
    closeRun(srcsz);
    return pos;
}

int sproto_unpack(const void* srcv, int srcsz, void* bufferv, int bufsz) {
    const uint8_t* src = static_cast<const uint8_t*>(srcv);
    uint8_t* out = static_cast<uint8_t*>(bufferv);
    if (!out) bufsz = 0;
    if (srcsz < 0) return -1;
    long size = 0;
    int i = 0;
    while (i < srcsz) {
        uint8_t header = src[i++];
        if (header == 0xFF) {
            if (i >= srcsz) return -1;
            int n = (src[i++] + 1) * 8;
            if (srcsz - i < n) return -1;
            if (size + n <= bufsz) std::memcpy(out + size, src + i, static_cast<size_t>(n));
            i += n;
            size += n;
        } else {
            int need = __builtin_popcount(header);
            if (srcsz - i < need) return -1;
            if (size + 8 <= bufsz) {
                uint8_t* o = out + size;
                if (header == 0) {
                    std::memset(o, 0, 8);
                } else {
                    for (int b = 0; b < 8; ++b) {
                        unsigned bit = (header >> b) & 1u;
                        o[b] = bit ? src[i] : 0;
                        i += static_cast<int>(bit);
                    }
                }
            } else {
                // Only measuring from here on (the caller grows its buffer and calls again).
                i += need;
            }
            size += 8;
        }
        if (size > 0x7FFFFFF0) return -1;
    }
    return static_cast<int>(size);
}
