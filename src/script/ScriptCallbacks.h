// ScriptCallbacks: the script functions and methods the library calls, in one table: who defines
// them, the arguments each receives, what its result means and what calls it. The reference
// (docs/api/callbacks.md, made by tools/apidoc) and the error printer read it: an error inside a
// callback names the callback and its caller ("in mapmgr.MapTouchBegan, called by the map
// scene's touch").
//
//   Python::CallbackScope scope(callable);   // while native code calls into the script
//   Python::CurrentCallbackText()            // "mapmgr.MapTouchBegan, called by ...", or ""
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

namespace Python {

struct ScriptCallback {
    const char* owner;     // "main", "mapmgr", or the script object the method belongs to
    const char* name;      // "Loop", "MapTouchBegan", "OnTouchBegan"
    const char* args;      // Python parameters with types: "touch: CTouch, event: CEventTouch"
    const char* result;    // what the library does with the result
    const char* calledBy;  // "the main loop, once per frame"
};

// The table, ended by an entry with a null name.
const ScriptCallback* ScriptCallbacks();

// The entry of a module function (owner = module name) or, for a method, of its name alone.
const ScriptCallback* FindScriptCallback(const char* module, const char* name);

// Marks the callable native code is calling, for the error printer; scopes nest.
class CallbackScope {
public:
    explicit CallbackScope(PyObject* callable);
    ~CallbackScope();
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;

private:
    PyObject* m_previous;
};

// The innermost callable being called as "module.function, called by ..." or
// "Class.method, called by ..."; empty when no callback is running.
std::string CurrentCallbackText();

}  // namespace Python
