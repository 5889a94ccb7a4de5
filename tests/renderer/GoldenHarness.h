// Test harness for rendering: one headless GL view for the whole binary, scene rendering with
// read-back, golden-image comparison and generated fixture images.
//
// Goldens live in tests/renderer/golden/<name>.png. LIBGAME_UPDATE_GOLDEN=1 (re)writes them
// instead of comparing. A mismatch writes <build>/renderer_actual/<name>.png for a look.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Geometry.h"

namespace engine {
class Node;
class GLViewImpl;
class Scene;
}  // namespace engine

namespace gfxtest {

constexpr int kViewW = 160, kViewH = 120;

// The shared view; the test fails (not skips) when no GL context can be made.
engine::GLViewImpl* view();
// A new empty scene, made after the view so that its nodes have a GL context.
engine::Scene* scene();
// Renders root into the frame buffer and returns RGBA rows, top first.
std::vector<unsigned char> render(engine::Node* root);
// Compares the frame with the golden; tolerance per channel, share of pixels allowed to differ
// (at least 2.5 % under Mesa's softpipe, whose edges differ from llvmpipe's).
::testing::AssertionResult matchesGolden(const std::string& name, const std::vector<unsigned char>& rgba,
                                         int tolerance = 6, double allowedShare = 0.005);
// A folder for generated fixtures, and a few of them.
std::string dataDir();
std::string writePNG(const std::string& name, int w, int h, const std::vector<unsigned char>& rgba);
std::string checkerPNG(const std::string& name, int w, int h, int cell, engine::Color4B a, engine::Color4B b);
std::string writeFile(const std::string& name, const std::string& contents);
engine::Color4B pixelAt(const std::vector<unsigned char>& rgba, int x, int yFromBottom);

}  // namespace gfxtest
