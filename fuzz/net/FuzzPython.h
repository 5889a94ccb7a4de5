// One embedded interpreter for the decoder fuzz targets.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "net/PySproto.h"

inline void fuzzEnsurePython() {
    static bool ready = false;
    if (ready) return;
    PyImport_AppendInittab("pysproto", PyInit_pysproto);
    Py_InitializeEx(0);
    ready = true;
}
