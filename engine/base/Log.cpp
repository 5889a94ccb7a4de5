// Engine log: one plain line per call; the interface and its contracts: Log.h.
#include "base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace engine {

namespace {
// Formats messages and passes each line to stderr and to the registered sinks. The mutex guards
// the sink map and the handle counter; both it and the map are built on first use, so static
// initialisers may register sinks. logLine() copies the sinks under the lock and calls them after
// releasing it, so a sink can add or remove sinks without deadlock.
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
std::map<int, LogSink>& sinks() {
    static std::map<int, LogSink> s;
    return s;
}
std::atomic<bool> s_toStderr{true};
int s_nextHandle = 1;
}  // namespace

void logLine(const std::string& line) {
    if (s_toStderr) { std::fprintf(stderr, "%s\n", line.c_str()); }
    std::vector<LogSink> copy;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        for (auto& kv : sinks()) copy.push_back(kv.second);
    }
    for (auto& s : copy) s(line);
}

void log(const char* fmt, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buf) {
        logLine(std::string(buf, static_cast<size_t>(n)));
        return;
    }
    // vsnprintf() reports the length without the terminator, hence the extra byte, trimmed off
    // below.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first pass used up the argument list, so it must be restarted.
    va_start(ap, fmt);
    std::vsnprintf(&big[0], big.size(), fmt, ap);
    va_end(ap);
    big.resize(static_cast<size_t>(n));
    logLine(big);
}

int addLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    int h = s_nextHandle++;
    sinks()[h] = std::move(sink);
    return h;
}

void removeLogSink(int handle) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sinks().erase(handle);
}

void setLogToStderr(bool on) { s_toStderr = on; }

LogCapture::LogCapture() {
    m_handle = addLogSink([this](const std::string& line) {
        m_text += line;
        m_text += '\n';
    });
}
LogCapture::~LogCapture() { removeLogSink(m_handle); }

}  // namespace engine
