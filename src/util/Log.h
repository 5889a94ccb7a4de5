// Log: the program log ("Engine.log") and named log files, both process-wide singletons.
//
//   Common::Detail::CLog::Instance()->Printf("loaded %d maps", n);     // [09:05.07] loaded 3 maps
//   Common::Detail::CLogFile::Instance()->OutputWithTime("pay.log", "order %s", id);
//
// Where the files go: a name the engine's FileUtils calls absolute is used as it is; any other
// name is put in the app work folder (FileUtils::getAppWorkPath() followed by the name).
//
// The program log holds one run: it is opened (truncated) at the first use and again whenever
// SetStdOut names a new file; an empty name stops it. A named log is truncated at its first use
// in the process and appended to afterwards; a name whose file cannot be created is not tried
// again. Every write is flushed at once so that a log survives a crash. Failures are silent
// (Printf answers -1 when there is no program log).
//
// Line formats (local time):
//   program log   "[%02d:%02d.%02d] " hour, minute, second, the message, a line feed
//   OutputWithTime "[%d-%02d-%2d %02d:%02d.%02d] " year, month, day (space padded), hour,
//                  minute, second, the message, no line feed
//   Output        the message and a line feed
//
// The engine's own log lines (engine::log) go to stderr; SetMirrorEngineLog(true) also writes
// each of them as a program log line. Writes are serialised by a lock, so the mirror may be fed
// from any thread; everything else is meant for the main (script) thread.
//
// Depends on engine/platform/FileUtils (paths) and engine/base/Log (the mirror).
#pragma once
#include <cstdio>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace Common {
namespace Detail {

// The local time used for the stamps; replaceable so tests can use a fixed clock. Null restores
// the system clock (localtime of time(nullptr)).
using LogClock = std::function<std::tm()>;
void SetLogClock(LogClock clock);
std::tm LogNow();

// A name made absolute by the path rule above.
std::string ResolveLogPath(const std::string& name);

class CLog {
public:
    static CLog* Instance();
    virtual ~CLog();

    int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void SetStdOut(const char* name);              // a new name (at most 259 characters) reopens the log
    void Clear();                                  // closes and reopens (truncating) the current file
    void Dump(const void* data, unsigned length);  // hex dump by 16-byte-aligned address rows

    // Copies every engine log line into the program log while on.
    void SetMirrorEngineLog(bool on);

    const char* GetStdOutName() const { return s_StdOutName; }
    bool IsOpen() const { return m_pFile != nullptr; }

private:
    CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;
    void init();  // opens s_StdOutName by the path rule (truncating)
    void closeFile();
    int writeLine(const char* message, size_t length);

    static char s_StdOutName[260];
    FILE* m_pFile = nullptr;
    std::recursive_mutex m_mutex;
    int m_nEngineSink = 0;
};

class CLogFile {
public:
    static CLogFile* Instance();
    ~CLogFile();

    void Output(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void OutputWithTime(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    CLogFile() = default;
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;
    FILE* open(const std::string& name);  // the name's file, created on first use; null if failed
    void write(const char* name, const std::string& text);

    std::map<std::string, FILE*> m_Files;
    std::list<std::string> m_FailedNames;
    std::mutex m_mutex;
};

}  // namespace Detail
}  // namespace Common
