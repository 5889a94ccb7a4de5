// Texture2D: one GL texture with its pixel format, size in pixels and points, sampling parameters,
// premultiplied-alpha flag and kind tag; the interface and its contracts: Texture2D.h.
//
// [SECTION] GL formats
// [SECTION] pixels: conversion and upload
// [SECTION] sampling parameters
// [SECTION] texels, rebuild after a lost context
#include "renderer/Texture2D.h"

#include <cstring>

#include "base/Director.h"
#include "base/Log.h"
#include "platform/Image.h"
#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/TextureCache.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] GL formats

namespace {
// Falls back to 1 without a director, so textures can be made before one exists, and asking does
// not create it.
float contentScale() { return Director::hasInstance() ? Director::getInstance()->getContentScaleFactor() : 1.0f; }

// The three arguments glTexImage2D needs for a format, plus the bits per pixel used for row
// alignment and memory totals.
struct GLFormat {
    GLenum internal, format, type;
    int bpp;
};

GLFormat glFormatFor(Texture2D::PixelFormat f) {
    using PF = Texture2D::PixelFormat;
    switch (f) {
        case PF::RGB888:
            return {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24};
        case PF::RGB565:
            return {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16};
        case PF::RGBA4444:
            return {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16};
        case PF::RGB5A1:
            return {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16};
        case PF::A8:
            return {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8};
        case PF::I8:
            return {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8};
        case PF::AI88:
            return {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16};
        // RGBA8888 lands here, and so would BGRA8888, which initWithData() turns into RGBA8888
        // before storing.
        default:
            return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32};
    }
}

// Smallest power of two not below x: 100 gives 128, 128 stays 128, and 1 or less gives 1.
int nextPOT(int x) {
    int p = 1;
    while (p < x) p <<= 1;
    return p;
}
// glGetError reports one pending flag per call; a lost context may keep answering, hence the bound.
void clearGLErrors() {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {}
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] pixels: conversion and upload

const char* Texture2D::pixelFormatName(PixelFormat f) {
    switch (f) {
        case PixelFormat::RGBA8888:
            return "RGBA8888";
        case PixelFormat::BGRA8888:
            return "BGRA8888";
        case PixelFormat::RGB888:
            return "RGB888";
        case PixelFormat::RGB565:
            return "RGB565";
        case PixelFormat::A8:
            return "A8";
        case PixelFormat::I8:
            return "I8";
        case PixelFormat::AI88:
            return "AI88";
        case PixelFormat::RGBA4444:
            return "RGBA4444";
        case PixelFormat::RGB5A1:
            return "RGB5A1";
        default:
            return "AUTO";
    }
}

Texture2D::Texture2D() { VolatileTextureMgr::addTexture(this); }

Texture2D::~Texture2D() {
    // Undoes the constructor's registration, so the manager is told before the object goes away.
    VolatileTextureMgr::removeTexture(this);
    // The name is 0 after releaseGLTexture() or a failed upload, and then there is nothing to
    // delete.
    if (m_name) gl::deleteTexture(m_name);
}

unsigned int Texture2D::getBitsPerPixelForFormat() const { return glFormatFor(m_pixelFormat).bpp; }

// Counts the base level only, without mipmaps. The cast comes first so that the product is
// computed in size_t: 256x256 in RGBA4444 gives 65,536 * 16 / 8 = 131,072 bytes.
size_t Texture2D::getMemoryBytes() const {
    return (size_t)m_pixelsWide * m_pixelsHigh * getBitsPerPixelForFormat() / 8;
}

// Turns tightly packed RGBA (alpha true) or RGB source pixels into the layout glFormatFor()
// describes for the target. It takes the pixel count from m_pixelsWide and m_pixelsHigh, so these
// must already match src. A target without a case gives an empty vector, which upload() would
// treat as no pixels.
std::vector<unsigned char> Texture2D::convert(const unsigned char* src, bool alpha, PixelFormat to) const {
    const size_t n = (size_t)m_pixelsWide * m_pixelsHigh;
    const int sc = alpha ? 4 : 3;
    std::vector<unsigned char> out;
    // Reads one channel as unsigned, giving 255 for the alpha of an RGB source so that it comes
    // out opaque.
    auto px = [&](size_t i, int c) -> unsigned { return c < 3 || alpha ? src[i * sc + c] : 255u; };
    switch (to) {
        case PixelFormat::RGBA8888:
            out.resize(n * 4);
            if (alpha) std::memcpy(out.data(), src, n * 4);
            else
                for (size_t i = 0; i < n; ++i) {
                    for (int c = 0; c < 4; ++c) out[i * 4 + c] = (unsigned char)px(i, c);
                }
            break;
        case PixelFormat::RGB888:
            out.resize(n * 3);
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) out[i * 3 + c] = src[i * sc + c];
            break;
        case PixelFormat::RGB565:
        case PixelFormat::RGBA4444:
        case PixelFormat::RGB5A1: {
            out.resize(n * 2);
            // GL reads the packed formats as native 16-bit values, so each pixel is written as one
            // uint16_t rather than as two bytes.
            auto* o = reinterpret_cast<uint16_t*>(out.data());
            for (size_t i = 0; i < n; ++i) {
                unsigned r = px(i, 0), g = px(i, 1), b = px(i, 2), a = px(i, 3);
                // Low bits are cut off, not rounded. For (255, 128, 0, 255), RGB565 gives 0xFC00,
                // RGBA4444 gives 0xF80F and RGB5A1 gives 0xFC01; in the last, alpha becomes 1 from
                // 128 upwards.
                if (to == PixelFormat::RGB565) o[i] = (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
                else if (to == PixelFormat::RGBA4444)
                    o[i] = (uint16_t)(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
                else o[i] = (uint16_t)(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >= 128 ? 1 : 0));
            }
            break;
        }
        case PixelFormat::A8:
            out.resize(n);
            for (size_t i = 0; i < n; ++i) out[i] = (unsigned char)px(i, 3);
            break;
        case PixelFormat::I8:
            out.resize(n);
            for (size_t i = 0; i < n; ++i)
                out[i] = (unsigned char)((px(i, 0) * 299 + px(i, 1) * 587 + px(i, 2) * 114) / 1000);
            break;
        case PixelFormat::AI88:
            out.resize(n * 2);
            for (size_t i = 0; i < n; ++i) {
                out[i * 2] = (unsigned char)((px(i, 0) * 299 + px(i, 1) * 587 + px(i, 2) * 114) / 1000);
                out[i * 2 + 1] = (unsigned char)px(i, 3);
            }
            break;
        default:
            break;
    }
    return out;
}

// Replaces the GL texture with a new one of the current pixel size. An empty vector allocates
// storage without defined contents. On failure m_name is 0 and m_pixelFormat keeps its former
// value; on success the new texture has no mipmaps.
bool Texture2D::upload(const std::vector<unsigned char>& pixels, PixelFormat fmt) {
    GLFormat g = glFormatFor(fmt);
    if (m_name) gl::deleteTexture(m_name);
    // Without a context glGenTextures may leave its output untouched; clearing the name first
    // makes the test below reliable.
    m_name = 0;
    // Rows are tightly packed, while an alignment of 4 makes GL expect padded rows. An RGB888 row
    // of 5 pixels has 15 bytes, so it needs alignment 1; otherwise GL would step 16 bytes per row
    // and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, (m_pixelsWide * g.bpp / 8) % 4 == 0 ? 4 : 1);
    glGenTextures(1, &m_name);
    if (!m_name) {
        log("Texture2D: no GL context; texture not created");
        return false;
    }
    gl::bindTexture2D(m_name);
    // Parameters belong to the GL texture object, so a new one needs them again. This also applies
    // those set before there was a texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_params.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_params.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, m_params.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, m_params.wrapT);
    clearGLErrors();  // an earlier call's error (even a refused parameter) is not this upload's
    glTexImage2D(GL_TEXTURE_2D, 0, g.internal, m_pixelsWide, m_pixelsHigh, 0, g.format, g.type,
                 pixels.empty() ? nullptr : pixels.data());
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        log("Texture2D: glTexImage2D failed (0x%04X) for %dx%d %s", err, m_pixelsWide, m_pixelsHigh,
            pixelFormatName(fmt));
        gl::deleteTexture(m_name);
        m_name = 0;
        return false;
    }
    m_pixelFormat = fmt;
    m_hasMipmaps = false;
    return true;
}

bool Texture2D::updateWithData(const void* pixels, int w, int h) {
    // Bytes per pixel for the two formats accepted here; 0 marks the others and makes the next
    // check refuse them.
    const int bytes = m_pixelFormat == PixelFormat::RGBA8888 ? 4 : m_pixelFormat == PixelFormat::I8 ? 1 : 0;
    if (!m_name || !pixels || w != m_pixelsWide || h != m_pixelsHigh || bytes == 0) return false;
    // Old errors are drained first so that the result below reflects this update.
    clearGLErrors();
    gl::bindTexture2D(m_name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, (w * bytes) % 4 == 0 ? 4 : 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, bytes == 4 ? GL_RGBA : GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels);
    return glGetError() == GL_NO_ERROR;
}

// Checks the input, settles the store format, then converts and uploads, and keeps the source
// pixels where they will be needed again. Null data is allowed and gives a texture with undefined
// contents. AUTO as the data format is read as RGBA.
bool Texture2D::initWithData(const void* data, size_t dataLen, PixelFormat dataFormat, int w, int h,
                             const Size& contentSize, PixelFormat storeFormat) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    bool alpha = dataFormat != PixelFormat::RGB888;
    if (dataFormat != PixelFormat::RGBA8888 && dataFormat != PixelFormat::RGB888 && dataFormat != PixelFormat::AUTO) {
        log("Texture2D: data must be RGBA8888 or RGB888");
        return false;
    }
    // With both sides capped at 16384 this is at most 1 GiB, so it cannot overflow.
    size_t need = (size_t)w * h * (alpha ? 4 : 3);
    if (data && dataLen < need) return false;
    // An RGB source has no alpha to store, so a default of RGBA8888 becomes RGB888; another
    // default, such as RGBA4444, is used as it is.
    if (storeFormat == PixelFormat::AUTO || storeFormat == PixelFormat::NONE)
        storeFormat = alpha ? s_defaultFormat
                            : (s_defaultFormat == PixelFormat::RGBA8888 ? PixelFormat::RGB888 : s_defaultFormat);
    if (storeFormat == PixelFormat::BGRA8888) storeFormat = PixelFormat::RGBA8888;
    // The size must be set before convert() and upload(), which both read it.
    m_pixelsWide = w;
    m_pixelsHigh = h;
    m_contentSizeInPixels = contentSize;
    m_contentSize = contentSize / contentScale();
    // Share of the texture the content covers: an image 100 wide in a 128 wide texture gives
    // 0.78125.
    m_maxS = contentSize.width / w;
    m_maxT = contentSize.height / h;
    std::vector<unsigned char> pixels;
    if (data) pixels = convert(static_cast<const unsigned char*>(data), alpha, storeFormat);
    if (!upload(pixels, storeFormat)) return false;
    // Kept for rebuilding (no file to reload from) and for texel reads of formats GL cannot
    // render into.
    bool unreadable =
        storeFormat == PixelFormat::A8 || storeFormat == PixelFormat::I8 || storeFormat == PixelFormat::AI88;
    // The pixels are kept as they came in, before conversion, so rebuild() has to convert them
    // again.
    if (m_filePath.empty() || m_keepData || unreadable) {
        if (data)
            m_sourcePixels.assign(static_cast<const unsigned char*>(data),
                                  static_cast<const unsigned char*>(data) + need);
        else m_sourcePixels.clear();
        m_sourceHasAlpha = alpha;
        m_sourceW = w;
        m_sourceH = h;
        // A file texture whose pixels were kept only because GL cannot read the format back leaves
        // this false, so rebuild() still goes to the file.
        m_keepData = m_filePath.empty() || m_keepData;
    } else {
        m_sourcePixels.clear();
    }
    return true;
}

bool Texture2D::initWithImage(Image* image, PixelFormat format) {
    if (!image || image->getWidth() <= 0 || !image->getData()) {
        log("Texture2D: invalid image");
        return false;
    }
    // The path has to be set before initWithData(), which keeps a copy of the pixels when it is
    // empty. A path set earlier by the caller wins.
    if (m_filePath.empty()) m_filePath = image->getFilePath();
    if (format == PixelFormat::AUTO || format == PixelFormat::NONE) format = s_defaultFormat;
    // Applies to an explicit RGBA8888 request as well: an image without alpha is stored as RGB888.
    if (!image->hasAlpha() && format == PixelFormat::RGBA8888) format = PixelFormat::RGB888;
    int w = image->getWidth(), h = image->getHeight();
    bool ok = initWithData(image->getData(), image->getDataLen(),
                           image->hasAlpha() ? PixelFormat::RGBA8888 : PixelFormat::RGB888, w, h,
                           Size((float)w, (float)h), format);
    if (ok) {
        m_premultiplied = image->hasPremultipliedAlpha();
        m_placeholder = image->isPlaceholder();
    }
    return ok;
}

// Copies the image into a zeroed RGBA buffer with power-of-two sides and hands that to
// initWithData() with the image's own size as content size. A 100x60 image gives a 128x64 texture
// with m_maxS 0.78125 and m_maxT 0.9375.
bool Texture2D::initWithImagePOT(Image* image, PixelFormat format) {
    if (!image || image->getWidth() <= 0 || !image->getData()) return false;
    int w = image->getWidth(), h = image->getHeight();
    int pw = nextPOT(w), ph = nextPOT(h);
    int ch = image->hasAlpha() ? 4 : 3;
    // Four channels even for an RGB image, since the padding has to be transparent.
    std::vector<unsigned char> padded((size_t)pw * ph * 4, 0);
    const unsigned char* src = image->getData();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* d = &padded[((size_t)y * pw + x) * 4];
            const unsigned char* s = src + ((size_t)y * w + x) * ch;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = ch == 4 ? s[3] : 255;
        }
    if (m_filePath.empty()) m_filePath = image->getFilePath();
    if (format == PixelFormat::AUTO || format == PixelFormat::NONE) format = s_defaultFormat;
    bool ok =
        initWithData(padded.data(), padded.size(), PixelFormat::RGBA8888, pw, ph, Size((float)w, (float)h), format);
    if (ok) {
        m_premultiplied = image->hasPremultipliedAlpha();
        // Tells rebuild() to pad the reloaded file again, which keeps the texture coordinates
        // valid.
        m_pot = true;
    }
    return ok;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] sampling parameters

void Texture2D::setTexParameters(const TexParams& p) {
    m_params = p;
    // Only the magnification filter decides what isAntiAlias() reports.
    m_antiAlias = p.magFilter == GL_LINEAR;
    if (!m_name) return;
    gl::bindTexture2D(m_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, p.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, p.magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, p.wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, p.wrapT);
}

void Texture2D::setAntiAliasTexParameters() {
    TexParams p = m_params;
    // A mipmap filter on a texture without mipmaps would leave it incomplete, hence the check. The
    // wrap modes are carried over.
    p.minFilter = m_hasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    p.magFilter = GL_LINEAR;
    setTexParameters(p);
}

void Texture2D::setAliasTexParameters() {
    TexParams p = m_params;
    p.minFilter = m_hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    p.magFilter = GL_NEAREST;
    setTexParameters(p);
}

// Leaves the filter alone: the new levels are sampled once a mipmap minification filter is set,
// for example by calling setAntiAliasTexParameters() afterwards.
void Texture2D::generateMipmap() {
    if (!m_name) return;
    gl::bindTexture2D(m_name);
    glGenerateMipmap(GL_TEXTURE_2D);
    m_hasMipmaps = true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] texels, rebuild after a lost context

Color4B Texture2D::getPixel(unsigned int x, unsigned int y) const {
    if (!m_name || x >= (unsigned)m_pixelsWide || y >= (unsigned)m_pixelsHigh) return Color4B(0, 0, 0, 0);
    // Formats GL can render into are read through a frame buffer; the rest from kept pixels.
    bool renderable = m_pixelFormat == PixelFormat::RGBA8888 || m_pixelFormat == PixelFormat::RGB888 ||
                      m_pixelFormat == PixelFormat::RGB565 || m_pixelFormat == PixelFormat::RGBA4444 ||
                      m_pixelFormat == PixelFormat::RGB5A1;
    if (renderable) {
        GLint oldFbo = 0;
        // The caller may be in the middle of drawing into another frame buffer, so its binding is
        // saved here and restored below.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &oldFbo);
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_name, 0);
        Color4B c(0, 0, 0, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            unsigned char px[4] = {0, 0, 0, 0};
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // Row 0 of the attached texture is the first row uploaded, the top of the image, so y
            // needs no flip. The read makes the CPU wait for the GPU, which is costly in a loop
            // over many texels.
            glReadPixels((GLint)x, (GLint)y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            c = Color4B(px[0], px[1], px[2], px[3]);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)oldFbo);
        glDeleteFramebuffers(1, &fbo);
        return c;
    }
    // The row offset below uses m_sourceW, so the kept pixels count only if their width is the
    // texture's.
    if (!m_sourcePixels.empty() && m_sourceW == m_pixelsWide) {
        int ch = m_sourceHasAlpha ? 4 : 3;
        const unsigned char* s = &m_sourcePixels[((size_t)y * m_sourceW + x) * ch];
        if (m_pixelFormat == PixelFormat::A8) return Color4B(0, 0, 0, ch == 4 ? s[3] : 255);
        unsigned l = (s[0] * 299 + s[1] * 587 + s[2] * 114) / 1000;
        return Color4B(l, l, l, m_pixelFormat == PixelFormat::AI88 && ch == 4 ? s[3] : 255);
    }
    return Color4B(0, 0, 0, 0);
}

// Does not delete the texture: the number belongs to the lost context, and in a new one it could
// name some other texture. Size, format and sources stay for rebuild().
void Texture2D::releaseGLTexture() { m_name = 0; }

// Tries the sources in a fixed order: the rebuild function, whose result is final, then kept data,
// then the file. The current pixel format is asked for again, even if the default has changed
// since.
bool Texture2D::rebuild() {
    if (m_rebuildFunc) return m_rebuildFunc(this);
    PixelFormat fmt = m_pixelFormat;
    // keepSourceData() can set the flag when nothing has been kept; a width of 0 shows that, and
    // the file is used instead.
    if (m_keepData && m_sourceW > 0) {
        // Cleared so that upload() does not delete a name from the old context.
        m_name = 0;
        std::vector<unsigned char> pixels;
        if (!m_sourcePixels.empty()) {
            // convert() works on the current size; the kept pixels match it.
            pixels = convert(m_sourcePixels.data(), m_sourceHasAlpha, fmt);
        }
        return upload(pixels, fmt);
    }
    if (!m_filePath.empty()) {
        Image img;
        if (!img.initWithImageFile(m_filePath)) return false;
        m_name = 0;
        std::string keep = m_filePath;
        bool ok = m_pot ? initWithImagePOT(&img, fmt) : initWithImage(&img, fmt);
        m_filePath = keep;
        return ok;
    }
    return false;
}

GLProgram* Texture2D::getGLProgram() const {
    return GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
}

}  // namespace engine
