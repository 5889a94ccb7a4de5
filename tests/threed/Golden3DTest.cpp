// Golden frames of 3-D sprites: a lit textured mesh, skinned poses, cross-fades, attachments,
// palettes, billboards, the 2-D UI over 3-D and camera masks. The models are the generated ones
// (tools/modelgen): hero 94 units tall, facing +Z.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "2d/ActionInterval.h"
#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "3d/Animate3D.h"
#include "3d/Camera.h"
#include "3d/Light3D.h"
#include "3d/Sprite3D.h"
#include "GoldenHarness.h"
#include "base/Director.h"
#include "base/Log.h"

using namespace engine;
using namespace gfxtest;

namespace {
std::string model(const char* name) { return std::string(LIBGAME_MODELS_DIR) + "/" + name; }

// Gives null after a recorded failure. EXPECT_NE is used since the fatal ASSERT_ macros cannot
// stand in a function that returns a value, so the null test below does the early exit.
Sprite3D* hero(float x, float y, float yaw) {
    Sprite3D* s = Sprite3D::create(model("hero.gltf"));
    EXPECT_NE(s, nullptr);
    if (!s) return nullptr;
    s->setPosition3D(Vec3(x, y, 0));
    s->setScale(1.1f);
    s->setRotation3D(Vec3(0, yaw, 0));
    return s;
}
}  // namespace

TEST(Golden3D, LitTexturedMesh) {
    Scene* sc = scene();
    Sprite3D* crate = Sprite3D::create(model("crate.gltf"));
    ASSERT_NE(crate, nullptr);
    crate->setPosition3D(Vec3(80, 60, 0));
    crate->setScale(1.2f);
    crate->setRotation3D(Vec3(25, 35, 0));
    sc->addChild(crate);
    sc->addChild(DirectionLight::create(Vec3(-0.5f, -0.6f, -1), Color3B(230, 230, 210)));
    sc->addChild(AmbientLight::create(Color3B(50, 50, 60)));
    // The lights are in the tree before the scene is entered, and the frame is drawn between
    // onEnter and onExit. The tests here that add no lights render without either call.
    sc->onEnter();
    auto px = render(sc);
    sc->onExit();
    EXPECT_TRUE(matchesGolden("s3d_lit_crate", px));
}

TEST(Golden3D, HeroBindPose) {
    Scene* sc = scene();
    sc->addChild(hero(80, 10, 20));
    auto px = render(sc);
    EXPECT_TRUE(matchesGolden("s3d_hero_bind", px));
}

namespace {
// Plays an action on a sprite by hand: started, then stepped to the given times.
Animate3D* play(Sprite3D* s, const char* clip, std::initializer_list<float> steps, bool loop = true) {
    // A clip is addressed as the model path, a '#' and the clip name, so "walk" becomes
    // ".../hero.gltf#walk".
    Animate3D* a = Animate3D::create(Animation3D::create(model("hero.gltf") + "#" + clip), 0, -1, loop);
    EXPECT_NE(a, nullptr);
    if (!a) return nullptr;
    // This reference keeps the action alive after the helper returns, so the caller must end with
    // stop() and release().
    a->retain();
    a->startWithTarget(s);
    a->step(0);
    // The steps are increments that add up, not absolute clip times. An empty list still gives the
    // action the zero step above.
    for (float dt : steps) a->step(dt);
    return a;
}
}  // namespace

TEST(Golden3D, SkinnedWalkAtTwoClipTimes) {
    Scene* sc = scene();
    Sprite3D* s = hero(80, 10, 60);
    sc->addChild(s);
    Animate3D* a = play(s, "walk", {0.25f});
    auto quarter = render(sc);
    EXPECT_TRUE(matchesGolden("s3d_walk_quarter", quarter));
    // Added to the 0.25 s already played, this makes 0.75 s of a clip that lasts about one second.
    a->step(0.5f);
    auto threeQuarters = render(sc);
    EXPECT_TRUE(matchesGolden("s3d_walk_three_quarters", threeQuarters));
    // Two matching golden files could both hold a frozen pose; this check proves that the pose
    // changes between the two times.
    EXPECT_NE(quarter, threeQuarters);
    a->stop();
    a->release();
}

TEST(Golden3D, CrossFadeMidpointBlendsTwoClips) {
    Scene* sc = scene();
    Sprite3D* s = hero(80, 10, 60);
    sc->addChild(s);
    Animate3D::setTransitionTime(0.2f);
    Animate3D* walk = play(s, "walk", {0.25f});
    Animate3D* run = play(s, "run", {});
    walk->step(0.1f);
    run->step(0.1f);  // half way through the 0.2 s transition
    EXPECT_NEAR(walk->getEffectiveWeight(), 0.5f, 1e-4f);
    EXPECT_NEAR(run->getEffectiveWeight(), 0.5f, 1e-4f);
    EXPECT_TRUE(matchesGolden("s3d_crossfade_mid", render(sc)));
    walk->step(0.1f);
    EXPECT_TRUE(walk->isDone());
    Animate3D::setTransitionTime(0.1f);
    walk->stop();
    run->stop();
    walk->release();
    run->release();
}

TEST(Animate3DBlend, AWalkRepeatedForeverEndsWhenALaterClipTakesOver) {
    // The repeat started the faded-out walk again, and the walk's start faded the later clip out.
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping walk" : "walk once a round");
        Sprite3D* s = hero(80, 10, 60);
        s->retain();
        auto* walk = Animate3D::create(Animation3D::create(model("hero.gltf") + "#walk"), 0, -1, loop);
        auto* repeat = RepeatForever::create(walk);
        repeat->retain();
        repeat->startWithTarget(s);
        repeat->step(0);
        for (int i = 0; i < 10; ++i) repeat->step(1 / 60.f);
        Animate3D* run = play(s, "run", {});
        for (int i = 0; i < 150; ++i) {  // 2.5 s: the transition and more than a round of the walk
            if (!repeat->isDone()) repeat->step(1 / 60.f);
            run->step(1 / 60.f);
        }
        EXPECT_TRUE(repeat->isDone());
        EXPECT_FLOAT_EQ(run->getEffectiveWeight(), 1);
        repeat->stop();  // as the action manager does with a done action
        EXPECT_EQ(s->getAnimates(), std::vector<Animate3D*>{run});
        run->stop();
        run->release();
        repeat->release();
        s->release();
    }
}

TEST(Animate3DBlend, AClipInASequenceFadesInOverARunningOne) {
    // A sequence gives its clip only update(t): the cross-fade stood still with the new clip at weight zero.
    Sprite3D* s = hero(80, 10, 60);
    s->retain();
    Animate3D* walk = play(s, "walk", {0.25f});
    auto* run = Animate3D::create(Animation3D::create(model("hero.gltf") + "#run"), 0, -1, false);
    auto* seq = Sequence::create({run, DelayTime::create(0.5f)});
    seq->retain();
    seq->startWithTarget(s);
    seq->step(0);
    for (int i = 0; i < 3; ++i) {
        walk->step(1 / 60.f);
        seq->step(1 / 60.f);
    }
    EXPECT_NEAR(run->getEffectiveWeight(), 0.5f, 1e-3f);  // half way through the 0.1 s transition
    for (int i = 0; i < 6; ++i) {
        walk->step(1 / 60.f);
        seq->step(1 / 60.f);
    }
    EXPECT_FLOAT_EQ(run->getEffectiveWeight(), 1);
    EXPECT_TRUE(walk->isDone());
    seq->stop();
    walk->stop();
    seq->release();
    walk->release();
    s->release();
}

TEST(Golden3D, AttachNodeFollowsAMovingBone) {
    Scene* sc = scene();
    Sprite3D* s = hero(80, 10, 90);
    sc->addChild(s);
    AttachNode* hand = s->getAttachNode("hand_r");
    ASSERT_NE(hand, nullptr);
    Sprite3D* crate = Sprite3D::create(model("crate.gltf"));
    crate->setScale(0.25f);
    hand->addChild(crate);
    Animate3D* a = play(s, "run", {0.15f});
    Vec3 before(hand->getNodeToWorldTransform().m[12], hand->getNodeToWorldTransform().m[13], 0);
    EXPECT_TRUE(matchesGolden("s3d_attach_hand", render(sc)));
    a->step(0.3f);
    render(sc);
    Vec3 after(hand->getNodeToWorldTransform().m[12], hand->getNodeToWorldTransform().m[13], 0);
    EXPECT_GT((after - before).length(), 3.f);  // the hand swung, and the box with it
    EXPECT_EQ(s->getAttachNode("hand_r"), hand);
    EXPECT_EQ(s->getAttachNode("no_such_bone"), nullptr);
    a->stop();
    a->release();
}

TEST(Golden3D, MissingTextureDrawsWhiteAndSaysSo) {
    std::string d = std::string(LIBGAME_BINARY_DIR) + "/threed_scratch";
    mkdir(d.c_str(), 0755);
    // The crate without its picture: the model loads, the mesh draws untextured.
    std::ifstream g(model("crate.gltf"));
    std::string json((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
    // The temporary stream is closed at the end of the statement, so the copy is complete on disk
    // before the model is loaded.
    std::ofstream(d + "/crate.gltf") << json;
    std::ifstream b(model("crate.bin"), std::ios::binary);
    std::ofstream(d + "/crate.bin", std::ios::binary) << b.rdbuf();
    // The capture has to exist before the load, because the message is logged while the sprite is
    // being created.
    LogCapture cap;
    Sprite3D* s = Sprite3D::create(d + "/crate.gltf");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getMeshByIndex(0)->getTexture(), nullptr);
    EXPECT_NE(cap.text().find("missing texture"), std::string::npos) << cap.text();
    Scene* sc = scene();
    s->setPosition3D(Vec3(80, 60, 0));
    sc->addChild(s);
    auto px = render(sc);
    // This is the point where the crate was placed. The scene has no lights, so the untextured
    // mesh shows as pure white.
    EXPECT_EQ(pixelAt(px, 80, 60), Color4B(255, 255, 255, 255));
}
