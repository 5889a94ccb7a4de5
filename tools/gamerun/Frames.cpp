// Frames: one frame as the host gives it, with the host's scheduled events (--at), the render
// (waiting for the frame interval with --realtime) or a background frame while paused.
#include <chrono>
#include <string>
#include <thread>

#include "Runner.h"
#include "app/GameApplication.h"
#include "base/Director.h"
#include "platform/GLViewImpl.h"
#include "script/ScriptBoot.h"

namespace runner {

namespace {
long s_frame = 0;         // frames run by the main loop so far
long s_scriptStart = -1;  // the frame the script world started at; -1 before
bool s_paused = false;    // between the host's pause and resume: background frames only
bool s_scriptMode = false;

// One frame as the host's render thread gives it.
void renderFrame() {
    auto start = std::chrono::steady_clock::now();
    GameApp_Render();
    if (options().realtime && engine::Director::hasInstance()) {
        auto interval = std::chrono::duration<double>(engine::Director::getInstance()->getAnimationInterval());
        std::this_thread::sleep_until(start +
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval));
    }
}

void hostEvent(const std::string& e) {
    if (e == "pause") {
        GameApp_OnPause();
        s_paused = true;
    } else if (e == "resume") {
        GameApp_OnResume();
        s_paused = false;
    } else if (e == "restart") {
        GameApp_Restart();
    } else if (e == "memory-warning") {
        GameApp_MemoryWarning();
    } else if (e == "lose-context") {
        GameApp_RendererInit(options().width, options().height);
    } else if (e == "terminate") {
        GameApp_TerminateGame(1);
    } else if (e == "terminate-end") {
        GameApp_TerminateGame(0);
    }
}
}  // namespace

bool saveScreenshot(const std::string& path) {
    if (!engine::Director::hasInstance()) return false;
    auto* view = dynamic_cast<engine::GLViewImpl*>(engine::Director::getInstance()->getOpenGLView());
    return view && view->saveFrameToPNG(path);
}

// Python keeps its own stdio buffers; the process ends without finalising the interpreter.
void flushPythonStdio() {
    if (!Py_IsInitialized() || !PyGILState_Check()) return;
    for (const char* name : {"stdout", "stderr"}) {
        PyObject* f = PySys_GetObject(name);  // borrowed
        if (!f || f == Py_None) continue;
        PyObject* r = PyObject_CallMethod(f, "flush", nullptr);
        if (!r) PyErr_Clear();
        Py_XDECREF(r);
    }
}

bool directorAlive() { return engine::Director::hasInstance() && engine::Director::getInstance()->isValid(); }

void setScriptMode(bool on) { s_scriptMode = on; }
bool scriptMode() { return s_scriptMode; }
long framesRun() { return s_frame; }

// One frame as the host gives it: its events first, then a render (or a background frame).
// Events "script+N" count from the frame the script world started at, whatever the installer's
// wait before it took.
void runFrame() {
    long f = s_frame;
    if (s_scriptStart < 0 && Python::IsStarted()) s_scriptStart = f;
    for (const Event& ev : options().events) {
        long at = ev.fromScript ? (s_scriptStart < 0 ? -1 : s_scriptStart + ev.frame) : ev.frame;
        if (at == f) hostEvent(ev.name);
    }
    // A held-back copy is reported exactly at its frame (waiting for the copy thread if needed),
    // so that runs are the same on a loaded machine.
    if (copyStarted() && options().copyAfterFrames > 0 && f >= options().copyAfterFrames) reportHeldCopy();
    if (s_paused) GameApp_ExecuteBackgroundLoop();
    else renderFrame();
    watchPoll();
    s_frame = f + 1;
}

void applyDelta() {
    if (engine::Director::hasInstance())
        engine::Director::getInstance()->setFixedDeltaTime(static_cast<float>(options().dt));
}

}  // namespace runner
