// Fuzz target: the GIF decoder (giflib's decoding and our composition) on arbitrary bytes. A
// decoded frame's every pixel is read, so that a wrong canvas size shows as an over-read.
#include <cstddef>
#include <cstdint>

#include "base/Log.h"
#include "nodes/GifDecoder.h"
#include "platform/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::setLogToStderr(false);
    GifDecoder d;
    d.initWithData(data, size);
    unsigned sum = 0;
    for (int i = 0; i < d.TotalFrames(); ++i) {
        const engine::Image* img = d.getFrameByIndex(i)->getImage();
        const unsigned char* p = img->getData();
        for (size_t k = 0; k < (size_t)d.getScreenWidth() * d.getScreenHeight() * 4; k += 4) sum += p[k + 3];
    }
    return sum == 0xFFFFFFFFu;  // keeps the reads
}
