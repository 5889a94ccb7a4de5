// SpriteFrame: a region of a texture as a sprite shows it: the rectangle (points), whether it is stored rotated,
// the offset of the trimmed image from the untrimmed centre, the untrimmed size, and the sheet's "sourceColorRect"
// (the trimmed image inside the untrimmed one, origin top-left, zero when the sheet gave none); the interface and
// its contracts: SpriteFrame.h.
#include "2d/SpriteFrame.h"

#include "base/Director.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace engine {

namespace {
float csf() { return Director::hasInstance() ? Director::getInstance()->getContentScaleFactor() : 1.0f; }
}  // namespace

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect) {
    return create(filename, rect, false, Vec2(), rect.size);
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize) {
    auto* f = new SpriteFrame();
    // The result can be ignored because this init only stores values and returns true; a missing
    // image shows up later, as null from getTexture.
    f->initWithTextureFilename(filename, rect, rotated, offset, originalSize);
    f->autorelease();
    return f;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    return createWithTexture(texture, rect, false, Vec2(), rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize) {
    auto* f = new SpriteFrame();
    f->initWithTexture(texture, rect, rotated, offset, originalSize);
    f->autorelease();
    return f;
}

SpriteFrame::~SpriteFrame() { safeRelease(m_texture); }

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize) {
    setTexture(texture);
    m_rotated = rotated;
    setRect(rect);
    setOffset(offset);
    setOriginalSize(originalSize);
    return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize) {
    m_textureFilename = filename;
    return initWithTexture(nullptr, rect, rotated, offset, originalSize);
}

// The copy shares the texture and holds its own reference to it. The file name is copied too, so a
// clone of a frame that is not loaded yet can still load its image. Pixel values are computed
// again from the points.
SpriteFrame* SpriteFrame::clone() const {
    auto* f = new SpriteFrame();
    f->m_textureFilename = m_textureFilename;
    f->initWithTexture(m_texture, m_rect, m_rotated, m_offset, m_originalSize);
    f->m_sourceColorRect = m_sourceColorRect;
    f->m_anchorPoint = m_anchorPoint;
    f->m_hasAnchor = m_hasAnchor;
    f->autorelease();
    return f;
}

// At a scale factor of 2, the rectangle (10, 20, 30, 40) in points becomes (20, 40, 60, 80) in
// pixels. The factor is read at this moment, so a later change of it needs the setter to be called
// again.
void SpriteFrame::setRect(const Rect& r) {
    m_rect = r;
    float s = csf();
    m_rectInPixels = Rect(r.origin * s, r.size * s);
}

void SpriteFrame::setOffset(const Vec2& o) {
    m_offset = o;
    m_offsetInPixels = o * csf();
}

void SpriteFrame::setOriginalSize(const Size& s) {
    m_originalSize = s;
    m_originalSizeInPixels = s * csf();
}

void SpriteFrame::setTexture(Texture2D* t) {
    if (t == m_texture) return;
    safeRetain(t);
    safeRelease(m_texture);
    m_texture = t;
}

// Loads on demand and is therefore not const. After a failed load m_texture stays null, so the
// next call tries again. The caller gets no reference of its own and must retain the texture to
// keep it beyond the frame.
Texture2D* SpriteFrame::getTexture() {
    if (!m_texture && !m_textureFilename.empty()) setTexture(TextureCache::getInstance()->addImage(m_textureFilename));
    return m_texture;
}

}  // namespace engine
