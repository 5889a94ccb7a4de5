// DrawNode: immediate-style primitives kept until clear(): dots, lines, thick segments, triangles, polygons with
// borders, rectangles, circles, quadratic and cubic beziers; the interface and its contracts: DrawNode.h.
#include "2d/DrawNode.h"

#include <cmath>

#include "renderer/GLProgram.h"
#include "renderer/Renderer.h"

namespace engine {

namespace {
// Premultiplied, matching the default blend function.
Color4B pm(const Color4F& c) {
    // Colour channels are scaled by alpha before rounding: (1, 0.5, 0, 0.5) becomes (128, 64, 0,
    // 128). Values outside 0 to 1 are clamped first, so the casts to a byte cannot wrap.
    float a = clampf(c.a, 0, 1);
    return Color4B((uint8_t)std::lround(clampf(c.r, 0, 1) * a * 255), (uint8_t)std::lround(clampf(c.g, 0, 1) * a * 255),
                   (uint8_t)std::lround(clampf(c.b, 0, 1) * a * 255), (uint8_t)std::lround(a * 255));
}
constexpr float kPi = 3.14159265358979f;
// A curve's points at segments + 1 even steps of t (1 to 4096 segments); at(t, 1 - t) gives each.
template <class F>
std::vector<Vec2> curvePoints(unsigned segments, F at) {
    // Zero segments would make t 0 / 0 below, so it becomes one, which yields just the two end
    // points; 2 segments give t = 0, 0.5 and 1.
    if (segments < 1) segments = 1;
    if (segments > 4096) segments = 4096;
    std::vector<Vec2> pts;
    for (unsigned i = 0; i <= segments; ++i) {
        float t = (float)i / segments, u = 1 - t;
        pts.push_back(at(t, u));
    }
    return pts;
}
}  // namespace

DrawNode* DrawNode::create(float defaultLineWidth) {
    auto* d = new DrawNode();
    d->init();
    d->m_lineWidth = defaultLineWidth > 0 ? defaultLineWidth : 1;
    d->autorelease();
    return d;
}

bool DrawNode::init() {
    setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR));
    return Node::init();
}

void DrawNode::clear() {
    m_tris.clear();
    m_lines.clear();
    m_points.clear();
}

void DrawNode::tri(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& col) {
    Color4B k = pm(col);
    m_tris.push_back({a, k});
    m_tris.push_back({b, k});
    m_tris.push_back({c, k});
}

void DrawNode::drawPoint(const Vec2& p, float size, const Color4F& color) {
    m_points.push_back({{p, pm(color)}, size});
}

void DrawNode::drawDot(const Vec2& pos, float radius, const Color4F& color) {
    // The rim gets two pieces per unit of radius, within 12 to 128: radius 3 gives 12, radius 20
    // gives 40, radius 100 gives 128. Each piece is one triangle from the centre.
    const int seg = std::max(12, std::min(128, (int)(radius * 2)));
    for (int i = 0; i < seg; ++i) {
        float a0 = 2 * kPi * i / seg, a1 = 2 * kPi * (i + 1) / seg;
        tri(pos, pos + Vec2(std::cos(a0), std::sin(a0)) * radius, pos + Vec2(std::cos(a1), std::sin(a1)) * radius,
            color);
    }
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color) {
    Color4B k = pm(color);
    // The current width is stored with the line, so a later setLineWidth() changes only lines
    // added after it.
    m_lines.push_back({{from, k}, {to, k}, m_lineWidth});
}

void DrawNode::drawSegment(const Vec2& a, const Vec2& b, float radius, const Color4F& color) {
    Vec2 d = b - a;
    float len = d.length();
    // Coinciding ends have no direction to take a normal from, and the division below would be by
    // zero; a round dot is what the two caps would have covered anyway.
    if (len <= 0) {
        drawDot(a, radius, color);
        return;
    }
    // n is the direction turned a quarter left and scaled to radius, so the strip is 2 * radius
    // wide. From (0,0) to (10,0) with radius 2, n is (0,2) and the corners are (0,2), (0,-2),
    // (10,2) and (10,-2).
    Vec2 n(-d.y / len * radius, d.x / len * radius);
    tri(a + n, a - n, b + n, color);
    tri(b + n, a - n, b - n, color);
    drawDot(a, radius, color);  // round caps
    drawDot(b, radius, color);
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color) {
    tri(p1, p2, p3, color);
}

void DrawNode::drawPolygon(const Vec2* verts, int count, const Color4F& fill, float borderWidth,
                           const Color4F& border) {
    if (!verts || count < 3) return;
    if (fill.a > 0)
        for (int i = 1; i + 1 < count; ++i) tri(verts[0], verts[i], verts[i + 1], fill);  // convex fan
    // borderWidth is passed as a segment radius, so the border reaches that far to both sides of
    // each edge; the modulo joins the last vertex to the first.
    if (borderWidth > 0 && border.a > 0)
        for (int i = 0; i < count; ++i) drawSegment(verts[i], verts[(i + 1) % count], borderWidth, border);
}

void DrawNode::drawPoly(const Vec2* verts, unsigned int count, bool close, const Color4F& color) {
    if (!verts || count < 2) return;
    for (unsigned i = 0; i + 1 < count; ++i) drawLine(verts[i], verts[i + 1], color);
    if (close) drawLine(verts[count - 1], verts[0], color);
}

void DrawNode::drawRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    Vec2 v[4] = {o, Vec2(d.x, o.y), d, Vec2(o.x, d.y)};
    drawPoly(v, 4, true, color);
}

void DrawNode::drawSolidRect(const Vec2& o, const Vec2& d, const Color4F& color) {
    Vec2 v[4] = {o, Vec2(d.x, o.y), d, Vec2(o.x, d.y)};
    drawPolygon(v, 4, color, 0, color);
}

void DrawNode::drawCircle(const Vec2& c, float r, float angle, unsigned int segments, bool toCenter,
                          const Color4F& color) {
    if (segments < 3) segments = 3;
    if (segments > 4096) segments = 4096;
    std::vector<Vec2> pts;
    // One point more than segments, so the last falls back on the first and the outline closes
    // without drawPoly()'s close flag. pts[0] lies at angle, which is where the line to the centre
    // ends.
    for (unsigned i = 0; i <= segments; ++i) {
        float a = 2 * kPi * i / segments + angle;
        pts.push_back(c + Vec2(std::cos(a), std::sin(a)) * r);
    }
    drawPoly(pts.data(), (unsigned)pts.size(), false, color);
    if (toCenter) drawLine(c, pts[0], color);
}

void DrawNode::drawQuadBezier(const Vec2& o, const Vec2& ctl, const Vec2& d, unsigned int segments,
                              const Color4F& color) {
    // The weights sum to 1 and are 0.25, 0.5 and 0.25 halfway, so the curve starts at o, ends at d
    // and is pulled towards ctl.
    std::vector<Vec2> pts =
        curvePoints(segments, [&](float t, float u) { return o * (u * u) + ctl * (2 * u * t) + d * (t * t); });
    drawPoly(pts.data(), (unsigned)pts.size(), false, color);
}

void DrawNode::drawCubicBezier(const Vec2& o, const Vec2& c1, const Vec2& c2, const Vec2& d, unsigned int segments,
                               const Color4F& color) {
    std::vector<Vec2> pts = curvePoints(segments, [&](float t, float u) {
        return o * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + d * (t * t * t);
    });
    drawPoly(pts.data(), (unsigned)pts.size(), false, color);
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (!renderer || (m_tris.empty() && m_lines.empty() && m_points.empty())) return;
    queueCustomDraw(renderer, &m_customCommand, transform, flags, [this](const Mat4& mv) { onDraw(mv); });
}

// Reads the vectors when the callback runs, and draws all triangles, then all lines, then all
// points, so shapes overlap by kind first and by call order only within a kind.
void DrawNode::onDraw(const Mat4& transform) {
    if (!useColorVertexProgram(transform, m_blendFunc)) return;
    Renderer* r = Renderer::getInstance();
    if (!m_tris.empty()) {
        glVertexAttribPointer(VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(V), &m_tris[0].p);
        glVertexAttribPointer(VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), &m_tris[0].c);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)m_tris.size());
        r->countDraw((int)m_tris.size());
    }
    // Lines are grouped by width: glLineWidth is state.
    size_t i = 0;
    std::vector<V> batch;
    while (i < m_lines.size()) {
        float w = m_lines[i].width;
        batch.clear();
        // Takes the run of neighbouring lines with equal width, so their order is kept: widths 1,
        // 1, 3, 1 make three draw calls. The first line of a run always matches, so batch is never
        // empty at &batch[0].
        for (; i < m_lines.size() && m_lines[i].width == w; ++i) {
            batch.push_back(m_lines[i].a);
            batch.push_back(m_lines[i].b);
        }
        glLineWidth(w);
        glVertexAttribPointer(VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(V), &batch[0].p);
        glVertexAttribPointer(VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), &batch[0].c);
        glDrawArrays(GL_LINES, 0, (GLsizei)batch.size());
        r->countDraw((int)batch.size());
    }
    glLineWidth(1);
    // Points as small squares (point size needs a shader of its own in ES 2.0).
    if (!m_points.empty()) {
        std::vector<V> sq;
        for (auto& pt : m_points) {
            float h = pt.second / 2;
            Vec2 c = pt.first.p;
            Color4B k = pt.first.c;
            V a{c + Vec2(-h, -h), k}, b{c + Vec2(h, -h), k}, cc{c + Vec2(h, h), k}, d{c + Vec2(-h, h), k};
            // Two triangles sharing the diagonal a to cc, six vertices a point. A size of 4 at
            // (10,10) gives h = 2 and corners from (8,8) to (12,12).
            sq.insert(sq.end(), {a, b, cc, a, cc, d});
        }
        glVertexAttribPointer(VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, sizeof(V), &sq[0].p);
        glVertexAttribPointer(VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(V), &sq[0].c);
        glDrawArrays(GL_TRIANGLES, 0, (GLsizei)sq.size());
        r->countDraw(0);
    }
}

}  // namespace engine
