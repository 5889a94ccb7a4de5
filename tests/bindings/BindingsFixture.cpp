// A fixture with an embedded interpreter that has EObject, a director and a captured engine log; the interface and
// its contracts: BindingsFixture.h.
#include "BindingsFixture.h"

#include "2d/Scene.h"
#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/Director.h"
#include "bindings/EObjectModule.h"
#include "script/PyRef.h"
#include "script/PythonEngine.h"

void ScriptTest::SetUpTestSuite() {
    if (Py_IsInitialized()) return;
    // Python accepts additions to its table of built-in modules only before Py_Initialize, so this
    // order is fixed.
    PyImport_AppendInittab("EObject", CreateEObjectModule);
    Py_Initialize();
    PythonEngine_Install();
}

void ScriptTest::SetUp() {
    m_log = new engine::LogCapture();
    m_director = engine::Director::getInstance();
    m_scene = engine::Scene::create();
    m_director->runWithScene(m_scene);
    m_director->mainLoop();  // the scene is running from here on
    m_ns = PyDict_New();
    PyDict_SetItemString(m_ns, "__builtins__", PyEval_GetBuiltins());
    run("import EObject\nfrom EObject import *\n");
    PyObject* s = PyRef_Wrap(m_scene, PyRef_FindType("CScene"));
    PyDict_SetItemString(m_ns, "scene", s);
    Py_DECREF(s);
}

void ScriptTest::TearDown() {
    // Functions and classes a test defines refer back to the namespace, so dropping it alone
    // leaves a cycle that keeps the scene's wrapper (and the scene) until some later collection.
    if (m_ns) PyDict_Clear(m_ns);
    Py_CLEAR(m_ns);
    PyGC_Collect();
    m_director->end();
    m_director->mainLoop();
    delete m_log;
}

void ScriptTest::run(const std::string& code) {
    PyObject* r = PyRun_String(code.c_str(), Py_file_input, m_ns, m_ns);
    if (!r) {
        PyErr_Print();
        ADD_FAILURE() << "script failed:\n" << code;
        return;
    }
    Py_DECREF(r);
}

std::string ScriptTest::raises(const std::string& code) {
    PyObject* r = PyRun_String(code.c_str(), Py_file_input, m_ns, m_ns);
    if (r) {
        Py_DECREF(r);
        return "";
    }
    PyObject *t, *v, *tb;
    PyErr_Fetch(&t, &v, &tb);
    std::string name = t ? reinterpret_cast<PyTypeObject*>(t)->tp_name : "";
    if (v) {
        PyObject* s = PyObject_Str(v);
        if (s) {
            name += ": ";
            name += PyUnicode_AsUTF8(s);
            Py_DECREF(s);
        }
    }
    Py_XDECREF(t);
    Py_XDECREF(v);
    Py_XDECREF(tb);
    PyErr_Clear();
    return name;
}

long ScriptTest::evalInt(const std::string& expr) {
    PyObject* r = PyRun_String(expr.c_str(), Py_eval_input, m_ns, m_ns);
    if (!r) {
        PyErr_Print();
        ADD_FAILURE() << "eval failed: " << expr;
        return -999999;
    }
    long v = PyLong_AsLong(r);
    if (PyErr_Occurred()) {
        PyErr_Print();
        ADD_FAILURE() << "not an int: " << expr;
    }
    Py_DECREF(r);
    return v;
}

std::string ScriptTest::evalStr(const std::string& expr) {
    PyObject* r = PyRun_String(expr.c_str(), Py_eval_input, m_ns, m_ns);
    if (!r) {
        PyErr_Print();
        ADD_FAILURE() << "eval failed: " << expr;
        return "";
    }
    PyObject* s = PyObject_Str(r);
    std::string out = s ? PyUnicode_AsUTF8(s) : "";
    Py_XDECREF(s);
    Py_DECREF(r);
    return out;
}

void ScriptTest::endPass() {
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    engine::DeletionQueue::instance().drain();
}
