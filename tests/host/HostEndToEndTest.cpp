// End to end through the desktop Java host: java runs com.game.Launcher, which loads libgame.so,
// installs a package into an empty work folder and drives frames until the library ends the
// process. Each case checks the exit status, the files installed, the engine log (the host's
// stderr) and the program log ("Engine.log" in the work folder).
//
// Every native the host registers is called at least once across these cases (start-up, frames,
// the copy's completion, pause/resume, background frames, memory warning, engine log, terminate
// with and without ending, a lost context, the frame read-back): a native whose Java declaration
// does not match the library's makes the host fail with a non-zero status.
//
// [SECTION] fixture: the host run
// [SECTION] installation and lifecycle
// [SECTION] recovery, restart and end
// [SECTION] services through the bridge
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RunProcess.h"
#include "TestFiles.h"

extern char** environ;
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: the host run

namespace {

using testsupport::readFile;
using testsupport::writeFile;

struct HostRun {
    int status = -1;        // exit status, or -1 when killed / not started
    std::string output;     // the host's stdout and stderr: the engine log is on stderr
    std::string engineLog;  // the work folder's program log, Engine.log (script prints, errors)
    std::string all() const { return output + engineLog; }
};

class HostEndToEnd : public ::testing::Test {
protected:
    fs::path root, package, work;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() / ("host_e2e_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(root);
        package = root / "package";
        work = root / "work";
        writeFile(package / "project.properties", "app_name=E2E\ninstall_title=E2E installing\nversion=1\n");
        writeFile(package / "assets/Config/update.ini", "Version=1.0.0\r\nOther=x\r\n");
        writeFile(package / "assets/Config/id.ad", "e2e-identity");
        writeFile(package / "assets/Data/payload.bin", std::string(300000, '\x5a'));
        // The installation screen's images: with a splash, installation lasts its 3 seconds.
        for (const char* image : {"Default.png", "Splash.png", "NoticeBG.png", "ProgressBar_bg.png", "ProgressBar.png"})
            fs::copy_file(fs::path(LIBGAME_HOST_SAMPLE_PACKAGE) / "assets" / image, package / "assets" / image);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }

    // termWhen not empty: the system asks the host to finish (SIGTERM) once that file exists.
    HostRun launch(std::vector<std::string> extra, int timeoutSeconds = 60, const fs::path& termWhen = {}) {
        std::vector<std::string> args = {
            LIBGAME_JAVA, "-Xcheck:jni",    "-cp",    LIBGAME_HOST_JAR, "com.game.Launcher", "--lib", LIBGAME_LIBRARY,
            "--package",  package.string(), "--work", work.string(),    "--max-frames",      "3000"};
        args.insert(args.end(), extra.begin(), extra.end());
        fs::create_directories(root);
        fs::path out = root / "host-output.txt";

        HostRun r;
        bool termSent = false;
        testsupport::FileRun run = testsupport::runToFile(
            args, testsupport::javaEnvironment({"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}), out.string(),
            timeoutSeconds, [&](pid_t pid) {
                if (!termWhen.empty() && !termSent && fs::exists(termWhen)) {
                    kill(pid, SIGTERM);
                    termSent = true;
                }
            });
        if (!run.started) {
            ADD_FAILURE() << "cannot start " << args[0];
            return r;
        }
        if (run.timedOut) ADD_FAILURE() << "the host did not end within " << timeoutSeconds << " s";
        r.status = run.status;
        r.output = readFile(out);
        r.engineLog = readFile(work / "Engine.log");
        return r;
    }
};

#define EXPECT_HAS(text, what) EXPECT_NE((text).find(what), std::string::npos) << "missing: " << (what)
#define ASSERT_HAS(text, what) ASSERT_NE((text).find(what), std::string::npos) << "missing: " << (what)
#define EXPECT_HASNT(text, what) EXPECT_EQ((text).find(what), std::string::npos) << "unexpected: " << (what)

bool isPng(const fs::path& p) {
    std::string head = readFile(p).substr(0, 8);
    return head == std::string("\x89PNG\r\n\x1a\n", 8);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] installation and lifecycle

// From an empty work folder: the installer decides on a copy by version, the host copies on its
// thread and reports completion, and another thread ends the game; the process exits cleanly.
// What the tests give java replaces what they inherit: a setting already in the environment (an
// ASAN_OPTIONS of the caller's, say) would otherwise win, as the first of two entries does.
TEST(JavaEnvironment, GivenSettingsReplaceInheritedOnes) {
    struct Saved {
        std::string name, value;
        bool set;
        explicit Saved(const char* n) : name(n), value(getenv(n) ? getenv(n) : ""), set(getenv(n) != nullptr) {}
        ~Saved() { set ? setenv(name.c_str(), value.c_str(), 1) : unsetenv(name.c_str()); }
    } video("SDL_VIDEODRIVER"), asan("ASAN_OPTIONS");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
    std::vector<std::string> env = testsupport::javaEnvironment({"SDL_VIDEODRIVER=offscreen"});
    auto all = [&env](const std::string& name) {
        std::vector<std::string> found;
        for (const std::string& kv : env)
            if (kv.compare(0, name.size() + 1, name + "=") == 0) found.push_back(kv);
        return found;
    };
    EXPECT_EQ(std::vector<std::string>{"SDL_VIDEODRIVER=offscreen"}, all("SDL_VIDEODRIVER"));
#ifdef __SANITIZE_ADDRESS__
    EXPECT_EQ(std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1"},
              all("ASAN_OPTIONS"));
    EXPECT_EQ(1u, all("LD_PRELOAD").size());
#else
    EXPECT_EQ(std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=1"}, all("ASAN_OPTIONS"));
#endif
    EXPECT_FALSE(all("PATH").empty());
}

TEST_F(HostEndToEnd, FirstStartInstallsAndEndsCleanly) {
    HostRun r = launch({"--terminate-at", "260", "--screenshot", (root / "shot.png").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_HAS(r.all(), "app version is newer, copy Resources...");
    EXPECT_EQ(readFile(work / "Config/update.ini"), "Version=1.0.0\r\nOther=x\r\n");
    EXPECT_EQ(fs::file_size(work / "Data/payload.bin"), 300000u);
    EXPECT_TRUE(fs::exists(work / ".host_assets"));
    EXPECT_TRUE(isPng(root / "shot.png")) << r.output;
    // Every native of the host found its library function by signature.
    EXPECT_HASNT(r.all(), "cannot register native");
    EXPECT_HASNT(r.all(), "its natives are not registered");
}

// A second start on an installed work folder copies nothing: same version, same identity, and
// the host's own judgement (its stamp) agrees.
TEST_F(HostEndToEnd, SecondStartCopiesNothing) {
    HostRun first = launch({"--terminate-at", "60"});
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_HAS(first.all(), "app version is newer, copy Resources...");
    fs::remove(work / "Data/payload.bin");  // a copy would bring it back
    HostRun second = launch({"--terminate-at", "60"});
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_HASNT(second.all(), "copy Resources");
    EXPECT_HASNT(second.all(), "copy it now");
    EXPECT_FALSE(fs::exists(work / "Data/payload.bin"));
}

// The host's judgement alone (versions and identity equal) still makes a copy.
TEST_F(HostEndToEnd, HostAsksForCopy) {
    HostRun first = launch({"--terminate-at", "60"});
    ASSERT_EQ(first.status, 0) << first.output;
    HostRun forced = launch({"--terminate-at", "60", "--force-copy"});
    ASSERT_EQ(forced.status, 0) << forced.output;
    EXPECT_HAS(forced.all(), "not exist Resources, copy it now...");
}

// The phone's lifecycle while the installation screen is up: a lost GL context while the copy
// runs (the installer is still copying at frame 2: the first progress step is 0.2 s away), which
// reloads at once; then pause, background frames, resume, memory warning, a host log line and a
// will-terminate notice that does not end the game.
TEST_F(HostEndToEnd, LifecycleNativesWhileInstalling) {
    HostRun r = launch({"--lost-context-at", "2", "--check-lifecycle-at", "20", "--terminate-at", "80", "--screenshot",
                        (root / "shot.png").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_HAS(r.all(), "Host: lifecycle check at frame 20");
    EXPECT_HAS(r.all(), "Engine: !!!ReceiveMemoryWarning");
    EXPECT_HAS(r.all(), "IsCopying reload directly");
    EXPECT_HASNT(r.all(), "start recover scene");
    EXPECT_HAS(r.all(), "Host: library DES matches the host's");
    EXPECT_HAS(r.all(), "Host: library counts 13 characters in \"host check \xE4\xB8\xAD\xE6\x96\x87\"");
    EXPECT_TRUE(isPng(root / "shot.png"));
}

// A package that cannot be installed ends the game with the installer's message and a failure
// status from the host.
TEST_F(HostEndToEnd, CopyThatCannotStartEndsTheGame) {
    fs::remove_all(package / "assets");
    HostRun r = launch({});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_HAS(r.all(), "install files failed! exit.");
}

// Options the host does not know are refused before anything is loaded.
TEST_F(HostEndToEnd, BadCommandLine) {
    HostRun r = launch({"--size", "12"});
    EXPECT_EQ(r.status, 2);
    EXPECT_HAS(r.output, "--size wants WxH");
    EXPECT_FALSE(fs::exists(work / "Engine.log"));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] recovery, restart and end

// A lost GL context once the installation is over (no splash: it ends at the first progress
// step) brings up the texture-recovery screen.
TEST_F(HostEndToEnd, LostContextAfterInstallationRecovers) {
    fs::remove(package / "assets/Splash.png");
    HostRun r = launch({"--lost-context-at", "60", "--terminate-at", "120"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_HAS(r.all(), "failed to open Splash image");
    EXPECT_HAS(r.all(), "start recover scene");
    EXPECT_HAS(r.all(), "Start Recover");
    EXPECT_HASNT(r.all(), "IsCopying reload directly");
}

// The host's restart request reaches the library on the GL thread between frames, during the
// installation screen too; the game then goes on until it is ended.
TEST_F(HostEndToEnd, RestartRequestFromTheHost) {
    HostRun r = launch({"--restart-at", "30", "--terminate-at", "90"});
    EXPECT_EQ(r.status, 0) << r.output;
}

#ifdef LIBGAME_HOST_TEST_SCRIPTPKG
// The whole life from an empty work folder: installation, the script world with the paths the
// host set, a restart the scripts ask the host for, and the end main.Loop asks for, which runs
// main.PurgeEngineVariable and has the host terminate the process.
TEST_F(HostEndToEnd, ScriptsRestartThroughTheHostAndEndTheGame) {
    fs::create_directories(package / "assets/Script");
    fs::copy_file(LIBGAME_HOST_TEST_SCRIPTPKG, package / "assets/Script/Script.pkg");
    fs::remove(package / "assets/Splash.png");  // scripts start as soon as the copy is done
    fs::path home = root / "home";
    HostRun r = launch({"--home", home.string(), "--screenshot", (root / "shot.png").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string& log = r.engineLog;  // script prints go to the program log
    EXPECT_HAS(log, "host-test: init");
    EXPECT_HAS(log, "host-test: Start 1");
    EXPECT_HAS(log, "host-test: work path " + work.string() + "/");
    EXPECT_HAS(log, "host-test: script path " + work.string() + "/Script");
    EXPECT_HAS(log, "host-test: home " + home.string());
    EXPECT_HAS(log, "host-test: RestartGame");
    EXPECT_HAS(log, "host-test: Start 2");
    EXPECT_HAS(log, "host-test: done");
    EXPECT_HAS(log, "host-test: PurgeEngineVariable");
    // In that order, each once.
    size_t a = log.find("Start 1"), b = log.find("RestartGame"), c = log.find("Start 2"), d = log.find("done"),
           e = log.find("PurgeEngineVariable");
    EXPECT_TRUE(a < b && b < c && c < d && d < e) << log;
    EXPECT_EQ(log.find("Start 3"), std::string::npos);
    EXPECT_TRUE(fs::exists(work / "Script/Script.pkg"));
    EXPECT_TRUE(isPng(root / "shot.png"));
    EXPECT_HASNT(r.all(), "Traceback");
}
#endif

// A copy that breaks off (a file's place in the work folder is taken by a folder) ends the game
// with a failure status, and the work folder is not stamped as installed: the next start copies.
TEST_F(HostEndToEnd, CopyThatBreaksOffEndsTheGameUnstamped) {
    writeFile(work / "Data/payload.bin/blocker", "x");
    HostRun r = launch({});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_HAS(r.all(), "Host: copying the package's assets failed");
    EXPECT_FALSE(fs::exists(work / ".host_assets"));
    EXPECT_FALSE(fs::exists(work / "Data/payload.bin.part"));
}

// A library that cannot be loaded is the host's own failure.
TEST_F(HostEndToEnd, MissingLibrary) {
    std::vector<std::string> args = {"--lib", (root / "no-such-libgame.so").string()};
    HostRun r = launch(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_HAS(r.output, "no-such-libgame.so");
}

// The system finishing the host (SIGTERM) ends the game through its own end path: the frame
// loop stops in order and the last frame is kept.
TEST_F(HostEndToEnd, SystemFinishEndsTheGameInOrder) {
    // Once the copy is done the frame loop is surely running.
    HostRun r = launch({"--screenshot", (root / "shot.png").string()}, 60, work / ".host_assets");
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.output;
    EXPECT_TRUE(isPng(root / "shot.png")) << r.output;
    EXPECT_HAS(r.output, "Host: screenshot");
}

#ifdef LIBGAME_HOST_TEST_SCRIPTPKG
// The phone's lifecycle while the scripts run: pause hands the interpreter lock back, background
// frames take it and run main.Loop, resume takes it again; a lost context brings the recovery
// screen over the game. The game then goes on to its own end.
TEST_F(HostEndToEnd, LifecycleWhileTheScriptsRun) {
    fs::create_directories(package / "assets/Script");
    fs::copy_file(LIBGAME_HOST_TEST_SCRIPTPKG, package / "assets/Script/Script.pkg");
    fs::remove(package / "assets/Splash.png");
    HostRun r = launch({"--check-lifecycle-at", "25", "--lost-context-at", "28"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_HAS(r.engineLog, "host-test: Start 1");
    EXPECT_HAS(r.all(), "Host: lifecycle check at frame 25");
    EXPECT_HAS(r.all(), "start recover scene");
    EXPECT_HAS(r.engineLog, "host-test: done");
    EXPECT_HAS(r.engineLog, "host-test: PurgeEngineVariable");
}
#endif

#ifdef LIBGAME_HOST_BRIDGE_SCRIPTPKG

// ---------------------------------------------------------------------------------------------
// [SECTION] services through the bridge

namespace {

// The download tests' file server (tools/fileserver) on a free port, stopped with the test.
class FileServer {
public:
    explicit FileServer(const fs::path& root) {
        fs::path out = root.parent_path() / "fileserver-output.txt";
        std::vector<std::string> args = {"/usr/bin/python3", LIBGAME_FILESERVER, "--root", root.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int rc = posix_spawn(&m_pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            m_pid = -1;
            return;
        }
        for (int i = 0; i < 200 && m_port == 0; ++i) {
            std::string text = readFile(out);
            size_t at = text.find("listening on ");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                m_port = std::atoi(text.c_str() + at + 13);
            else std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    ~FileServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace

// Every device service through ESys with the desktop host, and every answer native from Java
// under -Xcheck:jni: alerts answered by the configured button, the photo picker, the unique
// identifier, the in-app browser's close, queued downloads against a local file server (one
// good file, a 404, a name that climbs out of the work folder, a cut connection, a server slower
// than the time-out), unzipping, the stand-in SDK's answers, notifications, a key, a URL from
// another app, the battery; and the host's hostile calls (null and broken texts, huge texts,
// ids nobody asked for, the wrong thread, before the first frame and after the end).
TEST_F(HostEndToEnd, EveryServiceAndAnswerThroughTheBridge) {
    fs::path www = root / "www";
    writeFile(www / "dl/a.txt", "alpha\n");
    writeFile(www / "dl/b.bin", std::string(200000, 'b'));
    writeFile(www / "dl/c.txt", "gamma\n");
    writeFile(www / "page.html", "<html></html>");
    std::string r256;
    for (int i = 0; i < 256000; ++i) r256 += static_cast<char>(i & 0xFF);
    writeFile(www / "dl/r.bin", r256);
    writeFile(root / "escape.txt.sentinel", "");
    FileServer server(www);
    ASSERT_GT(server.port(), 0) << "the file server did not start";

    writeFile(package / "project.properties", "app_name=Bridge\nversion=2.5\npackage=com.example.bridge\n");
    fs::create_directories(package / "assets/Script");
    fs::copy_file(LIBGAME_HOST_BRIDGE_SCRIPTPKG, package / "assets/Script/Script.pkg");
    fs::remove(package / "assets/Splash.png");
    fs::path photo = root / "photo.png";
    fs::copy_file(fs::path(LIBGAME_HOST_SAMPLE_PACKAGE) / "assets/Default.png", photo);
    fs::create_directories(www / "ph");
    fs::copy_file(photo, www / "ph/hero_x.png");

    std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    setenv("BRIDGE_BASE", base.c_str(), 1);
    setenv("BRIDGE_WORK", (work.string() + "/").c_str(), 1);
    setenv("BRIDGE_PHOTO", photo.c_str(), 1);
    HostRun r = launch(
        {"--max-frames", "100000", "--alert-button", "1", "--photo", photo.string(), "--sdk", "succeed",
         "--download-timeout", "1500", "--check-natives-on-setting", "4242", "--image-base", base, "--early-natives"},
        120);
    unsetenv("BRIDGE_BASE");
    unsetenv("BRIDGE_WORK");
    unsetenv("BRIDGE_PHOTO");
    ASSERT_EQ(r.status, 0) << r.output << r.engineLog;
    EXPECT_HAS(r.engineLog, "bridge: done 0 failures");
    EXPECT_HASNT(r.engineLog, "bridge: FAIL");
    // -Xcheck:jni: no warning from a native of ours (the JDK's own font and process natives
    // have some of their own; those name a java.* method first).
    for (size_t at = r.output.find("WARNING"); at != std::string::npos; at = r.output.find("WARNING", at + 1)) {
        size_t frame = r.output.find("\tat ", at);
        std::string first =
            frame == std::string::npos ? "" : r.output.substr(frame, r.output.find('\n', frame) - frame);
        EXPECT_EQ(first.find("com.game."), std::string::npos) << r.output.substr(at, 300);
    }
    EXPECT_HASNT(r.all(), "cannot register native");
    EXPECT_HASNT(r.all(), "Traceback");
    // Every host method the services call exists with their signature: the one lookup that fails
    // is the script's deliberate call of an SDK function the host lacks.
    testsupport::RunResult found{0, r.all()};
    EXPECT_EQ(found.count("Failed to find static method id"), found.count("GameActivity.noSuchSDKFunction"));
    EXPECT_EQ(found.count("GameActivity.noSuchSDKFunction"), 1u);
    EXPECT_HASNT(r.all(), "Failed to find class");
    EXPECT_HAS(r.all(), "Host: all 1 notifications cancelled");
    EXPECT_HAS(r.all(), "Host: SDK exit");
    EXPECT_HAS(r.all(), "Host: alert \"Title\": Message [OK, Cancel, Later]");
    EXPECT_HAS(r.all(), "Host: message box \"\": hello from the bridge");
    EXPECT_HAS(r.all(), "Host: notification");
    EXPECT_HAS(r.all(), "delivered: \"Bridge\" it is time");
    EXPECT_HAS(r.all(), "cancelled");
    EXPECT_HAS(r.all(), "Host: keep screen on true");
    EXPECT_HAS(r.all(), "Host: native checks before the first frame done");
    EXPECT_HAS(r.all(), "Host: native checks done");
    EXPECT_HAS(r.all(), "Host: native checks after the end done");
    EXPECT_HAS(r.all(), "Host: open URL by another app -> 7");
    EXPECT_HAS(r.all(), "Host: unknown key -> false");
    EXPECT_HAS(r.all(), "Host: download refused: ../escape.txt");
    EXPECT_HAS(r.all(), "/ph/hero_x.png (hero)");  // the placeholder's request, marked as a hero's
    EXPECT_EQ(readFile(work / "dl/a.txt"), "alpha\n");
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
    EXPECT_FALSE(fs::exists(work / "cut/dl/b.bin"));
    EXPECT_FALSE(fs::exists(work / "slow/4/dl/c.txt"));
}
#endif
