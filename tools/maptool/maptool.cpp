// maptool: look at a map's data files the way the game loads them.
//
//   maptool info  BASE                          sizes, tiles, blocked/masked cells, jump points
//   maptool route BASE X0 Y0 X1 Y1              route points (map pixels), one per line
//   maptool draw  BASE OUT.png [X0 Y0 X1 Y1] [--view X Y W H]
//                 picture of the grids, with the route if given; with --view also the tiles,
//                 the streamed window (the view rectangle, lower-left corner X Y and size in
//                 map pixels) and the tiles a streaming pass for that view would load
//
// BASE is a path without extension ("maps/town" for maps/town.map, .mbk, .mmk, .mjp). The files
// are read through MyMap::loadConfig with a block unit of 20 pixels, so what the tool shows is
// what a role walking there gets.
//
// [SECTION] picture
#include <png.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/Director.h"
#include "base/Log.h"
#include "map/MyMap.h"
#include "map/MyMapSceneManager.h"
#include "progress/Progress.h"

namespace {

// Loads one map through the game's own classes and reports on it as text, as a route or as a PNG
// picture. Control goes from main to run, which checks the argument count and numbers and picks
// one command; each command calls loadMap, then reads the grids, jump points and tiles from the
// map. Route and draw share runRoute, and draw also collects the search trace and the tile
// verdicts before painting into an Image. The exit status is 0 for success, 1 for a failed load in
// info, no search in route or no picture in draw, 2 for wrong usage and 3 for no way.
int usage() {
    std::fprintf(stderr,
                 "usage: maptool info BASE\n"
                 "       maptool route BASE X0 Y0 X1 Y1\n"
                 "       maptool draw BASE OUT.png [X0 Y0 X1 Y1] [--view X Y W H]\n");
    return 2;
}

bool parseFloat(const char* s, float& out) {
    char* end = nullptr;
    out = std::strtof(s, &end);
    // The whole argument must be a number: "12px" stops early and "" converts nothing, so both
    // fail. The output is written even then, so callers must test the result before using it.
    return end && end != s && *end == '\0';
}

// Loads BASE through the map folder setting, as the scene manager would.
MyMap* loadMap(const std::string& baseArg, bool& ok) {
    std::string base = baseArg;
    // The path is made absolute so that it can be split into folder and name: from /work,
    // "maps/town" gives "/work/maps/" and "town". If getcwd fails the path stays relative; with no
    // slash in it, npos + 1 wraps to 0, which leaves an empty folder and the whole text as the
    // name.
    if (base.empty() || base[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) base = std::string(cwd) + "/" + base;
    }
    size_t slash = base.rfind('/');
    std::string dir = base.substr(0, slash + 1), name = base.substr(slash + 1);
    MyMapSceneManager* mgr = MyMapSceneManager::sharedManager();
    // The tile path is handed back as it was, so only the map folder changes. This must come
    // before loadConfig, which gets the bare name.
    mgr->setMapResPath(dir, mgr->getMapTilePath());
    MyMap* map = MyMap::node();
    // The map is returned even when loading fails, so that callers can still show what did load;
    // they decide what ok means for their exit status.
    ok = map->loadConfig(name);
    return map;
}

int cmdInfo(const std::string& base) {
    bool ok = false;
    MyMap* map = loadMap(base, ok);
    std::printf("load: %s\n", ok ? "ok" : "FAILED (the .map, .mbk and .mmk files must all load)");
    std::printf("name: %s\n", map->getSceneName().c_str());
    const SMapFile& f = map->getMapLayer()->getMapFile();
    std::printf("map: %d x %d pixels, %d tiles in %d rows x %d columns\n", static_cast<int>(map->getMapSize().width),
                static_cast<int>(map->getMapSize().height), static_cast<int>(f.m_vTiles.size()), f.m_nRows, f.m_nCols);
    // Cells above 0 count as set. strcmp gives 0 for "mask", which picks the word "masked"; the
    // other name gives "blocked".
    auto grid = [](const char* what, const MyMapGrid* g) {
        int set = 0;
        for (int y = 0; y < g->getBlockHeight(); ++y)
            for (int x = 0; x < g->getBlockWidth(); ++x) set += g->getBlock(x, y) > 0;
        std::printf("%s: %d x %d cells of %d x %d pixels, %d %s\n", what, g->getBlockWidth(), g->getBlockHeight(),
                    g->getBlockXUnit(), g->getBlockYUnit(), set, std::strcmp(what, "mask") ? "blocked" : "masked");
    };
    grid("block", map->getMapBlock());
    grid("mask", map->getMapMask());
    const auto& jumps = map->getMapJump()->getJumps();
    std::printf("jumps: %d\n", static_cast<int>(jumps.size()));
    for (const auto& kv : jumps) std::printf("  (%d, %d) id %d\n", kv.first.x, kv.first.y, kv.second->getJumpId());
    return ok ? 0 : 1;
}

// Two outcomes leave the route empty: started false means no search was made, started true means
// the search found no way. Callers must test started first.
struct RouteResult {
    bool started = false;
    engine::Vec2 start;
    std::vector<engine::Vec2> route;
    int expanded = 0;
};

RouteResult runRoute(MyMap* map, float x0, float y0, float x1, float y1) {
    RouteResult r;
    // The search gets r.start itself and may move it, so it holds the start really used; cmdRoute
    // compares it with the request to report a move.
    r.start = engine::Vec2(x0, y0);
    r.started = map->getRoutePath(r.start, engine::Vec2(x1, y1), r.route);
    // The path finder keeps this count for its last search only, so it is read before another can
    // run.
    r.expanded = map->getPathFinder().getLastExpanded();
    return r;
}

int cmdRoute(const std::string& base, float x0, float y0, float x1, float y1) {
    bool ok = false;
    MyMap* map = loadMap(base, ok);
    if (!ok) std::fprintf(stderr, "warning: the map did not load completely\n");
    RouteResult r = runRoute(map, x0, y0, x1, y1);
    if (!r.started) {
        std::printf("no search: start or end outside the grid, both in one cell, end blocked, or start walled in\n");
        return 1;
    }
    if (r.start != engine::Vec2(x0, y0)) std::printf("start moved to %g %g\n", r.start.x, r.start.y);
    for (const auto& p : r.route) std::printf("%g %g\n", p.x, p.y);
    if (r.route.empty()) std::printf("no way\n");
    std::printf("expanded %d\n", r.expanded);
    return r.route.empty() ? 3 : 0;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] picture

struct Image {
    // Pixels are stored row by row from the top, three bytes each in red, green, blue order, so y
    // grows downwards, while map coordinates grow upwards. Callers do the flip.
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    void init(int width, int height) {
        w = width;
        h = height;
        rgb.assign(static_cast<size_t>(w) * h * 3, 255);
    }
    void put(int x, int y, uint32_t c) {
        // Points outside the picture are dropped here, so lines, markers and view rectangles may
        // run over the edge without a check of their own.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        // Colours are 0xRRGGBB: 0xF08C1E is stored as F0, 8C, 1E.
        p[0] = c >> 16;
        p[1] = (c >> 8) & 0xFF;
        p[2] = c & 0xFF;
    }
    void fill(int x, int y, int s, uint32_t c) {
        for (int j = 0; j < s; ++j)
            for (int i = 0; i < s; ++i) put(x + i, y + j, c);
    }
    // Bresenham's line in whole numbers, with both end points drawn. dy is kept negative, so err
    // weighs the x steps against the y steps. From (0,0) to (3,1), err starts at 3 - 1 = 2 and the
    // pixels are (0,0), (1,0), (2,1), (3,1).
    void line(int x0, int y0, int x1, int y1, uint32_t c) {
        int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1,
            err = dx + dy;
        for (;;) {
            put(x0, y0, c);
            if (x0 == x1 && y0 == y1) break;
            // Taken once per pixel, so that both tests below judge the same error; when both hold,
            // the step is diagonal.
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    bool save(const char* path) const {
        FILE* f = std::fopen(path, "wb");
        if (!f) return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        // libpng reports an error by jumping back to this setjmp, which then returns nonzero. A
        // failure in any later png call therefore ends in this same clean-up; png, info and f are
        // set before it and not changed after, so they are still valid here.
        if (!png || !info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(f);
            return false;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(&rgb[static_cast<size_t>(y) * w * 3]));
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        // Buffered bytes may only reach the disk on closing, so a failed fclose counts as a failed
        // save.
        return std::fclose(f) == 0;
    }
};

struct ViewArg {
    bool given = false;
    float x = 0, y = 0, w = 0, h = 0;
};

// The tiles a streaming pass would hold for a view: the codes of every tile against it, by the
// manager's load and unload scopes. load: both codes reach the load scope (requested); keep:
// neither is below the unload scope (a shown tile stays); otherwise a shown tile is dropped.
struct TileVerdict {
    // Points into the map's own tile list, so a verdict must not outlive the map.
    const SMapTile* tile;
    bool load, keep, inView;
};
// Works by really placing the map and having it recompute its tiles' visibility codes, then
// reading those. The map stays moved and the fallback design size stays changed afterwards.
std::vector<TileVerdict> streamedTiles(MyMap* map, const ViewArg& v) {
    // The window is the view: the map stands at minus the view's corner, unscaled.
    engine::Director::getInstance()->setDesignSizeFallback(engine::Size(v.w, v.h));
    // A view corner at (300, 200) puts the map at (-300, -200), so that map pixel lands on the
    // window's corner. The qualified name calls Node's own setPosition, not an override in MyMap.
    map->engine::Node::setPosition(engine::Vec2(-v.x, -v.y));
    // The codes depend on the window size and map position, so both are set before this call, and
    // the codes are read after it.
    map->getMapLayer()->calcLayerVisibleDefault();
    const MyMapSceneManager* mgr = MyMapSceneManager::sharedManager();
    std::vector<TileVerdict> out;
    for (const auto& t : map->getMapLayer()->getMapFile().m_vTiles) {
        const int hv = t->m_nHorVisible, vv = t->m_nVerVisible;
        // The weaker axis decides: a tile far off in one direction is not loaded however well it
        // fits in the other.
        out.push_back({t.get(), hv >= mgr->getLoadScope() && vv >= mgr->getLoadScope(),
                       hv >= mgr->getUnloadScope() && vv >= mgr->getUnloadScope(),
                       (hv & MyMapMap::kVisibleFlag) && (vv & MyMapMap::kVisibleFlag)});
    }
    return out;
}

int cmdDraw(const std::string& base, const char* out, bool withRoute, float x0, float y0, float x1, float y1,
            const ViewArg& view) {
    bool ok = false;
    MyMap* map = loadMap(base, ok);
    if (!ok) std::fprintf(stderr, "warning: the map did not load completely\n");
    const MyMapBlock* blk = map->getMapBlock();
    const MyMapBlock* msk = map->getMapMask();
    const int W = blk->getBlockWidth(), H = blk->getBlockHeight();
    // Without this check an empty grid would make the scale below divide by zero.
    if (W < 1 || H < 1) {
        std::fprintf(stderr, "no block grid to draw\n");
        return 1;
    }
    // The scale aims at a longer side of at most 2048 pixels, held between 1 and 12 per cell. 100
    // x 80 cells give 20, cut to 12, so 1200 x 960; 400 x 300 give 5, so 2000 x 1500; above 2048
    // cells the division gives 0, raised to 1.
    const int s = std::max(1, std::min(12, 2048 / std::max(W, H)));
    Image img;
    img.init(W * s, H * s);
    // With H = 10 and s = 12, row 0 starts at pixel row 108 and row 9 at 0.
    auto cellTop = [&](int gy) { return (H - 1 - gy) * s; };  // row 0 is the bottom of the map

    // Search trace first, so that the grids' own colours stay readable on top of it.
    std::vector<uint8_t> seen(static_cast<size_t>(W) * H, 0);
    RouteResult r;
    if (withRoute) {
        // Stores kind + 1, so 0 is left for cells the search never touched. Only a higher value
        // replaces a lower one, so an expanded cell (2) stays so if it is reported as open (1)
        // again.
        map->getPathFinder().setTrace([&](int kind, int x, int y) {
            uint8_t& v = seen[static_cast<size_t>(y) * W + x];
            if (kind + 1 > v) v = static_cast<uint8_t>(kind + 1);
        });
        r = runRoute(map, x0, y0, x1, y1);
        // The trace function refers to locals of this call, so it is taken off the path finder as
        // soon as the search is over.
        map->getPathFinder().setTrace(nullptr);
    }
    Progress progress("maptool draw");
    for (int y = 0; y < H; ++y) {
        progress.count(y + 1, H, "rows of cells");
        for (int x = 0; x < W; ++x) {
            bool b = blk->isBlock(x, y), m = msk->getBlock(x, y) > 0;
            uint32_t c = 0xFFFFFF;
            if (seen[static_cast<size_t>(y) * W + x] == 2) c = 0xC8F0C8;       // expanded
            else if (seen[static_cast<size_t>(y) * W + x] == 1) c = 0xF4F0B0;  // left open
            // Later assignments win: the mask covers the search trace and a block covers both,
            // with a colour of its own for cells that are blocked and masked.
            if (m) c = 0x9CC8F0;
            if (b) c = m ? 0x6A4C93 : 0x404040;
            img.fill(x * s, cellTop(y), s, c);
        }
    }
    progress.finish();
    for (const auto& kv : map->getMapJump()->getJumps()) {
        if (kv.first.x < 0 || kv.first.y < 0 || kv.first.x >= W || kv.first.y >= H) continue;
        img.fill(kv.first.x * s, cellTop(kv.first.y), s, 0xF08C1E);
    }
    const float pux = static_cast<float>(blk->getBlockXUnit()), puy = static_cast<float>(blk->getBlockYUnit());
    auto px2x = [&](float px) { return static_cast<int>(px / pux * s); };
    // Flips y, and the - 1 puts map height 0 on the lowest pixel row. With 20-pixel cells, s = 12
    // and H = 10, a height of 50 is 30 pixels up, so row 119 - 30 = 89.
    auto px2y = [&](float py) { return H * s - 1 - static_cast<int>(py / puy * s); };
    auto rect = [&](float l, float b, float r, float t, uint32_t c, int thick) {
        for (int k = 0; k < thick; ++k) {
            // Each further outline lies one pixel inside the last, so a thick border never grows
            // past the rectangle. The bottom edge has the larger y, so it moves by -k and the top
            // by +k.
            const int X0 = px2x(l) + k, X1 = px2x(r) - k, Y0 = px2y(b) - k, Y1 = px2y(t) + k;
            img.line(X0, Y0, X1, Y0, c);
            img.line(X1, Y0, X1, Y1, c);
            img.line(X1, Y1, X0, Y1, c);
            img.line(X0, Y1, X0, Y0, c);
        }
    };
    if (view.given) {
        std::vector<TileVerdict> tiles = streamedTiles(map, view);
        int loads = 0, keeps = 0;
        std::string names;
        for (const TileVerdict& v : tiles) {  // outlines first, the tiles that load on top
            const SMapTile& t = *v.tile;
            rect(static_cast<float>(t.m_nX - t.m_nWidth / 2), static_cast<float>(t.m_nY - t.m_nHeight / 2),
                 static_cast<float>(t.m_nX + t.m_nWidth / 2), static_cast<float>(t.m_nY + t.m_nHeight / 2),
                 v.keep && !v.load ? 0xE0B020 : 0xB4B4B4, 1);
        }
        for (const TileVerdict& v : tiles) {
            if (!v.load) {
                // Adds 1 for a tile that would stay if already shown; tiles that load are counted
                // separately, so the two totals never overlap.
                keeps += v.keep;
                continue;
            }
            const SMapTile& t = *v.tile;
            rect(static_cast<float>(t.m_nX - t.m_nWidth / 2), static_cast<float>(t.m_nY - t.m_nHeight / 2),
                 static_cast<float>(t.m_nX + t.m_nWidth / 2), static_cast<float>(t.m_nY + t.m_nHeight / 2), 0x20A040,
                 std::max(1, s / 4));
            ++loads;
            // "(ahead)" marks a tile that is requested although it is not visible on both axes.
            names += " " + t.m_strName + (v.inView ? "" : "(ahead)");
        }
        rect(view.x, view.y, view.x + view.w, view.y + view.h, 0x2050E0, std::max(2, s / 3));
        std::printf("view %g %g %g x %g: %d tiles load:%s\n", view.x, view.y, view.w, view.h, loads, names.c_str());
        std::printf("kept when already shown (between the scopes): %d\n", keeps);
    }
    if (withRoute) {
        const float ux = static_cast<float>(blk->getBlockXUnit()), uy = static_cast<float>(blk->getBlockYUnit());
        auto ix = [&](float px) { return static_cast<int>(px / ux * s); };
        auto iy = [&](float py) { return H * s - 1 - static_cast<int>(py / uy * s); };
        // The first segment leaves from the start the search used, which may differ from the one
        // asked for.
        engine::Vec2 prev = r.start;
        for (const auto& p : r.route) {
            img.line(ix(prev.x), iy(prev.y), ix(p.x), iy(p.y), 0xE01010);
            prev = p;
        }
        // Half a cell is taken off to centre the marker. Both markers are drawn even without a
        // route, the end one at the point asked for.
        img.fill(ix(r.start.x) - s / 2, iy(r.start.y) - s / 2, std::max(2, s), 0x1060E0);
        img.fill(ix(x1) - s / 2, iy(y1) - s / 2, std::max(2, s), 0xE01010);
        std::printf("route: %d points, %d cells expanded%s\n", static_cast<int>(r.route.size()), r.expanded,
                    r.started ? (r.route.empty() ? ", no way" : "") : ", no search");
    }
    if (!img.save(out)) {
        std::fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    std::printf("wrote %s (%d x %d, %d pixels per cell)\n", out, img.w, img.h, s);
    return 0;
}

int run(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1], base = argv[2];
    float v[4] = {0, 0, 0, 0};
    if (cmd == "info" && argc == 3) return cmdInfo(base);
    if (cmd == "route" && argc == 7) {
        for (int i = 0; i < 4; ++i)
            if (!parseFloat(argv[3 + i], v[i])) return usage();
        return cmdRoute(base, v[0], v[1], v[2], v[3]);
    }
    if (cmd == "draw" && argc >= 4) {
        ViewArg view;
        int n = argc;
        // The option is recognised only as the last five arguments, after at least the four that
        // come first. With a route and a view argc is 13, so "--view" is argv[8]; taking off 5
        // leaves 8, which the test below reads as a route.
        if (n >= 9 && std::strcmp(argv[n - 5], "--view") == 0) {
            float* f[4] = {&view.x, &view.y, &view.w, &view.h};
            for (int i = 0; i < 4; ++i)
                if (!parseFloat(argv[n - 4 + i], *f[i])) return usage();
            // Written as a negation so that "nan", which strtof accepts, is refused as well: a
            // comparison with it is false.
            if (!(view.w >= 1 && view.h >= 1)) return usage();
            view.given = true;
            n -= 5;
        }
        if (n != 4 && n != 8) return usage();
        bool withRoute = n == 8;
        if (withRoute)
            for (int i = 0; i < 4; ++i)
                if (!parseFloat(argv[4 + i], v[i])) return usage();
        return cmdDraw(base, argv[3], withRoute, v[0], v[1], v[2], v[3], view);
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    int rc;
    {
        // The inner block closes the pool before the queue is drained, so anything queued while
        // the pool is emptied is still dealt with.
        engine::AutoreleasePool pool;
        rc = run(argc, argv);
    }
    // No frame loop here: empty the end-of-pass deletion queue ourselves.
    engine::DeletionQueue::instance().drain();
    return rc;
}
