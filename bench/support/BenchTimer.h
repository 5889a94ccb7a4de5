// The benchmarks' one timer: a stopwatch, the best of several rounds after warm-up (two
// candidates taking turns, so that clock drift and cache state treat both alike), and a rate
// over rounds long enough to be measured well. Every benchmark prints its figure next to a
// baseline measured in the same run, so only ratios are compared across machines.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <utility>

namespace benchtimer {

using Clock = std::chrono::steady_clock;

// Milliseconds of a span between two time points (a hook's time stamp and a start, say).
inline double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The steady clock in milliseconds and microseconds, for spans read off several time stamps.
inline double clockMs() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }
inline double clockUs() { return std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count(); }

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

// CPU time of the calling thread: a round is charged for its own work, not for the moments a
// shared machine gave the core to someone else.
inline double threadCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds of the calling thread that one call of fn() takes.
template <typename Fn>
double cpuSecondsOf(Fn&& fn) {
    const double t0 = threadCpuSeconds();
    fn();
    return threadCpuSeconds() - t0;
}

namespace detail {
template <typename Measure, typename A, typename B>
std::pair<double, double> bestInTurn(Measure measure, int rounds, A&& a, B&& b, int warmups) {
    for (int i = 0; i < warmups; ++i) {
        a();
        b();
    }
    std::pair<double, double> best{1e300, 1e300};
    for (int i = 0; i < rounds; ++i) {
        best.first = std::min(best.first, measure(a));
        best.second = std::min(best.second, measure(b));
    }
    return best;
}
}  // namespace detail

// The same for two candidates whose rounds take turns: {best of a, best of b}, wall seconds.
template <typename A, typename B>
std::pair<double, double> bestSecondsInTurn(int rounds, A&& a, B&& b, int warmups = 1) {
    return detail::bestInTurn([](auto& f) { return secondsOf(f); }, rounds, a, b, warmups);
}

// The same in CPU seconds of the calling thread.
template <typename A, typename B>
std::pair<double, double> bestCpuSecondsInTurn(int rounds, A&& a, B&& b, int warmups = 1) {
    return detail::bestInTurn([](auto& f) { return cpuSecondsOf(f); }, rounds, a, b, warmups);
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
