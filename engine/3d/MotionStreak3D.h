// MotionStreak3D: a ribbon in 3-D space behind a moving node (a sword's swing, a comet's tail).
// Every update samples the node's world position; a new point is kept once it has moved at least
// the minimum segment; points fade out over the fade time. The ribbon is the stroke width wide
// along the sweep axis (world space, default y). Drawn in the 3-D queue, blended, depth-tested.
//
//   auto* s = MotionStreak3D::create(0.5f, 2, 10, Color3B::WHITE, "fx/streak.png");
//   sprite->getAttachNode("hand_r")->addChild(s);
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

class Texture2D;

class MotionStreak3D : public Node {
public:
    static MotionStreak3D* create();
    static MotionStreak3D* create(float fade, float minSeg, float stroke, const Color3B& color,
                                  const std::string& texture);
    static MotionStreak3D* create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& texture);
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);
    ~MotionStreak3D() override;

    void tintWithColor(const Color3B& c) { setColor(c); }
    void setBlendFunc(const BlendFunc& b) { m_blend = b; }
    const BlendFunc& getBlendFunc() const { return m_blend; }
    void setTexture(Texture2D* t);
    Texture2D* getTexture() const { return m_texture; }
    void reset() { m_points.clear(); }
    void setStroke(float w) { m_stroke = w; }
    float getStroke() const { return m_stroke; }
    void setSweepAxis(const Vec3& a) { m_axis = a.getNormalized(); }
    size_t getPointCount() const { return m_points.size(); }

    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

private:
    struct Point {
        Vec3 pos;
        float age;
    };
    std::deque<Point> m_points;
    float m_fade = 0.5f, m_minSeg = 1, m_stroke = 8;
    Vec3 m_axis{0, 1, 0};
    Texture2D* m_texture = nullptr;
    BlendFunc m_blend = BlendFunc::ALPHA_PREMULTIPLIED;
    std::vector<V3F_C4B_T2F> m_verts;
    std::vector<unsigned short> m_indices;
    std::vector<std::pair<CustomCommand, Mat4>> m_cmds;
};

}  // namespace engine
