// Model loading: what the generated files hold, and damaged, oversized and incomplete models.
#include <gtest/gtest.h>

#include <fstream>

#include "3d/Model3D.h"
#include "GoldenHarness.h"

using namespace engine;

namespace {
std::string model(const char* name) { return std::string(LIBGAME_MODELS_DIR) + "/" + name; }
}

TEST(Model3D, HeroHasSkeletonClipsAndTwoMaterials) {
    std::string err;
    auto m = ModelData::load(model("hero.gltf"), &err);
    ASSERT_TRUE(m) << err;
    EXPECT_EQ(m->meshes.size(), 2u);
    ASSERT_TRUE(m->meshes[0].skinned());
    EXPECT_EQ(m->meshes[0].jointNodes.size(), 14u);
    EXPECT_GE(m->findClip("idle"), 0);
    EXPECT_GE(m->findClip("walk"), 0);
    EXPECT_GE(m->findClip("run"), 0);
    EXPECT_NEAR(m->clips[m->findClip("walk")].duration, 1.0f, 1e-3f);
    EXPECT_NEAR(m->bounds.hi.y, 94.f, 0.5f);
}
