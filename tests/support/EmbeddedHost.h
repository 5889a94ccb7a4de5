// The desktop host and the interpreter inside one test process, as the library runs under the
// Java host: a Java VM with the host's classes (cached for the JNI helper), the host prepared
// without its window over a fresh folder, and the interpreter booted with AppInit. Header only:
// for test targets that link the script layer and the engine (and libgame_testsupport).
//
//   fs::path root;
//   if (!testsupport::bootEmbeddedHost(LIBGAME_JVM_LIBRARY, LIBGAME_HOST_JAR, "esys_host",
//                                      {"com/game/HostHelper"}, root)) return false;
//   EXPECT_EQ(testsupport::evalText("ESys.ReadUserData('save')"), "level 8");
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "EmbeddedJvm.h"
#include "base/Director.h"
#include "platform/FileUtils.h"
#include "platform/JniHelper.h"
#include "script/ScriptBoot.h"

namespace testsupport {

// root becomes <tmp>/<prefix>_<pid> with package/, scripts/ (the script path) and work/ (the
// work folder, where the host keeps its stores). afterVm(env) runs once the classes are cached
// (to register natives, say); beforeBoot() just before AppInit (to register modules). False, with
// a test failure, when a step fails.
inline bool bootEmbeddedHost(const char* jvmLibrary, const char* hostJar, const std::string& prefix,
                             std::initializer_list<const char*> classes, std::filesystem::path& root,
                             const std::function<bool(JNIEnv*)>& afterVm = {},
                             const std::function<void()>& beforeBoot = {}) {
    namespace fs = std::filesystem;
    JNIEnv* env = nullptr;
    JavaVM* vm = createJavaVM(jvmLibrary, hostJar, &env);
    if (!vm) return false;
    engine::JniHelper::setJavaVM(vm);
    for (const char* c : classes) {
        if (!engine::JniHelper::cacheClass(c)) {
            ADD_FAILURE() << "no host class " << c;
            return false;
        }
    }
    if (afterVm && !afterVm(env)) return false;

    root = fs::temp_directory_path() / (prefix + "_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "package");
    fs::create_directories(root / "scripts");
    const std::string work = (root / "work").string();
    if (!prepareHostForEmbedding(env, (root / "package").string(), work)) {
        ADD_FAILURE() << "the host could not be prepared";
        return false;
    }
    engine::Director::getInstance();
    engine::FileUtils::getInstance()->setAppWorkPath(work);
    engine::FileUtils::getInstance()->setScriptPath((root / "scripts").string());
    if (beforeBoot) beforeBoot();
    AppInit();
    if (!Python::IsStarted()) {
        ADD_FAILURE() << "no interpreter";
        return false;
    }
    return true;
}

// A script expression evaluated in __main__: a text as its UTF-8, None as "<None>", any other
// value as "<not a str>", an error (printed) as "<error>". Wrap the expression in repr() to see
// other values.
inline std::string evalText(const std::string& expr) {
    PyObject* dict = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* r = PyRun_String(expr.c_str(), Py_eval_input, dict, dict);
    if (!r) {
        PyErr_Print();
        return "<error>";
    }
    std::string out;
    if (r == Py_None) out = "<None>";
    else if (PyUnicode_Check(r)) out = PyUnicode_AsUTF8(r);
    else out = "<not a str>";
    Py_DECREF(r);
    return out;
}

}  // namespace testsupport
