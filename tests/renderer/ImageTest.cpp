// Images: PNG and JPEG round trips, premultiplied alpha, and damaged files failing cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "GoldenHarness.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"
#include "platform/PixelBuffer.h"

using namespace engine;
using namespace gfxtest;

namespace {
// Makes images in memory, sends them through the encoders and decoders, and compares what comes
// back. Damaged inputs are cut from files that were first written correctly, so each differs from
// a good file in a known way. Two writers use libpng and libjpeg directly to embed metadata for
// the placeholder check. The last test follows pixel memory through the block pool. The
// premultiply switch and the pool are process-wide state, so tests set them before relying on
// them.
std::vector<unsigned char> gradient(int w, int h, bool alpha) {
    std::vector<unsigned char> px((size_t)w * h * (alpha ? 4 : 3));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[((size_t)y * w + x) * (alpha ? 4 : 3)];
            // Dividing by w - 1 makes the last column exactly 255, and needs a width of at least
            // 2; the same holds for the height below. In a 16-wide image, column 12 gets 12 * 255
            // / 15 = 204.
            p[0] = (unsigned char)(x * 255 / (w - 1));
            p[1] = (unsigned char)(y * 255 / (h - 1));
            p[2] = 128;
            if (alpha) p[3] = (unsigned char)(x < w / 2 ? 255 : 128);
        }
    return px;
}

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that cannot
// be opened gives an empty string.
std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(Image, PngRoundTripKeepsPixelsAndPremultipliesOnLoad) {
    auto src = gradient(16, 8, true);
    std::string p = writePNG("grad.png", 16, 8, src);
    Image::setPNGPremultipliedAlphaEnabled(false);
    Image straight;
    ASSERT_TRUE(straight.initWithImageFile(p));
    // The switch is static and affects every later load, so it goes back on for the second half of
    // this test and for the tests that follow.
    Image::setPNGPremultipliedAlphaEnabled(true);
    EXPECT_EQ(straight.getWidth(), 16);
    EXPECT_EQ(straight.getHeight(), 8);
    EXPECT_TRUE(straight.hasAlpha());
    EXPECT_FALSE(straight.hasPremultipliedAlpha());
    // PNG is lossless, so without premultiplying every byte must match, colours under
    // half-transparent pixels included.
    EXPECT_EQ(std::vector<unsigned char>(straight.getData(), straight.getData() + straight.getDataLen()), src);

    Image pm;
    ASSERT_TRUE(pm.initWithImageFile(p));
    EXPECT_TRUE(pm.hasPremultipliedAlpha());
    // Column 12 of row 2 lies in the right half, where alpha is 128. Its red of 204 becomes 204 *
    // 128 / 255 = 102; the tolerance of 1 allows for either rounding. Alpha itself is not scaled.
    size_t i = (size_t)(2 * 16 + 12) * 4;  // a half-transparent pixel
    EXPECT_EQ(pm.getData()[i + 3], 128);
    EXPECT_NEAR(pm.getData()[i], src[i] * 128 / 255, 1);
}

TEST(Image, JpegRoundTripIsClose) {
    auto src = gradient(32, 16, false);
    Image img;
    // The last argument is bits per pixel: 24 for three channels of 8 bits, matching a gradient
    // without alpha.
    ASSERT_TRUE(img.initWithRawData(src.data(), src.size(), 32, 16, 24));
    std::string p = dataDir() + "/grad.jpg";
    ASSERT_TRUE(img.saveToFile(p));
    Image back;
    ASSERT_TRUE(back.initWithImageFile(p));
    EXPECT_EQ(back.getFileType(), Image::Format::JPG);
    EXPECT_FALSE(back.hasAlpha());
    // Must stop the test on a mismatch, because the loop below indexes the decoded data by the
    // source's length.
    ASSERT_EQ(back.getDataLen(), src.size());
    int worst = 0;
    for (size_t k = 0; k < src.size(); ++k) worst = std::max(worst, std::abs((int)src[k] - (int)back.getData()[k]));
    // JPEG is lossy, so the largest difference of a single channel is limited instead of asking
    // for equality.
    EXPECT_LT(worst, 24);
}

TEST(Image, DamagedFilesFailWithALogLine) {
    std::string png = slurp(writePNG("ok.png", 16, 8, gradient(16, 8, true)));
    Image j;
    auto g = gradient(32, 16, false);
    j.initWithRawData(g.data(), g.size(), 32, 16, 24);
    j.saveToFile(dataDir() + "/ok.jpg");
    std::string jpg = slurp(dataDir() + "/ok.jpg");
    std::string badCrc = png;
    // The signature takes 8 bytes and the IHDR chunk 25, so the next chunk starts at 33 and its
    // type occupies bytes 37 to 40. The changed byte is covered by that chunk's checksum, which no
    // longer fits.
    badCrc[40] ^= 0x55;
    // The shortest prefixes hold no picture at all: 8 bytes are just the PNG signature and 2 bytes
    // just the JPEG start marker. The longer ones break off after decoding has begun.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"png header only", png.substr(0, 8)},
        {"png truncated", png.substr(0, png.size() / 2)},
        {"png damaged", badCrc},
        {"jpeg truncated", jpg.substr(0, 40)},
        {"jpeg header only", jpg.substr(0, 2)},
        {"not an image", "hello world, this is text"},
    };
    for (const auto& c : cases) {
        LogCapture logs;
        Image img;
        EXPECT_FALSE(img.initWithImageData(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()))
            << c.name;
        // A failed load must not leave a partly decoded buffer behind.
        EXPECT_EQ(img.getDataLen(), 0u) << c.name;
        // Empty input has to fail as well, but is not required to log.
        if (!c.bytes.empty()) { EXPECT_TRUE(logs.contains("Image:")) << c.name; }
    }
    LogCapture logs;
    Image missing;
    EXPECT_FALSE(missing.initWithImageFile(dataDir() + "/no-such-file.png"));
    EXPECT_TRUE(logs.contains("Image: cannot read"));
}

namespace {
// A 2x2 PNG with a text chunk, and a JPEG with a comment right after its JFIF header.
std::string pngWithText(const std::string& path, const char* key) {
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 2, 2, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_text t{};
    t.compression = PNG_TEXT_COMPRESSION_NONE;
    t.key = const_cast<char*>(key);
    t.text = const_cast<char*>("1");
    // The text has to be attached before png_write_info, which writes the chunks that precede the
    // pixels.
    png_set_text(png, info, &t, 1);
    png_write_info(png, info);
    unsigned char row[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    png_write_row(png, row);
    png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return path;
}

std::string jpegWithComment(const std::string& path, const char* comment, size_t len) {
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 8;
    c.image_height = 8;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Needs the colour space set above, since libjpeg derives its defaults from it.
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    jpeg_write_marker(&c, JPEG_COM, reinterpret_cast<const JOCTET*>(comment), (unsigned)len);
    unsigned char row[24] = {0};
    while (c.next_scanline < 8) {
        JSAMPROW r = row;
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return path;
}
}  // namespace

TEST(Image, PlaceholderMarkFromPngTextAndJpegComment) {
    struct Case {
        std::string path;
        bool placeholder;
    } cases[] = {
        {pngWithText(dataDir() + "/ph.png", "QK!"), true},
        {pngWithText(dataDir() + "/noph.png", "Title"), false},
        {jpegWithComment(dataDir() + "/ph.jpg", "QK!\0", 4), true},
        {jpegWithComment(dataDir() + "/noph.jpg", "QK?\0", 4), false},
    };
    for (auto& c : cases) {
        Image img;
        ASSERT_TRUE(img.initWithImageFile(c.path)) << c.path;
        EXPECT_EQ(img.isPlaceholder(), c.placeholder) << c.path;
    }
}

// Image blocks of 64 KiB and more wait, freed, for the next image of their size: the same memory
// comes back (no fresh pages), the cache stays inside its bound, and a memory warning's trim
// empties it.
TEST(Image, PixelBlocksAreReusedWithinTheirBound) {
    if (!pixelpool::pooling()) GTEST_SKIP() << "AddressSanitizer build: every block is the heap's";
    // Earlier tests may have left idle blocks, which would upset the exact byte counts below.
    pixelpool::trim();
    std::vector<unsigned char> px = gradient(256, 256, true);  // 256 KiB
    // Kept only to compare addresses; the memory behind it is released when a goes out of scope.
    const unsigned char* first = nullptr;
    {
        Image a;
        ASSERT_TRUE(a.initWithRawData(px.data(), px.size(), 256, 256, 32));
        first = a.getData();
    }
    // One block of 256 * 256 * 4 = 262144 bytes is idle now that a is gone.
    EXPECT_EQ(pixelpool::idleBytes(), px.size());
    {
        Image b;
        ASSERT_TRUE(b.initWithRawData(px.data(), px.size(), 256, 256, 32));
        EXPECT_EQ(b.getData(), first);
        EXPECT_EQ(0, std::memcmp(b.getData(), px.data(), px.size()));
        // A block in use does not count as idle, so taking it out brings the total back to zero.
        EXPECT_EQ(pixelpool::idleBytes(), 0u);
    }
    {
        std::vector<Image> many(300);  // 75 MiB of images: more than the cache keeps
        for (Image& m : many) ASSERT_TRUE(m.initWithRawData(px.data(), px.size(), 256, 256, 32));
    }
    EXPECT_LE(pixelpool::idleBytes(), pixelpool::kIdleBytes);
    // The bound must not be met by dropping everything: some blocks stay ready for reuse.
    EXPECT_GT(pixelpool::idleBytes(), 0u);
    Image small;  // below the pooled size: the heap's, and nothing is cached when it goes
    std::vector<unsigned char> tiny = gradient(16, 16, true);
    ASSERT_TRUE(small.initWithRawData(tiny.data(), tiny.size(), 16, 16, 32));
    pixelpool::trim();
    EXPECT_EQ(pixelpool::idleBytes(), 0u);
}
