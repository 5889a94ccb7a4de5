// MyMapScript: how the map world calls its roles' script objects; the interface and its contracts: MyMapScript.h.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "map/MyMapScript.h"

#include <cstdarg>

#include "base/Ref.h"
#include "script/ScriptDispatch.h"

namespace {
PyObject* scriptObjectOf(const engine::Ref* obj) {
    if (!obj || !Py_IsInitialized()) return nullptr;
    void* so = obj->getScriptObject();
    // None stored as the script object counts as having none.
    if (!so || so == static_cast<void*>(Py_None)) return nullptr;
    return static_cast<PyObject*>(so);
}
}  // namespace

namespace MyMapScript {

bool HasScriptObject(const engine::Ref* obj) { return scriptObjectOf(obj) != nullptr; }

void CallObject(engine::Ref* obj, const char* method, const char* format, ...) {
    PyObject* so = scriptObjectOf(obj);
    if (!so) return;
    Py_INCREF(so);  // the method may drop the last other reference
    va_list va;
    va_start(va, format);
    Python::RunMethodV(so, method, nullptr, nullptr, format, va);
    va_end(va);
    Py_DECREF(so);
}

}  // namespace MyMapScript
