// Zero-unpacking of arbitrary input (sized, undersized and measuring calls), and the packer's
// round trip on the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/ZeroPack.h"

// Treats the bytes first as packed data to unpack, then as plain data to pack and restore,
// aborting on any mismatch.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    int n = static_cast<int>(size);
    int need = sproto_unpack(data, n, nullptr, 0);
    if (need >= 0) {
        // Too small on purpose: for a need of 8 it holds 5 bytes, yet the call must still return
        // 8.
        std::vector<uint8_t> small(static_cast<size_t>(need / 2 + 1));
        if (sproto_unpack(data, n, small.data(), static_cast<int>(small.size())) != need) abort();
        std::vector<uint8_t> out(static_cast<size_t>(need) + 1);
        if (sproto_unpack(data, n, out.data(), need) != need) abort();
        if (need % 8 != 0) abort();
    }
    std::vector<uint8_t> packed(sproto_pack_bound(size));
    int p = sproto_pack(data, n, packed.data(), static_cast<int>(packed.size()));
    if (p < 0 || static_cast<size_t>(p) > packed.size()) abort();
    // Unpacked output comes in whole 8-byte groups, so 13 input bytes come back as 16; the extra
    // byte keeps the buffer non-empty for size 0.
    std::vector<uint8_t> back((size + 7) / 8 * 8 + 1);
    int u = sproto_unpack(packed.data(), p, back.data(), static_cast<int>(back.size()));
    if (u != static_cast<int>((size + 7) / 8 * 8)) abort();
    if (size && std::memcmp(back.data(), data, size) != 0) abort();
    return 0;
}
