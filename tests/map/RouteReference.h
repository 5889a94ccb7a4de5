// The directed route search written plainly, record by record, as the map world first had it:
// the yardstick the fast search must match point for point (tests only).
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "map/MyMapDefine.h"
#include "map/MyMapGrid.h"
#include "map/MyMapPathFinder.h"

namespace maptest {

// Searches cell (sx, sy) -> (ex, ey) inside [x0, x1) x [y0, y1) and builds the route as the
// finder does (turn points, smoothing). False when the search found no way.
inline bool referenceRoute(const MyMapGrid& grid, const MyMapPathFinder& pf, int sx, int sy, int ex, int ey, int x0,
                           int y0, int x1, int y1, std::vector<engine::Vec2>& route) {
    // Row d holds the order in which neighbours are tried when the goal lies in direction d, so
    // rows must stay sorted by their first number. A 0 behind a count of 1 is filler, not
    // direction 0: row 1 tries 1, then 7, then 3, then 5.
    static const struct {
        int toward, first[2], nFirst, second[2], nSecond, away;
    } rows[8] = {
        {0, {7, 5}, 2, {1, 3}, 2, 4}, {1, {7, 0}, 1, {3, 0}, 1, 5}, {2, {1, 7}, 2, {3, 5}, 2, 6},
        {3, {1, 0}, 1, {5, 0}, 1, 7}, {4, {3, 1}, 2, {5, 7}, 2, 0}, {5, {3, 0}, 1, {7, 0}, 1, 1},
        {6, {5, 3}, 2, {7, 1}, 2, 2}, {7, {5, 0}, 1, {1, 0}, 1, 3},
    };
    const int W = grid.getBlockWidth();
    std::vector<AStarItem> items;
    std::vector<char> open(static_cast<size_t>(W) * grid.getBlockHeight(), 0), closed(open.size(), 0);
    // The heap holds indexes into items, because items grows during the search and pointers into
    // it would go stale.
    auto less = [&items](int a, int b) { return AStarItem::_compare(items[a], items[b]); };
    auto weight = [&grid](int x, int y) {
        const int n = grid.getBlockWeight(x, y);
        // The cost grows with the square of the cell weight: n = 3 gives 6 * 6 = 36.
        return static_cast<float>((2 * n) * (2 * n));
    };
    const SIntPos target{ex, ey};
    AStarItem first;
    first.init(sx, sy, nullptr, -1, target, weight(sx, sy));
    items.push_back(first);
    std::vector<int> heap{0};
    open[static_cast<size_t>(sy) * W + sx] = 1;
    int found = -1;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), less);
        const int ri = heap.back();
        heap.pop_back();
        // A copy, since tryAdd pushes into items and may reallocate it while r is still in use.
        const AStarItem r = items[ri];
        open[static_cast<size_t>(r.y) * W + r.x] = 0;
        if (r.x == ex && r.y == ey) {
            found = ri;
            break;
        }
        closed[static_cast<size_t>(r.y) * W + r.x] = 1;
        auto tryAdd = [&](int dir) {
            const int* st = GetRouteDelta(dir);
            const int nx = r.x + st[0], ny = r.y + st[1];
            // The box check must come before i is computed, as i indexes the open and closed
            // arrays.
            if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1) return false;
            const size_t i = static_cast<size_t>(ny) * W + nx;
            // A cell already open keeps its first parent and cost, even if this path to it is
            // cheaper.
            if (open[i] || closed[i] || grid.isBlock(nx, ny)) return false;
            // A diagonal step needs both cells beside it free, so routes do not cut corners.
            if (st[0] && st[1] && (grid.isBlock(r.x, ny) || grid.isBlock(nx, r.y))) return false;
            AStarItem it;
            it.init(nx, ny, &r, ri, target, weight(nx, ny));
            items.push_back(it);
            heap.push_back(static_cast<int>(items.size()) - 1);
            std::push_heap(heap.begin(), heap.end(), less);
            open[i] = 1;
            return true;
        };
        const auto& row = rows[RouteCalc2Dir(static_cast<float>(ex - r.x), static_cast<float>(ey - r.y))];
        tryAdd(row.toward);
        // The first direction that succeeds ends its group, so one expansion adds at most four
        // cells.
        for (int i = 0; i < row.nFirst; ++i)
            if (tryAdd(row.first[i])) break;
        for (int i = 0; i < row.nSecond; ++i)
            if (tryAdd(row.second[i])) break;
        tryAdd(row.away);
    }
    route.clear();
    if (found < 0) return false;
    std::vector<engine::Vec2> turns;
    int prevDir = -1;
    // The walk runs from goal to start, so turns is goal first and leaves out the start cell. For
    // (0,0), (1,0), (2,0), (2,1) it keeps (2,1) and (2,0). If start and goal are the same cell,
    // turns stays empty and the result is still true.
    for (int vi = found; items[vi].parent >= 0; vi = items[vi].parent) {
        const AStarItem& v = items[vi];
        const AStarItem& p = items[v.parent];
        const int dir = RouteCalc2Dir(static_cast<float>(v.x - p.x), static_cast<float>(v.y - p.y));
        if (vi == found || dir != prevDir) turns.push_back(pf.cellCentre(v.x, v.y));
        prevDir = dir;
    }
    pf.smoothTurnPoints(turns, route);
    return true;
}

}  // namespace maptest
