// Test harness for rendering: one headless GL view for the whole binary, scene rendering with read-back,
// golden-image comparison and generated fixture images; the interface and its contracts: GoldenHarness.h.
#include "GoldenHarness.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "2d/Scene.h"
#include "TestFiles.h"
#include "TestImages.h"
#include "base/Director.h"
#include "platform/GLViewImpl.h"
#include "platform/Image.h"
#include "renderer/GLCommon.h"
#include "renderer/RenderSystem.h"
#include "renderer/Renderer.h"

using namespace engine;

namespace gfxtest {

// Tries once per process and remembers a failure: later calls don't try again, but each adds a
// failure to the running test and returns null. The extra retain keeps the view alive for all
// tests.
GLViewImpl* view() {
    static GLViewImpl* v = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        v = GLViewImpl::create("renderer_tests", kViewW, kViewH);
        if (v) v->retain();
    }
    if (!v) ADD_FAILURE() << "no OpenGL ES context: the offscreen EGL driver is required for these tests";
    return v;
}

Scene* scene() {
    // Called for its effect, so that the GL context exists before nodes and textures are made.
    view();
    return Scene::create();
}

std::vector<unsigned char> render(Node* root) {
    std::vector<unsigned char> px;
    GLViewImpl* v = view();
    // The empty vector is the sign of a missing view; matchesGolden recognises it by its size.
    if (!v) return px;
    // Opaque black is the background the pixel checks of the tests rely on.
    Renderer::getInstance()->setClearColor(Color4F(0, 0, 0, 1));
    RenderSystem::getInstance()->renderScene(root);
    v->readPixels(0, 0, kViewW, kViewH, px);
    return px;
}

// Creates each parent in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the root slash,
// and results are ignored because a folder may exist already.
static void mkdirs(const std::string& p) {
    for (size_t i = 1; i <= p.size(); ++i)
        if (i == p.size() || p[i] == '/') mkdir(p.substr(0, i).c_str(), 0755);
}

::testing::AssertionResult matchesGolden(const std::string& name, const std::vector<unsigned char>& rgba, int tolerance,
                                         double allowedShare) {
    if (rgba.size() != (size_t)kViewW * kViewH * 4) return ::testing::AssertionFailure() << "no frame was read back";
    std::string golden = std::string(LIBGAME_SOURCE_DIR) + "/tests/renderer/golden/" + name + ".png";
    Image frame;
    frame.initWithRawData(rgba.data(), rgba.size(), kViewW, kViewH, 32);
    // Update mode writes the frame as the new golden and succeeds without comparing. Unset, empty
    // or a value starting with 0 means compare.
    const char* update = std::getenv("LIBGAME_UPDATE_GOLDEN");
    if (update && *update && *update != '0') {
        frame.saveToFile(golden, false);
        return ::testing::AssertionSuccess();
    }
    // The setting is global, so it is put back before any return. It is off while the golden
    // loads, so that its colours aren't multiplied by alpha.
    bool pm = Image::isPNGPremultipliedAlphaEnabled();
    Image::setPNGPremultipliedAlphaEnabled(false);
    Image g;
    bool ok = g.initWithImageFile(golden);
    Image::setPNGPremultipliedAlphaEnabled(pm);
    std::string actualDir = std::string(LIBGAME_BINARY_DIR) + "/renderer_actual";
    mkdirs(actualDir);
    if (!ok) {
        frame.saveToFile(actualDir + "/" + name + ".png", false);
        return ::testing::AssertionFailure() << "golden " << golden << " missing; run with LIBGAME_UPDATE_GOLDEN=1";
    }
    // The loop below indexes the golden with the view's dimensions, so the sizes must agree first.
    if (g.getWidth() != kViewW || g.getHeight() != kViewH)
        return ::testing::AssertionFailure() << "golden " << name << " has another size";
    // The goldens are llvmpipe's. Softpipe (the ARM builds under the emulator) draws the same
    // pictures but places edge pixels and filters texels a little differently: up to 2 % of a
    // frame (thin lines, tile seams), the same on x86-64 and ARM.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Only ever raises the limit; a test that allows more keeps its own value.
    if (renderer && std::strstr(renderer, "softpipe")) allowedShare = std::max(allowedShare, 0.025);
    int gch = g.hasAlpha() ? 4 : 3;
    size_t bad = 0;
    int worst = 0;
    for (size_t i = 0; i < (size_t)kViewW * kViewH; ++i) {
        int d = 0;
        // The largest red, green or blue difference decides and alpha is ignored: differences of
        // 4, 0 and 10 give 10, a bad pixel at tolerance 8.
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs((int)rgba[i * 4 + c] - (int)g.getData()[i * gch + c]));
        worst = std::max(worst, d);
        if (d > tolerance) ++bad;
    }
    double share = (double)bad / (kViewW * kViewH);
    if (share > allowedShare) {
        frame.saveToFile(actualDir + "/" + name + ".png", false);
        return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ by more than " << tolerance
                                             << " (worst " << worst << "); actual frame in " << actualDir;
    }
    return ::testing::AssertionSuccess();
}

// One folder per process: ctest runs the tests of this binary in parallel processes that write
// fixtures of the same names. Removed when the process ends.
static int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

std::string dataDir() {
    static std::string dir;
    if (dir.empty()) {
        dir = std::string(LIBGAME_BINARY_DIR) + "/renderer_test_data/" + std::to_string(getpid());
        mkdirs(dir);
        // Depth-first order empties each folder before its removal, and links aren't followed. The
        // handler is registered after the static string is built, so it runs before that string is
        // destroyed.
        std::atexit([] { nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); });
    }
    return dir;
}

std::string writePNG(const std::string& name, int w, int h, const std::vector<unsigned char>& rgba) {
    return testsupport::writePng(dataDir() + "/" + name, w, h, rgba);
}

std::string checkerPNG(const std::string& name, int w, int h, int cell, Color4B a, Color4B b) {
    std::vector<unsigned char> px((size_t)w * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With cells of 20, (25, 5) gives 1 + 0, which is odd, so colour b; the first cell has
            // colour a.
            Color4B c = ((x / cell) + (y / cell)) % 2 ? b : a;
            unsigned char* p = &px[((size_t)y * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    return writePNG(name, w, h, px);
}

// Returns the full path, so the call can stand directly inside a create call.
std::string writeFile(const std::string& name, const std::string& contents) {
    std::string p = dataDir() + "/" + name;
    testsupport::writeFile(p, contents);
    return p;
}

Color4B pixelAt(const std::vector<unsigned char>& rgba, int x, int yFromBottom) {
    // Frames hold the top row first while tests count upwards as the nodes do, so y = 0 is the
    // last row. Both coordinates must lie inside a complete frame.
    int row = kViewH - 1 - yFromBottom;
    const unsigned char* p = &rgba[((size_t)row * kViewW + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

}  // namespace gfxtest
