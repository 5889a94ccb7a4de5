// Sprite: a textured quad. Texture rectangle in points (rotated sheet frames supported), flips,
// blend function, sprite frames (offset, untrimmed size and "sourceColorRect" are copied), the
// stretch-texel switch (texture coordinates pulled in half a texel against bleeding), and forcing
// into the renderer's 3-D queue. Inside a SpriteBatchNode the batch draws it.
//
//   Sprite* s = Sprite::create("hero.png");                       // null + log line on failure
//   Sprite* f = Sprite::createWithSpriteFrameName("sword.png");
//   s->setTextureRect(Rect(0, 0, 16, 16)); s->setFlippedX(true);
//
// [SECTION] texture and frame
// [SECTION] look
// [SECTION] drawing
// [SECTION] batching
#pragma once
#include <string>

#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

class Texture2D;
class SpriteFrame;
class SpriteBatchNode;
class TextureAtlas;

class Sprite : public Node {
public:
    static Sprite* create();
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, const Rect& rect);
    static Sprite* createPOT(const std::string& filename);  // power-of-two texture, whole image shown
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);

    Sprite();
    ~Sprite() override;
    bool init() override;
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFile(const std::string& filename, const Rect& rect);
    virtual bool initWithFilePOT(const std::string& filename);
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& name);

    // [SECTION] texture and frame
    virtual void setTexture(Texture2D* texture);
    void setTexture(const std::string& filename);
    Texture2D* getTexture() const { return m_texture; }
    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return m_rect; }
    bool isTextureRectRotated() const { return m_rectRotated; }
    virtual void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& name);
    SpriteFrame* getSpriteFrame() const;  // a new frame describing what is shown
    bool isFrameDisplayed(SpriteFrame* frame) const;
    const Rect& getSourceColorRect() const { return m_sourceColorRect; }
    void setSourceColorRect(const Rect& r) { m_sourceColorRect = r; }
    const Vec2& getOffsetPosition() const { return m_offsetPosition; }
    void setUnflippedOffsetPositionFromCenter(const Vec2& o) {
        m_unflippedOffsetPositionFromCenter = o;
        setTextureRect(m_rect, m_rectRotated, m_contentSize);
    }
    const Vec2& getUnflippedOffsetPositionFromCenter() const { return m_unflippedOffsetPositionFromCenter; }

    // [SECTION] look
    void setFlippedX(bool f) override;
    void setFlippedY(bool f) override;
    bool isFlippedX() const { return m_flippedX; }
    bool isFlippedY() const { return m_flippedY; }
    void setBlendFunc(const BlendFunc& b) { m_blendFunc = b; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }
    void setStretchTexel(bool on) {
        m_stretchTexel = on;
        setTextureCoords(m_rect);
    }  // "fix stretch texel"
    bool isStretchTexel() const { return m_stretchTexel; }
    void setForce3DQueue(bool on) { m_force3DQueue = on; }
    bool isForce3DQueue() const { return m_force3DQueue; }
    void setOpacityModifyRGB(bool on) override;
    bool isOpacityModifyRGB() const override { return m_opacityModifyRGB; }
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void setColor(const Color3B& c) override;
    void setOpacity(uint8_t o) override;

    // [SECTION] drawing
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    const V3F_C4B_T2F_Quad& getQuad() const { return m_quad; }
    QuadCommand& getQuadCommand() { return m_quadCommand; }
    bool isInsideBounds(const Mat4& transform) const;  // culling against the visible area

    // [SECTION] batching
    SpriteBatchNode* getBatchNode() const { return m_batchNode; }
    void setBatchNode(SpriteBatchNode* b);
    // The sprite's quad in the batch node's space (the batch node calls it while visiting).
    V3F_C4B_T2F_Quad quadInBatchSpace(const Mat4& toBatch) const;

    void setContentSize(const Size& s) override;
    void setAnchorPoint(const Vec2& p) override;

protected:
    virtual void setTextureCoords(const Rect& rectInPoints);
    virtual void setTextureCoords(const Rect& rectInPoints, V3F_C4B_T2F_Quad* quad);
    void setVertexRect(const Rect& r) { m_rect = r; }
    void updateColor();
    void updateBlendFunc();
    void updateQuadVertices();

    Texture2D* m_texture = nullptr;
    Rect m_rect;
    bool m_rectRotated = false;
    Rect m_sourceColorRect;
    Vec2 m_offsetPosition;
    Vec2 m_unflippedOffsetPositionFromCenter;
    bool m_flippedX = false, m_flippedY = false;
    bool m_opacityModifyRGB = false;
    bool m_stretchTexel = false;
    bool m_force3DQueue = false;
    BlendFunc m_blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    V3F_C4B_T2F_Quad m_quad;
    QuadCommand m_quadCommand;
    SpriteBatchNode* m_batchNode = nullptr;  // weak: the batch is an ancestor
    bool m_insideBounds = true;
};

}  // namespace engine
