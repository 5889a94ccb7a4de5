// The application's flows end to end through gamerun (one process per run, as on a phone):
// main.Loop's results, the first argument and restart, the installer's splash and copy orders,
// a failed copy start, host pause/resume with background frames, terminate, and lost contexts.
//
// [SECTION] fixture: pictures and the application
// [SECTION] script frames and damaged packs
// [SECTION] installation and copy
// [SECTION] host events, recovery and memory
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: pictures and the application

namespace {

using testsupport::writeFile;

// A small opaque RGBA PNG of one colour, enough for the installer's sprites.
void writePng(const fs::path& p, int w, int h, uint32_t rgb = 0x804020) {
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < w; ++x) raw += std::string{char(rgb >> 16), char(rgb >> 8), char(rgb), '\xff'};
    }
    uLongf zlen = compressBound(raw.size());
    std::string z(zlen, '\0');
    compress(reinterpret_cast<Bytef*>(&z[0]), &zlen, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
    z.resize(zlen);
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto chunk = [&](const char* type, const std::string& data) {
        std::string td = std::string(type, 4) + data;
        return be32(static_cast<uint32_t>(data.size())) + td +
               be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(td.data()), td.size())));
    };
    std::string ihdr = be32(w) + be32(h) + std::string{8, 6, 0, 0, 0};
    writeFile(p, std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", ""));
}

// The RGB colour at (x, y) of a PNG, y counted from the bottom like the game's coordinates.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    bool load(const fs::path& p) {
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&img, p.c_str())) return false;
        img.format = PNG_FORMAT_RGBA;
        w = static_cast<int>(img.width);
        h = static_cast<int>(img.height);
        rgba.resize(PNG_IMAGE_SIZE(img));
        return png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr) != 0;
    }
    uint32_t at(int x, int y) const {
        const unsigned char* px = &rgba[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
        return (uint32_t(px[0]) << 16) | (uint32_t(px[1]) << 8) | px[2];
    }
};

using testsupport::gamerun;
using testsupport::RunResult;

class AppFlow : public ::testing::Test {
protected:
    fs::path root, scripts, work, assets;
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("app_flow_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        scripts = root / "scripts";
        work = root / "work";
        assets = root / "assets";
        fs::create_directories(work);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }
    void game(const std::string& mainPy, const std::string& initPy = "") {
        writeFile(scripts / "init.py", initPy.empty() ? "import EDebug\n" : initPy);
        writeFile(scripts / "main.py", mainPy);
    }
    std::vector<std::string> base(std::vector<std::string> extra) {
        std::vector<std::string> a = {"--work", work.string()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
};

const char kLoopReturns[] = R"PY(import EDebug
calls = 0
def Start():
    EDebug.Print("started")
def Loop(t):
    global calls
    calls += 1
    EDebug.Print("loop %d" % calls)
    return RESULT
def PurgeEngineVariable():
    EDebug.Print("purged after %d" % calls)
)PY";

std::string withResult(const std::string& result) {
    std::string s = kLoopReturns;
    s.replace(s.find("RESULT"), 6, result);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] script frames and damaged packs

TEST_F(AppFlow, LoopResultsDecideWhetherTheGameGoesOn) {
    struct Case {
        const char* result;
        bool ends;
        const char* error;  // reported every frame, or null
    } cases[] = {
        {"None", false, nullptr}, {"0", false, nullptr},       {"1", true, nullptr},
        {"True", true, nullptr},  {"'x'", false, "TypeError"}, {"1 // 0", false, "ZeroDivisionError"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        game(withResult(c.result));
        RunResult r = gamerun(base({"--frames", "20", "--expect-end", scripts.string()}));
        EXPECT_TRUE(r.has("started")) << r.out;
        if (c.ends) {
            EXPECT_EQ(0, r.status) << r.out;
            EXPECT_EQ(1u, r.count("loop "));  // ends at the next pass after the first call
            EXPECT_TRUE(r.has("loop 1\n")) << r.out;
            EXPECT_EQ(1u, r.count("purged after 1")) << r.out;
            EXPECT_LT(r.out.find("loop 1"), r.out.find("purged after 1"));
        } else {
            EXPECT_EQ(3, r.status) << r.out;
            EXPECT_GT(r.count("loop "), 10u);
            EXPECT_FALSE(r.has("purged"));
        }
        if (c.error) { EXPECT_GT(r.count(c.error), 10u) << r.out; }
    }
}

TEST_F(AppFlow, ADamagedScriptPackIsAnErrorNotASilentRun) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short", "not an archive"},
        {"bad trailer", std::string(64, '\x7f')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(scripts);
        writeFile(scripts / "Script.pkg", c.bytes);
        RunResult r = gamerun(base({"--frames", "50", scripts.string()}));
        EXPECT_NE(r.status, 0) << r.out;
        EXPECT_TRUE(r.has("the script pack [" + scripts.string() + "/Script.pkg] cannot be opened")) << r.out;
    }
}

// Damaged code must never reach the interpreter: each element is checked against the CRC its
// element list records before it is unmarshalled, so a flipped byte is an error, not a crash.
TEST_F(AppFlow, ADamagedScriptElementIsAnErrorNotACrash) {
    fs::path pkgtool = fs::path(LIBGAME_BINARY_DIR) / "bin" / "pkgtool";
    if (!fs::exists(pkgtool)) GTEST_SKIP() << "no pkgtool in this build";
    fs::path src = root / "src";
    std::string body = "import EDebug\ntable = {}\n";
    for (int i = 0; i < 40; ++i)
        body += "def f" + std::to_string(i) + "(a, b):\n    return [a + b * " + std::to_string(i) + ", 'x' * a]\n" +
                "table[" + std::to_string(i) + "] = f" + std::to_string(i) + "(1, 2)\n";
    body += "def Start():\n    EDebug.Print('started %d' % len(table))\ndef Loop(t):\n    return 1\n";
    writeFile(src / "init.py", "import EDebug\nEDebug.Print('init ran')\n");
    writeFile(src / "main.py", body);
    fs::create_directories(scripts);
    fs::path pkg = scripts / "Script.pkg";
    RunResult built = testsupport::runProcess({pkgtool.string(), "scriptpack", pkg.string(), src.string()});
    ASSERT_EQ(0, built.status) << built.out;
    const std::string good = testsupport::readFile(pkg);
    // The elements lie back to back after the version word, in source order: init.o, then main.o.
    std::string list = testsupport::readFile(pkg.string() + ".txt");
    auto sizeOf = [&](const std::string& name) {
        std::smatch m;
        std::regex line("\\t\\\\" + name + "\\t([0-9]+)\\t");
        return std::regex_search(list, m, line) ? std::stoul(m[1]) : 0ul;
    };
    const size_t initAt = 4, mainAt = 4 + sizeOf("init\\.o"), mainSize = sizeOf("main\\.o");
    ASSERT_GT(mainSize, 100u) << list;
    const size_t indexAt = good.size() - 24 - 16 * 2;

    const std::string damaged = "] in the script pack [" + pkg.string() + "] is damaged";
    const std::string unopened = "Error: the script pack [" + pkg.string() + "] cannot be opened";
    struct Case {
        const char* name;
        long flipAt;    // the byte XOR 0x5a, or -1
        long truncate;  // the new length, or -1
        int status;     // gamerun's exit status
        std::string log;
    } cases[] = {
        {"intact", -1, -1, 0, "started 40"},
        {"main.o's first byte", long(mainAt), -1, 1, "Error: the script [main.o" + damaged},
        {"main.o's code", long(mainAt + mainSize / 2), -1, 1, "Error: the script [main.o" + damaged},
        {"main.o's last byte", long(mainAt + mainSize - 1), -1, 1, "Error: the script [main.o" + damaged},
        {"init.o's code", long(initAt + 20), -1, 1, "Error: the script [init.o" + damaged},
        {"the index", long(indexAt + 5), -1, 1, unopened},
        {"cut in main.o", -1, long(mainAt + mainSize / 2), 1, unopened},
        {"cut in the trailer", -1, long(good.size() - 10), 1, unopened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        if (c.flipAt >= 0) bytes[c.flipAt] ^= 0x5a;
        if (c.truncate >= 0) bytes.resize(c.truncate);
        writeFile(pkg, bytes);
        RunResult r = gamerun(base({"--frames", "20", "--expect-end", scripts.string()}));
        EXPECT_EQ(c.status, r.status) << r.out;
        EXPECT_TRUE(r.has(c.log)) << r.out;
        if (c.status != 0) { EXPECT_FALSE(r.has("started")) << r.out; }
    }
}

TEST_F(AppFlow, FirstArgumentIsTheTimeSinceStartAndRestartStartsItAgain) {
    game(R"PY(import builtins, sys, EDebug, EObject, ESys, gamerun
calls = 0
def Start():
    if hasattr(builtins, 'old_main'):
        EDebug.Print("fresh main %s" % (builtins.old_main is not sys.modules['main']))
        EDebug.Print("same EObject %s" % (builtins.old_eobject is EObject))
    builtins.old_main = sys.modules['main']
    builtins.old_eobject = EObject
def Loop(t):
    global calls
    calls += 1
    if calls == 1:
        EDebug.Print("first t %.4f at frame %d" % (t, gamerun.frames()))
    if calls == 3 and not getattr(builtins, 'restarted', False):
        builtins.restarted = True
        ESys.RestartGame()
    if calls == 5:
        return 1
)PY");
    RunResult r = gamerun(base({"--dt", "0.25", "--frames", "100", "--expect-end", scripts.string()}));
    EXPECT_EQ(0, r.status) << r.out;
    // Before the restart the time counts every frame since the application object was created
    // (the installation frames too); it is never zero.
    std::smatch m;
    std::string out = r.out;
    std::regex first(R"(first t ([0-9.]+) at frame ([0-9]+))");
    std::vector<std::pair<double, int>> firsts;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), first); it != std::sregex_iterator(); ++it)
        firsts.emplace_back(std::stod((*it)[1]), std::stoi((*it)[2]));
    ASSERT_EQ(2u, firsts.size()) << r.out;
    EXPECT_GT(firsts[0].first, 0.0);
    // gamerun.frames() counts the frames finished before the one calling Loop.
    EXPECT_DOUBLE_EQ(0.25 * (firsts[0].second + 1), firsts[0].first);
    EXPECT_DOUBLE_EQ(0.25, firsts[1].first);  // after the restart: the first delta
    EXPECT_TRUE(r.has("fresh main True")) << r.out;
    EXPECT_TRUE(r.has("same EObject True")) << r.out;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] installation and copy

TEST_F(AppFlow, ScriptsStartOnlyAfterTheSplashAndTheCopy) {
    writePng(assets / "Default.png", 64, 36);
    writePng(assets / "Splash.png", 16, 16);
    writePng(assets / "ProgressBar.png", 32, 4);
    writeFile(assets / "Config/update.ini", "Version=1.0.0\r\n");
    writeFile(assets / "Data/blob.bin", std::string(5000, 'z'));
    game("import EDebug\ndef Start():\n    pass\ndef Loop(t):\n    return None\n",
         "import EDebug, gamerun\nEDebug.Print('init at frame %d' % gamerun.frames())\n");
    // The scripts come from the work folder, where the copy puts them.
    fs::create_directories(assets / "Script");
    fs::copy(scripts, assets / "Script/Script.pkg", fs::copy_options::recursive);

    // The copy is over at frame 2: the scripts wait for the splash (3 s = 180 frames).
    RunResult early = gamerun(base({"--assets", assets.string(), "--copy-after-frames", "2", "--frames", "400"}));
    EXPECT_TRUE(early.has("app version is newer, copy Resources...")) << early.out;
    long at = early.number("init at frame");
    EXPECT_GE(at, 180) << early.out;
    EXPECT_LE(at, 184) << early.out;
    EXPECT_TRUE(fs::exists(work / "Data/blob.bin"));
    EXPECT_EQ("Version=1.0.0\r\n", [&] {
        std::ifstream in(work / "Config/update.ini", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }());

    // The same package again: installed and packaged agree, no copy, the splash still waits.
    RunResult again = gamerun(base({"--assets", assets.string(), "--frames", "400"}));
    EXPECT_FALSE(again.has("copy Resources")) << again.out;
    EXPECT_GE(again.number("init at frame"), 180);

    // The copy ends after the splash has gone: the scripts start at that progress step (0.2 s).
    fs::remove_all(work);
    fs::create_directories(work);
    RunResult late = gamerun(base({"--assets", assets.string(), "--copy-after-frames", "300", "--frames", "500"}));
    at = late.number("init at frame");
    EXPECT_GE(at, 300) << late.out;
    EXPECT_LE(at, 300 + 13) << late.out;

    // No splash image: the scripts start as soon as the installation is decided.
    fs::remove(assets / "Splash.png");
    fs::remove_all(work);
    fs::create_directories(work);
    RunResult noSplash = gamerun(base({"--assets", assets.string(), "--copy-after-frames", "2", "--frames", "100"}));
    EXPECT_TRUE(noSplash.has("failed to open Splash image")) << noSplash.out;
    EXPECT_TRUE(noSplash.has("copy Resources")) << noSplash.out;
    at = noSplash.number("init at frame");
    EXPECT_GE(at, 1) << noSplash.out;
    EXPECT_LE(at, 20) << noSplash.out;
}

TEST_F(AppFlow, TheInstallationScreenLaysOutItsImages) {
    // One flat colour per image, each image full-screen or sized to be found by its position.
    writePng(assets / "Default.png", 1136, 640, 0x2040a0);
    writePng(assets / "Splash.png", 200, 200, 0xf0c020);
    writePng(assets / "NoticeBG.png", 300, 20, 0x101010);
    writePng(assets / "ProgressBar_bg.png", 400, 8, 0x404040);
    writePng(assets / "ProgressBar.png", 400, 6, 0x30d060);
    writeFile(assets / "Config/update.ini", "Version=1.0.0\r\n");
    writeFile(assets / "Data/blob.bin", std::string(200000, 'z'));
    game(withResult("None"));
    fs::path shot = root / "install.png";
    // Frame 60: the splash is still opaque; the copy was reported at frame 20.
    RunResult r = gamerun(base({"--assets", assets.string(), "--copy-after-frames", "20", "--frames", "60",
                                "--screenshot", shot.string(), scripts.string()}));
    ASSERT_TRUE(r.has("GLViewImpl")) << r.out;  // a real GL view drew the frames
    Picture pic;
    ASSERT_TRUE(pic.load(shot)) << r.out;
    ASSERT_EQ(1136, pic.w);
    ASSERT_EQ(640, pic.h);
    const int c = 568;
    EXPECT_EQ(0x2040a0u, pic.at(50, 500));  // the launch image behind everything
    EXPECT_EQ(0xf0c020u, pic.at(c, 320));   // the splash in the centre, on top
    // The bar over its background, filled from the left: how far depends on what the copy thread
    // had done at the last progress step, so only the shape is checked.
    uint32_t left = pic.at(c - 195, 11), right = pic.at(c + 150, 11);
    EXPECT_TRUE(left == 0x30d060u || left == 0x404040u) << std::hex << left;
    EXPECT_TRUE(right == 0x30d060u || right == 0x404040u) << std::hex << right;
    if (right == 0x30d060u) { EXPECT_EQ(0x30d060u, left); }
    EXPECT_EQ(0x404040u, pic.at(c, 7));         // the bar's background shows below the thinner bar
    EXPECT_EQ(0x101010u, pic.at(c - 140, 40));  // the notice strip behind the title
}

TEST_F(AppFlow, ACopyThatCannotStartEndsTheApplicationWithoutScripts) {
    writeFile(assets / "Config/update.ini", "Version=1.0.0\r\n");
    game(withResult("None"), "import EDebug\nEDebug.Print('init ran')\n");
    fs::create_directories(assets / "Script");
    fs::copy(scripts, assets / "Script/Script.pkg", fs::copy_options::recursive);
    RunResult r = gamerun(base({"--assets", assets.string(), "--copy-fail", "--frames", "100", "--expect-end"}));
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(r.has("install files failed! exit.")) << r.out;
    EXPECT_TRUE(r.has("failed to open Default image")) << r.out;
    EXPECT_FALSE(r.has("init ran"));
    EXPECT_FALSE(r.has("purged"));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] host events, recovery and memory

TEST_F(AppFlow, PausedHostRunsBackgroundFramesThenResumes) {
    game(R"PY(import EDebug, gamerun
calls = 0
def Start():
    pass
def Loop(t):
    global calls
    calls += 1
    if calls == 30:
        EDebug.Print("frames %d" % gamerun.frames())
        return 1
)PY");
    // Frames 5-14 are background frames: the script world keeps running without drawing.
    RunResult r =
        gamerun(base({"--at", "5:pause", "--at", "15:resume", "--frames", "100", "--expect-end", scripts.string()}));
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(r.has("frames ")) << r.out;
}

TEST_F(AppFlow, TerminateKeepsOrEndsTheGame) {
    game(withResult("None"));
    RunResult keep = gamerun(base({"--at", "5:terminate", "--frames", "30", "--expect-end", scripts.string()}));
    EXPECT_EQ(3, keep.status) << keep.out;
    EXPECT_FALSE(keep.has("purged"));
    RunResult end = gamerun(base({"--at", "5:terminate-end", "--frames", "30", "--expect-end", scripts.string()}));
    EXPECT_EQ(0, end.status) << end.out;
    EXPECT_EQ(1u, end.count("purged after"));
}

TEST_F(AppFlow, LostContextShowsTheRecoveryScreenOnceAndReloadsDuringInstallation) {
    writeFile(root / "lose.py", R"PY(import gamerun
gamerun.frame(2)
gamerun.lose_context()
log = gamerun.log()
assert "start recover scene" in log and "recover UI done" in log and "Start Recover" in log, log
gamerun.lose_context()       # again, while still recovering
log = gamerun.log()
assert "recovering restart it again" in log, log
assert log.count("start recover scene") == 1, log
gamerun.frame(5)
gamerun.lose_context()       # recovered: a new loss opens the screen again
assert gamerun.log().count("start recover scene") == 2
gamerun.frame(5)
print("recovery ok")
)PY");
    RunResult r = gamerun(base({"--script", (root / "lose.py").string()}));
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(r.has("recovery ok")) << r.out;

    // While the installation screen is up the textures are reloaded at once.
    writeFile(assets / "Config/update.ini", "Version=1.0.0\r\n");
    RunResult inst = gamerun(
        base({"--assets", assets.string(), "--copy-after-frames", "50", "--at", "10:lose-context", "--frames", "30"}));
    EXPECT_TRUE(inst.has("IsCopying reload directly")) << inst.out;
    EXPECT_FALSE(inst.has("start recover scene")) << inst.out;
}

TEST_F(AppFlow, ScriptModeExitStatus) {
    writeFile(root / "ok.py",
              "import sys, EDebug, ESys, EObject, EAudio, ENet, ESpeech, EMap, gamerun\n"
              "assert gamerun.frame(3) == 3\nprint('args', sys.argv[1:])\n");
    RunResult ok = gamerun(base({"--script", (root / "ok.py").string(), "a", "b c"}));
    EXPECT_EQ(0, ok.status) << ok.out;
    EXPECT_TRUE(ok.has("args ['a', 'b c']")) << ok.out;
    writeFile(root / "exit.py", "raise SystemExit(7)\n");
    EXPECT_EQ(7, gamerun(base({"--script", (root / "exit.py").string()})).status);
    writeFile(root / "raise.py", "def f():\n    raise KeyError('gone')\nf()\n");
    RunResult bad = gamerun(base({"--script", (root / "raise.py").string()}));
    EXPECT_EQ(1, bad.status);
    EXPECT_TRUE(bad.has("in 'f'")) << bad.out;
    EXPECT_TRUE(bad.has("<class 'KeyError'>: 'gone'")) << bad.out;
}

TEST_F(AppFlow, RecoveryFreezesTheScriptFrameUntilTheTexturesAreBack) {
    // Forty textures: the rebuild takes four frames at twelve a frame.
    for (int i = 0; i < 40; ++i) writePng(work / ("img" + std::to_string(i) + ".png"), 4, 4);
    game(R"PY(import EDebug, EObject, gamerun
frames = []
keep = []
def Start():
    scene = EObject.CScene()
    for i in range(40):
        s = EObject.CSprite.CreateWithFile("img%d.png" % i)
        if s is not None:
            scene.AddChild(s)
            keep.append(s)
    EObject.CDirector.GetInstance().RunWithScene(scene)
    EDebug.Print("sprites %d" % len(keep))
def Loop(t):
    frames.append(gamerun.frames())
    if len(frames) == 40:
        gaps = [b - a for a, b in zip(frames, frames[1:]) if b - a > 1]
        EDebug.Print("gaps %s" % gaps)
        return 1
)PY");
    RunResult r = gamerun(base({"--at", "20:lose-context", "--frames", "200", "--expect-end", scripts.string()}));
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_EQ(40, r.number("sprites")) << r.out;
    EXPECT_TRUE(r.has("start recover scene")) << r.out;
    // One gap in the script frames: the recovering frames (40 textures / 12 per frame).
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(gaps \[([0-9]+)\])"))) << r.out;
    EXPECT_GE(std::stoi(m[1]), 4) << r.out;
    EXPECT_LE(std::stoi(m[1]), 6) << r.out;
}

TEST_F(AppFlow, MemoryWarningIsHandledAtTheNextPass) {
    game(withResult("None"));
    RunResult r = gamerun(base({"--at", "5:memory-warning", "--frames", "10", scripts.string()}));
    EXPECT_EQ(1u, r.count("Engine: !!!ReceiveMemoryWarning")) << r.out;
}

TEST_F(AppFlow, TheDemoRunsThroughTheInstallationToItsOwnEnd) {
    fs::path demo = fs::path(LIBGAME_BINARY_DIR) / "examples/demo/package/assets";
    if (!fs::exists(demo / "Script/Script.pkg")) GTEST_SKIP() << "the demo's Script.pkg is not built";
    std::vector<std::string> args = {"--assets", demo.string(), "--copy-after-frames", "2",
                                     "--frames", "2000",        "--expect-end"};
#ifdef LIBGAME_EMULATED_WINDOW
    // Under the emulator softpipe takes seconds to draw a full frame; the checks are about the log.
    args.insert(args.begin(), {"--size", LIBGAME_EMULATED_WINDOW});
#endif
    RunResult r = gamerun(base(args));
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(r.has("app version is newer, copy Resources...")) << r.out;
    EXPECT_TRUE(r.has("demo: init")) << r.out;
    EXPECT_TRUE(r.has("demo: done after")) << r.out;
    EXPECT_TRUE(r.has("demo: PurgeEngineVariable")) << r.out;
    EXPECT_FALSE(r.has("Error:")) << r.out;
}

TEST_F(AppFlow, HostEventsBeforeTheScriptWorldStartedAreHarmless) {
    writePng(assets / "Splash.png", 8, 8);
    game(withResult("None"), "import EDebug\nEDebug.Print('init ran')\n");
    // Pause and resume while installing (no interpreter yet), then the scripts start as usual.
    RunResult paused = gamerun(base({"--assets", assets.string(), "--copy-after-frames", "2", "--at", "3:pause", "--at",
                                     "8:resume", "--frames", "300", scripts.string()}));
    EXPECT_EQ(0, paused.status) << paused.out;
    EXPECT_TRUE(paused.has("init ran")) << paused.out;
    EXPECT_GT(paused.count("loop "), 10u) << paused.out;
    // A restart while installing drops the installation scene; nothing starts, nothing breaks.
    RunResult restarted = gamerun(
        base({"--assets", assets.string(), "--at", "3:restart", "--frames", "300", "--expect-end", scripts.string()}));
    EXPECT_EQ(3, restarted.status) << restarted.out;
    EXPECT_FALSE(restarted.has("init ran")) << restarted.out;
}

TEST_F(AppFlow, TheRecoveryScreenCoversTheGameUntilItsSceneReturns) {
    writePng(assets / "Default.png", 1136, 640, 0x2040a0);
    writePng(assets / "ProgressBar_bg.png", 400, 8, 0x404040);
    writePng(assets / "ProgressBar.png", 400, 6, 0x30d060);
    writePng(work / "game.png", 1136, 640, 0xa03020);
    for (int i = 0; i < 40; ++i) writePng(work / ("t" + std::to_string(i) + ".png"), 2, 2);
    fs::path during = root / "during.png", after = root / "after.png";
    writeFile(root / "recover.py", R"PY(import sys, EObject, gamerun
scene = EObject.CScene()
keep = []
for name in ["game.png"] + ["t%d.png" % i for i in range(40)]:
    s = EObject.CSprite.CreateWithFile(name)
    s.SetPos(568, 320)
    scene.AddChild(s)
    keep.append(s)
EObject.CDirector.GetInstance().ReplaceScene(scene)
gamerun.frame(3)
gamerun.lose_context()
gamerun.frame(1)
assert gamerun.screenshot(sys.argv[1])
gamerun.frame(8)
assert gamerun.screenshot(sys.argv[2])
)PY");
    RunResult r = gamerun(base(
        {"--assets", assets.string(), "--script", (root / "recover.py").string(), during.string(), after.string()}));
    ASSERT_EQ(0, r.status) << r.out;
    Picture pic;
    ASSERT_TRUE(pic.load(during));
    EXPECT_EQ(0x2040a0u, pic.at(300, 320));       // the recovery screen's launch image over the game
    EXPECT_EQ(0x30d060u, pic.at(568 - 190, 37));  // its bar, filled from the left by 12 of 41 textures,
    EXPECT_EQ(0x404040u, pic.at(568 + 100, 37));  // not yet past the middle of its background
    ASSERT_TRUE(pic.load(after));
    EXPECT_EQ(0xa03020u, pic.at(300, 320));  // the game's own scene again
}
