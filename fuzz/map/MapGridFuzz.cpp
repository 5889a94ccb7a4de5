// Grid and stamp files, and the route search on whatever grid they describe.
// Layout of an input: 4 bytes of stamp offset and route ends, then a grid file; the same bytes
// also serve as a stamp placed on that grid.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Log.h"
#include "map/MyMapGrid.h"
#include "map/MyMapPathFinder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    if (size < 4) return 0;
    const int8_t ox = static_cast<int8_t>(data[0]), oy = static_cast<int8_t>(data[1]);
    const uint8_t* g = data + 4;
    const size_t gs = size - 4;
    MyMapGrid grid;
    if (!grid.initWithData(g, gs, 20, 20)) return 0;
    const int W = grid.getBlockWidth(), H = grid.getBlockHeight();
    if (static_cast<size_t>(W) * H + 4 > gs) std::abort();

    grid.stampData(g, gs, ox, oy, true);
    for (int y = -1; y <= H; ++y)
        for (int x = -1; x <= W && x < 70; ++x) {
            int v = grid.getBlock(x, y);
            if (!grid.isInside(x, y) && v != -1) std::abort();
            if (grid.getBlockWeight(x, y) > 8) std::abort();
            grid.isBlockRect(x, y, ox, oy);
        }
    grid.stampData(g, gs, ox, oy, false);
    for (int y = 0; y < H && y < 70; ++y)
        for (int x = 0; x < W && x < 70; ++x)
            if (grid.getBlock(x, y) < -128 || grid.getBlock(x, y) > 127) std::abort();

    if (W > 0 && H > 0 && W <= 64 && H <= 64) {
        MyMapPathFinder pf;
        pf.setGrid(&grid);
        engine::Vec2 s((data[2] % W) * 20 + 3.0f, (data[3] % H) * 20 + 7.0f);
        engine::Vec2 e((data[3] % W) * 20 + 11.0f, (data[2] % H) * 20 + 13.0f);
        std::vector<engine::Vec2> route;
        if (pf.getRoutePath(s, e, route)) {
            for (const auto& p : route) {
                int gx = 0, gy = 0;
                if (!grid.realPos2GridPos(p, gx, gy) || grid.isBlock(gx, gy)) std::abort();
            }
        }
        pf.findNonblock(data[2] % W, data[3] % H, data[0], 64, 3);
        engine::Vec2 end = e;
        pf.getWalkEndPoint(end, 64, nullptr, s);
        pf.getTeamEndPoint(false, e, s, static_cast<float>(data[1]));
    }
    return 0;
}
