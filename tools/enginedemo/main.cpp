// enginedemo: renders a small scene for a number of frames (offscreen when there is no display)
// and writes the last frame to build/enginedemo.png. The stand-in main job until the demo game
// runs through the Java host.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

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
    std::vector<unsigned char> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = &px[(y * 32 + x) * 4];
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

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 120;
    std::string out = argc > 2 ? argv[2] : "build/enginedemo.png";
    std::string dir = out.find('/') != std::string::npos ? out.substr(0, out.find_last_of('/')) : ".";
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
    d->setFixedDeltaTime(1.0f / 60);
    Renderer::getInstance()->setClearColor(Color4F(0.1f, 0.12f, 0.18f, 1));

    std::string tile = makeTile(dir);
    Scene* scene = Scene::create();
    Sprite* hero = Sprite::create(tile);
    if (!hero) return 1;
    hero->setPosition(40, 160);
    hero->setScale(2);
    scene->addChild(hero);
    for (int i = 0; i < 8; ++i) {
        Sprite* s = Sprite::create(tile);
        s->setPosition(40 + i * 56.0f, 60);
        s->setRotation(i * 11.25f);
        s->setOpacity((uint8_t)(255 - i * 24));
        scene->addChild(s);
    }
    float speed = 120;   // points per second
    hero->schedule([&](float dt) { hero->setPosition(hero->getPosition() + Vec2(speed * dt, 0)); }, 0, "walk");
    d->runWithScene(scene);
    for (int i = 0; i < frames; ++i) {
        if (i == frames - 1) RenderSystem::captureNextFrame(out);
        d->mainLoop();
    }
    std::printf("enginedemo: %u frames (%s driver), hero at (%.1f, %.1f), %d draw calls, wrote %s\n",
                d->getTotalFrames(), GLViewImpl::getVideoDriverName(), hero->getPositionX(), hero->getPositionY(),
                Renderer::getInstance()->getLastFrameDrawCalls(), out.c_str());
    d->end();
    d->mainLoop();
    return 0;
}
