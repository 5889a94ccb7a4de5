// PNG and JPEG decoding of arbitrary bytes: a clean failure or a consistent image.
#include <cstdint>
#include <cstdlib>

#include "base/Log.h"
#include "platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (engine::setLogToStderr(false), true);
    (void)quiet;
    engine::Image img;
    if (img.initWithImageData(data, size)) {
        size_t expect = (size_t)img.getWidth() * img.getHeight() * (img.hasAlpha() ? 4 : 3);
        if (img.getDataLen() != expect || img.getWidth() <= 0) std::abort();
    }
    return 0;
}
