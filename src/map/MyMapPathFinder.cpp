// MyMapPathFinder: the implementation of MyMapPathFinder.h, in sections:
//
// [SECTION] records
// [SECTION] route search
// [SECTION] smoothing and loop removal
// [SECTION] straight line
// [SECTION] reachable cells

#include "map/MyMapPathFinder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// Per direction toward the target: that step, a first pair of fall-backs, a second pair, the
// step away. The diagonals across the line to the target are never looked at.
struct NeighbourRow {
    int toward;
    int first[2];
    // Entries of first that count. Rows with a single fall-back fill the second slot with 0, which
    // is a real direction number, so loops must stop at this count and not at the array size.
    int nFirst;
    int second[2];
    int nSecond;
    int away;
};
const NeighbourRow kNeighbours[8] = {
    {0, {7, 5}, 2, {1, 3}, 2, 4}, {1, {7, 0}, 1, {3, 0}, 1, 5}, {2, {1, 7}, 2, {3, 5}, 2, 6},
    {3, {1, 0}, 1, {5, 0}, 1, 7}, {4, {3, 1}, 2, {5, 7}, 2, 0}, {5, {3, 0}, 1, {7, 0}, 1, 1},
    {6, {5, 3}, 2, {7, 1}, 2, 2}, {7, {5, 0}, 1, {1, 0}, 1, 3},
};

const float kSqrt2 = std::sqrt(2.0f);

// The standard library's binary heap, step for step (libstdc++'s push_heap and pop_heap: the
// hole goes down to a leaf along the greater child, then the last element rises into it), so
// that equal keys fall exactly where they always fell, with the levels below the hole fetched
// ahead of the comparisons.
template <class T, class Less>
inline void heapSiftUp(T* h, ptrdiff_t hole, ptrdiff_t top, T value, Less& less) {
    // Children of i sit at 2i + 1 and 2i + 2, so hole 6 has parent 2. For hole 0 the division
    // truncates to 0 and the loop ends on hole > top.
    ptrdiff_t parent = (hole - 1) / 2;
    // The comparison is strict, so a value equal to its parent stops below it; this is part of the
    // tie order.
    while (hole > top && less(h[parent], value)) {
        h[hole] = h[parent];
        hole = parent;
        parent = (hole - 1) / 2;
    }
    h[hole] = value;
}

// The heap is h[0 .. n): push takes the new element at h[n - 1], pop moves the top to h[n - 1].
template <class T, class Less>
inline void heapPush(T* h, ptrdiff_t n, Less& less) {
    heapSiftUp(h, n - 1, 0, h[n - 1], less);
}

template <class T, class Less>
inline void heapPop(T* h, ptrdiff_t n, Less& less) {
    if (n < 2) return;
    const ptrdiff_t len = n - 1;
    T value = h[len];
    h[len] = h[0];
    ptrdiff_t hole = 0, child = 0;
    while (child < (len - 1) / 2) {
        __builtin_prefetch(h + 4 * hole + 3);
        __builtin_prefetch(h + 8 * hole + 7);
        child = 2 * (child + 1);
        if (less(h[child], h[child - 1])) --child;
        h[hole] = h[child];
        hole = child;
    }
    if ((len & 1) == 0 && child == (len - 2) / 2) {
        child = 2 * (child + 1);
        h[hole] = h[child - 1];
        hole = child - 1;
    }
    heapSiftUp(h, hole, 0, value, less);
}

// RouteCalc2DirInt for the offsets a search meets most (within 64 cells of the target on both
// axes), looked up instead of computed: the search asks for it at every expanded cell.
const int kDirReach = 64;
struct DirTable {
    int8_t dir[(2 * kDirReach + 1) * (2 * kDirReach + 1)];
    DirTable() {
        for (int dy = -kDirReach; dy <= kDirReach; ++dy)
            for (int dx = -kDirReach; dx <= kDirReach; ++dx)
                dir[(dy + kDirReach) * (2 * kDirReach + 1) + dx + kDirReach] =
                    static_cast<int8_t>(RouteCalc2DirInt(dx, dy));
    }
};
inline int dirToward(int dx, int dy) {
    static const DirTable table;
    if (dx < -kDirReach || dx > kDirReach || dy < -kDirReach || dy > kDirReach) return RouteCalc2DirInt(dx, dy);
    return table.dir[(dy + kDirReach) * (2 * kDirReach + 1) + dx + kDirReach];
}

// Whether a straight line's samples are all whole pixels within 0 .. 2^22 (both ends are, as
// cell centres with a whole cell unit are) and the cell unit at most 256: there the truncated
// float quotient of a sample and the unit is the integer quotient (checked for every pixel and
// unit in that range).
inline bool wholePixelLine(const engine::Vec2& a, const engine::Vec2& b, int unit) {
    const float kTop = 4194304.0f;  // 2^22
    auto whole = [kTop](float v) { return v >= 0.0f && v < kTop && v == static_cast<float>(static_cast<int>(v)); };
    return unit >= 1 && unit <= 256 && whole(a.x) && whole(a.y) && whole(b.x) && whole(b.y);
}

// MyMapTrunc, inline: the straight-line test calls it for every sample.
inline int truncInline(float f) {
    const double v = static_cast<double>(f);
    if (!(v > -2147483649.0)) return INT_MIN;  // also NaN
    if (v >= 2147483648.0) return INT_MAX;
    return static_cast<int>(v);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] records

void AStarItem::init(int cx, int cy, const AStarItem* parentItem, int32_t parentIndex, const SIntPos& target, float w) {
    x = cx;
    y = cy;
    weight = w;
    parent = parentItem ? parentIndex : -1;
    float dx = static_cast<float>(target.x - cx), dy = static_cast<float>(target.y - cy);
    h = std::sqrt(dx * dx + dy * dy);
    if (parentItem) {
        g = parentItem->g + ((cx != parentItem->x && cy != parentItem->y) ? kSqrt2 : 1.0f);
        extra = w + parentItem->extra * 0.5f;
    } else {
        g = 0;
        extra = w;
    }
    f = g + h;
}

// Without a grid the count is 0 and so is the weight. Three blocked neighbours give 6 * 6 = 36.
float MyMapPathFinder::getBlockWeight(int x, int y) const {
    int n = m_pBlock ? m_pBlock->getBlockWeight(x, y) : 0;
    return static_cast<float>((2 * n) * (2 * n));
}

engine::Vec2 MyMapPathFinder::cellCentre(int x, int y) const {
    const float u = static_cast<float>(m_nCellUnit);
    return engine::Vec2((static_cast<float>(x) + 0.5f) * u, (static_cast<float>(y) + 0.5f) * u);
}

void MyMapPathFinder::pixelToCell(const engine::Vec2& p, int& gx, int& gy) const {
    const float u = static_cast<float>(m_nCellUnit);
    gx = MyMapTrunc(p.x / u);
    gy = MyMapTrunc(p.y / u);
}

// The centre of a cell, also of one left or below the map (as the scene manager converts).
engine::Vec2 MyMapPathFinder::cellToPixel(int gx, int gy) const {
    const float u = static_cast<float>(m_nCellUnit);
    float x = gx >= 0 ? (static_cast<float>(gx) + 0.5f) * u : (static_cast<float>(gx) - 0.5f) * u;
    float y = gy >= 0 ? (static_cast<float>(gy) + 0.5f) * u : (static_cast<float>(gy) - 0.5f) * u;
    return engine::Vec2(x, y);
}

// Larger of the two axis distances to the grid, 0 for a cell inside. With W = 100, x = 100 gives 1
// and x = -3 gives 3. Reads m_pBlock unchecked, so callers test it first.
long long MyMapPathFinder::ringsToGrid(long long x, long long y) const {
    const long long W = m_pBlock->getBlockWidth(), H = m_pBlock->getBlockHeight();
    long long nx = x >= W ? x - W + 1 : (x < 0 ? -x : 0);
    long long ny = y >= H ? y - H + 1 : (y < 0 ? -y : 0);
    return std::max(nx, ny);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] route search

bool MyMapPathFinder::getRoutePath(engine::Vec2& start, const engine::Vec2& end, std::vector<engine::Vec2>& route,
                                   const engine::Rect* limit) {
    bool ok = _getRoutePath(start, end, route, limit);
    if (ok && route.size() >= 3 && m_bRemoveLoops) removeLoops(route);
    return ok;
}

bool MyMapPathFinder::_getRoutePath(engine::Vec2& start, const engine::Vec2& end, std::vector<engine::Vec2>& route,
                                    const engine::Rect* limit) {
    m_nLastExpanded = 0;
    int sx = 0, sy = 0, ex = 0, ey = 0;
    if (!gridPos(start, sx, sy) || !gridPos(end, ex, ey)) return false;
    if (sx == ex && sy == ey) return false;
    if (isBlock(ex, ey)) return false;

    // A role standing in a wall (pushed there by a building or a script) steps out first,
    // trying the way toward the end before the others.
    if (isBlock(sx, sy)) {
        const int* dirs = Dir2RouteEnd(RouteCalc2Dir(start.x - end.x, start.y - end.y));
        bool found = false;
        for (int i = 0; i < 8 && !found; ++i) {
            const int* st = GetRouteDelta(dirs[i]);
            engine::Vec2 p(start.x + 5.0f * st[0], start.y + 5.0f * st[1]);
            int gx = 0, gy = 0;
            if (!gridPos(p, gx, gy) || isBlock(gx, gy)) continue;
            sx = gx;
            sy = gy;
            found = true;
        }
        if (!found) return false;
        float u = static_cast<float>(m_nCellUnit);
        float lx = static_cast<float>(sx) * u, ly = static_cast<float>(sy) * u;
        if (start.x < lx) start.x = lx;
        else if (start.x >= lx + u) start.x = lx + u - 1;
        if (start.y < ly) start.y = ly;
        else if (start.y >= ly + u) start.y = ly + u - 1;
    }

    if (_canOptimizePath(start, end)) {
        route.clear();
        route.push_back(cellCentre(ex, ey));
        return true;
    }

    const int W = m_pBlock->getBlockWidth(), H = m_pBlock->getBlockHeight();
    int x0 = 0, y0 = 0, x1 = W, y1 = H;
    if (limit) {
        m_pBlock->realPos2GridPos(limit->origin, x0, y0);
        m_pBlock->realPos2GridPos(
            engine::Vec2(limit->origin.x + limit->size.width, limit->origin.y + limit->size.height), x1, y1);
    }
    if (sx < x0 || sx >= x1 || sy < y0 || sy >= y1) return false;
    route.clear();
    m_bLastFallback = false;
    if (!prepareCells()) return true;

    // The window is the whole grid unless limited; the border words are blocked, so only a
    // limited window needs its own bounds test.
    const bool windowed = x0 > 0 || y0 > 0 || x1 < W || y1 < H;
    const int PW = m_nPadW;
    uint32_t* const cell = m_vCell.data();
    auto at = [PW](int x, int y) { return static_cast<size_t>(y + 1) * PW + static_cast<size_t>(x + 1); };
    const uint32_t stamp = nextStamp();
    const uint32_t OPEN = stamp << 9, CLOSED = (stamp << 9) | (1u << 8), STATE = ~0xFFu;
    // The open list and the records live in the kept arrays, filled through plain pointers and
    // counts: an expansion adds at most four cells, so room is checked once per expansion and
    // the arrays only grow (each record has one heap entry at most, so the heap never needs
    // more room than the records).
    if (m_vRecords.size() < 256) {
        m_vRecords.resize(256);
        m_vHeap.resize(256);
    }
    OpenRecord* recs = m_vRecords.data();
    HeapEntry* heap = m_vHeap.data();
    size_t nRecs = 0, nHeap = 0;
    // The same order as AStarItem::_compare: a.sum > b.sum || (a.f > b.f && a.extra > b.extra).
    // The second part implies a.sum >= b.sum (rounding is monotonic), so it matters only when
    // the sums are equal.
    auto heapLess = [&recs](const HeapEntry& a, const HeapEntry& b) {
        if (a.sum != b.sum) return a.sum > b.sum;
        const OpenRecord& ra = recs[a.rec];
        const OpenRecord& rb = recs[b.rec];
        return ra.f > rb.f && ra.extra > rb.extra;
    };
    // (2n)^2 for n blocked neighbours, as MyMap::getBlockWeight gives it.
    static const float kWeight[16] = {0, 4, 16, 36, 64, 100, 144, 196, 256, 0, 0, 0, 0, 0, 0, 0};
    // Step offsets in the word array per direction.
    long long stepOff[8];
    int stepX[8], stepY[8];
    for (int d = 0; d < 8; ++d) {
        const int* st = GetRouteDelta(d);
        stepX[d] = st[0];
        stepY[d] = st[1];
        stepOff[d] = static_cast<long long>(st[1]) * PW + st[0];
    }

    {
        const float dx = static_cast<float>(ex - sx), dy = static_cast<float>(ey - sy);
        const float w = kWeight[cell[at(sx, sy)] & 15];
        const float h = std::sqrt(dx * dx + dy * dy);
        recs[nRecs++] = OpenRecord{h, w, 0.0f, sx, sy};
        heap[nHeap++] = HeapEntry{h + w, 0};
        uint32_t& c = cell[at(sx, sy)];
        c = (c & 0xFFu) | OPEN;
    }

    bool found = false;
    while (nHeap > 0) {
        heapPop(heap, static_cast<ptrdiff_t>(nHeap), heapLess);
        const OpenRecord r = recs[heap[--nHeap].rec];
        const size_t ri = at(r.x, r.y);
        if (r.x == ex && r.y == ey) {
            cell[ri] &= 0xFFu;
            found = true;
            break;
        }
        cell[ri] = (cell[ri] & 0xFFu) | CLOSED;
        ++m_nLastExpanded;
        if (m_fnTrace) m_fnTrace(1, r.x, r.y);
        if (nRecs + 4 > m_vRecords.size()) {
            m_vRecords.resize(2 * m_vRecords.size());
            m_vHeap.resize(m_vRecords.size());
            recs = m_vRecords.data();
            heap = m_vHeap.data();
        }

        auto tryAdd = [&](int dir) __attribute__((always_inline))->bool {
            const int ddx = stepX[dir], ddy = stepY[dir];
            const int nx = r.x + ddx, ny = r.y + ddy;
            if (windowed && (nx < x0 || nx >= x1 || ny < y0 || ny >= y1)) return false;
            const size_t ni = static_cast<size_t>(static_cast<long long>(ri) + stepOff[dir]);
            uint32_t& c = cell[ni];
            const uint32_t state = c & STATE;
            if (state == OPEN || state == CLOSED) return false;
            if (c & 16u) return false;
            const bool diagonal = ddx != 0 && ddy != 0;
            if (diagonal && ((cell[ri + static_cast<long long>(ddy) * PW] | cell[ri + ddx]) & 16u)) return false;
            const float dx = static_cast<float>(ex - nx), dy = static_cast<float>(ey - ny);
            const float w = kWeight[c & 15];
            const float h = std::sqrt(dx * dx + dy * dy);
            const float g = r.g + (diagonal ? kSqrt2 : 1.0f);
            const float extra = w + r.extra * 0.5f;
            const float f = g + h;
            heap[nHeap++] = HeapEntry{f + extra, static_cast<uint32_t>(nRecs)};
            recs[nRecs++] = OpenRecord{f, extra, g, nx, ny};
            heapPush(heap, static_cast<ptrdiff_t>(nHeap), heapLess);
            c = (c & 0x1Fu) | (static_cast<uint32_t>(dir) << 5) | OPEN;
            if (m_fnTrace) m_fnTrace(0, nx, ny);
            return true;
        };

        const NeighbourRow& row = kNeighbours[dirToward(ex - r.x, ey - r.y)];
        tryAdd(row.toward);
        for (int i = 0; i < row.nFirst; ++i)
            if (tryAdd(row.first[i])) break;
        for (int i = 0; i < row.nSecond; ++i)
            if (tryAdd(row.second[i])) break;
        tryAdd(row.away);
    }
    if (!found) {
        // Sealed in by its own neighbour rule, or really no way: the complete search decides.
        if (fallbackSearch(sx, sy, ex, ey, x0, y0, x1, y1, route)) m_bLastFallback = true;
        return true;
    }
    routeFromParents(sx, sy, ex, ey, route);
    return true;
}

bool MyMapPathFinder::prepareCells() {
    if (!m_pBlock || !m_pBlock->hasCells()) return false;
    const int W = m_pBlock->getBlockWidth(), H = m_pBlock->getBlockHeight();
    if (m_pCellGrid == m_pBlock && m_nCellVersion == m_pBlock->getVersion() && m_nPadW == W + 2 && m_nPadH == H + 2)
        return true;
    m_pCellGrid = m_pBlock;
    m_nCellVersion = m_pBlock->getVersion();
    m_nPadW = W + 2;
    m_nPadH = H + 2;
    m_vCell.assign(static_cast<size_t>(m_nPadW) * static_cast<size_t>(m_nPadH), 16u);  // border: blocked
    m_nStamp = 0;
    const int8_t* cells = m_pBlock->getBlockArray();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            m_vCell[static_cast<size_t>(y + 1) * m_nPadW + static_cast<size_t>(x + 1)] =
                (cells[static_cast<size_t>(y) * W + x] > 0 ? 16u : 0u) |
                static_cast<uint32_t>(m_pBlock->getBlockWeight(x, y));
    return true;
}

uint32_t MyMapPathFinder::nextStamp() {
    if (++m_nStamp >= (1u << 23)) {  // the state bits would overflow: start over from clean words
        for (auto& w : m_vCell) w &= 0xFFu;
        m_nStamp = 1;
    }
    return m_nStamp;
}

void MyMapPathFinder::routeFromParents(int sx, int sy, int ex, int ey, std::vector<engine::Vec2>& route) {
    // Turn points, from the end back toward the start (the start cell itself is never one). A
    // unit step's direction is its own number, so the stored step is the direction of the move.
    std::vector<engine::Vec2> turns;
    int prevDir = -1;
    int x = ex, y = ey;
    const int PW = m_nPadW;
    while (x != sx || y != sy) {
        const int dir =
            static_cast<int>((m_vCell[static_cast<size_t>(y + 1) * PW + static_cast<size_t>(x + 1)] >> 5) & 7);
        if ((x == ex && y == ey) || dir != prevDir) turns.push_back(cellCentre(x, y));
        prevDir = dir;
        const int* st = GetRouteDelta(dir);
        x -= st[0];
        y -= st[1];
    }
    if (turns.size() < 3) {
        route.assign(turns.rbegin(), turns.rend());
    } else {
        smoothTurnPoints(turns, route);
    }
}

bool MyMapPathFinder::fallbackSearch(int sx, int sy, int ex, int ey, int x0, int y0, int x1, int y1,
                                     std::vector<engine::Vec2>& route) {
    // A textbook A*: octile distance, every improvement taken, stale heap entries skipped.
    const int PW = m_nPadW;
    uint32_t* const cell = m_vCell.data();
    if (m_vCost.size() != m_vCell.size()) m_vCost.assign(m_vCell.size(), 0.0f);
    float* const cost = m_vCost.data();
    auto at = [PW](int x, int y) { return static_cast<size_t>(y + 1) * PW + static_cast<size_t>(x + 1); };
    const uint32_t stamp = nextStamp();
    const uint32_t OPEN = stamp << 9, CLOSED = (stamp << 9) | (1u << 8), STATE = ~0xFFu;
    const bool windowed = x0 > 0 || y0 > 0 || x1 < m_pBlock->getBlockWidth() || y1 < m_pBlock->getBlockHeight();
    const float kDiag = kSqrt2 - 1.0f;
    auto octile = [&](int x, int y) {
        const int dx = std::abs(ex - x), dy = std::abs(ey - y);
        return dx > dy ? static_cast<float>(dx) + kDiag * static_cast<float>(dy)
                       : static_cast<float>(dy) + kDiag * static_cast<float>(dx);
    };
    using Open = FallbackEntry;
    // Smallest f first; among equals the longer path (it is nearer the end).
    auto later = [](const Open& a, const Open& b) { return a.f > b.f || (a.f == b.f && a.g < b.g); };
    std::vector<Open>& heap = m_vFallbackHeap;
    heap.clear();
    const size_t s = at(sx, sy);
    cost[s] = 0;
    cell[s] = (cell[s] & 0xFFu) | OPEN;
    heap.push_back(Open{octile(sx, sy), 0.0f, sx, sy});
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const Open r = heap.back();
        heap.pop_back();
        const size_t ri = at(r.x, r.y);
        if ((cell[ri] & STATE) == CLOSED || r.g > cost[ri]) continue;
        cell[ri] = (cell[ri] & 0xFFu) | CLOSED;
        if (r.x == ex && r.y == ey) {
            routeFromParents(sx, sy, ex, ey, route);
            return !route.empty();
        }
        ++m_nLastExpanded;
        for (int dir = 0; dir < 8; ++dir) {
            const int* st = GetRouteDelta(dir);
            const int nx = r.x + st[0], ny = r.y + st[1];
            if (windowed && (nx < x0 || nx >= x1 || ny < y0 || ny >= y1)) continue;
            const size_t ni =
                static_cast<size_t>(static_cast<long long>(ri) + static_cast<long long>(st[1]) * PW + st[0]);
            uint32_t& c = cell[ni];
            if (c & 16u) continue;
            const uint32_t state = c & STATE;
            if (state == CLOSED) continue;
            const bool diagonal = st[0] != 0 && st[1] != 0;
            if (diagonal && ((cell[ri + static_cast<long long>(st[1]) * PW] | cell[ri + st[0]]) & 16u)) continue;
            const float g = r.g + (diagonal ? kSqrt2 : 1.0f);
            if (state == OPEN && cost[ni] <= g) continue;
            cost[ni] = g;
            c = (c & 0x1Fu) | (static_cast<uint32_t>(dir) << 5) | OPEN;
            heap.push_back(Open{g + octile(nx, ny), g, nx, ny});
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] smoothing and loop removal

// P[0] is the end, P[n-1] the turn nearest the start. From each kept point look as far ahead as
// the line of sight reaches, but never more than five points in one jump.
void MyMapPathFinder::smoothTurnPoints(const std::vector<engine::Vec2>& P, std::vector<engine::Vec2>& route) const {
    const int n = static_cast<int>(P.size());
    if (n < 3) {  // nothing to smooth
        route.assign(P.rbegin(), P.rend());
        return;
    }
    std::vector<int> K{n - 1};
    auto endsWith = [&K](int v) { return !K.empty() && K.back() == v; };
    int i = n - 1;
    for (;;) {
        int j = i;
        bool jumped = false, finished = false;
        while (_canOptimizePath(P[i], P[j - 1])) {
            if (j - 1 == 0) {
                if (!endsWith(0)) K.push_back(0);
                finished = true;
                break;
            }
            if (j - 1 == i - 6) {
                if (!endsWith(j)) K.push_back(j);
                jumped = true;
                break;
            }
            --j;
        }
        if (finished) break;
        if (!jumped) {
            if (j - 1 == 0) {
                if (!endsWith(1)) K.push_back(1);
                K.push_back(0);
                break;
            }
            if (j == i && endsWith(i)) {
                j = i - 1;
            } else {
                K.push_back(j);
            }
        }
        if (j < 0) break;
        i = j;
        if (j > 0) continue;
        K.push_back(0);
        break;
    }
    route.clear();
    route.reserve(K.size());
    for (int k : K) route.push_back(P[k]);
}

// A route that comes back to a point it already passed (to 0.1 pixel) drops the detour.
void MyMapPathFinder::removeLoops(std::vector<engine::Vec2>& route) {
    using Key = std::pair<int, int>;
    // Points are compared in tenths of a pixel with the rest cut off, so 12.34 and 12.39 both
    // become 123.
    auto keyOf = [](const engine::Vec2& p) { return Key(MyMapTrunc(p.x * 10.0f), MyMapTrunc(p.y * 10.0f)); };
    // Latest index for the key of each point still in the route. For A B C A D the second A drops
    // B, C and itself, leaving A D.
    std::map<Key, size_t> last;
    std::vector<char> keep(route.size(), 1);
    for (size_t i = 0; i < route.size(); ++i) {
        Key k = keyOf(route[i]);
        auto it = last.find(k);
        if (it != last.end()) {
            size_t h = it->second;
            keep[i] = 0;
            for (size_t m = h + 1; m < i; ++m) {
                if (!keep[m]) continue;
                keep[m] = 0;
                // A dropped point must also leave the map. Otherwise a later visit to the same
                // place would be taken for a loop, although the route no longer passes there.
                last.erase(keyOf(route[m]));
            }
            last[k] = i;
        } else {
            last.emplace(k, i);
        }
    }
    size_t w = 0;
    // Compacts in place; w does not run ahead of i, so no unread point is overwritten.
    for (size_t i = 0; i < route.size(); ++i)
        if (keep[i]) route[w++] = route[i];
    route.resize(w);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] straight line

bool MyMapPathFinder::_canOptimizePath(const engine::Vec2& from, const engine::Vec2& to) const {
    // pixelToCell, done here so the loop calls nothing.
    const float u = static_cast<float>(m_nCellUnit);
    const int fx = truncInline(from.x / u), fy = truncInline(from.y / u);
    const int tx = truncInline(to.x / u), ty = truncInline(to.y / u);
    if (fx == tx && fy == ty) return true;
    if (!m_pBlock || !m_pBlock->hasCells()) return true;  // nothing can block; skip the samples
    if (isBlock(tx, ty)) return false;
    const int dx = truncInline(to.x - from.x), dy = truncInline(to.y - from.y);
    const long long adx = std::llabs(static_cast<long long>(dx)), ady = std::llabs(static_cast<long long>(dy));
    const long long c = adx > ady ? adx : ady;
    const long long count = c / 2;
    const float fdx = static_cast<float>(dx) / static_cast<float>(c),
                fdy = static_cast<float>(dy) / static_cast<float>(c);
    if (count >= 1 && wholePixelLine(from, to, m_nCellUnit)) {
        // Every sample is a whole pixel inside 0 .. 2^22 here, where the float division of the
        // loop below, truncated, equals the integer one: the cells are followed by remainders as
        // the samples move (no division a sample), and a cell is tested when a sample enters it.
        const int U = m_nCellUnit, x0 = static_cast<int>(from.x), y0 = static_cast<int>(from.y);
        int px = x0 + truncInline(fdx * 2.0f), py = y0 + truncInline(fdy * 2.0f);
        int cx = px / U, cy = py / U, rx = px % U, ry = py % U;
        if (isBlock(cx, cy)) return false;
        for (long long i = 2; i <= count; ++i) {
            const float fi = static_cast<float>(i);
            const int nx = x0 + truncInline(fdx * 2.0f * fi), ny = y0 + truncInline(fdy * 2.0f * fi);
            rx += nx - px;
            ry += ny - py;
            px = nx;
            py = ny;
            bool moved = false;
            for (; rx >= U; rx -= U, ++cx) moved = true;
            for (; rx < 0; rx += U, --cx) moved = true;
            for (; ry >= U; ry -= U, ++cy) moved = true;
            for (; ry < 0; ry += U, --cy) moved = true;
            if (moved && isBlock(cx, cy)) return false;
        }
        return true;
    }
    for (long long i = 1; i <= count; ++i) {
        float fi = static_cast<float>(i);
        const float px = from.x + static_cast<float>(truncInline(fdx * 2.0f * fi)),
                    py = from.y + static_cast<float>(truncInline(fdy * 2.0f * fi));
        if (isBlock(truncInline(px / u), truncInline(py / u))) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] reachable cells

engine::Vec2 MyMapPathFinder::findNonblock(int x, int y, int direction, int radius, int step) const {
    auto usable = [this](long long cx, long long cy) {
        if (cx < INT_MIN || cx > INT_MAX || cy < INT_MIN || cy > INT_MAX) return false;
        return !isBlock(static_cast<int>(cx), static_cast<int>(cy)) &&
               jumpAt(static_cast<int>(cx), static_cast<int>(cy)) == -1;
    };
    if (usable(x, y)) return engine::Vec2(static_cast<float>(x), static_cast<float>(y));
    if (step < 1) return engine::Vec2(-1, -1);  // a ring step of 0 would never end
    // Rings that lie wholly outside a loaded grid hold only blocked cells: skip them, so that
    // a far-off cell with a huge radius cannot keep the main thread busy.
    long long first = step, far = LLONG_MAX;
    if (m_pBlock && m_pBlock->hasCells()) {
        long long need = ringsToGrid(x, y);
        if (need > first) first = ((need + step - 1) / step) * step;
        far = need + std::max(m_pBlock->getBlockWidth(), m_pBlock->getBlockHeight()) + 1;
    }
    const int* dirs = Dir2RouteScope(direction);
    for (long long r = first; r <= radius && r <= far; r += step) {
        for (int i = 0; i < 8; ++i) {
            const int* st = GetRouteDelta(dirs[i]);
            long long cx = x + r * st[0], cy = y + r * st[1];
            if (usable(cx, cy)) return engine::Vec2(static_cast<float>(cx), static_cast<float>(cy));
        }
    }
    return engine::Vec2(-1, -1);
}

// On false, end keeps its value. Looks at rings 1 to 3, nearest first, and within a ring in the
// order derived from the direction between from and end.
bool MyMapPathFinder::getWalkEndPoint(engine::Vec2& end, const engine::Vec2& from) const {
    int gx = 0, gy = 0;
    if (!gridPos(end, gx, gy)) return false;
    if (!isBlock(gx, gy)) {
        end = cellCentre(gx, gy);
        return true;
    }
    const int* dirs = Dir2RouteEnd(RouteCalc2Dir(end.x - from.x, end.y - from.y));
    for (int r = 1; r <= 3; ++r)
        for (int i = 0; i < 8; ++i) {
            const int* st = GetRouteDelta(dirs[i]);
            int cx = gx + r * st[0], cy = gy + r * st[1];
            if (!isBlock(cx, cy)) {
                end = cellCentre(cx, cy);
                return true;
            }
        }
    return false;
}

bool MyMapPathFinder::getWalkEndPoint(engine::Vec2& end, int radius, const engine::Rect* area,
                                      const engine::Vec2& from) const {
    int gx = 0, gy = 0;
    if (!gridPos(end, gx, gy)) return false;
    if (!isBlock(gx, gy)) {
        end = cellCentre(gx, gy);
        return true;
    }
    const int* dirs = Dir2RouteEnd(RouteCalc2Dir(end.x - from.x, end.y - from.y));
    // gx, gy lie inside the grid, so rings beyond its size hold only outside (blocked) cells.
    const long long far = static_cast<long long>(std::max(m_pBlock->getBlockWidth(), m_pBlock->getBlockHeight())) + 1;
    // Rings lie 3 cells apart, so a radius below 3 tries no cell but the one under end.
    for (long long r = 3; r <= radius && r <= far; r += 3)
        for (int i = 0; i < 8; ++i) {
            const int* st = GetRouteDelta(dirs[i]);
            int cx = static_cast<int>(gx + r * st[0]), cy = static_cast<int>(gy + r * st[1]);
            if (isBlock(cx, cy)) continue;
            // area is compared with cell coordinates, unlike the pixel rectangle of the route
            // search.
            if (area && !area->containsPoint(engine::Vec2(static_cast<float>(cx), static_cast<float>(cy)))) continue;
            end = cellCentre(cx, cy);
            return true;
        }
    return false;
}

engine::Vec2 MyMapPathFinder::getTeamEndPoint(bool flying, const engine::Vec2& pos, int direction,
                                              int teamIndex) const {
    int n = (teamIndex == 1 || teamIndex == 3 || teamIndex == 5 || teamIndex == 7) ? 75 : 60;
    const int* dirs = Dir2RouteEnd(direction);
    for (; n > 0; n -= 20)
        for (int i = 0; i < 8; ++i) {
            const int* st = GetRouteDelta(dirs[i]);
            engine::Vec2 p(static_cast<float>(MyMapTrunc(pos.x + static_cast<float>(n * st[0]))),
                           static_cast<float>(MyMapTrunc(pos.y + static_cast<float>(n * st[1]))));
            if (flying || (m_pBlock ? m_pBlock->isNonblockGrid(p) : true)) return p;
        }
    return pos;
}

engine::Vec2 MyMapPathFinder::getTeamEndPoint(bool flying, const engine::Vec2& leader, const engine::Vec2& own,
                                              float distance) const {
    if (distance <= 0) return leader;
    const engine::Vec2 diff = leader - own;
    if (diff.lengthSquared() <= distance * distance) return own;
    const engine::Vec2 p = own + diff * (1.0f - distance / diff.length());
    int px = 0, py = 0;
    pixelToCell(p, px, py);
    if (!isBlock(px, py)) return p;

    const int unit = m_nCellUnit;
    long long n = MyMapTrunc(distance + 10.0f) / unit;
    int lx = 0, ly = 0;
    pixelToCell(leader, lx, ly);
    long long need = 0;
    if (!flying && m_pBlock && m_pBlock->hasCells()) {
        // Rings wholly outside the grid hold only blocked cells; skip them keeping n's parity.
        need = ringsToGrid(lx, ly);
        long long far = need + std::max(m_pBlock->getBlockWidth(), m_pBlock->getBlockHeight()) + 1;
        if (n > far) n -= ((n - far + 1) / 2) * 2;
    }
    const int* dirs = Dir2RouteEnd(RouteCalc2Dir(diff.x, diff.y));
    for (; n > 0 && n >= need; n -= 2)
        for (int i = 0; i < 4; ++i) {
            const int* st = GetRouteDelta(dirs[i]);
            long long cx = lx + n * st[0], cy = ly + n * st[1];
            if (cx < INT_MIN || cx > INT_MAX || cy < INT_MIN || cy > INT_MAX) continue;
            if (flying || !isBlock(static_cast<int>(cx), static_cast<int>(cy)))
                return cellToPixel(static_cast<int>(cx), static_cast<int>(cy));
        }
    return p;
}
