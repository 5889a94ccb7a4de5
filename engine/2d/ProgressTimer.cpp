// ProgressTimer: shows part of a sprite, as a bar growing from the midpoint along the change rate, or as a radial
// sweep clockwise from 12 o'clock around the midpoint (counter-clockwise when reversed); the interface and its
// contracts: ProgressTimer.h.
//
// [SECTION] actions
#include "2d/ProgressTimer.h"

#include <algorithm>
#include <cmath>

#include "2d/Sprite.h"
#include "renderer/GLProgram.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

namespace engine {

// Draws a cut-out of a sprite's quad as triangles and animates how much of it shows. Setters that
// change the shape end in updateProgress, which rebuilds m_verts and m_indices through
// updateRadial or updateBar; both work in unit coordinates and let vertexAt map them onto the
// sprite. Colour changes go to the sprite first and are then copied into the existing vertices
// without a rebuild. draw only submits the finished arrays with the sprite's texture and blend
// function. The two actions at the end drive setPercentage from the interpolated time.
ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* p = new ProgressTimer();
    if (!p->initWithSprite(sprite)) {
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

ProgressTimer::ProgressTimer() = default;
ProgressTimer::~ProgressTimer() { safeRelease(m_sprite); }

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setSprite(sprite);
    return true;
}

void ProgressTimer::setSprite(Sprite* s) {
    // Setting the same sprite again returns early, so it does not pick up a quad that changed in
    // the meantime.
    if (s == m_sprite) return;
    // The new sprite is retained before the old one is released, in case the old one holds the
    // last other reference to it.
    safeRetain(s);
    safeRelease(m_sprite);
    m_sprite = s;
    setContentSize(s ? s->getContentSize() : Size::ZERO);
    updateProgress();
}

void ProgressTimer::setType(Type t) {
    if (t != m_type) {
        m_type = t;
        updateProgress();
    }
}
// Clamping comes before the comparison, so going from 100 to 130 counts as no change and skips the
// rebuild.
void ProgressTimer::setPercentage(float p) {
    p = clampf(p, 0, 100);
    if (p != m_percentage) {
        m_percentage = p;
        updateProgress();
    }
}
void ProgressTimer::setReverseDirection(bool r) {
    if (r != m_reverse) {
        m_reverse = r;
        updateProgress();
    }
}
// The midpoint is kept inside the unit square because updateRadial casts its ray from there to the
// square's edges.
void ProgressTimer::setMidpoint(const Vec2& m) {
    m_midpoint = Vec2(clampf(m.x, 0, 1), clampf(m.y, 0, 1));
    updateProgress();
}
void ProgressTimer::setBarChangeRate(const Vec2& r) {
    m_barChangeRate = r;
    updateProgress();
}

void ProgressTimer::setColor(const Color3B& c) {
    Node::setColor(c);
    // The sprite must take the colour before updateColor runs, since that reads the result back
    // from the sprite's quad.
    if (m_sprite) m_sprite->setColor(c);
    updateColor();
}
void ProgressTimer::setOpacity(uint8_t o) {
    Node::setOpacity(o);
    if (m_sprite) m_sprite->setOpacity(o);
    updateColor();
}
void ProgressTimer::updateDisplayedColor(const Color3B& p) {
    Node::updateDisplayedColor(p);
    if (m_sprite) m_sprite->updateDisplayedColor(p);
    updateColor();
}
void ProgressTimer::updateDisplayedOpacity(uint8_t p) {
    Node::updateDisplayedOpacity(p);
    if (m_sprite) m_sprite->updateDisplayedOpacity(p);
    updateColor();
}

// Gives every vertex the sprite's top-left colour; positions and indices stay as they are.
void ProgressTimer::updateColor() {
    if (!m_sprite) return;
    Color4B c = m_sprite->getQuad().tl.colors;
    for (auto& v : m_verts) v.colors = c;
}

// Needs a non-null m_sprite; updateProgress checks that before any shape is built. For u = (0.5,
// 1) the result is the middle of the quad's top edge.
V3F_C4B_T2F ProgressTimer::vertexAt(const Vec2& u) const {
    // Bilinear over the sprite's quad: positions and texture coordinates alike.
    const V3F_C4B_T2F_Quad& q = m_sprite->getQuad();
    auto lerp3 = [](const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; };
    Vec3 bottom = lerp3(q.bl.vertices, q.br.vertices, u.x), top = lerp3(q.tl.vertices, q.tr.vertices, u.x);
    Tex2F tb(q.bl.texCoords.u + (q.br.texCoords.u - q.bl.texCoords.u) * u.x,
             q.bl.texCoords.v + (q.br.texCoords.v - q.bl.texCoords.v) * u.x);
    Tex2F tt(q.tl.texCoords.u + (q.tr.texCoords.u - q.tl.texCoords.u) * u.x,
             q.tl.texCoords.v + (q.tr.texCoords.v - q.tl.texCoords.v) * u.x);
    V3F_C4B_T2F v;
    v.vertices = lerp3(bottom, top, u.y);
    v.texCoords = Tex2F(tb.u + (tt.u - tb.u) * u.y, tb.v + (tt.v - tb.v) * u.y);
    v.colors = q.tl.colors;
    return v;
}

void ProgressTimer::updateProgress() {
    // Clearing first means that a missing sprite leaves both arrays empty, and draw then submits
    // nothing.
    m_verts.clear();
    m_indices.clear();
    if (!m_sprite) return;
    if (m_type == Type::RADIAL) updateRadial();
    else updateBar();
}

// Builds a triangle fan around the midpoint. At 25% with a centred midpoint the sweep is a quarter
// turn: corner (1,1) lies at an eighth and is kept, (1,0) lies at three eighths and is not, and
// the ray ends at (1, 0.5). That makes four vertices and two triangles.
void ProgressTimer::updateRadial() {
    float alpha = m_percentage / 100.f;
    if (alpha <= 0) return;
    const float twoPi = 6.28318530718f;
    float sweep = alpha * twoPi;
    Vec2 mid = m_midpoint;
    // Angle of a point seen from the midpoint, clockwise from 12 o'clock (mirrored when reversed).
    auto angleOf = [&](const Vec2& p) {
        float dx = p.x - mid.x, dy = p.y - mid.y;
        if (m_reverse) dx = -dx;
        // Passing dx before dy makes the angle start at 12 o'clock and grow clockwise; negative
        // results are shifted into 0 to twoPi so they compare with sweep.
        float a = std::atan2(dx, dy);
        return a < 0 ? a + twoPi : a;
    };
    // Walk the square's edge from the top-middle, clockwise (or counter-clockwise), collecting
    // corners passed before the sweep ends; then the point where the sweep hits the edge.
    std::vector<Vec2> corners = m_reverse ? std::vector<Vec2>{{0, 1}, {0, 0}, {1, 0}, {1, 1}}
                                          : std::vector<Vec2>{{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    // Vertex 0 is the hub of the fan and vertex 1 the 12 o'clock start on the top edge.
    std::vector<Vec2> poly{mid, Vec2(mid.x, 1)};
    for (const Vec2& c : corners) {
        float a = angleOf(c);
        // With the midpoint on the left or right edge, one top corner coincides with the start
        // point and would only add an empty triangle.
        if (a < sweep && !(c.x == mid.x && c.y == 1)) poly.push_back(c);
    }
    if (alpha < 1) {
        float dx = std::sin(sweep), dy = std::cos(sweep);
        if (m_reverse) dx = -dx;
        // t becomes the distance along the ray to the nearest edge. Components near zero are
        // skipped, as the ray runs parallel to those edges and the division would blow up.
        float t = 1e9f;
        if (dx > 1e-6f) t = std::min(t, (1 - mid.x) / dx);
        if (dx < -1e-6f) t = std::min(t, -mid.x / dx);
        if (dy > 1e-6f) t = std::min(t, (1 - mid.y) / dy);
        if (dy < -1e-6f) t = std::min(t, -mid.y / dy);
        poly.push_back(Vec2(clampf(mid.x + dx * t, 0, 1), clampf(mid.y + dy * t, 0, 1)));
    } else {
        // A full sweep closes on the start point itself, without depending on the rounding of sin
        // and cos at a whole turn.
        poly.push_back(Vec2(mid.x, 1));
    }
    for (auto& p : poly) m_verts.push_back(vertexAt(p));
    // Each triangle joins the hub to two neighbouring outline points.
    for (size_t i = 1; i + 1 < m_verts.size(); ++i) {
        m_indices.push_back(0);
        m_indices.push_back((unsigned short)i);
        m_indices.push_back((unsigned short)(i + 1));
    }
}

void ProgressTimer::updateBar() {
    float alpha = m_percentage / 100.f;
    // A rate of 1 lets an axis grow from nothing to full size, and 0 keeps it full throughout.
    // With rate (1,0), midpoint (0,0.5) and 25%, off is (0.25, 1).
    Vec2 off(1 - m_barChangeRate.x + m_barChangeRate.x * alpha, 1 - m_barChangeRate.y + m_barChangeRate.y * alpha);
    Vec2 mn = m_midpoint - off * 0.5f, mx = m_midpoint + off * 0.5f;
    // A bar that sticks out is shifted back with its size unchanged. In the example above, x runs
    // from -0.125 to 0.125 and becomes 0 to 0.25.
    if (mn.x < 0) {
        mx.x += -mn.x;
        mn.x = 0;
    }
    if (mx.x > 1) {
        mn.x -= mx.x - 1;
        mx.x = 1;
    }
    if (mn.y < 0) {
        mx.y += -mn.y;
        mn.y = 0;
    }
    if (mx.y > 1) {
        mn.y -= mx.y - 1;
        mx.y = 1;
    }
    auto rect = [&](Vec2 a, Vec2 b) {
        if (b.x - a.x <= 0 || b.y - a.y <= 0) return;
        // Reversed bars add up to four rectangles to the same arrays, so each one's indices start
        // at its own first vertex.
        unsigned short base = (unsigned short)m_verts.size();
        m_verts.push_back(vertexAt(Vec2(a.x, b.y)));  // tl
        m_verts.push_back(vertexAt(Vec2(a.x, a.y)));  // bl
        m_verts.push_back(vertexAt(Vec2(b.x, b.y)));  // tr
        m_verts.push_back(vertexAt(Vec2(b.x, a.y)));  // br
        unsigned short idx[6] = {0, 1, 2, 3, 2, 1};
        for (unsigned short k : idx) m_indices.push_back((unsigned short)(base + k));
    };
    if (!m_reverse) {
        rect(mn, mx);
    } else {
        // The part outside the bar: everything but [mn, mx] along the changing axes.
        rect(Vec2(0, 0), Vec2(mn.x, 1));
        // The left and right strips take the full height, and the two below fill only the bar's
        // own width, so no area is drawn twice.
        rect(Vec2(mx.x, 0), Vec2(1, 1));
        rect(Vec2(mn.x, 0), Vec2(mx.x, mn.y));
        rect(Vec2(mn.x, mx.y), Vec2(mx.x, 1));
    }
}

void ProgressTimer::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || !m_sprite || m_indices.empty() || !m_sprite->getTexture()) return;
    GLProgram* p = GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    TrianglesCommand* cmd = renderer->commandFor(&m_command, this);
    TrianglesCommand::Triangles t;
    // t points into the member arrays and holds no copy, so they must stay unchanged while the
    // command uses them.
    t.verts = m_verts.data();
    t.vertCount = (int)m_verts.size();
    t.indices = m_indices.data();
    t.indexCount = (int)m_indices.size();
    cmd->init(m_globalZOrder, m_sprite->getTexture()->getName(), p, m_sprite->getBlendFunc(), t, transform, flags);
    renderer->addCommand(cmd);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] actions
// ---------------------------------------------------------------------------------------------
ProgressTo* ProgressTo::create(float duration, float percent) {
    auto* a = new ProgressTo();
    a->initWithDuration(duration);
    a->m_to = percent;
    a->autorelease();
    return a;
}
ProgressTo* ProgressTo::clone() const { return create(m_duration, m_to); }
ProgressTo* ProgressTo::reverse() const { return clone(); }
// The starting percentage is read when the action starts, not when it is created, so the animation
// continues from whatever the timer shows then.
void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    auto* p = dynamic_cast<ProgressTimer*>(target);
    m_from = p ? p->getPercentage() : 0;
}
void ProgressTo::update(float t) {
    // From 20 to 80, t = 0.5 sets 50. A target that is not a ProgressTimer is left alone.
    if (auto* p = dynamic_cast<ProgressTimer*>(m_target)) p->setPercentage(m_from + (m_to - m_from) * t);
}

ProgressFromTo* ProgressFromTo::create(float duration, float from, float to) {
    auto* a = new ProgressFromTo();
    a->initWithDuration(duration);
    a->m_from = from;
    a->m_to = to;
    a->autorelease();
    return a;
}
ProgressFromTo* ProgressFromTo::clone() const { return create(m_duration, m_from, m_to); }
ProgressFromTo* ProgressFromTo::reverse() const { return create(m_duration, m_to, m_from); }
// Both ends were fixed in create, so the first update jumps to m_from whatever the timer showed
// before.
void ProgressFromTo::update(float t) {
    if (auto* p = dynamic_cast<ProgressTimer*>(m_target)) p->setPercentage(m_from + (m_to - m_from) * t);
}

}  // namespace engine
