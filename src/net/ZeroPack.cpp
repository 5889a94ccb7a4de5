// ZeroPack: sproto's zero-packing, byte for byte; the interface and its contracts: ZeroPack.h.
//
// [SECTION] unpacking
#include "net/ZeroPack.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

namespace {

// Writes a raw run of `groups` 8-byte groups starting at src (the last may be short: zero-padded).
void writeRun(uint8_t* out, int outsz, int pos, const uint8_t* src, int srcBytes, int groups) {
    int need = 2 + groups * 8;
    if (pos + need > outsz) return;  // only measuring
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
    int pos = 0;        // output length so far (may exceed bufsz: then only measured)
    int runStart = -1;  // output position of the open run's 0xFF
    int runSrc = 0;     // input offset of the open run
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
            if (group[b]) {
                ++nonzero;
                header |= static_cast<uint8_t>(1u << b);
            }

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

// ---------------------------------------------------------------------------------------------
// [SECTION] unpacking
//
// A group is a header byte whose bits say which of the next eight output bytes are non-zero, then
// those bytes. Branch-free: a table gives each header's byte shuffle (where each output byte comes
// from, 0x80 for a zero) and source length; with SSSE3 one shuffle expands a group, otherwise the
// same table drives eight independent byte moves.

namespace {

struct GroupTable {
    alignas(16) uint8_t shuffle[256][16];
    uint8_t length[256];
    constexpr GroupTable() : shuffle(), length() {
        for (int h = 0; h < 256; ++h) {
            int next = 0;
            for (int b = 0; b < 16; ++b) shuffle[h][b] = 0x80;
            for (int b = 0; b < 8; ++b)
                if (h & (1 << b)) shuffle[h][b] = static_cast<uint8_t>(next++);
            length[h] = static_cast<uint8_t>(next);
        }
    }
};
constexpr GroupTable kGroups;

// Expands one group from `need` source bytes (fewer than eight may be readable).
inline void expandGroup(uint8_t* o, const uint8_t* src, unsigned header, int need) {
    uint8_t s[8] = {0};
    std::memcpy(s, src, static_cast<size_t>(need));
    const uint8_t* m = kGroups.shuffle[header];
    for (int b = 0; b < 8; ++b) o[b] = static_cast<uint8_t>(s[m[b] & 7] & static_cast<uint8_t>((m[b] >> 7) - 1));
}

#if defined(__x86_64__) || defined(__i386__)
// Runs of plain groups while eight source bytes can be loaded and eight output bytes fit; stops
// at a raw run (0xFF) or near either end, where the careful loop takes over.
__attribute__((target("ssse3"))) void expandRunSsse3(const uint8_t* src, int srcsz, uint8_t* out, int bufsz, int& i,
                                                     long& size) {
    while (srcsz - i >= 9 && size + 8 <= bufsz) {
        unsigned h = src[i];
        if (h == 0xFF) break;
        __m128i in = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i + 1));
        __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(kGroups.shuffle[h]));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size), _mm_shuffle_epi8(in, mask));
        i += 1 + kGroups.length[h];
        size += 8;
    }
}
const bool s_hasSsse3 = __builtin_cpu_supports("ssse3");
#endif

}  // namespace

int sproto_unpack(const void* srcv, int srcsz, void* bufferv, int bufsz) {
    const uint8_t* src = static_cast<const uint8_t*>(srcv);
    uint8_t* out = static_cast<uint8_t*>(bufferv);
    if (!out) bufsz = 0;
    if (srcsz < 0) return -1;
    long size = 0;
    int i = 0;
    while (i < srcsz) {
#if defined(__x86_64__) || defined(__i386__)
        if (s_hasSsse3) {
            expandRunSsse3(src, srcsz, out, bufsz, i, size);
            if (i >= srcsz) break;
        }
#endif
        uint8_t header = src[i++];
        if (header == 0xFF) {
            if (i >= srcsz) return -1;
            int n = (src[i++] + 1) * 8;
            if (srcsz - i < n) return -1;
            if (size + n <= bufsz) std::memcpy(out + size, src + i, static_cast<size_t>(n));
            i += n;
            size += n;
        } else {
            int need = kGroups.length[header];
            if (srcsz - i < need) return -1;
            // Past the buffer's end only the size is measured (the caller grows it and calls again).
            if (size + 8 <= bufsz) expandGroup(out + size, src + i, header, need);
            i += need;
            size += 8;
        }
        if (size > 0x7FFFFFF0) return -1;
    }
    return static_cast<int>(size);
}
