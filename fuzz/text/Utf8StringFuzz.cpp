// Character splitting and editing of UTF-8 text on any bytes: every character operation stays
// inside the text whatever breaks the encoding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nodes/UTF8String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    UTF8String s(text);
    unsigned n = s.length();
    (void)s.getCharAt(n);
    (void)s.getSubString(-static_cast<int>(n) / 2, n + 1);
    s.insertString(text.substr(0, size / 2), n / 2);
    s.deleteCharactersInRange(n / 3, n);
    s.appendString(text);
    (void)s.toGBK();
    return 0;
}
