// The map world in motion: tile streaming while the hero pans the view, and 200 walking roles.
//
// A generated map of 16 x 16 tiles of 256 pixels (4096 x 4096 pixels, the most tiles one map
// streams: layer ids keep 8 bits for the tile) with scattered blocks; the hero walks a long
// route back and forth between far corners at speed 2, so the view pans on every frame. Two
// phases of the same frames on a 1136 x 640 offscreen view: the hero alone, then the hero with
// 200 roles (the 3-D crate model) that walk to new random places whenever they arrive.
//
// Printed in the same run: main-thread milliseconds per frame (the thread's CPU time for the
// scheduler with its actions and completions, then the scene's visit and draw calls; the GL
// finish is outside the timing)
// with and without the roles, the worst frame against the median (the pan must never stall on
// a tile; the worst frames with and without tile arrivals or drops are shown apart), tiles
// loaded and unloaded, and the resident tile textures of the map's tile cache (least, most, at
// the end), which the load and unload scopes bound. Unloaded tiles leave the map's cache but stay
// in the engine's texture cache (so a tile seen again comes back without a decode); its size at
// the end is printed too.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "2d/Scene.h"
#include "3d/Sprite3D.h"
#include "BenchTimer.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "map/MyMap.h"
#include "map/MyMapSceneManager.h"
#include "map/MyMapTile.h"
#include "platform/FileUtils.h"
#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderSystem.h"
#include "renderer/TextureCache.h"

using engine::Vec2;

namespace {

constexpr int kTiles = 16, kTile = 256, kMap = kTiles * kTile, kCells = kMap / 20;

// The main thread's own CPU time: a frame is charged for its work, not for the moments the
// (shared) machine gave the thread's core to someone else.
double threadMs() { return benchtimer::threadCpuSeconds() * 1e3; }

std::string writeWorld(std::mt19937& rng) {
    char tmpl[] = "/tmp/mapworld_bench.XXXXXX";
    std::string dir = std::string(mkdtemp(tmpl)) + "/";
    std::string text = std::to_string(kMap) + " " + std::to_string(kMap) + "\n";
    std::vector<unsigned char> px(static_cast<size_t>(kTile) * kTile * 4);
    for (int r = 0; r < kTiles; ++r)
        for (int c = 0; c < kTiles; ++c) {
            char name[32];
            std::snprintf(name, sizeof name, "bnch%02d%02d.png", r, c);
            text += std::to_string(kTile / 2 + kTile * c) + " " + std::to_string(kMap - kTile / 2 - kTile * r) + " " +
                    std::to_string(r * kTiles + c) + " " + name + "\n";
            for (int y = 0; y < kTile; ++y)
                for (int x = 0; x < kTile; ++x) {
                    unsigned char* p = &px[(static_cast<size_t>(y) * kTile + x) * 4];
                    const bool dark = ((x / 32) + (y / 32)) % 2;
                    p[0] = static_cast<unsigned char>((40 + 12 * c) >> dark);
                    p[1] = static_cast<unsigned char>((60 + 11 * r) >> dark);
                    p[2] = static_cast<unsigned char>(150 + ((x * y) & 63));
                    p[3] = 255;
                }
            engine::Image img;
            img.initWithRawData(px.data(), px.size(), kTile, kTile, 32);
            img.saveToFile(dir + name, false);
        }
    FILE* f = std::fopen((dir + "bench.map").c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::string grid;
    grid += static_cast<char>(kCells & 0xFF);
    grid += static_cast<char>(kCells >> 8);
    grid += static_cast<char>(kCells & 0xFF);
    grid += static_cast<char>(kCells >> 8);
    std::uniform_int_distribution<int> d(0, 99);
    for (int i = 0; i < kCells * kCells; ++i) grid += static_cast<char>(d(rng) < 6 ? 1 : 0);
    for (const char* ext : {".mbk", ".mmk"}) {
        f = std::fopen((dir + "bench" + ext).c_str(), "wb");
        std::fwrite(grid.data(), 1, grid.size(), f);
        std::fclose(f);
    }
    return dir;
}

struct Phase {
    std::vector<double> frames;
    double worstStreaming = 0, worstQuiet = 0;  // frames that attached or dropped tiles, and the rest
    size_t minResident = SIZE_MAX, maxResident = 0;
    uint64_t loaded = 0, unloaded = 0;
};

}  // namespace

int main() {
    engine::setLogToStderr(false);
    engine::GLViewImpl* view = engine::GLViewImpl::create("map_world_bench", 1136, 640);
    if (!view) {
        std::fprintf(stderr, "map_world_bench: no GL context\n");
        return 1;
    }
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(view);
    std::mt19937 rng(42);
    const std::string dir = writeWorld(rng);
    MyMapSceneManager* mgr = MyMapSceneManager::sharedManager();
    mgr->setMapResPath(dir, dir);

    engine::Scene* scene = engine::Scene::create();
    scene->retain();
    scene->onEnter();
    engine::Node* hero = engine::Node::create();
    hero->setPosition(Vec2(300, 300));
    if (!mgr->enterScene(scene, "bench", hero)) {
        std::fprintf(stderr, "map_world_bench: the map did not load\n");
        return 1;
    }
    MyMap* map = mgr->getCurrentMap();
    map->addChild(hero);
    MyMapMap* layer = map->getMapLayer();
    MyMapLayerManager* layers = MyMapLayerManager::sharedManager();
    engine::Scheduler* sched = director->getScheduler();
    auto frame = [&](float dt) {
        const double t0 = threadMs();
        sched->update(dt);
        engine::RenderSystem::getInstance()->renderScene(scene);
        const double t1 = threadMs();
        glFinish();
        return t1 - t0;
    };
    // The first screenful, as the game waits for it behind its progress bar.
    const double waitStart = benchtimer::clockMs();
    while (map->getResLoadStatus() != MyMap::RES_LOAD_DONE && benchtimer::clockMs() - waitStart < 20000) frame(0);

    const Vec2 corners[] = {Vec2(300, 300), Vec2(3800, 3700), Vec2(300, 3700), Vec2(3800, 300)};
    int leg = 0;
    auto heroOn = [&] {
        if (map->isWalking(hero)) return;
        leg = (leg + 1) % 4;
        Vec2 dest = corners[leg];
        map->walkTo(hero, dest, 2.0f, nullptr, 0, true, 0);
    };
    std::vector<engine::Node*> roles;
    std::uniform_real_distribution<float> pos(100, kMap - 100);
    auto rolesOn = [&] {
        for (engine::Node* r : roles) {
            if (map->isWalking(r)) continue;
            Vec2 dest(pos(rng), pos(rng));
            map->walkTo(r, dest, 1.0f, nullptr, 0, true, 0);
        }
    };
    const int kFrames = 900;  // 15 s of game time per phase
    auto run = [&](bool withRoles) {
        Phase p;
        const uint64_t a0 = layer->getAttachedCount(), d0 = layer->getDroppedCount();
        for (int i = 0; i < kFrames; ++i) {
            heroOn();
            if (withRoles) rolesOn();
            const uint64_t at = layer->getAttachedCount(), dr = layer->getDroppedCount();
            const size_t pend = engine::TextureCache::getInstance()->getPendingAsyncCount();
            p.frames.push_back(frame(1.0f / 60));
            const bool streamed = layer->getAttachedCount() != at || layer->getDroppedCount() != dr;
            double& worst = streamed ? p.worstStreaming : p.worstQuiet;
            worst = std::max(worst, p.frames.back());
            if (getenv("MAPBENCH_SLOW") && p.frames.back() > 1.5)
                std::printf("slow frame %d: %.3f ms, +%llu attached, +%llu dropped, pending %zu\n", i, p.frames.back(),
                            (unsigned long long)(layer->getAttachedCount() - at),
                            (unsigned long long)(layer->getDroppedCount() - dr), pend);
            p.minResident = std::min(p.minResident, layers->getLayerCount());
            p.maxResident = std::max(p.maxResident, layers->getLayerCount());
        }
        p.loaded = layer->getAttachedCount() - a0;
        p.unloaded = layer->getDroppedCount() - d0;
        return p;
    };
    run(false);  // warm-up: caches, the loader thread, the first textures of every part
    Phase alone = run(false);
    std::uniform_real_distribution<float> near(200, 1500);
    for (int i = 0; i < 200; ++i) {
        engine::Sprite3D* s = engine::Sprite3D::create(std::string(LIBGAME_MODELS_DIR) + "/crate.gltf");
        engine::Node* r = s ? static_cast<engine::Node*>(s) : engine::Node::create();
        r->setPosition(Vec2(near(rng), near(rng)));
        r->setScale(2.0f);
        map->addChild(r);
        roles.push_back(r);
    }
    Phase crowd = run(true);

    auto stats = [](std::vector<double> v, double& median, double& worst, double& mean) {
        std::sort(v.begin(), v.end());
        median = v[v.size() / 2];
        worst = v.back();
        mean = 0;
        for (double x : v) mean += x;
        mean /= static_cast<double>(v.size());
    };
    double m0, w0, a0, m1, w1, a1;
    stats(alone.frames, m0, w0, a0);
    stats(crowd.frames, m1, w1, a1);
    std::printf("map world: %d x %d pixels, %d tiles of %d, hero panning at 320 px/s, %d frames per phase\n", kMap,
                kMap, kTiles * kTiles, kTile, kFrames);
    std::printf("%-16s %8s %8s %8s %12s %9s %9s %7s %8s %20s\n", "phase", "mean ms", "median", "worst", "worst/median",
                "w/ tiles", "w/o tiles", "loaded", "unloaded", "resident min/max/end");
    auto line = [&](const char* name, const Phase& p, double mean, double median, double worst) {
        std::printf("%-16s %8.3f %8.3f %8.3f %12.2f %9.3f %9.3f %7llu %8llu %10zu/%zu/%zu\n", name, mean, median, worst,
                    worst / median, p.worstStreaming, p.worstQuiet, static_cast<unsigned long long>(p.loaded),
                    static_cast<unsigned long long>(p.unloaded), p.minResident, p.maxResident, layers->getLayerCount());
    };
    line("hero alone", alone, a0, m0, w0);
    line("hero + 200 roles", crowd, a1, m1, w1);
    std::printf(
        "roles cost %.3f ms per frame (%.2fx the frame without them); tile textures in the engine's cache at "
        "the end: %zu\n",
        a1 - a0, a0 > 0 ? a1 / a0 : 0.0, engine::TextureCache::getInstance()->getTextureCount());
    std::printf(
        "goals: worst <= 2x median (\"w/ tiles\": the worst frame that attached or dropped tiles, \"w/o\": "
        "the worst of the others), resident tiles bounded by the scopes and flat\n");
    scene->onExit();
    mgr->leaveScene();
    scene->release();
    return 0;
}
