// What the audio tests share: WAV tones written on the fly, SDL's disk driver set up per test and
// the PCM it wrote read back (signed 16-bit stereo at 44100 Hz, the engine's device format).
#pragma once
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestFiles.h"

namespace audiotest {

namespace fs = std::filesystem;

constexpr int kRate = 44100;

// A WAV file (PCM, 16-bit, stereo) of a square wave of the given peak on the chosen channels.
// A square wave never crosses zero on a sample, so any zero in the output is real silence.
inline std::string toneWav(double seconds, int peak, bool left = true, bool right = true) {
    uint32_t frames = static_cast<uint32_t>(seconds * kRate);
    std::string pcm;
    pcm.reserve(frames * 4);
    auto put16 = [&](int16_t v) {
        pcm.push_back(char(v & 0xff));
        pcm.push_back(char((v >> 8) & 0xff));
    };
    for (uint32_t i = 0; i < frames; ++i) {
        int16_t v = static_cast<int16_t>((i / 50) % 2 ? peak : -peak);
        put16(left ? v : 0);
        put16(right ? v : 0);
    }
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string fmt = le16(1) + le16(2) + le32(kRate) + le32(kRate * 4) + le16(4) + le16(16);
    return "RIFF" + le32(static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + pcm.size())) + "WAVE" + "fmt " +
           le32(static_cast<uint32_t>(fmt.size())) + fmt + "data" + le32(static_cast<uint32_t>(pcm.size())) + pcm;
}

using testsupport::writeFile;

// A scratch folder per test, removed afterwards unless the test failed.
inline fs::path scratchDir(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("audio_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The device's output as SDL's disk driver wrote it.
struct Pcm {
    std::vector<int16_t> s;  // interleaved left, right
    size_t frames() const { return s.size() / 2; }
    int at(int channel, size_t frame) const { return s[frame * 2 + channel]; }
    int peak(int channel, size_t from = 0, size_t to = SIZE_MAX) const {
        int p = 0;
        for (size_t f = from; f < frames() && f < to; ++f) p = std::max(p, std::abs(at(channel, f)));
        return p;
    }
    // Stretches where the channel sounds, split where it stays silent for at least minGap frames.
    std::vector<std::pair<size_t, size_t>> runs(int channel, size_t minGap) const {
        std::vector<std::pair<size_t, size_t>> out;
        size_t lastLoud = 0;
        bool any = false;
        for (size_t f = 0; f < frames(); ++f) {
            if (at(channel, f) == 0) continue;
            if (!any || f - lastLoud > minGap) out.push_back({f, f});
            out.back().second = f;
            lastLoud = f;
            any = true;
        }
        return out;
    }
};

inline Pcm readPcm(const fs::path& p) {
    Pcm pcm;
    std::ifstream in(p, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    pcm.s.resize(bytes.size() / 2);
    for (size_t i = 0; i < pcm.s.size(); ++i)
        pcm.s[i] = static_cast<int16_t>(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return pcm;
}

// The next device the engine opens writes to `file` through SDL's disk driver.
inline void useDiskDriver(const fs::path& file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
}

inline void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits until the device has written `seconds` more of sound to the disk driver's file, so the
// output holds a known stretch however the machine schedules the mixer's thread (about three
// seconds at most). Sleeping would not do: a starved mixer writes less than the time slept.
inline bool waitForOutput(const fs::path& file, double seconds) {
    auto size = [&] {
        std::error_code ec;
        auto n = fs::file_size(file, ec);
        return ec ? uintmax_t(0) : n;
    };
    // The driver's file is buffered: up to two mixer chunks may not have reached it yet.
    uintmax_t target = size() + static_cast<uintmax_t>(seconds * kRate) * 4;
    for (int i = 0; i < 600; ++i) {
        if (size() >= target) return true;
        sleepMs(5);
    }
    return false;
}

// Polls until done() or about a second has passed; true when done.
inline bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
        if (done()) return true;
        sleepMs(5);
    }
    return done();
}

}  // namespace audiotest
