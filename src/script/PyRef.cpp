// PyRef: wrapper record, link rules, destroy and deallocation, comparison, type building.
//
// [SECTION] wrapper record
// [SECTION] link, wrap for return, arguments
// [SECTION] liveness warning, destroy
// [SECTION] the CRef methods
// [SECTION] type building and the type registry
#include "script/PyRef.h"

#include <cstddef>
#include <cstring>
#include <deque>
#include <map>

#include "2d/Node.h"
#include "base/Log.h"
#include "script/PyRefMethods.h"
#include "script/ScriptDispatch.h"
#include "script/ScriptModules.h"

// ---------------------------------------------------------------------------------------------
// [SECTION] wrapper record

namespace {

// Raised in RefPyObject_New and lowered in deallocCommon; PyRef_LiveCount reads it.
long s_liveWrappers = 0;

// Ends a wrapper in a fixed order: destroy the engine object if the script owns it, give back the
// reference taken in PyRef_Link, then free the Python side. An entrusted wrapper skips the first
// step, so its engine object lives on if something else retains it.
void deallocCommon(PyObject* self, bool quietWhenUnbound) {
    auto* w = reinterpret_cast<PY_RefBase*>(self);
    if (engine::Ref* r = w->m_pRef) {
        if (!w->m_entrusted) PyRef_Destroy(w);
        // Read again because destroying can run engine code that unbinds this wrapper. If
        // PyRef_Unlink did so, it already released the reference, and a second release here would
        // be one too many.
        r = w->m_pRef;  // destroying may not unbind, but stay exact
        if (r) {
            r->release();
            // Still alive: forget this wrapper so that a later wrap makes a new one. Only when
            // the pointer is still ours (a script may have wrapped the object meanwhile).
            if (w->m_pRef && r->getRawScriptObject() == self) r->setScriptObject(nullptr);
        }
        w->m_pRef = nullptr;
        w->m_pTyped = nullptr;
    } else if (!quietWhenUnbound) {
        engine::log("Error: tp_dealloc() c++ instance is null <%s>", Py_TYPE(self)->tp_name);
    }
    // Weak references must be cleared while the object's memory is still valid, hence before
    // tp_free; otherwise they would point at freed memory.
    if (w->m_weakList) PyObject_ClearWeakRefs(self);
    Py_CLEAR(w->m_dict);
    --s_liveWrappers;
    Py_TYPE(self)->tp_free(self);
}

void PyRef_Dealloc(PyObject* self) { deallocCommon(self, false); }
void PyRef_DeallocQuiet(PyObject* self) { deallocCommon(self, true); }  // timer handlers

int PyRef_Traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<PY_RefBase*>(self)->m_dict);
    return 0;
}

int PyRef_Clear(PyObject* self) {
    Py_CLEAR(reinterpret_cast<PY_RefBase*>(self)->m_dict);
    return 0;
}

// Equal: both are wrappers of the same engine object (two unbound wrappers included). Unequal
// pairs compare as "greater" in both directions; ordering means nothing else.
PyObject* PyRef_RichCompare(PyObject* a, PyObject* b, int op) {
    // Starts as unequal, and stays so when either operand is not a wrapper. For wrappers of two
    // different objects, a > b and b > a are both True, while a < b is False. NotImplemented is
    // not returned, so comparing with a number also gives a plain bool.
    int cmp = 1;
    if (PyRef_Check(a) && PyRef_Check(b) &&
        reinterpret_cast<PY_RefBase*>(a)->m_pRef == reinterpret_cast<PY_RefBase*>(b)->m_pRef)
        cmp = 0;
    bool r = false;
    switch (op) {
        case Py_LT:
            r = cmp < 0;
            break;
        case Py_LE:
            r = cmp <= 0;
            break;
        case Py_EQ:
            r = cmp == 0;
            break;
        case Py_NE:
            r = cmp != 0;
            break;
        case Py_GT:
            r = cmp > 0;
            break;
        case Py_GE:
            r = cmp >= 0;
            break;
    }
    return PyBool_FromLong(r);
}

PyObject* newOwned(PyTypeObject* t, PyObject*, PyObject*) {
    return reinterpret_cast<PyObject*>(RefPyObject_New(t, false));
}
PyObject* newEntrusted(PyTypeObject* t, PyObject*, PyObject*) {
    return reinterpret_cast<PyObject*>(RefPyObject_New(t, true));
}
// Types scripts cannot construct: the object stays unbound whatever the arguments.
int initUnbound(PyObject*, PyObject*, PyObject*) { return 0; }

// clang-format off
PyGetSetDef s_getset[] = {
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
// clang-format on

}  // namespace

// Makes an unbound wrapper; PyRef_Link attaches the engine object afterwards. Allocation goes
// through the type's own tp_alloc, so a script subclass gets an instance of its own size. The
// entrusted flag decides what deallocCommon does with the engine object later.
PY_RefBase* RefPyObject_New(PyTypeObject* type, bool entrusted) {
    PyObject* o = type->tp_alloc(type, 0);
    if (!o) return nullptr;
    auto* w = reinterpret_cast<PY_RefBase*>(o);
    w->m_dict = PyDict_New();
    if (!w->m_dict) {
        Py_DECREF(o);
        return nullptr;
    }
    w->m_pRef = nullptr;
    w->m_weakList = nullptr;
    w->m_entrusted = entrusted ? 1 : 0;
    w->m_destroyed = 0;
    w->m_pTyped = nullptr;
    ++s_liveWrappers;
    return w;
}

long PyRef_LiveCount() { return s_liveWrappers; }

// Recognises a wrapper by its dealloc function. A class that a script derives from a wrapper type
// has a different tp_dealloc, so the walk goes up the base chain until it meets one of the two
// functions. A new dealloc variant has to be added to this test.
bool PyRef_Check(PyObject* o) {
    for (PyTypeObject* t = Py_TYPE(o); t; t = t->tp_base)
        if (t->tp_dealloc == PyRef_Dealloc || t->tp_dealloc == PyRef_DeallocQuiet) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] link, wrap for return, arguments

void PyRef_Link(PY_RefBase* w, engine::Ref* obj, void* typed) {
    obj->retain();
    obj->setScriptObject(w);
    w->m_pRef = obj;
    w->m_pTyped = typed;
}

void PyRef_Unlink(engine::Ref* obj) {
    void* so = obj->getRawScriptObject();
    // None can stand in the script object slot. It is not a PY_RefBase, so going on would write
    // the two fields into Python's shared None object.
    if (!so || so == Py_None) return;
    auto* w = static_cast<PY_RefBase*>(so);
    // Remembered before the fields are cleared: only a wrapper that still pointed at this object
    // holds a reference to give back.
    bool held = w->m_pRef == obj;
    w->m_pRef = nullptr;
    w->m_pTyped = nullptr;
    obj->setScriptObject(nullptr);
    // Comes last because it may delete obj, which is still used by the line above.
    if (held) obj->release();
}

PyObject* PyRef_Wrap(engine::Ref* obj, PyTypeObject* declaredType) {
    // An object waiting for end-of-pass deletion must not get a new wrapper (and reference).
    if (!obj || obj->isQueuedForDeletion()) Py_RETURN_NONE;
    // An object that already has a wrapper gets the same one back with a new reference, so
    // attributes a script stored on it are kept. declaredType then has no effect: the wrapper
    // keeps the type it was first made with.
    if (void* so = obj->getScriptObject()) {
        Py_INCREF(static_cast<PyObject*>(so));
        return static_cast<PyObject*>(so);
    }
    // Wrapped as entrusted, since the script merely looks at an object that exists already;
    // dropping the wrapper must not detach a node from its parent.
    PY_RefBase* w = RefPyObject_New(declaredType, true);
    if (!w) return nullptr;
    PyRef_Link(w, obj, obj);
    return reinterpret_cast<PyObject*>(w);
}

// For objects made on behalf of the script. The new wrapper is not entrusted, so dropping its last
// reference also runs PyRef_Destroy. An object that has a wrapper already goes through PyRef_Wrap
// and keeps that wrapper's entrusted setting.
PyObject* PyRef_WrapNew(engine::Ref* obj, PyTypeObject* type) {
    if (!obj) Py_RETURN_NONE;
    if (obj->getScriptObject()) return PyRef_Wrap(obj, type);
    PY_RefBase* w = RefPyObject_New(type, false);
    if (!w) return nullptr;
    PyRef_Link(w, obj, obj);
    return reinterpret_cast<PyObject*>(w);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] liveness warning, destroy

PyObject* PyRef_Inexistence(const char* kind, const char* method, const void* wrapper) {
    engine::log("Warning: %s %s failed( %p is inexistence )", kind, method, wrapper);
    Py_RETURN_NONE;
}

void PyRef_Destroy(PY_RefBase* w) {
    if (w->m_destroyed) return;
    // Set before anything is detached, so a call that comes back here during the cleanup, or from
    // deallocation later, returns at once. The flag is set for an unbound wrapper as well.
    w->m_destroyed = 1;
    if (!w->m_pRef) return;
    auto* node = dynamic_cast<engine::Node*>(w->m_pRef);
    // Only attached nodes need work. Other engine objects are left as they are, and the reference
    // held by the wrapper is not released in this function; deallocCommon does that.
    if (!node || node->isDetached()) return;
    if (engine::Node* parent = node->getParent()) {
        // A parent already queued for deletion is left alone together with its children. Without a
        // parent, the node runs its own cleanup instead.
        if (!parent->isQueuedForDeletion()) parent->detachChildWithCleanup(node);
    } else {
        node->detachCleanup();
    }
}

void PyRef_InstallHooks() {
    engine::ScriptLinkHooks h;
    // A count of zero means the wrapper is being deallocated. Handing it out again at that point
    // would give a script an object whose memory is about to be freed.
    h.alive = [](void* so) { return Py_REFCNT(static_cast<PyObject*>(so)) > 0; };
    // Clears the wrapper's pointers without releasing the engine object, unlike PyRef_Unlink.
    // Later method calls then find m_pRef null and treat the wrapper as unbound.
    h.unbind = [](void* so) {
        auto* w = static_cast<PY_RefBase*>(so);
        w->m_pRef = nullptr;
        w->m_pTyped = nullptr;
    };
    h.isNone = [](void* so) { return so == static_cast<void*>(Py_None); };
    engine::Ref::setScriptLinkHooks(h);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the CRef methods

namespace {

// clang-format off
PyMethodDef s_refMethods[] = {
    PY_MU("GetID", "", "", "The engine object's ID; 0 when the object is unbound.", [](PY_RefBase* w) { return w->m_pRef ? w->m_pRef->getID() : 0u; }),
    PY_MU("Entrust", "|B", "on", "Entrusts the object (on 1, the default) or takes it back (on 0): dropping the last script reference to an entrusted object leaves the engine object alive.", [](PY_RefBase* w, pyref::Def<unsigned char, 1> on) { w->m_entrusted = on ? 1 : 0; }),
    PY_MU("Destroy", "", "", "Releases the engine object now; the script object becomes unbound.", [](PY_RefBase* w) { PyRef_Destroy(w); }),
    PY_END,
};
// clang-format on

}  // namespace

PyMethodDef* PyRef_BaseMethods() { return s_refMethods; }

// Meant as the return value of a tp_init function, where -1 says that an exception is set. An
// error that is already pending is reported first, because PyErr_SetString would replace it and
// its details would be lost.
int PyRef_ConstructorFailed(const char* engineName) {
    if (PyErr_Occurred()) Python::ReportScriptError();
    PyErr_SetString(PyExc_Exception, engineName);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] type building and the type registry

namespace {

// What the registry keeps for each script name. The table is stored beside the type so that a type
// built later can copy or share it as its base table.
struct BuiltType {
    PyTypeObject* type;
    PyMethodDef* table;  // complete method table (own entries, base table, CRef, end marker)
};

// Types and tables live for the process: the interpreter keeps pointers into them.
std::deque<PyTypeObject> s_types;
// A deque does not move its elements when it grows at the end, so the addresses given to CPython
// stay valid. A vector here would move them. The inner vectors are filled once in assembleTable
// and must not grow after that.
std::deque<std::vector<PyMethodDef>> s_tables;
std::map<std::string, BuiltType> s_registry;
// Holds the text behind tp_name. Short strings usually keep their characters inside the string
// object itself, so these objects must stay in place too.
std::deque<std::string> s_names;

size_t countEntries(const PyMethodDef* m) {
    size_t n = 0;
    while (m && m[n].ml_name) ++n;
    return n;
}

void FinishDocs(PyMethodDef* table) { pyref::FinishDocs(table, true); }

// Returns the full method list for a type as one array. With 3 own entries and 5 in the base
// table, the new array has 9: own, base, end marker. The base table already contains its own
// ancestors' entries, so one level of copying is enough.
PyMethodDef* assembleTable(const PyRefTypeSpec& typeSpec, PyMethodDef* baseTable) {
    size_t own = countEntries(typeSpec.methods);
    if (typeSpec.methods == s_refMethods) return s_refMethods;
    if (own == 0) return baseTable;  // adds nothing: share the base's array
    std::vector<PyMethodDef>& v = s_tables.emplace_back();
    v.assign(typeSpec.methods, typeSpec.methods + own);
    size_t baseCount = countEntries(baseTable);
    // Base entries go after the own ones. PyType_Ready keeps the first entry of a given name
    // unless a later one is flagged METH_COEXIST, so a type's own method overrides the base's.
    v.insert(v.end(), baseTable, baseTable + baseCount);
    v.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    return v.data();
}

}  // namespace

PyObject* PyRef_CreateModuleOnce(PyModuleDef* def, PyObject** kept, const std::function<void(PyObject*)>& fill) {
    // Later calls return the first module with a new reference and do not run fill again.
    if (*kept) {
        Py_INCREF(*kept);
        return *kept;
    }
    PyRef_InstallHooks();
    PyObject* m = PyModule_Create2(def, Python::kModuleApiVersion);
    // Nothing has been stored in kept yet, so after a failure the next call tries again.
    if (!m) return nullptr;
    fill(m);
    *kept = m;
    // There are two owners now: the caller receives one reference and kept holds the other, which
    // keeps the module alive for the process.
    Py_INCREF(*kept);
    return m;
}

// Looks up by script name, not by tp_name; null means that no type of that name was built
// successfully.
PyTypeObject* PyRef_FindType(const char* scriptName) {
    auto it = s_registry.find(scriptName);
    return it == s_registry.end() ? nullptr : it->second.type;
}

// Returns one entry per spec in the same order, with null where a type could not be built, so
// callers can match by index but must check for null. A base has to stand earlier in specs or come
// from an earlier call. A script name that is already registered reuses its type, and the rest of
// the new spec is ignored apart from moduleAttr.
std::vector<PyTypeObject*> PyRef_BuildTypes(const std::vector<PyRefTypeSpec>& specs, const char* moduleName,
                                            PyObject* module) {
    std::vector<PyTypeObject*> out;
    for (const PyRefTypeSpec& typeSpec : specs) {
        auto found = s_registry.find(typeSpec.scriptName);
        if (found == s_registry.end()) {
            PyMethodDef* baseTable = s_refMethods;
            if (typeSpec.base) {
                auto b = s_registry.find(typeSpec.base);
                if (b == s_registry.end()) {
                    engine::log("Error: script type %s: set base %s is not built", typeSpec.scriptName, typeSpec.base);
                    out.push_back(nullptr);
                    continue;
                }
                baseTable = b->second.table;
            }
            PyMethodDef* table = assembleTable(typeSpec, baseTable);
            // A spec without a typeName gets module and script name joined: "mod" and "CThing"
            // give "mod.CThing", and the short name further down is then "CThing". The reference
            // stays valid when that second string is added to the deque.
            const std::string& name =
                s_names.emplace_back(typeSpec.typeName ? std::string(typeSpec.typeName)
                                                       : std::string(moduleName) + "." + typeSpec.scriptName);

            PyTypeObject* t = &s_types.emplace_back();
            std::memset(static_cast<void*>(t), 0, sizeof(*t));
            // The memset left the count at 0. The type object is static data, and this first
            // reference stands for the process itself, so balanced use by scripts cannot bring the
            // count to zero.
            Py_SET_REFCNT(reinterpret_cast<PyObject*>(t), 1);
            t->tp_name = name.c_str();
            t->tp_basicsize = sizeof(PY_RefBase);
            t->tp_dealloc = typeSpec.timerHandler ? PyRef_DeallocQuiet : PyRef_Dealloc;
            t->tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
            t->tp_traverse = PyRef_Traverse;
            t->tp_clear = PyRef_Clear;
            t->tp_richcompare = PyRef_RichCompare;
            // Has to be set by hand: a type that defines tp_richcompare without tp_hash does not
            // inherit the hash, and its objects could not be used as dictionary keys.
            t->tp_hash = PyBaseObject_Type.tp_hash;  // identity: one wrapper per engine object
            t->tp_weaklistoffset = offsetof(PY_RefBase, m_weakList);
            t->tp_dictoffset = offsetof(PY_RefBase, m_dict);
            FinishDocs(table);
            // the signature carries the name CPython looks for: tp_name after its last dot
            size_t dot = name.rfind('.');
            const std::string& shortName = s_names.emplace_back(dot == std::string::npos ? name : name.substr(dot + 1));
            t->tp_doc =
                pyref::TypeDoc(shortName.c_str(), typeSpec.scriptName, pyref::CtorDoc(typeSpec.init), typeSpec.base);
            // The table carries the base's methods because tp_base is not set: PyType_Ready makes
            // object the Python base, so isinstance does not follow the base named in the spec.
            t->tp_methods = table;
            t->tp_getset = s_getset;
            t->tp_init = typeSpec.init ? typeSpec.init : initUnbound;
            t->tp_new = typeSpec.entrusted ? newEntrusted : newOwned;
            // Reads the slots filled above, so they must be complete by now. On failure the type
            // is not registered, and later specs that name it as their base fail as well.
            if (PyType_Ready(t) < 0) {
                Python::ReportScriptError();
                out.push_back(nullptr);
                continue;
            }
            found = s_registry.emplace(typeSpec.scriptName, BuiltType{t, table}).first;
        }
        PyTypeObject* t = found->second.type;
        out.push_back(t);
        if (module && typeSpec.moduleAttr) {
            // PyModule_AddObject takes over a reference only when it succeeds. The extra one is
            // therefore made beforehand and dropped again on failure; the type itself stays
            // registered and in the result either way.
            Py_INCREF(t);
            if (PyModule_AddObject(module, typeSpec.scriptName, reinterpret_cast<PyObject*>(t)) < 0) {
                Py_DECREF(t);
                Python::ReportScriptError();
            }
        }
    }
    return out;
}
