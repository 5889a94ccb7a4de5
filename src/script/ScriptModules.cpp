// Registration of the program's script modules in their fixed order. Modules of other layers
// come from the creators those layers provide; ESpeech and EMap, whose layers are not written
// yet, are empty modules of the same name (see CreateEmptyModule), so scripts can import them.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "script/ScriptModules.h"

#include <deque>
#include <string>

#include "script/ESysText.h"
#include "script/ScriptError.h"
#include "bindings/EAudioModule.h"
#include "bindings/EObjectModule.h"
#include "net/ENetModule.h"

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
    AddToSysModules("EObject", CreateEObjectModule());
    AddToSysModules("EAudio", CreateEAudioModule());
    AddToSysModules("ENet", NetClientInit());
    AddToSysModules("ESpeech", CreateEmptyModule("ESpeech"));
}

void RegisterMapModule() { AddToSysModules("EMap", CreateEmptyModule("EMap")); }

}  // namespace Python
