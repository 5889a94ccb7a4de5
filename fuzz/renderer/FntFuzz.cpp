// Bitmap-font descriptions (.fnt, text format).
#include <cstdint>
#include <string>

#include "2d/Label.h"
#include "base/Log.h"

// Feeds the same bytes to the description parser and the UTF-8 decoder; neither result is checked,
// only that both return.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::BMFontConfig cfg;
    engine::BMFontConfig::parse(std::string(reinterpret_cast<const char*>(data), size), cfg);
    engine::utf8ToUtf32(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
