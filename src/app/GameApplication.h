// GameApplication: the program's application object and the door the host's natives walk through.
//
// How to use (the platform layer's natives):
//   JNI_OnLoad            -> GameApp_Create()
//   nativeSetResourcePaths-> GameApp_SetResourceRoot(root) / GameApp_SetHomeDirectory(home)
//   nativeInit(w, h)      -> GameApp_RendererInit(w, h)   first call: GL view "Android app", run;
//                                                         later calls: lost-context re-init
//   nativeRender          -> GameApp_Render()             one director main-loop pass
//   nativeOnPause/Resume  -> GameApp_OnPause() / GameApp_OnResume()
//   nativeRestartGame     -> GameApp_Restart()
//   nativeExecuteBackgroundLoop -> GameApp_ExecuteBackgroundLoop()
//   nativeCopyAssetsComplete    -> GameApp_CopyAssetsComplete()   (any thread; queued)
//   nativeTerminateGame(flag)   -> GameApp_TerminateGame(flag)    (any thread; queued)
//   nativeAppMemoryWarning      -> GameApp_MemoryWarning()
//   nativeLogToEngine(text)     -> GameApp_LogToEngine(text)
// Everything except the two "any thread" calls runs on the main (GL) thread.
//
// The application keeps one number of its own, the time accumulated since start or since the
// last restart; every frame it hands that to the script's main.Loop (Loop below).
//
// [SECTION] engine lifecycle hooks
// [SECTION] the script world
// [SECTION] the process-wide instance
// [SECTION] entry points for the host's natives
#pragma once
#include <cstdint>
#include <string>

#include "platform/Application.h"

class GameApplication : public engine::Application {
public:
    GameApplication();
    ~GameApplication() override;  // shuts the audio engine down

    // [SECTION] engine lifecycle hooks
    void initGLContextAttrs() override;             // RGBA8888, depth 24, stencil 8
    bool applicationDidFinishLaunching() override;  // StartDefaultScene
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationDidReceiveMemoryWarning() override;
    void applicationWillTerminate() override;   // will-terminate hook with false
    void applicationUpdate(float dt) override;  // elapsed += dt; Loop(elapsed)
    void applicationRestart() override;         // elapsed = 0; AppRestart
    uint8_t applicationBackgroundFetch() override;
    void applicationPrepareRestart() override;  // asks the host to restart

    float getElapsed() const { return m_elapsed; }

    // [SECTION] the script world
    static void Loop(float elapsed);  // one script frame: main.Loop(elapsed)
    static void AppRestart();         // tear the script world down, reboot it next pass
    static void AppEnd();             // release the script world and finalise the interpreter
    static void StartDefaultScene();  // design resolution + the installation scene
    static void StartAfterCopy();     // installation over: boot the scripts

private:
    float m_elapsed = 0;  // seconds since start or the last restart
};

// ---------------------------------------------------------------------------------------------
// [SECTION] the process-wide instance
void GameApp_Create();  // a new instance; an older one is destroyed after
void GameApp_Destroy();
GameApplication* GameApp_Get();  // null before GameApp_Create

// ---------------------------------------------------------------------------------------------
// [SECTION] entry points for the host's natives
void GameApp_SetResourceRoot(const std::string& resourceRoot);  // also script path = root+"Script"
void GameApp_SetHomeDirectory(const std::string& homeDir);
void GameApp_RendererInit(int width, int height);
void GameApp_Render();
void GameApp_OnPause();
void GameApp_OnResume();
void GameApp_Restart();
void GameApp_ExecuteBackgroundLoop();
void GameApp_CopyAssetsComplete();
void GameApp_TerminateGame(int flag);
void GameApp_MemoryWarning();
void GameApp_LogToEngine(const std::string& text);

// The renderer re-initialisation after a lost GL context (the second and later nativeInit).
void GameApp_ReinitRenderer();

// What the launch event runs in place of the installation screen (runners and tests that start
// the script world at once); null restores the installation screen.
void GameApp_SetLaunchHandler(void (*handler)());

// Rewrites the "Version=" lines of an existing version file; never adds the key.
void WriteVersionKey(const std::string& path, std::string& value);
