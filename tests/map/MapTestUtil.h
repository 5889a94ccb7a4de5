// Helpers shared by the map tests: grids drawn as text, temporary files.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "map/MyMapGrid.h"

namespace maptest {

// Rows of text, top row first ('#' blocked, anything else free): the picture reads like the map.
inline void drawGrid(MyMapGrid& g, const std::vector<std::string>& rows, int unit = 20) {
    int h = static_cast<int>(rows.size()), w = h ? static_cast<int>(rows[0].size()) : 0;
    g.initEmpty(w, h, unit, unit);
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            if (rows[r][x] == '#') g.addBlock(x, h - 1 - r);
}

// A fresh folder under the temporary folder, with its slash; removed when the program ends.
inline std::string tempDir() {
    struct Made {
        std::vector<std::string> dirs;
        ~Made() {
            std::error_code ec;
            for (const std::string& d : dirs) std::filesystem::remove_all(d, ec);
        }
    };
    static Made made;
    std::string tmpl = (std::filesystem::temp_directory_path() / "maptest.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return (std::filesystem::temp_directory_path() / "").string();
    made.dirs.push_back(tmpl);
    return tmpl + "/";
}

using testsupport::writeFile;

inline std::string gridBytes(int w, int h, const std::vector<int>& cells) {
    std::string s;
    s += static_cast<char>(w & 0xFF);
    s += static_cast<char>(w >> 8);
    s += static_cast<char>(h & 0xFF);
    s += static_cast<char>(h >> 8);
    for (int c : cells) s += static_cast<char>(c);
    return s;
}

inline std::string dataDir() { return std::string(LIBGAME_SOURCE_DIR) + "/tests/map/data/"; }

}  // namespace maptest
