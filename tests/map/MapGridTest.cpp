// Block and mask grid cells: counters, edges, rectangles, weights, building stamps.
#include <gtest/gtest.h>

#include "MapTestUtil.h"
#include "base/Log.h"
#include "map/MyMapGrid.h"
#include "map/MyMapSceneManager.h"
#include "platform/FileUtils.h"

namespace {

using maptest::gridBytes;

MyMapGrid grid(int w, int h, const std::vector<int>& cells) {
    MyMapGrid g;
    std::string b = gridBytes(w, h, cells);
    EXPECT_TRUE(g.initWithData(reinterpret_cast<const uint8_t*>(b.data()), b.size(), 20, 20));
    return g;
}

TEST(MapGrid, EmptyGridAnswersAsUnloaded) {
    MyMapGrid g;
    EXPECT_FALSE(g.isBlock(0, 0));
    EXPECT_FALSE(g.isBlock(-5, 3));
    EXPECT_EQ(g.getBlock(0, 0), -1);
    EXPECT_FALSE(g.isBlockRect(0, 0, 1, 1));
    EXPECT_EQ(g.getBlockWeight(0, 0), 0);
    g.addBlock(0, 0);  // ignored
    EXPECT_FALSE(g.hasCells());
    EXPECT_EQ(g.getBlockXUnit(), 20);
    const uint8_t stamp[] = {1, 0, 1, 0, 1};
    EXPECT_FALSE(g.stampData(stamp, sizeof stamp, 0, 0, true));
}

TEST(MapGrid, CellsRowsAndEdges) {
    // 3 x 2, row 0 first (the bottom row).
    MyMapGrid g = grid(3, 2, {0, 1, 0, 0, 0, 2});
    EXPECT_FALSE(g.isBlock(0, 0));
    EXPECT_TRUE(g.isBlock(1, 0));
    EXPECT_TRUE(g.isBlock(2, 1));
    EXPECT_EQ(g.getBlock(2, 1), 2);
    EXPECT_EQ(g.getBlock(3, 0), -1);
    for (auto c : {std::pair<int, int>{-1, 0}, {0, -1}, {3, 0}, {0, 2}}) EXPECT_TRUE(g.isBlock(c.first, c.second));
    // The last column is read as a cell, but a 1 x 1 rectangle there counts as blocked.
    EXPECT_FALSE(g.isBlock(2, 0));
    EXPECT_TRUE(g.isBlockRect(2, 0, 1, 1));
}

TEST(MapGrid, BlockRectangles) {
    // 5 x 4, one blocked cell at (2, 1).
    std::vector<int> cells(20, 0);
    cells[1 * 5 + 2] = 1;
    MyMapGrid g = grid(5, 4, cells);
    struct {
        int x, y, w, h;
        bool want;
    } cases[] = {
        {0, 0, 2, 2, false}, {0, 0, 3, 2, true},  {2, 1, 1, 1, true},          {3, 0, 1, 3, false},
        {0, 0, 4, 1, false}, {0, 0, 5, 1, true},  {0, 0, 1, 4, true},   // reaching the edge
        {-1, 0, 1, 1, true}, {0, 4, 1, 1, true},  {1, 1, 0, 1, false},  // w 0: no cells tested
        {2, 1, 1, 0, false}, {1, 0, -3, 1, true}, {1, 1, 2147483647, 1, true},
    };
    for (auto& c : cases)
        EXPECT_EQ(g.isBlockRect(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y << " " << c.w << "x" << c.h;
}

TEST(MapGrid, NeighbourWeights) {
    MyMapGrid g = grid(4, 4, std::vector<int>(16, 0));
    EXPECT_EQ(g.getBlockWeight(0, 0), 5);  // five neighbours lie outside
    EXPECT_EQ(g.getBlockWeight(1, 0), 3);
    EXPECT_EQ(g.getBlockWeight(1, 1), 0);
    g.addBlock(2, 2);
    g.addBlock(0, 1);
    EXPECT_EQ(g.getBlockWeight(1, 1), 2);
    EXPECT_EQ(g.getBlockWeight(-1, -1), 7);  // all outside but (0, 0)
}

TEST(MapGrid, CountersSaturateAndNeverGoNegative) {
    MyMapGrid g = grid(2, 1, {126, -3});
    g.addBlock(0, 0);
    g.addBlock(0, 0);  // stays at 127 instead of wrapping to -128 ("free")
    EXPECT_EQ(g.getBlock(0, 0), 127);
    EXPECT_TRUE(g.isBlock(0, 0));
    EXPECT_FALSE(g.isBlock(1, 0));  // negative counters from the file are free
    g.removeBlock(1, 0);
    EXPECT_EQ(g.getBlock(1, 0), 0);
    g.addBlock(1, 0);
    g.addBlock(5, 0);  // outside: ignored
    EXPECT_EQ(g.getBlock(1, 0), 1);
    g.removeBlock(1, 0);
    g.removeBlock(1, 0);
    EXPECT_EQ(g.getBlock(1, 0), 0);
}

TEST(MapGrid, StampsClipToTheGridAndRemoveSafely) {
    MyMapGrid g = grid(4, 3, std::vector<int>(12, 0));
    // 2 x 2 stamp with a hole at its (1, 1); placed at (3, 2) only its (0, 0) lands inside.
    std::string s = gridBytes(2, 2, {1, 1, 1, 0});
    auto data = reinterpret_cast<const uint8_t*>(s.data());
    ASSERT_TRUE(g.stampData(data, s.size(), 3, 2, true));
    int blocked = 0;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) blocked += g.isBlock(x, y);
    EXPECT_EQ(blocked, 1);
    EXPECT_EQ(g.getBlock(3, 2), 1);
    // Overlapping stamps count; removing one leaves the other; removing twice stops at 0.
    ASSERT_TRUE(g.stampData(data, s.size(), 0, 0, true));
    ASSERT_TRUE(g.stampData(data, s.size(), 1, 0, true));
    EXPECT_EQ(g.getBlock(1, 0), 2);
    EXPECT_EQ(g.getBlock(1, 1), 1);  // hole of the second stamp, corner of the first
    ASSERT_TRUE(g.stampData(data, s.size(), 1, 0, false));
    ASSERT_TRUE(g.stampData(data, s.size(), 1, 0, false));
    EXPECT_EQ(g.getBlock(1, 0), 0);
    EXPECT_EQ(g.getBlock(0, 0), 1);
    EXPECT_EQ(g.getBlock(2, 0), 0);
    // Far outside, with coordinates near the int limits: nothing changes, no overflow.
    ASSERT_TRUE(g.stampData(data, s.size(), 2147483647, -2147483647 - 1, true));
    // A stamp shorter than its header is rejected.
    engine::LogCapture cap;
    EXPECT_FALSE(g.stampData(data, s.size() - 1, 0, 0, true, "bad.obk"));
    EXPECT_TRUE(cap.contains("bad.obk")) << cap.text();
    // Height 0 stamps nothing but counts as applied.
    std::string flat = gridBytes(3, 0, {});
    EXPECT_TRUE(g.stampData(reinterpret_cast<const uint8_t*>(flat.data()), flat.size(), 0, 0, true));
}

TEST(MapGrid, FilesThroughTheFileUtility) {
    std::string dir = maptest::tempDir();
    maptest::writeFile(dir + "g.mbk", gridBytes(2, 2, {0, 1, 1, 0}));
    maptest::writeFile(dir + "short.mbk", gridBytes(2, 2, {0, 1, 1}));
    maptest::writeFile(dir + "b.obk", gridBytes(1, 1, {5}));
    engine::FileUtils::getInstance()->addSearchPath(dir);

    MyMapGrid g;
    EXPECT_FALSE(g.initWithFile(nullptr, 20, 20));
    EXPECT_FALSE(g.initWithFile("nothing.mbk", 20, 20));
    ASSERT_TRUE(g.initWithFile("g.mbk", 16, 24));
    EXPECT_EQ(g.getBlockYUnit(), 24);
    EXPECT_FALSE(g.initWithFile("short.mbk", 20, 20));  // rejected, grid unchanged
    EXPECT_EQ(g.getBlockWidth(), 2);
    EXPECT_EQ(g.getBlockXUnit(), 16);
    EXPECT_TRUE(g.addBuilding("b.obk", 0, 0));
    EXPECT_EQ(g.getBlock(0, 0), 1);
    EXPECT_TRUE(g.removeBuilding("b.obk", 0, 0));
    EXPECT_FALSE(g.addBuilding("missing.obk", 0, 0));
    engine::FileUtils::getInstance()->removeSearchPath(dir);
}

TEST(MapGrid, PixelsToCells) {
    MyMapGrid g;
    g.initEmpty(10, 5, 20, 30);
    int gx = -7, gy = -7;
    EXPECT_TRUE(g.realPos2GridPos(engine::Vec2(39.9f, 149.0f), gx, gy));
    EXPECT_EQ(gx, 1);
    EXPECT_EQ(gy, 4);
    // Truncation toward zero: a little left of the map still reads as column 0.
    EXPECT_TRUE(g.realPos2GridPos(engine::Vec2(-19.0f, 0), gx, gy));
    EXPECT_EQ(gx, 0);
    gx = gy = -7;
    EXPECT_FALSE(g.realPos2GridPos(engine::Vec2(200, 0), gx, gy));
    EXPECT_FALSE(g.realPos2GridPos(engine::Vec2(1e30f, 0), gx, gy));
    EXPECT_FALSE(g.realPos2GridPos(engine::Vec2(NAN, 0), gx, gy));
    EXPECT_EQ(gx, -7);  // untouched

    MyMapSceneManager* m = MyMapSceneManager::sharedManager();
    m->pixelPos2GridPos(engine::Vec2(-25, 59.99f), gx, gy);
    EXPECT_EQ(gx, -1);
    EXPECT_EQ(gy, 2);
    EXPECT_EQ(m->gridPos2PixelPos(2, -1), engine::Vec2(50, -30));
    EXPECT_EQ(m->gridPos2PixelPos(0, 0), engine::Vec2(10, 10));
    g.addBlock(0, 0);
    EXPECT_FALSE(g.isNonblockGrid(engine::Vec2(5, 5)));
    EXPECT_TRUE(g.isNonblockGrid(engine::Vec2(25, 5)));
}

}  // namespace
