// EObjectModule: the EObject script module (engine object types; no module functions).
//
// Use (interpreter boot, in module order after ESys):
//   PyObject* m = CreateEObjectModule();   // new reference; also fine as a PyImport_AppendInittab init
// The first call builds and readies every type and installs the engine's script-link hooks;
// later calls return the same module. Main thread, interpreter lock held.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

PyObject* CreateEObjectModule();
