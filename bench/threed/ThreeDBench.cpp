// 3-D roles: frame time of 100 and 400 generated heroes walking (GPU skinning, each role its
// own pose) against the same number of static copies of the same mesh (bind pose, no skinning),
// measured in the same run, with the draw calls per frame; and the model load time against
// Assimp's import of the same file alone. Goals: skinned <= 1.5x static, load <= 1.3x Assimp.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>
#include <string>
#include <vector>

#include "2d/Scene.h"
#include "3d/Animate3D.h"
#include "3d/Light3D.h"
#include "3d/Model3D.h"
#include "3d/Sprite3D.h"
#include "BenchTimer.h"
#include "base/Log.h"
#include "platform/GLViewImpl.h"
#include "renderer/RenderSystem.h"
#include "renderer/Renderer.h"

using namespace engine;

namespace {
const std::string kHero = std::string(LIBGAME_MODELS_DIR) + "/hero.gltf";

struct Result {
    // Milliseconds per frame in the fastest round; calls comes from the last frame drawn.
    double ms;
    int calls;
};

// Both modes place the n roles by the same formulas from i, so the two timings differ only in
// skinning and in stepping the walks.
Result frames(int n, bool skinned) {
    Scene* scene = Scene::create();
    scene->retain();
    scene->addChild(DirectionLight::create(Vec3(-0.4f, -0.5f, -1), Color3B(240, 240, 230)));
    scene->addChild(AmbientLight::create(Color3B(50, 50, 60)));
    std::vector<Animate3D*> walks;
    Animation3D* walk = Animation3D::create(kHero + "#walk");
    for (int i = 0; i < n; ++i) {
        Sprite3D* s = Sprite3D::create(kHero);
        // The remainders keep x in 20..939 and y in 10..569, inside the 960 x 640 view; role 20
        // gets x = 940 % 920 + 20 = 40.
        s->setPosition3D(Vec3((float)((i * 47) % 920 + 20), (float)((i * 29) % 560 + 10), (float)(i % 50)));
        s->setScale(0.6f);
        s->setRotation3D(Vec3(0, (float)(i * 13 % 360), 0));
        s->setSkinningEnabled(skinned);
        scene->addChild(s);
        if (skinned) {
            Animate3D* a = Animate3D::create(walk, 0, -1, true);
            // walks holds plain pointers and frame() steps them by hand, so each action is
            // retained here and released after the timing.
            a->retain();
            a->startWithTarget(s);
            // ActionInterval::step drops the dt of its first call after a start. For an action
            // that steps this way, the zero step uses up that tick, so the offset on the next line
            // counts.
            a->step(0);
            a->step(0.013f * (i % 70));  // each role at its own point of the clip
            walks.push_back(a);
        }
    }
    scene->onEnter();
    auto frame = [&] {
        // Empty in the static run; in the skinned run the CPU cost of advancing each walk is part
        // of the frame time.
        for (Animate3D* a : walks) a->step(1 / 60.f);
        RenderSystem::getInstance()->renderScene(scene);
    };
    for (int i = 0; i < 3; ++i) frame();
    // Waits for the three warm-up frames, so their queued GPU work isn't charged to the first
    // round.
    glFinish();
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        benchtimer::Stopwatch w;
        for (int f = 0; f < 10; ++f) frame();
        // GL calls can return before the GPU has drawn, so the round's time is read only after it
        // finishes.
        glFinish();
        best = std::min(best, w.ms() / 10);
    }
    int calls = Renderer::getInstance()->getLastFrameDrawCalls();
    scene->onExit();
    for (Animate3D* a : walks) {
        a->stop();
        a->release();
    }
    scene->release();
    return {best, calls};
}

// Shortest of 15 loads in milliseconds, so a slow first read of the file doesn't set the figure;
// -1 as soon as one load fails.
double loadMs(bool assimpOnly) {
    double best = 1e30;
    for (int i = 0; i < 15; ++i) {
        benchtimer::Stopwatch w;
        if (assimpOnly) {
            // Built and destroyed inside the timed span: the importer owns the scene it read, so
            // freeing that scene counts too.
            Assimp::Importer imp;
            const aiScene* s =
                imp.ReadFile(kHero, aiProcess_Triangulate | aiProcess_LimitBoneWeights | aiProcess_GenNormals |
                                        aiProcess_ValidateDataStructure | aiProcess_FlipUVs | aiProcess_SortByPType);
            if (!s) return -1;
        } else {
            std::string err;
            if (!ModelData::load(kHero, &err)) return -1;
        }
        best = std::min(best, w.ms());
    }
    return best;
}
}  // namespace

int main() {
    setLogToStderr(false);
    GLViewImpl* view = GLViewImpl::create("threed_bench", 960, 640);
    if (!view) {
        std::fprintf(stderr, "threed_bench: no GL context\n");
        return 1;
    }
    std::printf("%8s %20s %20s %12s %10s\n", "roles", "skinned ms (calls)", "static ms (calls)", "skin/static", "goal");
    // The static run goes first and is the divisor: 3 ms skinned over 2 ms static gives 1.50x,
    // which still passes. A missed goal only changes the printed text, not the exit code.
    for (int n : {100, 400}) {
        Result st = frames(n, false);
        Result sk = frames(n, true);
        double ratio = sk.ms / st.ms;
        std::printf("%8d %13.2f (%4d) %13.2f (%4d) %11.2fx %10s\n", n, sk.ms, sk.calls, st.ms, st.calls, ratio,
                    ratio <= 1.5 ? "<= 1.5 ok" : "> 1.5");
    }
    double ours = loadMs(false), assimp = loadMs(true);
    std::printf("model load: %.3f ms, Assimp import alone: %.3f ms, %.2fx (goal <= 1.3x: %s)\n", ours, assimp,
                ours / assimp, ours / assimp <= 1.3 ? "ok" : "missed");
    return 0;
}
