// gamerun: the library without the Java host, headless. Starts the application as the host
// would (resource paths, the first renderer initialisation, one main-loop pass per frame) with a
// given script folder or Script.pkg, or runs one Python file with every module of the library
// (see kUsage). Tests and benchmarks drive the library through it.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <atomic>
#include <filesystem>

#include "2d/Scene.h"
#include "app/CopyResLayer.h"
#include "app/GameApplication.h"
#include "base/Director.h"
#include "base/Log.h"
#include "modules/ProgramModules.h"
#include "pack/ScriptPack.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/GLViewImpl.h"
#include "script/PyRef.h"
#include "script/PyRefDoc.h"
#include "script/ScriptBoot.h"
#include "script/ScriptCallbacks.h"
#include "script/ScriptError.h"

namespace {

const char kUsage[] =
    "usage: gamerun [options] [PATH]\n"
    "       gamerun [options] --script FILE.py [ARGS...]\n"
    "\n"
    "Runs the game library without the Java host: the installation screen, then the scripts'\n"
    "init and main from the script pack, one main-loop pass per frame until main.Loop ends the\n"
    "game (exit 0) or the frame limit is reached.\n"
    "\n"
    "PATH   a folder holding Script.pkg (an archive or a folder of sources), a Script.pkg\n"
    "       archive, or a folder of script sources (init.py, main.py, ...). Without PATH the\n"
    "       scripts are where the host keeps them: WORK/Script/Script.pkg (with --assets, the\n"
    "       installer copies the package's Script/Script.pkg there)\n"
    "\n"
    "options:\n"
    "  --frames N     stop after N frames (default: no limit; 0 = no limit)\n"
    "  --expect-end   exit 3 when the frame limit is reached before the game ended\n"
    "  --dt SECONDS   fixed frame delta (default 1/60); 0 = measured time\n"
    "  --realtime     wait for the frame interval between frames (default: as fast as possible)\n"
    "  --work DIR     the app work path (default: a fresh folder under $TMPDIR or /tmp, removed at the end)\n"
    "  --assets DIR   the app package's assets folder (the installer's packaged copy); when\n"
    "                 the installer decides on a copy, gamerun copies it into the work path\n"
    "                 on a background thread and reports the end, as the Java host does\n"
    "  --copy-after-frames N  report the end of the copy at frame N (waiting for it if needed)\n"
    "  --copy-fail    the copy cannot start (the host answers a negative size)\n"
    "  --at N:EVENT   at frame N, before that frame, the host event EVENT: pause, resume,\n"
    "                 restart, memory-warning, lose-context, terminate (keep running) or\n"
    "                 terminate-end. Between pause and resume frames are background frames.\n"
    "                 May be given many times\n"
    "  --size WxH     the host's frame size (default 1136x640)\n"
    "  --quiet        no engine log on stderr\n"
    "  --screenshot F write the last drawn frame to the PNG file F at the end\n"
    "  --script FILE  run FILE as __main__ with sys.argv = [FILE, ARGS...] after the interpreter\n"
    "                 booted with all modules and an empty scene runs (no installation screen);\n"
    "                 the process exits with the script's status (SystemExit code; 1 on an\n"
    "                 uncaught exception)\n"
    "  --help         this text\n"
    "\n"
    "Scripts (the game's and --script files) can import the runner's module `gamerun`:\n"
    "  gamerun.frame(n=1)        run n frames; returns how many ran (--script files only)\n"
    "  gamerun.frames()          frames drawn so far\n"
    "  gamerun.elapsed()         the application's accumulated time\n"
    "  gamerun.ended()           True once the director has ended\n"
    "  gamerun.set_dt(s)         fixed frame delta (0 = measured)\n"
    "  gamerun.log()             engine log text since start\n"
    "  gamerun.memory_warning()  the host's low-memory report\n"
    "  gamerun.lose_context()    a lost and re-created GL context (the second nativeInit)\n"
    "  gamerun.screenshot(path)  the last drawn frame as PNG; False without a GL view\n";

struct Options {
    std::string path, work, assets, script, screenshot;
    std::vector<std::string> scriptArgs;
    long frames = 0;
    long copyAfterFrames = 0;
    bool expectEnd = false, realtime = false, quiet = false, copyFail = false;
    std::vector<std::pair<long, std::string>> events;  // --at
    double dt = 1.0 / 60;
    int width = 1136, height = 640;
};

Options g_opt;
engine::LogCapture* g_log = nullptr;
std::atomic<long> g_frame{0};         // frames run by the main loop so far
std::atomic<bool> g_copyDone{false};  // a held-back copy has finished
bool g_copyStarted = false;
bool g_copyReported = false;

bool isDir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool isFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string absolute(const std::string& p) {
    if (p.empty() || p[0] == '/') return p;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return p;
    return std::string(cwd) + "/" + p;
}

std::vector<std::string> g_tempDirs;  // made by this run; removed when it ends

std::string makeTempDir(const char* what) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/gamerun-" + what + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return "";
    g_tempDirs.push_back(buf.data());
    return buf.data();
}

// The folders this run made (a symlink inside is removed, not followed).
void removeTempDirs() {
    std::error_code ec;
    for (const std::string& d : g_tempDirs) std::filesystem::remove_all(d, ec);
}

// The folder that holds "Script.pkg" for PATH (a link in a fresh folder when PATH is an archive
// of another name or a bare folder of sources). "" when PATH is not usable.
std::string scriptPathFor(const std::string& path) {
    std::string p = absolute(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (isDir(p) && (isFile(p + "/Script.pkg") || isDir(p + "/Script.pkg"))) return p;
    size_t slash = p.rfind('/');
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (base == "Script.pkg" && (isFile(p) || isDir(p))) return p.substr(0, slash);
    if (!isFile(p) && !isDir(p)) return "";
    std::string dir = makeTempDir("scripts");
    if (dir.empty() || symlink(p.c_str(), (dir + "/Script.pkg").c_str()) != 0) return "";
    return dir;
}

bool parseArgs(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto need = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "gamerun: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--frames") {
            g_opt.frames = std::strtol(need("--frames"), nullptr, 10);
        } else if (a == "--expect-end") {
            g_opt.expectEnd = true;
        } else if (a == "--dt") {
            g_opt.dt = std::strtod(need("--dt"), nullptr);
        } else if (a == "--realtime") {
            g_opt.realtime = true;
        } else if (a == "--work") {
            g_opt.work = absolute(need("--work"));
        } else if (a == "--assets") {
            g_opt.assets = absolute(need("--assets"));
        } else if (a == "--size") {
            if (std::sscanf(need("--size"), "%dx%d", &g_opt.width, &g_opt.height) != 2 || g_opt.width <= 0 ||
                g_opt.height <= 0) {
                std::fprintf(stderr, "gamerun: --size wants WxH\n");
                return false;
            }
        } else if (a == "--copy-after-frames") {
            g_opt.copyAfterFrames = std::strtol(need("--copy-after-frames"), nullptr, 10);
        } else if (a == "--copy-fail") {
            g_opt.copyFail = true;
        } else if (a == "--at") {
            std::string v = need("--at");
            size_t colon = v.find(':');
            static const char* kEvents[] = {"pause",        "resume",    "restart",      "memory-warning",
                                            "lose-context", "terminate", "terminate-end"};
            bool known = false;
            if (colon != std::string::npos)
                for (const char* e : kEvents) known = known || v.substr(colon + 1) == e;
            if (!known) {
                std::fprintf(stderr, "gamerun: --at wants FRAME:EVENT (see --help)\n");
                return false;
            }
            g_opt.events.emplace_back(std::strtol(v.c_str(), nullptr, 10), v.substr(colon + 1));
        } else if (a == "--screenshot") {
            g_opt.screenshot = absolute(need("--screenshot"));
        } else if (a == "--quiet") {
            g_opt.quiet = true;
        } else if (a == "--script") {
            g_opt.script = absolute(need("--script"));
            for (++i; i < argc; ++i) g_opt.scriptArgs.push_back(argv[i]);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "gamerun: unknown option %s (see --help)\n", a.c_str());
            return false;
        } else if (g_opt.path.empty()) {
            g_opt.path = a;
        } else {
            std::fprintf(stderr, "gamerun: one PATH only\n");
            return false;
        }
    }
    return true;
}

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

// One frame as the host's render thread gives it.
void renderFrame() {
    auto start = std::chrono::steady_clock::now();
    GameApp_Render();
    if (g_opt.realtime && engine::Director::hasInstance()) {
        auto interval = std::chrono::duration<double>(engine::Director::getInstance()->getAnimationInterval());
        std::this_thread::sleep_until(start +
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(interval));
    }
}

void applyDelta();
bool g_paused = false;  // between the host's pause and resume: background frames only
bool g_scriptMode = false;

void hostEvent(const std::string& e) {
    if (e == "pause") {
        GameApp_OnPause();
        g_paused = true;
    } else if (e == "resume") {
        GameApp_OnResume();
        g_paused = false;
    } else if (e == "restart") {
        GameApp_Restart();
    } else if (e == "memory-warning") {
        GameApp_MemoryWarning();
    } else if (e == "lose-context") {
        GameApp_RendererInit(g_opt.width, g_opt.height);
    } else if (e == "terminate") {
        GameApp_TerminateGame(1);
    } else if (e == "terminate-end") {
        GameApp_TerminateGame(0);
    }
}

// One frame as the host gives it: its events first, then a render (or a background frame).
void runFrame() {
    long f = g_frame.load();
    for (const auto& ev : g_opt.events)
        if (ev.first == f) hostEvent(ev.second);
    // A held-back copy is reported exactly at its frame (waiting for the copy thread if needed),
    // so that runs are the same on a loaded machine.
    if (g_copyStarted && !g_copyReported && g_opt.copyAfterFrames > 0 && f >= g_opt.copyAfterFrames) {
        while (!g_copyDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_copyReported = true;
        GameApp_CopyAssetsComplete();
    }
    if (g_paused) GameApp_ExecuteBackgroundLoop();
    else renderFrame();
    g_frame = f + 1;
}

void applyDelta() {
    if (engine::Director::hasInstance())
        engine::Director::getInstance()->setFixedDeltaTime(static_cast<float>(g_opt.dt));
}

// ---- the host's side of the installer ----
// Copies the package's assets into the work path on a thread of its own, counting bytes, and
// reports the end the way the Java host does (nativeCopyAssetsComplete).

std::atomic<int32_t> g_copiedBytes{0};

std::string hostProjectString(int) { return ""; }

// The host's own judgement: nothing of the package is installed yet.
bool hostCheckNeedCopy() {
    namespace fs = std::filesystem;
    if (g_opt.assets.empty()) return false;
    std::error_code ec;
    return fs::is_empty(g_opt.work, ec) && !ec;
}

int32_t hostCopyAssets(const std::string& workPath) {
    namespace fs = std::filesystem;
    if (g_opt.copyFail || g_opt.assets.empty() || workPath.empty()) return -1;
    std::vector<std::pair<fs::path, fs::path>> files;
    int64_t total = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(g_opt.assets, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        fs::path rel = fs::relative(it->path(), g_opt.assets, ec);
        files.emplace_back(it->path(), fs::path(workPath) / rel);
        total += static_cast<int64_t>(it->file_size(ec));
    }
    if (ec) return -1;
    g_copiedBytes = 0;
    g_copyStarted = true;
    std::thread([files] {
        std::vector<char> buf(1 << 16);
        for (const auto& f : files) {
            std::error_code e;
            fs::create_directories(f.second.parent_path(), e);
            FILE* in = std::fopen(f.first.c_str(), "rb");
            FILE* out = in ? std::fopen(f.second.c_str(), "wb") : nullptr;
            size_t n;
            while (in && out && (n = std::fread(buf.data(), 1, buf.size(), in)) > 0) {
                std::fwrite(buf.data(), 1, n, out);
                g_copiedBytes += static_cast<int32_t>(n);
            }
            if (out) std::fclose(out);
            if (in) std::fclose(in);
        }
        // Held back on purpose: the main loop reports it once the frame is reached.
        if (g_opt.copyAfterFrames > 0) g_copyDone = true;
        else GameApp_CopyAssetsComplete();
    }).detach();
    return static_cast<int32_t>(total);
}

int32_t hostCopyProgress() { return g_copiedBytes.load(); }

const InstallerHost kRunnerHost = {hostProjectString, hostCheckNeedCopy, hostCopyAssets, hostCopyProgress};

// ---- the runner's own module ----

PyObject* Run_frame(PyObject*, PyObject* args) {
    long n = 1;
    if (!PyArg_ParseTuple(args, "|l", &n)) return nullptr;
    if (!g_scriptMode) {
        PyErr_SetString(PyExc_RuntimeError, "gamerun.frame: frames are the runner's own in a game run");
        return nullptr;
    }
    long ran = 0;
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
    g_opt.dt = dt;
    applyDelta();
    Py_RETURN_NONE;
}

PyObject* Run_log(PyObject*, PyObject*) {
    const std::string& t = g_log ? g_log->text() : std::string();
    return PyUnicode_DecodeUTF8(t.data(), static_cast<Py_ssize_t>(t.size()), "replace");
}

PyObject* Run_memory_warning(PyObject*, PyObject*) {
    GameApp_MemoryWarning();
    Py_RETURN_NONE;
}

PyObject* Run_lose_context(PyObject*, PyObject*) {
    GameApp_RendererInit(g_opt.width, g_opt.height);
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
    for (const Python::ScriptCallback* c = Python::ScriptCallbacks(); out && c->name; ++c) {
        PyObject* t = Py_BuildValue("(sssss)", c->owner, c->name, c->args, c->result, c->calledBy);
        if (!t || PyList_Append(out, t) < 0) Py_CLEAR(out);
        Py_XDECREF(t);
    }
    return out;
}

PyObject* Run_type(PyObject*, PyObject* args) {
    const char* name = nullptr;
    if (!PyArg_ParseTuple(args, "s", &name)) return nullptr;
    PyObject* t = reinterpret_cast<PyObject*>(PyRef_FindType(name));
    if (!t) Py_RETURN_NONE;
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

PyObject* initRunModule() { return PyModule_Create(&s_runModule); }

// --script: the script world boots at launch, with an empty scene instead of the installer.
void launchForScript() {
    engine::Director* d = engine::Director::getInstance();
    if (engine::GLView* view = d->getOpenGLView()) {
        const engine::Size& f = view->getFrameSize();
        if (f.width > f.height) view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::FIXED_HEIGHT);
        else view->setDesignResolutionSize(640, 1136, engine::ResolutionPolicy::FIXED_WIDTH);
    }
    RegisterProgramModules();
    AppInit();
    AppInitEx();
    d->runWithScene(engine::Scene::create());
}

// SystemExit's code as an exit status: None 0, an integer itself, anything else printed and 1.
int exitStatusOfSystemExit() {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    int status = 1;
    PyObject* code = value ? PyObject_GetAttrString(value, "code") : nullptr;
    if (!code) {
        PyErr_Clear();
    } else if (code == Py_None) {
        status = 0;
    } else if (PyLong_Check(code)) {
        status = static_cast<int>(PyLong_AsLong(code));
    } else {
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
    if (PF_ScriptFilesDamaged()) {
        std::fprintf(stderr, "gamerun: the script pack is damaged (the log says where)\n");
        return 1;
    }
    if (!Python::IsStarted()) {
        std::fprintf(stderr, "gamerun: the interpreter did not start\n");
        return 1;
    }
    FILE* f = std::fopen(g_opt.script.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "gamerun: cannot open %s\n", g_opt.script.c_str());
        return 2;
    }
    std::string source;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) source.append(buf, n);
    std::fclose(f);

    PyObject* argvList = PyList_New(0);
    PyObject* s = PyUnicode_DecodeFSDefault(g_opt.script.c_str());
    PyList_Append(argvList, s);
    Py_XDECREF(s);
    for (const std::string& a : g_opt.scriptArgs) {
        s = PyUnicode_DecodeFSDefault(a.c_str());
        PyList_Append(argvList, s);
        Py_XDECREF(s);
    }
    PySys_SetObject("argv", argvList);
    Py_DECREF(argvList);

    PyObject* mainModule = PyImport_AddModule("__main__");  // borrowed
    PyObject* globals = PyModule_GetDict(mainModule);
    PyObject* file = PyUnicode_DecodeFSDefault(g_opt.script.c_str());
    PyDict_SetItemString(globals, "__file__", file);
    Py_XDECREF(file);

    int status = 0;
    PyObject* code = Py_CompileString(source.c_str(), g_opt.script.c_str(), Py_file_input);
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

int main(int argc, char** argv) {
    // As under the Java host: a write to a closed socket is an error for the writer
    // (BrokenPipeError in a script), not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!parseArgs(argc, argv)) return 2;
    if (g_opt.script.empty() && g_opt.path.empty() && g_opt.assets.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    engine::LogCapture capture;
    g_log = &capture;
    if (g_opt.quiet) engine::setLogToStderr(false);

    if (g_opt.work.empty()) g_opt.work = makeTempDir("work");
    if (g_opt.work.empty() || (!isDir(g_opt.work) && !engine::FileUtils::getInstance()->createDirectory(g_opt.work))) {
        std::fprintf(stderr, "gamerun: no work folder\n");
        return 2;
    }
    std::string scriptPath;
    if (!g_opt.script.empty()) {
        scriptPath = g_opt.path.empty() ? std::string() : scriptPathFor(g_opt.path);
    } else if (g_opt.path.empty()) {
        scriptPath = g_opt.work + "/Script";
    } else {
        scriptPath = scriptPathFor(g_opt.path);
        if (scriptPath.empty()) {
            std::fprintf(stderr, "gamerun: no scripts at %s\n", g_opt.path.c_str());
            return 2;
        }
    }

    // As the host's start-up does it: the application object, then the resource paths.
    GameApp_Create();
    GameApp_SetResourceRoot(g_opt.work + "/");
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    fu->setScriptPath(scriptPath);
    if (!g_opt.assets.empty()) fu->setAppPackageAssetsPath(g_opt.assets);
    SetInstallerHost(&kRunnerHost);

    Python::AddBuiltinModule("gamerun", initRunModule);
    if (!g_opt.script.empty()) {
        g_scriptMode = true;
        GameApp_SetLaunchHandler(launchForScript);
    }
    engine::Director::getInstance()->setFixedDeltaTime(static_cast<float>(g_opt.dt));
    GameApp_RendererInit(g_opt.width, g_opt.height);
    applyDelta();

    if (!g_opt.script.empty()) {
        int status = runScript();
        std::fflush(stderr);
        removeTempDirs();
        std::_Exit(status);  // the host ends the process the same way: no teardown of the world
    }

    long frame = 0;
    bool damagedScripts = false;
    while (engine::Director::hasInstance() && (g_opt.frames <= 0 || frame < g_opt.frames)) {
        // A script pack that cannot be opened, or whose code is damaged, leaves nothing to run (the log says why).
        if ((damagedScripts = PF_ScriptFilesDamaged())) break;
        // The frame that ends the game tears the view down: take the picture before it.
        if (!g_opt.screenshot.empty() && engine::Director::getInstance()->isEndRequested())
            saveScreenshot(g_opt.screenshot);
        runFrame();
        ++frame;
    }
    if (!g_opt.screenshot.empty() && engine::Director::hasInstance()) saveScreenshot(g_opt.screenshot);
    bool ended = !engine::Director::hasInstance();
    if (damagedScripts) std::fprintf(stderr, "gamerun: the script pack is damaged (the log says where)\n");
    else if (ended) std::fprintf(stderr, "gamerun: the game ended after %ld frames\n", frame);
    else std::fprintf(stderr, "gamerun: frame limit %ld reached\n", frame);
    flushPythonStdio();
    std::fflush(stdout);
    std::fflush(stderr);
    removeTempDirs();
    std::_Exit(damagedScripts ? 1 : !ended && g_opt.expectEnd ? 3 : 0);
}
