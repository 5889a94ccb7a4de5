// Image: decoded pixels from PNG (libpng) or JPEG (libjpeg), and saving them back.
//
//   Image* img = new Image();
//   if (img->initWithImageFile("ui/button.png")) ... img->getData(), getWidth(), getHeight()
//
// Data is always 8-bit RGBA or RGB (getBitsPerPixel 32 or 24), rows top to bottom. PNG alpha is
// premultiplied on load unless setPNGPremultipliedAlphaEnabled(false). A file that cannot be read
// or decoded fails with a log line "Image: ..." and leaves the image empty; nothing throws.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "platform/PixelBuffer.h"

namespace engine {

class Image : public Ref {
public:
    enum class Format { UNKNOWN, PNG, JPG, RAW_DATA };

    Image() = default;
    bool initWithImageFile(const std::string& path);
    bool initWithImageData(const unsigned char* data, size_t len);
    // Raw RGBA8888 (or RGB888 with bitsPerPixel 24) rows, top to bottom.
    bool initWithRawData(const unsigned char* data, size_t len, int width, int height, int bitsPerPixel,
                         bool preMulti = false);
    // Room for RGBA8888 (or RGB888) rows that the caller writes next through getData(): the bytes
    // are not cleared (a decoder that writes every pixel pays no clear). False for a refused size.
    bool initWithSize(int width, int height, int bitsPerPixel);

    const unsigned char* getData() const { return m_data.data(); }
    unsigned char* getData() { return m_data.data(); }
    size_t getDataLen() const { return m_data.size(); }
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getBitsPerPixel() const { return m_hasAlpha ? 32 : 24; }
    bool hasAlpha() const { return m_hasAlpha; }
    bool hasPremultipliedAlpha() const { return m_premultiplied; }
    Format getFileType() const { return m_fileType; }
    const std::string& getFilePath() const { return m_filePath; }

    // Placeholder images stand in for resources fetched later: a PNG with a text chunk keyed
    // "QK!", or a JPEG with the comment segment FF FE 00 06 "QK!" 00 at byte 20.
    bool isPlaceholder() const { return m_placeholder; }

    // Writes PNG (".png") or JPEG (".jpg"/".jpeg"); isToRGB drops alpha for PNG.
    bool saveToFile(const std::string& filename, bool isToRGB = true) const;

    static void setPNGPremultipliedAlphaEnabled(bool on) { s_pngPremultiply = on; }
    static bool isPNGPremultipliedAlphaEnabled() { return s_pngPremultiply; }
    static bool isPng(const unsigned char* data, size_t len);
    static bool isJpg(const unsigned char* data, size_t len);

private:
    bool decodePNG(const unsigned char* data, size_t len);
    bool decodeJPG(const unsigned char* data, size_t len);
    bool savePNG(const std::string& path, bool isToRGB) const;
    bool saveJPG(const std::string& path) const;

    PixelBuffer m_data;  // its block goes back to the pixel cache for the next image
    int m_width = 0, m_height = 0;
    bool m_hasAlpha = true, m_premultiplied = false, m_placeholder = false;
    Format m_fileType = Format::UNKNOWN;
    std::string m_filePath;
    static inline bool s_pngPremultiply = true;
};

}  // namespace engine
