// SpriteFrame: a region of a texture as a sprite shows it: the rectangle (points), whether it is
// stored rotated, the offset of the trimmed image from the untrimmed centre, the untrimmed size,
// and the sheet's "sourceColorRect" (the trimmed image inside the untrimmed one, origin top-left,
// zero when the sheet gave none). The texture may be named only; it loads on first use.
#pragma once
#include <string>

#include "base/Geometry.h"
#include "base/Ref.h"

namespace engine {

class Texture2D;

class SpriteFrame : public Ref {
public:
    static SpriteFrame* create(const std::string& filename, const Rect& rect);
    static SpriteFrame* create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);
    ~SpriteFrame() override;

    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize);
    bool initWithTextureFilename(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize);
    SpriteFrame* clone() const;

    const Rect& getRect() const { return m_rect; }
    void setRect(const Rect& r);
    const Rect& getRectInPixels() const { return m_rectInPixels; }
    bool isRotated() const { return m_rotated; }
    void setRotated(bool r) { m_rotated = r; }
    const Vec2& getOffset() const { return m_offset; }
    void setOffset(const Vec2& o);
    const Vec2& getOffsetInPixels() const { return m_offsetInPixels; }
    const Size& getOriginalSize() const { return m_originalSize; }
    void setOriginalSize(const Size& s);
    const Size& getOriginalSizeInPixels() const { return m_originalSizeInPixels; }
    const Rect& getSourceColorRect() const { return m_sourceColorRect; }
    void setSourceColorRect(const Rect& r) { m_sourceColorRect = r; }
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(const Vec2& a) {
        m_anchorPoint = a;
        m_hasAnchor = true;
    }
    bool hasAnchorPoint() const { return m_hasAnchor; }

    Texture2D* getTexture();  // loads a named texture on first use
    void setTexture(Texture2D* t);
    const std::string& getTextureFilename() const { return m_textureFilename; }
    bool hasTexture() const { return m_texture != nullptr; }

private:
    Texture2D* m_texture = nullptr;
    std::string m_textureFilename;
    Rect m_rect, m_rectInPixels, m_sourceColorRect;
    bool m_rotated = false, m_hasAnchor = false;
    Vec2 m_offset, m_offsetInPixels, m_anchorPoint;
    Size m_originalSize, m_originalSizeInPixels;
};

}  // namespace engine
