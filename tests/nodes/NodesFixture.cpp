// Fixtures shared by the display-node tests: generated slice images and sprite sheets; the interface and its
// contracts: NodesFixture.h.
#include "NodesFixture.h"

#include <cstdio>

using namespace engine;

namespace nodestest {

// Picture and plist share the base name, and the plist names the picture without a directory, so
// the two have to stay side by side.
std::string sheet(const std::string& name, int w, int h, const std::vector<unsigned char>& rgba,
                  const std::vector<SheetFrame>& frames) {
    gfxtest::writePNG(name + ".png", w, h, rgba);
    std::string body;
    for (const SheetFrame& f : frames) {
        char buf[256];
        // An entry has to fit in 255 characters with its tags, since snprintf cuts off the rest. A
        // frame at (16, 8) of 8 x 8 is written as {{16,8},{8,8}}; the rotated key appears only
        // when it is set.
        std::snprintf(buf, sizeof buf, "<key>%s</key><dict><key>frame</key><string>{{%d,%d},{%d,%d}}</string>%s</dict>",
                      f.name.c_str(), f.x, f.y, f.w, f.h, f.rotated ? "<key>rotated</key><true/>" : "");
        body += buf;
    }
    return gfxtest::writeFile(name + ".plist",
                              "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>" + body +
                                  "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                                  "<key>textureFileName</key><string>" +
                                  name + ".png</string></dict></dict></plist>");
}

// The index is not checked, so it must be 0 to 8.
Color4B sliceColour(int i) {
    static const Color4B c[9] = {{230, 60, 60, 255},  {60, 200, 60, 255},   {60, 60, 230, 255},
                                 {230, 200, 40, 255}, {200, 200, 200, 255}, {40, 200, 200, 255},
                                 {200, 60, 200, 255}, {240, 140, 40, 255},  {120, 80, 40, 255}};
    return c[i];
}

namespace {
// Slice pixel: its colour, a white 1-pixel border, and (checker) a darker 2 x 2 pattern.
Color4B slicePixel(int i, int x, int y, bool checker) {
    // The border test fixes the slice size at 8 x 8, with x and y counted from the slice's own
    // corner.
    if (x == 0 || y == 0 || x == 7 || y == 7) return Color4B(255, 255, 255, 255);
    Color4B c = sliceColour(i);
    // At (2, 1) the sum is 1 + 0, odd, so the colour is halved (230 becomes 115); at (1, 1) it is
    // 0 and the colour stays.
    if (checker && ((x / 2 + y / 2) % 2)) c = Color4B(c.r / 2, c.g / 2, c.b / 2, 255);
    return c;
}
// The order must match sliceColour and the row-by-row layout of the sheet, because one index i
// picks name, colour and position.
const char* const kNine[9] = {"TL", "T", "TR", "L", "C", "R", "BL", "B", "BR"};
}  // namespace

std::string nineSliceSheet(const std::string& name) {
    // Pixel (17, 9) falls in slice 1 * 3 + 2 = 5, at (1, 1) inside it; frame 5 below is R at (16,
    // 8).
    auto px = image(24, 24, [](int x, int y) { return slicePixel((y / 8) * 3 + x / 8, x % 8, y % 8, false); });
    std::vector<SheetFrame> frames;
    for (int i = 0; i < 9; ++i) frames.push_back({name + kNine[i] + ".png", (i % 3) * 8, (i / 3) * 8, 8, 8});
    return sheet(name, 24, 24, px, frames);
}

std::string nineSliceFiles(const std::string& name) {
    std::string centre;
    for (int i = 0; i < 9; ++i) {
        // Everything but the four corners gets the checker pattern.
        bool middle = i == 1 || i == 3 || i == 4 || i == 5 || i == 7;
        auto px = image(8, 8, [&](int x, int y) { return slicePixel(i, x, y, middle); });
        std::string p = gfxtest::writePNG(name + kNine[i] + ".png", 8, 8, px);
        // All nine files are written, but the caller gets just the path of C; the others differ
        // from it only in the suffix.
        if (i == 4) centre = p;
    }
    return centre;
}

std::string threeSliceSheet(const std::string& name, bool horizontal) {
    const char* names[3] = {horizontal ? "L" : "T", "C", horizontal ? "R" : "B"};
    int w = horizontal ? 24 : 8, h = horizontal ? 8 : 24;
    auto px = image(w, h, [&](int x, int y) {
        int i = horizontal ? x / 8 : y / 8;
        // Both directions use colours 3 to 5, the middle row of the nine, so a vertical T has the
        // colour of L.
        return slicePixel(3 + i, x % 8, y % 8, false);
    });
    std::vector<SheetFrame> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back({name + names[i] + ".png", horizontal ? i * 8 : 0, horizontal ? 0 : i * 8, 8, 8});
    return sheet(name, w, h, px, frames);
}

std::string threeSliceFiles(const std::string& name, bool horizontal) {
    const char* names[3] = {horizontal ? "L" : "T", "C", horizontal ? "R" : "B"};
    std::string centre;
    for (int i = 0; i < 3; ++i) {
        // Only the centre is checkered; the two end slices stay plain.
        auto px = image(8, 8, [&](int x, int y) { return slicePixel(3 + i, x, y, i == 1); });
        std::string p = gfxtest::writePNG(name + names[i] + ".png", 8, 8, px);
        if (i == 1) centre = p;
    }
    return centre;
}

}  // namespace nodestest
