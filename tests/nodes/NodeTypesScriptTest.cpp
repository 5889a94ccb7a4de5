// The display-node script types: constructors and factories, the methods at their argument
// formats, the inexistence warnings, and callbacks.
#include "EngineKindsFixture.h"

#include "2d/NodeGrid.h"
#include "NodesFixture.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "base/Touch.h"
#include "nodes/MyScaleSprite.h"
#include "nodes/ShaderSprite.h"
#include "renderer/RenderSystem.h"

using namespace nodestest;

namespace {
class NodeTypesScriptTest : public EngineKindsTest {
protected:
    // GTEST_SKIP returns from SetUp, so the view is installed only when there is a GL context. The
    // base set-up has to come first, as the script state and the director used by the tests are
    // the base fixture's.
    void SetUp() override {
        EngineKindsTest::SetUp();
        if (!haveGL()) GTEST_SKIP() << "no offscreen GL";
        // The fixture's teardown ends the director, which lets go of the view: join them again.
        engine::RenderSystem::install(view());
    }
};
}  // namespace

TEST_F(NodeTypesScriptTest, ShaderSpriteEffectsAndFactories) {
    set("png", writePng("ns_shader.png", 8, 8));
    // The effects replace one another: g is read while grey is on and gives 1, g2 after SetLight
    // and gives 0. SetBlur then takes over from the light effect, with its radius passed by
    // keyword. A missing file gives None instead of an exception.
    run("s = CShaderSprite.CreateWithFile(png)\n"
        "s.SetGrey(1); g = s.IsGrey(); s.SetLight(12); g2 = s.IsGrey()\n"
        "s.SetBlur(1, blurRadius=2.5)\n"
        "bad = CShaderSprite.CreateWithFile('no/such.png')\n"
        "t = CShaderSprite.CreateWithTexture(s.GetTexture(), 0, 0, 0, 4, 4)\n");
    // The size (4.0, 4.0) comes from the 4 x 4 rectangle given to CreateWithTexture, not from the
    // 8 x 8 picture.
    EXPECT_EQ(evalStr("(type(s).__name__, g, g2, bad, type(t).__name__, t.GetContentSize())"),
              "('CShaderSprite', 1, 0, None, 'CShaderSprite', (4.0, 4.0))");
    auto* s = object<ShaderSprite>("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getShaderMode(), ShaderSprite::kBlur);
    EXPECT_FLOAT_EQ(s->getBlurRadius(), 2.5f);
    run("s.SetBlur(0)\n");
    EXPECT_EQ(s->getShaderMode(), ShaderSprite::kNormal);
    // Unlike a missing file, a missing texture object is an error that the script sees as an
    // exception.
    EXPECT_EQ(raises("CShaderSprite.CreateWithTexture(None)"), "SystemError: an engine object is required");
    // An unbound object warns with the type's kind text.
    run("u = CShaderSprite.__new__(CShaderSprite)\nu.IsGrey(); u.SetBlur(1)\n");
    // The warning carries the native method name, which may be spelled unlike the script's: IsGrey
    // is reported as isGrey, SetBlur as SetBlur.
    EXPECT_TRUE(m_log->contains(inexistence("ShaderSprite", "isGrey", "u")));
    EXPECT_TRUE(m_log->contains(inexistence("ShaderSprite", "SetBlur", "u")));
}

TEST_F(NodeTypesScriptTest, ScaleSpritesFromSheetsAndFiles) {
    set("sheet9", nineSliceSheet("ns9"));
    set("files9", nineSliceFiles("ns9t"));
    set("sheet3", threeSliceSheet("ns3", false));
    set("files3", threeSliceFiles("ns3t", true));
    // The last argument of the three-slice types has to agree with the pictures: 0 goes with the
    // vertical sheet, 1 with the horizontal files. Only a is given a child, so that its count can
    // be compared with b's.
    run("a = CScale9Sprite(sheet9); b = CScale9Sprite(files9, -1, 1); c = CScale9Sprite.CreateWithRepeatFile(files9)\n"
        "d = CScale3Sprite(sheet3, 0); e = CScale3Sprite.CreateWithRepeatFile(files3, 1)\n"
        "a.SetContentSize(60, 30); kid = CNode(); a.AddChild(kid); a.SetGrey(1)\n"
        "r = (a.GetChildrenCount(), len(a.GetChildren()), a.IsGrey(), b.GetChildrenCount(), a.IsFlippedX(),"
        "     d.GetContentSize(), e.GetContentSize(), a.GetContentSize())\n"
        "a.SetOpacityModifyRGB(1); m = a.IsOpacityModifyRGB()\n");
    // The slices do not show up as children: a counts just kid, and b counts 0. Three 8 x 8 slices
    // add up along one axis, giving 8 x 24 for d and 24 x 8 for e, while a has the size that was
    // set.
    EXPECT_EQ(evalStr("r"), "(1, 1, 1, 0, 0, (8.0, 24.0), (24.0, 8.0), (60.0, 30.0))");
    EXPECT_EQ(evalStr("m"), "1");
    auto* b = object<MyScale9Sprite>("b");
    ASSERT_NE(b, nullptr);
    // b was built by the constructor with 1 as its third argument, which turns tiling on without
    // the CreateWithRepeatFile factory.
    EXPECT_TRUE(b->isTiled());
    // A failed load shows in two ways: the constructor raises, while the factory returns None.
    EXPECT_EQ(raises("CScale9Sprite('no/such.plist')"), "Exception: MyScale9Sprite");
    EXPECT_EQ(evalStr("CScale3Sprite.CreateWithRepeatFile('no/suchC.png', 1)"), "None");
    run("u = CScale9Sprite.__new__(CScale9Sprite)\nu.IsGrey(); f = u.IsFlippedY()\n");
    EXPECT_TRUE(m_log->contains(inexistence("MyScale9Sprite", "isGrey", "u")));
    // On an unbound object the getter still returns a value, 0, after its warning, so the script
    // runs on.
    EXPECT_EQ(evalStr("f"), "0");
}

TEST_F(NodeTypesScriptTest, ScissorNodeAndScreenShot) {
    // GetTexture hands back a texture at once, while GetTextureWithCallFunc only registers took,
    // so got is still empty when this script ends. SaveToFile returns 0 for a path that climbs out
    // with '..'.
    run("c = CScissorNode(40, 30); d = CScissorNode()\n"
        "c.SetEnabled(0); e = c.IsEnabled()\n"
        "shot = CScreenShot(); t = shot.GetTexture()\n"
        "got = []\n"
        "def took(tex, a, b): got.append((type(tex).__name__, a, b))\n"
        "shot.GetTextureWithCallFunc(CCallFunc(took, 'x', 2))\n"
        "refused = shot.SaveToFile('../out.png')\n");
    EXPECT_EQ(evalStr("(c.GetContentSize(), e, type(t).__name__, t.GetContentSizeInPixels(), refused)"),
              "((40.0, 30.0), 0, 'CTexture2D', (64.0, 64.0), 0)");
    m_director->mainLoop();  // a frame: the capture runs after it
    // The captured texture comes first, followed by the arguments bound in CCallFunc, 'x' and 2;
    // the callback ran once.
    EXPECT_EQ(evalStr("got"), "[('CTexture2D', 'x', 2)]");
    run("u = CScissorNode.__new__(CScissorNode)\nu.IsEnabled()\n");
    EXPECT_TRUE(m_log->contains(inexistence("ScissorNode", "isEnabled", "u")));
}

TEST_F(NodeTypesScriptTest, Sprite2DRefusesCallbacksThatAreNotCallable) {
    // 42 and 'text' stand where a callable is expected. Both calls log a warning and raise
    // nothing, so the lines after them still run.
    run("s = CSprite2D()\ns.PlayAnimation('none', 1, 0, 42)\ns.SetKeyFrameCallback('text')\n"
        "u = CSprite2D.__new__(CSprite2D)\nu.StopAnimation(); u.GetCurFrameIndex()\n");
    EXPECT_TRUE(m_log->contains("Can't call PlayAnimation"));
    EXPECT_TRUE(m_log->contains("Can't call SetKeyFrameCallback"));
    EXPECT_FALSE(m_log->contains("setCurAnimation"));  // refused before playing
    EXPECT_TRUE(m_log->contains(inexistence("Sprite2D", "stopAnimation", "u")));
    EXPECT_TRUE(m_log->contains(inexistence("Sprite2D", "getCurFrameIndex", "u")));
    EXPECT_EQ(evalStr("(hasattr(s, 'SetBlur'), hasattr(s, 'SetTexture'), hasattr(s, 'GetID'))"), "(True, True, True)");
}

TEST_F(NodeTypesScriptTest, ScrollLayerFollowsTouchesAndCallsTheScript) {
    // A list with None in it is refused as a whole (r0 is 0), and the same object can then be
    // initialised with good layers. SetScrollStartCallback(5) is refused too and leaves w.Start in
    // place, as the later 'start' entries show. list.append returns None, so "or 1" makes
    // OnTouchBegan answer true.
    run("pages = [CLayerColor(200, 0, 0, 255, 64, 64), CLayerColor(0, 200, 0, 255, 64, 64), CLayerColor(0, 0, 200, "
        "255, 64, 64)]\n"
        "s = CScrollLayer()\n"
        "r0 = s.InitWithLayers([pages[0], None], 0)\n"
        "r = s.InitWithLayers(pages, 0)\n"
        "class W(object):\n"
        "    def __init__(self): self.ev = []\n"
        "    def Start(self): self.ev.append('start')\n"
        "    def End(self): self.ev.append('end')\n"
        "w = W(); s.SetScrollStartCallback(w.Start); s.SetScrollEndCallback(w.End)\n"
        "s.SetScrollStartCallback(5)\n"
        "s.SetMinimumTouchLengthToChangePage(40)\n"
        "seen = []\n"
        "s.OnTouchBegan = lambda t, e: seen.append('began') or 1\n"
        "s.OnTouchEnded = lambda t, e: seen.append('ended')\n"
        "s.SetTouchEnabled(1)\n"
        "scene.AddChild(s)\n");
    EXPECT_EQ(evalStr("(r0, r, s.GetTotalLayer(), s.GetCurrentLayer(), s.GetLayer(0) is pages[0], s.GetLayer(5), "
                      "s.GetIsAction())"),
              "(0, 1, 3, 0, True, None, 1)");
    EXPECT_TRUE(m_log->contains("Can't call SetScrollStartCallback"));
    auto* touch = new engine::Touch();
    auto* disp = m_director->getEventDispatcher();
    // One Touch object serves the whole gesture, keeping id 0 from BEGAN to ENDED, with only its
    // position changing.
    auto at = [&](engine::EventTouch::EventCode code, float x) {
        touch->setTouchInfo(0, engine::Vec2(x, 30), engine::Vec2(x, 34));
        disp->dispatchTouches(code, {touch});
    };
    // The finger goes from x = 60 to -30, which is 90 to the left and more than the minimum of 40,
    // so the page changes from 0 to 1.
    at(engine::EventTouch::EventCode::BEGAN, 60);
    for (float x = 50; x >= -30; x -= 10) at(engine::EventTouch::EventCode::MOVED, x);
    at(engine::EventTouch::EventCode::ENDED, -30);
    // Drops the reference that new gave the test.
    touch->release();
    // The current layer is already 1 when the finger lifts, but 'end' is not reported yet: the
    // page still has to slide into place.
    EXPECT_EQ(evalStr("(s.GetCurrentLayer(), w.ev, seen)"), "(1, ['start', 'start'], ['began', 'ended'])");
    // 30 steps of 0.02 make 0.6 seconds of scheduler time, enough for the slide to finish and put
    // page 1 at the origin.
    for (int i = 0; i < 30; ++i) m_director->getScheduler()->update(0.02f);
    EXPECT_EQ(evalStr("(w.ev, pages[1].GetPos())"), "(['start', 'start', 'end'], (0.0, 0.0))");
    run("s.SetIsAction(0); s.SetCurrentLayer(2, 1); s.RemoveLayerAtIndex(2)\n");
    // With the action switched off, 'start' and 'end' both arrive without a scheduler update.
    // Removing layer 2, the current one, leaves two layers and makes layer 0 current.
    EXPECT_EQ(evalStr("(w.ev[-2:], s.GetCurrentLayer(), s.GetTotalLayer())"), "(['start', 'end'], 0, 2)");
    run("u = CScrollLayer.__new__(CScrollLayer)\nu.GetTotalLayer()\n");
    EXPECT_TRUE(m_log->contains(inexistence("ScrollLayer", "getTotalLayer", "u")));
}

// The label and grid methods that came with the display nodes: wrapping switched off, breaking
// long lines without waiting for a space, the grid's rectangle and target.
TEST_F(NodeTypesScriptTest, LabelWrapLineBreakAndGridMethods) {
    writePng("ns_font.png", 32, 16);
    set("fnt", writeFile("ns_font.fnt",
                         "info face=\"t\" size=12\ncommon lineHeight=16 base=13 scaleW=32 scaleH=16 pages=1\n"
                         "page id=0 file=\"ns_font.png\"\nchars count=2\n"
                         "char id=65 x=0 y=2 width=8 height=12 xoffset=0 yoffset=2 xadvance=10 page=0\n"
                         "char id=32 x=20 y=2 width=1 height=1 xoffset=0 yoffset=0 xadvance=10 page=0\n"));
    // Each glyph advances 10, so a word of five is 50 wide and two words with a space are 110,
    // over the width of 90: six lines of 16 make 96. Breaking anywhere puts 9 of the 35 characters
    // on a line: four lines, 64.
    run("text = ' '.join(['AAAAA'] * 6)\n"
        "b = CLabelBMFont(fnt, text); b.SetWidth(90); byWord = b.GetContentSize()[1]\n"
        "b.SetLineBreakWithoutSpace(1); anywhere = b.GetContentSize()[1]\n"
        "l = CLabel(); l.InitWithBMFont(fnt, text, 90); wrapped = l.GetContentSize()[1]\n"
        "l.EnableWrap(0); oneLine = l.GetContentSize()[1]\n"
        "t = CLabelTTF('one two three four five', 'Arial', 16, 40, 0); tall = t.GetContentSize()[1]\n"
        "t.EnableWrap(0); flat = t.GetContentSize()[1]\n");
    EXPECT_EQ(evalStr("(byWord, anywhere, wrapped, oneLine)"), "(96.0, 64.0, 96.0, 16.0)");
    // Only the order of the two heights is checked, because they depend on the metrics of the font
    // in use.
    EXPECT_EQ(evalStr("flat < tall"), "True");

    // The target is set, cleared with None and set again, so the check below also covers setting
    // it after a clear.
    run("g = CNodeGrid(); target = CLayerColor(0, 255, 0, 255, 10, 10)\n"
        "g.SetTarget(target); g.SetGridRect(0, 0, 32, 64); g.SetTarget(None); g.SetTarget(target)\n");
    auto* grid = object<engine::NodeGrid>("g");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->getGridRect().equals(engine::Rect(0, 0, 32, 64)));
    EXPECT_EQ(grid->getTarget(), object<engine::Node>("target"));
    EXPECT_EQ(grid->getChildrenCount(), 0u);  // the target is not a child
}
