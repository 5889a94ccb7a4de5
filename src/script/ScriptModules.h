// ScriptModules: the program's script modules, created in their fixed order with API version
// 1013 and put into sys.modules so that scripts import them by name.
//
//   1 EDebug  Python::DebugInit        (EDebug.cpp)
//   2 ESys    Python::SysInit          (ESys.cpp)
//   3 EObject the bindings' module     4 EAudio  the bindings' module
//   5 ENet    the net client's module  6 ESpeech the voice module
//   7 EMap    the map module, through AppInitEx
//
// Modules 3-7 belong to layers built on top of this one. The layer that assembles the library
// (src/modules, ProgramModules.cpp) hands their creators to SetModuleCreator before AppInit; this
// layer links none of them. A slot nobody filled gets an empty module of the same name, so that
// scripts can still import it.
#pragma once

typedef struct _object PyObject;
struct PyMethodDef;

namespace Python {

constexpr int kModuleApiVersion = 1013;

PyObject* DebugInit();
PyObject* SysInit();

// ESys is one table; other layers add their functions before AppInit (the array ends with a
// null-named entry and must outlive the interpreter).
void AddSysMethods(const PyMethodDef* methods);

// Creator of one of the modules 3-7 ("EObject", "EAudio", "ENet", "ESpeech", "EMap"); a later
// call for the same name replaces the earlier one. Returns false for any other name.
using ModuleCreator = PyObject* (*)();
bool SetModuleCreator(const char* name, ModuleCreator create);

// Registers modules 1-6 (AppInit) and 7 (AppInitEx). Each module is added to sys.modules.
void RegisterBootModules();
void RegisterMapModule();

// Puts a created module into sys.modules under its own name; steals the reference. Returns
// false (error printed) when module is null.
bool AddToSysModules(const char* name, PyObject* module);

}  // namespace Python
