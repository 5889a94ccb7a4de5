// Calls per second of cheap bound methods (CNode.SetPos, CNode.GetPos) from a script, against a
// plain Python class whose methods do the same work, measured in the same run.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdio>

#include "BenchTimer.h"
#include "base/Director.h"
#include "bindings/EObjectModule.h"
#include "script/PythonEngine.h"

namespace {

// loop() binds both methods to locals once, so attribute lookup stays out of the timed loop and
// only the calls are compared. It passes ints, so both sides also have to convert them to floats.
const char* kSetup =
    "import EObject\n"
    "class Plain(object):\n"
    "    def __init__(self): self.x = 0.0; self.y = 0.0\n"
    "    def SetPos(self, x, y): self.x = float(x); self.y = float(y)\n"
    "    def GetPos(self): return (self.x, self.y)\n"
    "def loop(obj, n):\n"
    "    set_ = obj.SetPos; get = obj.GetPos\n"
    "    for i in range(n):\n"
    "        set_(i, i)\n"
    "        get()\n"
    "node = EObject.CNode()\n"
    "plain = Plain()\n";

// Builds the call as source text, for example loop(node, 1000000), so the parse and the name
// lookups happen once per run and are spread over n iterations.
void runLoop(PyObject* ns, const char* obj, long n) {
    char code[128];
    snprintf(code, sizeof code, "loop(%s, %ld)", obj, n);
    PyObject* r = PyRun_String(code, Py_eval_input, ns, ns);
    if (!r) PyErr_Print();
    Py_XDECREF(r);
}

}  // namespace

int main() {
    // The built-in module table has to be extended before Py_Initialize; kSetup's import of
    // EObject relies on this entry.
    PyImport_AppendInittab("EObject", CreateEObjectModule);
    Py_Initialize();
    PythonEngine_Install();
    engine::Director::getInstance();
    PyObject* ns = PyDict_New();
    PyDict_SetItemString(ns, "__builtins__", PyEval_GetBuiltins());
    PyObject* r = PyRun_String(kSetup, Py_file_input, ns, ns);
    if (!r) {
        PyErr_Print();
        return 1;
    }
    Py_DECREF(r);

    const long n = 1000000;
    runLoop(ns, "node", n / 10);  // warm up both paths
    runLoop(ns, "plain", n / 10);
    auto [nodeSeconds, plainSeconds] = benchtimer::bestSecondsInTurn(
        3, [&] { runLoop(ns, "node", n); }, [&] { runLoop(ns, "plain", n); }, 0);
    // Each iteration makes two calls, SetPos and GetPos, hence 2.0 * n: 1,000,000 iterations in
    // 0.5 s give 4 M calls/s.
    double nodeRate = 2.0 * n / nodeSeconds, plainRate = 2.0 * n / plainSeconds;
    printf("CNode.SetPos/GetPos: %.2f M calls/s\n", nodeRate / 1e6);
    printf("plain Python class:  %.2f M calls/s (baseline)\n", plainRate / 1e6);
    printf("ratio (wrapper / baseline): %.2f\n", nodeRate / plainRate);
    Py_DECREF(ns);
    return 0;
}
