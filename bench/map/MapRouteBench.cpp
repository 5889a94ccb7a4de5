// Route search against a textbook A* on the same grids and queries, in the same run.
//
// Grids: random obstacles (10, 20, 30 %), rooms with doors, and mazes; 256, 512 and 1024 cells
// square; a fixed seed, so every run measures the same work. For each query both searches run
// from the same start cell centre to the same end cell centre. The baseline is an 8-direction
// A* with the octile heuristic, no corner cutting and a binary heap (lazy deletion), which
// gives the shortest 8-direction path. Printed per grid: microseconds per route, cells
// expanded, routes found (and how many came from the complete search that runs when the
// directed one gives up), mean route length in cells (over queries both found), and the ratios
// ours / baseline of the mean and of the median time per route and of the length. The route
// checksum covers the directed search's routes (a complete-search route counts as the empty
// route it replaces), so it stays the same as long as the directed search is unchanged.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "BenchTimer.h"
#include "base/Log.h"
#include "map/MyMapGrid.h"
#include "map/MyMapPathFinder.h"

namespace {

struct Grid {
    int n = 0;
    std::vector<uint8_t> blocked;
    bool at(int x, int y) const {
        return x < 0 || y < 0 || x >= n || y >= n || blocked[static_cast<size_t>(y) * n + x];
    }
};

Grid randomGrid(int n, int percent, std::mt19937& rng) {
    Grid g{n, std::vector<uint8_t>(static_cast<size_t>(n) * n, 0)};
    std::uniform_int_distribution<int> d(0, 99);
    for (auto& c : g.blocked) c = d(rng) < percent;
    return g;
}

// Square rooms of 16 cells with one-cell walls and a two-cell door in most walls.
Grid roomsGrid(int n, std::mt19937& rng) {
    Grid g{n, std::vector<uint8_t>(static_cast<size_t>(n) * n, 0)};
    const int room = 16;
    std::uniform_int_distribution<int> door(2, room - 4), skip(0, 9);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (x % room == 0 || y % room == 0) g.blocked[static_cast<size_t>(y) * n + x] = 1;
    for (int ry = 0; ry < n; ry += room)
        for (int rx = 0; rx < n; rx += room) {
            if (skip(rng) > 0 && rx > 0) {  // door in the left wall
                int d = door(rng);
                for (int k = 0; k < 2 && ry + d + k < n; ++k) g.blocked[static_cast<size_t>(ry + d + k) * n + rx] = 0;
            }
            if (skip(rng) > 0 && ry > 0) {  // door in the bottom wall
                int d = door(rng);
                for (int k = 0; k < 2 && rx + d + k < n; ++k) g.blocked[static_cast<size_t>(ry) * n + rx + d + k] = 0;
            }
        }
    return g;
}

// A perfect maze (depth-first carving) on the odd cells, corridors one cell wide.
Grid mazeGrid(int n, std::mt19937& rng) {
    Grid g{n, std::vector<uint8_t>(static_cast<size_t>(n) * n, 1)};
    const int m = (n - 1) / 2;
    std::vector<uint8_t> seen(static_cast<size_t>(m) * m, 0);
    std::vector<std::pair<int, int>> stack{{0, 0}};
    seen[0] = 1;
    g.blocked[static_cast<size_t>(1) * n + 1] = 0;
    const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        int order[4] = {0, 1, 2, 3};
        std::shuffle(order, order + 4, rng);
        bool moved = false;
        for (int k : order) {
            int nx = cx + dx[k], ny = cy + dy[k];
            if (nx < 0 || ny < 0 || nx >= m || ny >= m || seen[static_cast<size_t>(ny) * m + nx]) continue;
            seen[static_cast<size_t>(ny) * m + nx] = 1;
            g.blocked[static_cast<size_t>(2 * cy + 1 + dy[k]) * n + 2 * cx + 1 + dx[k]] = 0;
            g.blocked[static_cast<size_t>(2 * ny + 1) * n + 2 * nx + 1] = 0;
            stack.emplace_back(nx, ny);
            moved = true;
            break;
        }
        if (!moved) stack.pop_back();
    }
    return g;
}

// ---- baseline: textbook A* ----

struct AStar {
    const Grid* g = nullptr;
    std::vector<float> cost;
    std::vector<uint32_t> stamp, closedStamp;
    std::vector<int32_t> parent;
    uint32_t cur = 0;
    int expanded = 0;

    void bind(const Grid& grid) {
        g = &grid;
        size_t c = static_cast<size_t>(grid.n) * grid.n;
        cost.assign(c, 0);
        stamp.assign(c, 0);
        closedStamp.assign(c, 0);
        parent.assign(c, -1);
        cur = 0;
    }
    static float octile(int dx, int dy) {
        dx = std::abs(dx);
        dy = std::abs(dy);
        return static_cast<float>(std::max(dx, dy)) + (std::sqrt(2.0f) - 1.0f) * static_cast<float>(std::min(dx, dy));
    }
    // Path length in cells, or -1.
    float run(int sx, int sy, int ex, int ey) {
        ++cur;
        expanded = 0;
        const int n = g->n;
        using Entry = std::pair<float, int32_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        int32_t s = sy * n + sx, e = ey * n + ex;
        cost[s] = 0;
        stamp[s] = cur;
        open.emplace(octile(ex - sx, ey - sy), s);
        const float diag = std::sqrt(2.0f);
        while (!open.empty()) {
            int32_t c = open.top().second;
            open.pop();
            if (closedStamp[c] == cur) continue;
            closedStamp[c] = cur;
            if (c == e) return cost[c];
            ++expanded;
            int cx = c % n, cy = c / n;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!dx && !dy) continue;
                    int nx = cx + dx, ny = cy + dy;
                    if (g->at(nx, ny)) continue;
                    if (dx && dy && (g->at(cx + dx, cy) || g->at(cx, cy + dy))) continue;
                    int32_t ni = ny * n + nx;
                    if (closedStamp[ni] == cur) continue;
                    float nc = cost[c] + ((dx && dy) ? diag : 1.0f);
                    if (stamp[ni] == cur && cost[ni] <= nc) continue;
                    stamp[ni] = cur;
                    cost[ni] = nc;
                    parent[ni] = c;
                    open.emplace(nc + octile(ex - nx, ey - ny), ni);
                }
        }
        return -1;
    }
};

// FNV-1a over every route point: the same number from run to run and build to build shows that
// a change to the search left its routes alone.
uint64_t g_routeHash = 1469598103934665603ull;
void hashRoute(const std::vector<engine::Vec2>& route) {
    for (const auto& p : route)
        for (float v : {p.x, p.y}) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            for (int k = 0; k < 4; ++k) g_routeHash = (g_routeHash ^ ((bits >> (8 * k)) & 0xFF)) * 1099511628211ull;
        }
    g_routeHash = (g_routeHash ^ 0xFF) * 1099511628211ull;
}

void bench(const char* kind, const Grid& g, int queries, std::mt19937& rng) {
    const int n = g.n;
    MyMapGrid grid;
    grid.initEmpty(n, n, 20, 20);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (g.blocked[static_cast<size_t>(y) * n + x]) grid.addBlock(x, y);
    MyMapPathFinder pf;
    pf.setGrid(&grid);
    AStar base;
    base.bind(g);

    std::uniform_int_distribution<int> d(0, n - 1);
    auto freeCell = [&](int& x, int& y) {
        do {
            x = d(rng);
            y = d(rng);
        } while (g.at(x, y));
    };
    double tOurs = 0, tBase = 0, lenOurs = 0, lenBase = 0;
    long long expOurs = 0, expBase = 0;
    int foundOurs = 0, foundBase = 0, both = 0, ran = 0, fallbacks = 0;
    std::vector<engine::Vec2> route;
    std::vector<double> perOurs, perBase;
    for (int q = 0; q < queries; ++q) {
        int sx, sy, ex, ey;
        freeCell(sx, sy);
        freeCell(ex, ey);
        if (sx == ex && sy == ey) continue;
        ++ran;
        engine::Vec2 start(sx * 20 + 10.0f, sy * 20 + 10.0f), end(ex * 20 + 10.0f, ey * 20 + 10.0f);
        engine::Vec2 s0 = start;
        double t0 = benchtimer::clockUs();
        bool ok = pf.getRoutePath(start, end, route);
        double t1 = benchtimer::clockUs();
        // The checksum covers what the directed search gives; a route of the complete search
        // (the directed one found none) counts as the empty route it replaces.
        if (pf.getLastFallback()) {
            ++fallbacks;
            hashRoute({});
        } else {
            hashRoute(route);
        }
        double t1b = benchtimer::clockUs();
        float lb = base.run(sx, sy, ex, ey);
        double t2 = benchtimer::clockUs();
        tOurs += t1 - t0;
        tBase += t2 - t1b;
        perOurs.push_back(t1 - t0);
        perBase.push_back(t2 - t1b);
        expOurs += pf.getLastExpanded();
        expBase += base.expanded;
        bool gotOurs = ok && !route.empty();
        foundOurs += gotOurs;
        foundBase += lb >= 0;
        if (gotOurs && lb >= 0) {
            float lo = 0;
            engine::Vec2 p = s0;
            for (const auto& r : route) {
                lo += p.distance(r);
                p = r;
            }
            lenOurs += lo / 20.0f;
            lenBase += lb;
            ++both;
        }
    }
    if (ran == 0) return;
    double usO = tOurs / ran, usB = tBase / ran;
    double lO = both ? lenOurs / both : 0, lB = both ? lenBase / both : 0;
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double mO = median(perOurs), mB = median(perBase);
    std::printf("%-10s %5d | %9.1f %9lld %4d/%-4d %4d | %9.1f %9lld %4d | %8.1f %8.1f | %6.3f %6.3f %6.3f\n", kind, n,
                usO, expOurs / ran, foundOurs, ran, fallbacks, usB, expBase / ran, foundBase, lO, lB,
                usB > 0 ? usO / usB : 0.0, mB > 0 ? mO / mB : 0.0, lB > 0 ? lO / lB : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main() {
    engine::setLogToStderr(false);
    std::printf("route search vs textbook A* (octile, no corner cutting), same grids and queries\n");
    std::printf("%-10s %5s | %9s %9s %9s %4s | %9s %9s %4s | %8s %8s | %6s %6s %6s\n", "grid", "size", "us/route",
                "expanded", "found", "full", "A* us", "A* exp", "fnd", "len", "A* len", "mean", "median", "length");
    std::printf("%-10s %5s | %34s | %24s | %17s | %20s\n", "", "", "ours (full: complete search used)", "baseline",
                "mean cells (both)", "ratio ours/A*: time");
    for (int n : {256, 512, 1024}) {
        const int queries = n == 256 ? 60 : (n == 512 ? 30 : 15);
        for (int pct : {10, 20, 30}) {
            std::mt19937 rng(1000 + n + pct);
            Grid g = randomGrid(n, pct, rng);
            std::string kind = "random" + std::to_string(pct);
            bench(kind.c_str(), g, queries, rng);
        }
        std::mt19937 rr(2000 + n);
        bench("rooms", roomsGrid(n, rr), queries, rr);
        std::mt19937 rm(3000 + n);
        bench("maze", mazeGrid(n, rm), queries, rm);
    }
    std::printf("route checksum %016llx\n", static_cast<unsigned long long>(g_routeHash));
    return 0;
}
