// A clip file (or a plain AMR storage file) converted for playback: the container, the
// unscrambling and the AMR frame reader see the bytes as a downloaded clip would bring them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "voice/AmrClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/fuzz_voice_clip_XXXXXX";
        const char* d = mkdtemp(tmpl);
        return std::string(d ? d : "/tmp");
    }();
    const std::string clip = dir + "/in.clip", wav = dir + "/out.wav";
    if (FILE* f = fopen(clip.c_str(), "wb")) {
        if (size) fwrite(data, 1, size, f);
        fclose(f);
    }
    platform_changeEncAmrToPcmAndSave(clip.c_str(), wav.c_str());
    std::vector<unsigned char> plain;
    UnscrambleClipData(data, size, plain);
    remove(clip.c_str());
    remove(wav.c_str());
    return 0;
}
