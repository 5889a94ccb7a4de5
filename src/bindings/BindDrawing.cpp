// BindDrawing: CLayerColor, CLayerGradient, CDrawNode, CClippingNode and CRenderTexture.
// Colours come as 0-255 bytes; blend functions as two GL constants.
//
// [SECTION] CLayerColor
// [SECTION] CDrawNode
// [SECTION] CClippingNode
// [SECTION] CRenderTexture
#include <string>
#include <vector>

#include "2d/ClippingNode.h"
#include "2d/DrawNode.h"
#include "2d/LayerColor.h"
#include "2d/RenderTexture.h"
#include "base/Director.h"
#include "bindings/BindColor.h"
#include "bindings/BindCommon.h"
#include "platform/FileUtils.h"

using namespace engine;
using bindcolor::blend;
using bindcolor::f4;
using bindcolor::pair;
using pyref::Opt;

namespace {

// DrawPolygon's points: a list or tuple of (x, y) pairs. False (with TypeError) otherwise.
bool pointList(PyObject* seq, std::vector<Vec2>& out) {
    // PySequence_Fast takes a list or tuple as it is and copies any other iterable into a list, so
    // a generator of pairs works too. It returns a new reference, which both exits further down
    // release. For an object that cannot be iterated it sets the TypeError itself.
    PyObject* fast = seq ? PySequence_Fast(seq, "points must be a sequence of (x, y) pairs") : nullptr;
    if (!fast) return false;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
    for (Py_ssize_t i = 0; i < n; ++i) {
        float x = 0, y = 0;
        // The item is borrowed from fast, so p is never released here, and dropping it to null in
        // the type test below leaks nothing.
        PyObject* p = PySequence_Fast_GET_ITEM(fast, i);
        // Without this test PySequence_Tuple would accept other iterables, such as a set, as a
        // point. A null p flows through t to ok and ends in the shared error branch.
        if (!PyTuple_Check(p) && !PyList_Check(p)) p = nullptr;
        // PyArg_ParseTuple needs a real tuple, so a list such as [3, 4] is converted first. For a
        // plain tuple this gives the same object with one more reference, which is why t can be
        // released the same way in both cases.
        PyObject* t = p ? PySequence_Tuple(p) : nullptr;
        // The format "ff" wants exactly two numbers: (3, 4) passes, while (3,), (3, 4, 5) and
        // ("a", 4) fail. The values are copied into x and y, so they outlive t.
        bool ok = t && PyArg_ParseTuple(t, "ff", &x, &y);
        Py_XDECREF(t);
        if (!ok) {
            Py_DECREF(fast);
            // A failed parse has left its own exception, while a point of the wrong type has left
            // none. Clearing first gives the script one message for every kind of bad point.
            PyErr_Clear();
            PyErr_SetString(PyExc_TypeError, "points must be a sequence of (x, y) pairs");
            return false;
        }
        // Points before a bad one are already in out when the function fails, so a caller must not
        // use out after false.
        out.emplace_back(x, y);
    }
    Py_DECREF(fast);
    return true;
}

// Follows the Python return rule: a new reference to None on success, null with the exception
// pending when the points are bad. The vector lives only for this call, so the draw node gets a
// pointer that is valid just until drawPolygon returns.
PyObject* drawPolygon(DrawNode* d, PyObject* pts, Color4F fill, float border, Color4F line) {
    std::vector<Vec2> v;
    // The whole list is read before anything is drawn, so a bad point at the end leaves the node's
    // drawing as it was.
    if (!pointList(pts, v)) return nullptr;
    // Fewer than three points enclose no area. Such a list is not an error: an empty list or two
    // points draw nothing and the script still gets None.
    if (v.size() >= 3) d->drawPolygon(v.data(), (int)v.size(), fill, border, line);
    Py_RETURN_NONE;
}

// A stencil hangs off its clipping node for transforms only: a node placed in the scene (a
// child anywhere, this node's too) or the clipping node and its ancestors would tangle the tree.
bool canBeStencil(ClippingNode* c, Node* s) {
    // Setting the current stencil again is accepted before the other tests, so repeating the call
    // gives the same result even if that node would fail them now.
    if (s == c->getStencil()) return true;
    // A node with any parent is refused, which covers this clipping node's own children as well as
    // nodes elsewhere in the scene.
    if (s->getParent()) return false;
    // The walk starts at the clipping node itself and goes up to the root. With root > layer > c
    // it refuses c, layer and root. The root is the reason the parent test is not enough: it has
    // no parent and would pass it.
    for (const Node* p = c; p; p = p->getParent())
        if (p == s) return false;
    // What is left is a detached node outside this branch. SetStencil ignores a refused node
    // without an error, so the earlier stencil stays; a script can compare with GetStencil to see
    // whether its node was taken.
    return true;
}

// Render-texture sizes are ints for the engine; anything outside its range is refused there.
int side(float v) { return v >= 1 && v <= 65536 ? (int)v : 0; }

// SaveToFile names a file in the writable folder (image format 0 JPEG, 1 PNG). A name that
// climbs out of the folder is refused.
bool saveRenderTexture(RenderTexture* rt, const char* name, int format) {
    // A copy is needed because leading slashes are erased from it later on.
    std::string n = name;
    // The format is checked here because the last line turns it into a yes/no for PNG, where 7
    // would otherwise count as JPEG.
    if (n.empty() || (format != 0 && format != 1)) return false;
    // Four shapes are refused: ".." alone, "../a.png", "a/../b.png" and "a/..". A name that merely
    // contains dots, such as "a..b.png", passes. The size test keeps n.size() - 3 from wrapping
    // round for short names. The test runs before leading slashes are removed and that order
    // holds: "/../a.png" already contains "/../", so removing the slash cannot bring out a new
    // "../".
    if (n == ".." || n.compare(0, 3, "../") == 0 || n.find("/../") != std::string::npos ||
        (n.size() >= 3 && n.compare(n.size() - 3, 3, "/..") == 0))
        return false;
    while (!n.empty() && n[0] == '/') n.erase(0, 1);
    // The two strings are joined with nothing between them, so the writable path has to end in a
    // separator: "shots/a.png" lands in its subfolder shots.
    return rt->saveToFile(FileUtils::getInstance()->getWritablePath() + n, format == 1);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CLayerColor

namespace layercolor {
// Each class has its own namespace, so the names KIND and methods can repeat. In a row, the format
// string and the lambda's parameters after the object must agree one for one: "ff" stands for w
// and h, "II" for s and d. A row changed on one side has to be changed on the other, and in its
// argument names too.
constexpr const char* KIND = "LayerColor";
using L = LayerColor;
// clang-format off
PyMethodDef methods[] = {
    PY_M("ChangeWidthAndHeight", "ff", "w, h", "Resizes the colour layer.", [](L* l, float w, float h) { l->changeWidthAndHeight(w, h); }),
    PY_M("SetBlendFunc", "II", "s, d", "Sets the GL blend factors (source s, destination d) the layer is drawn with.", [](L* l, unsigned s, unsigned d) { l->setBlendFunc(blend(s, d)); }),
    PY_MT("GetBlendFunc", "getBlendFunc", "", "", "The GL blend factors (source, destination) the layer is drawn with.", [](L* l) { return pair(l->getBlendFunc()); }),
    PY_END,
};
// clang-format on
}  // namespace layercolor

// ---------------------------------------------------------------------------------------------
// [SECTION] CDrawNode

namespace drawnode {
// The drawing rows turn their colour bytes into a Color4F with f4 before the engine sees them.
// Formats are easiest to check by groups: DrawPolygon's "OBBBBfBBBB" is the point list, four fill
// bytes, the border width and four border bytes, ten arguments in all.
constexpr const char* KIND = "DrawNode";
using D = DrawNode;
// clang-format off
PyMethodDef methods[] = {
    PY_MT("DrawDot", "drawDot", "fffBBBB", "x, y, r, cr, cg, cb, ca", "Adds a filled dot of radius r at (x, y) in the node's coordinates, colour (cr, cg, cb, ca) each 0 to 255; it stays until Clear.", [](D* d, float x, float y, float r, U8 cr, U8 cg, U8 cb, U8 ca) {
        d->drawDot(Vec2(x, y), r, f4(cr, cg, cb, ca));
    }),
    PY_MT("DrawLine", "drawLine", "ffffBBBB", "x1, y1, x2, y2, r, g, b, a", "Adds a line from (x1, y1) to (x2, y2) of the node's line width, colour (r, g, b, a) each 0 to 255; it stays until Clear.", [](D* d, float x1, float y1, float x2, float y2, U8 r, U8 g, U8 b, U8 a) {
        d->drawLine(Vec2(x1, y1), Vec2(x2, y2), f4(r, g, b, a));
    }),
    PY_MT("DrawSegment", "drawSegment", "fffffBBBB", "x1, y1, x2, y2, radius, r, g, b, a", "Adds a thick segment with round ends from (x1, y1) to (x2, y2), radius half its thickness, colour (r, g, b, a) each 0 to 255; it stays until Clear.", [](D* d, float x1, float y1, float x2, float y2, float radius,
                                                         U8 r, U8 g, U8 b, U8 a) {
        d->drawSegment(Vec2(x1, y1), Vec2(x2, y2), radius, f4(r, g, b, a));
    }),
    PY_MT("DrawTriangle", "drawTriangle", "ffffffBBBB", "x1, y1, x2, y2, x3, y3, r, g, b, a", "Adds a filled triangle with the three corners, colour (r, g, b, a) each 0 to 255; it stays until Clear.", [](D* d, float x1, float y1, float x2, float y2, float x3,
                                                            float y3, U8 r, U8 g, U8 b, U8 a) {
        d->drawTriangle(Vec2(x1, y1), Vec2(x2, y2), Vec2(x3, y3), f4(r, g, b, a));
    }),
    PY_MT("DrawPolygon", "drawPolygon", "OBBBBfBBBB", "pts, r, g, b, a, w, lr, lg, lb, la", "A sequence of (x, y) points, fill colour r, g, b, a, border width, border colour r, g, b, a.", [](D* d, PyObject* pts, U8 r, U8 g, U8 b, U8 a, float w,
                                                          U8 lr, U8 lg, U8 lb, U8 la) {
        // The helper's result is handed back as it is, because it may be null with an exception
        // pending. The other drawing rows return nothing.
        return drawPolygon(d, pts, f4(r, g, b, a), w, f4(lr, lg, lb, la));
    }),
    PY_M("DrawCubicBezier", "ffffffffIBBBB", "ox, oy, c1x, c1y, c2x, c2y, dx, dy, segs, r, g, b, a", "Origin, two control points, destination, segment count, colour.", [](D* d, float ox, float oy, float c1x, float c1y, float c2x, float c2y,
                                                 float dx, float dy, unsigned segs, U8 r, U8 g, U8 b, U8 a) {
        // The curve starts at the first point and ends at the last; the two in the middle only
        // pull it. More segments give a smoother curve and more geometry.
        d->drawCubicBezier(Vec2(ox, oy), Vec2(c1x, c1y), Vec2(c2x, c2y), Vec2(dx, dy), segs, f4(r, g, b, a));
    }),
    PY_MT("DrawQuadraticBezier", "DrawQuadBezier", "ffffffIBBBB", "ox, oy, cx, cy, dx, dy, segs, r, g, b, a", "Origin, control point, destination, segment count, colour.", [](D* d, float ox, float oy, float cx, float cy,
                                                                      float dx, float dy, unsigned segs, U8 r, U8 g,
                                                                      U8 b, U8 a) {
        d->drawQuadBezier(Vec2(ox, oy), Vec2(cx, cy), Vec2(dx, dy), segs, f4(r, g, b, a));
    }),
    PY_MT("Clear", "clear", "", "", "Removes everything drawn on the node.", [](D* d) { d->clear(); }),
    PY_MT("SetBlendFunc", "setBlendFunc", "II", "s, t", "Sets the GL blend factors (source s, destination t) of the drawing.", [](D* d, unsigned s, unsigned t) { d->setBlendFunc(blend(s, t)); }),
    PY_MT("GetBlendFunc", "getBlendFunc", "", "", "The GL blend factors (source, destination) of the drawing.", [](D* d) { return pair(d->getBlendFunc()); }),
    PY_MT("SetLineWidth", "setLineWidth", "f", "w", "Sets the width of the lines drawn after it; 0 or less counts as 1.", [](D* d, float w) { d->setLineWidth(w); }),
    PY_END,
};
// clang-format on
}  // namespace drawnode

// ---------------------------------------------------------------------------------------------
// [SECTION] CClippingNode

namespace clipping {
// The stencil is kept apart from the children, so it has its own pair of methods and is filtered
// by canBeStencil. None passed to SetStencil arrives as null and is ignored, so this table has no
// way to take a stencil off again.
constexpr const char* KIND = "ClippingNode";
using C = ClippingNode;
// clang-format off
PyMethodDef methods[] = {
    PY_M("GetChildrenCount", "", "", "The number of children (the stencil not counted).", [](C* c) { return (int)c->getChildrenCount(); }),
    PY_M("GetChildren", "", " -> tuple[CNode, ...]", "The children in order (the stencil not counted).", [](C* c) { return nodeTuple(c->getChildren()); }),
    PY_M("SetStencil", "O", "s: CNode | None", "A node object becomes the stencil.", [](C* c, Node* s) { if (s && canBeStencil(c, s)) c->setStencil(s); }),
    PY_MT("GetStencil", "getStencil", "", " -> CNode | None", "The stencil node; None when there is none.", [](C* c) { return as(c->getStencil(), T_CNode); }),
    PY_M("SetInverted", "B", "on", "With 1 the children are drawn only where the stencil does not draw.", [](C* c, bool on) { c->setInverted(on); }),
    PY_MT("IsInverted", "isInverted", "", "", "1 when inverted, else 0.", [](C* c) { return c->isInverted(); }),
    PY_M("SetAlphaThreshold", "f", "t", "Sets which stencil pixels count: below 1, only those whose alpha is above t; 1 (the default) counts every drawn pixel.", [](C* c, float t) { c->setAlphaThreshold(t); }),
    PY_MT("GetAlphaThreshold", "getAlphaThreshold", "", "", "The alpha above which stencil pixels count (1: every drawn pixel).", [](C* c) { return c->getAlphaThreshold(); }),
    PY_END,
};
// clang-format on
}  // namespace clipping

// ---------------------------------------------------------------------------------------------
// [SECTION] CRenderTexture

namespace rendertex {
// Begin and BeginWithClear both open drawing into the texture, and each needs an End after it
// before drawing reaches the screen again.
constexpr const char* KIND = "RenderTexture";
using R = RenderTexture;
// clang-format off
PyMethodDef methods[] = {
    PY_MT("Begin", "begin", "", "", "Starts drawing into the texture: nodes visited until End land in it.", [](R* r) { r->begin(); }),
    PY_MT("End", "end", "", "", "Ends drawing into the texture; drawing goes to the screen again.", [](R* r) { r->end(); }),
    PY_M("Clear", "BBBB", "cr, cg, cb, ca", "Fills the texture with the colour (cr, cg, cb, ca), each 0 to 255.", [](R* r, U8 cr, U8 cg, U8 cb, U8 ca) {
        // The engine call wants four separate float channels, so the bytes are converted together
        // by f4 and then spread out.
        Color4F c = f4(cr, cg, cb, ca);
        r->clear(c.r, c.g, c.b, c.a);
    }),
    PY_M("BeginWithClear", "BBBB|fi", "cr, cg, cb, ca, depth, stencil", "Clear colour r, g, b, a, optional depth and stencil values.", [](R* r, U8 cr, U8 cg, U8 cb, U8 ca, Opt<float> depth, Opt<int> stencil) {
        Color4F c = f4(cr, cg, cb, ca);
        // Arguments are positional, so stencil cannot be given without depth, and testing depth
        // alone picks the overload. Without it the shorter call leaves depth and stencil values
        // out altogether.
        if (depth.given) r->beginWithClear(c.r, c.g, c.b, c.a, depth, stencil);
        else r->beginWithClear(c.r, c.g, c.b, c.a);
    }),
    PY_M("SaveToFile", "si", "name, format", "File name and image format; returns 1 on success.", [](R* r, const char* name, int format) { return saveRenderTexture(r, name, format); }),
    PY_M("GetTexture", "", " -> CTexture2D | None", "The texture drawn into.", [](R* r) { return as(r->getTexture(), T_CTexture2D); }),
    PY_M("SetKeepMatrix", "B", "on", "With 1 the screen's projection is kept while drawing into the texture, so it shows what the screen would.", [](R* r, bool on) { r->setKeepMatrix(on); }),
    PY_END,
};
// clang-format on
}  // namespace rendertex

}  // namespace

// Enters the drawing classes into the spec table. Each entry gives the script name, the name of
// its base class, its method table and its constructor. CLayerGradient passes no table of its own,
// so what it offers comes from CLayerColor.
void AddDrawingTypes(SpecTable& t) {
    // Colour r, g, b, a; optional width and height (default: the window size).
    addType(t, "CLayerColor", "CLayer", layercolor::methods,
            PY_CTOR("LayerColor", "BBBB|ff", "r, g, b, a, w, h",
                    "A colour layer. Raises Exception(\"LayerColor\") when the arguments do not parse or the object "
                    "cannot be made.",
                    [](U8 r, U8 g, U8 b, U8 a, Opt<float> w, Opt<float> h) {
                        // Width comes before height in the argument order, so a missing width
                        // means that both are missing and the engine's own default size applies.
                        if (!w.given) return LayerColor::create(Color4B(r, g, b, a));
                        // The window size is read when the layer is made, so a later change of the
                        // window does not reach layers that already exist.
                        Size win = Director::getInstance()->getWinSize();
                        // A width alone is completed with the window's height: 200 in an 800 by
                        // 600 window gives a layer of 200 by 600.
                        return LayerColor::create(Color4B(r, g, b, a), w, h.given ? h.value : win.height);
                    }));

    // Start colour, end colour (r, g, b, a each); optional direction vector x, y.
    addType(t, "CLayerGradient", "CLayerColor", nullptr,
            PY_CTOR("LayerGradient", "BBBBBBBB|ff", "r1, g1, b1, a1, r2, g2, b2, a2, x, y",
                    "A gradient layer. Raises Exception(\"LayerGradient\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](U8 r1, U8 g1, U8 b1, U8 a1, U8 r2, U8 g2, U8 b2, U8 a2, Opt<float> x, Opt<float> y) {
                        Color4B s(r1, g1, b1, a1), e(r2, g2, b2, a2);
                        // Testing x is enough to choose the overload, since y follows it and
                        // cannot arrive alone. With neither, the engine's default direction is
                        // used.
                        return x.given ? LayerGradient::create(s, e, Vec2(x, y)) : LayerGradient::create(s, e);
                    }));

    addType(
        t, "CDrawNode", "CNode", drawnode::methods,
        PY_CTOR(
            "DrawNode", "", "",
            "A draw node. Raises Exception(\"DrawNode\") when the arguments do not parse or the object cannot be made.",
            []() { return DrawNode::create(); }));

    // Optional content size width, height.
    addType(t, "CClippingNode", "CNode", clipping::methods,
            PY_CTOR("ClippingNode", "|ff", "w, h",
                    "A stencil clipping node. Raises Exception(\"ClippingNode\") when the arguments do not parse or "
                    "the object cannot be made.",
                    [](Opt<float> w, Opt<float> h) {
                        ClippingNode* c = ClippingNode::create();
                        // The null test comes first so that a failed create falls through to the
                        // return, where the null makes the constructor raise its exception. No
                        // stencil is passed to create; a script sets one afterwards.
                        if (c && w.given) c->setContentSize(Size(w, h));
                        return c;
                    }));

    // Width, height; optional pixel format (default RGBA8888) and depth-stencil format.
    addType(t, "CRenderTexture", "CNode", rendertex::methods,
            PY_CTOR("RenderTexture", "ff|ii", "w, h, fmt, depth",
                    "A render texture. Raises Exception(\"RenderTexture\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](float w, float h, Opt<int> fmt, Opt<int> depth) {
                        // Only 1 to 9 is cast to the enum. A missing format, 0, -1 or 12 falls
                        // back to RGBA8888 rather than raising an error.
                        auto f = fmt.given && fmt.value > 0 && fmt.value <= 9
                                     ? static_cast<Texture2D::PixelFormat>(fmt.value)
                                     : Texture2D::PixelFormat::RGBA8888;
                        // side cuts fractions and turns a size outside 1 to 65536 into 0: 512.7
                        // becomes 512, while 0.5, 70000 and NaN become 0. The depth-stencil format
                        // is passed only when the script gave one, so a plain call uses the
                        // shorter overload.
                        return depth.given ? RenderTexture::create(side(w), side(h), f, (GLuint)depth.value)
                                           : RenderTexture::create(side(w), side(h), f);
                    }));
}
