// enginedemo: renders a small scene for a number of frames (offscreen when there is no display)
// and writes the last frame to build/enginedemo.png. The stand-in main job until the demo game
// runs through the Java host.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "2d/DrawNode.h"
#include "2d/Label.h"
#include "2d/LayerColor.h"
#include "2d/ParticleSystemQuad.h"
#include "2d/ProgressTimer.h"
#include "2d/Scene.h"
#include "2d/Sprite.h"
#include "base/Director.h"
#include "base/Scheduler.h"
#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/Renderer.h"

using namespace engine;

// A checkered 32x32 tile made here, so the demo needs no asset files.
static std::string makeTile(const std::string& dir) {
    // Four bytes per pixel, red, green, blue and alpha: 4096 bytes in all.
    std::vector<unsigned char> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = &px[(y * 32 + x) * 4];
            // Squares are 8 pixels wide. Pixel (9, 2) gives 1 + 0, odd, so orange; (9, 10) gives 1
            // + 1, even, so blue.
            bool on = ((x / 8) + (y / 8)) % 2;
            p[0] = on ? 240 : 40;
            p[1] = on ? 180 : 90;
            p[2] = on ? 40 : 200;
            p[3] = 255;
        }
    Image img;
    img.initWithRawData(px.data(), px.size(), 32, 32, 32);
    std::string path = dir + "/enginedemo_tile.png";
    img.saveToFile(path, false);
    return path;
}

// Takes an optional frame count and output path, builds the scene, runs the main loop that many
// times and prints a summary. Returns 1 when there is no GL context or the tile cannot be loaded.
int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 120;
    std::string out = argc > 2 ? argv[2] : "build/enginedemo.png";
    // "build/enginedemo.png" gives "build" and a bare "a.png" gives "."; the tile is written
    // beside the screenshot.
    std::string dir = out.find('/') != std::string::npos ? out.substr(0, out.find_last_of('/')) : ".";
    // A relative folder is anchored at the working directory, so the sprites are created from a
    // full path.
    if (dir[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) dir = std::string(cwd) + "/" + dir;
    }

    Director* d = Director::getInstance();
    GLViewImpl* view = GLViewImpl::create("enginedemo", 480, 320);
    if (!view) {
        std::fprintf(stderr, "enginedemo: no GL context\n");
        return 1;
    }
    d->setOpenGLView(view);
    // Each frame counts as 1/60 s however long it takes, so 120 frames are two seconds of
    // animation on any machine.
    d->setFixedDeltaTime(1.0f / 60);
    Renderer::getInstance()->setClearColor(Color4F(0.1f, 0.12f, 0.18f, 1));

    std::string tile = makeTile(dir);
    Scene* scene = Scene::create();
    // Order -1 puts the gradient behind the children added without an order.
    scene->addChild(LayerGradient::create(Color4B(30, 40, 90, 255), Color4B(10, 10, 20, 255)), -1);
    // The title is optional: if no label can be made, the demo runs on without it.
    if (Label* title = Label::createWithSystemFont("libgame 引擎", "Arial", 28)) {
        title->enableOutline(Color4B(0, 0, 180, 255), 2);
        title->setPosition(240, 285);
        scene->addChild(title);
    }
    DrawNode* shapes = DrawNode::create();
    shapes->drawDot(Vec2(420, 200), 18, Color4F(1, 0.3f, 0.3f, 1));
    shapes->drawSegment(Vec2(300, 230), Vec2(380, 250), 4, Color4F(0.3f, 1, 0.5f, 1));
    shapes->drawCubicBezier(Vec2(20, 240), Vec2(120, 300), Vec2(180, 180), Vec2(280, 240), 32, Color4F(1, 1, 0, 1));
    scene->addChild(shapes);
    ParticleConfig fx;
    // 60 particles a second living about 1.2 s make roughly 72 alive at once, which fits below
    // this limit.
    fx.maxParticles = 80;
    fx.angle = 90;
    fx.angleVar = 25;
    fx.speed = 70;
    fx.gravity = Vec2(0, -30);
    fx.life = 1.2f;
    fx.startSize = 14;
    fx.endSize = 4;
    fx.startColor = Color4F(1, 0.6f, 0.1f, 1);
    fx.endColor = Color4F(1, 0, 0, 0.1f);
    fx.emissionRate = 60;
    if (ParticleSystemQuad* fire = ParticleSystemQuad::createWithConfig(fx)) {
        fire->setPosition(420, 110);
        scene->addChild(fire);
    }
    ProgressTimer* bar = ProgressTimer::create(Sprite::create(tile));
    if (bar) {
        bar->setType(ProgressTimer::Type::RADIAL);
        bar->setPosition(340, 160);
        bar->setScale(1.5f);
        // The duration is the length of the run in fixed steps, so the dial fills up as the last
        // frames are drawn.
        bar->runAction(ProgressFromTo::create(frames / 60.0f, 0, 100));
        scene->addChild(bar);
    }
    Sprite* hero = Sprite::create(tile);
    // Unlike the title and the fire, the hero is required: the scheduled step and the summary both
    // use it.
    if (!hero) return 1;
    hero->setPosition(40, 160);
    hero->setScale(2);
    scene->addChild(hero);
    // The last tile, i = 7, lands at x 432 with rotation 78.75 and opacity 87, still inside the
    // 480 wide view.
    for (int i = 0; i < 8; ++i) {
        Sprite* s = Sprite::create(tile);
        s->setPosition(40 + i * 56.0f, 60);
        s->setRotation(i * 11.25f);
        s->setOpacity((uint8_t)(255 - i * 24));
        scene->addChild(s);
    }
    float speed = 120;  // points per second
    // Interval 0 runs the step every frame, 2 points at a time. The captured locals stay valid
    // because the director is ended before main returns.
    hero->schedule([&](float dt) { hero->setPosition(hero->getPosition() + Vec2(speed * dt, 0)); }, 0, "walk");
    d->runWithScene(scene);
    for (int i = 0; i < frames; ++i) {
        // The capture applies to the next frame drawn, so it is requested just before the last
        // pass.
        if (i == frames - 1) RenderSystem::captureNextFrame(out);
        d->mainLoop();
    }
    // Printed before the director ends, while the hero and the renderer's counters can still be
    // read.
    std::printf("enginedemo: %u frames (%s driver), hero at (%.1f, %.1f), %d draw calls, wrote %s\n",
                d->getTotalFrames(), GLViewImpl::getVideoDriverName(), hero->getPositionX(), hero->getPositionY(),
                Renderer::getInstance()->getLastFrameDrawCalls(), out.c_str());
#if defined(__SANITIZE_ADDRESS__)
    // Now, while the GL driver is loaded: ending the director unloads it, and its own allocations
    // would then be reported from an unknown module that no suppression can name.
    __lsan_do_leak_check();
#endif
    d->end();
    // One more pass after end() lets the director carry out its shutdown before the process exits.
    d->mainLoop();
    return 0;
}
