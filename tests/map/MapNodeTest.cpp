// The map node and its children: loading a scene's four files, buildings, jump points.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "MapTestUtil.h"
#include "TestFileSource.h"
#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/Log.h"
#include "map/MyMap.h"
#include "map/MyMapSceneManager.h"
#include "platform/FileUtils.h"

namespace {

using engine::Vec2;

// Maps are looked up as "<map folder><name>": the tests put the data folder on the search path
// and use an empty map folder.
class MapNode : public ::testing::Test {
protected:
    void SetUp() override {
        fu = engine::FileUtils::getInstance();
        fu->addSearchPath(maptest::dataDir());
        mgr = MyMapSceneManager::sharedManager();
        savedRes = mgr->getMapResPath();
        savedTiles = mgr->getMapTilePath();
        mgr->setMapResPath("", savedTiles);
        MyMap::node();  // engine singletons a node needs come to life here, not inside the count
        flush();
        liveAtStart = engine::Ref::liveCount();
        map = MyMap::node();
        map->retain();
    }
    void TearDown() override {
        map->release();
        flush();
        // Every map, grid, jump point and record made by the test is gone again.
        EXPECT_EQ(engine::Ref::liveCount(), liveAtStart);
        mgr->setMapResPath(savedRes, savedTiles);
        fu->removeSearchPath(maptest::dataDir());
        fu->purgeCachedEntries();
    }
    void flush() {
        pool.clear();
        engine::DeletionQueue::instance().drain();
    }
    int64_t liveAtStart = 0;
    engine::AutoreleasePool pool;
    engine::FileUtils* fu = nullptr;
    MyMapSceneManager* mgr = nullptr;
    MyMap* map = nullptr;
    std::string savedRes, savedTiles;
};

TEST_F(MapNode, ChildrenAndDefaults) {
    EXPECT_EQ(map->getMapLayer()->getLocalZOrder(), -8);
    EXPECT_EQ(map->getMapLayer()->getGlobalZOrder(), -8);
    EXPECT_EQ(map->getMapMask()->getLocalZOrder(), -7);
    EXPECT_EQ(map->getMapBlock()->getLocalZOrder(), -6);
    EXPECT_EQ(map->getMapJump()->getLocalZOrder(), -5);
    EXPECT_EQ(map->getMapBlock()->getParent(), map);
    EXPECT_EQ(map->getMapBlock()->getGameMap(), map);
    EXPECT_FLOAT_EQ(map->getDepthFactorX(), 0.03125f);
    EXPECT_FLOAT_EQ(map->getDepthFactorY(), 0.125f);
    EXPECT_EQ(map->getMapSize(), engine::Size(0, 0));
    EXPECT_EQ(map->getBlock(0, 0), 0);
    EXPECT_EQ(map->getJump(0, 0), -1);
    MyMap* other = MyMap::node();
    EXPECT_EQ(other->getMapId(), (map->getMapId() + 1) & 0xFFFFFF);
}

TEST_F(MapNode, LoadsTheSampleScene) {
    ASSERT_TRUE(map->loadConfig("sample"));
    EXPECT_EQ(map->getSceneName(), "samp");  // the tile layer's name replaces the scene's
    EXPECT_EQ(map->getMapSize(), engine::Size(768, 512));
    EXPECT_FLOAT_EQ(map->getDepthFactorX(), 200.0f / 768);
    EXPECT_FLOAT_EQ(map->getDepthFactorY(), 800.0f / 512);
    EXPECT_EQ(fu->isPopupNotify(), false);  // restored

    const SMapFile& f = map->getMapLayer()->getMapFile();
    ASSERT_EQ(f.m_vTiles.size(), 6u);
    EXPECT_EQ(f.m_nCols, 3);
    EXPECT_EQ(f.m_nRows, 2);
    for (auto& t : f.m_vTiles) {
        EXPECT_EQ(t->m_nWidth, 256) << t->m_strName;
        EXPECT_EQ(t->m_nHeight, 256) << t->m_strName;
    }
    EXPECT_NE(map->getMapLayer()->getMapFilePath().find("tests/map/data/sample.map"), std::string::npos);

    MyMapBlock* b = map->getMapBlock();
    EXPECT_EQ(b->getBlockWidth(), 38);
    EXPECT_EQ(b->getBlockHeight(), 25);
    EXPECT_EQ(map->getBlock(12, 5), 1);  // blocked and masked: blocked wins
    EXPECT_EQ(map->getBlock(3, 20), 2);
    EXPECT_EQ(map->getBlock(0, 0), 0);
    EXPECT_EQ(map->getBlock(22, 11), 0);                 // the room's door
    EXPECT_FLOAT_EQ(map->getBlockWeight(0, 0), 100.0f);  // five outside neighbours: (2*5)^2
    EXPECT_FLOAT_EQ(map->getBlockWeight(13, 5), 36.0f);  // the wall column: 3 neighbours
    EXPECT_EQ(map->getJump(35, 2), 7);
    EXPECT_EQ(map->getJump(1, 23), 9);
    EXPECT_EQ(MyMapJump::s_nJumpXUnit, 20);
    EXPECT_EQ(map->getMapJump()->getChildrenCount(), 3u);
    // Jump points are avoided by findNonblock.
    EXPECT_NE(map->findNonblock(35, 2, 0), Vec2(35, 2));
    EXPECT_EQ(map->findNonblock(34, 2, 0), Vec2(34, 2));
}

// A game ships its maps in packs: the four files of the scene as pack elements ("map/sample.*"),
// none of them on disk, load the same scene.
TEST_F(MapNode, LoadsTheSampleSceneFromThePacks) {
    testsupport::MemoryFileSource packs;
    for (const char* ext : {".map", ".mbk", ".mmk", ".mjp"})
        packs.files[std::string("map/sample") + ext] = testsupport::readFile(maptest::dataDir() + "sample" + ext);
    fu->setFileSource(&packs);
    mgr->setMapResPath("map/", savedTiles);
    const bool loaded = map->loadConfig("sample");
    fu->setFileSource(nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(map->getMapSize(), engine::Size(768, 512));
    EXPECT_EQ(map->getMapLayer()->getMapFile().m_vTiles.size(), 6u);
    EXPECT_EQ(map->getMapBlock()->getBlockWidth(), 38);
    EXPECT_EQ(map->getBlock(12, 5), 1);
    EXPECT_EQ(map->getBlock(3, 20), 2);  // the mask grid
    EXPECT_EQ(map->getJump(35, 2), 7);
}

TEST_F(MapNode, RoutesOnTheSampleScene) {
    ASSERT_TRUE(map->loadConfig("sample"));
    // From the left of the wall at column 12 to the right of it: the way goes over its top.
    Vec2 s(100, 100), e(400, 100);
    std::vector<Vec2> route;
    ASSERT_TRUE(map->getRoutePath(s, e, route));
    ASSERT_GE(route.size(), 2u);
    EXPECT_EQ(route.back(), Vec2(410, 110));  // centre of the end cell (20, 5)
    Vec2 prev = s;
    bool overTop = false;
    for (auto& p : route) {
        int gx = 0, gy = 0;
        map->pixelPos2GridPos(p, gx, gy);
        EXPECT_FALSE(map->getMapBlock()->isBlock(gx, gy));
        EXPECT_TRUE(map->_canOptimizePath(prev, p)) << p.x << "," << p.y;
        overTop |= gy >= 19;
        prev = p;
    }
    EXPECT_TRUE(overTop);
    // Into the room through its door.
    Vec2 s2(100, 220);
    ASSERT_TRUE(map->getRoutePath(s2, Vec2(550, 230), route));
    EXPECT_FALSE(route.empty());
}

TEST_F(MapNode, MissingFiles) {
    EXPECT_FALSE(map->loadConfig("nothing"));
    EXPECT_EQ(map->getSceneName(), "");

    std::string dir = maptest::tempDir();
    auto copy = [&](const char* from, const std::string& to) {
        std::ifstream in(maptest::dataDir() + from, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        maptest::writeFile(dir + to, ss.str());
    };
    copy("sample.map", "nombk.map");
    copy("sample.mmk", "nombk.mmk");
    copy("sample.mjp", "nombk.mjp");
    copy("sample.map", "nomjp.map");
    copy("sample.mbk", "nomjp.mbk");
    copy("sample.mmk", "nomjp.mmk");
    maptest::writeFile(dir + "short.map", "768 512 1 1 0 a.png ");
    copy("sample.mbk", "short.mbk");
    copy("sample.mmk", "short.mmk");
    fu->addSearchPath(dir);

    // Without the block grid the load fails, but the other files are read all the same.
    MyMap* m1 = MyMap::node();
    EXPECT_FALSE(m1->loadConfig("nombk"));
    EXPECT_EQ(m1->getMapSize(), engine::Size(768, 512));
    EXPECT_EQ(m1->getJump(35, 2), 7);
    EXPECT_TRUE(m1->getMapMask()->hasCells());
    // The jump points are optional.
    MyMap* m2 = MyMap::node();
    EXPECT_TRUE(m2->loadConfig("nomjp"));
    EXPECT_TRUE(m2->getMapJump()->getJumps().empty());
    // A .map file of 20 bytes or less fails; the map size becomes 0 x 0.
    MyMap* m3 = MyMap::node();
    EXPECT_FALSE(m3->loadConfig("short"));
    EXPECT_EQ(m3->getMapSize(), engine::Size(0, 0));
    EXPECT_EQ(m3->getSceneName(), "short");
    EXPECT_TRUE(m3->getMapBlock()->hasCells());
    fu->removeSearchPath(dir);
}

TEST_F(MapNode, Buildings) {
    ASSERT_TRUE(map->loadConfig("sample"));
    // house.obk is 3 x 2 with a hole at its (1, 1); house.omk marks (1, 0).
    EXPECT_EQ(map->addBuilding("house", 0, 0), 3);
    EXPECT_EQ(map->getBlock(0, 0), 1);
    EXPECT_EQ(map->getBlock(1, 1), 0);
    EXPECT_EQ(map->getBlock(2, 1), 1);
    EXPECT_EQ(map->getMapMask()->getBlock(1, 0), 1);
    EXPECT_EQ(map->addBuilding("house", 1, 0), 3);
    EXPECT_EQ(map->getMapBlock()->getBlock(1, 0), 2);
    EXPECT_EQ(map->removeBuilding("house", 0, 0), 3);
    EXPECT_EQ(map->getBlock(0, 0), 0);
    EXPECT_EQ(map->getMapBlock()->getBlock(1, 0), 1);
    EXPECT_EQ(map->removeBuilding("house", 1, 0), 3);
    EXPECT_EQ(map->removeBuilding("house", 1, 0), 3);  // again: nothing goes below 0
    EXPECT_EQ(map->getMapBlock()->getBlock(1, 0), 0);
    EXPECT_EQ(map->getMapMask()->getBlock(2, 0), 0);
    EXPECT_EQ(map->addBuilding("nothing", 0, 0), 0);

    // Script cell calls go to the right grid.
    map->addMask(5, 5);
    EXPECT_EQ(map->getBlock(5, 5), 2);
    map->addBlock(5, 5);
    EXPECT_EQ(map->getBlock(5, 5), 1);
    map->removeBlock(5, 5);
    map->removeMask(5, 5);
    EXPECT_EQ(map->getBlock(5, 5), 0);
    EXPECT_TRUE(map->isBlockRect(11, 0, 2, 2));
    EXPECT_FALSE(map->isBlockRect(0, 0, 2, 2));
}

TEST_F(MapNode, JumpPointsEditAndRoundTrip) {
    MyMapJump* j = map->getMapJump();
    map->addJump(2, 3, 2, 2, 5);  // (2,3) (3,3) (2,4) (3,4)
    map->addJump(3, 4, 1, 1, 6);  // takes the new id only
    map->addJump(0, 0, 0, 5, 9);  // nothing
    EXPECT_EQ(j->getJumps().size(), 4u);
    EXPECT_EQ(j->getChildrenCount(), 4u);
    EXPECT_EQ(map->getJump(3, 4), 6);
    EXPECT_EQ(j->getJumps().at(SMapPoint{2, 4})->getPosition(), Vec2(40, 80));
    map->removeJump(2, 3, 6);  // wrong id: stays
    EXPECT_EQ(map->getJump(2, 3), 5);
    map->removeJump(2, 3, -1);  // any id
    EXPECT_EQ(map->getJump(2, 3), -1);
    map->addJump(-4, 7, 1, 1, 6);
    map->removeJumpID(5);
    EXPECT_EQ(j->getJumps().size(), 2u);
    EXPECT_EQ(j->getChildrenCount(), 2u);

    std::string dir = maptest::tempDir();
    std::string path = dir + "round.mjp";
    ASSERT_TRUE(j->save(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "2\n6 -4 7\n6 3 4");  // key order: x, then y; no trailing newline
    EXPECT_FALSE(j->save(nullptr));
    EXPECT_FALSE(j->save((dir + "no/such/dir.mjp").c_str()));

    MyMap* other = MyMap::node();
    other->addJump(1, 1, 1, 1, 1);
    EXPECT_FALSE(other->getMapJump()->initWithFile(nullptr, 20, 20));
    EXPECT_FALSE(other->getMapJump()->initWithFile("nothing-here.mjp", 20, 20));
    EXPECT_EQ(other->getJump(1, 1), 1);  // left alone
    ASSERT_TRUE(other->getMapJump()->initWithFile(path.c_str(), 16, 32));
    EXPECT_EQ(other->getJump(1, 1), -1);
    EXPECT_EQ(other->getJump(-4, 7), 6);
    EXPECT_EQ(other->getJump(3, 4), 6);
    EXPECT_EQ(other->getMapJump()->getJumps().at(SMapPoint{3, 4})->getPosition(), Vec2(48, 128));
    EXPECT_EQ(MyMapJump::s_nJumpYUnit, 32);
    MyMapJump::s_nJumpXUnit = MyMapJump::s_nJumpYUnit = 20;
}

}  // namespace
