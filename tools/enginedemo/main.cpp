// enginedemo: runs the engine headless for a number of frames over a small scene and prints what
// the frame loop did. The stand-in main job until the demo game runs through the Java host.
#include <cstdio>
#include <cstdlib>

#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Scheduler.h"

using namespace engine;

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 120;
    Director* d = Director::getInstance();
    d->setFixedDeltaTime(1.0f / 60);
    Scene* scene = Scene::create();
    Node* hero = Node::create();
    scene->addChild(hero);
    float speed = 60;   // points per second
    hero->schedule([&](float dt) { hero->setPosition(hero->getPosition() + Vec2(speed * dt, 0)); }, 0, "walk");
    d->runWithScene(scene);
    for (int i = 0; i < frames; ++i) d->mainLoop();
    std::printf("enginedemo: %u frames, hero at (%.1f, %.1f)\n", d->getTotalFrames(), hero->getPositionX(),
                hero->getPositionY());
    d->end();
    d->mainLoop();
    return 0;
}
