// Directions, the route search, smoothing, loop removal and the reachable-cell helpers.
//
// [SECTION] directions
// [SECTION] the search
// [SECTION] reachable cells
#include <gtest/gtest.h>

#include <cmath>

#include <random>
#include <utility>

#include "MapTestUtil.h"
#include "RouteReference.h"
#include "map/MyMapDefine.h"
#include "map/MyMapPathFinder.h"
#include "map/MyMapSceneManager.h"

namespace {

using engine::Vec2;
using maptest::drawGrid;

// Cell centres with 20-pixel cells.
Vec2 C(int x, int y) { return Vec2(x * 20 + 10.0f, y * 20 + 10.0f); }

std::string str(const std::vector<Vec2>& r) {
    std::string s;
    for (auto& p : r)
        s += "(" + std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)) + ")";
    return s;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] directions

TEST(MapDirections, VectorToDirection) {
    struct {
        float dx, dy;
        int want;
    } cases[] = {
        {1, 0, 7},
        {2, 1, 7},
        {1, 2, 6},
        {0, 0, 5},
        // the unit steps map to their own numbers
        {1, -1, 0},
        {0, -1, 1},
        {-1, -1, 2},
        {-1, 0, 3},
        {-1, 1, 4},
        {0, 1, 5},
        {1, 1, 6},
    };
    for (auto& c : cases) EXPECT_EQ(RouteCalc2Dir(c.dx, c.dy), c.want) << c.dx << "," << c.dy;

    // The uneven sectors, by the ordinary angle counter-clockwise from +x.
    struct {
        float deg;
        int want;
    } angles[] = {
        {-5.5f, 7},  {39.2f, 7},  {39.4f, 6},  {84.1f, 6},   {84.4f, 5},   {118.1f, 5}, {118.4f, 4}, {163.1f, 4},
        {163.4f, 3}, {208.1f, 3}, {208.3f, 2}, {-107.0f, 2}, {-106.7f, 1}, {-62.0f, 1}, {-61.7f, 0}, {-5.8f, 0},
    };
    for (auto& a : angles) {
        float r = a.deg * 3.14159265f / 180.0f;
        EXPECT_EQ(RouteCalc2Dir(100.0f * std::cos(r), 100.0f * std::sin(r)), a.want) << a.deg;
    }

    // A direction without a number (a script's NaN coordinate) still gives one of the eight
    // (the sanitizer builds stop on the signed overflow it once caused).
    const float nan = std::nanf("");
    for (auto [dx, dy] : {std::pair{nan, 0.0f}, {0.0f, nan}, {nan, nan}}) {
        int d = RouteCalc2Dir(dx, dy);
        EXPECT_TRUE(d >= 0 && d <= 7) << d;
    }
}

TEST(MapDirections, SectorsSignsAndLists) {
    EXPECT_EQ(RouteCalc2Dir(30), 0);
    EXPECT_EQ(RouteCalc2Dir(29), 7);
    EXPECT_EQ(RouteCalc2Dir(0), 0);
    EXPECT_EQ(RouteCalc2Dir(2), 1);
    EXPECT_EQ(RouteCalc2Dir(-7), -1);  // C remainder and division keep the sign

    EXPECT_EQ(Route2Dir(5, -9), 0);
    EXPECT_EQ(Route2Dir(0, -1), 1);
    EXPECT_EQ(Route2Dir(-3, 0), 3);
    EXPECT_EQ(Route2Dir(0, 2), 5);
    EXPECT_EQ(Route2Dir(4, 4), 6);
    EXPECT_EQ(Route2Dir(0, 0), -1);

    EXPECT_EQ(GetRouteDelta(4)[0], -1);
    EXPECT_EQ(GetRouteDelta(4)[1], 1);
    EXPECT_EQ(GetRouteDelta(-1)[0], 0);

    const int end2[] = {6, 5, 7, 4, 0, 3, 1, 2};
    const int scope6[] = {6, 7, 0, 1, 2, 3, 4, 5};
    const int end0[] = {4, 3, 5, 2, 6, 1, 7, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Dir2RouteEnd(2)[i], end2[i]);
        EXPECT_EQ(Dir2RouteScope(6)[i], scope6[i]);
        EXPECT_EQ(Dir2RouteEnd(-3)[i], end0[i]);  // outside 1..7 counts as 0
        EXPECT_EQ(Dir2RouteEnd(8)[i], end0[i]);
        EXPECT_EQ(Dir2RouteScope(9)[i], i);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the search

struct Finder {
    MyMapGrid grid;
    MyMapPathFinder pf;
    std::vector<std::pair<int, int>> opened;
    explicit Finder(const std::vector<std::string>& rows) {
        drawGrid(grid, rows);
        pf.setGrid(&grid);
    }
    // The cells the first expansion (of the start cell) put on the open list, in order.
    std::vector<std::pair<int, int>> firstExpansion(Vec2 start, Vec2 end) {
        std::vector<std::pair<int, int>> out;
        int expanded = 0;
        pf.setTrace([&](int kind, int x, int y) {
            if (kind == 1) ++expanded;
            else if (expanded == 1) out.emplace_back(x, y);
        });
        std::vector<Vec2> route;
        pf._getRoutePath(start, end, route);
        pf.setTrace(nullptr);
        return out;
    }
};

std::vector<std::string> open(int w, int h) { return std::vector<std::string>(h, std::string(w, '.')); }

TEST(MapRoute, NeighbourOrderTowardTheTarget) {
    using Cells = std::vector<std::pair<int, int>>;
    // On an open grid the straight line from (5, 5) to (8, 3) is free; a block at (7, 4) between
    // them keeps the target out of a straight line.
    auto rows = open(12, 12);
    rows[11 - 4][7] = '#';  // (7, 4)
    {
        // Target at (+3, -2): down-right, then right (before up), then down (before left), then up-left.
        Finder f(rows);
        EXPECT_EQ(f.firstExpansion(C(5, 5), C(8, 3)), (Cells{{6, 4}, {6, 5}, {5, 4}, {4, 6}}));
    }
    {
        // Right blocked: the diagonal is cut off at the corner too; up and down remain.
        auto r = rows;
        r[11 - 5][6] = '#';
        Finder f(r);
        EXPECT_EQ(f.firstExpansion(C(5, 5), C(8, 3)), (Cells{{5, 6}, {5, 4}, {4, 6}}));
        // Down blocked as well: the second pair falls back to left.
        r[11 - 4][5] = '#';
        Finder g(r);
        EXPECT_EQ(g.firstExpansion(C(5, 5), C(8, 3)), (Cells{{5, 6}, {4, 5}, {4, 6}}));
    }
    {
        // Target straight to the right: only the four straight neighbours (right, up, down, left).
        auto r = open(12, 12);
        r[11 - 5][7] = '#';
        Finder f(r);
        EXPECT_EQ(f.firstExpansion(C(5, 5), C(9, 5)), (Cells{{6, 5}, {5, 6}, {5, 4}, {4, 5}}));
    }
}

TEST(MapDirections, WholeCellDifferencesMatchTheFormulaBitForBit) {
    for (int dy = -300; dy <= 300; ++dy)
        for (int dx = -300; dx <= 300; ++dx)
            ASSERT_EQ(RouteCalc2DirInt(dx, dy), RouteCalc2Dir(static_cast<float>(dx), static_cast<float>(dy)))
                << dx << "," << dy;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> d(-70000, 70000);
    for (int i = 0; i < 200000; ++i) {
        int dx = d(rng), dy = d(rng);
        ASSERT_EQ(RouteCalc2DirInt(dx, dy), RouteCalc2Dir(static_cast<float>(dx), static_cast<float>(dy)))
            << dx << "," << dy;
    }
}

// The search keeps to the plain record-by-record search point for point, on open and crowded
// grids, with and without a limit window, and searching again after the grid changed.
TEST(MapRoute, FastSearchMatchesThePlainSearch) {
    std::mt19937 rng(11);
    int compared = 0, fallbacks = 0;
    for (int pct : {0, 12, 25, 38}) {
        MyMapGrid g;
        g.initEmpty(48, 40, 20, 20);
        std::uniform_int_distribution<int> cell(0, 99), gx(0, 47), gy(0, 39);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x)
                if (cell(rng) < pct) g.addBlock(x, y);
        MyMapPathFinder pf;
        pf.setGrid(&g);
        for (int q = 0; q < 400; ++q) {
            if (q == 200) g.addBlock(gx(rng), gy(rng));  // the finder must see the change
            int sx = gx(rng), sy = gy(rng), ex = gx(rng), ey = gy(rng);
            if (g.isBlock(sx, sy) || g.isBlock(ex, ey) || (sx == ex && sy == ey)) continue;
            const bool limited = q % 3 == 0;
            int x0 = 0, y0 = 0, x1 = 48, y1 = 40;
            engine::Rect limit(0, 0, 0, 0);
            if (limited) {  // a window round both cells, bounds found as the finder finds them
                const int lx = std::max(0, std::min(sx, ex) - 3), ly = std::max(0, std::min(sy, ey) - 3);
                limit = engine::Rect(lx * 20.0f, ly * 20.0f, (std::max(sx, ex) + 4 - lx) * 20.0f,
                                     (std::max(sy, ey) + 4 - ly) * 20.0f);
                g.realPos2GridPos(limit.origin, x0, y0);
                g.realPos2GridPos(Vec2(limit.getMaxX(), limit.getMaxY()), x1, y1);
            }
            Vec2 s = C(sx, sy);
            std::vector<Vec2> got, want;
            ASSERT_TRUE(pf._getRoutePath(s, C(ex, ey), got, limited ? &limit : nullptr));
            if (pf._canOptimizePath(C(sx, sy), C(ex, ey))) continue;  // straight: no search ran
            const bool found = maptest::referenceRoute(g, pf, sx, sy, ex, ey, x0, y0, x1, y1, want);
            if (found) {
                EXPECT_FALSE(pf.getLastFallback());
                EXPECT_EQ(str(got), str(want)) << sx << "," << sy << " -> " << ex << "," << ey << " at " << pct << "%";
                ++compared;
            } else if (!got.empty()) {
                EXPECT_TRUE(pf.getLastFallback());
                EXPECT_EQ(str({got.back()}), str({C(ex, ey)}));
                ++fallbacks;
            }
        }
    }
    EXPECT_GT(compared, 500);
    EXPECT_GT(fallbacks, 0);
}

// A start whose way out the directed search does not take: it gives up after a few cells,
// although the end is reachable (and the way back is found). The complete search takes over.
TEST(MapRoute, PocketedStartStillFindsItsWay) {
    Finder f({
        "...#.#...#.#",
        ".........#..",
        "..##...##.#.",
        "...S##.#.#..",
        ".##.#...##.#",
        "..###...#...",
        "........#.##",
        "..#........E",
    });
    std::vector<Vec2> plain;
    ASSERT_FALSE(maptest::referenceRoute(f.grid, f.pf, 3, 4, 11, 0, 0, 0, 12, 8, plain));
    std::vector<Vec2> route;
    Vec2 s(70, 90);
    ASSERT_TRUE(f.pf.getRoutePath(s, Vec2(230, 10), route));
    EXPECT_TRUE(f.pf.getLastFallback());
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(str({route.back()}), "(230,10)");
    // Each leg of the route is walkable in a straight line.
    Vec2 from = s;
    for (const Vec2& p : route) {
        EXPECT_TRUE(f.pf._canOptimizePath(from, p)) << str({from}) << " -> " << str({p});
        from = p;
    }
    // The way back is the directed search's own.
    Vec2 back(230, 10);
    std::vector<Vec2> reverse, want;
    ASSERT_TRUE(f.pf._getRoutePath(back, Vec2(70, 90), reverse));
    EXPECT_FALSE(f.pf.getLastFallback());
    ASSERT_TRUE(maptest::referenceRoute(f.grid, f.pf, 11, 0, 3, 4, 0, 0, 12, 8, want));
    EXPECT_EQ(str(reverse), str(want));
    // Walled in for real: still an empty route, now meaning no way.
    f.grid.addBlock(3, 3);
    f.grid.addBlock(2, 4);
    f.grid.addBlock(2, 5);
    f.grid.addBlock(3, 5);
    f.grid.addBlock(4, 5);
    s = Vec2(70, 90);
    ASSERT_TRUE(f.pf.getRoutePath(s, Vec2(230, 10), route));
    EXPECT_TRUE(route.empty());
}

TEST(MapRoute, RefusalsLeaveTheRouteAlone) {
    Finder f({
        "....",
        ".##.",
        "....",
    });
    std::vector<Vec2> route{Vec2(1, 2)};
    Vec2 s = C(0, 0);
    EXPECT_FALSE(f.pf.getRoutePath(s, Vec2(15, 12), route));  // same cell
    EXPECT_FALSE(f.pf.getRoutePath(s, C(1, 1), route));       // blocked end
    EXPECT_FALSE(f.pf.getRoutePath(s, C(9, 0), route));       // end outside
    Vec2 out(-30, 10);
    EXPECT_FALSE(f.pf.getRoutePath(out, C(3, 0), route));        // start outside
    engine::Rect limit(40, 0, 40, 60);                           // cells x 2..3 only
    EXPECT_FALSE(f.pf.getRoutePath(s, C(3, 2), route, &limit));  // start outside the window
    ASSERT_EQ(route.size(), 1u);
    EXPECT_EQ(route[0], Vec2(1, 2));
    MyMapPathFinder none;
    EXPECT_FALSE(none.getRoutePath(s, C(3, 2), route));
}

TEST(MapRoute, StraightLineGivesTheEndCentre) {
    Finder f(open(10, 10));
    std::vector<Vec2> route;
    Vec2 s(13, 17);
    ASSERT_TRUE(f.pf.getRoutePath(s, Vec2(171, 95), route));
    EXPECT_EQ(str(route), "(170,90)");
    EXPECT_EQ(f.pf.getLastExpanded(), 0);  // no search needed
}

TEST(MapRoute, StepsOutOfABlockedStart) {
    Finder f({
        "..........",
        "..#.......",
        "..#.......",
    });
    std::vector<Vec2> route;
    // (58, 30) lies in the blocked cell (2, 1); 5 pixels toward the end is cell (3, 1).
    Vec2 s(58, 30);
    ASSERT_TRUE(f.pf.getRoutePath(s, C(8, 1), route));
    EXPECT_EQ(s, Vec2(60, 30));  // clamped into the cell it stepped to
    EXPECT_EQ(str(route), "(170,30)");

    // Deep inside a wall no step of 5 pixels gets out.
    Finder g({
        "#####.",
        "#####.",
        "#####.",
    });
    Vec2 t(50, 30);
    EXPECT_FALSE(g.pf.getRoutePath(t, C(5, 1), route));
    EXPECT_EQ(t, Vec2(50, 30));
}

TEST(MapRoute, EnclosedEndSearchesAndFindsNothing) {
    Finder f({
        ".......",
        "....###",
        "....#..",
        "....###",
        ".......",
    });
    std::vector<Vec2> route{Vec2(1, 1)};
    Vec2 s = C(0, 2);
    ASSERT_TRUE(f.pf.getRoutePath(s, C(5, 2), route));
    EXPECT_TRUE(route.empty());
    EXPECT_GT(f.pf.getLastExpanded(), 20);
    // A limit window that excludes the way round gives the same answer on an open end.
    Finder g({
        "..#..",
        "..#..",
        ".....",
    });
    engine::Rect limit(0, 20, 100, 40);  // rows 1..2 only: the gap in row 0 is outside
    s = C(0, 2);
    ASSERT_TRUE(g.pf.getRoutePath(s, C(4, 2), route, &limit));
    EXPECT_TRUE(route.empty());
    ASSERT_TRUE(g.pf.getRoutePath(s, C(4, 2), route));
    EXPECT_FALSE(route.empty());
}

TEST(MapRoute, CorridorsGiveTheirTurnPoints) {
    // An L-shaped corridor: the only way turns once, at (8, 1); fewer than three turn points
    // are not smoothed.
    std::vector<std::string> L(12, std::string(12, '#'));
    for (int x = 1; x <= 8; ++x) L[11 - 1][x] = '.';
    for (int y = 1; y <= 8; ++y) L[11 - y][8] = '.';
    Finder f(L);
    std::vector<Vec2> route;
    Vec2 s = C(1, 1);
    ASSERT_TRUE(f.pf.getRoutePath(s, C(8, 8), route));
    EXPECT_EQ(str(route), str({C(8, 1), C(8, 8)}));

    // A Z: turn points (9,9) end, (9,5), (5,5), (5,1). Smoothing: (5,1) sees (5,5) but not
    // (9,5); (5,5) sees (9,5) but not (9,9), so every turn point stays.
    std::vector<std::string> Z(12, std::string(12, '#'));
    for (int x = 1; x <= 5; ++x) Z[11 - 1][x] = '.';
    for (int y = 1; y <= 5; ++y) Z[11 - y][5] = '.';
    for (int x = 5; x <= 9; ++x) Z[11 - 5][x] = '.';
    for (int y = 5; y <= 9; ++y) Z[11 - y][9] = '.';
    Finder z(Z);
    s = C(1, 1);
    ASSERT_TRUE(z.pf.getRoutePath(s, C(9, 9), route));
    EXPECT_EQ(str(route), str({C(5, 1), C(5, 5), C(9, 5), C(9, 9)}));
}

TEST(MapRoute, SmoothingJumpsAtMostFivePoints) {
    // Eight turn points on open ground, all in sight of each other. From P7 the look-ahead
    // reaches P1 = P7-6 and stops there, keeping P2 (= P7-5); from P2 the end is in sight.
    Finder f(open(20, 20));
    std::vector<Vec2> P;
    for (int i = 0; i < 8; ++i) P.push_back(C(1 + 2 * i, 1 + (i % 2)));  // P[0] is the end
    std::vector<Vec2> route;
    f.pf.smoothTurnPoints(P, route);
    EXPECT_EQ(str(route), str({P[7], P[2], P[0]}));

    // Four points in sight: straight from P3 to P0.
    std::vector<Vec2> Q(P.begin(), P.begin() + 4);
    f.pf.smoothTurnPoints(Q, route);
    EXPECT_EQ(str(route), str({Q[3], Q[0]}));
}

TEST(MapRoute, SmoothingKeepsPointsBehindWalls) {
    // P0 is behind a wall from everything but P1; P3 sees P2 and P1, not P0.
    //   y=4  . . . . . . P0
    //   y=3  # # # # # . #      (wall at y=3 except x=5)
    //   y=2  . . . . . P1 .
    //   y=0  P3 . P2 . . . .
    Finder f({
        ".......",
        "#####.#",
        ".......",
        ".......",
        ".......",
    });
    std::vector<Vec2> P{C(6, 4), C(5, 2), C(2, 0), C(0, 0)};
    std::vector<Vec2> route;
    f.pf.smoothTurnPoints(P, route);
    // P3 sees P2 and P1 but not P0: the look-ahead stops with j - 1 = 0, keeping P1 then P0.
    EXPECT_EQ(str(route), str({P[3], P[1], P[0]}));

    // A turn point that cannot even see the next one is passed over once: from P2 (in the
    // wall's shadow) the next kept point is found from P1.
    Finder g({
        "...#...",
        "...#...",
        ".......",
    });
    std::vector<Vec2> R{C(6, 2), C(6, 0), C(4, 2), C(2, 2), C(0, 2)};
    g.pf.smoothTurnPoints(R, route);
    // R4 (0,2) sees R3 but not R2 (the wall at x = 3): keep R3. From R3 R2 is hidden too and
    // R3 was just kept, so R2 is passed over and the look-ahead restarts at R2, which sees R1
    // and the end R0: the end is kept. (A real search never gives such neighbours: consecutive
    // turn points are joined by a straight run of free cells.)
    EXPECT_EQ(str(route), str({R[4], R[3], R[0]}));
}

TEST(MapRoute, LoopRemoval) {
    auto run = [](std::vector<Vec2> r) {
        MyMapPathFinder::removeLoops(r);
        return str(r);
    };
    Vec2 a(10, 10), b(30, 10), c(30, 30), d(50, 50);
    // a b c b d: back at b, the detour after the first b goes, the second b too.
    EXPECT_EQ(run({a, b, c, b, d}), str({a, b, d}));
    // Same key to 0.1 pixel: 30.04 and 30.01 both key as 300.
    EXPECT_EQ(run({a, Vec2(30.04f, 10), c, Vec2(30.01f, 10.05f), d}), str({a, Vec2(30.04f, 10), d}));
    EXPECT_EQ(run({a, b, c, d}), str({a, b, c, d}));
    // A point removed inside a loop gives up its key: c's later return is not a loop.
    EXPECT_EQ(run({a, c, b, a, c, d}), str({a, c, d}));

    // getRoutePath runs it after every search while the finder's switch is on: the default, and
    // the scene manager's setting that MyMap hands it.
    EXPECT_TRUE(MyMapPathFinder().getRemoveLoops());
    EXPECT_TRUE(MyMapSceneManager::sharedManager()->getOptimizeRoute());
}

// ---------------------------------------------------------------------------------------------
// [SECTION] reachable cells

TEST(MapHelpers, FindNonblock) {
    Finder f({
        "..........",
        "..........",
        "..........",
        "..........",
        "..........",
        ".....#....",
        "..........",
        "..........",
        "..........",
        "..........",
    });
    f.pf.setJumpQuery([](int x, int y) { return (x == 2 && y == 2) ? 9 : -1; });
    EXPECT_EQ(f.pf.findNonblock(1, 1, 0, 64, 3), Vec2(1, 1));
    // A free cell holding a jump point looks further: ring 3, directions from 0: 0 (5, -1),
    // 1 (2, -1), 2 (-1, -1), 3 (-1, 2) and 4 (-1, 5) lie outside, 5 (2, 5) is free.
    EXPECT_EQ(f.pf.findNonblock(2, 2, 0, 64, 3), Vec2(2, 5));
    // Blocked (5, 4), scope from 6: ring 2 up-right (7, 6).
    EXPECT_EQ(f.pf.findNonblock(5, 4, 6, 64, 2), Vec2(7, 6));
    EXPECT_EQ(f.pf.findNonblock(5, 4, 6, 1, 2), Vec2(-1, -1));   // radius below the first ring
    EXPECT_EQ(f.pf.findNonblock(5, 4, 6, 64, 0), Vec2(-1, -1));  // a zero step cannot grow
    // Far outside with a huge radius: the rings that cannot reach the grid are skipped, and
    // ring 500 reaches (0, 4) to the right.
    EXPECT_EQ(f.pf.findNonblock(-500, 4, 0, 2147483647, 1), Vec2(0, 4));
    EXPECT_EQ(f.pf.findNonblock(-500, 4, 0, 499, 1), Vec2(-1, -1));
    EXPECT_EQ(f.pf.findNonblock(-2147483647, 4, 3, 2147483647, 7), Vec2(-1, -1));
}

TEST(MapHelpers, WalkEndPoints) {
    Finder f({
        "..........",
        "..........",
        "....#.....",
        "..........",
    });
    // The end cell (4, 1) is blocked; walking right, the first choice is back toward the start.
    Vec2 end(90, 30);
    ASSERT_TRUE(f.pf.getWalkEndPoint(end, Vec2(10, 30)));
    EXPECT_EQ(end, C(3, 1));
    Vec2 free(61, 75);
    ASSERT_TRUE(f.pf.getWalkEndPoint(free, Vec2(0, 0)));
    EXPECT_EQ(free, C(3, 3));
    Vec2 outside(-30, 10);
    EXPECT_FALSE(f.pf.getWalkEndPoint(outside, Vec2(0, 0)));

    // Long form: rings of 3; with an area that excludes x < 5 the first ring's (1, 1) is
    // refused and the next candidates are tried in order: 2 (1, -2), 4 (1, 4), 1 (4, -2),
    // 5 (4, 4), 0 (7, -2) and 6 (7, 4) lie outside, 7 (7, 1) is free and in the area.
    Vec2 e2(90, 30);
    ASSERT_TRUE(f.pf.getWalkEndPoint(e2, 64, nullptr, Vec2(10, 30)));
    EXPECT_EQ(e2, C(1, 1));
    engine::Rect area(5, 0, 10, 4);
    Vec2 e3(90, 30);
    ASSERT_TRUE(f.pf.getWalkEndPoint(e3, 24, &area, Vec2(10, 30)));
    EXPECT_EQ(e3, C(7, 1));
    Vec2 e4(90, 30);
    EXPECT_FALSE(f.pf.getWalkEndPoint(e4, 2, nullptr, Vec2(10, 30)));
}

TEST(MapHelpers, TeamPlaces) {
    Finder f(open(30, 30));
    // Behind a leader heading up (5): odd team indexes stand 75 pixels off, the others 60.
    EXPECT_EQ(f.pf.getTeamEndPoint(false, Vec2(200, 200), 5, 1), Vec2(200, 125));
    EXPECT_EQ(f.pf.getTeamEndPoint(false, Vec2(200, 200), 5, 2), Vec2(200, 140));
    EXPECT_EQ(f.pf.getTeamEndPoint(false, Vec2(200, 200), 5, -1), Vec2(200, 140));
    EXPECT_EQ(f.pf.getTeamEndPoint(false, Vec2(200.7f, 200.2f), 5, 9), Vec2(200, 140));  // truncated
    f.grid.addBlock(10, 6);                                                              // under (200, 125)
    EXPECT_EQ(f.pf.getTeamEndPoint(false, Vec2(200, 200), 5, 1), Vec2(275, 125));
    EXPECT_EQ(f.pf.getTeamEndPoint(true, Vec2(200, 200), 5, 1), Vec2(200, 125));  // flying

    // Stop short of the leader.
    Vec2 leader(300, 100), own(100, 100);
    EXPECT_EQ(f.pf.getTeamEndPoint(false, leader, own, 0), leader);
    EXPECT_EQ(f.pf.getTeamEndPoint(false, leader, own, 250), own);
    EXPECT_EQ(f.pf.getTeamEndPoint(false, leader, own, 50), Vec2(250, 100));
    // (250, 100) blocked: n = 60 / 20 = 3 cells from the leader's cell (15, 5), heading right:
    // left (12, 5) is the blocked one, then down-left (12, 2).
    f.grid.addBlock(12, 5);
    EXPECT_EQ(f.pf.getTeamEndPoint(false, leader, own, 50), C(12, 2));
    EXPECT_EQ(f.pf.getTeamEndPoint(true, leader, own, 50), C(12, 5));
    // Huge distances end quickly and fall back to the blocked point.
    Vec2 far = f.pf.getTeamEndPoint(false, Vec2(1e9f, 100), own, 5e8f);
    EXPECT_FALSE(std::isnan(far.x));
}

}  // namespace
