// A clip file (or a plain AMR storage file) converted for playback: the container, the
// unscrambling and the AMR frame reader see the bytes as a downloaded clip would bring them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "voice/AmrClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One scratch folder for the run, removed when it ends.
    struct Scratch {
        std::string path;
        Scratch() {
            std::error_code ec;
            std::string tmpl = (std::filesystem::temp_directory_path(ec) / "fuzz_voice_clip_XXXXXX").string();
            if (ec) tmpl = "/tmp/fuzz_voice_clip_XXXXXX";
            path = mkdtemp(tmpl.data()) ? tmpl : std::string();
        }
        ~Scratch() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    static const Scratch scratch;
    if (scratch.path.empty()) return 0;
    const std::string& dir = scratch.path;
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
