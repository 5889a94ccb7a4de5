// ScriptDispatch: the one road from native code into script code.
//
// Use:
//   int r = 0;
//   Python::RunFunction("main", "Loop", "i", &r, "(f)", elapsed);     // module function
//   Python::RunMethod(obj, "OnTouchBegan", "B", &claimed, "(OO)", t, e); // missing method: -1, silent
//   Python::RunMethod(callable, nullptr, nullptr, "()");                 // call a callable
//   ScriptTarget t; t.setCallback(o, ScriptTarget::kDirectorHook); t.call("B", &b, "(s)", text);
//
// Result formats are argument-parser formats for one value ("B", "i", "O"); the result address
// may be null (result ignored). Argument formats are value-builder formats for the argument
// tuple. Script errors are printed by the standard error printer and never reach the caller:
// every helper returns -1 (or leaves its result untouched) instead.
//
// Limits: main thread only, interpreter lock held. Errors go to ScriptError's printer.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

namespace Python {

int RunFunction(const char* module, const char* function, const char* resultFormat, void* result, const char* argFormat,
                ...);
int GetGlobal(const char* module, const char* name, const char* resultFormat, void* result);
int SetGlobal(const char* module, const char* name, const char* valueFormat, ...);
// Object form: null object -> -1; no attribute of that name -> -1 silently.
int RunMethod(PyObject* object, const char* method, const char* resultFormat, void* result, const char* argFormat, ...);
// Callable form.
int RunMethod(PyObject* callable, const char* resultFormat, void* result, const char* argFormat, ...);
// Consumes callResult (except with "O", where the reference passes to *result).
int ConvertResult(PyObject* callResult, const char* resultFormat, void* result);
// Weak reference or proxy: the referent or null when gone; anything else as it is. Borrowed.
PyObject* getScriptTarget(PyObject* kept);

// va_list forms used by the helpers above and by ScriptTarget.
int RunMethodV(PyObject* object, const char* method, const char* resultFormat, void* result, const char* argFormat,
               va_list va);
int RunCallableV(PyObject* callable, const char* resultFormat, void* result, const char* argFormat, va_list va);
// Calls with a ready argument tuple (borrowed; null: no arguments).
int CallWithTuple(PyObject* callable, PyObject* args, const char* resultFormat, void* result);

// Prints and clears the pending script error, if any, through Python::PythonError.
void ReportScriptError();

}  // namespace Python

// A callable kept by a native object: a bound method as its object (weakly) plus the method
// name, a plain callable strongly with an empty name.
class ScriptTarget {
public:
    enum Kind {
        kDirectorHook,  // functions and bound methods; anything else is refused
        kTimer,         // bound methods weakly, any other callable strongly
        kAction,        // as kTimer, and built-in methods bound to an object weakly too
    };
    ScriptTarget() = default;
    ~ScriptTarget() { clear(); }
    ScriptTarget(const ScriptTarget&) = delete;
    ScriptTarget& operator=(const ScriptTarget&) = delete;

    // None clears and succeeds. Returns false (target unchanged) when o is not acceptable.
    bool set(PyObject* o, Kind kind);
    // Keeps any object weakly with a fixed method name (key and mouse targets).
    bool setWeakObject(PyObject* o, const char* method);
    void clear();
    bool empty() const { return m_target == nullptr; }
    const std::string& method() const { return m_method; }
    PyObject* kept() const { return m_target; }
    // The live object or callable, or null when the weakly held object is gone. Borrowed.
    PyObject* resolve() const;

    // Calls target() or target.method(); with a method name only a bound method attribute is
    // called (kAction also accepts a built-in method). Returns 0 on a call, -1 otherwise.
    int call(const char* resultFormat, void* result, const char* argFormat, ...) const;
    int callTuple(PyObject* args, const char* resultFormat, void* result) const;

private:
    PyObject* m_target = nullptr;  // owned: the weak reference, or the callable itself
    std::string m_method;
    Kind m_kind = kDirectorHook;
};
