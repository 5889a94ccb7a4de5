// Scheduler: intervals, repeats and delays, update priorities, pause and time scale, callbacks that unschedule, and
// the main-thread queue.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/Scheduler.h"

using namespace engine;

namespace {
// Drives a scheduler by hand: a test registers callbacks under a target and mostly a key, then
// calls update() with a chosen time step and checks what ran. No real time passes, so the results
// depend only on the steps given. Target serves just as an address to register under. Each test
// makes its own scheduler and releases it at the end.
struct Target {
    int id;
};
}  // namespace

TEST(Scheduler, IntervalRepeatAndDelay) {
    struct Case {
        float interval;
        unsigned repeat;
        float delay;
        int frames;
        int expectFires;
    };
    // frames of 0.1 s each
    std::vector<Case> cases = {
        {0.0f, Scheduler::REPEAT_FOREVER, 0.0f, 5, 5},  // every frame
        {0.3f, Scheduler::REPEAT_FOREVER, 0.0f, 10, 3},
        {0.1f, 2, 0.0f, 10, 3},  // repeat 2 = three fires
        {0.0f, 0, 0.5f, 10, 1},  // once after a delay
        {0.2f, 1, 0.5f, 4, 0},   // still waiting for the delay
        {0.2f, 1, 0.5f, 10, 2},
    };
    // Ten frames make about 1.0 s, so an interval of 0.3 fires near 0.3, 0.6 and 0.9, three times.
    // Four frames reach only 0.4 s, short of the 0.5 s delay, hence no fire.
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval << " repeat " << c.repeat << " delay " << c.delay);
        Scheduler* s = new Scheduler();
        Target t{1};
        int fires = 0;
        s->schedule([&](float) { ++fires; }, &t, c.interval, c.repeat, c.delay, false, "k");
        // The small extra keeps float rounding from leaving a sum of frames just under a multiple
        // of the interval, which would move a fire to the next frame.
        for (int i = 0; i < c.frames; ++i) s->update(0.1f + 1e-6f);
        EXPECT_EQ(fires, c.expectFires);
        s->release();
    }
}

TEST(Scheduler, UpdatesRunInPriorityOrderAndMinPriorityUnschedules) {
    Scheduler* s = new Scheduler();
    Target a{1}, b{2}, c{3};
    std::vector<int> order;
    // Registered as 10, -5, 0, so running in order of registration could not pass for priority
    // order.
    s->scheduleUpdate(&a, 10, false, [&](float) { order.push_back(10); });
    s->scheduleUpdate(&b, -5, false, [&](float) { order.push_back(-5); });
    s->scheduleUpdate(&c, 0, false, [&](float) { order.push_back(0); });
    s->update(0.1f);
    EXPECT_EQ(order, (std::vector<int>{-5, 0, 10}));
    order.clear();
    s->unscheduleAllWithMinPriority(0);  // removes priorities >= 0
    s->update(0.1f);
    EXPECT_EQ(order, (std::vector<int>{-5}));
    s->release();
}

TEST(Scheduler, PauseResumeAndTimeScale) {
    Scheduler* s = new Scheduler();
    Target t{1};
    float total = 0;
    s->schedule([&](float dt) { total += dt; }, &t, 0, false, "k");
    s->pauseTarget(&t);
    s->update(1);
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(s->isTargetPaused(&t));
    s->resumeTarget(&t);
    s->setTimeScale(0.5f);
    s->update(1);
    // One second at half speed gives 0.5. The total also shows that the second spent paused is not
    // made up after resuming.
    EXPECT_FLOAT_EQ(total, 0.5f);
    s->release();
}

TEST(Scheduler, CallbackMayUnscheduleItselfAndOthers) {
    Scheduler* s = new Scheduler();
    Target a{1}, b{2};
    int aFires = 0, bFires = 0;
    s->schedule(
        [&](float) {
            ++aFires;
            // The next statement still reads the captured s and b, so the closure has to stay
            // intact until it returns, even though its own timer has just been removed.
            s->unschedule("a", &a);
            s->unscheduleAllForTarget(&b);
        },
        &a, 0, false, "a");
    s->schedule([&](float) { ++bFires; }, &b, 0, false, "b");
    s->update(0.1f);
    s->update(0.1f);
    EXPECT_EQ(aFires, 1);
    // Either 0 or 1 is accepted, since b may have had its turn before a's callback removed it. A
    // second fire would mean the removal failed.
    EXPECT_LE(bFires, 1);
    EXPECT_EQ(s->timerCount(), 0u);
    s->release();
}

TEST(Scheduler, RescheduleSameKeyChangesIntervalOnly) {
    Scheduler* s = new Scheduler();
    Target t{1};
    int fires = 0;
    s->schedule([&](float) { ++fires; }, &t, 1.0f, false, "k");
    s->schedule([&](float) { fires += 100; }, &t, 0.0f, false, "k");
    EXPECT_EQ(s->timerCount(), 1u);
    s->update(0.1f);
    // A result of 1 proves two things: the new interval of 0 took effect, as 0.1 s is too short
    // for the old one, and the first callback was kept, as the second would add 100.
    EXPECT_EQ(fires, 1);
    s->release();
}

TEST(Scheduler, PerformInMainThreadIsThreadSafeAndRunsOnUpdate) {
    Scheduler* s = new Scheduler();
    std::atomic<int> queued{0};
    int ran = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 250; ++j) {
                s->performFunctionInMainThread([&] { ++ran; });
                ++queued;
            }
        });
    // Joining first means all 4 x 250 calls are queued before update() runs them. The plain int
    // ran is then touched by this thread alone.
    for (auto& th : threads) th.join();
    EXPECT_EQ(ran, 0);
    s->update(0.1f);
    EXPECT_EQ(ran, 1000);
    s->release();
}
