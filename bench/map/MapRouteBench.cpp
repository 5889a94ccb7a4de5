// Route search against a textbook A* on the same grids and queries, in the same run.
//
// Grids: random obstacles (10, 20, 30 %), rooms with doors, mazes, and game-like maps (open
// ground with buildings: rectangles and L shapes with streets between them); 256, 512 and 1024
// cells square; fixed seeds, so every run measures the same work. For each query both searches
// run from the same start cell centre to the same end cell centre, each three times in turn (the
// fastest run counts, which keeps a loaded machine's stalls out). The baseline is an 8-direction
// A* with the octile heuristic, no corner cutting and a binary heap (lazy deletion), which
// gives the shortest 8-direction path. Queries are random pairs of free cells plus as many
// nearby pairs (within 30 cells); each grid prints two rows, short queries (shortest route under
// 50 cells) and long ones: microseconds per route, cells expanded, routes found (and how many
// came from the complete search that runs when the directed one gives up), mean route length
// in cells (over queries both found), the ratios ours / baseline of the mean and of the median
// time per route and of the length, and the goal for the time ratio (game maps 1.0, rooms and
// random grids 1.5, short queries 1.5; none for mazes).
// "route checksum" covers the directed search's routes on the random pairs of the first four
// kinds (a complete-search route counts as the empty route it replaces), so it stays the same
// as long as the directed search is unchanged; "added checksum" does the same for the nearby
// pairs and the game maps.
// Mean time ratios of three runs on the 15-core development machine (shared with other work),
// 2027-01-04: game maps short 1.50-2.91x, long 1.19-1.39x; rooms short 2.00-6.38x, long
// 0.96-1.16x; random grids short 3.68-9.91x, long 1.61-5.51x; mazes short 1.90-3.00x, long
// 1.21-1.65x. The gap follows the cells expanded: the directed search, whose order fixes the
// routes the game relies on, expands 1.6-7x the cells the baseline does outside the mazes
// (about the same time per expanded cell); in mazes it mostly gives up and the complete search
// runs after it.
//
// [SECTION] baseline: textbook A*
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

// Game-like ground: open land with buildings (rectangles of 4-24 cells a side, a third of them
// L-shaped), each kept two cells off the others so streets run between them, until about a
// quarter of the ground is built.
Grid gameGrid(int n, std::mt19937& rng) {
    Grid g{n, std::vector<uint8_t>(static_cast<size_t>(n) * n, 0)};
    std::uniform_int_distribution<int> side(4, 24), pos(0, n - 1), shape(0, 2);
    const long long want = static_cast<long long>(n) * n / 4;
    long long built = 0;
    auto freeAround = [&](int x, int y, int w, int h) {
        for (int yy = std::max(0, y - 2); yy < std::min(n, y + h + 2); ++yy)
            for (int xx = std::max(0, x - 2); xx < std::min(n, x + w + 2); ++xx)
                if (g.blocked[static_cast<size_t>(yy) * n + xx]) return false;
        return true;
    };
    auto fill = [&](int x, int y, int w, int h) {
        for (int yy = y; yy < std::min(n, y + h); ++yy)
            for (int xx = x; xx < std::min(n, x + w); ++xx) {
                uint8_t& c = g.blocked[static_cast<size_t>(yy) * n + xx];
                built += c == 0;
                c = 1;
            }
    };
    for (int tries = 0; built < want && tries < n * n; ++tries) {
        const int x = pos(rng), y = pos(rng), w = side(rng), h = side(rng);
        if (x + w > n || y + h > n || !freeAround(x, y, w, h)) continue;
        if (shape(rng) == 0 && w >= 8 && h >= 8) {  // L: two wings along two sides
            fill(x, y, w, h / 3);
            fill(x, y, w / 3, h);
        } else {
            fill(x, y, w, h);
        }
    }
    return g;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] baseline: textbook A*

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
uint64_t g_addedHash = 1469598103934665603ull;
void hashRoute(uint64_t& hash, const std::vector<engine::Vec2>& route) {
    for (const auto& p : route)
        for (float v : {p.x, p.y}) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            for (int k = 0; k < 4; ++k) hash = (hash ^ ((bits >> (8 * k)) & 0xFF)) * 1099511628211ull;
        }
    hash = (hash ^ 0xFF) * 1099511628211ull;
}

// One class of queries (short or long) on one grid.
struct Tally {
    double tOurs = 0, tBase = 0, lenOurs = 0, lenBase = 0;
    long long expOurs = 0, expBase = 0;
    int foundOurs = 0, foundBase = 0, both = 0, ran = 0, fallbacks = 0;
    std::vector<double> perOurs, perBase;
};

const int kRepeats = 3;
const float kShort = 50.0f;  // shortest route under this many cells: a short query

void bench(const char* kind, const Grid& g, int queries, std::mt19937& rng, bool added, double goal) {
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
    // The nearby pairs come from their own generator, so the random pairs stay what they were.
    std::mt19937 nearRng(static_cast<uint32_t>(4000 + n + queries + static_cast<int>(std::strlen(kind))));
    std::uniform_int_distribution<int> off(-30, 30);
    auto nearCell = [&](int sx, int sy, int& x, int& y) {
        do {
            x = sx + off(nearRng);
            y = sy + off(nearRng);
        } while (g.at(x, y));
    };
    Tally tally[2];  // 0 short, 1 long
    std::vector<engine::Vec2> route;
    for (int q = 0; q < 2 * queries; ++q) {
        const bool nearby = q >= queries;
        int sx, sy, ex, ey;
        if (!nearby) {
            freeCell(sx, sy);
            freeCell(ex, ey);
        } else {
            std::uniform_int_distribution<int> dn(0, n - 1);
            do {
                sx = dn(nearRng);
                sy = dn(nearRng);
            } while (g.at(sx, sy));
            nearCell(sx, sy, ex, ey);
        }
        if (sx == ex && sy == ey) continue;
        const engine::Vec2 s0(sx * 20 + 10.0f, sy * 20 + 10.0f), end(ex * 20 + 10.0f, ey * 20 + 10.0f);
        double best = 1e300, bestBase = 1e300;
        bool ok = false;
        float lb = -1;
        engine::Vec2 start = s0;
        for (int rep = 0; rep < kRepeats; ++rep) {
            start = s0;
            double t0 = benchtimer::clockUs();
            ok = pf.getRoutePath(start, end, route);
            double t1 = benchtimer::clockUs();
            lb = base.run(sx, sy, ex, ey);
            double t2 = benchtimer::clockUs();
            best = std::min(best, t1 - t0);
            bestBase = std::min(bestBase, t2 - t1);
        }
        // The checksum covers what the directed search gives; a route of the complete search
        // (the directed one found none) counts as the empty route it replaces.
        uint64_t& hash = (added || nearby) ? g_addedHash : g_routeHash;
        Tally& t = tally[lb >= 0 && lb < kShort ? 0 : 1];
        ++t.ran;
        if (pf.getLastFallback()) {
            ++t.fallbacks;
            hashRoute(hash, {});
        } else {
            hashRoute(hash, route);
        }
        t.tOurs += best;
        t.tBase += bestBase;
        t.perOurs.push_back(best);
        t.perBase.push_back(bestBase);
        t.expOurs += pf.getLastExpanded();
        t.expBase += base.expanded;
        bool gotOurs = ok && !route.empty();
        t.foundOurs += gotOurs;
        t.foundBase += lb >= 0;
        if (gotOurs && lb >= 0) {
            float lo = 0;
            engine::Vec2 p = s0;
            for (const auto& r : route) {
                lo += p.distance(r);
                p = r;
            }
            t.lenOurs += lo / 20.0f;
            t.lenBase += lb;
            ++t.both;
        }
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    for (int c = 0; c < 2; ++c) {
        Tally& t = tally[c];
        if (t.ran == 0) continue;
        double usO = t.tOurs / t.ran, usB = t.tBase / t.ran;
        double lO = t.both ? t.lenOurs / t.both : 0, lB = t.both ? t.lenBase / t.both : 0;
        const double mO = median(t.perOurs), mB = median(t.perBase);
        const double ratio = usB > 0 ? usO / usB : 0.0;
        const double g = c == 0 && goal > 0 ? 1.5 : goal;  // short queries: 1.5 wherever there is a goal
        char goalText[16] = "     -";
        if (g > 0) std::snprintf(goalText, sizeof goalText, "%5.2f%s", g, ratio <= g ? " " : "!");
        std::printf(
            "%-8s %4d %-5s | %9.1f %8lld %4d/%-4d %4d | %9.1f %8lld %4d | %7.1f %7.1f | %6.3f %6.3f %6.3f | %s\n", kind,
            n, c == 0 ? "short" : "long", usO, t.expOurs / t.ran, t.foundOurs, t.ran, t.fallbacks, usB,
            t.expBase / t.ran, t.foundBase, lO, lB, ratio, mB > 0 ? mO / mB : 0.0, lB > 0 ? lO / lB : 0.0, goalText);
    }
    std::fflush(stdout);
}

}  // namespace

int main() {
    engine::setLogToStderr(false);
    std::printf("route search vs textbook A* (octile, no corner cutting), same grids and queries\n");
    std::printf("%-8s %4s %-5s | %9s %8s %9s %4s | %9s %8s %4s | %7s %7s | %6s %6s %6s | %6s\n", "grid", "size",
                "query", "us/route", "expanded", "found", "full", "A* us", "A* exp", "fnd", "len", "A* len", "mean",
                "median", "length", "goal");
    std::printf("%-19s | %33s | %23s | %15s | %20s | %6s\n", "", "ours (full: complete search used)", "baseline",
                "mean cells", "ratio ours/A*: time", "(mean)");
    for (int n : {256, 512, 1024}) {
        const int queries = n == 256 ? 60 : (n == 512 ? 30 : 15);
        for (int pct : {10, 20, 30}) {
            std::mt19937 rng(1000 + n + pct);
            Grid g = randomGrid(n, pct, rng);
            std::string kind = "random" + std::to_string(pct);
            bench(kind.c_str(), g, queries, rng, false, 1.5);
        }
        std::mt19937 rr(2000 + n);
        bench("rooms", roomsGrid(n, rr), queries, rr, false, 1.5);
        std::mt19937 rm(3000 + n);
        bench("maze", mazeGrid(n, rm), queries, rm, false, 0.0);
        std::mt19937 rg(5000 + n);
        bench("game", gameGrid(n, rg), queries, rg, true, 1.0);
    }
    std::printf("route checksum %016llx\n", static_cast<unsigned long long>(g_routeHash));
    std::printf("added checksum %016llx\n", static_cast<unsigned long long>(g_addedHash));
    return 0;
}
