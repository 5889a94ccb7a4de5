// The benchmarks' one timer: a stopwatch, the best of several rounds after warm-up (two
// candidates taking turns, so that clock drift and cache state treat both alike), and a rate
// over rounds long enough to be measured well. Every benchmark prints its figure next to a
// baseline measured in the same run, so only ratios are compared across machines.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <utility>

namespace benchtimer {

using Clock = std::chrono::steady_clock;

// Milliseconds of a span between two time points (a hook's time stamp and a start, say).
inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

class Stopwatch {
public:
    Stopwatch() : m_start(Clock::now()) {}
    void restart() { m_start = Clock::now(); }
    double seconds() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }
    double ms() const { return seconds() * 1e3; }

private:
    Clock::time_point m_start;
};

// Seconds one call of fn() takes.
template <typename Fn>
double secondsOf(Fn&& fn) {
    Stopwatch w;
    fn();
    return w.seconds();
}

// `warmups` untimed calls of fn(), then the shortest of `rounds` timed ones, in seconds.
template <typename Fn>
double bestSeconds(int rounds, Fn&& fn, int warmups = 1) {
    for (int i = 0; i < warmups; ++i) fn();
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) best = std::min(best, secondsOf(fn));
    return best;
}

// The same for two candidates whose rounds take turns: {best of a, best of b}.
template <typename A, typename B>
std::pair<double, double> bestSecondsInTurn(int rounds, A&& a, B&& b, int warmups = 1) {
    for (int i = 0; i < warmups; ++i) {
        a();
        b();
    }
    std::pair<double, double> best{1e300, 1e300};
    for (int i = 0; i < rounds; ++i) {
        best.first = std::min(best.first, secondsOf(a));
        best.second = std::min(best.second, secondsOf(b));
    }
    return best;
}

// Bytes per second of fn(), which processes `bytes` bytes per call: the best of five rounds of
// at least 0.15 s each.
template <typename Fn>
double bytesPerSecond(size_t bytes, Fn&& fn) {
    double best = 0;
    for (int round = 0; round < 5; ++round) {
        size_t calls = 0;
        Stopwatch w;
        double elapsed = 0;
        do {
            fn();
            ++calls;
            elapsed = w.seconds();
        } while (elapsed < 0.15);
        best = std::max(best, static_cast<double>(bytes) * static_cast<double>(calls) / elapsed);
    }
    return best;
}

inline void printRatio(const char* what, double ours, const char* baseline, double theirs, double target) {
    std::printf("%-28s %9.1f MB/s   %-22s %9.1f MB/s   ratio %.2f (target >= %.1f)\n", what, ours / 1e6, baseline,
                theirs / 1e6, ours / theirs, target);
}

}  // namespace benchtimer
