// 3-D types through the scripts: sprites, meshes, animations, attachments, lights, cameras and
// palettes on the generated models, and the rules for unbound objects.
#include "EngineKindsFixture.h"

#include "3d/Sprite3D.h"
#include "base/Director.h"
#include "base/Scheduler.h"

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

}  // namespace
