// RunModule: the runner's own script module `gamerun` (frame control, the host's events, the
// reference generator's look-ups; see kUsage).
#include <string>

#include "Runner.h"
#include "app/GameApplication.h"
#include "base/Director.h"
#include "base/Log.h"
#include "script/PyRef.h"
#include "script/PyRefDoc.h"
#include "script/ScriptCallbacks.h"

namespace runner {

namespace {
// Lets a Python script step the engine, read its state and set off host events. The functions pass
// their arguments to the runner, director or application and turn the answer into a Python object;
// a null return means a Python exception is set. The table s_runMethods ties them to their script
// names, and initRunModule builds the module from it. The log pointer comes from outside through
// setLogCapture, and log() gives an empty string while it is null.
engine::LogCapture* s_log = nullptr;

PyObject* Run_frame(PyObject*, PyObject* args) {
    long n = 1;
    if (!PyArg_ParseTuple(args, "|l", &n)) return nullptr;
    // In a game run main's loop calls runFrame itself, so a call from a script would nest one
    // frame inside another.
    if (!scriptMode()) {
        PyErr_SetString(PyExc_RuntimeError, "gamerun.frame: frames are the runner's own in a game run");
        return nullptr;
    }
    long ran = 0;
    // A frame can end the director, so it is checked before each one: frame(10) returns 4 if the
    // fourth ends it. Zero or a negative n runs nothing and returns 0.
    for (; ran < n && engine::Director::hasInstance(); ++ran) runFrame();
    return PyLong_FromLong(ran);
}

PyObject* Run_frames(PyObject*, PyObject*) {
    unsigned int n = engine::Director::hasInstance() ? engine::Director::getInstance()->getTotalFrames() : 0;
    return PyLong_FromUnsignedLong(n);
}

PyObject* Run_elapsed(PyObject*, PyObject*) {
    return PyFloat_FromDouble(GameApp_Get() ? GameApp_Get()->getElapsed() : 0.0);
}

PyObject* Run_ended(PyObject*, PyObject*) { return PyBool_FromLong(!directorAlive()); }

PyObject* Run_set_dt(PyObject*, PyObject* args) {
    double dt = 0;
    if (!PyArg_ParseTuple(args, "d", &dt)) return nullptr;
    // applyDelta takes no argument, so the new value goes into the shared options before the call.
    options().dt = dt;
    applyDelta();
    Py_RETURN_NONE;
}

PyObject* Run_log(PyObject*, PyObject*) {
    // The conditional yields a temporary string; binding it to a const reference keeps it alive
    // until the decode below is done.
    const std::string& t = s_log ? s_log->text() : std::string();
    // With "replace", bytes that are not valid UTF-8 become replacement characters instead of
    // raising an exception.
    return PyUnicode_DecodeUTF8(t.data(), static_cast<Py_ssize_t>(t.size()), "replace");
}

PyObject* Run_memory_warning(PyObject*, PyObject*) {
    GameApp_MemoryWarning();
    Py_RETURN_NONE;
}

PyObject* Run_lose_context(PyObject*, PyObject*) {
    // main makes this same call at launch; repeating it with the same size stands for the host's
    // new context.
    GameApp_RendererInit(options().width, options().height);
    Py_RETURN_NONE;
}

// The signature tests: table-made script functions only parse their arguments (script/PyRefDoc.h).
PyObject* Run_parse_only(PyObject*, PyObject* args) {
    unsigned char on = 0;
    if (!PyArg_ParseTuple(args, "B", &on)) return nullptr;
    pyref::SetParseOnly(on != 0);
    Py_RETURN_NONE;
}

// The reference generator (tools/apidoc): the callbacks table, and types that are set bases only.
PyObject* Run_callbacks(PyObject*, PyObject*) {
    PyObject* out = PyList_New(0);
    // A null name ends the table. A null list also ends the loop, so a failed allocation or append
    // returns null with its exception set.
    for (const Python::ScriptCallback* c = Python::ScriptCallbacks(); out && c->name; ++c) {
        PyObject* t = Py_BuildValue("(sssss)", c->owner, c->name, c->args, c->result, c->calledBy);
        if (!t || PyList_Append(out, t) < 0) Py_CLEAR(out);
        // PyList_Append takes its own reference, so this one is dropped on success and failure
        // alike.
        Py_XDECREF(t);
    }
    return out;
}

PyObject* Run_type(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
    PyObject* t = reinterpret_cast<PyObject*>(PyRef_FindType(name));
    if (!t) Py_RETURN_NONE;
    // The caller receives a reference it will release, so one is added for it here.
    Py_INCREF(t);
    return t;
}

PyObject* Run_screenshot(PyObject*, PyObject* args) {
    const char* path = nullptr;
    if (!PyArg_ParseTuple(args, "s", &path)) return nullptr;
    return PyBool_FromLong(saveScreenshot(path) ? 1 : 0);
}

// clang-format off
PyMethodDef s_runMethods[] = {
    {"screenshot", Run_screenshot, METH_VARARGS, "screenshot(path): the last drawn frame as PNG"},
    {"frame", Run_frame, METH_VARARGS, "frame(n=1): run n frames; returns how many ran"},
    {"frames", Run_frames, METH_NOARGS, "frames drawn so far"},
    {"elapsed", Run_elapsed, METH_NOARGS, "the application's accumulated time"},
    {"ended", Run_ended, METH_NOARGS, "True once the director has ended"},
    {"set_dt", Run_set_dt, METH_VARARGS, "set_dt(s): fixed frame delta (0 = measured)"},
    {"log", Run_log, METH_NOARGS, "engine log text since start"},
    {"memory_warning", Run_memory_warning, METH_NOARGS, "the host's low-memory report"},
    {"lose_context", Run_lose_context, METH_NOARGS, "a lost and re-created GL context"},
    {"parse_only", Run_parse_only, METH_VARARGS, "parse_only(on): table-made functions only parse"},
    {"callbacks", Run_callbacks, METH_NOARGS, "the script callbacks: (owner, name, args, result, called by)"},
    {"type", Run_type, METH_VARARGS, "type(name): a script type by name (also set bases), or None"},
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on

PyModuleDef s_runModule = {PyModuleDef_HEAD_INIT,
                           "gamerun",
                           "The runner's frame control.",
                           -1,
                           s_runMethods,
                           nullptr,
                           nullptr,
                           nullptr,
                           nullptr};

}  // namespace

PyObject* initRunModule() { return PyModule_Create(&s_runModule); }
// The pointer is kept, not owned: the capture must outlive every log() call, as main's local one
// does by lasting until the process exits.
void setLogCapture(engine::LogCapture* log) { s_log = log; }

}  // namespace runner
