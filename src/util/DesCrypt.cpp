// DesCrypt: see DesCrypt.h.
//
// [SECTION] the standard's tables (FIPS 46-3)
// [SECTION] derived lookup tables
// [SECTION] key schedule and block function
// [SECTION] the cipher routine
// [SECTION] hexadecimal text and string helpers
//
// The block function works on the standard's bit order (bit 1 = most significant). The initial
// and final permutations are five masked bit-group swaps each, which give exactly the standard's
// IP table and its inverse; each round's expansion, S-box and P permutation is one 64-entry table
// per S-box (S and P folded together), derived once from the standard's tables below.
#include "util/DesCrypt.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] the standard's tables (FIPS 46-3)
// ---------------------------------------------------------------------------------------------

const uint8_t kP[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

// No entry is a multiple of 8, so the lowest bit of each key byte never reaches the schedule: two
// keys that differ only in those bits encrypt alike. The first 28 entries fill the C half, the
// last 28 the D half.
const uint8_t kPC1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4,
};

// The first 24 entries are all 28 or less and the last 24 all above it, so C feeds the first four
// S-boxes and D the other four.
const uint8_t kPC2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// The shifts add up to 28, a full turn, so C and D are back at their starting value after the last
// round.
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Indexed by box, row and column. A mistyped entry would not show in a round trip, because the
// Feistel structure inverts with any round function; only a comparison with known DES results
// would reveal it.
const uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// Output bit i (1-based, most significant first) of an outBits-wide value is input bit table[i]
// of an inBits-wide value.
uint64_t permute(uint64_t in, int inBits, const uint8_t* table, int outBits) {
    // Table entries count from 1 at the top bit, so entry n sits at shift inBits - n. The first
    // kPC1 entry, 57 of 64, reads shift 7, the top bit of the key's last byte.
    uint64_t out = 0;
    for (int i = 0; i < outBits; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1);
    return out;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] derived lookup tables
// ---------------------------------------------------------------------------------------------

struct Tables {
    uint32_t sp[8][64];  // S-box j on a 6-bit input, placed at its output bits and through P

    Tables() {
        for (int j = 0; j < 8; ++j) {
            for (int x = 0; x < 64; ++x) {
                // The two outer bits choose the row and the four inner bits the column. For x = 27
                // (011011) that is row 1, column 13, which holds 5 in the first box.
                int row = ((x >> 4) & 2) | (x & 1), col = (x >> 1) & 15;
                // Box 0 lands in the top four bits and box 7 in the lowest four. As no two boxes
                // share an output bit, and P only moves bits, feistel can join the eight results
                // with XOR.
                uint64_t s = static_cast<uint64_t>(kS[j][row][col]) << (28 - 4 * j);
                sp[j][x] = static_cast<uint32_t>(permute(s, 32, kP, 32));
            }
        }
    }
};

const Tables& tables() {
    // Built by the first call; the language makes other threads wait until the constructor is
    // done, so no lock is needed here.
    static const Tables t;
    return t;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] key schedule and block function
// ---------------------------------------------------------------------------------------------

struct KeySchedule {
    uint8_t k[16][8];  // round r: the 48-bit subkey as eight 6-bit groups
};

// Byte 0 becomes the most significant byte on every machine, which gives the bit numbering that
// the tables expect. store64 is the exact inverse.
inline uint64_t load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

inline void store64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

// Reads exactly 8 bytes at key. The rotations accumulate from round to round, so the subkeys have
// to be derived in ascending order; decryption reads the stored ones backwards.
void makeSchedule(const uint8_t* key, KeySchedule& ks) {
    uint64_t cd = permute(load64(key), 64, kPC1, 56);
    uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF, d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
    for (int r = 0; r < 16; ++r) {
        for (int s = 0; s < kShifts[r]; ++s) {
            // A rotation within 28 bits: the top bit, 27, comes back in at bit 0, and the mask
            // removes what moved up to bit 28.
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
        }
        uint64_t sub = permute((static_cast<uint64_t>(c) << 28) | d, 56, kPC2, 48);
        // Group 0 is the top six bits (shift 42) and group 7 the lowest six (shift 0), matching
        // the order of the S-boxes.
        for (int j = 0; j < 8; ++j) ks.k[r][j] = static_cast<uint8_t>((sub >> (42 - 6 * j)) & 63);
    }
}

// n must lie between 1 and 31, since with 0 the right shift would be by the full width of 32,
// which is undefined.
inline uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Each window is six bits wide and starts four bits after the one before, so neighbours share two
// bits. Rotating by 5 puts bit 32 in front of bits 1 to 5 for the first box; rotating by 1 puts
// bit 1 behind bits 28 to 32 for the last.
inline uint32_t feistel(const uint32_t (*sp)[64], uint32_t r, const uint8_t* k) {
    // The expansion's eight 6-bit groups are overlapping windows of r (the first and last wrap).
    return sp[0][(rotl(r, 5) & 63) ^ k[0]] ^ sp[1][((r >> 23) & 63) ^ k[1]] ^ sp[2][((r >> 19) & 63) ^ k[2]] ^
           sp[3][((r >> 15) & 63) ^ k[3]] ^ sp[4][((r >> 11) & 63) ^ k[4]] ^ sp[5][((r >> 7) & 63) ^ k[5]] ^
           sp[6][((r >> 3) & 63) ^ k[6]] ^ sp[7][(rotl(r, 1) & 63) ^ k[7]];
}

// Swaps the bits of a selected by mask m (shifted by n) with the bits of b selected by m.
inline void swapBits(uint32_t& a, uint32_t& b, int n, uint32_t m) {
    // t marks the positions where the two groups differ, and flipping those on both sides
    // exchanges them. With a = 0xF0, b = 0, n = 4 and m = 0x0F, t is 0x0F, so b becomes 0x0F and a
    // becomes 0. A second identical call restores both.
    uint32_t t = ((a >> n) ^ b) & m;
    b ^= t;
    a ^= t << n;
}

// The order of the swaps and which half comes first are part of the permutation. A change here has
// to be mirrored in finalPermutation, or the two no longer cancel out.
inline void initialPermutation(uint32_t& l, uint32_t& r) {
    swapBits(l, r, 4, 0x0F0F0F0F);
    swapBits(l, r, 16, 0x0000FFFF);
    swapBits(r, l, 2, 0x33333333);
    swapBits(r, l, 8, 0x00FF00FF);
    swapBits(l, r, 1, 0x55555555);
}

inline void finalPermutation(uint32_t& l, uint32_t& r) {  // the same swaps undone in reverse
    swapBits(l, r, 1, 0x55555555);
    swapBits(r, l, 8, 0x00FF00FF);
    swapBits(r, l, 2, 0x33333333);
    swapBits(l, r, 16, 0x0000FFFF);
    swapBits(l, r, 4, 0x0F0F0F0F);
}

// Both directions run the same sixteen rounds and differ only in the order of the subkeys. That
// works because each round changes one half by XOR with a value computed from the other half.
uint64_t desBlock(const Tables& t, const KeySchedule& ks, uint64_t block, bool decrypt) {
    uint32_t l = static_cast<uint32_t>(block >> 32), r = static_cast<uint32_t>(block);
    initialPermutation(l, r);
    for (int i = 0; i < 16; ++i) {
        uint32_t f = feistel(t.sp, r, ks.k[decrypt ? 15 - i : i]);
        uint32_t next = l ^ f;
        l = r;
        r = next;
    }
    // The last round does not swap: the output is R16 L16.
    finalPermutation(r, l);
    return (static_cast<uint64_t>(r) << 32) | l;
}

// The schedules are left unfilled here: DesCrypt must run makeSchedule for ks[0], and for all
// three when triple is set, before the first block.
struct Cipher {
    const Tables& t = tables();
    KeySchedule ks[3];
    bool triple = false;

    uint64_t encrypt(uint64_t b) const {
        if (!triple) return desBlock(t, ks[0], b, false);
        // Encrypts with the first key, decrypts with the second and encrypts with the third. With
        // three equal keys the first two steps cancel out and the result is that of single DES.
        return desBlock(t, ks[2], desBlock(t, ks[1], desBlock(t, ks[0], b, false), true), false);
    }
    uint64_t decrypt(uint64_t b) const {
        if (!triple) return desBlock(t, ks[0], b, true);
        // Undoes the steps from the outside in: third key, second key, first key.
        return desBlock(t, ks[0], desBlock(t, ks[1], desBlock(t, ks[2], b, true), false), true);
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] the cipher routine
// ---------------------------------------------------------------------------------------------

int DesCrypt(int op, int algorithm, unsigned options, const void* key, size_t keyLength, const void* iv, const void* in,
             size_t inLength, void* out, size_t outCapacity, size_t* moved) {
    // Cleared before any check, so each later failure leaves 0 here, except a short buffer, which
    // reports the needed size.
    if (moved) *moved = 0;
    if (op != kDesEncrypt && op != kDesDecrypt) return kDesParamError;
    size_t wantKey = algorithm == kDesAlgorithmDES ? 8 : algorithm == kDesAlgorithm3DES ? 24 : 0;
    if (wantKey == 0 || !key || keyLength != wantKey) return kDesParamError;
    // A null input is accepted when the length is 0. The upper limit keeps the rounding up below
    // from overflowing, as padding adds at most 8 bytes.
    if ((!in && inLength) || inLength > SIZE_MAX - 16) return kDesParamError;
    const bool pad = (options & kDesOptionPKCS7Padding) != 0;
    const bool ecb = (options & kDesOptionECBMode) != 0;

    size_t needed;
    // With padding there is always at least one extra byte: 5 bytes give 8, 8 give 16 and 0 give
    // 8.
    if (op == kDesEncrypt) needed = pad ? (inLength / 8 + 1) * 8 : inLength;
    else needed = inLength;
    if ((op == kDesDecrypt || !pad) && inLength % 8 != 0) return kDesParamError;
    // Checked before anything is written, so a caller may pass a null out to learn the size and
    // then call again.
    if (!out || outCapacity < needed) {
        if (moved) *moved = needed;
        return kDesBufferTooSmall;
    }

    Cipher c;
    const uint8_t* k = static_cast<const uint8_t*>(key);
    c.triple = algorithm == kDesAlgorithm3DES;
    // Triple DES takes its keys from bytes 0-7, 8-15 and 16-23 of the key, in that order.
    for (int i = 0; i < (c.triple ? 3 : 1); ++i) makeSchedule(k + 8 * i, c.ks[i]);
    uint64_t chain = (!ecb && iv) ? load64(static_cast<const uint8_t*>(iv)) : 0;

    const uint8_t* src = static_cast<const uint8_t*>(in);
    uint8_t* dst = static_cast<uint8_t*>(out);
    if (op == kDesEncrypt) {
        // Runs to needed rather than inLength, so that an input of 8 bytes gets a second pass with
        // have = 0, which emits a block made of padding alone.
        for (size_t pos = 0; pos < needed; pos += 8) {
            uint8_t block[8];
            size_t have = pos < inLength ? inLength - pos : 0;
            if (have >= 8) {
                std::memcpy(block, src + pos, 8);
            } else {  // the last block carries the padding
                if (have) std::memcpy(block, src + pos, have);
                // Each padding byte holds the padding length: five bytes of text are followed by
                // 03 03 03. Without padding this branch is not reached, as the length is then a
                // multiple of 8.
                std::memset(block + have, static_cast<int>(8 - have), 8 - have);
            }
            uint64_t b = load64(block);
            if (!ecb) b ^= chain;
            b = c.encrypt(b);
            chain = b;
            store64(dst + pos, b);
        }
        if (moved) *moved = needed;
        return kDesSuccess;
    }

    for (size_t pos = 0; pos < inLength; pos += 8) {
        uint64_t cb = load64(src + pos);
        uint64_t b = c.decrypt(cb);
        if (!ecb) b ^= chain;
        // CBC mixes the previous ciphertext block into the next one. It was loaded into cb before
        // the store below, so decrypting in place, with in equal to out, does not lose it.
        chain = cb;
        store64(dst + pos, b);
    }
    size_t produced = inLength;
    if (pad) {
        // The last byte names the padding length; every padding byte must repeat it.
        if (inLength == 0) return kDesDecodeError;
        size_t n = dst[inLength - 1];
        // Without this test inLength - n would wrap round below zero and the loop would start far
        // outside the buffer.
        if (n > inLength) return kDesDecodeError;
        for (size_t i = inLength - n; i < inLength; ++i)
            if (dst[i] != n) return kDesDecodeError;
        produced = inLength - n;
    }
    if (moved) *moved = produced;
    return kDesSuccess;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] hexadecimal text and string helpers
// ---------------------------------------------------------------------------------------------

void Byte2Hex(const void* data, size_t length, std::string& out) {
    static const char kDigits[] = "0123456789ABCDEF";
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Filled apart and swapped in at the end, so data may point into out itself.
    std::string s(length * 2, '0');
    for (size_t i = 0; i < length; ++i) {
        s[2 * i] = kDigits[p[i] >> 4];
        s[2 * i + 1] = kDigits[p[i] & 15];
    }
    out.swap(s);
}

namespace {
inline int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

bool Hex2Byte(const std::string& hex, std::string& out) {
    if (hex.size() % 2) return false;
    // Decoding into a local string keeps out untouched when a bad digit turns up halfway, and lets
    // hex and out be the same string.
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        int hi = hexValue(static_cast<unsigned char>(hex[2 * i]));
        int lo = hexValue(static_cast<unsigned char>(hex[2 * i + 1]));
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<char>((hi << 4) | lo);
    }
    out.swap(bytes);
    return true;
}

int DesEncrypt(const std::string& plain, std::string& outHex, const std::string& key, const std::string& iv) {
    std::vector<uint8_t> buf;
    try {
        // The same rounding as in DesCrypt, so its buffer check cannot fail here.
        buf.resize((plain.size() / 8 + 1) * 8);
    } catch (const std::bad_alloc&) { return kDesMemoryFailure; }
    size_t moved = 0;
    int status =
        DesCrypt(kDesEncrypt, kDesAlgorithmDES, kDesOptionPKCS7Padding | kDesOptionECBMode, key.data(), key.size(),
                 iv.empty() ? nullptr : iv.data(), plain.data(), plain.size(), buf.data(), buf.size(), &moved);
    if (status == kDesSuccess) Byte2Hex(buf.data(), moved, outHex);
    return status;
}

int DesDecrypt(const void* cipher, size_t length, std::string& outPlain, const std::string& key,
               const std::string& iv) {
    if (length % 8 != 0 || (!cipher && length)) return kDesParamError;
    std::vector<uint8_t> buf;
    try {
        // At least one byte, so that data() is not null. An empty input then gets as far as the
        // padding check and returns kDesDecodeError instead of kDesBufferTooSmall.
        buf.resize(length ? length : 1);
    } catch (const std::bad_alloc&) { return kDesMemoryFailure; }
    size_t moved = 0;
    int status = DesCrypt(kDesDecrypt, kDesAlgorithmDES, kDesOptionPKCS7Padding | kDesOptionECBMode, key.data(),
                          key.size(), iv.empty() ? nullptr : iv.data(), cipher, length, buf.data(), buf.size(), &moved);
    if (status == kDesSuccess) outPlain.assign(reinterpret_cast<const char*>(buf.data()), moved);
    return status;
}

int StrDesEncrypt(const std::string& key, const std::string& plain, std::string& outHex) {
    return DesEncrypt(plain, outHex, key, std::string());
}

int StrDesDecrypt(const std::string& key, const std::string& hex, std::string& outPlain) {
    std::string cipher;
    // Empty text is refused here, as it would otherwise come back as kDesDecodeError. Valid digits
    // that do not make whole 8-byte blocks, such as 10 digits for 5 bytes, get kDesParamError from
    // DesDecrypt.
    if (hex.empty() || !Hex2Byte(hex, cipher)) return kDesParamError;
    return DesDecrypt(cipher.data(), cipher.size(), outPlain, key, std::string());
}
