// .mjp jump points: parse, write back, parse again: the same points.
#include <cstdint>
#include <cstdlib>

#include "map/MyMapFile.h"

// Formats the parsed points, parses that text again and aborts unless count, ids, coordinates and
// order all match.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    auto pts = MyMapParseJumps(reinterpret_cast<const char*>(data), size);
    // Each point must account for at least one input byte, so empty input must give none.
    if (pts.size() > size) std::abort();
    std::string text = MyMapFormatJumps(pts);
    auto again = MyMapParseJumps(text.data(), text.size());
    if (again.size() != pts.size()) std::abort();
    for (size_t i = 0; i < pts.size(); ++i)
        if (again[i].id != pts[i].id || again[i].x != pts[i].x || again[i].y != pts[i].y) std::abort();
    return 0;
}
