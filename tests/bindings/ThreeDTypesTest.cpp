// 3-D types through the scripts: sprites, meshes, animations, attachments, lights, cameras and
// palettes on the generated models, and the rules for unbound objects.
#include "EngineKindsFixture.h"

#include "2d/ActionManager.h"
#include "3d/Sprite3D.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "base/Scheduler.h"

namespace {

// Exercises the 3-D script classes on a generated hero model: meshes, asynchronous loads, frame
// animation, fades, attachments, lights, cameras, particles and palettes. Tests build objects in a
// script, advance the scheduler or the action manager by chosen time steps, then compare script
// values with the engine sprite. Asynchronous tests also sleep for real time, since their loads
// need it, and collect callbacks in a script list.
class ThreeDTypesTest : public EngineKindsTest {
protected:
    void SetUp() override {
        EngineKindsTest::SetUp();
        if (!haveGL()) GTEST_SKIP() << "no offscreen GL";
        set("hero", std::string(LIBGAME_MODELS_DIR) + "/hero.gltf");
    }
};

TEST_F(ThreeDTypesTest, SpriteLoadsTheModelAndKeepsTheFlyingFlag) {
    run("s = CSprite3D(hero); scene.AddChild(s); s.SetIsFlying(1)\n"
        "e = CSprite3D()\n"
        "m = s.GetMeshByIndex(0)\n");
    auto* s = object<engine::Sprite3D>("s");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isFlying());
    // Two meshes come from the model. An unknown mesh name, or an index on a sprite without a
    // model, gives None instead of raising.
    EXPECT_EQ(s->getMeshCount(), 2u);
    EXPECT_EQ(evalStr("(type(m).__name__, m.IsVisible(), s.GetMeshByName('nothing'))"), "('CMesh', 1, None)");
    EXPECT_EQ(evalStr("e.GetMeshByIndex(0)"), "None");
    EXPECT_EQ(raises("CSprite3D('no/such/model.gltf')"), "Exception: Sprite3D");
}

TEST_F(ThreeDTypesTest, UnboundSpriteAndAnimateFollowTheScriptRules) {
    run("u = CSprite3D.__new__(CSprite3D)\n"
        "a = CAnimate3D.__new__(CAnimate3D)\n");
    // Without an engine object the attachment getters still return a full tuple, so scripts that
    // unpack three values keep working.
    EXPECT_EQ(evalStr("u.GetAttachNode1()"), "(None, 0.0, 0.0)");
    EXPECT_EQ(evalStr("u.GetAttachNode2()"), "(None, 0.0, 0.0)");
    EXPECT_EQ(evalStr("a.SetSpeed(2.0)"), "None");
    // Unbound calls differ by method: SetSpeed stays silent, while SetIsFlying below logs a
    // warning. Both return None.
    EXPECT_EQ(m_log->text().find("Animate3D SetSpeed"), std::string::npos);
    EXPECT_EQ(evalStr("u.SetIsFlying(1)"), "None");
    EXPECT_NE(m_log->text().find("Warning: Sprite3D SetIsFlying failed("), std::string::npos);
}

// Pumps main-loop work until cond holds or about five seconds have passed.
template <class F>
bool pumpUntil(engine::Director* d, F cond) {
    // Five hundred turns of 10 ms make the five seconds. cond is evaluated on every turn, so it
    // must be free of side effects.
    for (int i = 0; i < 500 && !cond(); ++i) {
        d->getScheduler()->update(0.01f);
        // Scheduler time alone does not advance a load; the real pause does.
        usleep(10000);
    }
    // Asks once more, so a condition met in the last turn still counts as success.
    return cond();
}

TEST_F(ThreeDTypesTest, AsyncLoadCallsOnAsyncLoadedOnTheMainThread) {
    // The callback's argument tells success (1) from failure (0), so a bad path is reported too.
    // The third sprite asks for no callback and must stay out of got.
    run("class Role(CSprite3D):\n"
        "    def OnAsyncLoaded(self, ok):\n"
        "        got.append(ok)\n"
        "got = []\n"
        "r = Role(); scene.AddChild(r); r.AsyncLoad(hero)\n"
        "bad = Role(); scene.AddChild(bad); bad.AsyncLoad('no/such.gltf')\n"
        "quiet = Role(); scene.AddChild(quiet); quiet.AsyncLoad(hero, needCallback=0)\n");
    ASSERT_TRUE(pumpUntil(m_director, [&] { return evalInt("len(got)") == 2; }));
    EXPECT_EQ(evalStr("sorted(got)"), "[0, 1]");
    EXPECT_EQ(object<engine::Sprite3D>("r")->getMeshCount(), 2u);
    // The load without a callback may end after the other two, so it gets its own wait before got
    // is counted again.
    pumpUntil(m_director, [&] { return object<engine::Sprite3D>("quiet")->isLoaded(); });
    EXPECT_TRUE(object<engine::Sprite3D>("quiet")->isLoaded());
    EXPECT_EQ(evalInt("len(got)"), 2);
}

TEST_F(ThreeDTypesTest, SpriteDroppedBeforeItsLoadEndsGetsNoCallback) {
    // Two ways of dropping a loading sprite: r loses its last script reference without ever
    // joining the scene, while d is in the scene and is destroyed explicitly.
    run("class Role(CSprite3D):\n"
        "    def OnAsyncLoaded(self, ok):\n"
        "        got.append(ok)\n"
        "got = []\n"
        "r = Role(); r.AsyncLoad(hero); r = None\n"
        "d = Role(); scene.AddChild(d); d.AsyncLoad(hero); d.Destroy()\n");
    long live = engine::Ref::liveCount();
    (void)live;
    // Both loads finish (the sprites were held by them until then) and nobody is called.
    for (int i = 0; i < 100; ++i) {
        // One hundred turns of 5 ms give the loads about half a second of real time to finish and
        // deliver a callback, if there were one.
        m_director->getScheduler()->update(0.01f);
        usleep(5000);
    }
    endPass();
    EXPECT_EQ(evalInt("len(got)"), 0);
}

TEST_F(ThreeDTypesTest, AnimateReportsFramesAndFadesTheTarget) {
    // The clip covers frames 0 to 30 at 30 frames a second. Only the first fade range is accepted;
    // None and a sequence of three return 0.
    run("class Role(CSprite3D):\n"
        "    def OnKeyFrameCallback(self, cur, prev, rev):\n"
        "        frames.append((round(cur, 1), round(prev, 1), rev))\n"
        "frames = []\n"
        "s = Role(hero); scene.AddChild(s)\n"
        "a = CAnimate3D.CreateWithFrames(hero + '#walk', 0, 30, 30)\n"
        "a.EnableFrameCallback(1)\n"
        "taken = [a.SetFadeFrames([0, 10]), a.SetFadeFrames(None), a.SetFadeFrames((1, 2, 3))]\n"
        "a.SetSpeed(1.0)\n"
        "s.RunAction(a)\n");
    EXPECT_EQ(evalStr("taken"), "[1, 0, 0]");
    EXPECT_EQ(evalStr("(a.GetSpeed(), type(a).__name__)"), "(1.0, 'CAnimate3D')");
    m_director->getActionManager()->update(0);     // first tick: frame 0
    m_director->getActionManager()->update(0.1f);  // 0.1 s: frame 3
    // Each entry is the current frame, the previous one and the reverse flag. After 0.1 s the
    // frame is 0.1 * 30 = 3, and the previous one is 0 from the first tick.
    EXPECT_EQ(evalStr("frames"), "[(0.0, 0.0, 0), (3.0, 0.0, 0)]");
    // Three of ten fade frames have passed: 765 / 10, cut to 76. This also shows that the two
    // refused ranges left the first one in force.
    EXPECT_EQ(evalInt("s.GetOpacity()"), 3 * 255 / 10);
    EXPECT_EQ(raises("CAnimate3D(hero + '#nosuchclip')"), "Exception: Animate3D");
}

// Each copy of an action reports frames to the node it runs on, not to the original's target.
TEST_F(ThreeDTypesTest, ClonedAndReversedAnimateCallBackTheirOwnTarget) {
    // The callback is enabled on x before it is cloned and reversed, and the copies report as
    // well, so they take the setting with them.
    run("class Role(CSprite3D):\n"
        "    def OnKeyFrameCallback(self, cur, prev, rev):\n"
        "        calls.append((self.tag, rev))\n"
        "calls = []\n"
        "a = Role(hero); a.tag = 'a'; scene.AddChild(a)\n"
        "b = Role(hero); b.tag = 'b'; scene.AddChild(b)\n"
        "c = Role(hero); c.tag = 'c'; scene.AddChild(c)\n"
        "x = CAnimate3D.CreateWithFrames(hero + '#walk', 0, 30, 30)\n"
        "x.EnableFrameCallback(1)\n"
        "y = x.Clone(); r = x.Reverse()\n"
        "a.RunAction(x); b.RunAction(y); c.RunAction(r)\n");
    m_director->getActionManager()->update(0);
    m_director->getActionManager()->update(0.1f);
    // Two ticks for three actions make six entries. c's carry the reverse flag, and sorting
    // removes the order in which the nodes are updated.
    EXPECT_EQ(evalStr("sorted(calls)"), "[('a', 0), ('a', 0), ('b', 0), ('b', 0), ('c', 1), ('c', 1)]");
}

// A fade range is on whenever its end is after its start, negative start included.
TEST_F(ThreeDTypesTest, FadeRangeStartingBelowZeroIsOn) {
    run("s = CSprite3D(hero); scene.AddChild(s)\n"
        "a = CAnimate3D.CreateWithFrames(hero + '#walk', 0, 30, 30)\n"
        "taken = a.SetFadeFrames([-10, 10])\n"
        "s.RunAction(a)\n");
    EXPECT_EQ(evalInt("taken"), 1);
    m_director->getActionManager()->update(0);  // frame 0: 10 of the 20 frames faded in
    // Frame 0 lies 10 above the start of -10 in a range of 20, so opacity is 2550 / 20, cut to
    // 127.
    EXPECT_EQ(evalInt("s.GetOpacity()"), 10 * 255 / 20);
}

TEST_F(ThreeDTypesTest, CamerasLightsAndEffectsAreMadeAndSet) {
    set("p3d", writeFile("kinds_fire.p3d", "system f { quota 10 emitter point { rate 50 life 1 } }"));
    set("bad3d", writeFile("kinds_bad.p3d", "system f { emitter nowhere { } }"));
    set("png", writePng("kinds_3d.png", 8, 8));
    run("c = CCamera.CreatePerspective(60, 1.5, 1, 1000); c.SetCameraFlag(2); scene.AddChild(c)\n"
        "found = CCamera.GetCameraByFlag(1)\n"
        "none = CCamera.GetCameraByFlag(5)\n"
        "o = CCamera.CreateOrthographic(0, 10, 1, 2)\n"
        "l = CDirectionLight(0, -1, 0, 255, 255, 255); l.SetLightFlag(2); l.SetEnabled(0)\n"
        "lights = [CAmbientLight(10, 20, 30), CPointLight(1, 2, 3, 255, 0, 0, 50), "
        "CSpotLight(0, 0, -1, 0, 0, 100, 0, 255, 0, 0.2, 0.4, 300)]\n"
        "b = CBillBoard.CreateWithFile(png, 1); b2 = CBillBoard(2)\n"
        "m = CMotionStreak3D(); ok = m.InitWithFile(png, 0.5, 1, 4); m.SetSweepAxis(1, 0, 0)\n"
        "p = CPUParticleSystem3D(p3d); p.SetRotationPU(0, 0, 1, 30, 10, 20); p.SetCircleEmitterNormal(0, 0, 1)\n"
        "q = CPUParticleSystem3D.CreateWithMaterial(p3d, png, 0)\n");
    // SetCameraFlag takes the mask itself but GetCameraByFlag takes a bit index: index 1 means 1
    // << 1 = 2, the mask set on c. No camera has index 5, and the orthographic call with a first
    // argument of 0 gives None.
    EXPECT_EQ(evalStr("(type(found).__name__, found.GetCameraFlag(), none, o)"), "('CCamera', 2, None, None)");
    EXPECT_EQ(evalStr("(l.IsEnabled(), [type(x).__name__ for x in lights])"),
              "(0, ['CAmbientLight', 'CPointLight', 'CSpotLight'])");
    // The script sets no blend function on the streak, so (1, 771) is what it has after
    // InitWithFile.
    EXPECT_EQ(evalStr("(type(b).__name__, ok, m.GetBlendFunc())"), "('CBillBoard', 1, (1, 771))");
    // An effect naming an unknown emitter fails as a whole, with the kind as its message. Passing
    // None where an object is needed gives a SystemError with one shared text.
    EXPECT_EQ(raises("CPUParticleSystem3D(bad3d)"), "Exception: PUParticleSystem3D");
    EXPECT_EQ(raises("CBillBoard.CreateWithTexture(None)"), "SystemError: an engine object is required");
    EXPECT_EQ(raises("m.SetTexture(None)"), "SystemError: an engine object is required");
    EXPECT_EQ(evalStr("type(q).__name__"), "CPUParticleSystem3D");
}

TEST_F(ThreeDTypesTest, PalettesRecolourThroughTheManager) {
    run("pm = CPaletteManager.GetInstance()\n"
        "s = CSprite3D(hero); scene.AddChild(s)\n"
        "r = [pm.LoadPalette(hero + '.pal'), pm.GetColorCount(hero + '.pal'), pm.LoadPalette('no/such.pal')]\n"
        "ok = s.SetPalette(pm, '', '1,2,0')\n"
        "bad = s.SetPalette(None, 'no/such.pal', '1')\n"
        "s.TestPalette(hero + '.pal', 3, None)\n");
    // Loading answers 1 or 0, and the hero palette has 4 colours. Choosing colours from a palette
    // that cannot be loaded also returns 0 without raising.
    EXPECT_EQ(evalStr("(r, ok, bad)"), "([1, 4, 0], 1, 0)");
    auto* s = object<engine::Sprite3D>("s");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->hasPalette());
    EXPECT_FLOAT_EQ(s->getPaletteMatrix(0)[0], 0.33f);  // region 1 colour 3: grey
    EXPECT_FLOAT_EQ(s->getPaletteMatrix(1)[0], 1.f);    // None: the identity
    run("s.ClearPalette(); CPaletteManager.Destroy()\n");
    EXPECT_FALSE(s->hasPalette());
    // The wrapper pm is still held by the script after Destroy, and its count falls from 4 to 0
    // instead of raising.
    EXPECT_EQ(evalInt("pm.GetColorCount(hero + '.pal')"), 0);
}

TEST_F(ThreeDTypesTest, DirectorAndLayerLeftovers) {
    // The default format is put back after the trial so that it does not reach later textures. p
    // is read before the layer's attachment is cleared.
    run("d = CDirector.GetInstance()\n"
        "old = d.GetDefaultTexturePixelFormat(); d.SetDefaultTexturePixelFormat(4); now = "
        "d.GetDefaultTexturePixelFormat()\n"
        "d.SetDefaultTexturePixelFormat(old); d.SetMultiTouchEnabled(0); d.SetProjection(0)\n"
        "layer = CLayer(); scene.AddChild(layer); n = CNode(); scene.AddChild(n)\n"
        "layer.SetAttachNode1(n, 5, 7); layer.SetPos(100, 50); p = n.GetPos()\n"
        "layer.SetAttachNode1(None)\n"
        "s = CSprite3D(hero); scene.AddChild(s); f = CNode(); scene.AddChild(f)\n"
        "s.SetAttachNode2(f, 1, 2); s.SetPos(10, 20); a2 = s.GetAttachNode2()\n");
    EXPECT_EQ(evalStr("(old, now)"), "(2, 4)");
    // An attached node sits at the layer's position plus the offsets: 100 + 5 and 50 + 7. It
    // follows when the layer moves after attaching.
    EXPECT_EQ(evalStr("p"), "(105.0, 57.0)");
    // The second slot follows the same sum, 10 + 1 and 20 + 2, and its getter hands back the same
    // Python object with both offsets.
    EXPECT_EQ(evalStr("(a2[0] is f, a2[1], a2[2], f.GetPos())"), "(True, 1.0, 2.0, (11.0, 22.0))");
    EXPECT_EQ(evalStr("s.GetAttachNode1()"), "(None, 0.0, 0.0)");
}

}  // namespace
