// MotionStreak: a fading ribbon along the path its position takes; the interface and its contracts: MotionStreak.h.
#include "2d/MotionStreak.h"

#include <cmath>

#include "base/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace engine {

namespace {
// Draws a ribbon behind a moving node. From onEnter to onExit, update ages the stored points,
// drops expired ones and records the node's position once it is far enough from the last point;
// draw then turns the points, oldest first, into pairs of vertices joined by indexed triangles.
// With 4096 points there are 8192 vertices, so the highest index, 8191, still fits an unsigned
// short.
constexpr size_t kMaxPoints = 4096;
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color,
                                   const std::string& path) {
    auto* m = new MotionStreak();
    if (!m->initWithFade(fade, minSeg, stroke, color, path)) {
        // Not yet autoreleased, so a failed object is deleted directly.
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

MotionStreak* MotionStreak::create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture) {
    auto* m = new MotionStreak();
    if (!m->initWithFade(fade, minSeg, stroke, color, texture)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

MotionStreak::MotionStreak() = default;
MotionStreak::~MotionStreak() { safeRelease(m_texture); }

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path) {
    Texture2D* t = TextureCache::getInstance()->addImage(path);
    if (!t) {
        log("MotionStreak: cannot load %s", path.c_str());
        return false;
    }
    return initWithFade(fade, minSeg, stroke, color, t);
}

bool MotionStreak::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture) {
    if (!texture || !Node::init()) return false;
    setIgnoreAnchorPointForPosition(true);
    // Age gained per second: a fade of 2 gives 0.5, so a point expires after two seconds. A fade
    // of zero or less makes points expire almost at once.
    m_fadeDelta = fade > 0 ? 1.0f / fade : 1e6f;
    // A negative value asks for a default, 2 for a stroke of 10; zero records a point on every
    // update.
    m_minSeg = minSeg < 0 ? stroke / 5.0f : minSeg;
    m_stroke = stroke;
    setTexture(texture);
    setColor(color);
    m_blendFunc = texture->hasPremultipliedAlpha() ? BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}
                                                   : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    return true;
}

void MotionStreak::setTexture(Texture2D* t) {
    // The retain comes first, so setting the current texture again cannot free it in between.
    safeRetain(t);
    safeRelease(m_texture);
    m_texture = t;
}

void MotionStreak::tintWithColor(const Color3B& c) { setColor(c); }

// The next update finds the list empty and starts again from the present position.
void MotionStreak::reset() { m_points.clear(); }

void MotionStreak::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void MotionStreak::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void MotionStreak::update(float dt) {
    if (!std::isfinite(dt) || dt < 0) return;
    for (size_t i = 0; i < m_points.size();) {
        m_points[i].age += dt * m_fadeDelta;
        // After an erase the next point slides into slot i, so i stays put.
        if (m_points[i].age >= 1) m_points.erase(m_points.begin() + (long)i);
        else ++i;
    }
    Vec2 here = m_position;
    if (!m_startingPositionInitialized) {
        m_startingPositionInitialized = true;
        m_points.push_back({here, 0});
        return;
    }
    if (m_points.empty() || m_points.back().pos.distance(here) >= m_minSeg) {
        if (m_points.size() >= kMaxPoints) m_points.erase(m_points.begin());
        m_points.push_back({here, 0});
    }
}

void MotionStreak::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // One point gives no segment, and n - 1 would be zero in the v calculation below.
    if (!renderer || !m_texture || !m_texture->getName() || m_points.size() < 2) return;
    // Vertices in the parent's space, made local by subtracting our position.
    m_verts.clear();
    m_indices.clear();
    const size_t n = m_points.size();
    const float half = m_stroke / 2;
    bool premul = m_blendFunc.src == GL_ONE;
    for (size_t i = 0; i < n; ++i) {
        // The direction runs between both neighbours, clamped at the ends: point 0 uses points 0
        // and 1.
        Vec2 a = m_points[i > 0 ? i - 1 : 0].pos, b = m_points[i + 1 < n ? i + 1 : n - 1].pos;
        Vec2 dir = (b - a).getNormalized();
        Vec2 normal(-dir.y * half, dir.x * half);
        Vec2 p = m_points[i].pos - m_position;
        float alpha = (1 - m_points[i].age) * (m_displayedOpacity / 255.f);
        // Premultiplied blending needs the colour faded as well: 200 at alpha 0.75 becomes 150.
        float m = premul ? alpha : 1;
        Color4B c((uint8_t)(m_displayedColor.r * m), (uint8_t)(m_displayedColor.g * m),
                  (uint8_t)(m_displayedColor.b * m), (uint8_t)(alpha * 255));
        float v = (float)i / (n - 1);
        m_verts.push_back({Vec3(p.x + normal.x, p.y + normal.y, 0), c, Tex2F(0, v)});
        m_verts.push_back({Vec3(p.x - normal.x, p.y - normal.y, 0), c, Tex2F(1, v)});
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        // Point i owns vertices 2i and 2i + 1, so segment 0 uses triangles 0, 1, 2 and 3, 2, 1.
        unsigned short b = (unsigned short)(i * 2);
        unsigned short idx[6] = {b,
                                 (unsigned short)(b + 1),
                                 (unsigned short)(b + 2),
                                 (unsigned short)(b + 3),
                                 (unsigned short)(b + 2),
                                 (unsigned short)(b + 1)};
        m_indices.insert(m_indices.end(), idx, idx + 6);
    }
    TrianglesCommand::Triangles t;
    // These point into the member vectors and hold until the next draw refills them.
    t.verts = m_verts.data();
    t.vertCount = (int)m_verts.size();
    t.indices = m_indices.data();
    t.indexCount = (int)m_indices.size();
    GLProgram* p = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    TrianglesCommand* cmd = renderer->commandFor(&m_command, this);
    cmd->init(m_globalZOrder, m_texture->getName(), p, m_blendFunc, t, transform, flags);
    renderer->addCommand(cmd);
}

}  // namespace engine
