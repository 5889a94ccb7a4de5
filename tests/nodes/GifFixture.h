// GIF files for the tests, written with giflib's encoder: screens, global and local palettes,
// graphic control extensions (delay, disposal, transparency), interlaced images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace giftest {

struct Rgb {
    uint8_t r, g, b;
};
struct Img {
    int left = 0, top = 0, w = 0, h = 0;
    std::vector<uint8_t> idx;  // w * h palette indices, rows top to bottom
    int disposal = -1;         // -1: no graphic control extension
    int transparent = -1;
    int delay = 0;
    bool interlace = false;
    std::vector<Rgb> local;  // empty: the global palette
};
struct Gif {
    int w = 0, h = 0;
    std::vector<Rgb> global;  // empty: none
    int background = 0;
    std::vector<Img> images;
    bool trailer = true;
};

// The file's bytes (empty when giflib refused the description).
std::string encode(const Gif& g);
// A w x h image of one index.
Img solid(int left, int top, int w, int h, uint8_t index, int disposal = -1, int transparent = -1);
// The palette used by most tests: 0 black, 1 red, 2 green, 3 blue.
std::vector<Rgb> basicPalette();

}  // namespace giftest
