// The cost of an ESys call that crosses into the Java host and back, against one that stays
// native, measured in the same run: the script calls ESys.GetTime (HostHelper's clock, one
// static call returning a double), ESys.GetSysVersion (a Java string back) and ESys.GetPlatformNo
// (native), and the same crossings straight from C++ (HostCalls) against a native function.
// The JNI helper keeps the host classes and their method ids after the first call, so a
// crossing is one map look-up and the JNI call itself. The VM runs without -Xcheck:jni.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <dlfcn.h>
#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchTimer.h"
#include "base/Director.h"
#include "hostcalls/HostCalls.h"
#include "modules/ProgramModules.h"
#include "platform/FileUtils.h"
#include "platform/JniHelper.h"
#include "script/ScriptBoot.h"

namespace fs = std::filesystem;

namespace {

JavaVM* createVM() {
    void* lib = dlopen(LIBGAME_JVM_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return nullptr;
    using Create = jint (*)(JavaVM**, void**, void*);
    auto create = reinterpret_cast<Create>(dlsym(lib, "JNI_CreateJavaVM"));
    if (!create) return nullptr;
    std::string cp = std::string("-Djava.class.path=") + LIBGAME_HOST_JAR;
    JavaVMOption opts[] = {{const_cast<char*>(cp.c_str()), nullptr},
                           {const_cast<char*>("-Djava.awt.headless=true"), nullptr}};
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 2;
    args.options = opts;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    return create(&vm, reinterpret_cast<void**>(&env), &args) == JNI_OK ? vm : nullptr;
}

// Seconds per call of a script statement run n times in one loop.
double scriptPerCall(const char* statement, int n) {
    std::string code =
        "import ESys\ndef _bench():\n    for _ in range(" + std::to_string(n) + "):\n        " + statement + "\n";
    PyRun_SimpleString(code.c_str());
    PyObject* fn = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "_bench");
    double s = benchtimer::bestSeconds(5, [fn] { Py_XDECREF(PyObject_CallNoArgs(fn)); });
    return s / n;
}

__attribute__((noinline)) double nativeClock() {
    static double t = 0;
    return t += 1;
}

}  // namespace

int main() {
    JavaVM* vm = createVM();
    if (!vm) {
        std::printf("host bridge bench: no Java VM; skipped\n");
        return 0;
    }
    engine::JniHelper::setJavaVM(vm);
    engine::JniHelper::cacheClass("com/game/HostHelper");

    fs::path root = fs::temp_directory_path() / ("bridge_bench_" + std::to_string(getpid()));
    fs::create_directories(root / "scripts");
    fs::create_directories(root / "work");
    engine::Director::getInstance();
    engine::FileUtils::getInstance()->setAppWorkPath((root / "work").string());
    engine::FileUtils::getInstance()->setScriptPath((root / "scripts").string());
    RegisterProgramModules();
    AppInit();
    if (!Py_IsInitialized()) return 1;

    const int n = 200000;
    double native = scriptPerCall("ESys.GetPlatformNo()", n);
    double time = scriptPerCall("ESys.GetTime()", n);
    double text = scriptPerCall("ESys.GetSysVersion()", n / 4);
    std::printf("ESys from a script, per call:\n");
    std::printf("  GetPlatformNo (native)          %8.3f us  (baseline)\n", native * 1e6);
    std::printf("  GetTime (Java, a double)        %8.3f us  %6.1fx the native call, +%.3f us\n", time * 1e6,
                time / native, (time - native) * 1e6);
    std::printf("  GetSysVersion (Java, a string)  %8.3f us  %6.1fx the native call, +%.3f us\n", text * 1e6,
                text / native, (text - native) * 1e6);

    const int m = 1000000;
    volatile double sink = 0;
    auto [jni, plain] = benchtimer::bestSecondsInTurn(
        5,
        [&] {
            for (int i = 0; i < m; ++i) sink = sink + getTimeIntervalSince1970JNI();
        },
        [&] {
            for (int i = 0; i < m; ++i) sink = sink + nativeClock();
        });
    std::printf("HostCalls from C++, per call:\n");
    std::printf("  a native function               %8.3f us  (baseline)\n", plain / m * 1e6);
    std::printf("  getTimeIntervalSince1970JNI     %8.3f us  %6.1fx\n", jni / m * 1e6, jni / plain);
    fs::remove_all(root);
    return 0;
}
