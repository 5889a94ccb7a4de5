// Helpers of the voice tests: a scratch folder, speech-like PCM, SNR, and a scripted host.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "voice/VoiceHost.h"

namespace voicetest {

// A scratch folder for the test program, removed when all its tests have run.
inline const std::filesystem::path& scratch() {
    static std::filesystem::path root = [] {
        auto p = std::filesystem::temp_directory_path() / ("voice_tests_" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    static auto* cleanup = ::testing::AddGlobalTestEnvironment(new testsupport::ScratchCleanup(root));
    (void)cleanup;
    return root;
}

// A vowel-like signal: a 120 Hz pulse train's first harmonics under a slow syllable envelope.
inline std::vector<int16_t> speechLike(int samples, int seed = 0) {
    std::vector<int16_t> pcm(samples);
    const double f0 = 120 + 10 * seed;
    for (int i = 0; i < samples; ++i) {
        double t = i / 8000.0, v = 0;
        for (int h = 1; h <= 12; ++h) {
            double f = f0 * h;
            double formant = std::exp(-std::pow((f - 700) / 300, 2)) + 0.6 * std::exp(-std::pow((f - 1200) / 400, 2));
            v += formant * std::sin(2 * M_PI * f * t + h);
        }
        double env = 0.55 + 0.45 * std::sin(2 * M_PI * 3 * t);
        pcm[i] = static_cast<int16_t>(std::lround(6000 * env * v));
    }
    return pcm;
}

// SNR in dB of `out` against `in`, best over small delays (the codec has a look-ahead), skipping
// the first frames where the decoder starts up.
inline double snrDb(const std::vector<int16_t>& in, const std::vector<int16_t>& out) {
    double best = -1e9;
    for (int d = 0; d <= 80; ++d) {
        double sig = 0, err = 0;
        for (size_t i = 800; i + d < out.size() && i < in.size(); ++i) {
            double a = in[i], b = out[i + d];
            sig += a * a;
            err += (a - b) * (a - b);
        }
        if (err > 0) best = std::max(best, 10 * std::log10(sig / err));
    }
    return best;
}

inline std::string bytes(const std::vector<int16_t>& pcm) {
    return std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
}

// A host that records each call and answers what the test sets.
struct FakeHost : VoiceHost {
    std::vector<std::string> calls;
    int startRecordResult = 0, endRecordResult = 0, startPlayResult = 0, endPlayResult = 0;
    int permission = 1, timeLimit = 60000, uploadResult = 0, downloadResult = 0;
    float volume = 5;
    std::function<void(int)> onEndRecord;  // e.g. the host saving the clip

    int startRecord(const std::string& p) override {
        calls.push_back("startRecord " + p);
        return startRecordResult;
    }
    int endRecord(int save) override {
        calls.push_back("endRecord " + std::to_string(save));
        if (onEndRecord) onEndRecord(save);
        return endRecordResult;
    }
    int startPlay(const std::string& p) override {
        calls.push_back("startPlay " + p);
        return startPlayResult;
    }
    int endPlay() override {
        calls.push_back("endPlay");
        return endPlayResult;
    }
    int requestRecordPermission() override { return permission; }
    void setPlayVolume(float v) override {
        calls.push_back("setPlayVolume " + std::to_string(v));
        volume = v;
    }
    float getPlayVolume() override { return volume; }
    int getRecordTimeLimit() override { return timeLimit; }
    void setRecordTimeLimit(int l) override { timeLimit = l; }
    int upload(const std::string& p, const std::string& u, int t) override {
        calls.push_back("upload " + p + " " + u + " " + std::to_string(t));
        return uploadResult;
    }
    int download(const std::string& p, const std::string& u, int t) override {
        calls.push_back("download " + p + " " + u + " " + std::to_string(t));
        return downloadResult;
    }
};

}  // namespace voicetest
