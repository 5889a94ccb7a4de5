// Frame memory over a long headless run: 10,000 sprites drawn through the director's full frame
// (visit, batching, streaming-buffer uploads, swap) on the offscreen surface. Prints the resident
// size after 100 and after 2,000 frames; the streaming buffers are reused, so it stays flat
// (growth per frame near zero against the 100-frame size measured in the same run).
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "RendererBench.h"
#include "base/Director.h"
#include "base/Log.h"
#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

using namespace engine;

namespace {

double residentMB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace

int main() {
    setLogToStderr(false);
    GLViewImpl* view = rendererbench::openView("frame_memory_bench");
    if (!view) return 1;
    Texture2D* tex = rendererbench::whiteTexture();

    Director* d = Director::getInstance();
    d->setFixedDeltaTime(1.0f / 60);
    Scene* scene = Scene::create();
    const int sprites = 10000;
    for (int i = 0; i < sprites; ++i) {
        Sprite* s = Sprite::createWithTexture(tex);
        s->setPosition((float)((i * 37) % 940 + 10), (float)((i * 53) % 620 + 10));
        s->setRotation((float)(i % 360));
        scene->addChild(s);
    }
    d->runWithScene(scene);

    const int marks[] = {100, 2000};
    double at[2] = {0, 0};
    int frame = 0;
    for (int m = 0; m < 2; ++m) {
        for (; frame < marks[m]; ++frame) d->mainLoop();
        at[m] = residentMB();
    }
    double perFrame = (at[1] - at[0]) / (marks[1] - marks[0]);
    std::printf("%d sprites, offscreen surface\n", sprites);
    std::printf("resident after %4d frames: %8.1f MB\n", marks[0], at[0]);
    std::printf("resident after %4d frames: %8.1f MB   (%.3f MB per frame; ratio %.2f against the 100-frame size)\n",
                marks[1], at[1], perFrame, at[1] / at[0]);
    d->end();
    d->mainLoop();
    return 0;
}
