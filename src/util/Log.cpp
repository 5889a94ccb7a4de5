// Log: see Log.h.
//
// [SECTION] clock and paths
// [SECTION] CLog
// [SECTION] CLogFile
#include "util/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace Common {
namespace Detail {

// ---------------------------------------------------------------------------------------------
// [SECTION] clock and paths

namespace {

// Writes the program log and the named log files, stamping lines with a clock that can be
// replaced. Both loggers format a message into a string first, then write it and flush the stream
// under their own lock. CLog keeps one stream for the whole program, while CLogFile looks its
// stream up by path and opens it on first use. File names pass through ResolveLogPath before an
// open. The clock and its mutex are function-local statics, so a log call made while other globals
// are still being constructed finds them ready.
std::mutex& clockMutex() {
    static std::mutex m;
    return m;
}
// Empty until a clock is set; read or change it with clockMutex held.
LogClock& clockSlot() {
    static LogClock c;
    return c;
}

// vsnprintf into a string, however long the message.
std::string formatV(const char* format, va_list ap) {
    if (!format) return std::string();
    char small[1024];
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets a copy and ap stays fresh for
    // the second pass.
    va_copy(copy, ap);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // The returned length leaves out the terminator, so 1023 characters still fit the small buffer
    // and 1024 need the second pass.
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&big[0], big.size(), format, ap);
    big.resize(static_cast<size_t>(n));
    return big;
}

}  // namespace

void SetLogClock(LogClock clock) {
    std::lock_guard<std::mutex> lock(clockMutex());
    clockSlot() = std::move(clock);
}

std::tm LogNow() {
    {
        std::lock_guard<std::mutex> lock(clockMutex());
        // The clock runs with the lock held and the mutex is not recursive, so a clock must not
        // call LogNow or SetLogClock itself.
        if (clockSlot()) return clockSlot()();
    }
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::string ResolveLogPath(const std::string& name) {
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    if (fu->isAbsolutePath(name)) return name;
    // No separator is inserted, so the work path has to end with its own.
    return fu->getAppWorkPath() + name;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CLog

char CLog::s_StdOutName[260] = "Engine.log";

namespace {
std::atomic<bool> s_logAlive{true};  // trivially destroyed, so safe to read during exit
}

CLog* CLog::Instance() {
    static CLog s_log;
    return &s_log;
}

CLog::CLog() { init(); }

CLog::~CLog() {
    // The engine's sink list may already be gone at exit, so the sink is only silenced here.
    s_logAlive = false;
    closeFile();
}

void CLog::init() {
    if (s_StdOutName[0] == '\0') return;
    // If the open fails, m_pFile stays null and writeLine answers -1 until a later reopen
    // succeeds.
    m_pFile = std::fopen(ResolveLogPath(s_StdOutName).c_str(), "w");
}

void CLog::closeFile() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
}

// Returns the characters written, counting stamp and line feed: "loaded 3 maps" gives 11 + 13 + 1
// = 25.
int CLog::writeLine(const char* message, size_t length) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_pFile) return -1;
    std::tm tm = LogNow();
    int n = std::fprintf(m_pFile, "[%02d:%02d.%02d] ", tm.tm_hour, tm.tm_min, tm.tm_sec);
    // The message is already formatted, so it goes out by length; a percent sign in it must not be
    // read as a format again.
    std::fwrite(message, 1, length, m_pFile);
    std::fputc('\n', m_pFile);
    std::fflush(m_pFile);
    return n < 0 ? -1 : n + static_cast<int>(length) + 1;
}

int CLog::Printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string message = formatV(format, ap);
    va_end(ap);
    return writeLine(message.data(), message.size());
}

void CLog::SetStdOut(const char* name) {
    if (!name) name = "";
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Naming the current file again returns here, because going on to Clear would truncate what
    // the run has logged so far.
    if (std::strcmp(name, s_StdOutName) == 0) return;
    std::strncpy(s_StdOutName, name, sizeof s_StdOutName - 1);
    // strncpy adds no terminator when the name fills the space it is given.
    s_StdOutName[sizeof s_StdOutName - 1] = '\0';
    // Clear locks m_mutex again on the same thread, which is why that mutex is recursive.
    Clear();
}

void CLog::Clear() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    closeFile();
    init();
}

void CLog::Dump(const void* data, unsigned length) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_pFile || !data) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* end = p + length;
    std::string row;
    while (p < end) {
        // One row per 16-byte block of addresses; the first and last rows may be partial.
        size_t skip = reinterpret_cast<uintptr_t>(p) & 15;
        // The first row runs up to the next multiple of 16. For 5 bytes at an address ending in D,
        // skip is 13 and count 3; the next row has skip 0, count 2 and missing 14.
        size_t count = 16 - skip;
        if (count > static_cast<size_t>(end - p)) count = static_cast<size_t>(end - p);
        size_t missing = 16 - skip - count;
        row.assign(skip * 3, ' ');
        char hex[4];
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(hex, sizeof hex, "%02x ", p[i]);
            row += hex;
        }
        row.append(missing * 3, ' ');
        row += " [";
        row.append(skip, ' ');
        // Control bytes become dots, so a line feed in the data cannot break the row; bytes from
        // 0x20 up are copied as they are.
        for (size_t i = 0; i < count; ++i) row += p[i] > 0x1F ? static_cast<char>(p[i]) : '.';
        row.append(missing, ' ');
        row += "]\n";
        std::fwrite(row.data(), 1, row.size(), m_pFile);
        p += count;
    }
    std::fputc('\n', m_pFile);
    std::fflush(m_pFile);
}

void CLog::SetMirrorEngineLog(bool on) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // A zero id means no sink is registered. Testing it makes a repeated call harmless: a second
    // sink would log engine lines twice.
    if (on && !m_nEngineSink) {
        m_nEngineSink = engine::addLogSink([this](const std::string& line) {
            if (s_logAlive) writeLine(line.data(), line.size());
        });
    } else if (!on && m_nEngineSink) {
        engine::removeLogSink(m_nEngineSink);
        m_nEngineSink = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CLogFile

CLogFile* CLogFile::Instance() {
    static CLogFile s_logFile;
    return &s_logFile;
}

CLogFile::~CLogFile() {
    for (auto& kv : m_Files) std::fclose(kv.second);
    m_Files.clear();
}

namespace {
// One file, one stream: the open logs are keyed by the resolved path with its folder made
// canonical, so a relative and an absolute name of the same file share it (a second opening
// would truncate what the first wrote).
std::string logKey(const std::string& resolved) {
    namespace fs = std::filesystem;
    fs::path p = fs::path(resolved).lexically_normal();
    std::error_code ec;
    fs::path dir = fs::canonical(p.has_parent_path() ? p.parent_path() : fs::path("."), ec);
    // canonical fails when the folder does not exist; the normalised path then serves as the key.
    return ec ? p.string() : (dir / p.filename()).string();
}
}  // namespace

// Caller holds m_mutex. Open streams are looked up before the failed names, so a file already open
// under another spelling is still found.
FILE* CLogFile::open(const std::string& name) {
    std::string resolved = ResolveLogPath(name);
    std::string key = logKey(resolved);
    auto it = m_Files.find(key);
    if (it != m_Files.end()) return it->second;
    std::string plain = std::filesystem::path(resolved).lexically_normal().string();
    for (const std::string& failed : m_FailedNames)
        if (failed == plain) return nullptr;
    FILE* f = std::fopen(resolved.c_str(), "w");
    if (!f) {
        m_FailedNames.push_back(plain);
        return nullptr;
    }
    m_Files[key] = f;
    return f;
}

void CLogFile::write(const char* name, const std::string& text) {
    if (!name) return;
    // Held across both the lookup and the write, so the maps stay consistent and texts from two
    // threads do not mix.
    std::lock_guard<std::mutex> lock(m_mutex);
    FILE* f = open(name);
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
}

void CLogFile::Output(const char* name, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string text = formatV(format, ap);
    va_end(ap);
    text += '\n';
    write(name, text);
}

void CLogFile::OutputWithTime(const char* name, const char* format, ...) {
    std::tm tm = LogNow();
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from zero, so a tm_mon of 2 prints as 03.
    std::snprintf(stamp, sizeof stamp, "[%d-%02d-%2d %02d:%02d.%02d] ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    va_list ap;
    va_start(ap, format);
    std::string text = stamp + formatV(format, ap);
    va_end(ap);
    write(name, text);
}

}  // namespace Detail
}  // namespace Common
