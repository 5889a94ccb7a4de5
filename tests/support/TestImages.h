// Images written for tests through the engine's own encoder: a PNG of given RGBA pixels or of one
// colour. Header only; for test targets that link the engine.
#pragma once
#include <string>
#include <vector>

#include "platform/Image.h"

namespace testsupport {

// Writes w x h RGBA pixels (top row first) as a PNG at `path`; returns `path`.
inline std::string writePng(const std::string& path, int w, int h, const std::vector<unsigned char>& rgba) {
    engine::Image img;
    img.initWithRawData(rgba.data(), rgba.size(), w, h, 32);
    img.saveToFile(path, false);
    return path;
}

// A w x h PNG of one colour.
inline std::string writeSolidPng(const std::string& path, int w, int h, unsigned char r, unsigned char g,
                                 unsigned char b, unsigned char a = 255) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = a;
    }
    return writePng(path, w, h, px);
}

}  // namespace testsupport
