// HostSlots: see HostSlots.h; HostAnswers: see HostAnswers.h.
//
// [SECTION] the natives' side
#include "device/HostSlots.h"

#include "device/HostAnswers.h"

#include <cstdarg>

#include "script/ScriptBoot.h"
#include "script/ScriptDispatch.h"

// Each of these holds either null or a reference of its own to the callback. HostSlot_Store turns
// None into null, so a null test is enough to see whether someone is waiting.
PyObject* g_AlertViewFunc = nullptr;
PyObject* g_GetPhotoCallback = nullptr;
PyObject* g_ReqSDKAccountCallback = nullptr;
PyObject* g_URLCloseCallback = nullptr;
PyObject* g_DLFinishCallback = nullptr;
PyObject* g_DLFailedCallback = nullptr;
PyObject* g_DLProgressCallback = nullptr;
PyObject* g_DLAllFinishCallback = nullptr;
PyObject* g_UnzipCallback = nullptr;
PyObject* g_UnzipProgressCallback = nullptr;

namespace {

PyObject*& slotRef(HostSlot slot) {
    switch (slot) {
        case HostSlot::AlertView:
            return g_AlertViewFunc;
        case HostSlot::GetPhoto:
            return g_GetPhotoCallback;
        case HostSlot::ReqSDKAccount:
            return g_ReqSDKAccountCallback;
        case HostSlot::URLClose:
            return g_URLCloseCallback;
        case HostSlot::DLFinish:
            return g_DLFinishCallback;
        case HostSlot::DLFailed:
            return g_DLFailedCallback;
        case HostSlot::DLProgress:
            return g_DLProgressCallback;
        case HostSlot::DLAllFinish:
            return g_DLAllFinishCallback;
        case HostSlot::Unzip:
            return g_UnzipCallback;
        case HostSlot::UnzipProgress:
            return g_UnzipProgressCallback;
    }
    return g_AlertViewFunc;  // not reached
}

// An empty format is replaced because Py_BuildValue makes None from it, while a call needs a
// tuple. True means that the call was made; it doesn't tell whether the script function succeeded.
bool callV(PyObject* callable, const char* argFormat, va_list va) {
    if (!argFormat || !argFormat[0]) argFormat = "()";
    Python::RunCallableV(callable, nullptr, nullptr, argFormat, va);
    return true;
}

}  // namespace

void HostSlot_Store(HostSlot slot, PyObject* o) {
    PyObject*& s = slotRef(slot);
    PyObject* old = s;
    s = (o && o != Py_None) ? (Py_INCREF(o), o) : nullptr;
    Py_XDECREF(old);  // last: releasing may run script code that stores again
}

// The result is borrowed: a caller that runs script code while using it must take its own
// reference first.
PyObject* HostSlot_Peek(HostSlot slot) { return slotRef(slot); }

// The slot's reference passes to the caller, who has to release it.
PyObject* HostSlot_Take(HostSlot slot) {
    PyObject*& s = slotRef(slot);
    PyObject* o = s;
    s = nullptr;
    return o;
}

void HostSlot_ClearAll() {
    for (HostSlot s :
         {HostSlot::AlertView, HostSlot::GetPhoto, HostSlot::ReqSDKAccount, HostSlot::URLClose, HostSlot::DLFinish,
          HostSlot::DLFailed, HostSlot::DLProgress, HostSlot::DLAllFinish, HostSlot::Unzip, HostSlot::UnzipProgress})
        Py_XDECREF(HostSlot_Take(s));
}

bool HostSlot_CallFunction(PyObject* o, const char* argFormat, ...) {
    // PyFunction_Check is true for functions written in Python, and false for bound methods,
    // built-in functions and other callable objects.
    if (!o || !PyFunction_Check(o)) return false;
    va_list va;
    va_start(va, argFormat);
    callV(o, argFormat, va);
    va_end(va);
    return true;
}

bool HostSlot_CallFunctionOrMethod(PyObject* o, const char* argFormat, ...) {
    if (!o) return false;
    va_list va;
    va_start(va, argFormat);
    bool called = false;
    if (PyMethod_Check(o)) {
        // The method is looked up again by its name, so a replaced attribute is the one called.
        PyObject* self = PyMethod_GET_SELF(o);
        // The name is the one the function was defined with. `n` points into this object, so it is
        // released after the call.
        PyObject* name = PyObject_GetAttrString(PyMethod_GET_FUNCTION(o), "__name__");
        const char* n = name && PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
        if (n) {
            // The callback may drop the method object that holds `self`, so a reference is held
            // for the length of the call.
            Py_INCREF(self);
            Python::RunMethodV(self, n, nullptr, nullptr, argFormat && argFormat[0] ? argFormat : "()", va);
            Py_DECREF(self);
            called = true;
        } else {
            // A failed lookup leaves a Python error set, which would surface in unrelated code
            // later; it is cleared and the result is false.
            PyErr_Clear();
        }
        Py_XDECREF(name);
    } else if (PyFunction_Check(o)) {
        called = callV(o, argFormat, va);
    }
    va_end(va);
    return called;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the natives' side

bool HostAnswer_ScriptWorldStarted() { return Python::IsStarted(); }
bool HostAnswer_OnScriptThread() { return Python::IsStarted() && PyGILState_Check(); }

void HostAnswer_SDKAccount(unsigned char flag, const std::string& text) {
    // Emptying the slot first lets the callback make a new request whose callback stays stored. A
    // null `cb` passes through harmlessly.
    PyObject* cb = HostSlot_Take(HostSlot::ReqSDKAccount);
    HostSlot_CallFunction(cb, "(Bs)", flag, text.c_str());
    Py_XDECREF(cb);
}

void HostAnswer_Photo(unsigned char flag, const std::string& path) {
    PyObject* cb = HostSlot_Take(HostSlot::GetPhoto);
    HostSlot_CallFunction(cb, "(BsO)", flag, path.c_str(), Py_None);
    Py_XDECREF(cb);
}

// The slot is emptied before the call, so a second click, or an alert the callback opens, is
// handled on its own.
void HostAnswer_AlertClick(int index) {
    PyObject* cb = HostSlot_Take(HostSlot::AlertView);
    if (!cb) return;
    HostSlot_CallFunction(cb, "(i)", index);
    Py_DECREF(cb);
}

// Only a plain function is called and taken; anything else stays in the slot.
void HostAnswer_BrowserClosed() {
    PyObject* cb = HostSlot_Peek(HostSlot::URLClose);
    if (!cb || !PyFunction_Check(cb)) return;
    // This returns the object just looked at, since no script code runs in between, but now with
    // the slot's reference.
    cb = HostSlot_Take(HostSlot::URLClose);
    HostSlot_CallFunction(cb, "()");
    Py_DECREF(cb);
}

// Kept slots are held for the call: the callback may start a new queue, which replaces them.
void HostAnswer_DownloadOne(bool ok, const std::string& name) {
    PyObject* cb = HostSlot_Peek(ok ? HostSlot::DLFinish : HostSlot::DLFailed);
    Py_XINCREF(cb);
    HostSlot_CallFunctionOrMethod(cb, "(s)", name.c_str());
    Py_XDECREF(cb);
}

void HostAnswer_DownloadProgress(float progress) {
    PyObject* cb = HostSlot_Peek(HostSlot::DLProgress);
    Py_XINCREF(cb);
    HostSlot_CallFunctionOrMethod(cb, "(f)", static_cast<double>(progress));
    Py_XDECREF(cb);
}

void HostAnswer_DownloadQueueFinished() {
    // The four slots are emptied before the call, so if the all-done callback starts another
    // queue, that queue's callbacks aren't wiped afterwards.
    PyObject* all = HostSlot_Take(HostSlot::DLAllFinish);
    PyObject* failed = HostSlot_Take(HostSlot::DLFailed);
    PyObject* progress = HostSlot_Take(HostSlot::DLProgress);
    PyObject* one = HostSlot_Take(HostSlot::DLFinish);
    HostSlot_CallFunctionOrMethod(all, "()");
    Py_XDECREF(failed);
    Py_XDECREF(progress);
    Py_XDECREF(one);
    Py_XDECREF(all);
}

// Without a finish callback the progress one stays in its slot.
void HostAnswer_UnzipFinished(unsigned char flag, const std::string& text) {
    PyObject* cb = HostSlot_Take(HostSlot::Unzip);
    if (!cb) return;
    HostSlot_CallFunctionOrMethod(cb, "(Bs)", flag, text.c_str());
    Py_DECREF(cb);
    Py_XDECREF(HostSlot_Take(HostSlot::UnzipProgress));
}

void HostAnswer_UnzipProgress(float progress) {
    // The slot is kept because progress is reported repeatedly; the extra reference covers a
    // callback that replaces itself.
    PyObject* cb = HostSlot_Peek(HostSlot::UnzipProgress);
    Py_XINCREF(cb);
    HostSlot_CallFunctionOrMethod(cb, "(f)", static_cast<double>(progress));
    Py_XDECREF(cb);
}

void HostAnswer_SDK(const char* function, const std::string& text) {
    // No slot is involved: the function is found by its name in the module main, and it gets one
    // text.
    Python::RunFunction("main", function, nullptr, nullptr, "(s)", text.c_str());
}
