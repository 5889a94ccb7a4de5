// The interpreter boot in one process: module order and API version, the error printer's
// format, the safe sys.path entries, restart keeping the program's modules, main/Loop missing,
// and the interpreter-lock states around pause and resume.
//
// [SECTION] fixture: the booted interpreter
// [SECTION] modules and logs
// [SECTION] error reports and paths
// [SECTION] restart, missing entry points and the lock
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "TestFiles.h"
#include "base/Director.h"
#include "base/Log.h"
#include "modules/ProgramModules.h"
#include "pack/PackFileApi.h"
#include "platform/FileUtils.h"
#include "script/ScriptBoot.h"
#include "script/ScriptError.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: the booted interpreter

namespace {

// Empty until bootOnce fills it, so paths may be built from it only inside tests of the fixture
// below.
fs::path g_root;

using testsupport::readFile;
using testsupport::writeFile;

// A script folder laid out as the host keeps it: <dir>/Script.pkg/{init,main}.py.
fs::path scripts(const std::string& name, const std::string& mainPy, const std::string& initPy = "x = 1\n") {
    fs::path dir = g_root / name;
    writeFile(dir / "Script.pkg" / "init.py", initPy);
    // An empty text leaves main.py out altogether, which is how the missing main case is made.
    // init.py is written in every case.
    if (!mainPy.empty()) writeFile(dir / "Script.pkg" / "main.py", mainPy);
    return dir;
}

// Takes a single expression, not statements, and uses the __main__ dictionary for globals and
// locals, so names left by earlier script runs are visible. Returns a new reference, or null with
// the Python error still pending; the module and its dictionary are borrowed.
PyObject* evalExpr(const char* expr) {
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    return PyRun_String(expr, Py_eval_input, dict, dict);
}

long evalLong(const char* expr) {
    PyObject* r = evalExpr(expr);
    if (!r) {
        PyErr_Print();
        // PyErr_Print also clears the error, so the next call starts clean. The value -999 is not
        // expected by any test, so a failed expression shows up as a mismatch.
        return -999;
    }
    long v = PyLong_AsLong(r);
    Py_DECREF(r);
    return v;
}

std::string evalStr(const char* expr) {
    PyObject* r = evalExpr(expr);
    if (!r) {
        PyErr_Print();
        return "<error>";
    }
    // Any result is turned into its str() text, which lets a test compare a whole list as one
    // string. The UTF-8 buffer belongs to s, so it is copied into out before s is released.
    PyObject* s = PyObject_Str(r);
    std::string out = PyUnicode_AsUTF8(s);
    Py_DECREF(s);
    Py_DECREF(r);
    return out;
}

// Boots once per process: the interpreter cannot be started twice.
void bootOnce() {
    static bool booted = false;
    if (booted) return;
    booted = true;
    g_root = fs::temp_directory_path() / ("script_tests_" + std::to_string(getpid()));
    fs::remove_all(g_root);
    fs::path first = scripts("first",
                             "import EDebug\nstarted = 0\ndef Start():\n    global started\n    started += 1\n"
                             "def Loop(t):\n    return None\n");
    engine::Director::getInstance();  // holds the GIL-state byte
    fs::create_directories(g_root / "work");
    engine::FileUtils::getInstance()->setAppWorkPath((g_root / "work").string());
    engine::FileUtils::getInstance()->setScriptPath(first.string());
    RegisterProgramModules();
    AppInit();
    AppInitEx();
    Start();
}

// The restart's script side: what AppRestart does around the director, with a new folder.
void restartWith(const fs::path& dir) {
    // The old scripts are let go before any path changes, and StartCommon comes last because it
    // imports from the new search path. In between, s_isScriptpkg takes the result for the new
    // folder: 0 when it has no Script.pkg, in which case nothing is imported.
    Python::ReleaseScriptWorld();
    Python::RunRestartCleanup();
    engine::FileUtils::getInstance()->setScriptPath(dir.string());
    s_isScriptpkg = Python::SetInterpreterHome(dir.string());
    Python::ResetSearchPath();
    StartCommon();
}

// The process's scratch folder goes when the tests are over.
const auto* s_cleanup = ::testing::AddGlobalTestEnvironment(new testsupport::ScratchCleanup(g_root));

// Every test runs SetUp, but only the first one in a process boots. sys.modules, the paths, the
// loop function and the lock state therefore carry over from test to test, and a test that needs a
// certain state has to set it up or check for it.
class ScriptBoot : public ::testing::Test {
protected:
    void SetUp() override { bootOnce(); }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] modules and logs

TEST_F(ScriptBoot, ModulesAreRegisteredInOrderWithApiVersion1013) {
    EXPECT_EQ(1, evalLong("1 if __import__('sys').modules.get('EDebug') is not None else 0"));
    // sys.modules keeps insertion order: the program's modules follow each other as booted.
    EXPECT_EQ("['EDebug', 'ESys', 'EObject', 'EAudio', 'ENet', 'ESpeech', 'EMap']",
              evalStr("[m for m in __import__('sys').modules if m in "
                      "('EDebug','ESys','EObject','EAudio','ENet','ESpeech','EMap')]"));
    // A constant from the Python headers this test was compiled with, not a value asked of the
    // running interpreter.
    EXPECT_EQ(1013, PYTHON_API_VERSION);
    EXPECT_EQ(1, Python::IsStarted());
    EXPECT_EQ(1, s_isScriptpkg);
    // main is already in sys.modules, so the import only hands back the loaded module. A value of
    // 1 means Start ran exactly once.
    EXPECT_EQ(1, evalLong("__import__('main').started"));
    EXPECT_NE(nullptr, g_PyLoopFunc);
}

TEST_F(ScriptBoot, DebugModuleWritesTheProgramLogAndNamedLogs) {
    engine::LogCapture log;
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    PyObject* r = PyRun_String(
        "import EDebug\n"
        "EDebug.Print('plain line')\n"
        "EDebug.ColorPrint('magenta', 'coloured line')\n"
        "EDebug.Output('named.log', 'entry one')\n"
        "assert EDebug.WaitInput() == ''\n"
        "assert EDebug.ReloadModule('json') == 1\n",
        Py_file_input, dict, dict);
    if (!r) PyErr_Print();
    ASSERT_NE(nullptr, r);
    Py_DECREF(r);
    EXPECT_TRUE(log.contains("plain line"));
    EXPECT_TRUE(log.contains("coloured line"));
    EXPECT_FALSE(log.contains("magenta"));
    std::string program = readFile(g_root / "work" / "Engine.log");
    EXPECT_TRUE(std::regex_search(program, std::regex(R"(\[\d{2}:\d{2}\.\d{2}\] plain line\n)"))) << program;
    std::string named = readFile(g_root / "work" / "named.log");
    EXPECT_TRUE(std::regex_search(named, std::regex(R"(^\[\d{4}-\d{2}-[ \d]\d \d{2}:\d{2}\.\d{2}\] entry one$)")))
        << named;
    // A module that cannot be imported hands back its error.
    r = PyRun_String("EDebug.ReloadModule('no_such_module_here')\n", Py_file_input, dict, dict);
    EXPECT_EQ(nullptr, r);
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_ImportError));
    PyErr_Clear();
}

TEST_F(ScriptBoot, SystemModuleOwnFunctions) {
    writeFile(g_root / "work" / "empty.bin", "");
    // The length is given because a plain literal would end at the zero byte. LoadFile has to
    // return all three bytes.
    writeFile(g_root / "work" / "data.bin", std::string("a\0b", 3));
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    // An empty file and a missing one both load as None, while an empty name given to FileExist
    // raises SystemError. ExecUIFile runs marshalled code and leaves its names in the dictionary
    // passed in, hence made == 42. Broken data and locals that are not a mapping raise, but a
    // missing file passes silently.
    PyObject* r = PyRun_String(R"PY(
import ESys
cases = {(0, 1): 21, (1, 0): 29, (0, -1): 4, (-1, 0): 12, (1, 1): 25, (-1, -1): 8}
for (x, y), want in cases.items():
    assert ESys.CalcOrientation(x, y) == want, (x, y, ESys.CalcOrientation(x, y))
assert ESys.GetPlatformNo() == 2 and ESys.GetEngineVersion() == "1.0.19" and ESys.GetCmdLine() == ""
assert ESys.GetRefCount(None) == 0 and ESys.GetRefCount(3) == 0
assert ESys.LoadFile("missing.bin") is None
assert ESys.LoadFile("empty.bin") is None
assert ESys.LoadFile("data.bin") == b"a\x00b"
try:
    ESys.FileExist("")
    raise AssertionError("no error")
except SystemError:
    pass
assert ESys.FileExist("data.bin") == 1 and ESys.FileExist("nope.bin") == 0
ESys.AddWorkPath("/tmp/extra")
ESys.AddWorkPath("/tmp/extra")
ESys.RemoveWorkPath("/tmp/extra")
import marshal
with open(ESys.GetAppWorkPath() + "ui.o", "wb") as f:
    f.write(marshal.dumps(compile("made = 6 * 7", "ui", "exec")))
g = {}
ESys.ExecUIFile("ui.o", g, g)
assert g["made"] == 42, g
with open(ESys.GetAppWorkPath() + "bad.o", "wb") as f:
    f.write(b"\xff\x00garbage")
try:
    ESys.ExecUIFile("bad.o", g, g)
    raise AssertionError("no error")
except (ValueError, EOFError, TypeError):
    pass
try:
    ESys.ExecUIFile("ui.o", g, 5)
    raise AssertionError("no error")
except TypeError:
    pass
ESys.ExecUIFile("missing.o", g, g)
)PY",
                               Py_file_input, dict, dict);
    if (!r) PyErr_Print();
    ASSERT_NE(nullptr, r);
    Py_DECREF(r);
    // Added twice, then removed: no entry is left behind.
    for (const std::string& p : engine::FileUtils::getInstance()->getSearchPaths()) EXPECT_NE("/tmp/extra/", p);
}

TEST_F(ScriptBoot, SystemModulePackListFunctions) {
    fs::path pkgtool = fs::path(LIBGAME_BINARY_DIR) / "bin" / "pkgtool";
    if (!fs::exists(pkgtool)) GTEST_SKIP() << "no pkgtool in this build";
    writeFile(g_root / "packsrc" / "ui" / "a.txt", "hello");
    std::string cmd = pkgtool.string() + " create " + (g_root / "a.pkg").string() + " " +
                      (g_root / "packsrc").string() + " > /dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    writeFile(g_root / "work" / "packs.txt", (g_root / "a.pkg").string() + "\n");
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    std::string code =
        "import ESys\n"
        "assert ESys.LoadPkgFiles('packs.txt') == 1\n"
        "assert ESys.LoadPkgFiles('no-such-list.txt') == 0\n"
        "assert ESys.LoadPkgFile(8, '" +
        (g_root / "a.pkg").string() +
        "') == 0\n"
        "assert ESys.LoadPkgFile(1, '" +
        (g_root / "a.pkg").string() +
        "') == 1\n"
        "ESys.ClearPkgFile(0)\n"
        "assert ESys.MergePkg('/no/such/a.pkg', '/no/such/b.pkg') == 0\n"
        "assert ESys.MergeScript(None, 'x', 'y') == 0\n";
    PyObject* r = PyRun_String(code.c_str(), Py_file_input, dict, dict);
    if (!r) PyErr_Print();
    ASSERT_NE(nullptr, r);
    Py_DECREF(r);
}

// A UI file runs as code that the interpreter does not check: damaged bytecode crashed the
// process. In a pack with its element list, an element whose bytes differ from the list's CRC is
// refused before it is decoded; the intact one runs.
TEST_F(ScriptBoot, DamagedUIFileInAPackIsRefusedBeforeItRuns) {
    fs::path pkgtool = fs::path(LIBGAME_BINARY_DIR) / "bin" / "pkgtool";
    if (!fs::exists(pkgtool)) GTEST_SKIP() << "no pkgtool in this build";
    const fs::path src = g_root / "uisrc", pkg = g_root / "ui.pkg";
    fs::create_directories(src / "ui");
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    // The damaged copy has the same length: every constant load points far past the constants.
    const char* make =
        "import marshal, opcode\n"
        "c = compile('made = 6 * 7', 'panel', 'exec')\n"
        "good = marshal.dumps(c)\n"
        "b = bytearray(c.co_code)\n"
        "for i in range(0, len(b), 2):\n"
        "    if b[i] == opcode.opmap['LOAD_CONST']: b[i + 1] = 250\n"
        "bad = marshal.dumps(c.replace(co_code=bytes(b)))\n"
        "assert len(bad) == len(good) and bad != good\n"
        "open(ui + '/panel.o', 'wb').write(good)\n"
        "open(ui + '/other.o', 'wb').write(marshal.dumps(compile('made = 42', 'other', 'exec')))\n";
    for (auto [key, path] : {std::pair{"ui", src / "ui"}, std::pair{"p", pkg}}) {
        PyObject* v = PyUnicode_FromString(path.c_str());
        PyDict_SetItemString(dict, key, v);
        Py_DECREF(v);
    }
    PyObject* r = PyRun_String(make, Py_file_input, dict, dict);
    if (!r) PyErr_Print();
    ASSERT_NE(nullptr, r);
    Py_DECREF(r);
    std::string cmd = pkgtool.string() + " create " + pkg.string() + " " + src.string() + " > /dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    ASSERT_TRUE(fs::exists(pkg.string() + ".txt"));
    engine::LogCapture capture;
    PF_InstallFileSource();  // as the application does at launch
    const char* run =
        "import ESys\n"
        "data = open(p, 'rb').read()\n"
        "at = data.find(good)\n"
        "assert at > 0\n"
        "open(p, 'wb').write(data[:at] + bad + data[at + len(bad):])\n"
        "open(ESys.GetAppWorkPath() + 'uipacks.txt', 'w').write(p + '\\n')\n"
        "assert ESys.LoadPkgFiles('uipacks.txt') == 1\n"
        "assert ESys.LoadFile('ui/panel.o') == bad\n"
        "g = {}\n"
        "try:\n"
        "    ESys.ExecUIFile('ui/panel.o', g, g)\n"
        "    raise AssertionError('no error')\n"
        "except ValueError as e:\n"
        "    assert 'ui/panel.o' in str(e) and 'damaged' in str(e), e\n"
        "assert 'made' not in g\n"
        "ESys.ExecUIFile('ui/other.o', g, g)\n"
        "assert g['made'] == 42, g\n"
        "ESys.ClearPkgFile(0)\n";
    r = PyRun_String(run, Py_file_input, dict, dict);
    if (!r) PyErr_Print();
    PF_UninstallFileSource();
    ASSERT_NE(nullptr, r);
    Py_DECREF(r);
    EXPECT_NE(capture.text().find("Error: the UI file [ui/panel.o] is damaged"), std::string::npos) << capture.text();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] error reports and paths

TEST_F(ScriptBoot, ErrorPrinterWritesTracebackThenTypeAndValue) {
    fs::path errLog = g_root / "err.log";
    Python::SetErrorLogPath(errLog.string().c_str());
    engine::LogCapture log;
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    PyObject* r = PyRun_String(
        "def inner():\n    raise ValueError('bad thing')\n"
        "def outer():\n    inner()\nouter()\n",
        Py_file_input, dict, dict);
    ASSERT_EQ(nullptr, r);
    Python::PythonError();
    EXPECT_FALSE(PyErr_Occurred());
    // Outermost frame first, then the innermost, then "type: value".
    std::string expected =
        "File '<string>', line 5 ,in '<module>'\n"
        "File '<string>', line 4 ,in 'outer'\n"
        "File '<string>', line 2 ,in 'inner'\n"
        "<class 'ValueError'>: bad thing\n";
    EXPECT_EQ(expected, log.text());
    std::string file = readFile(errLog);
    std::regex stamp(R"(^\[\d{4}-\d{2}-[ \d]\d \d{2}:\d{2}\.\d{2}\]\n)");
    EXPECT_TRUE(std::regex_search(file, stamp)) << file;
    EXPECT_NE(std::string::npos, file.find(expected)) << file;

    // Without a traceback only the last line is printed.
    log.clear();
    PyErr_SetString(PyExc_KeyError, "k");
    Python::PythonError();
    EXPECT_EQ("<class 'KeyError'>: 'k'\n", log.text());

    // Nothing pending: nothing printed.
    log.clear();
    Python::PythonError();
    EXPECT_EQ("", log.text());

    // Program messages: the text to the log, "Engine:" before it in the file when flagged.
    fs::remove(errLog);
    Python::EngineError("disk full", true);
    Python::EngineError("plain", false);
    file = readFile(errLog);
    EXPECT_NE(std::string::npos, file.find("]\nEngine:disk full\n")) << file;
    EXPECT_NE(std::string::npos, file.find("]\nplain\n")) << file;
    Python::SetErrorLogPath("");
}

TEST_F(ScriptBoot, ErrorLogStampPadsTheDayWithASpace) {
    const char* old = std::getenv("TZ");
    // The pointer from getenv may go stale once setenv changes the variable, so the text is copied
    // first. Afterwards old only tells whether TZ was set at all.
    std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // The C library takes up a changed TZ reliably only after tzset, so it is called here and
    // again after the restore.
    tzset();
    // 1709629507 is 5 March 2024, 09:05:07 UTC. The one-digit day gets a space, while month, hour,
    // minute and second are padded with zeros.
    EXPECT_EQ("[2024-03- 5 09:05.07]", Python::ErrorLogStamp(1709629507));
    EXPECT_EQ("[2024-11-15 23:59.59]", Python::ErrorLogStamp(1731715199));
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(ScriptBoot, ErrorLogPathAndFormatBufferAreBounded) {
    std::string longPath(300, 'p');
    Python::SetErrorLogPath(longPath.c_str());
    // 259 characters and the closing zero fill 260 bytes; the other 41 of the 300 are dropped
    // without an error.
    EXPECT_EQ(259u, std::string(Python::GetErrorLogPath()).size());
    Python::SetErrorLogPath("");
    std::string big(5000, 'x');
    // The formatted text is cut in the same way, at 4095 characters plus the closing zero. The
    // short call after it shows that nothing of the long text remains in the result.
    EXPECT_EQ(4095u, std::string(Python::GetFormatString("%s", big.c_str())).size());
    EXPECT_STREQ("7 ok", Python::GetFormatString("%d %s", 7, "ok"));
}

TEST_F(ScriptBoot, ScriptPathWithQuoteIsAPathNotCode) {
    // A folder name that would close the string and run code if pasted into source text.
    fs::path dir = g_root / "q'); import os; os._exit(42); ('";
    writeFile(dir / "Script.pkg" / "init.py", "x = 1\n");
    writeFile(dir / "Script.pkg" / "main.py", "def Start():\n    pass\ndef Loop(t):\n    return None\n");
    // If the folder name were pasted into script source, os._exit(42) would end the whole test
    // process at this call.
    restartWith(dir);
    PyObject* path = PySys_GetObject("path");
    ASSERT_TRUE(PyList_Check(path));
    Py_ssize_t n = PyList_Size(path);
    // The two entries for the scripts are the last ones in sys.path, with the pack folder ahead of
    // its lib. The size check keeps n - 2 from going negative.
    ASSERT_GE(n, 2);
    EXPECT_EQ(dir.string() + "/Script.pkg", PyUnicode_AsUTF8(PyList_GetItem(path, n - 2)));
    EXPECT_EQ(dir.string() + "/Script.pkg/lib", PyUnicode_AsUTF8(PyList_GetItem(path, n - 1)));
    // The scripts under that path import normally.
    EXPECT_NE(nullptr, Python::s_initModule);
    EXPECT_NE(nullptr, g_PyLoopFunc);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] restart, missing entry points and the lock

TEST_F(ScriptBoot, RestartKeepsProgramModulesAndReimportsPackModules) {
    // importlib, imported late, aliases the import system itself under its own names.
    fs::path dir = scripts(
        "restart",
        "import json\nimport importlib\nimport helper\ndef Start():\n    pass\ndef Loop(t):\n    return None\n");
    writeFile(dir / "Script.pkg" / "helper.py", "value = 1\n");
    restartWith(dir);
    PyObject* modules = PyImport_GetModuleDict();
    PyObject* eobject = PyDict_GetItemString(modules, "EObject");
    PyObject* sys = PyDict_GetItemString(modules, "sys");
    PyObject* helper = PyDict_GetItemString(modules, "helper");
    ASSERT_NE(nullptr, eobject);
    ASSERT_NE(nullptr, helper);
    Py_INCREF(helper);
    writeFile(dir / "Script.pkg" / "helper.py", "value = 2\n");

    restartWith(dir);
    EXPECT_EQ(eobject, PyDict_GetItemString(modules, "EObject"));
    EXPECT_EQ(sys, PyDict_GetItemString(modules, "sys"));
    PyObject* helper2 = PyDict_GetItemString(modules, "helper");
    ASSERT_NE(nullptr, helper2);
    EXPECT_NE(helper, helper2);
    EXPECT_EQ(2, evalLong("__import__('helper').value"));
    // The old module was stripped by uninstall; the standard library is importable again.
    EXPECT_EQ(0, PyObject_HasAttrString(helper, "value"));
    EXPECT_EQ(1, evalLong("1 if __import__('json').dumps([1]) == '[1]' else 0"));
    Py_DECREF(helper);
    // The importer's baseline is renewed: g_engineImport is a fresh CEngineImporter.
    EXPECT_EQ("CEngineImporter", evalStr("type(g_engineImport).__name__"));
}

TEST_F(ScriptBoot, MainMissingAndLoopMissing) {
    engine::LogCapture log;
    restartWith(scripts("nomain", ""));
    EXPECT_TRUE(log.contains("canot load main"));
    EXPECT_TRUE(log.contains("ModuleNotFoundError"));
    EXPECT_EQ(nullptr, g_PyLoopFunc);

    log.clear();
    restartWith(scripts("noloop", "import EDebug\ndef Start():\n    EDebug.Print('started without Loop')\n"));
    EXPECT_TRUE(log.contains("canot get main.Loop"));
    EXPECT_TRUE(log.contains("AttributeError"));
    EXPECT_TRUE(log.contains("started without Loop"));  // Start still runs once
    EXPECT_EQ(nullptr, g_PyLoopFunc);

    // No script pack at all: init is not imported, nothing is started.
    log.clear();
    fs::path empty = g_root / "empty";
    fs::create_directories(empty);
    restartWith(empty);
    EXPECT_EQ(0, s_isScriptpkg);
    EXPECT_EQ(nullptr, Python::s_initModule);
    EXPECT_FALSE(log.contains("canot load main"));
}

TEST_F(ScriptBoot, InterpreterLockStatesAroundPauseAndResume) {
    engine::Director* d = engine::Director::getInstance();
    ASSERT_EQ(1, d->getGILState());
    ASSERT_TRUE(PyGILState_Check());

    Python::OnPauseGIL();  // 1 -> 2, the lock is given back
    EXPECT_EQ(2, d->getGILState());
    EXPECT_FALSE(PyGILState_Check());
    // Another thread can run scripts now.
    long fromThread = 0;
    std::thread t([&] {
        PyGILState_STATE g = PyGILState_Ensure();
        fromThread = evalLong("6 * 7");
        PyGILState_Release(g);
    });
    t.join();
    EXPECT_EQ(42, fromThread);
    // A background frame takes and gives back the lock itself.
    ASSERT_TRUE(Python::EnsureGIL());
    EXPECT_EQ(3, evalLong("1 + 2"));
    Python::ReleaseGIL();
    EXPECT_FALSE(PyGILState_Check());

    Python::OnResumeGIL();  // state 2: the lock is taken again
    EXPECT_EQ(2, d->getGILState());
    EXPECT_TRUE(PyGILState_Check());
    EXPECT_EQ(5, evalLong("2 + 3"));

    Python::OnPauseGIL();  // state 2: the resume's lock is given back
    EXPECT_FALSE(PyGILState_Check());
    Python::OnResumeGIL();
    EXPECT_TRUE(PyGILState_Check());
    EXPECT_EQ(2, d->getGILState());
}

TEST_F(ScriptBoot, ResumeWithoutPauseMovesToTheGilStateCalls) {
    engine::Director* d = engine::Director::getInstance();
    if (d->getGILState() != 1) GTEST_SKIP() << "an earlier test in this process moved the lock already";
    Python::OnResumeGIL();  // state 1: the boot's lock is given back, then taken with the GIL-state call
    EXPECT_EQ(2, d->getGILState());
    EXPECT_TRUE(PyGILState_Check());
    EXPECT_EQ(9, evalLong("4 + 5"));
    Python::OnPauseGIL();
    EXPECT_FALSE(PyGILState_Check());
    Python::OnResumeGIL();
    EXPECT_TRUE(PyGILState_Check());
}
