// Scheduler: per-target callbacks with interval, repeat, delay and pause; per-frame "update"
// callbacks ordered by priority; a time scale; and a thread-safe queue of functions to perform on
// the main thread (drained at the start of every update).
//
// Targets are plain pointers used as keys (usually the Node that owns the callback); the
// scheduler never retains them. Callbacks may schedule and unschedule anything, themselves too,
// while the scheduler is running them.
#pragma once
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ObjectPool.h"
#include "base/Ref.h"

namespace engine {

class Scheduler : public Ref {
public:
    using Callback = std::function<void(float dt)>;
    static constexpr unsigned int REPEAT_FOREVER = UINT_MAX - 1;
    static constexpr int PRIORITY_SYSTEM = INT_MIN;
    static constexpr int PRIORITY_NON_SYSTEM_MIN = INT_MIN + 1;

    Scheduler();
    ~Scheduler() override;

    // Runs the callback every `interval` seconds (0 = every frame), `repeat` + 1 times (or
    // forever), first after `delay`. Re-scheduling the same key on the same target changes its
    // interval instead of adding a second timer.
    void schedule(Callback cb, void* target, float interval, unsigned int repeat, float delay, bool paused,
                  const std::string& key);
    void schedule(Callback cb, void* target, float interval, bool paused, const std::string& key) {
        schedule(std::move(cb), target, interval, REPEAT_FOREVER, 0.0f, paused, key);
    }
    void unschedule(const std::string& key, void* target);
    bool isScheduled(const std::string& key, void* target) const;

    // One update callback per target, run every frame in ascending priority order.
    void scheduleUpdate(void* target, int priority, bool paused, Callback cb);
    void unscheduleUpdate(void* target);

    void unscheduleAllForTarget(void* target);
    void unscheduleAll();  // everything but system-priority updates
    void unscheduleAllWithMinPriority(int minPriority);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;
    std::vector<void*> pauseAllTargets() { return pauseAllTargetsWithMinPriority(PRIORITY_SYSTEM); }
    std::vector<void*> pauseAllTargetsWithMinPriority(int minPriority);
    void resumeTargets(const std::vector<void*>& targets);

    void setTimeScale(float s) { m_timeScale = s; }
    float getTimeScale() const { return m_timeScale; }

    // Thread-safe: queues fn to run on the main thread at the start of the next update.
    void performFunctionInMainThread(std::function<void()> fn);
    void runFunctionsToPerform();  // drains the queue (also done by update)
    size_t pendingFunctionCount() const;
    // Passes over the main-thread queue so far (one per update): work spread over frames counts them.
    unsigned int performPasses() const { return m_performPasses; }

    void update(float dt);

    size_t timerCount() const;  // live timers, for tests and statistics

private:
    struct Timer : Pooled {
        Callback cb;
        std::string key;
        float interval = 0, delay = 0, elapsed = 0;
        unsigned int repeat = REPEAT_FOREVER, executed = 0;
        bool useDelay = false, dead = false;
    };
    // One per target; entries live in a list for iteration and an index for lookup. Dead
    // entries (and dead timers) are swept after an update, so that callbacks can change anything.
    struct TargetEntry : Pooled {
        void* target = nullptr;
        std::vector<std::unique_ptr<Timer>, PoolAllocator<std::unique_ptr<Timer>>> timers;
        bool paused = false, dead = false;
    };
    struct UpdateEntry : Pooled {
        void* target;
        int priority;
        bool paused;
        bool dead;
        Callback cb;
    };
    bool fire(Timer& t, float dt);  // returns false when the timer is finished
    TargetEntry* findEntry(void* target) const;
    void killEntry(TargetEntry* e);
    void sweep();

    std::unordered_map<void*, TargetEntry*> m_timerIndex;
    std::vector<TargetEntry*> m_timerList;
    size_t m_deadEntries = 0;
    std::vector<std::unique_ptr<UpdateEntry>> m_updates;  // sorted by priority, stable
    std::vector<std::unique_ptr<UpdateEntry>> m_updatesToAdd;
    float m_timeScale = 1.0f;
    bool m_updating = false;
    mutable std::mutex m_performMutex;
    unsigned int m_performPasses = 0;  // main thread only
    std::vector<std::function<void()>> m_functionsToPerform;
};

}  // namespace engine
