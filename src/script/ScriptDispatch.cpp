// ScriptDispatch: calling helpers, result conversion and script targets.
//
// [SECTION] ScriptTarget
#include "script/ScriptDispatch.h"

#include <cstdarg>

#include "base/Log.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptError.h"

namespace Python {

// The single place where dispatch reports a script error: the standard error printer.
void ReportScriptError() {
    // Callers may call this after any failure, including one that set no Python exception.
    if (!PyErr_Occurred()) return;
    PythonError();
}

namespace {

// Builds the argument tuple; a format that yields a single value is wrapped in a 1-tuple.
PyObject* buildArgs(const char* argFormat, va_list va) {
    // "(ii)" with 1 and 2 gives the tuple (1, 2), two arguments; "i" with 5 gives 5, wrapped as
    // (5,). A lone "O" that receives a tuple spreads it into separate arguments, so "(O)" is
    // needed to pass a tuple as one.
    if (!argFormat || !*argFormat) return PyTuple_New(0);
    PyObject* v = Py_VaBuildValue(argFormat, va);
    if (!v) return nullptr;
    if (PyTuple_Check(v)) return v;
    PyObject* t = PyTuple_Pack(1, v);
    Py_DECREF(v);
    return t;
}

// Imports the module and takes the attribute; logs the two failure lines. New reference or null.
PyObject* moduleAttr(const char* module, const char* name, bool report) {
    PyObject* mod = PyImport_ImportModule(module);
    if (!mod) {
        engine::log("Can't load %s", module);
        if (report) ReportScriptError();
        else PyErr_Clear();
        return nullptr;
    }
    PyObject* attr = PyObject_GetAttrString(mod, name);
    Py_DECREF(mod);
    if (!attr) {
        engine::log("Can't get %s.%s", module, name);
        if (report) ReportScriptError();
        else PyErr_Clear();
    }
    return attr;
}

}  // namespace

// Takes over the reference to callResult and gives it up on each path except a successful "O".
// Returns 0 on success and -1 otherwise.
int ConvertResult(PyObject* callResult, const char* resultFormat, void* result) {
    if (!callResult) {
        ReportScriptError();
        return -1;
    }
    // This test comes before the one for None, so a function that returns nothing counts as
    // success when no result is wanted.
    if (!result || !resultFormat) {
        Py_DECREF(callResult);
        return 0;
    }
    // *result is left untouched, so a default that the caller stored there survives.
    if (callResult == Py_None) {
        Py_DECREF(callResult);
        return -1;
    }
    if (!PyArg_Parse(callResult, resultFormat, result)) {
        ReportScriptError();
        Py_DECREF(callResult);
        return -1;
    }
    // "O" hands the reference to the caller; every other format has copied its value out.
    if (!(resultFormat[0] == 'O' && resultFormat[1] == 0)) Py_DECREF(callResult);
    return 0;
}

int CallWithTuple(PyObject* callable, PyObject* args, const char* resultFormat, void* result) {
    CallbackScope scope(callable);  // an error printed below names the callback
    PyObject* r = args ? PyObject_Call(callable, args, nullptr) : PyObject_CallNoArgs(callable);
    return ConvertResult(r, resultFormat, result);
}

// Returns 1 when the arguments cannot be built and -1 for a null callable or a failed call.
// Success is therefore a test for 0, not for the sign.
int RunCallableV(PyObject* callable, const char* resultFormat, void* result, const char* argFormat, va_list va) {
    if (!callable) return -1;
    PyObject* args = buildArgs(argFormat, va);
    if (!args) {
        ReportScriptError();
        return 1;
    }
    int rc = CallWithTuple(callable, args, resultFormat, result);
    Py_DECREF(args);
    return rc;
}

int RunMethodV(PyObject* object, const char* method, const char* resultFormat, void* result, const char* argFormat,
               va_list va) {
    if (!object || !method) return -1;
    // A callback the script class does not define is not an error.
    PyObject* attr = PyObject_GetAttrString(object, method);
    if (!attr) {
        PyErr_Clear();
        return -1;
    }
    int rc = RunCallableV(attr, resultFormat, result, argFormat, va);
    Py_DECREF(attr);
    return rc;
}

int RunFunction(const char* module, const char* function, const char* resultFormat, void* result, const char* argFormat,
                ...) {
    PyObject* fn = moduleAttr(module, function, true);
    if (!fn) return -1;
    va_list va;
    va_start(va, argFormat);
    PyObject* args = buildArgs(argFormat, va);
    va_end(va);
    if (!args) {
        PyErr_Clear();
        Py_DECREF(fn);
        return 1;
    }
    int rc = CallWithTuple(fn, args, resultFormat, result);
    Py_DECREF(args);
    Py_DECREF(fn);
    return rc;
}

int GetGlobal(const char* module, const char* name, const char* resultFormat, void* result) {
    PyObject* v = moduleAttr(module, name, false);
    if (!v) return -1;
    // ConvertResult releases the attribute's reference, except with "O", where it passes to the
    // caller. A global that is None gives -1, just like a missing one, if a result is wanted.
    return ConvertResult(v, resultFormat, result);
}

int SetGlobal(const char* module, const char* name, const char* valueFormat, ...) {
    PyObject* mod = PyImport_ImportModule(module);
    if (!mod) {
        engine::log("Can't load %s", module);
        PyErr_Clear();
        return -1;
    }
    va_list va;
    va_start(va, valueFormat);
    // There is no wrapping here as there is for call arguments: "i" stores an int and "(i)" stores
    // a tuple of one.
    PyObject* v = Py_VaBuildValue(valueFormat, va);
    va_end(va);
    // Stays -1 when the value cannot be built, so the one report below covers both that and a
    // failed assignment.
    int rc = -1;
    if (v) {
        rc = PyObject_SetAttrString(mod, name, v);
        Py_DECREF(v);
    }
    if (rc < 0) ReportScriptError();
    Py_DECREF(mod);
    return rc;
}

int RunMethod(PyObject* object, const char* method, const char* resultFormat, void* result, const char* argFormat,
              ...) {
    va_list va;
    va_start(va, argFormat);
    int rc = RunMethodV(object, method, resultFormat, result, argFormat, va);
    va_end(va);
    return rc;
}

int RunMethod(PyObject* callable, const char* resultFormat, void* result, const char* argFormat, ...) {
    va_list va;
    va_start(va, argFormat);
    int rc = RunCallableV(callable, resultFormat, result, argFormat, va);
    va_end(va);
    return rc;
}

// The result is borrowed. For a weak target, nothing here keeps the object alive once its other
// owners let go.
PyObject* getScriptTarget(PyObject* kept) {
    if (!kept) return nullptr;
    if (PyWeakref_Check(kept)) {
        PyObject* o = PyWeakref_GetObject(kept);
        // A dead weak reference yields None, which becomes null here so that callers have one test
        // for "no target".
        return o == Py_None ? nullptr : o;
    }
    return kept;
}

}  // namespace Python

// ---------------------------------------------------------------------------------------------
// [SECTION] ScriptTarget

namespace {

bool isBoundBuiltin(PyObject* o) {
    if (!PyCFunction_Check(o)) return false;
    PyObject* self = PyCFunction_GET_SELF(o);
    // A module-level builtin such as len has its module as self, so it is not bound to an object.
    // The append method of a list has the list as self and passes.
    return self && !PyModule_Check(self);
}

std::string nameOf(PyObject* fn) {
    PyObject* n = PyObject_GetAttrString(fn, "__name__");
    std::string out;
    if (n && PyUnicode_Check(n)) {
        const char* s = PyUnicode_AsUTF8(n);
        // The text belongs to n, so it is copied before n is released.
        if (s) out = s;
    }
    Py_XDECREF(n);
    PyErr_Clear();
    return out;
}

}  // namespace

void ScriptTarget::clear() {
    // Targets kept by engine singletons may outlive the interpreter at process exit.
    if (!Py_IsInitialized()) m_target = nullptr;
    // Py_CLEAR nulls the member before it drops the reference, so code run by the object's
    // destruction already sees an empty target. m_kind is kept.
    Py_CLEAR(m_target);
    m_method.clear();
}

// A bound method is kept as a weak reference to its object plus a name, so the target does not
// prolong the object's life. Functions and other callables are held strongly with an empty name.
// Returning false leaves the previous target in place.
bool ScriptTarget::set(PyObject* o, Kind kind) {
    if (!o || o == Py_None) {
        clear();
        m_kind = kind;
        return true;
    }
    PyObject* self = nullptr;
    std::string method;
    if (PyMethod_Check(o)) {
        // The object is referenced, not the bound method, because Python makes bound methods
        // afresh on access and a weak reference to one would soon be dead.
        self = PyMethod_GET_SELF(o);
        method = nameOf(PyMethod_GET_FUNCTION(o));
    } else if (kind == kAction && isBoundBuiltin(o)) {
        self = PyCFunction_GET_SELF(o);
        // Only kAction splits a bound builtin this way. For kDirectorHook it is refused, and other
        // kinds hold it strongly as a plain callable.
        method = PyCFunction_GET_FUNCTION(o) ? reinterpret_cast<PyCFunctionObject*>(o)->m_ml->ml_name : "";
    } else if (kind == kDirectorHook ? PyFunction_Check(o) : PyCallable_Check(o)) {
        clear();
        Py_INCREF(o);
        m_target = o;
        m_kind = kind;
        return true;
    } else {
        return false;
    }
    PyObject* ref = PyWeakref_NewRef(self, nullptr);
    if (!ref) {
        // An object that cannot be referenced weakly is kept as the bound callable itself.
        PyErr_Clear();
        // For example, a list's append under kAction ends here, since lists accept no weak
        // references: the callable is held strongly and m_method stays empty, so it is called
        // directly.
        clear();
        Py_INCREF(o);
        m_target = o;
        m_kind = kind;
        return true;
    }
    clear();
    m_target = ref;
    m_method = method;
    m_kind = kind;
    return true;
}

bool ScriptTarget::setWeakObject(PyObject* o, const char* method) {
    if (!o || o == Py_None) {
        clear();
        return true;
    }
    PyObject* ref = PyWeakref_NewRef(o, nullptr);
    if (!ref) {
        PyErr_Clear();
        Py_INCREF(o);
        ref = o;
    }
    clear();
    m_target = ref;
    m_method = method ? method : "";
    m_kind = kTimer;
    return true;
}

PyObject* ScriptTarget::resolve() const { return Python::getScriptTarget(m_target); }

int ScriptTarget::callTuple(PyObject* args, const char* resultFormat, void* result) const {
    PyObject* target = resolve();
    if (!target) return -1;
    if (m_method.empty()) return Python::CallWithTuple(target, args, resultFormat, result);
    PyObject* attr = PyObject_GetAttrString(target, m_method.c_str());
    if (!attr) {
        PyErr_Clear();
        return -1;
    }
    int rc = -1;
    // A director hook accepts only a real bound method. A plain function or other callable stored
    // as an attribute is skipped with -1, while the other kinds call it.
    bool callable = PyMethod_Check(attr) || (m_kind != kDirectorHook && PyCallable_Check(attr));
    if (callable) rc = Python::CallWithTuple(attr, args, resultFormat, result);
    Py_DECREF(attr);
    return rc;
}

int ScriptTarget::call(const char* resultFormat, void* result, const char* argFormat, ...) const {
    // An empty or dead target ends the call before any argument is built. callTuple resolves again
    // for the call itself.
    if (!resolve()) return -1;
    va_list va;
    va_start(va, argFormat);
    PyObject* args = nullptr;
    if (argFormat && *argFormat) {
        PyObject* v = Py_VaBuildValue(argFormat, va);
        // Follows the same rule as buildArgs. A failed build leaves v null, which passes through
        // the else branch to the check on args below.
        if (v && !PyTuple_Check(v)) {
            args = PyTuple_Pack(1, v);
            Py_DECREF(v);
        } else {
            args = v;
        }
    } else {
        args = PyTuple_New(0);
    }
    va_end(va);
    if (!args) {
        Python::ReportScriptError();
        return -1;
    }
    int rc = callTuple(args, resultFormat, result);
    Py_DECREF(args);
    return rc;
}
