// Golden frames of 3-D sprites: a lit textured mesh, skinned poses, cross-fades, attachments,
// palettes, billboards, the 2-D UI over 3-D and camera masks. The models are the generated ones
// (tools/modelgen): hero 94 units tall, facing +Z.
#include <gtest/gtest.h>

#include "2d/LayerColor.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "3d/Animate3D.h"
#include "3d/Camera.h"
#include "3d/Light3D.h"
#include "3d/Sprite3D.h"
#include "GoldenHarness.h"
#include "base/Director.h"

using namespace engine;
using namespace gfxtest;

namespace {
std::string model(const char* name) { return std::string(LIBGAME_MODELS_DIR) + "/" + name; }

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
