// The map file formats: .map tile descriptions, grid and stamp headers, .mjp jump points.
#include <gtest/gtest.h>

#include "base/Log.h"
#include "map/MyMapFile.h"

namespace {

using namespace std::string_literals;

bool parse(const std::string& text, SMapFile& f, std::string& lay) {
    return MyMapParseMapData(text.data(), static_cast<int>(text.size()), f, lay);
}

TEST(MapFile, TwoByTwoTilesDeriveAbuttingSizes) {
    // Uneven tiles: column 0 is 200 wide, column 1 is 300; row 0 is 100 high, row 1 is 156.
    SMapFile f;
    std::string lay;
    ASSERT_TRUE(
        parse("500 256\n100 206 0 lay_0000.png\n350 206 1 lay_0001.png\n"
              "100 78 2 lay_0100.png\n350 78 3 lay_0101.png\n",
              f, lay));
    EXPECT_EQ(f.m_nWidth, 500);
    EXPECT_EQ(f.m_nHeight, 256);
    EXPECT_EQ(f.m_nCols, 2);
    EXPECT_EQ(f.m_nRows, 2);
    EXPECT_EQ(f.m_nCellCount, 4);
    EXPECT_EQ(lay, "lay_");
    struct {
        int i, w, h, row, col;
    } want[] = {{0, 200, 100, 0, 0}, {1, 300, 100, 0, 1}, {2, 200, 156, 1, 0}, {3, 300, 156, 1, 1}};
    for (auto& w : want) {
        const SMapTile& t = *f.m_vTiles[w.i];
        EXPECT_EQ(t.m_nWidth, w.w) << w.i;
        EXPECT_EQ(t.m_nHeight, w.h) << w.i;
        EXPECT_EQ(t.m_nRow, w.row) << w.i;
        EXPECT_EQ(t.m_nCol, w.col) << w.i;
        EXPECT_EQ(t.m_nZ, w.i);
        EXPECT_EQ(t.m_nLoadState, 0);
    }
    EXPECT_EQ(f.m_NameIndex.at("lay_0101.png"), 3);
    EXPECT_EQ(f.tileAt(1, 0), f.m_vTiles[2].get());
}

TEST(MapFile, SeparatorsAndTheLostLastToken) {
    SMapFile f;
    std::string lay = "keep";
    // NUL and CR count as separators, runs of them as one; the layer name is kept when set.
    std::string text = "256 256\r\n\r\n128"s + "\0\0 128 0 abcd0000.png \n"s;
    ASSERT_TRUE(parse(text, f, lay));
    EXPECT_EQ(f.m_vTiles.size(), 1u);
    EXPECT_EQ(lay, "keep");

    // The second tile's name runs to the end of the file without separator: it is lost, and
    // what is left (one tile, 1 x 1) is still a complete rectangle.
    SMapFile g;
    std::string lay2;
    ASSERT_TRUE(parse("512 256 128 128 0 abcd0000.png 384 128 0 abcd0001.png", g, lay2));
    EXPECT_EQ(g.m_vTiles.size(), 1u);
    EXPECT_EQ(g.m_nCols, 1);

    // Tabs are not separators: "128\t128" is one token, atoi reads 128, and the record shifts.
    SMapFile h;
    std::string lay3;
    EXPECT_FALSE(parse("256 256 128\t128 0 abcd0000.png x ", h, lay3));
}

TEST(MapFile, NoTilesGivesAnEmptyRectangle) {
    SMapFile f;
    std::string lay;
    ASSERT_TRUE(parse("6400 3200                      \n", f, lay));
    EXPECT_EQ(f.m_nCols, 0);
    EXPECT_EQ(f.m_nRows, 0);
    EXPECT_EQ(f.m_nCellCount, 0);
    EXPECT_TRUE(lay.empty());
}

TEST(MapFile, RejectsWhatTileStreamingCannotUse) {
    struct Case {
        const char* why;
        const char* text;
        const char* log;
    } cases[] = {
        {"name too short", "512 256 128 128 0 a00.png ", "no row and column digits"},
        {"letters for digits", "512 256 128 128 0 abcdxx00.png ", "no row and column digits"},
        {"row 40", "512 256 128 128 0 abcd4000.png ", "rows and columns stay below 40"},
        {"column 41", "512 256 128 128 0 abcd0041.png ", "rows and columns stay below 40"},
        {"missing tile", "512 512 128 384 0 abcd0000.png 384 384 0 abcd0001.png 128 128 0 abcd0100.png ",
         "tile records for 2 rows x 2 columns"},
        {"column order", "512 256 384 128 0 abcd0001.png 128 128 0 abcd0000.png ", "belongs to row 0, column 0"},
        {"duplicate", "512 256 128 128 0 abcd0000.png 128 128 0 abcd0000.png ", "tile records for 1 rows x 1 columns"},
        // Edges and visible extents (centre +- half the size) must stay in 32 bits.
        {"centre at the int limit", "512 256 2147483647 128 0 abcd0000.png ",
         "tile \"abcd0000.png\" has its centre at (2147483647, 128)"},
        {"centre below the limit", "512 256 128 -16777217 0 abcd0000.png ", "both stay within 16777216"},
        {"derived width too wide", "512 256 10000000 128 0 abcd0000.png ", "is 20000000 x 256"},
    };
    for (auto& c : cases) {
        engine::LogCapture cap;
        SMapFile f;
        f.m_nWidth = 77;  // left alone on failure
        std::string lay;
        EXPECT_FALSE(parse(c.text, f, lay)) << c.why;
        EXPECT_EQ(f.m_nWidth, 77) << c.why;
        EXPECT_TRUE(lay.empty()) << c.why;
        EXPECT_TRUE(cap.contains(c.log)) << c.why << ": " << cap.text();
    }
}

TEST(MapFile, GridHeaderMustMatchTheBytes) {
    int w = 0, h = 0;
    std::vector<int8_t> cells;
    const uint8_t ok[] = {3, 0, 2, 0, 1, 0, 0, 0, 0xFF, 5, 9};  // one spare byte is fine
    ASSERT_TRUE(MyMapParseGrid(ok, sizeof ok, w, h, cells, "t"));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[4], -1);  // signed bytes
    EXPECT_EQ(cells[5], 5);

    engine::LogCapture cap;
    EXPECT_FALSE(MyMapParseGrid(ok, 9, w, h, cells, "short.mbk"));
    EXPECT_TRUE(cap.contains("short.mbk: 3 x 2 cells need 10 bytes, the file has 9")) << cap.text();
    EXPECT_FALSE(MyMapParseGrid(ok, 3, w, h, cells, "tiny"));
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0};  // the largest header counts in 64 bits
    EXPECT_FALSE(MyMapParseGrid(huge, sizeof huge, w, h, cells, "huge.mbk"));
    EXPECT_TRUE(cap.contains("huge.mbk: 65535 x 65535 cells need 4294836229 bytes, the file has 5")) << cap.text();
    const uint8_t empty[] = {0, 0, 5, 0};  // 0 x 5: no cells
    ASSERT_TRUE(MyMapParseGrid(empty, 4, w, h, cells, "t"));
    EXPECT_TRUE(cells.empty());
}

TEST(MapFile, JumpPointCounts) {
    struct Case {
        std::string text;
        std::vector<int> want;
    } cases[] = {
        {"5\n1 2 3\n4 5 6\n7 8", {1, 2, 3, 4, 5, 6}},  // N = 5, two complete triples
        {"1 1 2 3 4 5 6 7 8 9", {1, 2, 3}},            // N = 1, three triples
        {"2 9 1 1 8 2 2", {9, 1, 1, 8, 2, 2}},         // last number without separator
        {"0 1 2 3", {}},
        {"-3 1 2 3", {}},
        {"1", {}},  // one byte
        {"", {}},
        {"2\0"
         "1 2 3\r\n4\t5 6 7"s,
         {1, 2, 3, 4, 6, 7}},  // "4\t5" reads as 4
    };
    for (auto& c : cases) {
        auto pts = MyMapParseJumps(c.text.data(), c.text.size());
        std::vector<int> got;
        for (auto& p : pts) {
            got.push_back(p.id);
            got.push_back(p.x);
            got.push_back(p.y);
        }
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(MapFile, JumpTextForm) {
    EXPECT_EQ(MyMapFormatJumps({}), "0");
    EXPECT_EQ(MyMapFormatJumps({{7, 1, 2}, {-1, 3, 4}}), "2\n7 1 2\n-1 3 4");
    std::string t = MyMapFormatJumps({{7, 1, 2}, {9, 30, 40}});
    auto back = MyMapParseJumps(t.data(), t.size());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].id, 9);
    EXPECT_EQ(back[1].y, 40);  // the last number has no separator after it and still counts
}

}  // namespace
