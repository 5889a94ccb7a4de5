// voicetool: the clip conversions of the voice layer as a command.
//
//   voicetool decode CLIP_OR_AMR OUT.wav   clip (or plain AMR storage file) -> 8 kHz WAV
//   voicetool encode IN.wav OUT.clip       any PCM WAV -> 8 kHz mono -> a new clip
//   voicetool pcm8k IN.wav OUT.wav         any PCM WAV -> 16-bit 8 kHz mono WAV
// Exit status 0 on success, 1 with a message on stderr otherwise, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "voice/AmrClip.h"

namespace {

// A new clip's masks come from lrand48: seed all 48 bits from the system's entropy, so that no
// two runs write the same masks. VOICETOOL_SEED (a decimal number) seeds them from that number
// instead, for tests that compare the clips two machines write from the same input (lrand48's
// sequence is the same on every machine).
void seedMasks() {
    unsigned short seed[3];
    if (const char* fixed = std::getenv("VOICETOOL_SEED")) {
        unsigned long long n = std::strtoull(fixed, nullptr, 10);
        for (int i = 0; i < 3; ++i) seed[i] = static_cast<unsigned short>(n >> (16 * i));
    } else {
        std::random_device rd;
        for (unsigned short& s : seed) s = static_cast<unsigned short>(rd());
    }
    seed48(seed);
}

bool readWave(const char* path, std::vector<int16_t>& pcm) {
    size_t len = 0;
    unsigned char* data = readFromFile(path, len);
    if (!data) {
        fprintf(stderr, "voicetool: cannot read %s\n", path);
        return false;
    }
    WaveInfo info;
    bool ok = ReadWAVEFile(data, len, info);
    if (ok) pcm = WaveTo8kMono(data, info);
    else fprintf(stderr, "voicetool: %s is not a PCM WAV file\n", path);
    free(data);
    return ok;
}

bool writeWave(const char* path, const std::vector<int16_t>& pcm) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    unsigned char h[44];
    auto p32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) h[at + i] = (v >> (8 * i)) & 0xFF;
    };
    auto p16 = [&](int at, unsigned v) {
        h[at] = v & 0xFF;
        h[at + 1] = (v >> 8) & 0xFF;
    };
    memcpy(h, "RIFF", 4);
    p32(4, 36 + bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    p32(16, 16);
    p16(20, 1);
    p16(22, 1);
    p32(24, 8000);
    p32(28, 16000);
    p16(32, 2);
    p16(34, 16);
    memcpy(h + 36, "data", 4);
    p32(40, bytes);
    bool ok = fwrite(h, 1, 44, f) == 44 && fwrite(pcm.data(), 2, pcm.size(), f) == pcm.size();
    return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: voicetool decode CLIP OUT.wav | encode IN.wav OUT.clip | pcm8k IN.wav OUT.wav\n");
        return 2;
    }
    std::string cmd = argv[1];
    if (cmd == "decode") {
        int rc = platform_changeEncAmrToPcmAndSave(argv[2], argv[3]);
        if (rc != 0) fprintf(stderr, "voicetool: cannot decode %s (%d)\n", argv[2], rc);
        return rc == 0 ? 0 : 1;
    }
    std::vector<int16_t> pcm;
    if (cmd == "encode") {
        if (!readWave(argv[2], pcm)) return 1;
        remove(argv[3]);
        seedMasks();
        int rc = platform_changePcmDataToEncAmrAndSave(pcm.data(), static_cast<int>(pcm.size() * 2), argv[3]);
        if (rc != 0) fprintf(stderr, "voicetool: cannot encode %s (%d)\n", argv[2], rc);
        return rc == 0 ? 0 : 1;
    }
    if (cmd == "pcm8k") {
        if (!readWave(argv[2], pcm)) return 1;
        if (!writeWave(argv[3], pcm)) {
            fprintf(stderr, "voicetool: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    fprintf(stderr, "voicetool: unknown command %s\n", cmd.c_str());
    return 2;
}
