// Fixtures shared by the display-node tests: generated slice images and sprite sheets.
#pragma once
#include <string>
#include <vector>

#include "GoldenHarness.h"

namespace nodestest {

// A w x h RGBA image filled by f(x, y) -> colour.
template <class F>
std::vector<unsigned char> image(int w, int h, F f) {
    std::vector<unsigned char> px((size_t)w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            engine::Color4B c = f(x, y);
            unsigned char* p = &px[((size_t)y * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    return px;
}

// A sprite sheet <name>.png + <name>.plist (format 2) with the given frames ("{{x,y},{w,h}}").
struct SheetFrame {
    std::string name;
    int x, y, w, h;
    bool rotated = false;
};
std::string sheet(const std::string& name, int w, int h, const std::vector<unsigned char>& rgba,
                  const std::vector<SheetFrame>& frames);

// A 24 x 24 nine-slice image (8 x 8 slices, each its own colour with a light border) as the sheet
// "<name>.plist" with the frames <name>TL.png .. <name>BR.png; returns the plist path.
std::string nineSliceSheet(const std::string& name);
// The same slices as nine files <name>TL.png .. <name>BR.png (the middle ones checkered);
// returns the path of <name>C.png.
std::string nineSliceFiles(const std::string& name);
// Three-slice sheet (24 x 8 horizontal or 8 x 24 vertical): frames L/C/R or T/C/B.
std::string threeSliceSheet(const std::string& name, bool horizontal);
std::string threeSliceFiles(const std::string& name, bool horizontal);
// The colour of slice i (0..8 in reading order: TL T TR L C R BL B BR).
engine::Color4B sliceColour(int i);

}  // namespace nodestest
