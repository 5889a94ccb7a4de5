// The standard error printer. The traceback is walked outermost first, each entry written as
// "File '%s', line %li ,in '%s'" (the spacing is the one the game's log readers know) and, when
// the source can be read, the source line indented below it; then "%s: %s" with the string forms
// of type and value, and the callback the library was calling ("in mapmgr.MapTouchBegan, called
// by the map scene's touch"). Modules from a packed Script.pkg carry their names inside it
// ("main.py"); they are shown as "Script.pkg/main.py".
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "script/ScriptError.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fstream>

#include "base/Log.h"
#include "pack/ScriptPack.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptLog.h"

namespace Python {

namespace {
char s_errorLogPath[260] = "";  // EDebug.SetStdErr; empty: no error-log file
char s_formatBuffer[4096];

// Each report opens the file for itself in append mode and writes a stamp line first. Null, for no
// path or a failed open, means the report goes to the program log alone, so callers test the
// handle and close it themselves.
FILE* openErrorLog() {
    if (!s_errorLogPath[0]) return nullptr;
    FILE* f = std::fopen(s_errorLogPath, "a");
    if (!f) return nullptr;
    std::string stamp = ErrorLogStamp(static_cast<long long>(std::time(nullptr)));
    std::fprintf(f, "%s\n", stamp.c_str());
    return f;
}

// str(obj) as UTF-8, "<unprintable>" when str() itself fails.
std::string strOf(PyObject* obj) {
    if (!obj) return "None";
    PyObject* s = PyObject_Str(obj);
    if (!s) {
        PyErr_Clear();
        return "<unprintable>";
    }
    Py_ssize_t n = 0;
    const char* u = PyUnicode_AsUTF8AndSize(s, &n);
    std::string out = u ? std::string(u, static_cast<size_t>(n)) : std::string("<unprintable>");
    if (!u) PyErr_Clear();
    Py_DECREF(s);
    return out;
}

// A module's file as the writer knows it: a name inside the open script pack gets the pack's name.
std::string shownFile(const std::string& file) {
    if (file.empty() || file[0] == '/' || file[0] == '<') return file;
    if (!scriptpack::IsOpen() || std::ifstream(file).good()) return file;
    return "Script.pkg/" + file;
}

// Line n (from 1) of a readable source file, without its indentation; empty when unreadable.
std::string sourceLine(const std::string& file, long n) {
    if (file.empty() || file[0] == '<' || n < 1) return std::string();
    std::ifstream in(file);
    std::string line;
    for (long i = 0; i < n && std::getline(in, line); ++i) {}
    if (!in) return std::string();
    size_t b = line.find_first_not_of(" \t");
    size_t e = line.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
}

}  // namespace

std::string ErrorLogStamp(long long epochSeconds) {
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    std::tm tmv{};
    localtime_r(&t, &tmv);
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%d-%02d-%2d %02d:%02d.%02d]", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                  tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    return buf;
}

void SetErrorLogPath(const char* path) {
    if (!path) path = "";
    // An over-long path is cut, not refused; null or "" turns the error-log file off.
    std::snprintf(s_errorLogPath, sizeof s_errorLogPath, "%s", path);
}

const char* GetErrorLogPath() { return s_errorLogPath; }

void LogText(const char* text) { ScriptLogPrint(text); }

void PythonError() {
    if (!Py_IsInitialized()) return;
    PyObject *type = nullptr, *value = nullptr, *tb = nullptr;
    PyErr_Fetch(&type, &value, &tb);
    if (!type && !value) {
        Py_XDECREF(tb);
        return;
    }
    PyErr_NormalizeException(&type, &value, &tb);
    FILE* f = openErrorLog();

    for (PyObject* entry = tb; entry && PyTraceBack_Check(entry);
         entry = reinterpret_cast<PyObject*>(reinterpret_cast<PyTracebackObject*>(entry)->tb_next)) {
        PyTracebackObject* t = reinterpret_cast<PyTracebackObject*>(entry);
        PyCodeObject* code = PyFrame_GetCode(t->tb_frame);
        std::string file = code ? strOf(code->co_filename) : "?";
        std::string func = code ? strOf(code->co_name) : "?";
        Py_XDECREF(code);
        const char* line = GetFormatString("File '%s', line %li ,in '%s'\n", shownFile(file).c_str(),
                                           static_cast<long>(t->tb_lineno), func.c_str());
        std::string copy = line;
        std::string source = sourceLine(file, static_cast<long>(t->tb_lineno));
        if (!source.empty()) copy += "    " + source + "\n";
        ScriptLogPrintf("%s", copy.c_str());
        if (f) std::fputs(copy.c_str(), f);
    }

    std::string last = strOf(type) + ": " + strOf(value) + "\n";
    std::string callback = CurrentCallbackText();
    if (!callback.empty()) last += "in " + callback + "\n";
    ScriptLogPrintf("%s", last.c_str());
    if (f) std::fputs(last.c_str(), f);

    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    if (f) std::fclose(f);
    PyErr_Clear();  // str() of a broken value may have raised again
}

void EngineError(const char* text, bool engineFlag) {
    if (!text) text = "";
    FILE* f = openErrorLog();
    ScriptLogPrintf("%s", text);
    if (f) {
        // The "Engine:" prefix goes to the error-log file only; the program log gets the bare
        // text.
        std::fprintf(f, engineFlag ? "Engine:%s\n" : "%s\n", text);
        std::fclose(f);
    }
}

const char* GetFormatString(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(s_formatBuffer, sizeof s_formatBuffer, format, ap);
    va_end(ap);
    return s_formatBuffer;
}

}  // namespace Python
