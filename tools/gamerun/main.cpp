// gamerun: the library without the Java host, headless. Starts the application as the host
// would (resource paths, the first renderer initialisation, one main-loop pass per frame) with a
// given script folder or Script.pkg, or runs one Python file with every module of the library
// (see kUsage). Tests and benchmarks drive the library through it; the parts are listed in
// Runner.h.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "2d/Scene.h"
#include "Runner.h"
#include "app/CopyResLayer.h"
#include "app/GameApplication.h"
#include "base/Director.h"
#include "base/Log.h"
#include "modules/ProgramModules.h"
#include "pack/ScriptPack.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "script/ScriptBoot.h"
#include "script/ScriptError.h"

namespace runner {

namespace {

// --script: the script world boots at launch, with an empty scene instead of the installer.
void launchForScript() {
    engine::Director* d = engine::Director::getInstance();
    if (engine::GLView* view = d->getOpenGLView()) {
        const engine::Size& f = view->getFrameSize();
        if (f.width > f.height)
            view->setDesignResolutionSize(engine::kDesignWidth, engine::kDesignHeight,
                                          engine::ResolutionPolicy::FIXED_HEIGHT);
        else
            view->setDesignResolutionSize(engine::kDesignHeight, engine::kDesignWidth,
                                          engine::ResolutionPolicy::FIXED_WIDTH);
    }
    RegisterProgramModules();
    AppInit();
    AppInitEx();
    d->runWithScene(engine::Scene::create());
}

// SystemExit's code as an exit status: None 0, an integer itself, anything else printed and 1.
int exitStatusOfSystemExit() {
    PyObject *type, *value, *tb;
    // Fetching clears the error and hands over three references, released at the end. Normalising
    // turns the value into a real SystemExit object, whose code attribute can then be read.
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    int status = 1;
    PyObject* code = value ? PyObject_GetAttrString(value, "code") : nullptr;
    if (!code) {
        PyErr_Clear();
    } else if (code == Py_None) {
        status = 0;
    } else if (PyLong_Check(code)) {
        // sys.exit(3) gives 3.
        status = static_cast<int>(PyLong_AsLong(code));
    } else {
        // sys.exit("bad input") prints the text and leaves the status at 1, as the python command
        // does.
        PyObject* s = PyObject_Str(code);
        if (s) std::fprintf(stderr, "%s\n", PyUnicode_AsUTF8(s));
        Py_XDECREF(s);
        PyErr_Clear();
    }
    Py_XDECREF(code);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    return status;
}

int runScript() {
    const Options& opt = options();
    if (PF_ScriptFilesDamaged()) {
        std::fprintf(stderr, "gamerun: the script pack is damaged (the log says where)\n");
        return 1;
    }
    if (!Python::IsStarted()) {
        std::fprintf(stderr, "gamerun: the interpreter did not start\n");
        return 1;
    }
    FILE* f = std::fopen(opt.script.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "gamerun: cannot open %s\n", opt.script.c_str());
        return 2;
    }
    std::string source;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) source.append(buf, n);
    std::fclose(f);

    PyObject* argvList = PyList_New(0);
    PyObject* s = PyUnicode_DecodeFSDefault(opt.script.c_str());
    PyList_Append(argvList, s);
    Py_XDECREF(s);
    for (const std::string& a : opt.scriptArgs) {
        s = PyUnicode_DecodeFSDefault(a.c_str());
        PyList_Append(argvList, s);
        Py_XDECREF(s);
    }
    PySys_SetObject("argv", argvList);
    Py_DECREF(argvList);

    PyObject* mainModule = PyImport_AddModule("__main__");  // borrowed
    PyObject* globals = PyModule_GetDict(mainModule);
    PyObject* file = PyUnicode_DecodeFSDefault(opt.script.c_str());
    PyDict_SetItemString(globals, "__file__", file);
    Py_XDECREF(file);

    int status = 0;
    PyObject* code = Py_CompileString(source.c_str(), opt.script.c_str(), Py_file_input);
    PyObject* r = code ? PyEval_EvalCode(code, globals, globals) : nullptr;
    Py_XDECREF(code);
    if (!r) {
        if (PyErr_ExceptionMatches(PyExc_SystemExit)) {
            status = exitStatusOfSystemExit();
        } else {
            Python::PythonError();
            status = 1;
        }
    }
    Py_XDECREF(r);
    flushPythonStdio();
    std::fflush(stdout);
    return status;
}

}  // namespace

}  // namespace runner

int main(int argc, char** argv) {
    using namespace runner;
    // As under the Java host: a write to a closed socket is an error for the writer
    // (BrokenPipeError in a script), not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!parseArgs(argc, argv)) return 2;
    Options& opt = options();
    if (opt.script.empty() && opt.path.empty() && opt.assets.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    engine::LogCapture capture;
    setLogCapture(&capture);
    if (opt.quiet) engine::setLogToStderr(false);

    if (opt.work.empty()) opt.work = makeTempDir("work");
    if (opt.work.empty() || (!isDir(opt.work) && !engine::FileUtils::getInstance()->createDirectory(opt.work))) {
        std::fprintf(stderr, "gamerun: no work folder\n");
        return 2;
    }
    std::string scriptPath;
    if (!opt.script.empty()) {
        scriptPath = opt.path.empty() ? std::string() : scriptPathFor(opt.path);
    } else if (opt.path.empty()) {
        scriptPath = opt.work + "/Script";
    } else {
        scriptPath = scriptPathFor(opt.path);
        if (scriptPath.empty()) {
            std::fprintf(stderr, "gamerun: no scripts at %s\n", opt.path.c_str());
            return 2;
        }
    }

    // As the host's start-up does it: the application object, then the resource paths.
    GameApp_Create();
    GameApp_SetResourceRoot(opt.work + "/");
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    fu->setScriptPath(scriptPath);
    if (!opt.assets.empty()) fu->setAppPackageAssetsPath(opt.assets);
    SetInstallerHost(installerHost());

    Python::AddBuiltinModule("gamerun", initRunModule);
    if (!opt.script.empty()) {
        setScriptMode(true);
        GameApp_SetLaunchHandler(launchForScript);
    }
    engine::Director::getInstance()->setFixedDeltaTime(static_cast<float>(opt.dt));
    GameApp_RendererInit(opt.width, opt.height);
    applyDelta();

    if (!opt.script.empty()) {
        int status = runScript();
        std::fflush(stderr);
        removeTempDirs();
        std::_Exit(status);  // the host ends the process the same way: no teardown of the world
    }

    if (opt.watch && !watchStart(absolute(opt.path))) {
        std::fprintf(stderr, "gamerun: --watch wants PATH to be a folder of script sources\n");
        return 2;
    }
    long frame = 0;
    bool damagedScripts = false;
    while (engine::Director::hasInstance() && (opt.frames <= 0 || frame < opt.frames)) {
        // A script pack that cannot be opened, or whose code is damaged, leaves nothing to run (the log says why).
        if ((damagedScripts = PF_ScriptFilesDamaged())) break;
        // The frame that ends the game tears the view down: take the picture before it.
        if (!opt.screenshot.empty() && engine::Director::getInstance()->isEndRequested())
            saveScreenshot(opt.screenshot);
        runFrame();
        ++frame;
    }
    if (!opt.screenshot.empty() && engine::Director::hasInstance()) saveScreenshot(opt.screenshot);
    bool ended = !engine::Director::hasInstance();
    if (damagedScripts) std::fprintf(stderr, "gamerun: the script pack is damaged (the log says where)\n");
    else if (ended) std::fprintf(stderr, "gamerun: the game ended after %ld frames\n", frame);
    else std::fprintf(stderr, "gamerun: frame limit %ld reached\n", frame);
    flushPythonStdio();
    std::fflush(stdout);
    std::fflush(stderr);
    removeTempDirs();
    std::_Exit(damagedScripts ? 1 : !ended && opt.expectEnd ? 3 : 0);
}
