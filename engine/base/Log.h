// Engine log: one plain line per call. Lines go to stderr and to every registered sink (the
// program log, test captures). Safe to call from any thread.
#pragma once
#include <functional>
#include <string>

namespace engine {

void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logLine(const std::string& line);

using LogSink = std::function<void(const std::string& line)>;
int addLogSink(LogSink sink);  // returns a handle for removeLogSink
void removeLogSink(int handle);
void setLogToStderr(bool on);  // default on

// Collects engine log lines while alive; for tests.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const std::string& text() const { return m_text; }
    bool contains(const std::string& s) const { return m_text.find(s) != std::string::npos; }
    void clear() { m_text.clear(); }

private:
    int m_handle;
    std::string m_text;
};

}  // namespace engine
