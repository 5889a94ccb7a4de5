// The WAV reader and the conversion to 8 kHz mono on any bytes.
#include <cstdint>

#include "voice/AmrClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WaveInfo info;
    if (ReadWAVEFile(data, size, info) && info.dataBytes <= (1u << 20)) WaveTo8kMono(data, info);
    return 0;
}
