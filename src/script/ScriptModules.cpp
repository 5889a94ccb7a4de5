// Registration of the program's script modules in their fixed order. Modules of other layers
// come from the creators those layers provide; a layer not built into this library yet gets an
// empty module of the same name (see CreateOwnedModule), so scripts can always import it.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "script/ScriptModules.h"

#include <deque>
#include <string>

#include "script/ESysText.h"
#include "script/ScriptError.h"

#if defined(LIBGAME_HAVE_BINDINGS) && __has_include("bindings/EObjectModule.h")
#include "bindings/EObjectModule.h"
#define MODULES_HAVE_EOBJECT 1
#endif
#if defined(LIBGAME_HAVE_BINDINGS) && __has_include("bindings/EAudioModule.h")
#include "bindings/EAudioModule.h"
#define MODULES_HAVE_EAUDIO 1
#endif
#if defined(LIBGAME_HAVE_NET) && __has_include("net/ENetModule.h")
#include "net/ENetModule.h"
#define MODULES_HAVE_ENET 1
#endif

namespace Python {

namespace {
// PyModuleDef objects must outlive their modules; placeholders get one each, kept here.
std::deque<PyModuleDef>& placeholderDefs() {
    static std::deque<PyModuleDef> defs;
    return defs;
}
std::deque<std::string>& placeholderNames() {
    static std::deque<std::string> names;
    return names;
}

PyObject* CreateEmptyModule(const char* name) {
    placeholderNames().emplace_back(name);
    PyModuleDef def = {PyModuleDef_HEAD_INIT, placeholderNames().back().c_str(), nullptr, -1,
                       nullptr, nullptr, nullptr, nullptr, nullptr};
    placeholderDefs().push_back(def);
    return PyModule_Create2(&placeholderDefs().back(), kModuleApiVersion);
}

// The modules whose contents belong to other layers. Each line becomes that layer's own
// creator as soon as the layer is part of the build.
PyObject* CreateOwnedModule(const char* name) {
    std::string n = name;
#ifdef MODULES_HAVE_EOBJECT
    if (n == "EObject") return CreateEObjectModule();
#endif
#ifdef MODULES_HAVE_EAUDIO
    if (n == "EAudio") return CreateEAudioModule();
#endif
#ifdef MODULES_HAVE_ENET
    if (n == "ENet") return NetClientInit();
#endif
    return CreateEmptyModule(name);
}
}  // namespace

bool AddToSysModules(const char* name, PyObject* module) {
    if (!module) {
        PythonError();
        return false;
    }
    PyObject* modules = PyImport_GetModuleDict();   // borrowed
    if (PyDict_SetItemString(modules, name, module) != 0) PythonError();
    Py_DECREF(module);
    return true;
}

void RegisterBootModules() {
    AddToSysModules("EDebug", DebugInit());
    AddSysTextMethods();   // ESys's text, DES and user-data functions
    AddToSysModules("ESys", SysInit());
    AddToSysModules("EObject", CreateOwnedModule("EObject"));
    AddToSysModules("EAudio", CreateOwnedModule("EAudio"));
    AddToSysModules("ENet", CreateOwnedModule("ENet"));
    AddToSysModules("ESpeech", CreateOwnedModule("ESpeech"));
}

void RegisterMapModule() { AddToSysModules("EMap", CreateOwnedModule("EMap")); }

}  // namespace Python
