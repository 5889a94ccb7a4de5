// Sprite throughput: frames of 1,000 / 10,000 / 50,000 sprites sharing one texture on the
// headless context. Prints the draw calls per frame (10,000 sprites must take at most 2) and the
// frame time of each size against the 1,000-sprite baseline measured in the same run; per-sprite
// cost staying flat is linear scaling.
#include <cstdio>
#include <vector>

#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "BenchTimer.h"
#include "RendererBench.h"
#include "base/Director.h"
#include "base/Log.h"
#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

using namespace engine;

int main() {
    setLogToStderr(false);
    GLViewImpl* view = rendererbench::openView("renderer_bench");
    if (!view) return 1;
    Texture2D* tex = rendererbench::whiteTexture();

    const int sizes[] = {1000, 10000, 50000};
    const int frames = 20;
    double baselinePerSprite = 0;
    int failures = 0;
    std::printf("%10s %12s %14s %16s %10s\n", "sprites", "draw calls", "ms / frame", "us / sprite", "vs 1,000");
    for (int n : sizes) {
        Scene* scene = Scene::create();
        scene->retain();
        for (int i = 0; i < n; ++i) {
            Sprite* s = Sprite::createWithTexture(tex);
            s->setPosition((float)((i * 37) % 940 + 10), (float)((i * 53) % 620 + 10));
            s->setRotation((float)(i % 360));
            scene->addChild(s);
        }
        RenderSystem::getInstance()->renderScene(scene);  // warm-up
        glFinish();
        benchtimer::Stopwatch watch;
        for (int f = 0; f < frames; ++f) { RenderSystem::getInstance()->renderScene(scene); }
        glFinish();
        double ms = watch.ms() / frames;
        int calls = Renderer::getInstance()->getLastFrameDrawCalls();
        double perSprite = ms * 1000 / n;
        if (n == sizes[0]) baselinePerSprite = perSprite;
        std::printf("%10d %12d %14.2f %16.3f %9.2fx\n", n, calls, ms, perSprite, perSprite / baselinePerSprite);
        if (n == 10000 && calls > 2) {
            std::printf("FAIL: 10,000 sprites took %d draw calls (at most 2)\n", calls);
            ++failures;
        }
        scene->release();
        Director::getInstance()->mainLoop();  // let released nodes go
    }
    std::printf("%s\n", failures ? "renderer_bench: FAILED" : "renderer_bench: 10,000 sprites within 2 draw calls");
    return failures ? 1 : 0;
}
