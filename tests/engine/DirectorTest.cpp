// The director's frame and main-loop order: scheduler before the application's update, deaths at the end of the
// pass, memory warnings, restart, end (other threads' late work included) and the first scene.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "2d/Scene.h"
#include "base/DeletionQueue.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "platform/Application.h"
#include "platform/FileUtils.h"
#include "renderer/TextureCache.h"

using namespace engine;

namespace {

// The tests only construct it and the director's passes then call it, so it has to stay alive for
// as long as a test runs passes that should be recorded.
struct RecordingApp : Application {
    // Borrowed; each test declares its trace before the app, so the trace is destroyed after it.
    std::vector<std::string>* trace;
    explicit RecordingApp(std::vector<std::string>* t) : trace(t) {}
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void applicationUpdate(float dt) override { trace->push_back("app-update"); }
};

struct Tracked : Node {
    // Static, because the object itself is gone by the time the count is read. It keeps its value
    // between tests, so a test sets it to 0 first.
    static int destroyed;
    ~Tracked() override { ++destroyed; }
};
int Tracked::destroyed = 0;

class DirectorTest : public ::testing::Test {
protected:
    // No pass runs here. The scene is still waiting, and the first mainLoop() of a test is also
    // the one that brings it in.
    void SetUp() override {
        d = Director::getInstance();
        d->setFixedDeltaTime(1.0f / 60);
        d->runWithScene(Scene::create());
    }
    void TearDown() override {
        d->end();
        d->mainLoop();  // purges the director
        // hasInstance() only looks. getInstance() would create a new director and so could not
        // tell whether the old one is gone.
        ASSERT_FALSE(Director::hasInstance());
    }
    Director* d = nullptr;
};

}  // namespace

TEST_F(DirectorTest, FrameRunsSchedulerBeforeApplicationUpdate) {
    std::vector<std::string> trace;
    RecordingApp app(&trace);
    // Only its address is used, as the key under which the callback is scheduled and later
    // removed; the value is never read.
    int dummy;
    d->getScheduler()->schedule([&](float) { trace.push_back("scheduler"); }, &dummy, 0, false, "t");
    d->mainLoop();
    ASSERT_EQ(trace, (std::vector<std::string>{"scheduler", "app-update"}));
    // The callback holds the local trace by reference, and TearDown runs one more pass after the
    // trace is gone, so it has to be unscheduled before the test returns.
    d->getScheduler()->unscheduleAllForTarget(&dummy);
}

TEST_F(DirectorTest, PausedDirectorStillRunsApplicationUpdate) {
    std::vector<std::string> trace;
    RecordingApp app(&trace);
    int dummy;
    d->getScheduler()->schedule([&](float) { trace.push_back("scheduler"); }, &dummy, 0, false, "t");
    // The scheduler is held while the passes go on, so two passes leave two entries from the
    // application and none from the scheduled callback.
    d->pause();
    d->mainLoop();
    d->mainLoop();
    EXPECT_EQ(trace, (std::vector<std::string>{"app-update", "app-update"}));
    d->resume();
    d->getScheduler()->unscheduleAllForTarget(&dummy);
}

TEST_F(DirectorTest, ReleasedObjectsDieAtEndOfPass) {
    Tracked::destroyed = 0;
    auto* n = new Tracked();
    // new gives the object one reference and this takes it away. The pointer may still be read on
    // the next lines because deletion waits for the end of the pass; after mainLoop() it must not
    // be touched.
    n->release();  // reaches zero: queued, not deleted
    EXPECT_EQ(Tracked::destroyed, 0);
    EXPECT_TRUE(n->isQueuedForDeletion());
    d->mainLoop();
    EXPECT_EQ(Tracked::destroyed, 1);
}

TEST_F(DirectorTest, MemoryWarningIsHandledOnePassLater) {
    LogCapture log;
    int purges = 0, scriptCalls = 0;
    d->setMemoryWarningPurge([&] { ++purges; });
    d->scriptTargets().memoryWarning = [&] { ++scriptCalls; };
    // The log line appears at once, but the purge and the script hook wait for the next pass. The
    // second pass checks that the request is used up: the purge count stays at 1.
    d->applicationDidReceiveMemoryWarning();
    EXPECT_TRUE(log.contains("Engine: !!!ReceiveMemoryWarning"));
    EXPECT_EQ(purges, 0);
    d->mainLoop();
    EXPECT_EQ(purges, 1);
    EXPECT_EQ(scriptCalls, 1);
    d->mainLoop();
    EXPECT_EQ(purges, 1);
}

TEST_F(DirectorTest, RestartRequestRunsHandlerInsteadOfFrame) {
    std::vector<std::string> trace;
    RecordingApp app(&trace);
    d->setRestartHandler([&] { trace.push_back("restart"); });
    // The first pass is spent on the handler and has no application update; the second is an
    // ordinary frame again. The trace therefore holds one entry from each.
    d->restart();
    d->mainLoop();
    d->mainLoop();
    EXPECT_EQ(trace, (std::vector<std::string>{"restart", "app-update"}));
}

TEST(DirectorEnd, EndRunsHandlerThenPurges) {
    Director* d = Director::getInstance();
    d->runWithScene(Scene::create());
    bool ended = false;
    // While the handler runs the director still exists, but already reports itself as not valid.
    // The flag is needed because the check inside proves nothing if the handler is never called.
    d->setEndHandler([&] {
        ended = true;
        EXPECT_FALSE(Director::getInstance()->isValid());
    });
    d->end();
    d->mainLoop();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_FALSE(DeletionQueue::instance().isEnabled());
}

namespace {
// A file that is read only when the test lets it: the texture loader's decode is held there.
struct HeldFileSource : FileUtils::FileSource {
    // Guards both flags below, which the loader thread and the test thread share.
    std::mutex m;
    std::condition_variable cv;
    bool reading = false, go = false;
    bool exists(const std::string&) override { return true; }
    // Runs on the loader thread: it reports that the read has begun, then sleeps until the test
    // sets go. Waiting gives up the mutex, so the test can take it meanwhile, and the condition is
    // tested again after a wake-up without cause. The load then ends as a file that does not
    // exist, so no image data is needed.
    FileUtils::Status readAll(const std::string&, Data&) override {
        std::unique_lock<std::mutex> lock(m);
        reading = true;
        cv.notify_all();
        cv.wait(lock, [this] { return go; });
        return FileUtils::Status::NotExists;
    }
};
}  // namespace

TEST(DirectorEnd, ALoadFinishingAfterTheEndMakesNoNewDirector) {
    // A map tile still decoding when the game ended made a new director from the loader thread,
    // so the host's frame loop ran on to its limit.
    HeldFileSource file;
    FileUtils::getInstance()->setFileSource(&file);
    Director* d = Director::getInstance();
    d->runWithScene(Scene::create());
    TextureCache::getInstance()->addImageAsync("map/tiles/held.png", [](Texture2D*) {});
    {
        std::unique_lock<std::mutex> lock(file.m);
        // Ending the director before the loader is inside the read would test nothing, so the test
        // waits here until the load is certainly under way.
        file.cv.wait(lock, [&] { return file.reading; });
    }
    d->end();
    d->mainLoop();
    ASSERT_FALSE(Director::hasInstance());
    {
        // The flag is changed under the mutex so that the change cannot fall between the loader's
        // test of it and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(file.m);
        file.go = true;
    }
    file.cv.notify_all();
    TextureCache::getInstance()->waitForQuit();  // the loader has finished with the tile
    EXPECT_FALSE(Director::hasInstance());
    EXPECT_EQ(TextureCache::getInstance()->getPendingAsyncCount(), 0u);
    // With no director there is no main loop to hand work to, so the call must refuse with false
    // and not create one.
    EXPECT_FALSE(Director::performInMainThread([] {}));
    // The source is a local object, so it is taken out before the test returns, and only after
    // waitForQuit(), when the loader no longer reads from it.
    FileUtils::getInstance()->setFileSource(nullptr);
    TextureCache::destroyInstance();
    if (Director::hasInstance()) {  // the fault: end the one the loader made
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
    }
}

TEST(DirectorScenes, TheLastSceneAskedForBeforeTheFirstFrameRuns) {
    Director* d = Director::getInstance();
    Scene* first = Scene::create();
    Scene* second = Scene::create();
    // The second runWithScene() replaces this scene before it has ever run, which may drop the
    // last reference to it. The test still reads it and offers it again later, so it holds one of
    // its own.
    first->retain();
    d->runWithScene(first);
    d->runWithScene(second);
    d->mainLoop();
    EXPECT_EQ(d->getRunningScene(), second);
    EXPECT_TRUE(second->isRunning());
    EXPECT_FALSE(first->isRunning());
    d->runWithScene(first);  // with a scene running it changes nothing
    d->mainLoop();
    EXPECT_EQ(d->getRunningScene(), second);
    first->release();
    d->end();
    d->mainLoop();
}
