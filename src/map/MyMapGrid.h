// MyMapGrid: the cells of a block grid or a mask grid, without the scene node around them.
//
// Each cell is a signed 8-bit counter of how many sources (the grid file, building stamps,
// script calls) set it; the cell is blocked (or masked) while its counter is above 0, so
// overlapping buildings can be removed one at a time. Raising saturates at 127 instead of
// wrapping round to a negative, "free" value. Row 0 is the bottom row of the map.
//
// MyMapBlock (the scene node the map holds) derives from this; path finding and tools use it
// directly.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/Geometry.h"

class MyMapGrid {
public:
    // Reads a grid file (.mbk, .mmk) through the engine's file lookup. On success the old cells
    // are replaced and the units set; otherwise the grid stays as it was.
    bool initWithFile(const char* path, int xUnit, int yUnit);
    // The same from bytes already in memory (tools, tests).
    bool initWithData(const uint8_t* data, size_t size, int xUnit, int yUnit, const char* what = "grid");
    // An all-free grid of the given size.
    void initEmpty(int width, int height, int xUnit, int yUnit);

    // Building stamps: file (with its extension) placed with its cell (0, 0) at (x0, y0). Every
    // non-zero stamp byte raises (lowers) the cell under it; cells outside are skipped.
    bool addBuilding(const std::string& file, int x0, int y0);
    bool removeBuilding(const std::string& file, int x0, int y0);
    bool stampData(const uint8_t* data, size_t size, int x0, int y0, bool add, const char* what = "stamp");

    bool hasCells() const { return !m_vCells.empty(); }
    bool isBlock(int x, int y) const {  // outside the grid counts as blocked
        if (m_vCells.empty()) return false;
        if (!isInside(x, y)) return true;
        return cell(x, y) > 0;
    }
    int getBlock(int x, int y) const;  // the counter; -1 outside or without cells
    void addBlock(int x, int y);
    void removeBlock(int x, int y);
    bool isBlockRect(int x, int y, int w, int h) const;
    int getBlockWeight(int x, int y) const;  // blocked neighbours, 0..8

    // pixel / unit on each axis, truncated toward zero; false (outputs untouched) outside.
    bool realPos2GridPos(const engine::Vec2& pixel, int& gx, int& gy) const;
    // Free cell under a pixel, by the scene manager's conversion.
    bool isNonblockGrid(const engine::Vec2& pixel) const;

    const int8_t* getBlockArray() const { return m_vCells.data(); }
    int8_t* getBlockArray() {
        ++m_nVersion;
        return m_vCells.data();
    }  // the caller may write
    // Changes with every write to the cells (searches keep derived data until it changes).
    uint32_t getVersion() const { return m_nVersion; }
    int getBlockWidth() const { return m_nWidth; }
    int getBlockHeight() const { return m_nHeight; }
    int getBlockXUnit() const { return m_nXUnit; }
    int getBlockYUnit() const { return m_nYUnit; }
    bool isInside(int x, int y) const { return x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight; }

protected:
    int8_t& cell(int x, int y) {
        ++m_nVersion;
        return m_vCells[static_cast<size_t>(y) * m_nWidth + x];
    }
    int8_t cell(int x, int y) const { return m_vCells[static_cast<size_t>(y) * m_nWidth + x]; }

    std::vector<int8_t> m_vCells;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nXUnit = 20;
    int m_nYUnit = 20;
    uint32_t m_nVersion = 0;
};
