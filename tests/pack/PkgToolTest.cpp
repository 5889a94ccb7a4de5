// The command-line tool, run as a user would.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "PackTestUtil.h"
#include "pack/PackOperations.h"
#include "pack/ScriptPack.h"
#include "pack/UpdateTrust.h"

using namespace packtest;

namespace {

// Runs the built pkgtool binary through a shell and checks its exit status, its printed text and
// the files it leaves behind. Each test makes its inputs in its own TempDir, usually packs them
// with "create" and feeds the result to the next command, so the order of the runs matters.
// Several tests then open the tool's output through the library, so that tool and library must
// agree on the archive, script pack and signature formats.
const std::string kTool = std::string(LIBGAME_BINARY_DIR) + "/bin/pkgtool";

// The exit code, or -1 when the command could not be started or did not end by exiting. The text
// holds standard output and standard error together.
struct ToolRun {
    int status;
    std::string out;
};

// The arguments go to the shell as they stand, so a caller has to escape whatever the shell would
// interpret.
ToolRun run(const std::string& args) {
    std::string cmd = kTool + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ToolRun r{-1, ""};
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The pipe is read to its end first, so the child cannot block on a full pipe while pclose
    // waits for it. The wait status is not the exit code itself and has to be unpacked.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(PkgTool, CreateListExtractAndHash) {
    TempDir dir;
    writeFile(dir / "res/ui/a.png", "AAAA");
    writeFile(dir / "res/b.txt", "BB");
    ToolRun r = run("create " + (dir / "res.pkg") + " " + (dir / "res"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fileExists(dir / "res.pkg.txt"));
    r = run("list " + (dir / "res.pkg"));
    ASSERT_EQ(r.status, 0) << r.out;
    char line[128];
    // A list line holds the id in eight hex digits, two sizes (both 4 for "AAAA") and the name
    // with backslashes and a leading one. The id comes from "ui/a.png", since the leading
    // separator does not change the hash.
    snprintf(line, sizeof line, "%08X\t4\t4\t\\ui\\a.png\n", PF_GetFileNameHash("ui/a.png"));
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    r = run("extract " + (dir / "res.pkg") + " " + (dir / "out"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(dir / "out/ui/a.png"), "AAAA");
    EXPECT_EQ(readFile(dir / "out/b.txt"), "BB");
    // Four backslashes in the source are two in the command, and the shell passes one on, so the
    // tool sees UI\A.PNG. The lookup ignores case and separator style, but the file is written
    // under the name as it was asked for.
    r = run("extract " + (dir / "res.pkg") + " " + (dir / "one") + " UI\\\\A.PNG");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readFile(dir / "one/UI/A.PNG"), "AAAA");
    r = run("hash a/b data/map.png");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "EDCDED94\n38C77E7B\n");
}

TEST(PkgTool, MergeUpdateDiff) {
    TempDir dir;
    writeFile(dir / "v1/a.txt", "one");
    writeFile(dir / "v1/b.txt", "bee");
    writeFile(dir / "v2/a.txt", "two");
    writeFile(dir / "v2/c.txt", "sea");
    ASSERT_EQ(run("create " + (dir / "v1.pkg") + " " + (dir / "v1")).status, 0);
    ASSERT_EQ(run("create " + (dir / "v2.pkg") + " " + (dir / "v2")).status, 0);
    // The diff holds the changed a.txt and the new c.txt, hence 2. The b.txt that v2 lacks is not
    // counted, and no later step removes it.
    ToolRun r = run("diff " + (dir / "d.pkg") + " " + (dir / "v1.pkg") + " " + (dir / "v2.pkg"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Packed 2 into package"), std::string::npos) << r.out;
    // This has to run before the merge: update writes a new package from v1.pkg, while merge
    // changes v1.pkg in place.
    r = run("update " + (dir / "u.pkg") + " " + (dir / "v1.pkg") + " " + (dir / "d.pkg"));
    ASSERT_EQ(r.status, 0) << r.out;
    r = run("merge " + (dir / "v1.pkg") + " " + (dir / "d.pkg"));
    ASSERT_EQ(r.status, 0) << r.out;
    // Both give v2's elements plus v1's b.txt; merged packs keep a matching list.
    EXPECT_EQ(run("list " + (dir / "u.pkg")).out, run("list " + (dir / "v1.pkg")).out);
    r = run("list " + (dir / "v1.pkg"));
    EXPECT_NE(r.out.find("\\c.txt"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    ASSERT_EQ(run("extract " + (dir / "v1.pkg") + " " + (dir / "x")).status, 0);
    EXPECT_EQ(readFile(dir / "x/a.txt"), "two");
    EXPECT_EQ(readFile(dir / "x/b.txt"), "bee");
}

// An empty file is an element of size 0; a diff of equal archives is an archive without
// elements, which opens, lists nothing and merges as a no-op.
TEST(PkgTool, EmptyFilesAndEmptyArchives) {
    TempDir dir;
    writeFile(dir / "res/a.txt", "A");
    writeFile(dir / "res/empty.txt", "");
    ToolRun r = run("create " + (dir / "p.pkg") + " " + (dir / "res"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Total 2 files"), std::string::npos) << r.out;
    r = run("list " + (dir / "p.pkg"));
    EXPECT_NE(r.out.find("\t0\t0\t\\empty.txt\n"), std::string::npos) << r.out;
    ASSERT_EQ(run("extract " + (dir / "p.pkg") + " " + (dir / "x")).status, 0);
    EXPECT_TRUE(fileExists(dir / "x/empty.txt"));
    EXPECT_EQ(readFile(dir / "x/empty.txt"), "");

    // A second package from the same folder has equal elements, so the diff has nothing to pack.
    ASSERT_EQ(run("create " + (dir / "q.pkg") + " " + (dir / "res")).status, 0);
    r = run("diff " + (dir / "d.pkg") + " " + (dir / "p.pkg") + " " + (dir / "q.pkg"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Packed 0 into package"), std::string::npos) << r.out;
    r = run("list " + (dir / "d.pkg"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("txt"), std::string::npos) << r.out;
    // Taken before the merge, as the merge works on p.pkg itself.
    std::string before = run("list " + (dir / "p.pkg")).out;
    r = run("merge " + (dir / "p.pkg") + " " + (dir / "d.pkg"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(run("list " + (dir / "p.pkg")).out, before);
    r = run("update " + (dir / "u.pkg") + " " + (dir / "p.pkg") + " " + (dir / "d.pkg"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(run("list " + (dir / "u.pkg")).out, before);
    // The same merge through the library, where the call stands between PackInitialize and
    // PackUnitialize.
    PackInitialize();
    EXPECT_TRUE(MergePkg((dir / "p.pkg").c_str(), (dir / "d.pkg").c_str()));
    PackUnitialize();
}

// Every failing command must give a non-zero status and also print something. The cases include an
// unknown command, absent archives, an element that is not in the archive, and a name that would
// climb out of the target folder.
TEST(PkgTool, FailuresExitNonZero) {
    TempDir dir;
    writeFile(dir / "res/a.txt", "A");
    ASSERT_EQ(run("create " + (dir / "p.pkg") + " " + (dir / "res")).status, 0);
    const std::string cases[] = {
        "",
        "bogus",
        "list " + (dir / "none.pkg"),
        "merge " + (dir / "none.pkg") + " " + (dir / "p.pkg"),
        "extract " + (dir / "p.pkg") + " " + (dir / "o") + " missing.txt",
        "extract " + (dir / "p.pkg") + " " + (dir / "o") + " ../../escape.txt",
        "create " + (dir / "e.pkg") + " " + (dir / "res") + " nothing-here",
        "hash",
        "update " + (dir / "u.pkg") + " " + (dir / "p.pkg") + " " + (dir / "none.pkg"),
    };
    for (const auto& c : cases) {
        ToolRun r = run(c);
        EXPECT_NE(r.status, 0) << c << "\n" << r.out;
        EXPECT_FALSE(r.out.empty()) << c;
    }
    // A failed create or update leaves no package under the output name.
    EXPECT_FALSE(fileExists(dir / "e.pkg"));
    EXPECT_FALSE(fileExists(dir / "u.pkg"));
}

// Each .py file becomes an element with the ending .o. The text file is passed over, which makes
// three modules out of four files.
TEST(PkgTool, ScriptPackCompilesATree) {
    TempDir dir;
    writeFile(dir / "py/init.py", "import game\n");
    writeFile(dir / "py/game/__init__.py", "X = 1\n");
    writeFile(dir / "py/lib/util.py", "def f():\n    return 2\n");
    writeFile(dir / "py/notes.txt", "not a module");
    ToolRun r = run("scriptpack " + (dir / "Script.pkg") + " " + (dir / "py"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("SUCCESS: 3 modules"), std::string::npos) << r.out;
    // The loader is given the folder that holds Script.pkg, not the path of the archive.
    ASSERT_TRUE(PF_LoadScriptFiles(dir.path.c_str()));
    for (const char* e : {"init.o", "game/__init__.o", "lib/util.o"}) EXPECT_TRUE(scriptpack::pfexists(e)) << e;
    EXPECT_FALSE(scriptpack::pfexists("notes.txt"));
    scriptpack::ScriptFile* f = scriptpack::pfopen("init.o", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_GT(scriptpack::pfsize(f), 0u);
    scriptpack::pfclose(f);
    // The loaded archive is shared by the whole process, as pfexists and pfopen take just an
    // element name, so it is dropped before the test goes on.
    PF_ClearScriptFiles();
    // A module that does not compile fails the whole command, names the file and leaves no
    // package.
    writeFile(dir / "bad/x.py", "def (:\n");
    r = run("scriptpack " + (dir / "Bad.pkg") + " " + (dir / "bad"));
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("x.py"), std::string::npos) << r.out;
    EXPECT_FALSE(fileExists(dir / "Bad.pkg"));
}

}  // namespace

// The release side of signed updates: a key made, a patch signed and checked by the tool, and
// the signature accepted by the library's check with the public key file the game ships.
TEST(PkgTool, KeygenSignVerify) {
    TempDir dir;
    writeFile(dir / "res/a.txt", "A");
    ASSERT_EQ(run("create " + (dir / "p.pkg") + " " + (dir / "res")).status, 0);
    ToolRun r = run("keygen " + (dir / "release.key"));
    ASSERT_EQ(r.status, 0) << r.out;
    struct stat st;
    ASSERT_EQ(stat((dir / "release.key").c_str(), &st), 0);
    // The private key may be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(readFile(dir / "release.key.pub").find("BEGIN PUBLIC KEY"), std::string::npos);
    EXPECT_NE(run("keygen " + (dir / "release.key")).status, 0);  // never replaces a key
    ASSERT_EQ(run("keygen " + (dir / "other.key")).status, 0);

    r = run("sign " + (dir / "p.pkg") + " " + (dir / "release.key") + " 2.0.10 pack:p");
    ASSERT_EQ(r.status, 0) << r.out;
    // The version and purpose given on the command line stand as plain lines in the signature
    // file.
    EXPECT_NE(readFile(dir / "p.pkg.sig").find("version=2.0.10\npurpose=pack:p\n"), std::string::npos);
    r = run("verify " + (dir / "p.pkg") + " " + (dir / "release.key.pub"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("version 2.0.10"), std::string::npos) << r.out;
    EXPECT_EQ(run("verify " + (dir / "p.pkg") + " " + (dir / "release.key.pub") + " pack:p").status, 0);
    std::string version, why;
    // The check hands the signed version back through its version argument, and the reason for a
    // refusal through why.
    EXPECT_TRUE(CheckUpdateSignature(dir / "p.pkg", readFile(dir / "release.key.pub"), "pack:p", version, why)) << why;
    EXPECT_EQ(version, "2.0.10");

    // Each command has one thing wrong: the key, the purpose, the kind of key, a version of two
    // numbers instead of three, a purpose of no known form, or missing arguments.
    const std::string refused[] = {
        "verify " + (dir / "p.pkg") + " " + (dir / "other.key.pub"),
        "verify " + (dir / "p.pkg") + " " + (dir / "release.key.pub") + " scripts",
        "verify " + (dir / "p.pkg") + " " + (dir / "release.key"),  // the private key is no public key
        "sign " + (dir / "p.pkg") + " " + (dir / "release.key") + " 2.0 pack:p",
        "sign " + (dir / "p.pkg") + " " + (dir / "release.key") + " 2.0.1 elsewhere",
        "sign " + (dir / "p.pkg") + " " + (dir / "release.key.pub") + " 2.0.1 pack:p",
        "sign " + (dir / "p.pkg") + " " + (dir / "release.key"),
    };
    for (const auto& c : refused) {
        ToolRun f = run(c);
        EXPECT_NE(f.status, 0) << c << "\n" << f.out;
        EXPECT_FALSE(f.out.empty()) << c;
    }
    std::string b = readFile(dir / "p.pkg");
    // One changed bit just behind the four leading bytes is enough, as p.pkg.sig still belongs to
    // the old bytes.
    b[4] ^= 1;
    writeFile(dir / "p.pkg", b);
    r = run("verify " + (dir / "p.pkg") + " " + (dir / "release.key.pub"));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("refused: the signature does not match"), std::string::npos) << r.out;
}
