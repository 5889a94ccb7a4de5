// A small timing harness: best of several rounds, each long enough to be measured well.
#pragma once
#include <chrono>
#include <cstdio>

// Bytes per second of fn(), which processes `bytes` bytes per call.
template <typename Fn>
double bytesPerSecond(size_t bytes, Fn&& fn) {
    using clock = std::chrono::steady_clock;
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        size_t calls = 0;
        auto start = clock::now();
        double elapsed = 0;
        do {
            fn();
            ++calls;
            elapsed = std::chrono::duration<double>(clock::now() - start).count();
        } while (elapsed < 0.15);
        double rate = static_cast<double>(bytes) * static_cast<double>(calls) / elapsed;
        if (rate > best) best = rate;
    }
    return best;
}

inline void printRatio(const char* what, double ours, const char* baseline, double theirs, double target) {
    std::printf("%-28s %9.1f MB/s   %-22s %9.1f MB/s   ratio %.2f (target >= %.1f)\n", what, ours / 1e6, baseline,
                theirs / 1e6, ours / theirs, target);
}
