// MyMapGrid: the cells of a block grid or a mask grid, without the scene node around them; the interface and its
// contracts: MyMapGrid.h.
#include "map/MyMapGrid.h"

#include "base/Log.h"
#include "map/MyMapDefine.h"
#include "map/MyMapFile.h"
#include "map/MyMapSceneManager.h"

namespace {
// Past 127 further raises are not counted, so 127 calls of lower free a cell that was raised 130
// times from 0.
inline void raise(int8_t& c) {
    if (c < 127) ++c;
}
inline void lower(int8_t& c) {
    // Counters loaded from a file may be anywhere in -128..127; never wrap, never stay negative.
    if (c > -128) --c;
    // A counter at 0 stays at 0, and a negative one loaded from a file jumps straight to 0.
    if (c < 0) c = 0;
}
}  // namespace

bool MyMapGrid::initWithFile(const char* path, int xUnit, int yUnit) {
    if (!path) return false;
    engine::Data data;
    if (!MyMapReadFile(path, data)) return false;
    return initWithData(data.data(), data.size(), xUnit, yUnit, path);
}

bool MyMapGrid::initWithData(const uint8_t* data, size_t size, int xUnit, int yUnit, const char* what) {
    // realPos2GridPos divides by the units, so zero must not get in.
    if (xUnit < 1 || yUnit < 1) {
        engine::log("%s: cell units %d x %d must be positive", what ? what : "grid", xUnit, yUnit);
        return false;
    }
    int w = 0, h = 0;
    std::vector<int8_t> cells;
    if (!MyMapParseGrid(data, size, w, h, cells, what)) return false;
    // The swap comes after parsing has succeeded, so a bad file leaves the old cells, sizes and
    // units in place. The version changes with it, telling searches to drop what they derived from
    // the old cells.
    m_vCells.swap(cells);
    ++m_nVersion;
    m_nWidth = w;
    m_nHeight = h;
    m_nXUnit = xUnit;
    m_nYUnit = yUnit;
    return true;
}

// Negative sizes become 0. A grid without cells then reports no position as blocked, since isBlock
// tests for cells before it tests the bounds. Units below 1 keep the previous ones instead of
// failing as in initWithData.
void MyMapGrid::initEmpty(int width, int height, int xUnit, int yUnit) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    m_vCells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    ++m_nVersion;
    m_nWidth = width;
    m_nHeight = height;
    if (xUnit > 0) m_nXUnit = xUnit;
    if (yUnit > 0) m_nYUnit = yUnit;
}

bool MyMapGrid::addBuilding(const std::string& file, int x0, int y0) {
    if (!hasCells()) return false;
    engine::Data data;
    if (!MyMapReadFile(file, data)) return false;
    return stampData(data.data(), data.size(), x0, y0, true, file.c_str());
}

// Undoes addBuilding only with the same file at the same position, because it lowers exactly the
// cells under that stamp.
bool MyMapGrid::removeBuilding(const std::string& file, int x0, int y0) {
    if (!hasCells()) return false;
    engine::Data data;
    if (!MyMapReadFile(file, data)) return false;
    return stampData(data.data(), data.size(), x0, y0, false, file.c_str());
}

bool MyMapGrid::stampData(const uint8_t* data, size_t size, int x0, int y0, bool add, const char* what) {
    if (!hasCells()) return false;
    int w = 0, h = 0;
    std::vector<int8_t> stamp;
    if (!MyMapParseGrid(data, size, w, h, stamp, what)) return false;
    for (int r = 0; r < h; ++r) {
        // The sum is taken in 64 bits so that a far-off origin cannot overflow. With x0 = -2,
        // stamp columns 0 and 1 are skipped and column 2 lands in grid column 0.
        long long ty = static_cast<long long>(y0) + r;
        if (ty < 0 || ty >= m_nHeight) continue;
        for (int c = 0; c < w; ++c) {
            // The byte's value does not matter: any non-zero one, negative included, changes the
            // counter by a single step.
            if (stamp[static_cast<size_t>(r) * w + c] == 0) continue;
            long long tx = static_cast<long long>(x0) + c;
            if (tx < 0 || tx >= m_nWidth) continue;
            // This picks the writable cell(), which also advances the version, even when the
            // counter is already at its limit.
            int8_t& t = cell(static_cast<int>(tx), static_cast<int>(ty));
            if (add) raise(t);
            else lower(t);
        }
    }
    return true;
}

int MyMapGrid::getBlock(int x, int y) const {
    if (!hasCells() || !isInside(x, y)) return -1;
    return cell(x, y);
}

void MyMapGrid::addBlock(int x, int y) {
    if (hasCells() && isInside(x, y)) raise(cell(x, y));
}

void MyMapGrid::removeBlock(int x, int y) {
    if (hasCells() && isInside(x, y)) lower(cell(x, y));
}

bool MyMapGrid::isBlockRect(int x, int y, int w, int h) const {
    if (!hasCells()) return false;
    if (x >= m_nWidth || y >= m_nHeight || x < 0 || y < 0) return true;
    // The ends are exclusive and 64 bits wide, so x + w cannot overflow. On a grid 10 wide, x = 7
    // with w = 2 ends at 9 and is scanned, while w = 3 ends at 10 and is blocked outright.
    long long xe = static_cast<long long>(x) + w, ye = static_cast<long long>(y) + h;
    // Reaching the last column or row counts as blocked (>=, not >), as the scripts expect.
    if (xe >= m_nWidth || ye >= m_nHeight) return true;
    if (xe < 0 || ye < 0) return true;
    if (h < 1) return false;
    for (long long yy = y; yy < ye; ++yy)
        for (long long xx = x; xx < xe; ++xx)
            if (cell(static_cast<int>(xx), static_cast<int>(yy)) > 0) return true;
    return false;
}

int MyMapGrid::getBlockWeight(int x, int y) const {
    if (!hasCells()) return 0;
    // All eight neighbours exist here, so they are read directly, one row apart in memory. The
    // result must match the loop below, which handles the rim through isBlock and counts positions
    // outside as blocked: the corner of an all-free grid of at least 2 x 2 weighs 5.
    if (x > 0 && y > 0 && x < m_nWidth - 1 && y < m_nHeight - 1) {  // interior: no edge tests
        const int8_t* below = &m_vCells[static_cast<size_t>(y - 1) * m_nWidth + x];
        const int8_t* row = below + m_nWidth;
        const int8_t* above = row + m_nWidth;
        return (below[-1] > 0) + (below[0] > 0) + (below[1] > 0) + (row[-1] > 0) + (row[1] > 0) + (above[-1] > 0) +
               (above[0] > 0) + (above[1] > 0);
    }
    int n = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            long long xx = static_cast<long long>(x) + dx, yy = static_cast<long long>(y) + dy;
            // A neighbour that does not fit an int surely lies outside the grid, so it counts as
            // blocked without a call.
            if (xx < INT32_MIN || xx > INT32_MAX || yy < INT32_MIN || yy > INT32_MAX) {
                ++n;
                continue;
            }
            if (isBlock(static_cast<int>(xx), static_cast<int>(yy))) ++n;
        }
    return n;
}

bool MyMapGrid::realPos2GridPos(const engine::Vec2& pixel, int& gx, int& gy) const {
    // Truncation maps a pixel slightly below zero to cell 0: at unit 20, -15 gives -0.75 and then
    // 0, which is inside, while -20 gives -1 and is refused.
    int x = MyMapTrunc(pixel.x / static_cast<float>(m_nXUnit));
    int y = MyMapTrunc(pixel.y / static_cast<float>(m_nYUnit));
    if (!isInside(x, y)) return false;
    gx = x;
    gy = y;
    return true;
}

bool MyMapGrid::isNonblockGrid(const engine::Vec2& pixel) const {
    int gx = 0, gy = 0;
    // The conversion is the manager's, so this grid's own units play no part. Without cells the
    // answer is true.
    MyMapSceneManager::sharedManager()->pixelPos2GridPos(pixel, gx, gy);
    return !isBlock(gx, gy);
}
