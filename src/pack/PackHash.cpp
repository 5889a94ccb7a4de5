// PackHash: element ids and the index scramble of pack archives; the interface and its contracts: PackHash.h.
#include "pack/PackHash.h"

#include <cstring>

namespace {

// One mixing step shared by both hashes; the constants fix the ids of every shipped archive.
inline uint32_t mix(uint32_t h, int32_t v, uint32_t k) {
    // For "a" (v = 97, k = 1) h becomes 97, the product wraps to 0xFFFFF98F, and the caller's XOR
    // yields 0xEDCB7EEA.
    h += static_cast<uint32_t>(v) * k;
    if (h >= 0x8000000Bu) h -= 0x8000000Bu;
    return h * 0xFFFFFFEFu;
}

}  // namespace

uint32_t PF_GetFileNameHashN(const char* name, size_t len) {
    if (!name) len = 0;
    size_t p = 0;
    if (len >= 2 && name[0] == '.' && (name[1] == '/' || name[1] == '\\')) p = 2;
    uint32_t h = 0, k = 0;
    bool prevSep = false;
    for (size_t i = 0; p + i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(name[p + i]);
        int32_t v;
        if (c >= 'A' && c <= 'Z') {
            v = c + 32;
            prevSep = false;
        } else if (c == '/' || c == '\\') {
            if (i == 0 || prevSep) continue;
            v = 92;
            prevSep = true;
        } else {
            // High bytes count as negative numbers (0xE9 gives -23); reading them as unsigned
            // would change the ids.
            v = static_cast<int8_t>(c);
            prevSep = false;
        }
        // Skipped separators do not advance the weight, so "a//b" and "a/b" both use weights 1, 2,
        // 3.
        ++k;
        h = mix(h, v, k);
    }
    return h ^ 0x12348765u;
}

// Names of any length hash directly; up to 259 bytes this is exactly the 260-byte-buffer rule.
uint32_t PF_GetFileNameHash(const char* name) { return PF_GetFileNameHashN(name, name ? std::strlen(name) : 0); }

uint32_t PF_StringHash(const char* text) {
    uint32_t h = 0;
    if (text) {
        for (uint32_t i = 0; text[i]; ++i) h = mix(h, static_cast<int8_t>(text[i]), i + 1);
    }
    return h ^ 0x12348765u;
}

bool PF_Compress(const void* src, unsigned len, void* dst, unsigned& outLen, int /*level*/) {
    const unsigned char* s = static_cast<const unsigned char*>(src);
    unsigned char* d = static_cast<unsigned char*>(dst);
    // The key is the offset from src, repeating after 256 bytes, so a block must be restored from
    // the same start.
    for (unsigned i = 0; i < len; ++i) d[i] = static_cast<unsigned char>(s[i] ^ (i & 0xFF));
    outLen = len;
    return true;
}

bool PF_Decompress(const void* src, unsigned len, void* dst, unsigned& outLen) {
    return PF_Compress(src, len, dst, outLen, 0);
}
