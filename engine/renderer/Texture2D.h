// Texture2D: one GL texture with its pixel format, size in pixels and points, sampling
// parameters, premultiplied-alpha flag and kind tag.
//
//   Texture2D* t = new Texture2D();  t->initWithImage(img);   // or TextureCache::addImage
//   t->setAntiAliasTexParameters(); t->getContentSize(); t->getPixel(x, y);
//
// The kind tag is a small integer the creating code sets (sprites 1, labels 2-4, particles 5,
// render textures 6, screen shots 7, map tiles 8, animation frames 9, ...); the texture cache's
// memory report groups by it. Textures keep what they were made from so that they can be rebuilt
// after the GL context is lost (see TextureCache's volatile textures).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "renderer/GLCommon.h"

namespace engine {

class Image;
class GLProgram;

class Texture2D : public Ref {
public:
    // Integer values are the ones scripts pass.
    enum class PixelFormat : int {
        AUTO = 0,
        BGRA8888 = 1,
        RGBA8888 = 2,
        RGB888 = 3,
        RGB565 = 4,
        A8 = 5,
        I8 = 6,
        AI88 = 7,
        RGBA4444 = 8,
        RGB5A1 = 9,
        NONE = -1,
        DEFAULT = AUTO
    };
    struct TexParams {
        GLuint minFilter, magFilter, wrapS, wrapT;
    };

    Texture2D();
    ~Texture2D() override;

    // Pixels are RGBA8888 or RGB888 rows, top to bottom; they are converted to the asked format.
    bool initWithData(const void* data, size_t dataLen, PixelFormat dataFormat, int pixelsWide, int pixelsHigh,
                      const Size& contentSize, PixelFormat storeFormat = PixelFormat::AUTO);
    bool initWithImage(Image* image, PixelFormat format = PixelFormat::AUTO);
    // New pixels for a texture made by initWithData with the same size, in its store format:
    // RGBA8888, or I8 (one byte a pixel: a video plane). They are not kept, so a rebuild after a
    // context loss restores what the texture was made with. False when the size or format does not
    // match.
    bool updateWithData(const void* pixels, int pixelsWide, int pixelsHigh);
    // Power-of-two: the image is placed at the top-left of a transparent power-of-two texture;
    // the content size stays the image's.
    bool initWithImagePOT(Image* image, PixelFormat format = PixelFormat::AUTO);

    GLuint getName() const { return m_name; }
    int getPixelsWide() const { return m_pixelsWide; }
    int getPixelsHigh() const { return m_pixelsHigh; }
    Size getContentSize() const { return m_contentSize; }
    const Size& getContentSizeInPixels() const { return m_contentSizeInPixels; }
    float getMaxS() const { return m_maxS; }
    float getMaxT() const { return m_maxT; }
    PixelFormat getPixelFormat() const { return m_pixelFormat; }
    bool hasPremultipliedAlpha() const { return m_premultiplied; }
    void setPremultipliedAlpha(bool on) { m_premultiplied = on; }
    bool hasMipmaps() const { return m_hasMipmaps; }
    unsigned int getBitsPerPixelForFormat() const;
    size_t getMemoryBytes() const;

    void setTexParameters(const TexParams& p);
    void setAntiAliasTexParameters();
    void setAliasTexParameters();
    bool isAntiAlias() const { return m_antiAlias; }
    void generateMipmap();

    // Colour of texel (x, y), y counted from the top row of the source image; transparent black
    // outside the texture.
    Color4B getPixel(unsigned int x, unsigned int y) const;

    // Made from a placeholder image (see Image::isPlaceholder); the texture cache clears it.
    bool isPlaceholder() const { return m_placeholder; }
    void setPlaceholder(bool on) { m_placeholder = on; }

    void setTextureKind(int kind) { m_kind = kind; }
    int getTextureKind() const { return m_kind; }
    const std::string& getFilePath() const { return m_filePath; }
    void setFilePath(const std::string& p) { m_filePath = p; }

    // Context loss: forget the GL name (the context that owned it is gone) and rebuild.
    void releaseGLTexture();
    bool rebuild();
    // What rebuild() runs for textures not made from a file or kept data (labels, render textures).
    void setRebuildFunction(std::function<bool(Texture2D*)> f) { m_rebuildFunc = std::move(f); }
    void keepSourceData(bool on) { m_keepData = on; }

    GLProgram* getGLProgram() const;

    static void setDefaultAlphaPixelFormat(PixelFormat f) {
        s_defaultFormat = f == PixelFormat::AUTO ? PixelFormat::RGBA8888 : f;
    }
    static PixelFormat getDefaultAlphaPixelFormat() { return s_defaultFormat; }
    static const char* pixelFormatName(PixelFormat f);

private:
    bool upload(const std::vector<unsigned char>& pixels, PixelFormat fmt);
    std::vector<unsigned char> convert(const unsigned char* src, bool srcHasAlpha, PixelFormat to) const;

    GLuint m_name = 0;
    int m_pixelsWide = 0, m_pixelsHigh = 0;
    Size m_contentSize, m_contentSizeInPixels;
    float m_maxS = 1, m_maxT = 1;
    PixelFormat m_pixelFormat = PixelFormat::RGBA8888;
    bool m_premultiplied = false, m_hasMipmaps = false, m_antiAlias = true;
    TexParams m_params{GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE};
    int m_kind = 0;
    bool m_placeholder = false;
    std::string m_filePath;
    // Rebuild sources: converted pixels (data textures), or the file, or a function.
    bool m_keepData = false;
    std::vector<unsigned char> m_sourcePixels;
    bool m_sourceHasAlpha = true, m_pot = false;
    int m_sourceW = 0, m_sourceH = 0;
    std::function<bool(Texture2D*)> m_rebuildFunc;

    static inline PixelFormat s_defaultFormat = PixelFormat::RGBA8888;
};

}  // namespace engine
