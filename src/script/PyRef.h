// PyRef: the one wrapper layout shared by every script type, and the rules that tie a wrapper to
// its engine object.
//
// Use:
//   PyObject* w = PyRef_Wrap(node, nodeType);      // wrap for return: existing or new entrusted
//   engine::Node* n = PyRef_Arg<engine::Node>(o);  // an "O" argument as an engine object or null
//   PyRef_Link(wrapper, obj);                      // constructors: retain obj, tie both ways
// Types are described with PyRefTypeSpec and built with PyRef_BuildTypes (method tables are the
// type's own entries, then its set base's complete table, ending with the CRef methods). Methods
// themselves are written with the templates of PyRefMethods.h.
//
// [SECTION] wrapper record
// [SECTION] link, wrap for return, arguments
// [SECTION] liveness warning, destroy
// [SECTION] type building and the type registry
//
// Limits: main thread only, interpreter lock held. Dependencies: CPython, engine/base/Ref.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Ref.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] wrapper record

// Field order is part of the contract: header, attribute dictionary, engine object, weak list,
// entrusted, destroyed, typed engine object.
struct PY_RefBase {
    PyObject_HEAD PyObject* m_dict;  // attributes scripts set on the object (tp_dictoffset)
    engine::Ref* m_pRef;             // null: unbound (never linked, or the engine object went away)
    PyObject* m_weakList;            // weak references to the wrapper (tp_weaklistoffset)
    unsigned char m_entrusted;       // true: the engine owns the object's place in the scene
    unsigned char m_destroyed;       // set once the wrapper has detached its node
    void* m_pTyped;                  // the engine object as the wrapper type's own kind
};

// The typed view: same record, the last field read as the concrete kind T.
template <class T>
struct PY_Ref : PY_RefBase {
    T* typed() const { return static_cast<T*>(m_pTyped); }
};

// Allocates a wrapper of the given type: empty dictionary, null engine fields, empty weak list,
// destroyed false, the given entrusted flag. Null (with the interpreter's error) on failure.
PY_RefBase* RefPyObject_New(PyTypeObject* type, bool entrusted);

template <class T>
inline PY_Ref<T>* RefPyObject_New(PyTypeObject* type, bool entrusted) {
    return static_cast<PY_Ref<T>*>(RefPyObject_New(type, entrusted));
}

// Wrappers allocated and not yet freed (leak checks).
long PyRef_LiveCount();

// True when o is one of the program's wrappers (its type or a base uses the shared deallocator).
bool PyRef_Check(PyObject* o);

// ---------------------------------------------------------------------------------------------
// [SECTION] link, wrap for return, arguments

// Retain obj once; obj's script object := w; w's engine object and typed pointer := obj.
void PyRef_Link(PY_RefBase* w, engine::Ref* obj, void* typed);
template <class T>
inline void PyRef_Link(PY_RefBase* w, T* obj) {
    PyRef_Link(w, obj, static_cast<void*>(obj));
}

// Gives back a bound wrapper's link: unbinds it, clears the engine object's script pointer and
// releases the link's engine reference. Used where the engine side ends a script object's life
// (cancelled timers).
void PyRef_Unlink(engine::Ref* obj);

// Wrap for return: None for null; the existing script object with one more reference; else a new
// entrusted wrapper of the declared type, linked. New reference (null only when allocation fails).
PyObject* PyRef_Wrap(engine::Ref* obj, PyTypeObject* declaredType);
// The same for a new script-owned wrapper (factories: entrusted false when newly created).
PyObject* PyRef_WrapNew(engine::Ref* obj, PyTypeObject* type);

// The engine object of an "O" argument: null for None, non-wrappers, unbound wrappers, and
// wrappers whose object is not of kind T (so a wrong object never reaches the engine).
template <class T>
inline T* PyRef_Arg(PyObject* o) {
    if (!o || o == Py_None || !PyRef_Check(o)) return nullptr;
    engine::Ref* r = reinterpret_cast<PY_RefBase*>(o)->m_pRef;
    return r ? dynamic_cast<T*>(r) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] liveness warning, destroy

// "Warning: %s %s failed( %p is inexistence )" on the engine log; returns None (new reference).
PyObject* PyRef_Inexistence(const char* kind, const char* method, const void* wrapper);

// The destroy operation: once per wrapper, a bound, not yet detached node leaves the scene.
void PyRef_Destroy(PY_RefBase* w);

// Installs the engine's script-link hooks (alive, unbind, isNone). Idempotent.
void PyRef_InstallHooks();

// ---------------------------------------------------------------------------------------------
// [SECTION] type building and the type registry

struct PyRefTypeSpec {
    const char* scriptName = nullptr;  // "CNode"
    const char* typeName = nullptr;    // tp_name; default "<module>.<scriptName>"
    const char* base = nullptr;        // method-set base by script name; null: the CRef set only
    PyMethodDef* methods = nullptr;    // own entries, ended by a null name (may be null)
    initproc init = nullptr;           // constructor; null: constructing yields an unbound object
    bool entrusted = false;            // entrusted default of constructed objects
    bool moduleAttr = true;            // false: only a set base / declared type
    bool timerHandler = false;         // unbound deallocation is normal (no error line)
};

// Builds (once) and readies the types in order; adds those with moduleAttr to the module (when
// given) under their script names. A type's base may be an earlier type of this call or a type
// built by an earlier call. Returns the types in the order given (null where building failed).
std::vector<PyTypeObject*> PyRef_BuildTypes(const std::vector<PyRefTypeSpec>& specs, const char* moduleName,
                                            PyObject* module);

// The definition of one of the program's modules: its name, docstring and functions (or none),
// no per-module state. Kept in a static: CPython holds on to it.
//   PyModuleDef s_moduleDef = PyRef_ModuleDef("EAudio", "Background music and sound effects.");
constexpr PyModuleDef PyRef_ModuleDef(const char* name, const char* doc, PyMethodDef* methods = nullptr) {
    return {PyModuleDef_HEAD_INIT, name, doc, -1, methods, nullptr, nullptr, nullptr, nullptr};
}

// A script module of wrapped types, made once: the first call installs the wrapper hooks, creates
// the module from `def` and lets `fill` add its types; the module is kept in *kept, and every
// call (later ones too: a restart keeps the registered modules) returns a new reference to it.
// Null when the module cannot be made.
//   PyObject* CreateEAudioModule() {
//       return PyRef_CreateModuleOnce(&s_moduleDef, &s_module, [](PyObject* m) { ... });
//   }
PyObject* PyRef_CreateModuleOnce(PyModuleDef* def, PyObject** kept, const std::function<void(PyObject*)>& fill);

// A type built by PyRef_BuildTypes, by script name; null when none.
PyTypeObject* PyRef_FindType(const char* scriptName);

// The three CRef methods every table ends with (GetID, Entrust, Destroy), end marker included.
PyMethodDef* PyRef_BaseMethods();

// Constructor helper: prints and clears the pending argument error, then raises Exception with the
// engine kind's name. Returns -1 for tp_init.
int PyRef_ConstructorFailed(const char* engineName);
