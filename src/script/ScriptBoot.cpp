// Interpreter boot, the module importer and the interpreter lock.
//
// [SECTION] state
// [SECTION] interpreter home
// [SECTION] boot (AppInit, AppInitEx)
// [SECTION] importer and start (Start, LoadInitModule, StartCommon)
// [SECTION] restart and end
// [SECTION] interpreter lock
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "script/ScriptBoot.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

#include "base/Director.h"
#include "base/ScriptSupport.h"
#include "pack/ScriptPack.h"
#include "platform/FileUtils.h"
#include "script/PythonEngine.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptDispatch.h"
#include "script/ScriptError.h"
#include "script/ScriptLog.h"
#include "script/ScriptModules.h"
#include "script/ScriptPackImporter.h"

#ifndef LIBGAME_PYTHON_PREFIX
#define LIBGAME_PYTHON_PREFIX "/usr"
#endif

#include "script/EngineImporter.inc"

// ---------------------------------------------------------------------------------------------
// [SECTION] state

int s_isScriptpkg = 0;
PyObject* g_pyDict = nullptr;
PyObject* g_PyLoopFunc = nullptr;

namespace Python {
PyObject* s_initModule = nullptr;
}

namespace {
bool s_started = false;                            // AppInit ran and AppEnd has not
PyThreadState* s_mainThreadState = nullptr;        // released at the first pause
PyGILState_STATE s_resumeToken{};                  // taken at the last resume
PyObject* s_libraryPath = nullptr;                 // sys.path right after boot (the standard library)
std::vector<PyGILState_STATE> s_backgroundTokens;  // background frames (nestable)
std::vector<std::pair<std::string, PyObject* (*)(void)>>& extraBuiltins() {
    static std::vector<std::pair<std::string, PyObject* (*)(void)>> list;
    return list;
}

engine::Director* director() { return engine::Director::hasInstance() ? engine::Director::getInstance() : nullptr; }

uint8_t gilState() {
    engine::Director* d = director();
    return d ? d->getGILState() : 0;
}

void setGILState(uint8_t s) {
    if (engine::Director* d = director()) d->setGILState(s);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Appends a text to sys.path as a str value; the path never becomes source code.
void appendSysPath(const std::string& entry) {
    PyObject* path = PySys_GetObject("path");  // borrowed
    PyObject* s = PyUnicode_DecodeFSDefaultAndSize(entry.data(), static_cast<Py_ssize_t>(entry.size()));
    if (!path || !PyList_Check(path) || !s) {
        Py_XDECREF(s);
        Python::PythonError();
        return;
    }
    if (PyList_Append(path, s) != 0) Python::PythonError();
    Py_DECREF(s);
}
}  // namespace

namespace Python {

bool IsStarted() { return s_started && Py_IsInitialized(); }

void AddBuiltinModule(const char* name, PyObject* (*initfunc)(void)) {
    extraBuiltins().emplace_back(name ? name : "", initfunc);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] interpreter home

int SetInterpreterHome(const std::string& scriptPath) {
    if (scriptPath.empty()) {
        PF_ClearScriptFiles();
        return 0;
    }
    int opened = PF_LoadScriptFiles(scriptPath.c_str()) ? 1 : 0;
    if (PF_ScriptFilesDamaged())
        ScriptLogPrintf("Error: the script pack [%s/Script.pkg] cannot be opened", scriptPath.c_str());
    // A folder named Script.pkg holds the same tree as plain sources: the interpreter's own path
    // finder reads it through the same two sys.path entries.
    if (!opened && isDirectory(scriptPath + "/Script.pkg")) opened = 1;
    return opened;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] boot

}  // namespace Python

namespace {
// help() as an interactive interpreter has it (the site module that makes it is not imported):
// the script writer's reference inside the game.
void installHelp() {
    PyObject* sb = PyImport_ImportModule("_sitebuiltins");
    PyObject* helper = sb ? PyObject_CallMethod(sb, "_Helper", nullptr) : nullptr;
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    if (!helper || !builtins || PyDict_SetItemString(builtins, "help", helper) != 0) PyErr_Clear();
    Py_XDECREF(helper);
    Py_XDECREF(sb);
}
}  // namespace
void AppInit() {
    if (Python::IsStarted()) return;
    // 1. the 48-bit random generator, seeded with the time in milliseconds
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    srand48(static_cast<long>(ms));

    // 2. the interpreter home (opens Script.pkg)
    s_isScriptpkg = Python::SetInterpreterHome(engine::FileUtils::getInstance()->getScriptPath());

    // 3. the interpreter. Its own library comes from the system's installation; environment
    // variables, the user's site folder and signal handlers are left alone.
    if (!Py_IsInitialized()) {
        // The game's texts are Chinese: stdout, stderr, file names and open() speak UTF-8 whatever
        // the locale (a plain C locale would make them ASCII).
        PyPreConfig pre;
        PyPreConfig_InitIsolatedConfig(&pre);
        pre.utf8_mode = 1;
#if defined(__SANITIZE_ADDRESS__)
        // Under AddressSanitizer every object comes from malloc, not from the interpreter's own
        // arenas, which the sanitizer cannot see into: a leaked object or a use after free of one
        // is reported as any other block would be.
        pre.allocator = PYMEM_ALLOCATOR_MALLOC;
#endif
        PyStatus pst = Py_PreInitialize(&pre);
        if (PyStatus_Exception(pst)) ScriptLogPrintf("Python UTF-8 mode failed: %s", pst.err_msg ? pst.err_msg : "?");
        for (auto& m : extraBuiltins()) PyImport_AppendInittab(m.first.c_str(), m.second);
        PyConfig config;
        PyConfig_InitIsolatedConfig(&config);
        config.install_signal_handlers = 0;
        config.site_import = 0;
        config.write_bytecode = 0;
        config.user_site_directory = 0;
        PyStatus st = PyConfig_SetBytesString(&config, &config.home, LIBGAME_PYTHON_PREFIX);
        if (!PyStatus_Exception(st)) st = Py_InitializeFromConfig(&config);
        PyConfig_Clear(&config);
        if (PyStatus_Exception(st)) {
            ScriptLogPrintf("Python init failed: %s", st.err_msg ? st.err_msg : "?");
            return;
        }
    }
    s_started = true;
    setGILState(1);  // the main thread holds the lock from here on
    s_mainThreadState = nullptr;
    Py_XDECREF(s_libraryPath);
    s_libraryPath = PySequence_List(PySys_GetObject("path"));
    if (!s_libraryPath) PyErr_Clear();

    InstallScriptPackImporter();
    installHelp();

    // 4. EDebug ESys EObject EAudio ENet ESpeech
    Python::RegisterBootModules();

    // 5. the program's script engine
    engine::ScriptEngineManager::setScriptEngine(PythonEngine::getInstance());
}

void AppInitEx() {
    if (!Python::IsStarted()) return;
    Python::RegisterMapModule();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] importer and start

void Start() {
    if (!Python::IsStarted()) return;
    PyObject* mainModule = PyImport_ImportModule("__main__");  // new reference
    if (!mainModule) {
        PyErr_Print();
        return;
    }
    g_pyDict = PyModule_GetDict(mainModule);  // borrowed; __main__ lives as long as the interpreter
    Py_DECREF(mainModule);
    if (PyErr_Occurred()) PyErr_Print();

    PyObject* r = PyRun_String(kImporterScript, Py_file_input, g_pyDict, g_pyDict);
    if (!r) Python::PythonError();
    Py_XDECREF(r);
    StartCommon();
}

namespace Python {

int LoadInitModule() {
    PyRun_SimpleString("import gc");
    PyRun_SimpleString("gc.disable()");
    PyRun_SimpleString("import sys");

    const std::string& scriptPath = engine::FileUtils::getInstance()->getScriptPath();
    appendSysPath(scriptPath + "/Script.pkg");
    appendSysPath(scriptPath + "/Script.pkg/lib");

    if (s_isScriptpkg) {
        PyObject* init = PyImport_ImportModule("init");
        if (!init) {
            PythonError();
        } else {
            Py_XDECREF(s_initModule);
            s_initModule = init;
            return 0;
        }
    }
    return 1;
}

}  // namespace Python

void StartCommon() {
    if (!Python::IsStarted()) return;
    if (Python::LoadInitModule() != 0) {
        if (PyErr_Occurred()) PyErr_Print();
        return;
    }
    PyObject* mainModule = PyImport_ImportModule("main");
    if (!mainModule) {
        ScriptLogPrint("canot load main");
        Python::PythonError();
        return;
    }
    Py_XDECREF(g_PyLoopFunc);
    g_PyLoopFunc = PyObject_GetAttrString(mainModule, "Loop");
    Py_DECREF(mainModule);
    if (!g_PyLoopFunc) {
        ScriptLogPrint("canot get main.Loop");
        Python::PythonError();
    }
    Python::RunFunction("main", "Start", nullptr, nullptr, "()");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] restart and end

namespace Python {

void ReleaseScriptWorld() {
    if (!Py_IsInitialized()) {
        g_PyLoopFunc = nullptr;
        s_initModule = nullptr;
        return;
    }
    Py_CLEAR(g_PyLoopFunc);
    Py_CLEAR(s_initModule);
}

void ReopenInterpreterHome(const std::string& scriptPath) { s_isScriptpkg = SetInterpreterHome(scriptPath); }

int RunLoopFunc(float elapsed) {
    if (!g_PyLoopFunc) return 0;
    // elapsed as a Python float; the one-argument call spares the tuple.
    PyObject* arg = PyFloat_FromDouble(static_cast<double>(elapsed));
    if (!arg) {
        PythonError();
        return 0;
    }
    CallbackScope scope(g_PyLoopFunc);
    PyObject* result = PyObject_CallOneArg(g_PyLoopFunc, arg);
    Py_DECREF(arg);
    if (!result) {
        PythonError();
        return 0;
    }
    int value = 0;
    if (result != Py_None && !PyArg_Parse(result, "i", &value)) {
        PythonError();
        value = 0;
    }
    Py_DECREF(result);
    return value;
}

void EndScriptWorld() {
    if (IsStarted()) {
        RunFunction("main", "PurgeEngineVariable", nullptr, nullptr, "()");
        Py_CLEAR(g_PyLoopFunc);
    }
    g_PyLoopFunc = nullptr;
}

void RunRestartCleanup() {
    if (!IsStarted() || !g_pyDict) return;
    PyObject* r = PyRun_String(kRestartCleanupScript, Py_file_input, g_pyDict, g_pyDict);
    if (!r) PythonError();
    Py_XDECREF(r);
}

void ResetSearchPath() {
    if (!IsStarted()) return;
    PyRun_SimpleString("import sys");
    // The standard library lives outside the script pack here, so its entries stay; only the
    // script entries go (StartCommon adds them again).
    PyObject* fresh = s_libraryPath ? PySequence_List(s_libraryPath) : PyList_New(0);
    if (!fresh || PySys_SetObject("path", fresh) != 0) PythonError();
    Py_XDECREF(fresh);
}

void Finalize() {
    if (!IsStarted()) return;
    if (gilState() == 2) {
        // Paused: the lock was given back; take it for the finalisation.
        s_resumeToken = PyGILState_Ensure();
    }
    Py_CLEAR(s_libraryPath);
    g_pyDict = nullptr;
    if (engine::ScriptEngineManager::getScriptEngine() == PythonEngine::getInstance())
        engine::ScriptEngineManager::setScriptEngine(nullptr);
    Py_FinalizeEx();
    s_started = false;
    s_mainThreadState = nullptr;
    setGILState(0);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] interpreter lock
//
// State 1: the main thread holds the lock since boot. State 2: the lock is given back at pause
// and taken again at resume with the GIL-state calls. State 0: no interpreter, nothing to do.

void OnPauseGIL() {
    if (!IsStarted()) return;
    switch (gilState()) {
        case 1:
            s_mainThreadState = PyThreadState_Get();
            PyEval_ReleaseThread(s_mainThreadState);
            setGILState(2);
            break;
        case 2:
            PyGILState_Release(s_resumeToken);
            break;
        default:
            break;
    }
}

void OnResumeGIL() {
    if (!IsStarted()) return;
    uint8_t s = gilState();
    if (s == 1) {
        s_mainThreadState = PyThreadState_Get();
        PyEval_ReleaseThread(s_mainThreadState);
        setGILState(2);
        s = 2;
    }
    if (s == 2) s_resumeToken = PyGILState_Ensure();
}

bool EnsureGIL() {
    if (!IsStarted()) return false;
    s_backgroundTokens.push_back(PyGILState_Ensure());
    return true;
}

void ReleaseGIL() {
    if (!IsStarted() || s_backgroundTokens.empty()) return;
    PyGILState_STATE token = s_backgroundTokens.back();
    s_backgroundTokens.pop_back();
    PyGILState_Release(token);
}

}  // namespace Python
