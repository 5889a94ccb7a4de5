// MotionStreak3D: a ribbon in 3-D space behind a moving node (a sword's swing, a comet's tail); the interface and
// its contracts: MotionStreak3D.h.
#include "3d/MotionStreak3D.h"

#include "3d/Camera.h"
#include "3d/Draw3D.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

namespace engine {

// Samples the node's world position into a queue ordered oldest to newest, and turns that queue
// into a strip of quads at draw time. The init functions set the fade time, which update uses to
// drop points and draw uses to dim them. Points and vertices are in world space, so moving the
// node does not drag the existing ribbon along. Points are sampled only while update runs, which
// onEnter schedules.
MotionStreak3D* MotionStreak3D::create() {
    // With no init call the header's defaults stand and there is no texture, so draw does nothing
    // until setTexture is called.
    auto* m = new MotionStreak3D();
    m->autorelease();
    return m;
}

MotionStreak3D* MotionStreak3D::create(float fade, float minSeg, float stroke, const Color3B& color,
                                       const std::string& texture) {
    auto* m = new MotionStreak3D();
    if (!m->initWithFade(fade, minSeg, stroke, color, texture)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

MotionStreak3D* MotionStreak3D::create(float fade, float minSeg, float stroke, const Color3B& color,
                                       Texture2D* texture) {
    auto* m = new MotionStreak3D();
    if (!m->initWithFade(fade, minSeg, stroke, color, texture)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool MotionStreak3D::initWithFade(float fade, float minSeg, float stroke, const Color3B& color,
                                  const std::string& texture) {
    Texture2D* t = TextureCache::getInstance()->addImage(texture);
    return t && initWithFade(fade, minSeg, stroke, color, t);
}

bool MotionStreak3D::initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture) {
    // Written as !(fade > 0) so that NaN is refused along with zero and negatives; draw divides by
    // m_fade.
    if (!texture || !(fade > 0)) return false;
    m_fade = fade;
    m_minSeg = minSeg < 0 ? 0 : minSeg;
    m_stroke = stroke;
    setColor(color);
    setTexture(texture);
    m_points.clear();
    return true;
}

MotionStreak3D::~MotionStreak3D() { safeRelease(m_texture); }

void MotionStreak3D::setTexture(Texture2D* t) {
    if (t == m_texture) return;
    safeRetain(t);
    safeRelease(m_texture);
    m_texture = t;
}

void MotionStreak3D::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

void MotionStreak3D::update(float dt) {
    // Points age together and join at the back with age 0, so the oldest is at the front and
    // expiry only has to look there.
    for (auto& p : m_points) p.age += dt;
    while (!m_points.empty() && m_points.front().age >= m_fade) m_points.pop_front();
    Mat4 w = getNodeToWorldTransform();
    Vec3 pos(w.m[12], w.m[13], w.m[14]);
    if (m_points.empty() || (pos - m_points.back().pos).length() >= m_minSeg) m_points.push_back({pos, 0});
    else m_points.back().pos = pos;  // the head follows the node between kept points
    // The cap keeps draw's 16-bit indices in range: 4096 points give 8192 vertices. One pop is
    // enough because an update adds at most one point.
    if (m_points.size() > 4096) m_points.pop_front();
}

void MotionStreak3D::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || !m_texture || m_points.size() < 2) return;
    size_t n = m_points.size();
    m_verts.resize(n * 2);
    m_indices.clear();
    const Color3B& c = getDisplayedColor();
    float op = getDisplayedOpacity() / 255.f;
    Vec3 half = m_axis * (m_stroke * 0.5f);
    for (size_t i = 0; i < n; ++i) {
        const Point& p = m_points[i];
        float a = (1 - p.age / m_fade) * op;
        if (a < 0) a = 0;
        // Colour is premultiplied to match the default blend: with fade 0.5, age 0.125 and full
        // opacity, a is 0.75 and white becomes 191 in all four channels.
        Color4B col((uint8_t)(c.r * a), (uint8_t)(c.g * a), (uint8_t)(c.b * a), (uint8_t)(255 * a));
        float u = n > 1 ? (float)i / (n - 1) : 0;
        m_verts[i * 2] = {p.pos + half, col, Tex2F(u, 0)};
        m_verts[i * 2 + 1] = {Vec3(p.pos.x - half.x, p.pos.y - half.y, p.pos.z - half.z), col, Tex2F(u, 1)};
        if (i + 1 < n) {
            // Two triangles join pair i to pair i + 1: for i = 1, b is 2 and the indices are 2, 3,
            // 4 and 4, 3, 5.
            unsigned short b = (unsigned short)(i * 2);
            m_indices.insert(m_indices.end(),
                             {b, (unsigned short)(b + 1), (unsigned short)(b + 2), (unsigned short)(b + 2),
                              (unsigned short)(b + 1), (unsigned short)(b + 3)});
        }
    }
    static thread_local std::vector<CameraView> views;
    Camera::viewsFor(getCameraMask(), views);
    // Grown before the loop, because the renderer and the lambda are given pointers into m_cmds
    // that a later resize would break.
    if (m_cmds.size() < views.size()) m_cmds.resize(views.size());
    for (size_t v = 0; v < views.size(); ++v) {
        auto& slot = m_cmds[v];
        slot.second = views[v].viewProj;
        slot.first.init(m_globalZOrder, views[v].view * transform, flags);
        slot.first.set3D(true);
        slot.first.setTransparent(true);
        const Mat4* vp = &slot.second;
        slot.first.func = [this, vp]() {
            draw3d::texturedTriangles(*vp, m_texture->getName(), m_blend, m_verts.data(), (int)m_verts.size(),
                                      m_indices.data(), (int)m_indices.size());
        };
        renderer->addCommand(&slot.first);
    }
}

}  // namespace engine
