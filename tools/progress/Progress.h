// Progress: the progress line of the tools' long commands (pkgtool create|merge|update|diff,
// maptool draw) on a terminal: one line on stderr, rewritten in place at most ten times a second
// and ended when the work is done. Quiet when stderr is not a terminal, so logs, pipes and tests
// see nothing of it.
//
//   Progress p("maptool draw");
//   for (...) p.count(row, rows, "rows");          // "maptool draw: 120/512 rows (23%)"
//   Progress::whileWriting("pkgtool create", out, [&] { return PackFolder(...); });
//                                                   // "pkgtool create: 12.3 MB written, 2.1 s"
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class Progress {
public:
    explicit Progress(const char* what) : m_what(what), m_on(isatty(STDERR_FILENO) == 1) {}
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The line's text after "what: "; written when a tenth of a second has passed since the last.
    void show(const std::string& text, bool force = false) {
        if (!m_on) return;
        auto now = std::chrono::steady_clock::now();
        if (!force && m_shown && now - m_last < std::chrono::milliseconds(100)) return;
        m_last = now;
        m_shown = true;
        std::fprintf(stderr, "\r%s: %s\033[K", m_what, text.c_str());
        std::fflush(stderr);
    }
    void count(long done, long total, const char* unit) {
        if (!m_on) return;
        char buf[128];
        std::snprintf(buf, sizeof buf, "%ld/%ld %s (%ld%%)", done, total, unit, total > 0 ? done * 100 / total : 100);
        show(buf, done == total);
    }
    // Ends the line (once something was shown).
    void finish() {
        if (m_on && m_shown) std::fputc('\n', stderr);
        m_shown = false;
    }

    // Runs op while a second thread shows the bytes written so far to out (or to out.tmp, where
    // the pack writer works until it renames); returns op's result.
    template <class Op>
    static auto whileWriting(const char* what, const std::string& out, Op op) -> decltype(op()) {
        Progress p(what);
        if (!p.m_on || out.empty()) return op();
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        auto start = std::chrono::steady_clock::now();
        auto report = [&] {
            double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            char buf[96];
            std::snprintf(buf, sizeof buf, "%.1f MB written, %.1f s", sizeOf(out) / 1e6, secs);
            p.show(buf, true);
        };
        report();
        std::thread watcher([&] {
            std::unique_lock<std::mutex> lock(mu);
            while (!cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) report();
        });
        auto result = op();
        {
            std::lock_guard<std::mutex> lock(mu);
            done = true;
        }
        cv.notify_one();
        watcher.join();
        report();  // the size at the end
        return result;
    }

private:
    static double sizeOf(const std::string& path) {
        struct stat a {
        }, b{};
        double n = ::stat(path.c_str(), &a) == 0 ? static_cast<double>(a.st_size) : 0;
        double t = ::stat((path + ".tmp").c_str(), &b) == 0 ? static_cast<double>(b.st_size) : 0;
        return n > t ? n : t;
    }

    const char* m_what;
    bool m_on;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last;
};
