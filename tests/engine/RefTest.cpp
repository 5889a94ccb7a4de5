// Ref: ids, release with and without a director, the autorelease pool and the deletion queue.
#include <gtest/gtest.h>

#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/Ref.h"

using namespace engine;

namespace {
// Tests for how reference-counted objects die: at once on the last release, when an autorelease
// pool is cleared, or later when the deletion queue is drained. Obj counts its living instances,
// so a test can tell the moment a destructor runs. The deletion queue and the script link hooks
// are shared by the whole process, so a test that turns them on puts them back before it ends.
struct Obj : Ref {
    static int alive;
    Obj() { ++alive; }
    ~Obj() override { --alive; }
};
int Obj::alive = 0;

struct FakeWrapper {
    Ref* engineObject;
    int refcnt;
};
}  // namespace

TEST(Ref, IdsRunAndReleaseWithoutDirectorDeletesAtOnce) {
    ASSERT_FALSE(DeletionQueue::instance().isEnabled());
    // Reading the next id does not use it up: the first object made afterwards gets exactly this
    // value.
    uint32_t next = Ref::nextID();
    auto* a = new Obj();
    auto* b = new Obj();
    EXPECT_EQ(a->getID(), next);
    EXPECT_EQ(b->getID(), next + 1);
    a->release();
    b->release();
    EXPECT_EQ(Obj::alive, 0);
}

TEST(Ref, AutoreleasePoolReleasesOnClear) {
    AutoreleasePool pool("test");
    auto* a = new Obj();
    a->autorelease();
    EXPECT_TRUE(pool.contains(a));
    EXPECT_EQ(Obj::alive, 1);
    pool.clear();
    EXPECT_EQ(Obj::alive, 0);
}

TEST(Ref, QueueDefersDeletionAndBreaksTheLink) {
    // Being static, this can be written by the unbind lambda without a capture.
    static FakeWrapper* lastUnbound = nullptr;
    ScriptLinkHooks hooks;
    hooks.alive = [](void* w) { return static_cast<FakeWrapper*>(w)->refcnt > 0; };
    hooks.unbind = [](void* w) {
        static_cast<FakeWrapper*>(w)->engineObject = nullptr;
        lastUnbound = static_cast<FakeWrapper*>(w);
    };
    hooks.isNone = [](void*) { return false; };
    Ref::setScriptLinkHooks(hooks);

    DeletionQueue::instance().setEnabled(true);
    auto* a = new Obj();
    FakeWrapper w{a, 1};
    a->setScriptObject(&w);
    EXPECT_EQ(a->getScriptObject(), &w);
    w.refcnt = 0;
    EXPECT_EQ(a->getScriptObject(), nullptr);  // a dying wrapper is not handed out
    // The wrapper must count as alive again, so that release() has a live link to break.
    w.refcnt = 1;
    a->release();
    EXPECT_EQ(Obj::alive, 1);  // queued, still valid
    EXPECT_TRUE(a->isQueuedForDeletion());
    EXPECT_EQ(w.engineObject, nullptr);  // the wrapper is unbound at once
    EXPECT_EQ(lastUnbound, &w);
    DeletionQueue::instance().drain();
    EXPECT_EQ(Obj::alive, 0);
    DeletionQueue::instance().setEnabled(false);
    Ref::setScriptLinkHooks(ScriptLinkHooks{});
}

TEST(Ref, ReleasesDuringDrainDeleteAtOnce) {
    struct Holder : Ref {
        Ref* held;
        explicit Holder(Ref* h) : held(h) {}
        ~Holder() override { held->release(); }
    };
    DeletionQueue::instance().setEnabled(true);
    auto* inner = new Obj();
    auto* outer = new Holder(inner);
    // Only outer is queued here. Its destructor drops the last reference to inner in the middle of
    // drain(), and one drain must leave neither object nor queue entry behind.
    outer->release();
    EXPECT_EQ(DeletionQueue::instance().size(), 1u);
    DeletionQueue::instance().drain();
    EXPECT_EQ(Obj::alive, 0);
    EXPECT_EQ(DeletionQueue::instance().size(), 0u);
    DeletionQueue::instance().setEnabled(false);
}
