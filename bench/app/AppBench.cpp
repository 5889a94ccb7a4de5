// app_bench: start-up time and the script frame's cost.
//
// 1. From the first renderer initialisation (nativeInit) to main.Start() returning, frames run
//    as fast as they can with a fixed 1/60 s delta: the installation screen with its 3 s splash,
//    the interpreter boot, init and main. Printed as wall time, and the boot alone.
// 2. One script frame (GameApplication::Loop with an empty main.Loop) against a plain C++ call
//    of the same Python function with a ready float argument, measured in the same run; the
//    ratio is the frame's overhead over the bare call.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchTimer.h"
#include "app/GameApplication.h"
#include "base/Director.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "script/ScriptBoot.h"

namespace fs = std::filesystem;
using benchtimer::Clock;
using benchtimer::ms;

namespace {
Clock::time_point s_startReturned{};
bool s_started = false;

PyObject* Bench_started(PyObject*, PyObject*) {
    s_startReturned = Clock::now();
    s_started = true;
    Py_RETURN_NONE;
}
PyMethodDef s_methods[] = {{"started", Bench_started, METH_NOARGS, nullptr}, {nullptr, nullptr, 0, nullptr}};
PyModuleDef s_module = {PyModuleDef_HEAD_INIT, "benchhook", nullptr, -1, s_methods, nullptr, nullptr, nullptr, nullptr};
PyObject* initHook() { return PyModule_Create(&s_module); }

}  // namespace

int main() {
    fs::path root = fs::temp_directory_path() / ("app_bench_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "work");
    fs::create_directories(root / "scripts" / "Script.pkg");
    std::ofstream(root / "scripts" / "Script.pkg" / "init.py") << "import EDebug\n";
    // The hook is main.Start's last statement.
    std::ofstream(root / "scripts" / "Script.pkg" / "main.py")
        << "import benchhook\ndef Start():\n    benchhook.started()\ndef Loop(t):\n    return None\n";

    engine::setLogToStderr(false);
    Python::AddBuiltinModule("benchhook", initHook);
    GameApp_Create();
    GameApp_SetResourceRoot((root / "work").string() + "/");
    engine::FileUtils::getInstance()->setScriptPath((root / "scripts").string());
    engine::Director::getInstance()->setFixedDeltaTime(1.0f / 60);

    Clock::time_point t0 = Clock::now();
    GameApp_RendererInit(1136, 640);
    int frames = 0;
    Clock::time_point bootStart{};
    while (!s_started && frames < 2000) {
        if (!Python::IsStarted()) bootStart = Clock::now();
        GameApp_Render();
        ++frames;
    }
    if (!s_started) {
        std::printf("app_bench: main.Start() never ran\n");
        return 1;
    }
    std::printf(
        "start-up: first renderer init to main.Start() returning: %.1f ms over %d frames "
        "(installation screen without a package: no splash, no copy)\n",
        ms(s_startReturned - t0), frames);
    std::printf("start-up: the last frame (interpreter boot, init, main, main.Start): %.2f ms\n",
                ms(s_startReturned - bootStart));

    // The script frame against the bare call.
    const int N = 200000;
    PyObject* loop = g_PyLoopFunc;
    Py_INCREF(loop);
    auto bare = [&] {
        PyObject* arg = PyFloat_FromDouble(1.5);
        for (int i = 0; i < N; ++i) {
            PyObject* r = PyObject_CallOneArg(loop, arg);
            Py_XDECREF(r);
        }
        Py_DECREF(arg);
    };
    auto frame = [&] {
        for (int i = 0; i < N; ++i) GameApplication::Loop(1.5f);
    };
    auto [frameSeconds, bareSeconds] = benchtimer::bestSecondsInTurn(5, frame, bare);
    const double best_frame = frameSeconds * 1e3, best_bare = bareSeconds * 1e3;
    Py_DECREF(loop);
    std::printf("script frame: GameApplication::Loop %.1f ns, bare PyObject_CallOneArg %.1f ns, ratio %.2f\n",
                best_frame * 1e6 / N, best_bare * 1e6 / N, best_frame / best_bare);

    // A whole main-loop pass with the empty Loop (scheduler, the script frame, drawing nothing).
    const int P = 2000;
    const double passSeconds = benchtimer::secondsOf([] {
        for (int i = 0; i < P; ++i) GameApp_Render();
    });
    std::printf("main-loop pass with an empty scene and an empty main.Loop: %.1f us\n", passSeconds * 1e6 / P);
    fs::remove_all(root);
    std::fflush(stdout);
    std::_Exit(0);
}
