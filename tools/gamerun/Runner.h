// Runner: what the parts of gamerun share. main.cpp starts the application as the host would and
// runs the frames; Options.cpp reads the command line; Frames.cpp gives one frame with the host's
// scheduled events; Installer.cpp is the host's side of the installer; RunModule.cpp is the
// `gamerun` script module; Watch.cpp restarts the script world when a script file changes.
//
// [SECTION] Options.cpp
// [SECTION] Frames.cpp
// [SECTION] Installer.cpp
// [SECTION] RunModule.cpp
// [SECTION] Watch.cpp
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <utility>
#include <vector>

struct InstallerHost;
namespace engine {
class LogCapture;
}

namespace runner {

struct Event {
    long frame;        // the frame before which it happens
    bool fromScript;   // counted from the script world's start (--at script+N:EVENT)
    std::string name;  // pause, resume, restart, ...
};

struct Options {
    std::string path, work, assets, script, screenshot;
    std::vector<std::string> scriptArgs;
    long frames = 0;
    long copyAfterFrames = 0;
    bool expectEnd = false, realtime = false, quiet = false, copyFail = false, watch = false;
    std::vector<Event> events;  // --at
    double dt = 1.0 / 60;
    int width = 1136, height = 640;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] Options.cpp
extern const char kUsage[];
Options& options();
bool parseArgs(int argc, char** argv);
bool isDir(const std::string& p);
bool isFile(const std::string& p);
std::string absolute(const std::string& p);
std::string makeTempDir(const char* what);  // removed by removeTempDirs
void removeTempDirs();
// The folder that holds "Script.pkg" for PATH; "" when PATH is not usable.
std::string scriptPathFor(const std::string& path);

// ---------------------------------------------------------------------------------------------
// [SECTION] Frames.cpp
void runFrame();              // the host's events of this frame, then one frame
long framesRun();             // frames the main loop has run
void setScriptMode(bool on);  // --script: the script drives the frames
bool scriptMode();
bool directorAlive();
bool saveScreenshot(const std::string& path);
void flushPythonStdio();
void applyDelta();

// ---------------------------------------------------------------------------------------------
// [SECTION] Installer.cpp
const InstallerHost* installerHost();
bool copyStarted();
bool copyDone();        // a held-back copy has finished
void reportHeldCopy();  // GameApp_CopyAssetsComplete for a held-back copy, once

// ---------------------------------------------------------------------------------------------
// [SECTION] RunModule.cpp
PyObject* initRunModule();
void setLogCapture(engine::LogCapture* log);  // what gamerun.log() reads

// ---------------------------------------------------------------------------------------------
// [SECTION] Watch.cpp
// --watch: the scripts' source folder, checked once per frame; a changed .py file restarts the
// script world (ESys.RestartGame's path) and says what was reloaded. No-op without --watch.
bool watchStart(const std::string& sourceFolder);
void watchPoll();

}  // namespace runner
