// LayerColor: a layer filled with one colour; LayerGradient: a two-colour gradient along a vector.
#pragma once
#include "2d/Scene.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

// Keeps a rectangle layer's corner positions and corner colours as two arrays, ready for drawing,
// and adds a gradient variant of it. Changes of size rewrite the positions, and changes of colour
// or opacity end in updateColor, which rewrites the colours. The gradient overrides that one step
// and inherits the drawing.
class LayerColor : public Layer {
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    virtual bool initWithColor(const Color4B& color, float width, float height);
    bool initWithColor(const Color4B& color);

    void changeWidth(float w);
    void changeHeight(float h);
    void changeWidthAndHeight(float w, float h);
    void setContentSize(const Size& s) override;
    // Read by onDraw when the queued command runs, so a change made after draw but before that
    // still counts.
    void setBlendFunc(const BlendFunc& b) { m_blendFunc = b; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }
    void setColor(const Color3B& c) override;
    void setOpacity(uint8_t o) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    // Must refill all four entries of m_squareColors; the base initWithColor calls it too, so an
    // override needs its own fields set by then.
    virtual void updateColor();
    void onDraw(const Mat4& transform);
    // Strip order: corners 0, 1, 2 form one triangle and 1, 2, 3 the other.
    Vec3 m_squareVertices[4];
    Color4F m_squareColors[4];
    BlendFunc m_blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    CustomCommand m_customCommand;
};

class LayerGradient : public LayerColor {
public:
    static LayerGradient* create();
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& v);
    bool init() override;
    using LayerColor::initWithColor;
    bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& v = Vec2(0, -1));

    void setStartColor(const Color3B& c) {
        m_startColor = c;
        updateColor();
    }
    const Color3B& getStartColor() const { return m_startColor; }
    void setEndColor(const Color3B& c) {
        m_endColor = c;
        updateColor();
    }
    const Color3B& getEndColor() const { return m_endColor; }
    void setStartOpacity(uint8_t o) {
        m_startOpacity = o;
        updateColor();
    }
    uint8_t getStartOpacity() const { return m_startOpacity; }
    void setEndOpacity(uint8_t o) {
        m_endOpacity = o;
        updateColor();
    }
    uint8_t getEndOpacity() const { return m_endOpacity; }
    // Just the direction matters, since updateColor normalises the vector; a zero vector gives a
    // flat fill.
    void setVector(const Vec2& v) {
        m_alongVector = v;
        updateColor();
    }
    const Vec2& getVector() const { return m_alongVector; }
    void setCompressedInterpolation(bool on) {
        m_compressed = on;
        updateColor();
    }
    bool isCompressedInterpolation() const { return m_compressed; }

protected:
    void updateColor() override;
    Color3B m_startColor, m_endColor;
    // Multiplied by the layer's displayed opacity: 128 under 128 gives an alpha of about 0.25.
    uint8_t m_startOpacity = 255, m_endOpacity = 255;
    Vec2 m_alongVector{0, -1};
    bool m_compressed = true;
};

}  // namespace engine
