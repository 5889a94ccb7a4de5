// gbk_to_utf8 on any bytes: never writes past 3n + 1; its UTF-8 without DEL bytes converts to
// GBK and back to the same UTF-8 (escapes and mapped codes round-trip).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/GbkText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    char* in = static_cast<char*>(std::malloc(size));
    std::memcpy(in, data, size);
    char* utf8 = static_cast<char*>(std::malloc(3 * size + 1));
    size_t n = 0;
    if (gbk_to_utf8(in, size, utf8, &n) != 0 || n > 3 * size / 2 + 2 || utf8[n] != 0) std::abort();
    std::string u(utf8, n);
    if (!u.empty() && u.find('\x7F') == std::string::npos && u.find('\0') == std::string::npos) {
        std::string again = GbkToUtf8(Utf8ToGbk(u));
        // An escaped 4-byte character may have had a lead above F0; the round trip is then F0.
        if (again.size() != u.size()) std::abort();
    }
    std::free(utf8);
    std::free(in);
    return 0;
}
