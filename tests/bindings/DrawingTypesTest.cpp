// Drawing types: colour layers, draw nodes, clipping nodes and render textures from scripts.
#include "EngineKindsFixture.h"

#include <cstdio>

#include "2d/ClippingNode.h"
#include "2d/DrawNode.h"
#include "platform/FileUtils.h"

namespace {

// Runs short Python snippets against the drawing kinds, then checks the outcome from both sides:
// through script getters, and through the engine object that object() finds behind a script
// variable. Script names live in the namespace m_ns, so later run and eval calls in a test build
// on what earlier ones left there. The render texture test goes one step further and reads saved
// image files back with pixel(). All tests share one offscreen view for the whole process, so GL
// state changed by a test has to be put back.
class DrawingTypesTest : public EngineKindsTest {
protected:
    // Skipping here keeps the test body from running, but TearDown still runs, so the base set-up
    // has to come first.
    void SetUp() override {
        EngineKindsTest::SetUp();
        if (!haveGL()) GTEST_SKIP() << "no offscreen GL";
    }
    // The RGBA pixel at (x, y) of an image file, counted from the top row.
    static std::vector<int> pixel(const std::string& path, int x, int y) {
        engine::Image img;
        // A file that fails to load or a point beyond the right or bottom edge gives an empty
        // vector, which makes the caller's comparison fail instead of reading past the data.
        // Negative coordinates are not checked.
        if (!img.initWithImageFile(path) || x >= img.getWidth() || y >= img.getHeight()) return {};
        // Assumes four bytes per pixel with no row padding: in a 16 wide image, (2, 13) starts at
        // byte (13 * 16 + 2) * 4 = 840.
        const unsigned char* p = img.getData() + ((size_t)y * img.getWidth() + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(DrawingTypesTest, ColourLayersTakeTheirColoursSizesAndBlendFunctions) {
    run("a = CLayerColor(255, 0, 0, 128, 30, 40); b = CLayerColor(1, 2, 3, 4)\n"
        "g = CLayerGradient(255, 0, 0, 255, 0, 0, 255, 255, 1, 0); h = CLayerGradient(1, 2, 3, 4, 5, 6, 7, 8)\n"
        "a.ChangeWidthAndHeight(50, 60); a.SetBlendFunc(1, 1)\n");
    EXPECT_EQ(evalStr("(a.GetContentSize(), a.GetColor(), a.GetOpacity(), a.GetBlendFunc())"),
              "((50.0, 60.0), (255, 0, 0), 128, (1, 1))");
    // With no width and height given, the layer takes the window size.
    EXPECT_EQ(evalStr("b.GetContentSize() == CDirector.GetInstance().GetWinSize()"), "True");
    EXPECT_EQ(evalInt("hasattr(g, 'ChangeWidthAndHeight') and hasattr(g, 'SetPos')"), 1);
    // Too few values, a fifth value that is no number and None as a colour part all end in the
    // same exception text.
    for (const char* bad : {"CLayerColor(1, 2, 3)", "CLayerColor(1, 2, 3, 4, 'w')", "CLayerColor(1, 2, 3, None)"})
        EXPECT_EQ(raises(std::string("x = ") + bad + "\n"), "Exception: LayerColor") << bad;
    EXPECT_EQ(raises("x = CLayerGradient(1, 2, 3, 4)\n"), "Exception: LayerGradient");
}

TEST_F(DrawingTypesTest, DrawNodeForwardsEveryPrimitive) {
    run("d = CDrawNode()\n"
        "d.DrawDot(5, 5, 3, 255, 0, 0, 255)\n"
        "d.DrawTriangle(0, 0, 10, 0, 0, 10, 0, 255, 0, 255)\n"
        "d.DrawPolygon([(0, 0), (10, 0), (10, 10), (0, 10)], 0, 0, 255, 255, 0, 0, 0, 0, 0)\n");
    auto* d = object<engine::DrawNode>("d");
    ASSERT_NE(d, nullptr);
    // A dot is a fan of at least 12 triangles; the square two more after the one triangle.
    size_t tris = d->getTriangleVertexCount();
    // That is 15 triangles or 45 vertices; the check is a lower bound because the dot may use more
    // than 12.
    EXPECT_GE(tris, (12u + 1u + 2u) * 3u);
    run("d.DrawLine(0, 0, 5, 5, 1, 1, 1, 255); d.DrawQuadraticBezier(0, 0, 5, 10, 10, 0, 4, 1, 1, 1, 255)\n"
        "d.DrawCubicBezier(0, 0, 3, 9, 6, 9, 10, 0, 5, 1, 1, 1, 255)\n");
    // The plain line adds one to this count and each curve adds its segment count, 4 and 5, which
    // makes 10.
    EXPECT_EQ(d->getLineVertexCount(), 1u + 4u + 5u);
    run("d.DrawSegment(0, 0, 10, 0, 2, 9, 9, 9, 255)\n");
    // A segment is built from triangles, so it raises this count and not the line count.
    EXPECT_GT(d->getTriangleVertexCount(), tris);
    // Clear comes last on purpose: the checks below show that it empties both buffers yet keeps
    // the line width and blend function set before it.
    run("d.SetLineWidth(3); d.SetBlendFunc(770, 771); d.Clear()\n");
    EXPECT_EQ(d->getTriangleVertexCount() + d->getLineVertexCount(), 0u);
    EXPECT_EQ(d->getLineWidth(), 3.0f);
    EXPECT_EQ(evalStr("d.GetBlendFunc()"), "(770, 771)");
    // Points must be (x, y) pairs; a bad list is an argument error and draws nothing.
    for (const char* pts : {"5", "[(0, 0), (1, 'a'), (2, 2)]", "[(0, 0), (1,), (2, 2)]", "[(0, 0), 7, (2, 2)]"})
        EXPECT_EQ(raises(std::string("d.DrawPolygon(") + pts + ", 1, 1, 1, 1, 1, 1, 1, 1, 1)\n").rfind("TypeError", 0),
                  0u)
            << pts;
    // The buffer was empty after Clear, so zero proves that the valid points ahead of a bad one
    // left nothing behind.
    EXPECT_EQ(d->getTriangleVertexCount(), 0u);
    // One value short of the seven the call takes. rfind from position 0 returns 0 only if the
    // text starts with TypeError, so the rest of the message may vary.
    EXPECT_EQ(raises("d.DrawDot(1, 2, 3, 4, 5, 6)\n").rfind("TypeError", 0), 0u);
}

TEST_F(DrawingTypesTest, ClippingNodeKeepsItsStencilAndSettings) {
    run("c = CClippingNode(40, 30); s = CDrawNode(); c.SetStencil(s); scene.AddChild(c)\n"
        "k = CNode(); c.AddChild(k); c.SetInverted(1); c.SetAlphaThreshold(0.25)\n"
        "e = CClippingNode()\n");
    EXPECT_EQ(evalStr("(c.GetContentSize(), e.GetContentSize(), c.GetStencil() is s, e.GetStencil())"),
              "((40.0, 30.0), (0.0, 0.0), True, None)");
    EXPECT_EQ(evalStr("(c.IsInverted(), c.GetAlphaThreshold(), c.GetChildrenCount(), c.GetChildren()[0] is k)"),
              "(1, 0.25, 1, True)");
    // None, the clipping node itself, its ancestors and nodes placed elsewhere are no stencil.
    run("c.SetStencil(None); c.SetStencil(c); c.SetStencil(scene); c.SetStencil(k)\n"
        "outer = CClippingNode(); scene.AddChild(outer); inner = CClippingNode(); outer.AddChild(inner)\n"
        "inner.SetStencil(outer)\n");
    // A refused stencil changes nothing: c still has s from before, and inner, which never had
    // one, still has None.
    EXPECT_EQ(evalStr("(c.GetStencil() is s, inner.GetStencil())"), "(True, None)");
    EXPECT_EQ(raises("x = CClippingNode('w', 1)\n"), "Exception: ClippingNode");
}

TEST_F(DrawingTypesTest, RenderTextureCapturesWhatIsVisitedBetweenBeginAndEnd) {
    std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    // The process id keeps test processes running side by side from overwriting each other's file.
    std::string name = "kinds_rt_" + std::to_string(getpid()) + ".png";
    set("name", name);
    run("rt = CRenderTexture(16, 16); d = CDrawNode(); d.DrawTriangle(0, 0, 16, 0, 0, 16, 0, 255, 0, 255)\n"
        "rt.BeginWithClear(255, 0, 0, 255); d.Visit(); rt.End()\n"
        "ok = rt.SaveToFile(name, 1)\n");
    ASSERT_EQ(evalInt("ok"), 1);
    std::string path = writable + name;
    if (path[0] != '/') {  // a folder relative to the working one
        char cwd[4096];
        // If getcwd fails the path stays relative, starting from ".".
        path = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
    }
    // The triangle covers the lower-left half: green there, the clear colour top right.
    EXPECT_EQ(pixel(path, 2, 13), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(path, 13, 2), (std::vector<int>{255, 0, 0, 255}));
    // Removed before the second save, so the blue check below cannot pass on the old file.
    std::remove(path.c_str());
    run("rt.Begin(); rt.Clear(0, 0, 255, 255); rt.End(); ok2 = rt.SaveToFile(name, 1)\n");
    ASSERT_EQ(evalInt("ok2"), 1);
    EXPECT_EQ(pixel(path, 8, 8), (std::vector<int>{0, 0, 255, 255}));
    std::remove(path.c_str());
    run("rt.BeginWithClear(0, 0, 0, 255, 1.0, 0); rt.End(); rt.SetKeepMatrix(1)\n");
    EXPECT_EQ(evalStr("(rt.GetTexture().GetContentSize(), rt.GetContentSize())"), "((16.0, 16.0), (16.0, 16.0))");
    // Files go to the writable folder; names that climb out of it and unknown formats are refused.
    for (const char* bad : {"'../kinds_rt_out.png', 1", "'a/../../kinds_rt_out.png', 1", "'..', 1", "'', 1", "name, 7"})
        EXPECT_EQ(evalInt(std::string("rt.SaveToFile(") + bad + ")"), 0) << bad;
    for (const char* bad : {"CRenderTexture(0, 16)", "CRenderTexture(1e12, 16)", "CRenderTexture(-5, 16)",
                            "CRenderTexture('a', 16)", "CRenderTexture(16)"})
        EXPECT_EQ(raises(std::string("x = ") + bad + "\n"), "Exception: RenderTexture") << bad;
}

TEST_F(DrawingTypesTest, GLViewSetsViewportAndScissorInPointsAndKeepsKeyboardSettings) {
    PyObject* w = PyRef_Wrap(view(), PyRef_FindType("CGLView"));
    PyDict_SetItemString(m_ns, "v", w);
    // The dictionary took its own reference, so the one from the wrap call is dropped here.
    Py_DECREF(w);
    GLint old[4];
    glGetIntegerv(GL_VIEWPORT, old);
    run("v.SetViewPortInPoints(4, 6, 20, 30); v.SetScissorInPoints(2, 3, 10, 12)\n"
        "v.SetIMEKeyboardType(3); v.SetIMEKeyboardAppearance(1); v.SetIMEReturnKeyType(4)\n"
        "v.SetIMEEnablesReturnKeyAutomatically(1)\n");
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // Restored before any check, since the viewport is GL state that later tests on the same view
    // would inherit.
    glViewport(old[0], old[1], old[2], old[3]);
    EXPECT_EQ(std::vector<GLint>(vp, vp + 4), (std::vector<GLint>{4, 6, 20, 30}));
    EXPECT_EQ(evalStr("v.GetScissorRect()"), "(2.0, 3.0, 10.0, 12.0)");
    EXPECT_EQ(evalStr("(v.GetIMEKeyboardType(), v.GetIMEKeyboardAppearance(), v.GetIMEReturnKeyType(), "
                      "v.GetIMEEnablesReturnKeyAutomatically())"),
              "(3, 1, 4, 1)");
    // __new__ without __init__ gives a wrapper with no engine object behind it; its calls return
    // None instead of raising.
    run("u = CGLView.__new__(CGLView); r = (u.GetIMEKeyboardType(), u.SetScissorInPoints(1, 2, 3, 4))\n");
    EXPECT_EQ(evalStr("r"), "(None, None)");
    EXPECT_TRUE(m_log->contains(inexistence("GLViewImpl", "getIMEKeyboardType", "u"))) << m_log->text();
    EXPECT_TRUE(m_log->contains(inexistence("GLViewImpl", "SetScissorInPoints", "u"))) << m_log->text();
    // Only after the checks above: the expected warning contains the address of u, which is looked
    // up by name.
    run("del u\n");
}

TEST_F(DrawingTypesTest, UnboundDrawingObjectsWarnWithTheirTexts) {
    // The kind in a warning is that of the class which supplies the method, so a gradient layer
    // reports LayerColor and GetPos on a render texture reports Node. The method text need not
    // match the script name either, as with DrawQuadraticBezier and DrawQuadBezier.
    expectUnboundCallsWarn({
        {"CDrawNode", "DrawDot(1, 2, 3, 4, 5, 6, 7)", "DrawNode", "drawDot"},
        {"CDrawNode", "DrawQuadraticBezier(0, 0, 1, 1, 2, 2, 3, 1, 1, 1, 1)", "DrawNode", "DrawQuadBezier"},
        {"CDrawNode", "DrawCubicBezier(0, 0, 1, 1, 2, 2, 3, 3, 4, 1, 1, 1, 1)", "DrawNode", "DrawCubicBezier"},
        {"CDrawNode", "SetLineWidth(2)", "DrawNode", "setLineWidth"},
        {"CLayerColor", "GetBlendFunc()", "LayerColor", "getBlendFunc"},
        {"CLayerGradient", "ChangeWidthAndHeight(1, 2)", "LayerColor", "ChangeWidthAndHeight"},
        {"CClippingNode", "GetStencil()", "ClippingNode", "getStencil"},
        {"CClippingNode", "SetInverted(1)", "ClippingNode", "SetInverted"},
        {"CRenderTexture", "Begin()", "RenderTexture", "begin"},
        {"CRenderTexture", "SaveToFile('a.png', 1)", "RenderTexture", "SaveToFile"},
        {"CRenderTexture", "GetPos()", "Node", "getPosition"},
    });
}

}  // namespace
