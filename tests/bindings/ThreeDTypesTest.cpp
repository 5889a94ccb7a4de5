// 3-D types through the scripts: sprites, meshes, animations, attachments, lights, cameras and
// palettes on the generated models, and the rules for unbound objects.
#include "EngineKindsFixture.h"

#include "3d/Sprite3D.h"
#include "base/Director.h"
#include "2d/ActionManager.h"
#include "base/Scheduler.h"
#include "base/Ref.h"

namespace {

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
    EXPECT_EQ(s->getMeshCount(), 2u);
    EXPECT_EQ(evalStr("(type(m).__name__, m.IsVisible(), s.GetMeshByName('nothing'))"), "('CMesh', 1, None)");
    EXPECT_EQ(evalStr("e.GetMeshByIndex(0)"), "None");
    EXPECT_EQ(raises("CSprite3D('no/such/model.gltf')"), "Exception: Sprite3D");
}

TEST_F(ThreeDTypesTest, UnboundSpriteAndAnimateFollowTheScriptRules) {
    run("u = CSprite3D.__new__(CSprite3D)\n"
        "a = CAnimate3D.__new__(CAnimate3D)\n");
    EXPECT_EQ(evalStr("u.GetAttachNode1()"), "(None, 0.0, 0.0)");
    EXPECT_EQ(evalStr("u.GetAttachNode2()"), "(None, 0.0, 0.0)");
    EXPECT_EQ(evalStr("a.SetSpeed(2.0)"), "None");
    EXPECT_EQ(m_log->text().find("Animate3D SetSpeed"), std::string::npos);
    EXPECT_EQ(evalStr("u.SetIsFlying(1)"), "None");
    EXPECT_NE(m_log->text().find("Warning: Sprite3D SetIsFlying failed("), std::string::npos);
}

// Pumps main-loop work until cond holds or about five seconds have passed.
template <class F>
bool pumpUntil(engine::Director* d, F cond) {
    for (int i = 0; i < 500 && !cond(); ++i) {
        d->getScheduler()->update(0.01f);
        usleep(10000);
    }
    return cond();
}

TEST_F(ThreeDTypesTest, AsyncLoadCallsOnAsyncLoadedOnTheMainThread) {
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
    pumpUntil(m_director, [&] { return object<engine::Sprite3D>("quiet")->isLoaded(); });
    EXPECT_TRUE(object<engine::Sprite3D>("quiet")->isLoaded());
    EXPECT_EQ(evalInt("len(got)"), 2);
}

TEST_F(ThreeDTypesTest, SpriteDroppedBeforeItsLoadEndsGetsNoCallback) {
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
        m_director->getScheduler()->update(0.01f);
        usleep(5000);
    }
    endPass();
    EXPECT_EQ(evalInt("len(got)"), 0);
}

TEST_F(ThreeDTypesTest, AnimateReportsFramesAndFadesTheTarget) {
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
    m_director->getActionManager()->update(0);      // first tick: frame 0
    m_director->getActionManager()->update(0.1f);   // 0.1 s: frame 3
    EXPECT_EQ(evalStr("frames"), "[(0.0, 0.0, 0), (3.0, 0.0, 0)]");
    EXPECT_EQ(evalInt("s.GetOpacity()"), 3 * 255 / 10);
    EXPECT_EQ(raises("CAnimate3D(hero + '#nosuchclip')"), "Exception: Animate3D");
}

}  // namespace
