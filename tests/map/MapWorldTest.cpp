// The map world on a real GL view: tile visibility codes, the first screenful, streaming as the
// view moves, the loading timeout, layer ids across a map switch, missing tile images, walking
// (positions after fixed frames, the frame-time cap, depth, flying roles), and golden images
// of a map with a 3-D role before and after a pan.
//
// The harness view is 160 x 120; the maps are shown at scale 0.25, so the window sees 640 x 480
// map pixels of 256-pixel tiles.
//
// [SECTION] fixture: a generated world
// [SECTION] tile streaming
// [SECTION] walking and facing
// [SECTION] images and flying roles
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../renderer/GoldenHarness.h"
#include "2d/Scene.h"
#include "3d/Sprite3D.h"
#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "map/MyMap.h"
#include "map/MyMapLog.h"
#include "map/MyMapScene.h"
#include "map/MyMapSceneManager.h"
#include "map/MyMapTile.h"
#include "map/MyRoleWalk.h"
#include "renderer/TextureCache.h"

using engine::Vec2;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: a generated world

namespace {

constexpr int kCols = 8, kRows = 6, kTile = 256;
constexpr int kMapW = kCols * kTile, kMapH = kRows * kTile;

std::string tileName(const std::string& prefix, int r, int c) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%02d%02d.png", prefix.c_str(), r, c);
    return b;
}

// A map "<name>" of kCols x kRows tiles named "<prefix>RRCC.png" (a checker in the tile's colour),
// a free 20-pixel grid and no jump points. Tiles listed in missing get no image.
void writeWorld(const std::string& name, const std::string& prefix, const std::vector<std::string>& missing = {}) {
    std::string text = std::to_string(kMapW) + " " + std::to_string(kMapH) + "\n";
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const std::string t = tileName(prefix, r, c);
            text += std::to_string(kTile / 2 + kTile * c) + " " + std::to_string(kMapH - kTile / 2 - kTile * r) + " " +
                    std::to_string(r * kCols + c) + " " + t + "\n";
            if (std::find(missing.begin(), missing.end(), t) != missing.end()) continue;
            const engine::Color4B a(static_cast<uint8_t>(40 + 25 * c), static_cast<uint8_t>(60 + 30 * r), 200, 255);
            const engine::Color4B b(a.r / 2, a.g / 2, a.b / 2, 255);
            gfxtest::checkerPNG(t, kTile, kTile, 64, a, b);
        }
    gfxtest::writeFile(name + ".map", text);
    const int gw = kMapW / 20, gh = kMapH / 20;
    std::string grid;
    grid += static_cast<char>(gw & 0xFF);
    grid += static_cast<char>(gw >> 8);
    grid += static_cast<char>(gh & 0xFF);
    grid += static_cast<char>(gh >> 8);
    grid.append(static_cast<size_t>(gw) * gh, '\0');
    gfxtest::writeFile(name + ".mbk", grid);
    gfxtest::writeFile(name + ".mmk", grid);
}

uint32_t s_now = 1000;
uint32_t fakeClock() { return s_now; }

class MapWorld : public ::testing::Test {
protected:
    void SetUp() override {
        gfxtest::view();
        mgr = MyMapSceneManager::sharedManager();
        mgr->setMapResPath(gfxtest::dataDir() + "/", gfxtest::dataDir() + "/");
        root = gfxtest::scene();
        root->retain();
        root->onEnter();  // a running scene: actions of its nodes run
    }
    void TearDown() override {
        mgr->leaveScene();
        root->onExit();
        root->release();
        MyMapSetClock(nullptr);
        flush();
    }
    void flush() {
        pool.clear();
        engine::DeletionQueue::instance().drain();
    }
    // One frame: the scheduler (actions and main-thread completions) with dt, then drawing.
    void frame(float dt = 1.0f / 60) {
        engine::Director::getInstance()->getScheduler()->update(dt);
        last = gfxtest::render(root);
    }
    // Frames until pred holds or the texture loader has had two seconds.
    template <class P>
    bool until(P pred) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!pred() && std::chrono::steady_clock::now() < end) {
            frame(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    MyMap* enter(const std::string& name, float x, float y) {
        if (!mgr->enterSceneByPos(root, name.c_str(), x, y)) return nullptr;
        MyMap* m = mgr->getCurrentMap();
        m->setScale(0.25f);
        m->reloadMap(Vec2(x, y));  // the first screenful for the scaled view
        return m;
    }
    bool loaded(MyMap* m) {
        return until([m] { return m->getResLoadStatus() == MyMap::RES_LOAD_DONE; });
    }
    const SMapTile& tile(MyMap* m, int r, int c) { return *m->getMapLayer()->getMapFile().tileAt(r, c); }
    // "r,c" of every tile with a sprite, in list order.
    std::string shown(MyMap* m) {
        std::string s;
        for (auto& t : m->getMapLayer()->getMapFile().m_vTiles)
            if (t->m_pSprite) s += (s.empty() ? "" : " ") + std::to_string(t->m_nRow) + "," + std::to_string(t->m_nCol);
        return s;
    }

    engine::AutoreleasePool pool;
    MyMapSceneManager* mgr = nullptr;
    engine::Scene* root = nullptr;
    std::vector<unsigned char> last;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] tile streaming

TEST_F(MapWorld, VisibilityCodesOnHandWorkedViews) {
    writeWorld("codes", "code");
    MyMap* m = enter("codes", 0, 0);
    ASSERT_NE(m, nullptr);
    // The view: x 100..740, y 80..560 (map pixels). Rows count from the top: row 5 is y 0..256.
    m->engine::Node::setPosition(Vec2(-25, -20));
    m->getMapLayer()->calcLayerVisibleDefault();
    const int F = MyMapMap::kVisibleFlag;
    struct Case {
        int r, c, hor, ver;
    } cases[] = {
        {5, 0, F + 156, F + 176},  // partly visible on both axes (left edge, bottom edge)
        {4, 1, MyMapMap::kWhollyInside, MyMapMap::kWhollyInside},
        {4, 2, F + 228, MyMapMap::kWhollyInside},  // cut by the right edge
        {3, 2, F + 228, F + 48},                   // cut by the right and the top edge
        {4, 3, 228, MyMapMap::kWhollyInside},      // right of the view: its neighbour's pixels
        {4, 4, 0, MyMapMap::kWhollyInside},        // two tiles away
        {2, 1, MyMapMap::kWhollyInside, 48},       // above the view: the row below shows 48
        {1, 1, MyMapMap::kWhollyInside, 0},
    };
    for (const Case& k : cases) {
        const SMapTile& t = tile(m, k.r, k.c);
        EXPECT_EQ(t.m_nHorVisible, k.hor) << "tile " << k.r << "," << k.c;
        EXPECT_EQ(t.m_nVerVisible, k.ver) << "tile " << k.r << "," << k.c;
        EXPECT_TRUE(t.m_bHorDone && t.m_bVerDone);
    }
}

TEST_F(MapWorld, FirstScreenfulThenStreamingAsTheViewMoves) {
    writeWorld("stream", "strm");
    MyMap* m = enter("stream", 300, 240);  // view 0..640 x 0..480
    ASSERT_NE(m, nullptr);
    // The first screenful: columns 0..2, rows 4..5 on the 256-pixel grid.
    std::string first;
    for (auto& kv : m->getFirstScreenful()) first += kv.first + " ";
    EXPECT_EQ(first, "strm0400.png strm0401.png strm0402.png strm0500.png strm0501.png strm0502.png ");
    EXPECT_EQ(m->getResLoadStatus(), MyMap::RES_LOAD_CONFIGURED);
    ASSERT_TRUE(loaded(m));
    EXPECT_EQ(m->getArrivedCount(), 6);
    EXPECT_EQ(shown(m), "4,0 4,1 4,2 5,0 5,1 5,2");

    // Pan right by 600 map pixels (view 600..1240). Columns 2..4 show on both axes; column 5
    // loads ahead (column 4 shows 216 pixels, at least the load scope of 200), and so does row 3
    // above the wholly visible row 4 (256); column 1 keeps its tiles (its neighbour shows 168,
    // between the unload scope 100 and the load scope) but gets no new ones; column 0 goes.
    m->setPosition(Vec2(-150, 0));
    const char* panned = "3,2 3,3 3,4 3,5 4,1 4,2 4,3 4,4 4,5 5,1 5,2 5,3 5,4 5,5";
    ASSERT_TRUE(until([&] { return shown(m) == panned; })) << shown(m);
    EXPECT_EQ(tile(m, 5, 0).m_nLoadState, 0);
    EXPECT_EQ(tile(m, 3, 1).m_nLoadState, 0);
    EXPECT_EQ(tile(m, 5, 1).m_nLoadState, 2);
    EXPECT_EQ(tile(m, 5, 0).m_nHorVisible, 0);
    // Only tiles in and next to the view hold textures.
    EXPECT_EQ(MyMapLayerManager::sharedManager()->getLayerCount(), 14u);

    // A small move back keeps what is there (no code crosses a scope).
    const uint64_t attached = m->getMapLayer()->getAttachedCount();
    m->setPosition(Vec2(-145, 0));
    frame(0);
    EXPECT_EQ(m->getMapLayer()->getAttachedCount(), attached);
    EXPECT_EQ(shown(m), panned);
}

TEST_F(MapWorld, MissingTilesAreLoggedOnceAndTheLoadingTimesOut) {
    writeWorld("holes", "hole", {"hole0500.png", "hole0401.png"});
    MyMapSetClock(fakeClock);
    engine::LogCapture logs;
    MyMap* m = enter("holes", 300, 240);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(until([&] { return m->getArrivedCount() == 4; }));
    until([] { return engine::TextureCache::getInstance()->getPendingAsyncCount() == 0; });
    frame(0);
    EXPECT_EQ(m->getResLoadStatus(), MyMap::RES_LOAD_REQUESTED);
    s_now += 9999;
    frame(0);
    EXPECT_EQ(m->getResLoadStatus(), MyMap::RES_LOAD_REQUESTED);
    s_now += 1;
    frame(0);
    EXPECT_EQ(m->getResLoadStatus(), MyMap::RES_LOAD_DONE);
    const std::string& text = logs.text();
    for (const char* name : {"hole0500.png", "hole0401.png"}) {
        const std::string line = std::string("map tile image missing: ") + gfxtest::dataDir() + "/" + name;
        size_t first = text.find(line);
        EXPECT_NE(first, std::string::npos) << name << " in:\n" << text;
        EXPECT_EQ(text.find(line, first + 1), std::string::npos) << name << " logged twice";
    }
    EXPECT_EQ(shown(m), "4,0 4,2 5,1 5,2");
}

TEST_F(MapWorld, LateTexturesOfAReplacedMapAreDropped) {
    writeWorld("first", "frst");
    writeWorld("second", "scnd");
    engine::TextureCache::getInstance()->pauseAsyncLoading();
    MyMap* a = enter("first", 300, 240);
    ASSERT_NE(a, nullptr);
    frame(0);  // the first screenful of the first map is requested, held in the loader's queue
    const int idA = a->getMapId();
    MyMap* b = enter("second", 300, 240);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->getMapId(), idA);
    engine::TextureCache::getInstance()->resumeAsyncLoading();
    ASSERT_TRUE(loaded(b));
    until([] { return engine::TextureCache::getInstance()->getPendingAsyncCount() == 0; });
    frame(0);
    // Only the second map's tiles are cached; nothing of the first map's names was attached.
    EXPECT_EQ(MyMapLayerManager::sharedManager()->getLayerCount(), 6u);
    EXPECT_EQ(MyMapLayerManager::sharedManager()->getLayer("frst0500.png"), nullptr);
    EXPECT_NE(MyMapLayerManager::sharedManager()->getLayer("scnd0500.png"), nullptr);
    EXPECT_EQ(b->getLayerNameById((static_cast<uint32_t>(idA) << 8) + 40), "");
    EXPECT_EQ(b->getLayerNameById(b->createNewId(40)), "scnd0500.png");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] walking and facing

TEST_F(MapWorld, WalkingAlongAKnownRoute) {
    writeWorld("walk", "walk");
    MyMap* m = enter("walk", 310, 310);
    ASSERT_NE(m, nullptr);
    engine::Node* role = engine::Node::create();
    role->setPosition(Vec2(310, 310));
    m->addChild(role);
    Vec2 dest(470, 310);  // 160 pixels right: one second at speed 1.0
    ASSERT_TRUE(m->walkTo(role, dest, 1.0f, nullptr, 0, true, 0));
    MyRoleDelegate* d = m->getRoleDelegate(role);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getRouteTime(), 160);
    // The first step advances 10 ms, each later one its frame: after 31 frames 0.5 s have passed.
    for (int i = 0; i < 31; ++i) frame();
    EXPECT_EQ(role->getPosition(), Vec2(390, 310));  // 80 pixels, rounded half a pixel ahead
    EXPECT_EQ(d->getLastDirection(), 29);            // facing right
    // Depth: lower roles draw later; z from the map height minus y.
    EXPECT_EQ(role->getLocalZOrder(), kMapH - 310);
    EXPECT_FLOAT_EQ(role->getPositionZ(), ((kMapH - 310) * (800.0f / kMapH) + 390 * (200.0f / kMapW)) * 153.6f);
    d->setYOffset(7);
    frame();
    EXPECT_EQ(role->getLocalZOrder(), kMapH - 7 - 310);

    // A 100 ms frame moves 36 ms; the rest is made up over the next frames.
    const float x0 = d->getPositionX();
    frame(0.1f);
    EXPECT_NEAR(d->getPositionX() - x0, 160 * 0.036f, 0.01f);
    frame(0);
    EXPECT_NEAR(d->getPositionX() - x0, 160 * 0.072f, 0.01f);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(role->getPosition(), Vec2(470, 310));
    EXPECT_FALSE(m->isWalking(role));

    // Walk while walking: the new walk replaces the old one.
    Vec2 far(470, 630);
    ASSERT_TRUE(m->walkTo(role, far, 2.0f, nullptr, 0, true, 0));
    for (int i = 0; i < 10; ++i) frame();
    Vec2 back(310, 310);
    ASSERT_TRUE(m->walkTo(role, back, 2.0f, nullptr, 0, true, 0));
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_EQ(role->getPosition(), Vec2(309, 310));  // half a pixel ahead, to the left

    // Off the map: refused, destination untouched.
    Vec2 off(-40, 300);
    EXPECT_FALSE(m->walkTo(role, off, 1.0f, nullptr, 0, true, 0));
    EXPECT_EQ(off, Vec2(-40, 300));
    // Removing the role drops its controller.
    m->removeChild(role, true);
    EXPECT_EQ(m->getRoleDelegate(role), nullptr);
}

TEST_F(MapWorld, FollowersWaitTheirTurnAndStandBehindTheLeader) {
    writeWorld("team", "team");
    MyMap* m = enter("team", 310, 310);
    ASSERT_NE(m, nullptr);
    engine::Node* leader = engine::Node::create();
    leader->setPosition(Vec2(310, 310));
    m->addChild(leader);
    engine::Node* follower = engine::Node::create();
    follower->setPosition(Vec2(210, 310));
    m->addChild(follower);

    Vec2 dest(710, 310);
    ASSERT_TRUE(m->walkTo(leader, dest, 1.0f, nullptr, 0, true, 0));
    MyRoleDelegate* l = m->getRoleDelegate(leader);
    EXPECT_EQ(l->getRouteTime(), 400);
    Vec2 fdest = dest;
    ASSERT_TRUE(m->walkTo(follower, fdest, 1.0f, leader, 0, false, 1));
    MyRoleDelegate* f = m->getRoleDelegate(follower);
    // Team index 1 stands 75 pixels behind the leader's end: (635, 310), its cell centre (630, 310).
    ASSERT_FALSE(f->getRoutes().empty());
    EXPECT_EQ(f->getRoutes().back(), Vec2(630, 310));
    // The follower is 100 pixels off (no closing-up wait); it waits for the difference of the two
    // walks' lengths so that both arrive together, at most 300 pixels' worth.
    EXPECT_EQ(f->getRouteTime(), 420);
    EXPECT_EQ(f->getPauseTimeInterval(), 0);
    for (int i = 0; i < 200; ++i) frame();
    EXPECT_FALSE(m->isWalking(follower));
    EXPECT_EQ(follower->getPosition(), Vec2(630, 310));
    // Already at its place: nothing to do.
    Vec2 again = dest;
    EXPECT_FALSE(m->walkTo(follower, again, 1.0f, leader, 0, false, 1));

    // A follower far ahead of a leader with a long way to go waits first.
    follower->setPosition(Vec2(900, 310));
    m->notifyPosChange(follower);
    Vec2 far(2010, 310);
    leader->setPosition(Vec2(310, 310));
    m->notifyPosChange(leader);
    ASSERT_TRUE(m->walkTo(leader, far, 1.0f, nullptr, 0, true, 0));
    Vec2 fd = far;
    ASSERT_TRUE(m->walkTo(follower, fd, 1.0f, leader, 0, false, 1));
    EXPECT_EQ(f->getPauseTimeInterval(), std::min(300, l->getRouteTime() - f->getRouteTime()));
    EXPECT_EQ(f->getPauseTimeInterval(), 300);
}

// Facing: 32 sectors by the direction formula, and the sector's step for the half-pixel lead.
TEST(MapFacing, SectorsOfMovement) {
    struct Case {
        float dx, dy;
        int sector, dir;
    } cases[] = {
        {1, 0, 29, 7},  {0, -1, 4, 1}, {-1, 0, 12, 3},  {0, 1, 21, 5},    {1, -1, 0, 0}, {-1, -1, 8, 2},
        {-1, 1, 16, 4}, {1, 1, 25, 6}, {70, 10, 28, 7}, {70, -10, 30, 0},  // 8 degrees above right, and below: already down-right
        {0, 0, 21, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MyRoleDelegate::MoveSector(c.dx, c.dy), c.sector) << c.dx << "," << c.dy;
        EXPECT_EQ(RouteCalc2Dir(MyRoleDelegate::MoveSector(c.dx, c.dy)), c.dir) << c.dx << "," << c.dy;
    }
}

TEST_F(MapWorld, WalkSequenceCarriesLongFrames) {
    engine::Node* n = engine::Node::create();
    n->retain();
    auto* seq = WalkSequence::create(engine::MoveTo::create(1.0f, Vec2(100, 0)), engine::DelayTime::create(0));
    seq->startWithTarget(n);
    struct Step {
        float dt, carry, x;
    } steps[] = {
        {0.5f, -0.01f, 1.0f},                       // first step: 10 ms whatever the frame
        {0.1f, 0.054f, 4.6f},                       // 0.09 due, 36 ms taken
        {0.0f, 0.018f, 8.2f}, {0.0f, 0.0f, 10.0f},  // made up
        {0.02f, 0.0f, 12.0f},
    };
    for (const Step& s : steps) {
        seq->step(s.dt);
        EXPECT_NEAR(seq->getCarriedTime(), s.carry, 1e-5f);
        EXPECT_NEAR(n->getPositionX(), s.x, 1e-3f);
    }
    n->release();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] images and flying roles

TEST_F(MapWorld, GoldenBeforeAndAfterAPan) {
    writeWorld("golden", "gold");
    MyMap* m = enter("golden", 300, 240);
    ASSERT_NE(m, nullptr);
    engine::Sprite3D* hero = engine::Sprite3D::create(std::string(LIBGAME_MODELS_DIR) + "/hero.gltf");
    ASSERT_NE(hero, nullptr);
    hero->setScale(4.0f);
    hero->setPosition(Vec2(300, 240));
    m->addChild(hero);
    m->setMapHero(hero);
    ASSERT_TRUE(loaded(m));
    frame(0);
    EXPECT_TRUE(gfxtest::matchesGolden("map_before_pan", last));

    Vec2 dest(900, 500);
    ASSERT_TRUE(m->walkTo(hero, dest, 4.0f, nullptr, 0, true, 0));
    for (int i = 0; i < 120 && m->isWalking(hero); ++i) frame();
    EXPECT_FALSE(m->isWalking(hero));
    until([] { return engine::TextureCache::getInstance()->getPendingAsyncCount() == 0; });
    frame(0);
    // The camera keeps the hero centred: the map moved by the hero's way, scaled.
    EXPECT_EQ(m->getPosition(), Vec2(80 - 0.25f * 910, 60 - 0.25f * 510));
    EXPECT_TRUE(gfxtest::matchesGolden("map_after_pan", last));
}

TEST_F(MapWorld, AFlyingRoleGoesStraightOverBlocksAndKeepsItsDepth) {
    writeWorld("fly", "flyy");
    MyMap* m = enter("fly", 310, 310);
    ASSERT_NE(m, nullptr);
    for (int y = 0; y < kMapH / 20; ++y) m->addBlock(20, y);  // a wall across the map at x 400..420
    engine::Sprite3D* bird = engine::Sprite3D::create(std::string(LIBGAME_MODELS_DIR) + "/crate.gltf");
    ASSERT_NE(bird, nullptr);
    bird->setPosition(Vec2(310, 310));
    m->addChild(bird);
    engine::Node* walker = engine::Node::create();
    walker->setPosition(Vec2(310, 330));
    m->addChild(walker);

    bird->setIsFlying(true);
    bird->setPositionZ(5);
    Vec2 dest(505, 315);
    ASSERT_TRUE(m->walkTo(bird, dest, 2.0f, nullptr, 0, true, 0));
    EXPECT_EQ(dest, Vec2(510, 310));  // the centre of its cell
    ASSERT_EQ(m->getRoleDelegate(bird)->getRoutes().size(), 1u);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(bird->getPosition(), Vec2(510, 310));
    EXPECT_EQ(bird->getPositionZ(), 5.0f);
    // On the ground the wall is in the way: no way through it, and the walk ends where it began.
    Vec2 across(510, 330);
    EXPECT_TRUE(m->walkTo(walker, across, 2.0f, nullptr, 0, true, 0));
    for (int i = 0; i < 90; ++i) frame();
    EXPECT_LT(walker->getPositionX(), 400.0f);
}

}  // namespace
