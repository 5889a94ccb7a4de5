// Registration of the program's script modules in their fixed order. Modules of other layers
// come from the creators the assembling layer put into their slots; an empty slot gives an empty
// module of the same name (see CreateEmptyModule), so scripts can import it.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "script/ScriptModules.h"

#include <cstring>
#include <deque>
#include <string>

#include "script/ESysText.h"
#include "script/PyRef.h"
#include "script/PyRefDoc.h"
#include "script/ScriptError.h"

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
    placeholderDefs().push_back(PyRef_ModuleDef(placeholderNames().back().c_str(), nullptr));
    return PyModule_Create2(&placeholderDefs().back(), kModuleApiVersion);
}

// The slots of the modules that other layers supply, in registration order.
struct ModuleSlot {
    const char* name;
    ModuleCreator create;
};
ModuleSlot s_slots[] = {
    {"EObject", nullptr}, {"EAudio", nullptr}, {"ENet", nullptr}, {"ESpeech", nullptr}, {"EMap", nullptr}};

void addSlotModule(const char* name) {
    for (ModuleSlot& slot : s_slots) {
        if (std::strcmp(slot.name, name) != 0) continue;
        AddToSysModules(name, slot.create ? slot.create() : CreateEmptyModule(name));
        return;
    }
}
}  // namespace

bool SetModuleCreator(const char* name, ModuleCreator create) {
    if (!name) return false;
    for (ModuleSlot& slot : s_slots) {
        if (std::strcmp(slot.name, name) == 0) {
            slot.create = create;
            return true;
        }
    }
    return false;
}

bool AddToSysModules(const char* name, PyObject* module) {
    if (!module) {
        PythonError();
        return false;
    }
    pyref::FinishModuleDocs(module);               // the table drafts become docstrings
    PyObject* modules = PyImport_GetModuleDict();  // borrowed
    if (PyDict_SetItemString(modules, name, module) != 0) PythonError();
    Py_DECREF(module);
    return true;
}

void RegisterBootModules() {
    AddToSysModules("EDebug", DebugInit());
    AddSysTextMethods();  // ESys's text, DES and user-data functions
    AddToSysModules("ESys", SysInit());
    addSlotModule("EObject");
    addSlotModule("EAudio");
    addSlotModule("ENet");
    addSlotModule("ESpeech");
}

void RegisterMapModule() { addSlotModule("EMap"); }

}  // namespace Python
