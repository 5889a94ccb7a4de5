// Image: decoded pixels from PNG (libpng) or JPEG (libjpeg), and saving them back; the interface and its contracts:
// Image.h.
//
// [SECTION] PNG
// [SECTION] JPEG
#include "platform/Image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace engine {

namespace {
// Decodes PNG and JPEG bytes into tightly packed 8-bit RGB or RGBA rows, top row first, and writes
// such pixels back to either format. Loading recognises the format by its first bytes, not by the
// file name, whereas saving goes by the name's extension. Decoders build the pixels in a local
// buffer and move it into the image only once everything has succeeded. Both libraries report
// fatal errors by a long jump back into the calling method, which frees the library's objects and
// returns false.
constexpr int kMaxSide = 8192;  // larger images are refused instead of allocating gigabytes
}

bool Image::isPng(const unsigned char* d, size_t len) {
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length is tested first, so that a shorter buffer is never read past its end.
    return len >= 8 && std::memcmp(d, sig, 8) == 0;
}

bool Image::isJpg(const unsigned char* d, size_t len) { return len > 2 && d[0] == 0xFF && d[1] == 0xD8; }

bool Image::initWithImageFile(const std::string& path) {
    // The path is stored before the file is read, so it names the requested file even when loading
    // fails.
    m_filePath = path;
    Data data = FileUtils::getInstance()->getDataFromFile(path);
    if (data.empty()) {
        log("Image: cannot read %s", path.c_str());
        return false;
    }
    if (!initWithImageData(data.data(), data.size())) {
        log("Image: cannot decode %s", path.c_str());
        return false;
    }
    return true;
}

bool Image::initWithImageData(const unsigned char* data, size_t len) {
    // Old pixels and sizes are dropped before the input is looked at, so a failed load leaves an
    // empty image, not the previous picture.
    m_data.clear();
    m_width = m_height = 0;
    m_placeholder = false;
    if (!data || len == 0) return false;
    if (isPng(data, len)) {
        m_fileType = Format::PNG;
        return decodePNG(data, len);
    }
    if (isJpg(data, len)) {
        static const unsigned char mark[8] = {0xFF, 0xFE, 0x00, 0x06, 'Q', 'K', '!', 0x00};
        // The eight bytes are compared at offset 20, hence the minimum length of 28. For PNG the
        // same flag is set in decodePNG, from a text chunk.
        m_placeholder = len >= 28 && std::memcmp(data + 20, mark, 8) == 0;
        m_fileType = Format::JPG;
        return decodeJPG(data, len);
    }
    log("Image: unknown image format");
    return false;
}

namespace {
bool rawSizeOk(int width, int height, int bpp) {
    // Bounding both sides also bounds the memory: 8192 x 8192 at 32 bits is 268435456 bytes, or
    // 256 MiB.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && (bpp == 32 || bpp == 24);
}
}  // namespace

bool Image::initWithRawData(const unsigned char* data, size_t len, int width, int height, int bpp, bool preMulti) {
    // The input may be longer than needed, and the surplus is ignored. A 2 x 2 image at 24 bits
    // needs 2 * 2 * 3 = 12 bytes, as rows have no padding.
    if (!data || !rawSizeOk(width, height, bpp) || len < (size_t)width * height * (bpp / 8)) return false;
    initWithSize(width, height, bpp);
    // The copy length is that of the buffer just sized by initWithSize, not len.
    std::memcpy(m_data.data(), data, m_data.size());
    // Has to come after initWithSize, which resets the flag to false.
    m_premultiplied = preMulti;
    return true;
}

bool Image::initWithSize(int width, int height, int bpp) {
    if (!rawSizeOk(width, height, bpp)) return false;
    // On success the pixels have no promised value, so the caller must write every byte before
    // reading any.
    m_data.resize((size_t)width * height * (bpp / 8));  // left to the writer: no element-wise construction
    m_width = width;
    m_height = height;
    m_hasAlpha = bpp == 32;
    m_premultiplied = false;
    m_fileType = Format::RAW_DATA;
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] PNG
// ---------------------------------------------------------------------------------------------
namespace {
// The read position in the caller's memory; libpng hands it back to pngRead through its io
// pointer. The bytes are not copied, so they must outlive the decoding.
struct PngSource {
    const unsigned char* data;
    size_t len, pos;
};
void pngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    // libpng expects exactly n bytes or an error. With 100 bytes in all and pos at 96, a request
    // for 8 ends the decoding here.
    if (s->pos + n > s->len) png_error(png, "truncated");
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
}
void pngError(png_structp png, png_const_charp msg) {
    log("Image: png error: %s", msg);
    // libpng requires that an error handler does not return; the jump lands at the setjmp of
    // decodePNG or savePNG.
    png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}
}  // namespace

bool Image::decodePNG(const unsigned char* data, size_t len) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource src{data, len, 0};
    PixelBuffer pixels;
    std::vector<png_bytep> rows;
    // Every later png_error arrives here, including those raised by pngRead and by the checks
    // below. The setjmp has to come before the first libpng call that can fail in this way.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        m_data.clear();
        m_width = m_height = 0;
        return false;
    }
    png_set_read_fn(png, &src, pngRead);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || w > (png_uint_32)kMaxSide || h > (png_uint_32)kMaxSide) png_error(png, "bad size");
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    // These conversions bring every PNG kind to 8 bits per channel in RGB or RGBA: palettes and
    // grey are expanded, 16-bit samples lose their low byte, and tRNS transparency becomes an
    // alpha channel.
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    // Applies the conversions to the info structure. The channel count and row size read next
    // describe the converted rows only because this call comes between.
    png_read_update_info(png, info);
    int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4) png_error(png, "unsupported channels");
    size_t rowBytes = png_get_rowbytes(png, info);
    // The row pointers and the premultiply loop rely on rows without padding: a 100-pixel RGBA row
    // must be exactly 400 bytes.
    if (rowBytes != (size_t)w * channels) png_error(png, "unexpected row size");
    pixels.resize(rowBytes * h);
    std::memset(pixels.data(), 0, pixels.size());
    rows.resize(h);
    // png_read_image takes one pointer per row; here they all point into a single block.
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, info);  // text chunks after the image data count too
    {
        png_textp text = nullptr;
        int n = 0;
        // Must run before the structures are destroyed, since the text array belongs to info.
        if (png_get_text(png, info, &text, &n) > 0)
            for (int i = 0; i < n; ++i)
                if (text[i].key && std::strcmp(text[i].key, "QK!") == 0) m_placeholder = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);

    m_width = (int)w;
    m_height = (int)h;
    m_hasAlpha = channels == 4;
    m_premultiplied = false;
    if (m_hasAlpha && s_pngPremultiply) {
        for (size_t i = 0; i < pixels.size(); i += 4) {
            unsigned a = pixels[i + 3];
            // Adding 127 before dividing rounds to the nearest value: 3 at alpha 128 gives 384 /
            // 255 = 1.51 and is stored as 2. Alpha 255 leaves a colour unchanged, and alpha 0
            // makes it 0.
            pixels[i] = (unsigned char)((pixels[i] * a + 127) / 255);
            pixels[i + 1] = (unsigned char)((pixels[i + 1] * a + 127) / 255);
            pixels[i + 2] = (unsigned char)((pixels[i + 2] * a + 127) / 255);
        }
        m_premultiplied = true;
    }
    m_data = std::move(pixels);
    return true;
}

// The file is written row by row through a scratch buffer, because the stored pixels may have a
// fourth channel that the output leaves out. Colour values are copied as they are stored.
bool Image::savePNG(const std::string& path, bool isToRGB) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        log("Image: cannot write %s", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        if (png) png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return false;
    }
    // Alpha is written only if the image has it and the caller did not ask for RGB.
    bool alpha = m_hasAlpha && !isToRGB;
    int inCh = m_hasAlpha ? 4 : 3, outCh = alpha ? 4 : 3;
    std::vector<unsigned char> row((size_t)m_width * outCh);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, m_width, m_height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < m_height; ++y) {
        const unsigned char* src = m_data.data() + (size_t)y * m_width * inCh;
        // The two strides differ when alpha is dropped: pixel 2 is read from offset 8 and written
        // to offset 6.
        for (int x = 0; x < m_width; ++x)
            for (int c = 0; c < outCh; ++c) row[(size_t)x * outCh + c] = src[(size_t)x * inCh + c];
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] JPEG
// ---------------------------------------------------------------------------------------------
namespace {
struct JpegErr {
    // Must stay the first member: libjpeg knows only the address of pub, and jpegExit casts that
    // address back to the whole structure to reach the jump buffer.
    jpeg_error_mgr pub;
    jmp_buf jump;
};
void jpegExit(j_common_ptr cinfo) {
    char msg[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, msg);
    log("Image: jpeg error: %s", msg);
    // libjpeg's own handler would exit the process; jumping back lets the method return false
    // instead.
    longjmp(reinterpret_cast<JpegErr*>(cinfo->err)->jump, 1);
}
// Corrupt or truncated data only warns in libjpeg (and fills grey); count it so the load fails.
void jpegSilent(j_common_ptr cinfo, int level) {
    // Negative levels are warnings. The rest are trace messages, which are dropped.
    if (level < 0) cinfo->err->num_warnings++;
}
}  // namespace

bool Image::decodeJPG(const unsigned char* data, size_t len) {
    jpeg_decompress_struct cinfo;
    JpegErr err;
    // The error manager must be in place before jpeg_create_decompress, which can already report
    // errors through it.
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegExit;
    err.pub.emit_message = jpegSilent;
    PixelBuffer pixels;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        m_data.clear();
        m_width = m_height = 0;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), (unsigned long)len);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Set between reading the header, which fills in default parameters, and starting the
    // decompression, which uses them.
    cinfo.out_color_space = JCS_RGB;
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > (unsigned)kMaxSide ||
        cinfo.image_height > (unsigned)kMaxSide) {
        log("Image: jpeg size refused");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    size_t rowBytes = (size_t)cinfo.output_width * 3;
    pixels.resize(rowBytes * cinfo.output_height);
    std::memset(pixels.data(), 0, pixels.size());
    while (cinfo.output_scanline < cinfo.output_height) {
        // Reading one line at a time moves output_scanline on by one, so each row lands directly
        // behind the one before it.
        JSAMPROW row = pixels.data() + rowBytes * cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    }
    // Both conditions count: all rows can arrive while a warning shows that some were made up from
    // damaged data.
    bool complete = cinfo.output_scanline == cinfo.output_height && err.pub.num_warnings == 0;
    // The sizes are taken here because they live in cinfo, which is destroyed below; the failure
    // branch sets them back to zero.
    m_width = (int)cinfo.output_width;
    m_height = (int)cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (!complete) {
        log("Image: jpeg data is corrupt or truncated");
        m_width = m_height = 0;
        return false;
    }
    m_hasAlpha = false;
    m_premultiplied = false;
    m_data = std::move(pixels);
    return true;
}

bool Image::saveJPG(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        log("Image: cannot write %s", path.c_str());
        return false;
    }
    jpeg_compress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegExit;
    std::vector<unsigned char> row((size_t)m_width * 3);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(f);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = m_width;
    cinfo.image_height = m_height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality is on libjpeg's scale of 0 to 100; TRUE keeps the quantisation tables within what
    // baseline JPEG allows.
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    int inCh = m_hasAlpha ? 4 : 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        const unsigned char* src = m_data.data() + (size_t)cinfo.next_scanline * m_width * inCh;
        // JPEG has no alpha channel, so the fourth byte of an RGBA pixel is skipped and the
        // colours are stored as they are.
        for (int x = 0; x < m_width; ++x)
            for (int c = 0; c < 3; ++c) row[(size_t)x * 3 + c] = src[(size_t)x * inCh + c];
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return true;
}

bool Image::saveToFile(const std::string& filename, bool isToRGB) const {
    // An image that was never loaded, or whose load failed, is refused before any file is opened.
    if (m_data.empty() || m_width <= 0 || m_height <= 0) return false;
    std::string lower = filename;
    // Only the copy used for comparing is lowered, so "Shot.PNG" is recognised as PNG and still
    // written under that exact name.
    for (auto& c : lower) c = (char)std::tolower((unsigned char)c);
    auto ends = [&](const char* s) {
        size_t n = std::strlen(s);
        // The size test keeps the subtraction from wrapping round for names shorter than the
        // extension.
        return lower.size() >= n && lower.compare(lower.size() - n, n, s) == 0;
    };
    if (ends(".png")) return savePNG(filename, isToRGB);
    // isToRGB has no effect here, since saveJPG writes three channels in any case.
    if (ends(".jpg") || ends(".jpeg")) return saveJPG(filename);
    log("Image: unsupported file type for %s", filename.c_str());
    return false;
}

}  // namespace engine
