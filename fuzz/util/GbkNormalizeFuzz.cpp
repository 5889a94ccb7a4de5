// The in-place normalisation and simplified-to-traditional on any bytes and flags: the text
// never grows, the result is -1 or a position inside it, and HasChineseChar stays in bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/GbkText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static bool s_seeded = false;
    if (!s_seeded) {  // some script pairs, so the dictionaries are not only the identity
        s_seeded = true;
        AddTrad2SimplDict({0x8140B0A1u, 0x8145D6D0u, 0xFE50A1A1u, 0x0041FF41u});
    }
    unsigned flags = data[0] & 15;
    size_t n = size - 1;
    char* text = static_cast<char*>(std::malloc(n + 1));
    std::memcpy(text, data + 1, n);
    text[n] = 0;
    size_t out = 0;
    int r = str_normalize_gbk(text, n, flags, &out);
    if (out > n || text[out] != 0 || r < -1 || (r >= 0 && static_cast<size_t>(r) >= n)) std::abort();
    std::memcpy(text, data + 1, n);
    if (simpl_to_trad(text, n) > n) std::abort();
    HasChineseChar(reinterpret_cast<const char*>(data + 1), n);
    std::free(text);
    return 0;
}
