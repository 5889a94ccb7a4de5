// .map tile descriptions: never crash; what is accepted is a complete rectangle in row order.
#include <cstdint>
#include <cstdlib>

#include "base/Log.h"
#include "map/MyMapFile.h"

// Parses the bytes as a map description and aborts if an accepted one breaks the tile layout
// rules; rejected input just returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer runs once per process, on the first input.
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    if (size > (1u << 20)) return 0;
    SMapFile f;
    std::string lay;
    if (!MyMapParseMapData(reinterpret_cast<const char*>(data), static_cast<int>(size), f, lay)) return 0;
    // Widening before the multiply avoids int overflow; 3 rows of 4 columns need exactly 12 tiles.
    if (f.m_vTiles.size() != static_cast<size_t>(f.m_nRows) * f.m_nCols) std::abort();
    if (f.m_nRows > kMapMaxRowCol || f.m_nCols > kMapMaxRowCol) std::abort();
    for (int r = 0; r < f.m_nRows; ++r)
        for (int c = 0; c < f.m_nCols; ++c) {
            const SMapTile* t = f.tileAt(r, c);
            if (!t || t->m_nRow != r || t->m_nCol != c) std::abort();
            if (f.m_NameIndex.find(t->m_strName) == f.m_NameIndex.end()) std::abort();
        }
    return 0;
}
