// Byte strings written out in tests: hex("01 ff 'a") is {0x01, 0xff, 'a'}. Pairs of hex digits,
// spaces between them as wished, and a quote before a character stands for that character.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> hex(const char* s) {
    std::vector<uint8_t> out;
    for (const char* p = s; *p;) {
        while (*p == ' ') ++p;
        if (!*p) break;
        if (*p == '\'' && p[1]) {
            out.push_back(static_cast<uint8_t>(p[1]));
            p += 2;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

}  // namespace testsupport
