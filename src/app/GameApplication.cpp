// GameApplication: lifecycle, the script frame, restart and end, and the native entry points.
//
// [SECTION] the process-wide instance
// [SECTION] lifecycle hooks
// [SECTION] script world (Loop, AppRestart, AppEnd, StartDefaultScene, StartAfterCopy)
// [SECTION] entry points for the host's natives
#include "app/GameApplication.h"

#include <atomic>

#include "2d/Scene.h"
#include "app/AppVisuals.h"
#include "app/CopyResLayer.h"
#include "app/RecoverLayer.h"
#include "audio/SimpleAudioEngine.h"
#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "device/HostAnswers.h"
#include "hostcalls/HostCalls.h"
#include "modules/ProgramModules.h"
#include "pack/PackFileApi.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/GLViewImpl.h"
#include "script/ScriptBoot.h"

using engine::Director;
using engine::FileUtils;

namespace {
// The entry points below test this for null, because a native can arrive while no application
// object exists; GameApp_RendererInit creates one in that case.
GameApplication* s_application = nullptr;  // owned
// Without a Java host nobody answers the restart request; the next render pass does.
bool s_hostlessRestartPending = false;
void (*s_launchHandler)() = nullptr;

// Looks the director up without calling getInstance when there is none, so a late pause, resume or
// memory warning becomes a no-op.
Director* director() { return Director::hasInstance() ? Director::getInstance() : nullptr; }

// A view with sizes only: what the director gets when no windowing view is built in.
class HeadlessGLView : public engine::GLView {
public:
    // The view is autoreleased, so whoever receives it must take ownership before the pool is next
    // cleared.
    static HeadlessGLView* create(const std::string& name, float w, float h) {
        auto* v = new HeadlessGLView();
        v->setViewName(name);
        v->setFrameSize(w, h);
        v->autorelease();
        return v;
    }
    // Answers true although there is no surface, so callers that wait for a ready view are not
    // held up.
    bool isOpenGLReady() override { return true; }
};

// Tries the windowing view first and falls back when it yields null, so the director gets a view
// with the given frame size either way.
engine::GLView* createGLView(const std::string& name, int w, int h) {
    if (engine::GLView* v = engine::GLViewImpl::create(name, static_cast<float>(w), static_cast<float>(h))) return v;
    engine::log("GLViewImpl failed; running without a GL surface");
    return HeadlessGLView::create(name, static_cast<float>(w), static_cast<float>(h));
}

// The director's end path: the script's own clean-up, then the loop function goes.
void onDirectorEnd() { Python::EndScriptWorld(); }

// Called first thing at launch, so both handlers are in place before the launch handler or the
// default scene can cause an end or a restart.
void installDirectorHandlers(Director* d) {
    d->setEndHandler(onDirectorEnd);
    // AppRestart only tears down and asks the director to restart; the scripts boot again when the
    // director runs this handler.
    d->setRestartHandler([] { StartCommon(); });
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] the process-wide instance

void GameApp_Create() {
    // The new object is published before the old one is deleted, so s_application never names a
    // deleted object, even while the old destructor ends the audio engine.
    GameApplication* old = s_application;
    s_application = new GameApplication();
    delete old;
}

void GameApp_Destroy() {
    delete s_application;
    s_application = nullptr;
}

GameApplication* GameApp_Get() { return s_application; }

void GameApp_SetLaunchHandler(void (*handler)()) { s_launchHandler = handler; }

GameApplication::GameApplication() {}

GameApplication::~GameApplication() {
    // The audio engine is the engine's; it shuts down with the application object.
    engine::SimpleAudioEngine::end();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] lifecycle hooks

void GameApplication::initGLContextAttrs() {
    // Attributes count only for a context made afterwards, which is why GameApp_RendererInit calls
    // this just ahead of createGLView.
    engine::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    engine::Application::setGLContextAttrs(attrs);
}

bool GameApplication::applicationDidFinishLaunching() {
    installDirectorHandlers(Director::getInstance());
    if (s_launchHandler) s_launchHandler();
    else StartDefaultScene();
    return true;
}

void GameApplication::applicationDidEnterBackground() {
    if (Director* d = director()) {
        d->applicationDidEnterBackground();
        d->stopAnimation();
    }
    if (engine::SimpleAudioEngine::hasInstance()) {  // nothing sounds before the first use
        engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
        audio->pauseBackgroundMusic();
        audio->pauseAllEffects();
    }
}

void GameApplication::applicationWillEnterForeground() {
    if (Director* d = director()) {
        d->applicationWillEnterForeground();
        d->startAnimation();
    }
    if (engine::SimpleAudioEngine::hasInstance()) {  // nothing sounds before the first use
        engine::SimpleAudioEngine* audio = engine::SimpleAudioEngine::getInstance();
        audio->resumeBackgroundMusic();
        audio->resumeAllEffects();
    }
}

void GameApplication::applicationDidReceiveMemoryWarning() {
    if (Director* d = director()) d->applicationDidReceiveMemoryWarning();
}

void GameApplication::applicationWillTerminate() {
    // False is the same keep flag that GameApp_TerminateGame passes: the game is not to be kept.
    if (Director* d = director()) d->applicationWillTerminate(false);
}

void GameApplication::applicationUpdate(float dt) {
    // Scripts receive the running total, not the step: updates of 0.5 and 0.25 after a restart
    // give Loop 0.5 and then 0.75.
    m_elapsed += dt;
    Loop(m_elapsed);
}

void GameApplication::applicationRestart() {
    // Cleared before the teardown, so the rebooted scripts count their first frame from zero.
    m_elapsed = 0;
    AppRestart();
}

uint8_t GameApplication::applicationBackgroundFetch() {
    Director* d = director();
    return d ? d->applicationBackgroundFetch() : 0;
}

void GameApplication::applicationPrepareRestart() {
    // With a host, the request goes out and the restart returns through GameApp_Restart. Without
    // one, the flag leaves it to the next GameApp_Render, so the script world is not torn down
    // inside this call, which a script may have made.
    if (isHostAvailableJNI()) restartGameJNI();
    else s_hostlessRestartPending = true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] script world

void GameApplication::Loop(float elapsed) {
    // A non-zero result of main.Loop ends the game.
    if (Python::RunLoopFunc(elapsed) != 0) {
        // The director's end handler then runs Python::EndScriptWorld.
        if (Director* d = director()) d->end();
    }
}

void GameApplication::AppRestart() {
    // Both paths and the stats switch are read before anything is torn down and put back after the
    // reset, so the restarted game works from the same directories.
    FileUtils* fu = FileUtils::getInstance();
    std::string workPath = fu->getAppWorkPath();
    std::string scriptPath = fu->getScriptPath();
    Director* d = director();
    bool displayStats = d && d->isDisplayStats();

    // Script objects go before the director is reset, so their clean-up still finds it in its
    // running state.
    Python::ReleaseScriptWorld();
    Python::RunRestartCleanup();

    if (d) d->reset();

    fu->setScriptPath(scriptPath);
    // An empty work path means none was set, so nothing is written back.
    if (!workPath.empty()) fu->setAppWorkPath(workPath);

    // The interpreter's home depends on the script path, so it is reopened only after that path
    // has been restored.
    Python::ReopenInterpreterHome(scriptPath);
    Python::ResetSearchPath();

    if (d) {
        // initCommon sets the director up afresh, so the GL defaults and the stats switch are
        // applied after it. restart comes last because it leads to the handler that boots the
        // scripts.
        d->initCommon();
        appvisual::RestoreGLDefaults();
        d->setDisplayStats(displayStats);
        d->restart();
    }
}

void GameApplication::AppEnd() {
    HostSlot_ClearAll();  // the host's late answers find empty slots, not dead objects
    // Script objects must be released while the interpreter still runs; after Finalize no Python
    // call may touch them.
    Python::ReleaseScriptWorld();
    Python::Finalize();
}

void GameApplication::StartDefaultScene() {
    Director* d = Director::getInstance();
    if (engine::GLView* view = d->getOpenGLView()) {
        const engine::Size& frame = view->getFrameSize();
        // A wide frame keeps the design height and lets the width follow the screen; a tall or
        // square one swaps the design sizes and keeps the width. A 1920 by 1080 frame takes the
        // first branch, 1080 by 1080 the second.
        if (frame.width > frame.height)
            view->setDesignResolutionSize(engine::kDesignWidth, engine::kDesignHeight,
                                          engine::ResolutionPolicy::FIXED_HEIGHT);
        else
            view->setDesignResolutionSize(engine::kDesignHeight, engine::kDesignWidth,
                                          engine::ResolutionPolicy::FIXED_WIDTH);
    }
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(CopyResLayer::create());
    d->runWithScene(scene);
}

void GameApplication::StartAfterCopy() {
    FileUtils* fu = FileUtils::getInstance();
    // The file source is switched before any part of the program starts, so AppInit and the
    // scripts already read the installed files.
    fu->setReadFromAppPackage(false);
    fu->resetAppWorkPath();
    Director* d = Director::getInstance();
    d->popSceneWithoutEnd();
    // Modules are registered ahead of Start, so the scripts can import them from their first line.
    RegisterProgramModules();
    AppInit();
    AppInitEx();
    d->setDisplayStats(true);
    Start();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] entry points for the host's natives

void GameApp_SetResourceRoot(const std::string& resourceRoot) {
    FileUtils* fu = FileUtils::getInstance();
    // The writable root is the app work path; the installer copies the package's assets there.
    fu->setAppWorkPath(resourceRoot);
    fu->setDefaultResourceRootPath(resourceRoot);
    // No separator is added, so the root must end in a slash: "/data/game/" gives
    // "/data/game/Script".
    fu->setScriptPath(resourceRoot + "Script");
}

void GameApp_SetHomeDirectory(const std::string& homeDir) { FileUtils::getInstance()->setHomeDirectory(homeDir); }

void GameApp_RendererInit(int width, int height) {
    if (!s_application) GameApp_Create();
    Director* d = Director::getInstance();
    // A missing view marks the first call. Later calls mean a new context for a running game; they
    // go to GameApp_ReinitRenderer and do not use width and height.
    if (!d->getOpenGLView()) {
        PF_InstallFileSource();
        engine::GLView::setEndHandler(&terminateProcessJNI);
        s_application->initGLContextAttrs();
        d->setOpenGLView(createGLView("Android app", width, height));
        s_application->run();
        return;
    }
    GameApp_ReinitRenderer();
}

void GameApp_ReinitRenderer() {
    Director* d = director();
    if (!d) return;
    // The pool is cleared before the queue is drained, so objects that the pool releases into the
    // queue are gone too before the renderer's resources are dropped.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    engine::DeletionQueue::instance().drain();
    appvisual::ReleaseRendererResources();
    d->getEventDispatcher()->dispatchCustomEvent("event_renderer_recreated");
    appvisual::RestoreGLDefaults();
    // A recovery in progress starts its rebuild over instead of stacking a second screen. During
    // installation the textures are reloaded at once and the recovered event is sent here, since
    // no recovery screen will send it.
    if (RecoverLayer::s_RecoverLayer && RecoverLayer::s_RecoverLayer->isRecovering()) {
        engine::log("recovering restart it again");
        RecoverLayer::s_RecoverLayer->restartRecover();
    } else if (RecoverLayer::s_bIsCopying) {
        engine::log("IsCopying reload directly");
        appvisual::ReloadAllTextures();
        d->getEventDispatcher()->dispatchCustomEvent(engine::kEventTexturesRecovered);
    } else {
        StartRecoverScene();
    }
}

void GameApp_Render() {
    if (s_hostlessRestartPending && s_application) {
        // Cleared before the restart, so a request made while restarting survives for the next
        // pass.
        s_hostlessRestartPending = false;
        s_application->applicationRestart();
    }
    if (Director* d = director()) d->mainLoop();
}

void GameApp_OnPause() {
    Director* d = director();
    if (!d) return;
    if (d->getOpenGLView()) {
        if (s_application) s_application->applicationDidEnterBackground();
        d->getEventDispatcher()->dispatchCustomEvent("event_come_to_background");
    }
    // Comes after the pause events, so script listeners run before the interpreter lock is dealt
    // with; GameApp_OnResume mirrors this by calling OnResumeGIL first.
    Python::OnPauseGIL();
}

void GameApp_OnResume() {
    Director* d = director();
    if (!d) return;
    Python::OnResumeGIL();
    if (d->getOpenGLView()) {
        if (s_application) s_application->applicationWillEnterForeground();
        d->getEventDispatcher()->dispatchCustomEvent("event_come_to_foreground");
    }
}

void GameApp_Restart() {
    if (s_application) s_application->applicationRestart();
}

void GameApp_ExecuteBackgroundLoop() {
    Director* d = director();
    if (!d || RecoverLayer::s_RecoverLayer) return;
    // The result is kept because only a lock taken here may be given back.
    bool locked = Python::EnsureGIL();
    d->backgroundFrame();
    if (locked) Python::ReleaseGIL();
}

// The two calls from any thread queue their work and never reach for the director themselves.
void GameApp_CopyAssetsComplete() {
    Director::performInMainThread([] { g_bCopyAssetCompleted = true; });
}

void GameApp_TerminateGame(int flag) {
    // Only the low byte counts: 1 gives true, 256 gives false.
    bool keep = static_cast<unsigned char>(flag) != 0;
    Director::performInMainThread([keep] {
        // Looked up when the task runs, not when it is queued, because the director may be gone by
        // then.
        Director* dd = director();
        if (!dd) return;
        dd->applicationWillTerminate(keep);
        if (!keep) dd->end();
    });
}

void GameApp_MemoryWarning() {
    if (s_application) s_application->applicationDidReceiveMemoryWarning();
}

// Passing the text through "%s" prints percent signs in it as they stand instead of reading them
// as a format.
void GameApp_LogToEngine(const std::string& text) { engine::log("%s", text.c_str()); }
