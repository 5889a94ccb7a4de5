// EDebug: logging and debug functions for the scripts.
//
//   Print(s)              the program log
//   PrintError(s)         Python::EngineError(text, false)
//   ColorPrint(colour, s) the program log; the colour is ignored
//   Output(name, s)       appends s with a time stamp to the named log
//   SetStdOut(name)       the program log's file
//   SetStdErr(path)       the error-log path (at most 259 characters)
//   WaitInput()           ""
//   ReloadModule(name)    imports and reloads the module; 1, or the pending error
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "script/PyRef.h"
#include "script/PyRefDoc.h"
#include "script/ScriptError.h"
#include "script/ScriptModules.h"
#include "util/Log.h"

namespace {

// Gives Python scripts printing, log redirection and module reload through the EDebug module.
// Functions that take arguments unpack them with PyArg_ParseTuple and, when that fails, return
// null with the Python error already set; the logging ones then hand the text or name to the
// logging code and return None. The method table links the script names to these functions, and
// DebugInit builds the module from it.
PyObject* Debug_Print(PyObject*, PyObject* args) {
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
    Python::LogText(text);
    Py_RETURN_NONE;
}

PyObject* Debug_PrintError(PyObject*, PyObject* args) {
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "s", &text)) return nullptr;
    Python::EngineError(text, false);
    Py_RETURN_NONE;
}

PyObject* Debug_ColorPrint(PyObject*, PyObject* args) {
    const char* colour = nullptr;
    const char* text = nullptr;
    // Both arguments must be strings, so a script that passes a number as colour gets a TypeError
    // although the colour is not used.
    if (!PyArg_ParseTuple(args, "ss", &colour, &text)) return nullptr;
    Python::LogText(text);
    Py_RETURN_NONE;
}

PyObject* Debug_Output(PyObject*, PyObject* args) {
    const char* name = nullptr;
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "ss", &name, &text)) return nullptr;
    // The text goes in as an argument of "%s", so a percent sign in a script's text is printed and
    // not read as a format.
    Common::Detail::CLogFile::Instance()->OutputWithTime(name, "%s", text);
    Py_RETURN_NONE;
}

PyObject* Debug_SetStdOut(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
    Common::Detail::CLog::Instance()->SetStdOut(name);
    Py_RETURN_NONE;
}

PyObject* Debug_SetStdErr(PyObject*, PyObject* args) {
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "s", &path)) return nullptr;
    Python::SetErrorLogPath(path);
    Py_RETURN_NONE;
}

PyObject* Debug_WaitInput(PyObject*, PyObject*) { return PyUnicode_FromString(""); }

PyObject* Debug_ReloadModule(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
    // A module not yet imported runs its code here and again in the reload below; one already
    // imported runs it only in the reload.
    PyObject* m = PyImport_ImportModule(name);
    if (!m) return nullptr;
    PyObject* r = PyImport_ReloadModule(m);
    // Import and reload each return a reference of their own; m is released before r is tested so
    // that the failure path does not leak it.
    Py_DECREF(m);
    if (!r) return nullptr;
    Py_DECREF(r);
    return PyLong_FromLong(1);
}

// clang-format off
PyMethodDef s_debugMethods[] = {
    {"Print", Debug_Print, METH_VARARGS, PY_DOC("s", "text -> object", "Print.")},
    {"PrintError", Debug_PrintError, METH_VARARGS, PY_DOC("s", "text -> object", "Print error.")},
    {"ColorPrint", Debug_ColorPrint, METH_VARARGS, PY_DOC("ss", "colour, text -> object", "Color print.")},
    {"Output", Debug_Output, METH_VARARGS, PY_DOC("ss", "name, text -> object", "Output.")},
    {"SetStdOut", Debug_SetStdOut, METH_VARARGS, PY_DOC("s", "name -> object", "Sets the std out.")},
    {"SetStdErr", Debug_SetStdErr, METH_VARARGS, PY_DOC("s", "path -> object", "Sets the std err.")},
    {"WaitInput", Debug_WaitInput, METH_NOARGS, PY_DOC("", " -> object", "Wait input.")},
    {"ReloadModule", Debug_ReloadModule, METH_VARARGS, PY_DOC("s", "name -> object", "Reload module.")},
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on

PyModuleDef s_debugModule = PyRef_ModuleDef(
    "EDebug", "The script log: printing to the program log and the error log, output redirection, module reload.",
    s_debugMethods);

}  // namespace

// Returns a new reference, or null with the Python error set. The definition is static because the
// module keeps pointing to it.
PyObject* Python::DebugInit() { return PyModule_Create2(&s_debugModule, kModuleApiVersion); }
