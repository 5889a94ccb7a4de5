// MyMapLog: the map world's leveled log and its clock; the interface and its contracts: MyMapLog.h.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "map/MyMapLog.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

int g_nLogLevel = 3;
int g_nCurLogLevel = 1;

namespace {
uint32_t (*s_clock)() = nullptr;

void writeLine(bool error, const char* text) {
    const char* prefix = error ? "[ERROR]:" : "[DEBUG]:";
    if (!Py_IsInitialized()) {
        std::fprintf(error ? stderr : stdout, "%s%s\n", prefix, text);
        return;
    }
    PyGILState_STATE g = PyGILState_Ensure();
    // The text goes to the stream's write as a value (PySys_WriteStdout would format it again
    // and cut it at 1000 bytes).
    bool written = false;
    PyObject* stream = PySys_GetObject(error ? "stderr" : "stdout");  // borrowed
    PyObject* body = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strlen(text)), "replace");
    PyObject* line = body ? PyUnicode_FromFormat("%s%U\n", prefix, body) : nullptr;
    if (stream && stream != Py_None && line) {
        PyObject* r = PyObject_CallMethod(stream, "write", "O", line);
        written = r != nullptr;
        Py_XDECREF(r);
    }
    if (PyErr_Occurred()) PyErr_Clear();
    Py_XDECREF(line);
    Py_XDECREF(body);
    PyGILState_Release(g);
    if (!written) std::fprintf(error ? stderr : stdout, "%s%s\n", prefix, text);
}
}  // namespace

void MYMAP_LOG(const char* format, ...) {
    if (g_nCurLogLevel != 1 && g_nCurLogLevel != 2) return;
    char buf[4096];
    va_list va;
    va_start(va, format);
    std::vsnprintf(buf, sizeof buf, format, va);
    va_end(va);
    for (char* p = buf; *p; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
    writeLine(g_nCurLogLevel == 2, buf);
}

uint32_t MyMapNowMs() {
    if (s_clock) return s_clock();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    return static_cast<uint32_t>(ms);
}

void MyMapSetClock(uint32_t (*clock)()) { s_clock = clock; }
