// MotionStreak: a fading ribbon along the path its position takes. Each update adds a point
// when the node moved at least the minimum segment; points fade out over the fade time. The
// ribbon is stroke wide, textured along its length, drawn as one triangle strip.
#pragma once
#include <string>
#include <vector>

#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

class Texture2D;

class MotionStreak : public Node {
public:
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path);
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);
    MotionStreak();
    ~MotionStreak() override;
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path);
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

    void setTexture(Texture2D* t);
    Texture2D* getTexture() const { return m_texture; }
    void setBlendFunc(const BlendFunc& b) { m_blendFunc = b; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }
    void tintWithColor(const Color3B& c);
    void reset();
    void setStroke(float w) { m_stroke = w; }
    bool isFastMode() const { return m_fastMode; }
    void setFastMode(bool on) { m_fastMode = on; }
    void setStartingPositionInitialized(bool on) { m_startingPositionInitialized = on; }
    size_t getPointCount() const { return m_points.size(); }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

private:
    struct Point {
        Vec2 pos;  // in the parent's space
        float age;
    };
    float m_fadeDelta = 0, m_minSeg = 0, m_stroke = 0;
    bool m_fastMode = false, m_startingPositionInitialized = false;
    Texture2D* m_texture = nullptr;
    BlendFunc m_blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    std::vector<Point> m_points;
    std::vector<V3F_C4B_T2F> m_verts;
    std::vector<unsigned short> m_indices;
    TrianglesCommand m_command;
};

}  // namespace engine
