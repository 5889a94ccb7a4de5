// The import hook end to end: installed before the interpreter starts, then a package, its
// submodule and modules under both search-path entries are imported from a Script.pkg built
// with the interpreter's own compiler.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "PackTestUtil.h"
#include "pack/ScriptPack.h"
#include "pack/ScriptPackBuilder.h"
#include "script/ScriptPackImporter.h"

using namespace packtest;

namespace {

// Tests the import of Python modules from a Script.pkg inside a real interpreter, and the archive
// reader below it. The suite starts one interpreter for all tests, so sys.path, sys.meta_path and
// the loaded archive carry over from test to test. A test builds an archive in a TempDir, loads it
// with PF_LoadScriptFiles, puts its path on sys.path and imports by name. The helpers turn
// attributes and pending exceptions into strings for comparison.
class ScriptPackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(InstallScriptPackImporter());  // before the interpreter exists
#if defined(__SANITIZE_ADDRESS__)
        // Objects from malloc, where LeakSanitizer sees them, as AppInit asks for it.
        PyPreConfig pre;
        // Preinitialisation has to come before any other interpreter start-up call, since it
        // settles the memory allocator.
        PyPreConfig_InitIsolatedConfig(&pre);
        pre.allocator = PYMEM_ALLOCATOR_MALLOC;
        ASSERT_FALSE(PyStatus_Exception(Py_PreInitialize(&pre)));
#endif
        PyConfig config;
        // An isolated configuration ignores the environment variables and the user's site folder,
        // so the result does not depend on the machine's Python settings.
        PyConfig_InitIsolatedConfig(&config);
        // Without the site module nothing adds site-packages entries to sys.path.
        config.site_import = 0;
        ASSERT_FALSE(PyStatus_Exception(Py_InitializeFromConfig(&config)));
        // The config owns copies of its strings, which the interpreter does not need after
        // start-up.
        PyConfig_Clear(&config);
        ASSERT_TRUE(IsScriptPackImporterInstalled());
    }
    static void TearDownTestSuite() {
        PF_ClearScriptFiles();
        Py_FinalizeEx();
    }
    // PySys_GetObject lends its reference, so path is not released. PyList_Append takes a
    // reference of its own, so s is.
    static void appendPath(const std::string& entry) {
        PyObject* path = PySys_GetObject("path");
        PyObject* s = PyUnicode_FromString(entry.c_str());
        PyList_Append(path, s);
        Py_DECREF(s);
    }
    static std::string attr(PyObject* mod, const char* name) {
        PyObject* v = mod ? PyObject_GetAttrString(mod, name) : nullptr;
        if (!v) {
            PyErr_Clear();
            return "<none>";
        }
        PyObject* s = PyObject_Str(v);
        std::string out = PyUnicode_AsUTF8(s);
        Py_DECREF(s);
        Py_DECREF(v);
        return out;
    }
    // Gives the pending exception as "Type: message", or an empty string when there is none.
    // PyErr_Fetch also clears it and hands over its references, where value and traceback may be
    // null, hence Py_XDECREF.
    static std::string pendingError() {
        if (!PyErr_Occurred()) return "";
        PyObject *t, *v, *tb;
        PyErr_Fetch(&t, &v, &tb);
        PyObject* s = v ? PyObject_Str(v) : nullptr;
        std::string out =
            std::string(reinterpret_cast<PyTypeObject*>(t)->tp_name) + ": " + (s ? PyUnicode_AsUTF8(s) : "");
        Py_XDECREF(s);
        Py_XDECREF(t);
        Py_XDECREF(v);
        Py_XDECREF(tb);
        return out;
    }
};

TEST_F(ScriptPackTest, ImportsPackagesAndModulesFromTheArchive) {
    TempDir dir;
    // Importing init pulls in the rest: game imports its submodule by a relative import, and
    // helper uses json from the standard library, with [1:-1] cutting the quotes off the dumped
    // string. The result is "game-pkg/helper/sub-42". The module broken.py is valid source that
    // nothing imports and adds to the count of 5.
    std::vector<ScriptPackSource> src = {
        {"init.py", "import game\nimport helper\nVALUE = game.NAME + '/' + helper.WHO + '/' + game.sub.X\n"},
        {"game/__init__.py", "NAME = 'game-pkg'\nfrom . import sub\n"},
        {"game/sub.py", "X = 'sub-' + str(6 * 7)\n"},
        {"lib/helper.py", "import json\nWHO = json.dumps('helper')[1:-1]\n"},
        {"broken.py", "A = 1\n"},
    };
    int count = 0;
    std::string error;
    ASSERT_TRUE(BuildScriptPack(dir / "Script.pkg", src, count, error)) << error;
    EXPECT_EQ(count, 5);
    EXPECT_TRUE(fileExists(dir / "Script.pkg.txt"));
    ASSERT_TRUE(PF_LoadScriptFiles(dir.path.c_str()));
    EXPECT_TRUE(scriptpack::pfexists("game/__init__.o"));
    EXPECT_TRUE(scriptpack::pfexists("lib\\helper.o"));
    // A package is stored as its __init__.o, so there is no element for the bare package name.
    EXPECT_FALSE(scriptpack::pfexists("game.o"));

    appendPath(dir.path + "/Script.pkg");
    // The helper module lies in lib, so it can be imported by its bare name only through this
    // second entry, a folder inside the archive.
    appendPath(dir.path + "/Script.pkg/lib");
    PyObject* init = PyImport_ImportModule("init");
    ASSERT_NE(init, nullptr) << pendingError();
    EXPECT_EQ(attr(init, "VALUE"), "game-pkg/helper/sub-42");
    EXPECT_EQ(attr(init, "__file__"), dir.path + "/Script.pkg/init.o");
    PyObject* game = PyImport_ImportModule("game");
    ASSERT_NE(game, nullptr) << pendingError();
    // The package's search path points into the archive, which is how game.sub is found there.
    EXPECT_EQ(attr(game, "__path__"), "['" + dir.path + "/Script.pkg/game']");
    PyObject* sub = PyImport_ImportModule("game.sub");
    ASSERT_NE(sub, nullptr) << pendingError();
    EXPECT_EQ(attr(sub, "X"), "sub-42");
    Py_DECREF(sub);
    Py_DECREF(game);
    Py_DECREF(init);

    // Not in the archive: the ordinary importers still answer or fail as usual.
    PyObject* missing = PyImport_ImportModule("no_such_module_anywhere");
    EXPECT_EQ(missing, nullptr);
    EXPECT_NE(pendingError().find("ModuleNotFoundError"), std::string::npos);
}

TEST_F(ScriptPackTest, DamagedElementsRaiseInsteadOfCrashing) {
    TempDir dir;
    // Elements that are not marshalled code objects.
    std::vector<ScriptPackSource> src = {{"okmod.py", "Y = 1\n"}};
    int count = 0;
    std::string error;
    ASSERT_TRUE(BuildScriptPack(dir / "Script.pkg", src, count, error)) << error;
    // Corrupt the element's bytes in place (the archive itself stays valid).
    std::string bytes = readFile(dir / "Script.pkg");
    // These eight bytes lie in the one element, behind the four leading bytes. The checksum in the
    // archive covers the index, not the elements, so loading still succeeds and the fault shows at
    // import.
    for (size_t i = 4; i < 12; ++i) bytes[i] = '\x7f';
    writeFile(dir / "Script.pkg", bytes);
    ASSERT_TRUE(PF_LoadScriptFiles(dir.path.c_str()));
    PyObject* path = PySys_GetObject("path");
    // The interpreter is shared, so entries from earlier tests may still be there. With the path
    // emptied, the damaged archive is the one entry left to search.
    PySequence_DelSlice(path, 0, PyList_GET_SIZE(path));
    appendPath(dir.path + "/Script.pkg");
    PyObject* m = PyImport_ImportModule("okmod");
    EXPECT_EQ(m, nullptr);
    // Reading the error also clears it, so the builder below starts without a pending exception.
    EXPECT_NE(pendingError(), "");
    // A syntax error is reported by the builder, and nothing is written.
    std::vector<ScriptPackSource> bad = {{"bad.py", "def (:\n"}};
    EXPECT_FALSE(BuildScriptPack(dir / "Bad.pkg", bad, count, error));
    EXPECT_NE(error.find("bad.py"), std::string::npos) << error;
    EXPECT_FALSE(fileExists(dir / "Bad.pkg"));
    // No temporary file may stay behind either.
    EXPECT_FALSE(fileExists(dir / "Bad.pkg.tmp"));
}

TEST_F(ScriptPackTest, ArchiveReaderHandlesAndItsOneElementCache) {
    TempDir dir;
    writeFile(dir / "Script.pkg", buildArchive({{"a.o", "0123456789"}, {"b.o", "bb"}}));
    ASSERT_TRUE(PF_LoadScriptFiles(dir.path.c_str()));
    scriptpack::ScriptFile* a = scriptpack::pfopen("a.o", "rb");
    scriptpack::ScriptFile* b = scriptpack::pfopen("b.o", "rb");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    char buf[8];
    // The result counts bytes, not items: one item of 4 bytes gives 4.
    EXPECT_EQ(scriptpack::pfread(buf, 4, 1, a), 4u);
    EXPECT_EQ(scriptpack::pfread(buf, 2, 1, b), 2u);  // replaces the cached element
    // Twelve bytes are asked for and six are left after the first read, so 6 come back. Each
    // handle keeps its own position although the cache holds one element.
    EXPECT_EQ(scriptpack::pfread(buf, 4, 3, a), 6u);  // reloads a, from its position
    EXPECT_EQ(std::string(buf, 6), "456789");
    EXPECT_EQ(scriptpack::pfread(buf, 4, 1, a), 0u);
    // Seeking returns the new position and clamps it to the element: 5 before the start gives 0, 5
    // past the end gives 10.
    EXPECT_EQ(scriptpack::pfseek(a, -5, 0), 0);
    EXPECT_EQ(scriptpack::pfseek(a, 5, 2), 10);
    EXPECT_EQ(scriptpack::pfsize(a), 10u);
    // Elements are read-only, so a write reports 0 bytes.
    EXPECT_EQ(scriptpack::pfwrite("x", 1, 1, a), 0u);
    // The handle now has two references, so it takes two pfclose calls to release it.
    a->ops->AddRef(a);
    scriptpack::pfclose(a);  // still referenced once
    EXPECT_EQ(scriptpack::pftell(a), 10);
    scriptpack::pfclose(a);
    scriptpack::pfclose(b);
    EXPECT_EQ(scriptpack::pfopen("missing.o", "rb"), nullptr);
    // After clearing, no element can be found or opened by name.
    PF_ClearScriptFiles();
    EXPECT_FALSE(scriptpack::pfexists("a.o"));
    EXPECT_EQ(scriptpack::pfopen("a.o", "rb"), nullptr);
    EXPECT_FALSE(PF_LoadScriptFiles((dir / "nowhere").c_str()));
    EXPECT_FALSE(PF_LoadScriptFiles(""));
}

// Installing again after start-up (the boot does it there) keeps exactly one finder, placed
// before the interpreter's path finder; a finder taken out is put back.
TEST_F(ScriptPackTest, InstallAfterStartKeepsOneFinderBeforeThePathFinder) {
    // Walks sys.meta_path and returns the index of our finder, how often it occurs, and the index
    // of the path finder, with -1 for one that is absent. PathFinder is in the list as a class, so
    // its own name is read; for an instance the name comes from its type.
    auto positions = [] {
        PyObject* mp = PySys_GetObject("meta_path");
        int ours = -1, count = 0, pathFinder = -1;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(mp); ++i) {
            PyObject* item = PyList_GET_ITEM(mp, i);
            const char* tn =
                PyType_Check(item) ? reinterpret_cast<PyTypeObject*>(item)->tp_name : Py_TYPE(item)->tp_name;
            if (std::string(tn) == "ScriptPackImporter") {
                ours = static_cast<int>(i);
                ++count;
            }
            if (PyType_Check(item) && std::string(tn) == "PathFinder") pathFinder = static_cast<int>(i);
        }
        return std::make_tuple(ours, count, pathFinder);
    };
    ASSERT_TRUE(InstallScriptPackImporter());
    auto [ours, count, pathFinder] = positions();
    EXPECT_EQ(count, 1);
    EXPECT_GE(ours, 0);
    EXPECT_EQ(ours + 1, pathFinder);
    // Takes the finder out as other Python code could, so the next install has to notice that it
    // is gone and put it back in the same place.
    PySequence_DelItem(PySys_GetObject("meta_path"), ours);
    EXPECT_EQ(std::get<1>(positions()), 0);
    ASSERT_TRUE(InstallScriptPackImporter());
    auto [ours2, count2, pathFinder2] = positions();
    EXPECT_EQ(count2, 1);
    EXPECT_EQ(ours2 + 1, pathFinder2);
}

}  // namespace
