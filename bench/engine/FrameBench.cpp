// Frame cost over trees of 1,000, 10,000 and 100,000 nodes (groups of 100 under the scene): every node has a running action and a
// third of them a scheduled callback; each frame runs the scheduler, the actions and a visit that
// updates every transform (nothing is drawn). The baseline is a plain loop over an array doing the
// same per-node arithmetic (a position step and a 4x4 multiply). Both are printed per node, with
// the ratio, so that flat per-node cost shows linear scaling.
#include <chrono>
#include <cstdio>
#include <vector>

#include "2d/ActionInterval.h"
#include "2d/Scene.h"
#include "base/Director.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

double engineFrames(int nodes, int frames) {
    Director* d = Director::getInstance();
    d->setFixedDeltaTime(1.0f / 60);
    Scene* scene = Scene::create();
    // Groups of 100 built one after another, as game layers are: a group node, then its leaves.
    int made = 0;
    auto makeNode = [&](Node* parent) {
        Node* n = Node::create();
        n->setPosition(static_cast<float>(made % 97), static_cast<float>(made % 89));
        n->runAction(RepeatForever::create(
            Sequence::create({MoveBy::create(1.0f, Vec2(10, 0)), MoveBy::create(1.0f, Vec2(-10, 0))})));
        if (made % 3 == 0) n->schedule([n](float dt) { n->setRotation(n->getRotation() + dt); }, 0, "spin");
        parent->addChild(n);
        ++made;
        return n;
    };
    while (made < nodes) {
        Node* group = makeNode(scene);
        for (int i = 0; i < 99 && made < nodes; ++i) makeNode(group);
    }
    d->runWithScene(scene);
    d->mainLoop();
    auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) d->mainLoop();
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    d->end();
    d->mainLoop();
    return secs / frames / nodes;
}

struct Plain {
    float x, y, rot, t;
    Mat4 local, world;
};

double baselineFrames(int nodes, int frames) {
    std::vector<Plain> v(static_cast<size_t>(nodes));
    for (int i = 0; i < nodes; ++i) v[static_cast<size_t>(i)] = Plain{static_cast<float>(i % 97), static_cast<float>(i % 89), 0, 0, {}, {}};
    Mat4 parent = Mat4::createTranslation(1, 2, 0);
    volatile float sink = 0;
    auto t0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        for (auto& p : v) {
            p.t += 1.0f / 60;
            p.x += (p.t < 1 ? 10.0f : -10.0f) / 60;
            p.rot += 1.0f / 60;
            p.local = Mat4::createTranslation(p.x, p.y, 0) * Mat4::createRotationZ(p.rot);
            p.world = parent * p.local;
        }
        sink = sink + v[0].world.m[12];
    }
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    return secs / frames / nodes;
}

}  // namespace

int main() {
    std::printf("%10s %14s %14s %8s\n", "nodes", "engine ns/node", "plain ns/node", "ratio");
    double first = 0;
    for (int nodes : {1000, 10000, 100000}) {
        int frames = nodes >= 100000 ? 20 : 100;
        double e = engineFrames(nodes, frames) * 1e9;
        double b = baselineFrames(nodes, frames) * 1e9;
        if (first == 0) first = e;
        std::printf("%10d %14.1f %14.1f %8.2f\n", nodes, e, b, e / b);
    }
    std::printf("linear scaling holds when the engine cost per node stays flat across sizes\n");
    return 0;
}
