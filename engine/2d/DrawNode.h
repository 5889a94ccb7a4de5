// DrawNode: immediate-style primitives kept until clear(): dots, lines, thick segments,
// triangles, polygons with borders, rectangles, circles, quadratic and cubic beziers.
// Triangles and lines are drawn with the position-colour program in two draw calls.
#pragma once
#include <vector>

#include "2d/Node.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderCommand.h"

namespace engine {

// Collects shapes as coloured vertices and sends them to GL when the node is drawn. The draw
// methods for shapes reduce each one to triangles, lines or points and append them to three
// vectors. draw() queues a callback, and onDraw() then reads the vectors as they are at that
// moment. Colours are turned into premultiplied bytes when a shape is added, so the blend function
// set here has to suit premultiplied colours.
class DrawNode : public Node {
public:
    static DrawNode* create(float defaultLineWidth = 1);
    bool init() override;

    void drawPoint(const Vec2& p, float pointSize, const Color4F& color);
    void drawDot(const Vec2& pos, float radius, const Color4F& color);
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color);
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);
    void drawPolygon(const Vec2* verts, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawPoly(const Vec2* verts, unsigned int count, bool closePolygon, const Color4F& color);
    void drawRect(const Vec2& origin, const Vec2& dest, const Color4F& color);
    void drawSolidRect(const Vec2& origin, const Vec2& dest, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, unsigned int segments, bool drawLineToCenter,
                    const Color4F& color);
    void drawQuadBezier(const Vec2& origin, const Vec2& control, const Vec2& dest, unsigned int segments,
                        const Color4F& color);
    void drawCubicBezier(const Vec2& origin, const Vec2& control1, const Vec2& control2, const Vec2& dest,
                         unsigned int segments, const Color4F& color);
    void clear();

    void setLineWidth(float w) { m_lineWidth = w > 0 ? w : 1; }
    float getLineWidth() const { return m_lineWidth; }
    void setBlendFunc(const BlendFunc& b) { m_blendFunc = b; }
    const BlendFunc& getBlendFunc() const { return m_blendFunc; }
    size_t getTriangleVertexCount() const { return m_tris.size(); }
    size_t getLineVertexCount() const { return m_lines.size(); }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

private:
    // GL reads this layout directly: onDraw() passes the addresses of p and c in the first vertex,
    // with sizeof(V) as the stride.
    struct V {
        Vec2 p;
        Color4B c;
    };
    struct Line {
        V a, b;
        float width;
    };
    void tri(const Vec2& a, const Vec2& b, const Vec2& c, const Color4F& col);
    void onDraw(const Mat4& transform);
    std::vector<V> m_tris;      // three per triangle
    std::vector<Line> m_lines;  // with the line width in force when added
    // Position and colour, with the side length of the square that onDraw() builds around the
    // point.
    std::vector<std::pair<V, float>> m_points;
    // Used for lines only, and kept above zero: a zero or negative width becomes 1.
    float m_lineWidth = 1;
    BlendFunc m_blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    CustomCommand m_customCommand;
};

}  // namespace engine
