// The char-map plist reader (Label::createWithCharMap with a plist file): the property list, then
// the texture name, item size and first character read from it, at the scale factors a device
// may have. No GL context: the texture is not loaded.
#include <cstdint>

#include "2d/Label.h"
#include "2d/Plist.h"
#include "base/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    engine::PlistValue root;
    if (!engine::Plist::parse(data, size, root)) return 0;
    engine::Label::CharMapConfig cfg;
    for (float scale : {1.0f, 2.0f, 0.5f, 1e-30f}) engine::Label::readCharMapConfig(root, scale, cfg);
    return 0;
}
