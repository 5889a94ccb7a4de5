// Touches and custom events through the event dispatcher: which node takes a touch, swallowing, global z, paused
// and detached nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Touch.h"

using namespace engine;

namespace {

// Sends touches and named events through the director's dispatcher and checks who receives them,
// and in which order. Pads append their name and the event to this shared trace, which the fixture
// empties before each test. A touch test adds pads to the running scene, runs one frame with
// mainLoop(), taps, and compares the trace with the expected sequence.
std::vector<std::string> g_trace;

// A touchable square that records what it receives.
struct Pad : Node {
    std::string name;
    bool claim = true;
    // The new pad is autoreleased, so the caller owns no reference and adds it to the scene,
    // without calling release() on it.
    static Pad* make(const std::string& n, float x, float y, bool swallow) {
        auto* p = new Pad();
        p->autorelease();
        p->name = n;
        p->setContentSize(Size(100, 100));
        p->setPosition(x, y);
        p->setSwallowsTouches(swallow);
        p->setTouchEnabled(true);
        return p;
    }
    bool onTouchBegan(Touch* t, Event*) override {
        // In the pad's own space the square runs from 0 to 100 wherever the pad stands: a tap at
        // (60, 60) is (10, 10) for a pad placed at (50, 50).
        Vec2 local = convertTouchToNodeSpace(t);
        bool inside = Rect(0, 0, 100, 100).containsPoint(local);
        // Recorded before the answer is given, so a pad that declines the touch still shows up as
        // asked. Returning false keeps it out of the moved and ended phases.
        g_trace.push_back(name + ":began");
        return inside && claim;
    }
    void onTouchMoved(Touch*, Event*) override { g_trace.push_back(name + ":moved"); }
    void onTouchEnded(Touch*, Event*) override { g_trace.push_back(name + ":ended"); }
};

class TouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_trace.clear();
        d = Director::getInstance();
        scene = Scene::create();
        d->runWithScene(scene);
    }
    void TearDown() override {
        d->end();
        d->mainLoop();
    }
    // Plays one whole touch at a fixed point. The same Touch object goes through all three phases,
    // and the reference from new is dropped only after the last one.
    void tap(float x, float y) {
        Touch* t = new Touch();
        t->setTouchInfo(0, Vec2(x, y), Vec2(x, y));
        auto* disp = d->getEventDispatcher();
        disp->dispatchTouches(EventTouch::EventCode::BEGAN, {t});
        disp->dispatchTouches(EventTouch::EventCode::MOVED, {t});
        disp->dispatchTouches(EventTouch::EventCode::ENDED, {t});
        t->release();
    }
    Director* d = nullptr;
    Scene* scene = nullptr;
};

}  // namespace

TEST_F(TouchTest, FrontMostSwallowingNodeTakesTheTouch) {
    scene->addChild(Pad::make("back", 0, 0, true), 1);
    scene->addChild(Pad::make("front", 50, 50, true), 2);
    d->mainLoop();
    tap(60, 60);  // inside both: the front one is asked first and swallows
    EXPECT_EQ(g_trace, (std::vector<std::string>{"front:began", "front:moved", "front:ended"}));
}

TEST_F(TouchTest, NonSwallowingNodeLetsTheTouchThrough) {
    scene->addChild(Pad::make("back", 0, 0, true), 1);
    scene->addChild(Pad::make("front", 50, 50, false), 2);
    d->mainLoop();
    tap(60, 60);
    // Both pads claimed the touch, so each phase reaches both, front before back, before the next
    // phase starts.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"front:began", "back:began", "front:moved", "back:moved",
                                                 "front:ended", "back:ended"}));
}

TEST_F(TouchTest, UnclaimedTouchGoesToTheNextNode) {
    scene->addChild(Pad::make("back", 0, 0, true), 1);
    scene->addChild(Pad::make("front", 150, 150, true), 2);
    d->mainLoop();
    tap(10, 10);  // outside the front pad: it declines
    // The front pad is set to swallow, yet the back one is still asked: swallowing takes effect
    // only for a touch the pad has claimed.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"front:began", "back:began", "back:moved", "back:ended"}));
}

TEST_F(TouchTest, GlobalZOrderWinsOverTreeOrder) {
    auto* low = Pad::make("low", 0, 0, true);
    auto* high = Pad::make("high", 0, 0, true);
    high->setGlobalZOrder(5);
    scene->addChild(high, 1);
    // By local order low would be in front, 2 against 1, so high can come first only through its
    // global z of 5.
    scene->addChild(low, 2);
    d->mainLoop();
    tap(10, 10);
    ASSERT_FALSE(g_trace.empty());
    EXPECT_EQ(g_trace[0], "high:began");
}

TEST_F(TouchTest, PausedAndDetachedNodesGetNothing) {
    auto* p = Pad::make("pad", 0, 0, true);
    scene->addChild(p);
    d->mainLoop();
    p->pause();
    tap(10, 10);
    EXPECT_TRUE(g_trace.empty());
    p->resume();
    tap(10, 10);
    // One began, one moved and one ended: the resumed pad gets a full touch again.
    EXPECT_EQ(g_trace.size(), 3u);
    g_trace.clear();
    p->detachCleanup();
    tap(10, 10);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_TRUE(p->isDetached());
}

TEST_F(TouchTest, CustomEventsByName) {
    int a = 0, b = 0;
    auto* disp = d->getEventDispatcher();
    disp->addCustomEventListener("ping", [&](EventCustom* e) { a += *static_cast<int*>(e->getUserData()); });
    disp->addCustomEventListener("pong", [&](EventCustom*) { ++b; });
    int v = 5;
    // The listener reads v through the pointer during this call, so a is already 5 on the next
    // line. After the removal a second dispatch must leave it at 5, not 10.
    disp->dispatchCustomEvent("ping", &v);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 0);
    disp->removeCustomEventListeners("ping");
    disp->dispatchCustomEvent("ping", &v);
    EXPECT_EQ(a, 5);
}
