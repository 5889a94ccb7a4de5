// Director: owns the scene stack, the scheduler, the action manager and the event dispatcher, and
// runs the frame and the main-loop pass in this order:
//
// Frame (drawScene):
//   1. frame delta; the GL view polls its events
//   2. a recovering texture-recovery screen gets its step instead of 3-5
//   3. unless paused: scheduler update, then the after-update event
//   4. the application's per-frame update (also while paused)
//   5. clear the current autorelease pool
//   6. draw (the draw delegate; statistics when switched on)
// Main-loop pass (mainLoop):
//   1. end requested   -> clear it, invalid, end handler, purge the director (ends the GL view)
//   2. restart request -> clear it, run the restart handler
//   3. valid           -> frame; clear the pool; pending memory warning; drain the deletion
//                         queue; clean unused caches when the clean-unused mask is set
//
// [SECTION] scenes
// [SECTION] frame and main loop
// [SECTION] end, restart, reset
// [SECTION] application hooks (called by the application object)
// [SECTION] engine services
// [SECTION] program additions
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "base/Ref.h"

namespace engine {

class Scene;
class Node;
class Scheduler;
class ActionManager;
class EventDispatcher;
class GLView;

// The texture-recovery screen's slot: while it recovers, frames run its step only.
class TextureRecoveryScreen {
public:
    virtual ~TextureRecoveryScreen() = default;
    virtual bool isRecovering() const = 0;
    virtual void recoverStep(float dt) = 0;
};

// Draws one frame of the running scene (the renderer installs one).
class DrawDelegate {
public:
    virtual ~DrawDelegate() = default;
    virtual void drawFrame(Scene* runningScene, Node* notificationNode, bool displayStats) = 0;
};

// Slots for the script layer's targets; empty slots do nothing.
enum : int { KEY_MOD_NONE = 0, KEY_MOD_ALT = 1, KEY_MOD_CTRL = 2 };

struct DirectorScriptTargets {
    std::function<void()> enterBackground, enterForeground, memoryWarning;
    std::function<void(bool)> willTerminate;
    std::function<uint8_t()> backgroundFetch;
    // another app opened us with a URL; the answer is the hook's result (1 with no slot)
    std::function<uint8_t(const std::string& url, const std::string& sourceApp)> openURL;
    // a key press (never a release), with KEY_MOD_* bits for combined presses
    std::function<void(int keyCode, int modifiers)> key;
    std::function<void(int type, float x, float y, int button)> mouse;
};

// The game's design size in points, landscape (portrait swaps the two): the layout the game's
// screens are made for, and the director's size before a view exists.
constexpr float kDesignWidth = 1136.0f;
constexpr float kDesignHeight = 640.0f;

// The custom event dispatched once the textures are back after a lost GL context (the recovery
// screen's last step); nodes with GL state of their own rebuild it then.
constexpr const char* kEventTexturesRecovered = "event_textures_recovered";

class Director : public Ref {
public:
    static constexpr const char* EVENT_AFTER_UPDATE = "director_after_update";
    static constexpr const char* EVENT_RESET = "director_reset";

    static Director* getInstance();
    static bool hasInstance();
    // Queues fn for the main thread's next pass, from any thread; false (fn dropped) once the
    // director is going. Other threads use this, never getInstance(): a load that finishes after
    // the game ended must not make a new director (the host's frame loop would run on).
    static bool performInMainThread(std::function<void()> fn);

    // [SECTION] scenes
    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    void pushScene(Scene* scene);
    void popScene();  // the last scene popped ends the director
    void popToRootScene();
    void popSceneWithoutEnd();  // the last scene popped leaves no scene, empties the texture cache
    Scene* getRunningScene() const { return m_runningScene; }
    size_t getSceneCount() const { return m_scenesStack.size(); }
    bool hasNextScene() const { return m_nextScene != nullptr; }
    Scene* getNextScene() const { return m_nextScene; }  // the scene the next frame makes the running one
    void setNotificationNode(Node* n);
    Node* getNotificationNode() const { return m_notificationNode; }

    // [SECTION] frame and main loop
    void mainLoop();
    void drawScene();
    void backgroundFrame();  // a frame that runs the script world without drawing
    void calculateDeltaTime();
    float getDeltaTime() const { return m_deltaTime; }
    void setFixedDeltaTime(float dt) { m_fixedDelta = dt; }  // > 0: every frame has this delta
    void setNextDeltaTimeZero(bool on) { m_nextDeltaTimeZero = on; }
    unsigned int getTotalFrames() const { return m_totalFrames; }
    void setAnimationInterval(double seconds) { m_animationInterval = seconds; }
    double getAnimationInterval() const { return m_animationInterval; }
    void startAnimation();
    void stopAnimation() { m_animating = false; }
    bool isAnimating() const { return m_animating; }
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

    // [SECTION] end, restart, reset
    void end() { m_purgeDirectorInNextLoop = true; }
    void restart() { m_restartDirectorInNextLoop = true; }
    bool isEndRequested() const { return m_purgeDirectorInNextLoop; }
    bool isRestartRequested() const { return m_restartDirectorInNextLoop; }
    bool isValid() const { return !m_invalid; }
    void setEndHandler(std::function<void()> f) { m_endHandler = std::move(f); }
    void setRestartHandler(std::function<void()> f) { m_restartHandler = std::move(f); }
    void reset();          // scenes, actions, callbacks, listeners and caches go
    void initCommon();     // a fresh scheduler, action manager and dispatcher state
    void purgeDirector();  // reset, destroy the HTTP client, end the GL view, destroy the director

    // [SECTION] application hooks (called by the application object)
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate(bool arg);
    void applicationDidReceiveMemoryWarning();  // pending; handled in the next pass
    uint8_t applicationBackgroundFetch();
    uint8_t applicationOpenURL(const std::string& url, const std::string& sourceApp);
    void applicationKeyPressed(int keyCode, int modifiers);
    bool isMemoryWarningPending() const { return m_memoryWarningPending; }
    DirectorScriptTargets& scriptTargets() { return m_scriptTargets; }
    // Runs after the pending memory warning's texture purge (the texture cache installs it).
    void setMemoryWarningPurge(std::function<void()> f) { m_memoryWarningPurge = std::move(f); }
    // Empties the engine caches (textures, sprite frames); run by reset and by the last
    // popSceneWithoutEnd. The renderer installs it.
    void setPurgeCachesHandler(std::function<void()> f) { m_purgeCaches = std::move(f); }

    // [SECTION] engine services
    Scheduler* getScheduler() const { return m_scheduler; }
    ActionManager* getActionManager() const { return m_actionManager; }
    EventDispatcher* getEventDispatcher() const { return m_eventDispatcher; }
    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return m_glView; }
    void setDrawDelegate(DrawDelegate* d) { m_drawDelegate = d; }
    DrawDelegate* getDrawDelegate() const { return m_drawDelegate; }
    Size getWinSize() const;
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    void setDesignSizeFallback(const Size& s) { m_designSizeFallback = s; }  // no GL view yet
    float getContentScaleFactor() const { return m_contentScaleFactor; }
    void setContentScaleFactor(float f) { m_contentScaleFactor = f; }

    // [SECTION] program additions
    // The frame's projection: 0 orthographic over the design size (the default), 1 perspective
    // from in front of the design area's centre (60 degrees); other values keep the current one.
    void setProjection(int p) {
        if (p == 0 || p == 1) m_projection = p;
    }
    int getProjection() const { return m_projection; }
    void setDisplayStats(bool on) { m_displayStats = on; }
    bool isDisplayStats() const { return m_displayStats; }
    uint8_t getGILState() const { return m_gilState; }
    void setGILState(uint8_t s) { m_gilState = s; }
    void setBatteryStatus(int state, float level) {
        m_batteryState = state;
        m_batteryLevel = level;
    }
    int getBatteryState() const { return m_batteryState; }
    float getBatteryLevel() const { return m_batteryLevel; }
    void addCleanUnusedBits(uint32_t bits) { m_cleanUnusedMask |= bits; }
    uint32_t getCleanUnusedMask() const { return m_cleanUnusedMask; }
    // Cleans caches for the mask (sprite frames, textures); the renderer installs it.
    void setCleanUnusedHandler(std::function<void(uint32_t mask)> f) { m_cleanUnusedHandler = std::move(f); }
    void setTextureRecoveryScreen(TextureRecoveryScreen* s) { m_recovery = s; }
    TextureRecoveryScreen* getTextureRecoveryScreen() const { return m_recovery; }

private:
    Director();
    ~Director() override;
    void setNextScene();
    void exitRunningScene(bool cleanup);  // exit notifications, then the running scene is released
    void updateWorld();

    Scheduler* m_scheduler = nullptr;
    ActionManager* m_actionManager = nullptr;
    EventDispatcher* m_eventDispatcher = nullptr;
    GLView* m_glView = nullptr;
    DrawDelegate* m_drawDelegate = nullptr;
    TextureRecoveryScreen* m_recovery = nullptr;

    std::vector<Scene*> m_scenesStack;  // retained
    Scene* m_runningScene = nullptr;
    Scene* m_nextScene = nullptr;
    bool m_sendCleanupToScene = false;
    Node* m_notificationNode = nullptr;

    std::chrono::steady_clock::time_point m_lastUpdate;
    bool m_haveLastUpdate = false;
    float m_deltaTime = 0, m_fixedDelta = 0;
    bool m_nextDeltaTimeZero = false;
    unsigned int m_totalFrames = 0;
    double m_animationInterval = 1.0 / 60;
    bool m_animating = true, m_paused = false, m_invalid = false;
    bool m_purgeDirectorInNextLoop = false, m_restartDirectorInNextLoop = false;
    bool m_memoryWarningPending = false;
    float m_oldAnimationInterval = 1.0f / 60;

    std::function<void()> m_endHandler, m_restartHandler, m_memoryWarningPurge, m_purgeCaches;
    std::function<void(uint32_t)> m_cleanUnusedHandler;
    DirectorScriptTargets m_scriptTargets;

    Size m_designSizeFallback{kDesignWidth, kDesignHeight};
    float m_contentScaleFactor = 1;
    bool m_displayStats = false;
    int m_projection = 0;
    uint8_t m_gilState = 0;
    int m_batteryState = 0;
    float m_batteryLevel = 0;
    uint32_t m_cleanUnusedMask = 0;
};

}  // namespace engine
