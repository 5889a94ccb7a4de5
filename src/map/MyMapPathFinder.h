// MyMapPathFinder: routes and reachable cells on a block grid.
//
// The route search is a directed best-first search of the A* family: from each cell it looks
// only at the step toward the target, two pairs of fall-back steps and the step away (never at
// the two diagonals across the line to the target), forbids corner cutting, and orders the open
// list by f + a wall penalty that decays along the path, so routes keep off walls without
// excluding narrow passages. The cells where the route turns are then smoothed by line of sight
// (at most five turn points per jump) and loops are cut out. Roles and the game server both
// rely on the exact points, so every rule below is deliberate, down to the heap's tie order.
//
// The directed search can seal itself in: it takes only the first usable step of each fall-back
// pair, so a start whose only exit is a pair's second step finds "no way" although the end is
// reachable. When it gives up, a complete search under the same movement rules (eight
// directions, no corner cutting, the same window) runs, and its cells are turned into turn
// points and smoothed like the directed search's; an empty route then really means no way.
// Every route the directed search finds stays exactly as it was.
//
// Routes are lists of map pixels from the first point after the start to the end point.
// The finder works on any MyMapGrid (the map's block grid, or a grid a tool loaded) and asks
// an optional function for jump points; it needs no scene manager: its cell size (square cells,
// 20 pixels unless set) and loop-removal switch are its own, and MyMap sets them from the scene
// manager's settings, with which it also loads the grids. It keeps its work arrays between searches: one 32-bit
// word per cell (with a border of blocked cells) holds the cell's blocked flag and blocked-
// neighbour count (rebuilt when the grid changes), the parent step and a per-search stamp for
// open and closed, so a search allocates nothing and clears nothing.
// Main thread only (one finder per map).
#pragma once
#include <functional>
#include <vector>

#include "base/Geometry.h"
#include "map/MyMapDefine.h"
#include "map/MyMapGrid.h"

// One visited cell of a search.
struct AStarItem {
    int32_t x = 0, y = 0;
    float f = 0;          // g + h
    float g = 0;          // path length from the start in cells (steps of 1 or sqrt 2)
    float h = 0;          // Euclidean distance to the target cell
    float extra = 0;      // wall penalty: weight + parent's extra * 0.5
    float weight = 0;     // (2n)^2 for n blocked neighbours
    int32_t parent = -1;  // index of the record it was reached from; -1 for the start

    void init(int x, int y, const AStarItem* parentItem, int32_t parentIndex, const SIntPos& target, float weight);
    // Heap order: true when a sorts below b (the smallest f + extra is on top).
    static bool _compare(const AStarItem& a, const AStarItem& b) {
        return a.f + a.extra > b.f + b.extra || (a.f > b.f && a.extra > b.extra);
    }
};

class MyMapPathFinder {
public:
    using JumpQuery = std::function<int(int x, int y)>;  // jump id of a cell or -1

    void setGrid(const MyMapGrid* block) { m_pBlock = block; }
    const MyMapGrid* getGrid() const { return m_pBlock; }
    void setJumpQuery(JumpQuery q) { m_fnJump = std::move(q); }
    // The side of a cell in map pixels, as the grid was loaded with (values below 1 are ignored).
    void setCellUnit(int unit) {
        if (unit > 0) m_nCellUnit = unit;
    }
    int getCellUnit() const { return m_nCellUnit; }
    // Whether getRoutePath cuts loops out of its routes (on unless switched off).
    void setRemoveLoops(bool on) { m_bRemoveLoops = on; }
    bool getRemoveLoops() const { return m_bRemoveLoops; }

    // (2n)^2 for n blocked neighbours of the cell: 0, 4, 16, ... 256.
    float getBlockWeight(int x, int y) const;

    // The search, then loop removal (when the switch is on). start may be moved
    // out of a blocked cell. False when no search could be started (route untouched); true when
    // it ran, with an empty route when there is no way. limit: map pixels, or null.
    bool getRoutePath(engine::Vec2& start, const engine::Vec2& end, std::vector<engine::Vec2>& route,
                      const engine::Rect* limit = nullptr);
    bool _getRoutePath(engine::Vec2& start, const engine::Vec2& end, std::vector<engine::Vec2>& route,
                       const engine::Rect* limit = nullptr);
    // Whether a role can go straight from one pixel to the other (sampled every 2 pixels).
    bool _canOptimizePath(const engine::Vec2& from, const engine::Vec2& to) const;

    // Nearest free cell without jump point, in rings of step up to radius; (-1, -1) when none.
    engine::Vec2 findNonblock(int x, int y, int direction, int radius, int step) const;
    // Moves a wanted end point (pixels) onto the centre of a free cell near it.
    bool getWalkEndPoint(engine::Vec2& end, const engine::Vec2& from) const;
    bool getWalkEndPoint(engine::Vec2& end, int radius, const engine::Rect* area, const engine::Vec2& from) const;
    // Followers' places: behind the leader by team index, or a distance short of the leader.
    engine::Vec2 getTeamEndPoint(bool flying, const engine::Vec2& pos, int direction, int teamIndex) const;
    engine::Vec2 getTeamEndPoint(bool flying, const engine::Vec2& leader, const engine::Vec2& own,
                                 float distance) const;

    // Cells expanded by the last search (0 when it did not run a search loop).
    int getLastExpanded() const { return m_nLastExpanded; }
    // Whether the last route came from the complete search (the directed one gave up).
    bool getLastFallback() const { return m_bLastFallback; }
    // Optional observer of the search, for tools: kind 0 a cell entered the open list, 1 a cell
    // was expanded.
    using Trace = std::function<void(int kind, int x, int y)>;
    void setTrace(Trace t) { m_fnTrace = std::move(t); }

    // The two route post-passes on their own. smoothTurnPoints takes the turn points end first
    // (P[0] = end) and gives the route start side first; removeLoops cuts returns to a point.
    void smoothTurnPoints(const std::vector<engine::Vec2>& turns, std::vector<engine::Vec2>& route) const;
    static void removeLoops(std::vector<engine::Vec2>& route);
    // Centre of a cell, with the cell unit.
    engine::Vec2 cellCentre(int x, int y) const;

private:
    bool isBlock(int x, int y) const { return m_pBlock && m_pBlock->isBlock(x, y); }
    // Smallest ring radius at which a ring around (x, y) can touch the loaded grid.
    long long ringsToGrid(long long x, long long y) const;
    int jumpAt(int x, int y) const { return m_fnJump ? m_fnJump(x, y) : -1; }
    void pixelToCell(const engine::Vec2& p, int& gx, int& gy) const;
    engine::Vec2 cellToPixel(int gx, int gy) const;
    bool gridPos(const engine::Vec2& p, int& gx, int& gy) const {
        return m_pBlock && m_pBlock->realPos2GridPos(p, gx, gy);
    }

    // The per-cell words for the current grid; false without cells.
    bool prepareCells();
    uint32_t nextStamp();
    // The complete search from (sx, sy) to (ex, ey) in the window; fills route like the directed
    // search does (turn points, smoothing). False when there is no way.
    bool fallbackSearch(int sx, int sy, int ex, int ey, int x0, int y0, int x1, int y1,
                        std::vector<engine::Vec2>& route);
    // Turn points from the end cell back to the start along the parent steps, then the route.
    void routeFromParents(int sx, int sy, int ex, int ey, std::vector<engine::Vec2>& route);

    const MyMapGrid* m_pBlock = nullptr;
    int m_nCellUnit = 20;
    bool m_bRemoveLoops = true;
    JumpQuery m_fnJump;
    Trace m_fnTrace;
    int m_nLastExpanded = 0;
    bool m_bLastFallback = false;

    // Work arrays kept between searches.
    // The open list holds the first ordering key and the record; the record's f and extra are
    // read only when two sums are equal (the only case in which they can decide the order).
    struct HeapEntry {
        float sum;
        uint32_t rec;
    };
    struct OpenRecord {
        float f, extra, g;
        int32_t x, y;
    };
    std::vector<HeapEntry> m_vHeap;
    std::vector<OpenRecord> m_vRecords;
    // Per cell of the grid with a one-cell border, row-major from (-1, -1): bits 0-3 blocked
    // neighbours, bit 4 blocked, bits 5-7 the step it was reached by, bits 8-31 the search state
    // (stamp * 2 open, stamp * 2 + 1 closed).
    std::vector<uint32_t> m_vCell;
    std::vector<float> m_vCost;  // the complete search's path lengths, same layout
    struct FallbackEntry {
        float f, g;
        int32_t x, y;
    };
    std::vector<FallbackEntry> m_vFallbackHeap;
    const MyMapGrid* m_pCellGrid = nullptr;
    uint32_t m_nCellVersion = 0;
    int m_nPadW = 0, m_nPadH = 0;
    uint32_t m_nStamp = 0;
};
