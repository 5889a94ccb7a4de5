// GIF decoding: composition by disposal method (as GIF89a has it), transparency, interlacing,
// local palettes, delays; and damaged files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>

#include "GifFixture.h"
#include "base/Log.h"
#include "nodes/GifDecoder.h"
#include "platform/Image.h"

using namespace giftest;
using engine::Image;
using engine::LogCapture;

namespace {
struct Px {
    int r, g, b, a;
    bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& os, const Px& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}
const Px kClear{0, 0, 0, 0}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kBlack{0, 0, 0, 255};

Px at(const GifDecoder& d, int frame, int x, int y) {
    GifFrame* f = d.getFrameByIndex(frame);
    if (!f) return Px{-1, -1, -1, -1};
    const unsigned char* p = f->getImage()->getData() + ((size_t)y * d.getScreenWidth() + x) * 4;
    return Px{p[0], p[1], p[2], p[3]};
}

bool decode(GifDecoder& d, const std::string& bytes) {
    return d.initWithData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// A 4 x 4 screen: a red background frame, then a green 2 x 2 frame at (1, 1) whose top-left
// pixel is transparent, then a blue 1 x 1 frame at (3, 3); all with one disposal method.
Gif layered(int disposal) {
    Gif g;
    g.w = g.h = 4;
    g.global = basicPalette();
    g.images.push_back(solid(0, 0, 4, 4, 1, disposal));
    Img green = solid(1, 1, 2, 2, 2, disposal, 0);
    green.idx[0] = 0;  // transparent
    g.images.push_back(green);
    g.images.push_back(solid(3, 3, 1, 1, 3, disposal));
    return g;
}
}  // namespace

TEST(GifDecoder, ComposesEachFrameByThePreviousFramesDisposal) {
    struct Case {
        int disposal;
        Px f1TransparentPixel, f1Outside, f2Outside, f2OldRect;
    } cases[] = {
        // 1 (keep): transparent pixels show the previous picture.
        {1, kRed, kRed, kRed, kGreen},
        // 0 (unspecified) keeps the picture too: later frames that cover part of the screen
        // still show the rest.
        {0, kRed, kRed, kRed, kGreen},
        // 2 (background): the previous rectangle is cleared before the next frame; with
        // transparency in the next frame to transparent black, else to the background colour.
        {2, kClear, kClear, kClear, kClear},
        // 3 (previous): the picture before the previous frame; here the empty screen.
        {3, kClear, kClear, kClear, kClear},
    };
    for (const Case& c : cases) {
        GifDecoder d;
        ASSERT_TRUE(decode(d, encode(layered(c.disposal)))) << c.disposal;
        ASSERT_EQ(d.TotalFrames(), 3);
        EXPECT_EQ(at(d, 0, 0, 0), kRed) << c.disposal;
        EXPECT_EQ(at(d, 1, 2, 2), kGreen) << c.disposal;
        EXPECT_EQ(at(d, 1, 1, 1), c.f1TransparentPixel) << c.disposal;
        EXPECT_EQ(at(d, 1, 0, 0), c.f1Outside) << c.disposal;
        EXPECT_EQ(at(d, 2, 0, 3), c.f2Outside) << c.disposal;
        EXPECT_EQ(at(d, 2, 2, 2), c.f2OldRect) << c.disposal;
        EXPECT_EQ(at(d, 2, 3, 3), kBlue) << c.disposal;
        EXPECT_EQ(d.getFrameByIndex(1)->getDisposal(), c.disposal < 0 ? 0 : c.disposal);
    }
}

TEST(GifDecoder, MixedDisposalsAndBackgroundFill) {
    // Frame 0 keeps (1), frame 1 restores to background (2) without transparency in frame 2:
    // frame 1's rectangle becomes the background colour (index 3, blue) and the rest stays.
    Gif g;
    g.w = g.h = 4;
    g.global = basicPalette();
    g.background = 3;
    g.images.push_back(solid(0, 0, 4, 4, 1, 1));
    g.images.push_back(solid(0, 0, 2, 2, 2, 2));
    g.images.push_back(solid(3, 3, 1, 1, 0, 0));
    // Then restore-to-previous: frame 3 (disposal 3) is drawn, frame 4 starts from frame 2's picture.
    g.images.push_back(solid(2, 0, 2, 2, 2, 3));
    g.images.push_back(solid(0, 3, 1, 1, 3, 1));
    GifDecoder d;
    ASSERT_TRUE(decode(d, encode(g)));
    ASSERT_EQ(d.TotalFrames(), 5);
    EXPECT_EQ(at(d, 1, 0, 0), kGreen);
    EXPECT_EQ(at(d, 2, 0, 0), kBlue);  // cleared to the background colour
    EXPECT_EQ(at(d, 2, 3, 0), kRed);   // outside the old rectangle: kept
    EXPECT_EQ(at(d, 2, 3, 3), kBlack);
    EXPECT_EQ(at(d, 3, 3, 0), kGreen);
    EXPECT_EQ(at(d, 4, 3, 0), kRed);  // frame 3 undone
    EXPECT_EQ(at(d, 4, 0, 0), kBlue);
    EXPECT_EQ(at(d, 4, 0, 3), kBlue);
}

TEST(GifDecoder, InterlacedLocalPaletteAndDelay) {
    Gif plain;
    plain.w = 5;
    plain.h = 11;
    plain.global = basicPalette();
    Img im = solid(0, 0, 5, 11, 0, 1);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 5; ++x) im.idx[(size_t)y * 5 + x] = (uint8_t)((x + y) % 4);
    im.delay = 7;
    plain.images.push_back(im);
    Gif inter = plain;
    inter.images[0].interlace = true;
    GifDecoder a, b;
    ASSERT_TRUE(decode(a, encode(plain)));
    ASSERT_TRUE(decode(b, encode(inter)));
    const Image* ia = a.getFrameByIndex(0)->getImage();
    const Image* ib = b.getFrameByIndex(0)->getImage();
    ASSERT_EQ(ia->getDataLen(), ib->getDataLen());
    EXPECT_EQ(0, memcmp(ia->getData(), ib->getData(), ia->getDataLen()));
    EXPECT_EQ(a.getFrameByIndex(0)->getDelay(), 7);
    EXPECT_EQ(at(a, 0, 1, 0), kRed);

    Gif local = plain;
    local.images[0].local = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {1, 2, 3}};
    GifDecoder c;
    ASSERT_TRUE(decode(c, encode(local)));
    EXPECT_EQ(at(c, 0, 1, 0), (Px{40, 50, 60, 255}));
}

TEST(GifDecoder, FramesAndSignature) {
    GifDecoder d;
    ASSERT_TRUE(decode(d, encode(layered(1))));
    EXPECT_EQ(d.getFrameByIndex(-1), nullptr);
    EXPECT_EQ(d.getFrameByIndex(d.TotalFrames()), nullptr);
    EXPECT_TRUE(IsGifImage(reinterpret_cast<const unsigned char*>("GIF87a..."), 9));
    EXPECT_TRUE(IsGifImage(reinterpret_cast<const unsigned char*>("GIF89a"), 6));
    EXPECT_FALSE(IsGifImage(reinterpret_cast<const unsigned char*>("GIF88a"), 6));
    EXPECT_FALSE(IsGifImage(reinterpret_cast<const unsigned char*>("GIF8"), 4));
    EXPECT_FALSE(IsGifImage(nullptr, 0));
}

TEST(GifDecoder, FramePastTheScreenIsClipped) {
    Gif g;
    g.w = g.h = 4;
    g.global = basicPalette();
    g.images.push_back(solid(2, 2, 8, 8, 2, 1));   // runs past the right and bottom edges
    g.images.push_back(solid(60, 0, 3, 3, 3, 2));  // entirely off the screen, and restored to background
    g.images.push_back(solid(0, 0, 1, 1, 1, 1));
    GifDecoder d;
    ASSERT_TRUE(decode(d, encode(g)));
    ASSERT_EQ(d.TotalFrames(), 3);
    EXPECT_EQ(at(d, 0, 3, 3), kGreen);
    EXPECT_EQ(at(d, 0, 1, 1), kClear);
    EXPECT_EQ(at(d, 1, 3, 3), kGreen);
    EXPECT_EQ(at(d, 2, 3, 3), kGreen);  // clearing a rectangle off the screen touches nothing
    EXPECT_EQ(at(d, 2, 0, 0), kRed);
}

TEST(GifDecoder, DamagedFilesFailAndKeepTheFramesBefore) {
    const std::string good = encode(layered(1));
    ASSERT_FALSE(good.empty());
    // Every truncation fails (no trailer) without reading past the end; earlier frames stay.
    int lastFrames = 0;
    for (size_t n = 0; n < good.size(); ++n) {
        GifDecoder d;
        EXPECT_FALSE(d.initWithData(reinterpret_cast<const unsigned char*>(good.data()), n)) << n;
        EXPECT_GE(d.TotalFrames(), lastFrames > 0 ? lastFrames - 1 : 0);
        lastFrames = d.TotalFrames();
    }
    EXPECT_EQ(lastFrames, 3);  // only the trailer missing: every frame, and still false

    auto header = [](int w, int h, unsigned char packed) {
        std::string s = "GIF89a";
        s += (char)(w & 255);
        s += (char)(w >> 8);
        s += (char)(h & 255);
        s += (char)(h >> 8);
        s += (char)packed;
        s += '\0';
        s += '\0';
        return s;
    };
    const std::string palette("\0\0\0\xff\0\0", 6);  // 2 entries
    const std::string image2x2 = std::string("\x2c\0\0\0\0\x02\0\x02\0\0", 10);
    struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"zero-size screen", header(0, 4, 0x80) + palette + image2x2 + std::string("\x02\x02\x4c\x01\0;", 6)},
        {"huge screen", header(65535, 65535, 0x80) + palette + ";"},
        {"no colour table", header(2, 2, 0) + image2x2 + std::string("\x02\x02\x4c\x01\0;", 6)},
        // Clear code then a code that was never defined.
        {"bad LZW code", header(2, 2, 0x80) + palette + image2x2 + std::string("\x02\x02\x3c\x00\0;", 6)},
        {"unknown block", header(2, 2, 0x80) + palette + "\x77;"},
        {"not a GIF", std::string("PNG89a") + std::string(20, '\0')},
        {"empty image", header(2, 2, 0x80) + palette + std::string("\x2c\0\0\0\0\0\0\x02\0\0\x02\x02\x4c\x01\0;", 16)},
    };
    for (auto& b : bad) {
        LogCapture logs;
        GifDecoder d;
        EXPECT_FALSE(decode(d, b.bytes)) << b.what;
        EXPECT_TRUE(logs.contains("GifDecoder:")) << b.what;
        EXPECT_EQ(d.TotalFrames(), 0) << b.what;
    }
    // A stray zero between blocks is padding, not damage.
    std::string padded = good;
    padded.insert(padded.size() - 1, 1, '\0');
    GifDecoder p;
    EXPECT_TRUE(decode(p, padded));
    EXPECT_EQ(p.TotalFrames(), 3);
}

namespace {
// Image data of a 4-colour image, in 3-bit codes with a clear code before each literal (so that
// the code size never grows), ending with the end code.
std::string lzw(std::initializer_list<int> pixels) {
    std::vector<int> codes;
    for (int p : pixels) codes.insert(codes.end(), {4, p});
    codes.push_back(5);
    std::string out;
    unsigned bits = 0, count = 0;
    for (int c : codes) {
        bits |= (unsigned)c << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8) out += (char)(bits & 255);
    }
    if (count) out += (char)(bits & 255);
    return std::string(1, '\x02') + (char)out.size() + out + std::string(1, '\0');
}
}  // namespace

// Image data whose end code comes before the last pixel: the pixels not reached are index 0,
// and decoding goes on with the next block.
TEST(GifDecoder, ImageDataEndingEarlyLeavesTheRestAtIndexZero) {
    std::string bytes = std::string("GIF89a\x04\0\x02\0\x81\0\0", 13);
    bytes += std::string("\0\0\0\xff\0\0\0\xff\0\0\0\xff", 12);                     // black, red, green, blue
    bytes += std::string("\x2c\0\0\0\0\x04\0\x02\0\0", 10) + lzw({1, 2, 3, 1, 2});  // 5 of 8 pixels
    bytes += std::string("\x2c\x03\0\x01\0\x01\0\x01\0\0", 10) + lzw({3}) + ";";
    GifDecoder d;
    ASSERT_TRUE(decode(d, bytes));
    ASSERT_EQ(d.TotalFrames(), 2);
    const Px first[8] = {kRed, kGreen, kBlue, kRed, kGreen, kBlack, kBlack, kBlack};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(at(d, 0, i % 4, i / 4), first[i]) << i;
    EXPECT_EQ(at(d, 1, 2, 1), kBlack);
    EXPECT_EQ(at(d, 1, 3, 1), kBlue);
}

// Ending early in an image far larger than the screen: the rows past the screen are not
// walked. A 2 x 2 screen of 400 frames that each declare 65535 x 65535 pixels (16 bytes of data)
// took the decoder 4 GB of row clearing per frame, minutes for a 9 KB file.
TEST(GifDecoder, HugeImageEndingEarlyCostsOnlyTheScreen) {
    std::string bytes = std::string("GIF89a\x02\0\x02\0\x81\0\0", 13);
    bytes += std::string("\0\0\0\xff\0\0\0\xff\0\0\0\xff", 12);
    const int kFrames = 400;
    for (int i = 0; i < kFrames; ++i) bytes += std::string("\x2c\0\0\0\0\xff\xff\xff\xff\0", 10) + lzw({1, 2, 3});
    bytes += ";";
    GifDecoder d;
    ASSERT_TRUE(decode(d, bytes));
    ASSERT_EQ(d.TotalFrames(), kFrames);
    for (int f : {0, kFrames - 1}) {
        EXPECT_EQ(at(d, f, 0, 0), kRed);
        EXPECT_EQ(at(d, f, 1, 0), kGreen);
        EXPECT_EQ(at(d, f, 0, 1), kBlack);
        EXPECT_EQ(at(d, f, 1, 1), kBlack);
    }
}

TEST(GifDecoder, ReadsFilesThroughTheFileUtility) {
    std::string path = std::string(LIBGAME_BINARY_DIR) + "/gif_decoder_test_" + std::to_string(getpid()) + ".gif";
    std::ofstream(path, std::ios::binary) << encode(layered(2));
    GifDecoder d;
    EXPECT_TRUE(d.initWithPath(path));
    EXPECT_EQ(d.TotalFrames(), 3);
    std::remove(path.c_str());
    LogCapture logs;
    EXPECT_FALSE(d.initWithPath(path));
    EXPECT_EQ(d.TotalFrames(), 0);
    EXPECT_TRUE(logs.contains("GifDecoder: cannot read"));
}
