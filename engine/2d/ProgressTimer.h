// ProgressTimer: shows part of a sprite, as a bar growing from the midpoint along the change
// rate, or as a radial sweep clockwise from 12 o'clock around the midpoint (counter-clockwise
// when reversed). ProgressTo / ProgressFromTo animate the percentage.
#pragma once
#include <vector>

#include "2d/Action.h"
#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

// Declares a node that shows a percentage of a sprite, and two actions that animate that
// percentage. The node holds a reference to the sprite and caches the visible part as vertices and
// indices, which the private update methods rebuild when a shape setting changes and draw hands to
// the renderer. The actions reach the node only through its percentage, one starting from the
// current value and the other from a given one.
class Sprite;

class ProgressTimer : public Node {
public:
    enum class Type { RADIAL, BAR };
    static ProgressTimer* create(Sprite* sprite);
    ProgressTimer();
    ~ProgressTimer() override;
    bool initWithSprite(Sprite* sprite);

    Type getType() const { return m_type; }
    void setType(Type t);
    float getPercentage() const { return m_percentage; }
    void setPercentage(float p);
    Sprite* getSprite() const { return m_sprite; }
    void setSprite(Sprite* s);
    bool isReverseDirection() const { return m_reverse; }
    void setReverseDirection(bool r);
    const Vec2& getMidpoint() const { return m_midpoint; }
    void setMidpoint(const Vec2& m);
    const Vec2& getBarChangeRate() const { return m_barChangeRate; }
    void setBarChangeRate(const Vec2& r);
    void setColor(const Color3B& c) override;
    void setOpacity(uint8_t o) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;

    // Zero when there is no sprite or when nothing of it is showing.
    size_t getVertexCount() const { return m_verts.size(); }
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

private:
    void updateProgress();
    void updateRadial();
    void updateBar();
    void updateColor();
    V3F_C4B_T2F vertexAt(const Vec2& unit) const;  // (0,0) bottom-left .. (1,1) top-right of the sprite

    Type m_type = Type::RADIAL;
    float m_percentage = 0;
    // Retained by setSprite and released in the destructor; may be null.
    Sprite* m_sprite = nullptr;
    bool m_reverse = false;
    // The midpoint is a fraction of the sprite, (0,0) being its bottom-left. The change rate is
    // used per axis by the bar type only, and is not clamped.
    Vec2 m_midpoint{0.5f, 0.5f}, m_barChangeRate{1, 1};
    std::vector<V3F_C4B_T2F> m_verts;
    // Triples into m_verts; left empty when there is nothing to draw.
    std::vector<unsigned short> m_indices;
    TrianglesCommand m_command;
};

class ProgressTo : public ActionInterval {
public:
    static ProgressTo* create(float duration, float percent);
    ProgressTo* clone() const override;
    ProgressTo* reverse() const override;  // no reverse: a copy
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    // m_from is overwritten each time the action starts; only m_to comes from create.
    float m_to = 0, m_from = 0;
};

class ProgressFromTo : public ActionInterval {
public:
    static ProgressFromTo* create(float duration, float fromPercent, float toPercent);
    ProgressFromTo* clone() const override;
    ProgressFromTo* reverse() const override;
    void update(float t) override;

protected:
    float m_from = 0, m_to = 0;
};

}  // namespace engine
