// A fixture with an embedded interpreter that has EObject, a director and a captured engine log.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <gtest/gtest.h>

#include <string>

#include "base/Log.h"

namespace engine {
class Scene;
class Director;
}  // namespace engine

class ScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Runs statements in the test's namespace; a script error fails the test.
    void run(const std::string& code);
    // Runs statements that must raise; returns the exception type name ("" when none).
    std::string raises(const std::string& code);
    // Evaluates an expression to an int / a text.
    long evalInt(const std::string& expr);
    std::string evalStr(const std::string& expr);
    // Binds a variable of the test's namespace to a text.
    void set(const char* name, const std::string& value) {
        PyObject* s = PyUnicode_FromString(value.c_str());
        PyDict_SetItemString(m_ns, name, s);
        Py_DECREF(s);
    }
    // Ends the main-loop pass: the autorelease pool and the deletion queue are emptied.
    void endPass();

    PyObject* m_ns = nullptr;
    engine::Director* m_director = nullptr;
    engine::Scene* m_scene = nullptr;
    engine::LogCapture* m_log = nullptr;
};
