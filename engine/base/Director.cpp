// Director: owns the scene stack, the scheduler, the action manager and the event dispatcher, and runs the frame
// and the main-loop pass in this order:; the interface and its contracts: Director.h.
//
// [SECTION] scenes
// [SECTION] frame and main loop
// [SECTION] end, restart, reset
// [SECTION] application hooks
// [SECTION] services
#include "base/Director.h"

#include <mutex>

#include "2d/ActionManager.h"
#include "2d/Scene.h"
#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/EventDispatcher.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "network/HttpClient.h"
#include "platform/Application.h"
#include "platform/GLView.h"

namespace engine {

namespace {
// Set by the constructor and cleared by the destructor. It has no lock, unlike s_mainQueue below,
// so it must be used from the main thread.
Director* s_director = nullptr;
// The running director's scheduler as other threads may reach it (performInMainThread).
std::mutex s_mainQueueMutex;
// Borrowed, not retained: the destructor has to null it under the mutex before it releases the
// scheduler.
Scheduler* s_mainQueue = nullptr;
}  // namespace

Director* Director::getInstance() {
    if (!s_director) s_director = new Director();
    return s_director;
}

bool Director::hasInstance() { return s_director != nullptr; }

// The lock is held across the hand-over as well as the test. Otherwise the destructor could
// release the scheduler between the two, and fn would be queued on a dead object.
bool Director::performInMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(s_mainQueueMutex);
    if (!s_mainQueue) return false;
    s_mainQueue->performFunctionInMainThread(std::move(fn));
    return true;
}

Director::Director() {
    // Set before the services are built, so a getInstance() call made during construction finds
    // this object instead of building a second director.
    s_director = this;
    DeletionQueue::instance().setEnabled(true);
    m_scheduler = new Scheduler();
    m_actionManager = new ActionManager();
    m_scheduler->scheduleUpdate(m_actionManager, Scheduler::PRIORITY_SYSTEM, false,
                                [am = m_actionManager](float dt) { am->update(dt); });
    m_eventDispatcher = new EventDispatcher();
    // Published last, once the services exist, so work from other threads cannot arrive at a
    // half-built director.
    std::lock_guard<std::mutex> lock(s_mainQueueMutex);
    s_mainQueue = m_scheduler;
}

Director::~Director() {
    {
        // From here on other threads' work is dropped: the scheduler goes with the director.
        std::lock_guard<std::mutex> lock(s_mainQueueMutex);
        if (s_mainQueue == m_scheduler) s_mainQueue = nullptr;
    }
    // Scenes and nodes go before the services. The queue is still enabled here, so those that
    // reach zero are deleted by the drain below, while the scheduler, action manager and
    // dispatcher are still there for their destructors.
    safeRelease(m_notificationNode);
    safeRelease(m_runningScene);
    safeRelease(m_nextScene);
    for (Scene* s : m_scenesStack) s->release();
    m_scenesStack.clear();
    m_scheduler->unscheduleAll();
    // Objects still queued die with the director; later releases delete at once.
    DeletionQueue::instance().drain();
    // Off before the services are released: no later pass of this director would drain them from
    // the queue.
    DeletionQueue::instance().setEnabled(false);
    safeRelease(m_eventDispatcher);
    safeRelease(m_actionManager);
    safeRelease(m_scheduler);
    safeRelease(m_glView);
    if (s_director == this) s_director = nullptr;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] scenes

void Director::runWithScene(Scene* scene) {
    if (!scene || m_runningScene) return;
    // Asked again before the first frame showed the first one: the last scene asked for runs.
    if (!m_scenesStack.empty()) {
        // This cannot bounce back and forth: replaceScene hands over to runWithScene only when the
        // stack is empty, and here it is not.
        replaceScene(scene);
        return;
    }
    pushScene(scene);
    startAnimation();
}

// Swaps the top of the stack at once, but the running scene stays up on its own reference until
// setNextScene runs in the next frame.
void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (!m_runningScene && m_scenesStack.empty()) {
        runWithScene(scene);
        return;
    }
    // Already waiting: going on would send cleanup to the very scene that is about to run.
    if (scene == m_nextScene) return;
    if (m_nextScene) {
        // The waiting scene loses its turn, so setNextScene will not see it; its exit and cleanup
        // have to happen here.
        if (m_nextScene->isRunning()) m_nextScene->onExit();
        m_nextScene->cleanup();
        safeRelease(m_nextScene);
    }
    m_sendCleanupToScene = true;
    // Retained before the old top is released, since both may be the same scene. A waiting scene
    // holds two references, one for the stack and one for m_nextScene.
    scene->retain();
    m_scenesStack.back()->release();
    m_scenesStack.back() = scene;
    m_nextScene = scene;
    m_nextScene->retain();
}

void Director::pushScene(Scene* scene) {
    if (!scene) return;
    // The scene being covered stays on the stack and may come back, so it exits without cleanup.
    // With A running, pushing B gives the stack A, B: A gets onExit but keeps its state.
    m_sendCleanupToScene = false;
    scene->retain();
    m_scenesStack.push_back(scene);
    safeRelease(m_nextScene);
    m_nextScene = scene;
    m_nextScene->retain();
}

void Director::popScene() {
    if (m_scenesStack.empty()) return;
    m_scenesStack.back()->release();
    m_scenesStack.pop_back();
    if (m_scenesStack.empty()) {
        // This just sets a flag. The running scene keeps its own reference and stays up until
        // mainLoop purges the director.
        end();
        return;
    }
    // The popped scene is still the running one and leaves in setNextScene, this time with cleanup
    // because it is no longer on the stack.
    m_sendCleanupToScene = true;
    safeRelease(m_nextScene);
    m_nextScene = m_scenesStack.back();
    m_nextScene->retain();
}

// Unwinds from the top. With A, B, C on the stack and C running, C is exited and cleaned, B is
// cleaned, and A becomes the next scene.
void Director::popToRootScene() {
    while (m_scenesStack.size() > 1) {
        Scene* top = m_scenesStack.back();
        if (top->isRunning()) {
            top->onExitTransitionDidStart();
            top->onExit();
        }
        top->cleanup();
        top->release();
        m_scenesStack.pop_back();
    }
    if (m_scenesStack.empty()) return;
    // The scenes above the root were cleaned in the loop. If the root was alone, it is both
    // running and next: it exits and enters again, and cleanup would strip a scene that stays in
    // use.
    m_sendCleanupToScene = false;
    safeRelease(m_nextScene);
    m_nextScene = m_scenesStack.back();
    m_nextScene->retain();
}

void Director::popSceneWithoutEnd() {
    if (m_scenesStack.empty()) return;
    m_scenesStack.back()->release();
    m_scenesStack.pop_back();
    if (!m_scenesStack.empty()) {
        m_sendCleanupToScene = true;
        safeRelease(m_nextScene);
        m_nextScene = m_scenesStack.back();
        m_nextScene->retain();
        return;
    }
    // The stack is empty: the old scene leaves now and nothing takes its place.
    exitRunningScene(true);
    // A scene still waiting for its first frame is dropped too, or the next frame would enter it
    // although the stack is empty.
    safeRelease(m_nextScene);
    if (m_purgeCaches) m_purgeCaches();
}

void Director::exitRunningScene(bool cleanup) {
    if (!m_runningScene) return;
    m_runningScene->onExitTransitionDidStart();
    m_runningScene->onExit();
    if (cleanup) m_runningScene->cleanup();
    safeRelease(m_runningScene);
}

// Runs after the world update in drawScene and backgroundFrame, so callbacks that ask for a scene
// change finish with the old scene still in place. The old scene exits before the new one enters.
void Director::setNextScene() {
    exitRunningScene(m_sendCleanupToScene);
    m_runningScene = m_nextScene;  // takes the next-scene reference
    // Cleared before onEnter, so a scene change requested from inside onEnter is kept for the next
    // frame instead of being overwritten.
    m_nextScene = nullptr;
    if (m_runningScene) {
        m_runningScene->onEnter();
        m_runningScene->onEnterTransitionDidFinish();
    }
}

void Director::setNotificationNode(Node* n) {
    // Retain first: setting the same node again must not drop its last reference. No enter or exit
    // notification is sent here.
    safeRetain(n);
    safeRelease(m_notificationNode);
    m_notificationNode = n;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] frame and main loop

void Director::calculateDeltaTime() {
    auto now = std::chrono::steady_clock::now();
    // The one-shot zero wins over a fixed delta, which in turn wins over measured time.
    if (m_nextDeltaTimeZero) {
        m_deltaTime = 0;
        m_nextDeltaTimeZero = false;
    } else if (m_fixedDelta > 0) {
        m_deltaTime = m_fixedDelta;
    } else if (!m_haveLastUpdate) {
        m_deltaTime = static_cast<float>(m_animationInterval);
    } else {
        m_deltaTime = std::chrono::duration<float>(now - m_lastUpdate).count();
        if (m_deltaTime < 0) m_deltaTime = 0;
        // At an interval of 1/60, a gap of 0.15 s passes unchanged while one of 1.5 s counts as
        // about 0.017 s. While paused the interval is 0.25, so a gap above 0.2 s yields 0.25.
        if (m_deltaTime > 0.2f) m_deltaTime = static_cast<float>(m_animationInterval);  // after a stall
    }
    // Recorded on the zero and fixed paths too, so the next measured frame covers just its own
    // gap.
    m_lastUpdate = now;
    m_haveLastUpdate = true;
}

void Director::drawScene() {
    calculateDeltaTime();
    if (m_glView) m_glView->pollEvents();

    if (m_recovery && m_recovery->isRecovering()) m_recovery->recoverStep(m_deltaTime);
    else updateWorld();

    // Between update and draw, so a scene requested during this update is already drawn in this
    // frame.
    if (m_nextScene) setNextScene();
    if (m_drawDelegate) {
        m_drawDelegate->drawFrame(m_runningScene, m_notificationNode, m_displayStats);
    } else {
        // No renderer: transforms still update, nothing is drawn.
        if (m_runningScene) m_runningScene->visit(nullptr, Mat4::IDENTITY, 0);
        if (m_notificationNode) m_notificationNode->visit(nullptr, Mat4::IDENTITY, 0);
    }
    ++m_totalFrames;
}

// Steps 3 to 5 of a frame: the scheduler and the after-update event unless paused, the
// application's per-frame update (the script frame) always, then the autorelease pool.
void Director::updateWorld() {
    if (!m_paused) {
        m_scheduler->update(m_deltaTime);
        m_eventDispatcher->dispatchCustomEvent(EVENT_AFTER_UPDATE);
    }
    if (Application* app = Application::getInstance()) app->applicationUpdate(m_deltaTime);
    PoolManager::getInstance()->getCurrentPool()->clear();
}

// Skips event polling, the recovery step and the draw delegate. The running scene is not visited;
// the notification node still updates its transforms.
void Director::backgroundFrame() {
    calculateDeltaTime();
    updateWorld();
    if (m_nextScene) setNextScene();
    if (m_notificationNode) m_notificationNode->visit(nullptr, Mat4::IDENTITY, 0);
    ++m_totalFrames;
}

void Director::mainLoop() {
    if (m_purgeDirectorInNextLoop) {
        m_purgeDirectorInNextLoop = false;
        m_invalid = true;
        if (m_endHandler) m_endHandler();
        // Deletes this object, so nothing may touch a member afterwards; the return must follow
        // directly.
        purgeDirector();
        return;
    }
    if (m_restartDirectorInNextLoop) {
        m_restartDirectorInNextLoop = false;
        if (m_restartHandler) m_restartHandler();
        return;
    }
    if (m_invalid) return;
    drawScene();
    // Catches what scene entry and drawing autoreleased after the clear in updateWorld. It comes
    // before the drain, so objects that reach zero here are deleted in the same pass.
    PoolManager::getInstance()->getCurrentPool()->clear();
    if (m_memoryWarningPending) {
        m_memoryWarningPending = false;
        if (m_memoryWarningPurge) m_memoryWarningPurge();
        if (m_scriptTargets.memoryWarning) m_scriptTargets.memoryWarning();
    }
    DeletionQueue::instance().drain();
    // Requests made since the last cleaning are merged into one call. It runs after the drain, so
    // objects it releases to zero wait in the queue for the next pass.
    if (m_cleanUnusedMask) {
        uint32_t mask = m_cleanUnusedMask;
        if (m_cleanUnusedHandler) m_cleanUnusedHandler(mask);
        m_cleanUnusedMask = 0;
    }
}

void Director::startAnimation() {
    m_haveLastUpdate = false;
    m_animating = true;
    m_invalid = false;
}

void Director::pause() {
    // A second pause would save the slow 0.25 s interval as the one to restore.
    if (m_paused) return;
    m_oldAnimationInterval = static_cast<float>(m_animationInterval);
    m_animationInterval = 1.0 / 4;  // a paused game needs few frames
    m_paused = true;
}

void Director::resume() {
    if (!m_paused) return;
    m_animationInterval = m_oldAnimationInterval;
    m_paused = false;
    // The first frame after resuming gets a delta of 0, so paused time does not reach the
    // scheduler as a jump.
    m_nextDeltaTimeZero = true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] end, restart, reset

void Director::reset() {
    exitRunningScene(true);
    safeRelease(m_nextScene);
    if (m_notificationNode) {
        m_notificationNode->onExit();
        m_notificationNode->cleanup();
        safeRelease(m_notificationNode);
    }
    // Sent while the listeners are still registered; after removeAllEventListeners below nobody
    // would hear it.
    m_eventDispatcher->dispatchCustomEvent(EVENT_RESET);
    // This also drops the action manager's own update, which initCommon schedules again. Without
    // that call, actions added after a reset would not advance.
    m_scheduler->unscheduleAll();
    m_actionManager->removeAllActions();
    m_eventDispatcher->removeAllEventListeners();
    while (!m_scenesStack.empty()) {
        m_scenesStack.back()->release();
        m_scenesStack.pop_back();
    }
    m_paused = false;
    if (m_purgeCaches) m_purgeCaches();
    if (ScriptEngineProtocol* se = ScriptEngineManager::getScriptEngine()) se->onDirectorReset();
}

void Director::initCommon() {
    m_eventDispatcher->setEnabled(true);
    m_scheduler->scheduleUpdate(m_actionManager, Scheduler::PRIORITY_SYSTEM, false,
                                [am = m_actionManager](float dt) { am->update(dt); });
    m_haveLastUpdate = false;
    m_invalid = false;
}

void Director::purgeDirector() {
    reset();
    network::HttpClient::destroyInstance();  // no transfer outlives the director it reports to
    GLView* view = m_glView;
    if (view) {
        // The destructor gives up the director's reference. This extra one keeps the view alive
        // until the release below, which goes through the local pointer because the members are
        // gone by then.
        view->retain();
        view->end();
    }
    delete this;  // the director is not reference-managed beyond this point
    if (view) view->release();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] application hooks

void Director::applicationDidEnterBackground() {
    if (m_scriptTargets.enterBackground) m_scriptTargets.enterBackground();
}

void Director::applicationWillEnterForeground() {
    if (m_scriptTargets.enterForeground) m_scriptTargets.enterForeground();
}

void Director::applicationWillTerminate(bool arg) {
    if (m_scriptTargets.willTerminate) m_scriptTargets.willTerminate(arg);
}

void Director::applicationDidReceiveMemoryWarning() {
    // Several warnings before the next pass collapse into one purge, which mainLoop runs between
    // the frame and the drain.
    m_memoryWarningPending = true;
    log("Engine: !!!ReceiveMemoryWarning");
}

uint8_t Director::applicationBackgroundFetch() {
    return m_scriptTargets.backgroundFetch ? m_scriptTargets.backgroundFetch() : 0;
}

uint8_t Director::applicationOpenURL(const std::string& url, const std::string& sourceApp) {
    return m_scriptTargets.openURL ? m_scriptTargets.openURL(url, sourceApp) : 1;
}

void Director::applicationKeyPressed(int keyCode, int modifiers) {
    if (m_scriptTargets.key) m_scriptTargets.key(keyCode, modifiers);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] services

void Director::setOpenGLView(GLView* view) {
    if (view == m_glView) return;
    safeRetain(view);
    safeRelease(m_glView);
    m_glView = view;
}

Size Director::getWinSize() const {
    if (m_glView) return m_glView->getDesignResolutionSize();
    return m_designSizeFallback;
}

Size Director::getWinSizeInPixels() const {
    Size s = getWinSize();
    // With no view and a scale factor of 2, the default 1136 x 640 gives 2272 x 1280.
    return Size(s.width * m_contentScaleFactor, s.height * m_contentScaleFactor);
}

Size Director::getVisibleSize() const {
    if (m_glView) return m_glView->getVisibleSize();
    return m_designSizeFallback;
}

Vec2 Director::getVisibleOrigin() const {
    if (m_glView) return m_glView->getVisibleOrigin();
    return Vec2::ZERO;
}

}  // namespace engine
