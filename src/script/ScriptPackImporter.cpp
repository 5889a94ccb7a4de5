// ScriptPackImporter: makes `import` find modules inside the script archive "Script.pkg"; the interface and its
// contracts: ScriptPackImporter.h.
//
// [SECTION] The finder / loader object
// [SECTION] Installation
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <marshal.h>

#include "script/ScriptPackImporter.h"

#include <cstring>
#include <string>

#include "base/Log.h"
#include "pack/ScriptPack.h"

namespace {

// The array counts its terminating null, so the marker's length is sizeof minus one, ten
// characters.
const char kPackMarker[] = "Script.pkg";

bool s_Installed = false;  // the finder is in sys.meta_path of the running interpreter
bool s_HookAdded = false;  // the audit hook waits for the import system

// The element name for a path below the archive: the text after the first "Script.pkg" and one
// separator. A path without "Script.pkg" has no element name.
bool elementNameFor(const std::string& path, std::string& out) {
    // For "/app/Script.pkg/lib" the marker starts at 5, p becomes 15, the slash is skipped and out
    // is "lib". A path that ends at the archive name returns true with an empty out, so a caller
    // that needs a real element must test for that too.
    size_t at = path.find(kPackMarker);
    if (at == std::string::npos) return false;
    size_t p = at + sizeof(kPackMarker) - 1;
    if (p < path.size() && (path[p] == '/' || path[p] == '\\')) ++p;
    out = path.substr(p);
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] The finder / loader object
// ---------------------------------------------------------------------------------------------

struct FinderObject {
    PyObject_HEAD
};

// Returns a new reference, or null with an exception set. A non-null location marks a package and
// becomes the place where its submodules are searched.
PyObject* makeSpec(PyObject* self, PyObject* fullname, const std::string& origin, const std::string* location) {
    PyObject* bootstrap = PyImport_ImportModule("_frozen_importlib");
    if (!bootstrap) return nullptr;
    PyObject* specType = PyObject_GetAttrString(bootstrap, "ModuleSpec");
    Py_DECREF(bootstrap);
    if (!specType) return nullptr;
    PyObject* args = Py_BuildValue("(OO)", fullname, self);
    // A true is_package makes ModuleSpec create an empty submodule_search_locations list; the
    // append further down relies on that list being there.
    PyObject* kwargs =
        Py_BuildValue("{s:s,s:O}", "origin", origin.c_str(), "is_package", location ? Py_True : Py_False);
    PyObject* moduleSpec = (args && kwargs) ? PyObject_Call(specType, args, kwargs) : nullptr;
    Py_XDECREF(args);
    Py_XDECREF(kwargs);
    Py_DECREF(specType);
    if (!moduleSpec) return nullptr;
    // With has_location set, the import system copies origin into the module's __file__.
    if (PyObject_SetAttrString(moduleSpec, "has_location", Py_True) < 0) {
        Py_DECREF(moduleSpec);
        return nullptr;
    }
    if (location) {
        PyObject* locs = PyObject_GetAttrString(moduleSpec, "submodule_search_locations");
        PyObject* loc = PyUnicode_FromString(location->c_str());
        int rc = (locs && loc && PyList_Check(locs)) ? PyList_Append(locs, loc) : -1;
        Py_XDECREF(locs);
        Py_XDECREF(loc);
        if (rc < 0) {
            // A value that is not a list fails the check without raising, and returning null with
            // no exception set would itself be an error in the interpreter.
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_ImportError, "cannot set package search locations");
            Py_DECREF(moduleSpec);
            return nullptr;
        }
    }
    return moduleSpec;
}

// find_spec(fullname, path=None, target=None)
PyObject* finderFindSpec(PyObject* self, PyObject* args, PyObject* kwargs) {
    static const char* kwlist[] = {"fullname", "path", "target", nullptr};
    PyObject* fullname = nullptr;
    PyObject* path = Py_None;
    PyObject* target = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "U|OO:find_spec", const_cast<char**>(kwlist), &fullname, &path,
                                     &target))
        return nullptr;
    // None tells the import system to go on to the next finder; null is kept for real errors.
    if (!scriptpack::IsOpen()) Py_RETURN_NONE;
    const char* full = PyUnicode_AsUTF8(fullname);
    if (!full) return nullptr;
    // Only the last part of a dotted name is looked up, since the parent package's search path
    // already covers the rest. For "a.b" the path holds ".../Script.pkg/a", which gives prefix
    // "a/" and element "a/b.o".
    const char* dot = std::strrchr(full, '.');
    std::string tail = dot ? dot + 1 : full;
    if (tail.empty()) Py_RETURN_NONE;

    // A top-level import passes None as path and so searches sys.path.
    PyObject* entries = (path == Py_None) ? PySys_GetObject("path") : path;  // borrowed
    if (!entries) Py_RETURN_NONE;
    PyObject* iter = PyObject_GetIter(entries);
    if (!iter) {
        PyErr_Clear();
        Py_RETURN_NONE;
    }
    PyObject* result = nullptr;
    while (PyObject* item = PyIter_Next(iter)) {
        std::string entry;
        if (PyUnicode_Check(item)) {
            const char* s = PyUnicode_AsUTF8(item);
            if (s) entry = s;
            else PyErr_Clear();
        }
        Py_DECREF(item);
        std::string base;
        if (entry.empty() || !elementNameFor(entry, base)) continue;
        std::string prefix = base.empty() ? std::string() : base + "/";
        // The package form is tested first, so within one entry a package hides a module of the
        // same name.
        if (scriptpack::pfexists((prefix + tail + "/__init__.o").c_str())) {
            // The location keeps the archive name in it, so an import of a submodule comes back
            // through this finder with a usable entry.
            std::string location = entry + "/" + tail;
            result = makeSpec(self, fullname, location + "/__init__.o", &location);
            break;
        }
        if (scriptpack::pfexists((prefix + tail + ".o").c_str())) {
            result = makeSpec(self, fullname, entry + "/" + tail + ".o", nullptr);
            break;
        }
    }
    Py_DECREF(iter);
    // PyIter_Next returns null at the end and on failure alike, and makeSpec may have failed as
    // well; a pending exception must be passed on, not turned into "not found".
    if (result || PyErr_Occurred()) return result;
    Py_RETURN_NONE;
}

// Returning None asks the import system to create an ordinary module object, which
// finderExecModule then fills.
PyObject* finderCreateModule(PyObject*, PyObject*) { Py_RETURN_NONE; }

// exec_module(module): runs the element's code object in the module's namespace.
PyObject* finderExecModule(PyObject*, PyObject* module) {
    PyObject* moduleSpec = PyObject_GetAttrString(module, "__spec__");
    if (!moduleSpec) return nullptr;
    PyObject* originObj = PyObject_GetAttrString(moduleSpec, "origin");
    Py_DECREF(moduleSpec);
    if (!originObj) return nullptr;
    std::string origin;
    if (PyUnicode_Check(originObj)) {
        const char* s = PyUnicode_AsUTF8(originObj);
        if (s) origin = s;
    }
    Py_DECREF(originObj);
    // Catches an origin that could not be encoded as UTF-8. An origin that is no string raises
    // nothing here and is refused below through its empty name.
    if (PyErr_Occurred()) return nullptr;
    std::string element;
    if (!elementNameFor(origin, element) || element.empty()) {
        PyErr_Format(PyExc_ImportError, "no script pack element for '%s'", origin.c_str());
        return nullptr;
    }
    scriptpack::ScriptFile* f = scriptpack::pfopen(element.c_str(), "rb");
    if (!f) {
        PyErr_Format(PyExc_ImportError, "cannot open '%s' in Script.pkg", element.c_str());
        return nullptr;
    }
    unsigned size = scriptpack::pfsize(f);
    void* buf = f->ops->GetBuffer(f);
    if (!buf) {
        scriptpack::pfclose(f);
        PyErr_Format(PyExc_ImportError, "cannot read '%s' in Script.pkg", element.c_str());
        return nullptr;
    }
    // Damaged code would crash the interpreter, never merely raise: check before unmarshalling.
    if (!scriptpack::IsElementIntact(f, buf)) {
        scriptpack::pfclose(f);
        // Logged as well as raised: a script that catches the ImportError must not hide it.
        engine::log("Error: the script [%s] in the script pack [%s] is damaged", element.c_str(),
                    scriptpack::GetArchivePath());
        PyErr_Format(PyExc_ImportError, "the script [%s] in the script pack [%s] is damaged", element.c_str(),
                     scriptpack::GetArchivePath());
        return nullptr;
    }
    // The file stays open until the buffer has been read; the resulting object does not refer to
    // the buffer, so closing straight afterwards is fine.
    PyObject* code = PyMarshal_ReadObjectFromString(static_cast<const char*>(buf), static_cast<Py_ssize_t>(size));
    scriptpack::pfclose(f);
    if (!code) return nullptr;
    // Marshalled data can hold other kinds of object, such as a tuple, and PyEval_EvalCode must be
    // given a code object.
    if (!PyCode_Check(code)) {
        Py_DECREF(code);
        PyErr_Format(PyExc_ImportError, "'%s' in Script.pkg is not a code object", element.c_str());
        return nullptr;
    }
    PyObject* dict = PyModule_GetDict(module);  // borrowed
    if (!dict) {
        Py_DECREF(code);
        return nullptr;
    }
    if (!PyDict_GetItemString(dict, "__builtins__")) {
        if (PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins()) < 0) {
            Py_DECREF(code);
            return nullptr;
        }
    }
    // The same dictionary serves as globals and locals, so names assigned at the top level become
    // the module's attributes.
    PyObject* rv = PyEval_EvalCode(code, dict, dict);
    Py_DECREF(code);
    if (!rv) return nullptr;
    Py_DECREF(rv);
    Py_RETURN_NONE;
}

// Nothing is cached here: each find_spec asks the archive again.
PyObject* finderInvalidateCaches(PyObject*, PyObject*) { Py_RETURN_NONE; }

// clang-format off
PyMethodDef s_FinderMethods[] = {
    {"find_spec", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(finderFindSpec)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"create_module", finderCreateModule, METH_O, nullptr},
    {"exec_module", finderExecModule, METH_O, nullptr},
    {"invalidate_caches", finderInvalidateCaches, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on

PyType_Slot s_FinderSlots[] = {
    {Py_tp_doc, const_cast<char*>("Finds and loads modules from Script.pkg")},
    {Py_tp_methods, s_FinderMethods},
    {Py_tp_new, reinterpret_cast<void*>(PyType_GenericNew)},
    {0, nullptr},
};
PyType_Spec s_FinderSpec = {"ScriptPackImporter", sizeof(FinderObject), 0, Py_TPFLAGS_DEFAULT, s_FinderSlots};
PyObject* s_FinderType = nullptr;  // the type of the running interpreter (owned)

bool readyType() {
    // The type is created once and reused, because installInto recognises an existing finder by
    // exact type.
    if (!s_FinderType) s_FinderType = PyType_FromSpec(&s_FinderSpec);
    return s_FinderType != nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Installation
// ---------------------------------------------------------------------------------------------

void resetAtExit() {
    // Exit callbacks run when the Python API may no longer be used, so the pointer is dropped
    // without a decref. Clearing the flags lets a later interpreter start be served by a new
    // install call.
    s_FinderType = nullptr;  // freed with the interpreter
    s_Installed = false;
    s_HookAdded = false;
}

// Puts one finder into the given meta-path list, before the path finder.
bool installInto(PyObject* metaPath) {
    if (!metaPath || !PyList_Check(metaPath)) return false;
    if (!readyType()) return false;
    Py_ssize_t n = PyList_GET_SIZE(metaPath);
    for (Py_ssize_t i = 0; i < n; ++i)
        if (Py_IS_TYPE(PyList_GET_ITEM(metaPath, i), reinterpret_cast<PyTypeObject*>(s_FinderType))) {
            s_Installed = true;
            return true;
        }
    PyObject* finder = PyObject_CallNoArgs(s_FinderType);
    if (!finder) return false;
    // Without a path finder the new entry goes last. With built-in importer, frozen importer and
    // PathFinder, n is 3 and at becomes 2, which pushes PathFinder to index 3.
    Py_ssize_t at = n;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* item = PyList_GET_ITEM(metaPath, i);
        // The standard entries are classes, not instances, so the name is read from the item
        // itself.
        if (PyType_Check(item) && std::strcmp(reinterpret_cast<PyTypeObject*>(item)->tp_name, "PathFinder") == 0) {
            at = i;
            break;
        }
    }
    // The list takes its own reference, so ours is released whether or not the insertion worked.
    int rc = PyList_Insert(metaPath, at, finder);
    Py_DECREF(finder);
    if (rc < 0) return false;
    s_Installed = true;
    Py_AtExit(resetAtExit);
    return true;
}

// Before the interpreter runs there is no sys.meta_path to join. The interpreter announces every
// import to its audit hooks with the meta-path list as an argument, and the first one comes as
// soon as the import system exists, so the finder joins there; afterwards the hook is one test.
int auditHook(const char* event, PyObject* args, void*) {
    // Returning 0 matters on every path: any other value would abort the audited operation.
    if (s_Installed || std::strcmp(event, "import") != 0) return 0;
    // The import event carries module, filename, sys.path, sys.meta_path and sys.path_hooks, so
    // index 3 is the meta-path list.
    if (!PyTuple_Check(args) || PyTuple_GET_SIZE(args) < 4) return 0;
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    // A failure stays silent and leaves s_Installed false, so the next import event tries again.
    // The caller's pending exception is set aside around this, otherwise PyErr_Clear would lose
    // it.
    if (!installInto(PyTuple_GET_ITEM(args, 3))) PyErr_Clear();
    PyErr_Restore(type, value, tb);
    return 0;
}

}  // namespace

// Before the interpreter starts, true means only that the hook is waiting;
// IsScriptPackImporterInstalled stays false until an import event has placed the finder.
bool InstallScriptPackImporter() {
    if (Py_IsInitialized()) {
        PyObject* metaPath = PySys_GetObject("meta_path");  // borrowed
        if (installInto(metaPath)) return true;
        PyErr_Clear();
        return false;
    }
    // Repeated calls before the start must not add a second hook.
    if (!s_HookAdded) {
        if (PySys_AddAuditHook(auditHook, nullptr) != 0) return false;
        s_HookAdded = true;
    }
    return true;
}

bool IsScriptPackImporterInstalled() { return s_Installed; }
