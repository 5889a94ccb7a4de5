// Actions on nodes: durations, sequences and spawns, repeats, speed, reverse and clone, paused nodes and actions
// that remove their own target.
//
// [SECTION] fixture
// [SECTION] moves, sequences, spawns, repeats and speed
// [SECTION] instants, copies, pause and removal
// [SECTION] ease curves
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "2d/ActionEase.h"
#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "2d/ActionManager.h"
#include "2d/Scene.h"
#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/Director.h"

using namespace engine;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture

namespace {

// A running scene with one node; frames advance by exactly 0.1 s.
class ActionTest : public ::testing::Test {
protected:
    // runWithScene() only hands the scene over; the pass that follows makes it the running one.
    // With that pass done here, the node is already running when a test adds an action, and the
    // test can count its passes from zero.
    void SetUp() override {
        d = Director::getInstance();
        d->setFixedDeltaTime(0.1f);
        Scene* s = Scene::create();
        node = Node::create();
        s->addChild(node);
        d->runWithScene(s);
        d->mainLoop();  // the scene enters
    }
    void TearDown() override {
        // end() is only a request, and the next pass carries it out. Without that pass the old
        // director, with its scene and actions, would still be there when the next test calls
        // getInstance().
        d->end();
        d->mainLoop();
    }
    // An action's first pass starts it without moving time on, so an action of n tenths of a
    // second needs n + 1 passes: 0.5 s takes 6. Tests that do not check an exact moment ask for a
    // few more.
    void frames(int n) {
        for (int i = 0; i < n; ++i) d->mainLoop();
    }
    Director* d = nullptr;
    // The fixture takes no reference of its own; the scene keeps the node alive as its child. A
    // test that takes the node out of the scene has to retain it first.
    Node* node = nullptr;
};

// Runs `body` on a thread with a 1 MB stack, the size of the Java host's render thread.
void onSmallStack(const std::function<void()>& body) {
    // The caller waits in pthread_join until the body has returned. That is why the body may be
    // passed by address and may use the caller's locals by reference: the two threads never work
    // on them at the same time.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 1 << 20 is 1,048,576 bytes. The size has to be in the attributes before pthread_create,
    // because a thread's stack cannot be resized once it runs.
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create wants,
    // so the body has to travel through the void pointer instead of a capture.
    auto entry = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    // pthread_create returns its error code directly, so 0 means success. On failure the assertion
    // leaves this helper before the join, as there is no thread to wait for. The const_cast only
    // serves to fit the void pointer; the entry casts back to const before calling.
    ASSERT_EQ(0, pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&body)));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] moves, sequences, spawns, repeats and speed

TEST_F(ActionTest, MoveToReachesTargetExactlyAfterItsDuration) {
    // One starting pass and ten steps of 0.1 s make 11 passes. After 6 of them 0.5 s have gone by,
    // so the node is halfway at (50, 25). After 11 it must be at the target with no tolerance, and
    // the finished action must be gone from the node.
    node->runAction(MoveTo::create(1.0f, Vec2(100, 50)));
    frames(1);  // the first step only starts the action
    EXPECT_FLOAT_EQ(node->getPositionX(), 0);
    frames(5);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 25, 1e-3);
    frames(5);
    EXPECT_EQ(node->getPosition(), Vec2(100, 50));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, MoveBysOnOneNodeAdd) {
    // Both moves write the position in the same passes. Each must add its share to what it finds
    // there; one that wrote back its own start plus its progress would wipe out the other's axis.
    // Twelve passes are the starting one, ten steps and one to spare.
    node->runAction(MoveBy::create(1.0f, Vec2(10, 0)));
    node->runAction(MoveBy::create(1.0f, Vec2(0, 20)));
    frames(12);
    EXPECT_NEAR(node->getPositionX(), 10, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 20, 1e-3);
}

TEST_F(ActionTest, SequenceRunsInOrderAndCallsOnce) {
    std::vector<std::string> trace;
    // The call notes the node's x at the moment it runs. int() cuts off the fraction, so "call@10"
    // also proves that the move had reached its full length before the sequence went on; 9.99
    // would give "call@9".
    auto* seq = Sequence::create({MoveBy::create(0.5f, Vec2(10, 0)), CallFunc::create([&] {
                                      trace.push_back("call@" + std::to_string(int(node->getPositionX())));
                                  }),
                                  DelayTime::create(0.3f), CallFunc::create([&] { trace.push_back("end"); })});
    ASSERT_NE(seq, nullptr);
    // Calls have no length, so the sum is 0.5 + 0 + 0.3 = 0.8 s.
    EXPECT_FLOAT_EQ(seq->getDuration(), 0.8f);
    node->runAction(seq);
    // The sequence needs about 9 passes; the rest are there so that a call made twice would show
    // in the trace.
    frames(20);
    EXPECT_EQ(trace, (std::vector<std::string>{"call@10", "end"}));
}

TEST_F(ActionTest, SpawnRunsTogetherForTheLongestDuration) {
    // The members differ in length on purpose. After 6 passes 0.5 s have gone by: the scale is
    // complete at 2 while the move is halfway at 5. The scale must then stay finished while the
    // move runs on to 10.
    auto* sp = Spawn::create({MoveBy::create(1.0f, Vec2(10, 0)), ScaleTo::create(0.5f, 2, 2)});
    EXPECT_FLOAT_EQ(sp->getDuration(), 1.0f);
    node->runAction(sp);
    frames(6);
    EXPECT_NEAR(node->getScaleX(), 2, 1e-4);
    EXPECT_NEAR(node->getPositionX(), 5, 1e-3);
    frames(6);
    EXPECT_NEAR(node->getPositionX(), 10, 1e-3);
}

TEST_F(ActionTest, RepeatCallsInnerInstantTheGivenTimes) {
    int calls = 0;
    auto* inner = Sequence::create({DelayTime::create(0.2f), CallFunc::create([&] { ++calls; })});
    // Three rounds of 0.2 s are over after about 7 passes. The other passes of the 30 would reveal
    // a fourth round.
    node->runAction(Repeat::create(inner, 3));
    frames(30);
    EXPECT_EQ(calls, 3);
}

TEST_F(ActionTest, RepeatForeverKeepsGoingAndStopsWithTheNode) {
    int calls = 0;
    auto* inner = Sequence::create({DelayTime::create(0.2f), CallFunc::create([&] { ++calls; })});
    node->runAction(RepeatForever::create(inner));
    // After the starting pass 20 steps cover 2.0 s, which is ten rounds of 0.2 s. Rounding in the
    // summed float steps may push the end of the tenth round just past the last pass, so 9 is
    // accepted as well.
    frames(21);
    EXPECT_GE(calls, 9);
    EXPECT_LE(calls, 10);
    node->stopAllActions();
    // The five passes after the stop cover 0.5 s, long enough for two more calls if the action
    // were still running.
    int before = calls;
    frames(5);
    EXPECT_EQ(calls, before);
}

TEST_F(ActionTest, SpeedDoublesTheRate) {
    // At twice the rate the 1.0 s move takes 0.5 s, so the starting pass and five steps complete
    // it. The count of zero shows that the wrapper ends together with the move inside it.
    node->runAction(Speed::create(MoveBy::create(1.0f, Vec2(10, 0)), 2.0f));
    frames(6);
    EXPECT_NEAR(node->getPositionX(), 10, 1e-3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// Every member of a composite runs exactly once per pass, whatever the durations.
TEST_F(ActionTest, CompositeMembersRunOncePerPass) {
    std::string trace;
    // The letter is captured by value because the parameter is gone once this helper returns, long
    // before the call runs. The trace lives through the whole test and can be captured by
    // reference.
    auto call = [&](char c) { return CallFunc::create([&trace, c] { trace += c; }); };
    struct Case {
        const char* name;
        // A factory and not a finished action, so that each action is made right before it runs,
        // after the passes of the earlier cases are over.
        std::function<FiniteTimeAction*()> make;
        const char* want;
    };
    std::vector<Case> cases = {
        {"sequence of two calls",
         [&] {
             return Sequence::create({call('a'), call('b')});
         },
         "ab"},
        {"sequence of three calls",
         [&] {
             return Sequence::create({call('a'), call('b'), call('c')});
         },
         "abc"},
        {"spawn of two calls",
         [&] {
             return Spawn::create({call('a'), call('b')});
         },
         "ab"},
        {"repeat of a call", [&] { return Repeat::create(call('a'), 3); }, "aaa"},
        {"repeat of a call sequence",
         [&] {
             // The repeated sequence has no length at all, so rounds cannot be told apart by
             // elapsed time; both must still run in full, giving "abab".
             return Repeat::create(Sequence::create({call('a'), call('b')}), 2);
         },
         "abab"},
        {"zero-length move between calls",
         [&] {
             // A member of zero length leaves no time to divide by. It must neither hold up the
             // sequence nor swallow the call behind it.
             return Sequence::create({call('a'), MoveBy::create(0, Vec2(1, 0)), call('b')});
         },
         "ab"},
        {"mixed",
         [&] {
             // Both calls in the spawn fall due at the same moment, and the expected "abcd" fixes
             // that they run in list order, after the delay and before the last call.
             return Sequence::create(
                 {call('a'), DelayTime::create(0.2f), Spawn::create({call('b'), call('c')}), call('d')});
         },
         "abcd"},
        {"spawn of a call and a delay",
         [&] {
             // The spawn lives 0.3 s longer than its call, which must not run again in the passes
             // that only serve the delay.
             return Spawn::create({call('a'), DelayTime::create(0.3f)});
         },
         "a"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        node->runAction(c.make());
        // The longest case lasts 0.3 s, so ten passes finish any of them with room for a surplus
        // call to show.
        frames(10);
        EXPECT_EQ(trace, c.want);
        // This also protects the next case: an action left on the node would go on writing letters
        // into the trace that the next case has just cleared.
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    }
}

// A flat list builds a chain of pairs as deep as the list is long; running, copying, reversing
// and dropping it must not recurse down the chain (a sequence of 20,000 or a spawn of 30,000 did).
TEST_F(ActionTest, LongFlatListsRunCopyAndDropOnA1MBStack) {
    // Shared by the call actions, which append to it, and by runToEnd, which clears it before a
    // run and returns a copy afterwards.
    std::vector<int> calls;
    // Delays and calls taking turns; the calls record their place in the list.
    auto list = [&](int count, bool spawn) {
        std::vector<FiniteTimeAction*> v;
        for (int i = 0; i < count; ++i) {
            // Delays take the even places and calls the odd ones, so a complete run in order
            // records 1, 3, 5 and so on up to count - 1.
            if (i % 2) v.push_back(CallFunc::create([&calls, i] { calls.push_back(i); }));
            else v.push_back(DelayTime::create(spawn ? 0.001f * (i % 1000) : 0.01f));
        }
        return v;
    };
    // Drives the action by hand, without the director. The sequence lasts about 1000 s, so steps
    // of 200 s finish it in a handful of rounds; the limit of 20 keeps an action that never
    // reports being done from hanging the test.
    auto runToEnd = [&](FiniteTimeAction* a) {
        calls.clear();
        a->startWithTarget(node);
        for (int k = 0; k < 20 && !a->isDone(); ++k) a->step(200.0f);
        a->stop();
        return calls;
    };
    onSmallStack([&] {
        for (bool spawn : {false, true}) {
            SCOPED_TRACE(spawn ? "spawn" : "sequence");
            const int count = spawn ? 100000 : 200000;  // a spawn pads every member: twice the objects
            std::vector<int> inOrder, reversed;
            // Only odd places hold calls, hence the start at 1 and the step of 2.
            for (int i = 1; i < count; i += 2) inOrder.push_back(i);
            reversed.assign(inOrder.rbegin(), inOrder.rend());
            // Round 0 runs the action itself, round 1 its clone and round 2 its reverse. Each
            // round builds a fresh chain, so building, running and dropping all happen on the
            // small stack every time.
            for (int copy = 0; copy < 3; ++copy) {
                {
                    // The pool takes the autoreleased actions made in this block and lets go of
                    // them at the closing brace. That has to come before the drain below, which
                    // can delete only objects whose last reference is already gone.
                    AutoreleasePool pool;
                    // The two create() calls return pointers to different classes, and the
                    // conditional operator needs one common type, hence the casts to the base.
                    FiniteTimeAction* a = spawn ? static_cast<FiniteTimeAction*>(Spawn::create(list(count, true)))
                                                : static_cast<FiniteTimeAction*>(Sequence::create(list(count, false)));
                    ASSERT_NE(a, nullptr);
                    // the longest member; the sum of 100,000 float delays (to float precision)
                    if (spawn) {
                        // Delays sit at even places, so the largest i % 1000 among them is 998,
                        // and 0.001 * 998 gives 0.998.
                        EXPECT_FLOAT_EQ(a->getDuration(), 0.998f);
                    } else {
                        // 0.01 * 200000 / 2 is 1000 s. Adding 100,000 floats one after another
                        // drifts, so the tolerance is a whole second.
                        EXPECT_NEAR(a->getDuration(), 0.01 * count / 2, 1.0);
                    }
                    FiniteTimeAction* run = copy == 0 ? a : copy == 1 ? a->clone() : a->reverse();
                    // a sequence reversed runs its members last to first; a spawn's run together
                    EXPECT_EQ(runToEnd(run), copy == 2 && !spawn ? reversed : inOrder);
                }
                DeletionQueue::instance().drain();  // the chains die here, on the small stack
            }
        }
    });
}

// ---------------------------------------------------------------------------------------------
// [SECTION] instants, copies, pause and removal

TEST_F(ActionTest, InstantVisibilitySequenceEndsOnItsLastMember) {
    node->runAction(Sequence::create({Hide::create(), Show::create(), Hide::create()}));
    frames(5);
    EXPECT_FALSE(node->isVisible());
    // The node starts hidden from the first sequence. Show makes it visible and the toggle hides
    // it again. If either member were skipped, the node would end up visible and the check would
    // fail.
    node->runAction(Sequence::create({Show::create(), ToggleVisibility::create()}));
    frames(5);
    EXPECT_FALSE(node->isVisible());
}

TEST_F(ActionTest, ReverseAndCloneAreIndependentCopies) {
    auto* move = MoveBy::create(0.5f, Vec2(10, 4));
    // The reverse is taken before the move has started, so it has to come from the stored offset:
    // (10, 4) out and (-10, -4) back end at the origin. Two halves of 0.5 s need 11 passes.
    node->runAction(Sequence::create({move, move->reverse()}));
    frames(12);
    EXPECT_NEAR(node->getPositionX(), 0, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 0, 1e-3);
    auto* seq = Sequence::create({ScaleTo::create(0.2f, 3, 3), FadeTo::create(0.2f, 10)});
    auto* copy = seq->clone();
    EXPECT_NE(copy, seq);
    EXPECT_FLOAT_EQ(copy->getDuration(), seq->getDuration());
}

TEST_F(ActionTest, PausedNodeHoldsItsActions) {
    node->runAction(MoveBy::create(1.0f, Vec2(10, 0)));
    // One starting pass and two steps bring x to about 2, well short of 10, so there is movement
    // left that the pause has to hold back. After resume() the remaining 0.8 s fit into the 12
    // passes.
    frames(3);
    float x = node->getPositionX();
    node->pause();
    frames(5);
    EXPECT_FLOAT_EQ(node->getPositionX(), x);
    node->resume();
    frames(12);
    EXPECT_NEAR(node->getPositionX(), 10, 1e-3);
}

TEST_F(ActionTest, ActionRemovingItsOwnTargetIsSafe) {
    // Removing the node drops the parent's reference in the middle of a step of the node's own
    // action. The reference taken here keeps the node valid for the getParent() check.
    node->retain();
    node->runAction(Sequence::create({DelayTime::create(0.1f), RemoveSelf::create()}));
    frames(4);
    EXPECT_EQ(node->getParent(), nullptr);
    node->release();
}

namespace {
// An interval action that counts how often it is stopped.
class CountsStops : public ActionInterval {
public:
    // The counter belongs to the caller and must outlive the action and its copies. The new object
    // is handed over to autorelease, so a caller that wants to keep it needs a reference, such as
    // the one running it on a node brings.
    static CountsStops* make(int* stops) {
        auto* a = new CountsStops();
        a->initWithDuration(1.0f);
        a->m_stops = stops;
        a->autorelease();
        return a;
    }
    // Copies share the counter of the original, so a stop is counted whichever copy it reaches.
    CountsStops* clone() const override { return make(m_stops); }
    CountsStops* reverse() const override { return make(m_stops); }
    void stop() override {
        ++*m_stops;
        ActionInterval::stop();
    }

private:
    // Borrowed, not owned. stop() writes through it without a test for null, so objects have to
    // come from make(), which sets it.
    int* m_stops = nullptr;
};
}  // namespace

TEST_F(ActionTest, EveryWayOfStoppingStopsTheActionAndWhatItRepeats) {
    // A 3-D clip that is not stopped goes on posing its model, so every way of stopping counts.
    const char* ways[] = {"by the action", "by its tag", "with all of the node's"};
    for (int way = 0; way < 3; ++way) {
        int outer = 0, inner = 0;
        auto* once = CountsStops::make(&outer);
        // The inner action is reachable only through the repeat. Its count shows whether stopping
        // the repeat is passed on to the action it repeats.
        auto* repeat = RepeatForever::create(CountsStops::make(&inner));
        // Both carry the same tag so that the single stopAllActionsByTag(5) has to reach the two
        // of them.
        once->setTag(5);
        repeat->setTag(5);
        node->runAction(once);
        node->runAction(repeat);
        // Two passes start the actions and advance them by 0.1 s of their 1.0 s. Neither can have
        // ended by itself, so a stop that is counted comes from the call below.
        frames(2);
        if (way == 0) {
            node->stopAction(once);
            node->stopAction(repeat);
        } else if (way == 1) {
            node->stopAllActionsByTag(5);
        } else {
            node->stopAllActions();
        }
        // Exactly one: 0 would mean the action was dropped without being stopped, 2 that it was
        // stopped twice.
        EXPECT_EQ(outer, 1) << ways[way];
        EXPECT_EQ(inner, 1) << ways[way];
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << ways[way];
    }
}

TEST_F(ActionTest, TagLookupAndStop) {
    auto* a = MoveBy::create(1.0f, Vec2(10, 0));
    a->setTag(7);
    node->runAction(a);
    // No frame runs in this test, so the action must be found as soon as it is added and gone as
    // soon as it is stopped.
    EXPECT_EQ(node->getActionByTag(7), a);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] ease curves

TEST(EaseCurves, EndpointsAndShape) {
    struct Case {
        const char* name;
        ActionEase* e;
    };
    // All curves may share one inner action because none of them is run; the test calls ease()
    // directly with a time from 0 to 1.
    auto* inner = MoveBy::create(1, Vec2(1, 0));
    std::vector<Case> cases = {
        {"In", EaseIn::create(inner, 2)},
        {"Out", EaseOut::create(inner, 2)},
        {"InOut", EaseInOut::create(inner, 2)},
        {"ExpIn", EaseExponentialIn::create(inner)},
        {"ExpOut", EaseExponentialOut::create(inner)},
        {"ExpInOut", EaseExponentialInOut::create(inner)},
        {"SineIn", EaseSineIn::create(inner)},
        {"SineOut", EaseSineOut::create(inner)},
        {"SineInOut", EaseSineInOut::create(inner)},
        {"ElasticIn", EaseElasticIn::create(inner)},
        {"ElasticOut", EaseElasticOut::create(inner)},
        {"ElasticInOut", EaseElasticInOut::create(inner)},
        {"BounceOut", EaseBounceOut::create(inner)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is tight enough to catch a curve that merely comes close. The bare power
        // 2^(10(t - 1)), for example, is still about 0.00098 at t = 0 and would fail.
        EXPECT_NEAR(c.e->ease(0), 0, 1e-6);
        EXPECT_NEAR(c.e->ease(1), 1, 1e-6);
    }
    // The checks from here on pick curves by their place in the table: 0 to 2 are In, Out and
    // InOut, 9 and 10 are ElasticIn and ElasticOut. A row inserted further up shifts these
    // numbers.
    EXPECT_NEAR(cases[0].e->ease(0.5f), 0.25f, 1e-6);  // t^2
    EXPECT_NEAR(cases[1].e->ease(0.25f), 0.5f, 1e-6);  // t^(1/2)
    EXPECT_NEAR(cases[2].e->ease(0.5f), 0.5f, 1e-6);
    EXPECT_LT(cases[9].e->ease(0.9f), 0.6f);   // elastic-in is still winding up
    EXPECT_GT(cases[10].e->ease(0.1f), 0.5f);  // elastic-out overshoots early
}
