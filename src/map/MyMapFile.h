// MyMapFile: the map world's file formats, parsed and written without any scene node.
//
//   .map  text: width height, then "x y z name" per tile, row by row from the top-left
//   .mbk/.mmk/.obk/.omk  binary: u16 width, u16 height, one signed byte per cell, bottom row first
//   .mjp  text: count, then "id x y" per jump point
//
// Separators of both text formats are space, CR, LF and NUL (not tab). In a .map file a token
// counts only when a separator follows it; a .mjp file's last number counts without one.
//
// Files that do not hold what their header or their tile names promise are rejected as a whole
// with a log line: a grid shorter than 4 + width x height bytes, a tile name without its row and
// column digits, a row or column of 40 or more, a tile list that is not exactly rows x columns
// records in row order. Nothing is clipped, so what loads is what the designer drew.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileUtils.h"

namespace engine {
class Node;
}

// One ground tile of the .map file. Polymorphic so that tile streaming can hang its sprite here:
// the record holds one reference to the sprite while it is shown and releases it when destroyed.
struct SMapTile {
    virtual ~SMapTile();

    int32_t m_nX = 0;  // tile centre, map pixels
    int32_t m_nY = 0;
    int32_t m_nZ = 0;      // local z of the tile sprite inside the tile layer
    int32_t m_nWidth = 0;  // derived from the neighbours so that tiles abut
    int32_t m_nHeight = 0;
    std::string m_strName;      // image file name, "....RRCC.ext"
    int32_t m_nRow = 0;         // 0 is the top row
    int32_t m_nCol = 0;         // 0 is the leftmost column
    int32_t m_nHorVisible = 0;  // visibility code per axis (tile streaming)
    int32_t m_nVerVisible = 0;
    bool m_bHorDone = false;  // code computed in the current pass
    bool m_bVerDone = false;
    int32_t m_nLoadState = 0;           // 0 none, 1 requested, 2 shown, 3 first screenful
    engine::Node* m_pSprite = nullptr;  // the tile's sprite node while shown (retained)
};

struct SMapFile {
    int32_t m_nWidth = 0;  // map size in pixels
    int32_t m_nHeight = 0;
    int32_t m_nCols = 0;                                   // highest column + 1
    int32_t m_nRows = 0;                                   // highest row + 1
    int32_t m_nCellCount = 0;                              // rows x columns
    std::vector<std::unique_ptr<SMapTile>> m_vTiles;       // file order == row order
    std::unordered_map<std::string, int32_t> m_NameIndex;  // name -> index in m_vTiles

    SMapTile* tileAt(int row, int col) const;  // null outside the rectangle
};

// Rows and columns of a .map file stay below this.
constexpr int kMapMaxRowCol = 40;
// Tile centres and derived sizes stay within plus or minus this many map pixels, so that tile
// edges (centre +- half the size) and the streaming's visible extents never leave 32 bits.
constexpr int kMapMaxCoord = 1 << 24;

// Parses a .map text into file (replaced only on success). layName receives the first four
// characters of the first tile name when it is empty.
bool MyMapParseMapData(const char* text, int length, SMapFile& file, std::string& layName);

// Parses a grid or stamp file; cells receives width x height counters, bottom row first.
bool MyMapParseGrid(const uint8_t* data, size_t size, int& width, int& height, std::vector<int8_t>& cells,
                    const char* what);

struct SMapJumpRec {
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
};
// The points of a .mjp text in file order (a cell named twice appears twice; the later wins).
std::vector<SMapJumpRec> MyMapParseJumps(const char* text, size_t length);
// The .mjp text of the points, in the order given (callers pass key order: x, then y).
std::string MyMapFormatJumps(const std::vector<SMapJumpRec>& points);

// Resolves a name through the engine's file lookup and reads it whole. resolved (optional)
// receives the full path. False when the name does not resolve or the read fails.
bool MyMapReadFile(const std::string& name, engine::Data& out, std::string* resolved = nullptr);
