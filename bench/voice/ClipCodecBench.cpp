// Clip encoding (PCM -> scrambled clip file) and decoding (clip -> WAV file) as a real-time
// factor: seconds of audio per second of CPU, against opencore-amr's encoder and decoder called
// frame by frame on the same PCM in memory. The ratio says what the container, the files and the
// conversions add (goal: at least 0.9 of the codec alone).
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "BenchTimer.h"
#include "voice/AmrClip.h"

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace {

std::vector<int16_t> speech(int samples) {
    std::vector<int16_t> pcm(samples);
    for (int i = 0; i < samples; ++i) {
        double t = i / 8000.0, v = 0;
        for (int h = 1; h <= 12; ++h)
            v += std::exp(-std::pow((120.0 * h - 700) / 300, 2)) * std::sin(2 * M_PI * 120 * h * t + h);
        pcm[i] = static_cast<int16_t>(6000 * (0.55 + 0.45 * std::sin(2 * M_PI * 3 * t)) * v);
    }
    return pcm;
}

}  // namespace

int main() {
    const double seconds = 20;
    std::vector<int16_t> pcm = speech(static_cast<int>(8000 * seconds));
    char dirTemplate[] = "/tmp/voice_bench_XXXXXX";
    std::string dir = mkdtemp(dirTemplate);
    std::string clip = dir + "/b.clip", wav = dir + "/b.wav";
    // The conversions print a line per WAV header; keep them out of the figures.
    int keep = dup(1);
    int null = open("/dev/null", O_WRONLY);

    std::vector<unsigned char> frames(pcm.size() / 160 * 32);
    auto directEncode = [&] {
        void* enc = Encoder_Interface_init(0);
        for (size_t f = 0; f < pcm.size() / 160; ++f)
            Encoder_Interface_Encode(enc, MR122, &pcm[f * 160], &frames[f * 32], 0);
        Encoder_Interface_exit(enc);
    };
    auto clipEncode = [&] {
        remove(clip.c_str());
        platform_changePcmDataToEncAmrAndSave(pcm.data(), static_cast<int>(pcm.size() * 2), clip.c_str());
    };
    std::vector<short> out(160);
    auto directDecode = [&] {
        void* dec = Decoder_Interface_init();
        for (size_t f = 0; f < frames.size() / 32; ++f) Decoder_Interface_Decode(dec, &frames[f * 32], out.data(), 0);
        Decoder_Interface_exit(dec);
    };
    auto clipDecode = [&] { platform_changeEncAmrToPcmAndSave(clip.c_str(), wav.c_str()); };

    dup2(null, 1);
    auto enc = benchtimer::bestCpuSecondsInTurn(5, clipEncode, directEncode);
    auto dec = benchtimer::bestCpuSecondsInTurn(5, clipDecode, directDecode);
    fflush(stdout);
    dup2(keep, 1);
    close(null);
    close(keep);
    remove(clip.c_str());
    remove(wav.c_str());
    rmdir(dir.c_str());

    printf("voice clip codec, %.0f s of speech-like audio, real-time factor (audio s per CPU s):\n", seconds);
    printf("  encode: clip %8.1fx   opencore alone %8.1fx   ratio %.2f\n", seconds / enc.first, seconds / enc.second,
           enc.second / enc.first);
    printf("  decode: clip %8.1fx   opencore alone %8.1fx   ratio %.2f\n", seconds / dec.first, seconds / dec.second,
           dec.second / dec.first);
    return 0;
}
