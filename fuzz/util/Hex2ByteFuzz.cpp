// Hex2Byte on any text: succeeds exactly for even-length hexadecimal text, and then Byte2Hex
// gives the same text in upper case.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/DesCrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string hex(reinterpret_cast<const char*>(data), size);
    bool valid = size % 2 == 0;
    for (unsigned char c : hex) valid = valid && std::isxdigit(c);
    std::string bytes = "unchanged";
    bool ok = Hex2Byte(hex, bytes);
    if (ok != valid || (!ok && bytes != "unchanged")) std::abort();
    if (ok) {
        std::string back;
        Byte2Hex(bytes.data(), bytes.size(), back);
        for (auto& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (back != hex) std::abort();
    }
    return 0;
}
