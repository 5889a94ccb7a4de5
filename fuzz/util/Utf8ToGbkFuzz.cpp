// utf8_to_gbk on any bytes: never writes past 2n + 1, and the GBK it makes converts back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/GbkText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    char* in = static_cast<char*>(std::malloc(size));
    std::memcpy(in, data, size);
    char* gbk = static_cast<char*>(std::malloc(2 * size + 1));
    size_t n = 0;
    if (utf8_to_gbk(in, size, gbk, &n) != 0 || n > size || gbk[n] != 0) std::abort();
    if (n) {
        char* back = static_cast<char*>(std::malloc(3 * n + 1));
        size_t m = 0;
        if (gbk_to_utf8(gbk, n, back, &m) != 0 || m > 3 * n) std::abort();
        std::free(back);
    }
    std::free(gbk);
    std::free(in);
    return 0;
}
