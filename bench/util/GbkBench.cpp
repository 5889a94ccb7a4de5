// utf8_to_gbk and gbk_to_utf8 against glibc's iconv on the same mixed Chinese and ASCII text
// (about 256 KB of UTF-8, two thirds of it Chinese). Prints each ratio (ours / iconv).
#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchTimer.h"
#include "util/GbkText.h"

using benchtimer::bytesPerSecond;
using benchtimer::printRatio;

namespace {

// The fixed seed gives the same text on every run. Length is checked only between rounds of
// ideographs plus one word, so the result can pass targetBytes by a few bytes.
std::string mixedGbk(size_t targetBytes) {
    static const char* kWords[] = {"HP ", "level 12 ", "OK", ", ", "x3 ", "gold: 450 ", "\n", "(", ")"};
    std::mt19937 rng(936);
    std::string gbk;
    while (gbk.size() < targetBytes) {
        int run = 2 + static_cast<int>(rng() % 10);
        for (int i = 0; i < run; ++i) {  // GB2312 ideographs
            // Lead bytes run from 0xB0 to 0xD7 and trail bytes from 0xA1 to 0xFE, two bytes per
            // character.
            gbk += static_cast<char>(0xB0 + rng() % 40);
            gbk += static_cast<char>(0xA1 + rng() % 94);
        }
        gbk += kWords[rng() % (sizeof kWords / sizeof kWords[0])];
    }
    return gbk;
}

// Converts all of in and returns the bytes written to out, which must already be large enough: a
// full buffer, like invalid input, ends the program.
size_t runIconv(iconv_t cd, const std::string& in, std::vector<char>& out) {
    // Null buffers put the descriptor back in its initial state, so one descriptor serves every
    // timed call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char* dst = out.data();
    size_t room = out.size();
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) {
        std::perror("iconv");
        std::exit(1);
    }
    // iconv lowers room by what it writes, so the difference is the output length.
    return out.size() - room;
}

}  // namespace

int main() {
    const std::string utf8 = GbkToUtf8(mixedGbk(170 * 1024));
    const std::string gbk = Utf8ToGbk(utf8);
    // Shared by both directions and allocated once, outside the timed calls; a two-byte GBK
    // ideograph becomes three bytes of UTF-8.
    std::vector<char> out(3 * utf8.size() + 1);
    std::printf("text: %zu bytes of UTF-8, %zu bytes of GBK\n", utf8.size(), gbk.size());

    iconv_t toGbk = iconv_open("GBK", "UTF-8"), toUtf8 = iconv_open("UTF-8", "GBK");
    if (toGbk == reinterpret_cast<iconv_t>(-1) || toUtf8 == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        return 1;
    }
    // Both sides must produce the same bytes, or the comparison means nothing.
    size_t n = 0;
    utf8_to_gbk(utf8.data(), utf8.size(), out.data(), &n);
    std::vector<char> ref(out.size());
    // runIconv fills ref without resizing it, so the pointer from ref.data() stays valid whichever
    // argument is evaluated first.
    if (std::string(out.data(), n) != std::string(ref.data(), runIconv(toGbk, utf8, ref))) {
        std::fprintf(stderr, "utf8_to_gbk and iconv disagree\n");
        return 1;
    }

    // Rates count input bytes, UTF-8 here and GBK in the other direction, so compare only the two
    // sides of one ratio.
    double oursToGbk = bytesPerSecond(utf8.size(), [&] { utf8_to_gbk(utf8.data(), utf8.size(), out.data(), &n); });
    double iconvToGbk = bytesPerSecond(utf8.size(), [&] { runIconv(toGbk, utf8, out); });
    printRatio("utf8_to_gbk", oursToGbk, "iconv UTF-8 -> GBK", iconvToGbk, 3.0);

    double oursToUtf8 = bytesPerSecond(gbk.size(), [&] { gbk_to_utf8(gbk.data(), gbk.size(), out.data(), &n); });
    double iconvToUtf8 = bytesPerSecond(gbk.size(), [&] { runIconv(toUtf8, gbk, out); });
    printRatio("gbk_to_utf8", oursToUtf8, "iconv GBK -> UTF-8", iconvToUtf8, 2.0);

    iconv_close(toGbk);
    iconv_close(toUtf8);
    return 0;
}
