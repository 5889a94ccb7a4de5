// Scheduler: per-target callbacks with interval, repeat, delay and pause; per-frame "update" callbacks ordered by
// priority; a time scale; and a thread-safe queue of functions to perform on the main thread (drained at the start
// of every update); the interface and its contracts: Scheduler.h.
#include "base/Scheduler.h"

#include <algorithm>

namespace engine {

// Runs timed and per-frame callbacks from update(), which drains the function queue, scales the
// time step, runs the updates, then the timers, and cleans up last. Timers hang off one entry per
// target, found through an index; updates sit in a list sorted by priority. While m_updating is
// set, removal only sets dead flags and new updates wait in a side list, so the loops in update()
// never have entries erased under them. The mutex guards the function queue alone; everything else
// must stay on one thread.
Scheduler::Scheduler() = default;

// m_timerList owns the entries, including dead ones awaiting a sweep; the index only borrows them.
Scheduler::~Scheduler() {
    for (TargetEntry* e : m_timerList) delete e;
}

Scheduler::TargetEntry* Scheduler::findEntry(void* target) const {
    auto it = m_timerIndex.find(target);
    return it == m_timerIndex.end() ? nullptr : it->second;
}

// The entry leaves the index at once; its memory goes at the next sweep.
void Scheduler::killEntry(TargetEntry* e) {
    // The target may already have a new entry, and a second erase by target would unhook that one.
    if (e->dead) return;
    e->dead = true;
    for (auto& t : e->timers) t->dead = true;
    m_timerIndex.erase(e->target);
    ++m_deadEntries;
    // Waiting for a majority of dead entries spares single kills a walk over the list: 33 dead of
    // 65 sweeps (66 > 65), 33 of 66 does not.
    if (!m_updating && m_deadEntries > 32 && m_deadEntries * 2 > m_timerList.size()) sweep();
}

void Scheduler::sweep() {
    for (TargetEntry* e : m_timerList) {
        auto& v = e->timers;
        v.erase(std::remove_if(v.begin(), v.end(), [](const std::unique_ptr<Timer>& t) { return t->dead; }), v.end());
        // An entry whose last timer ended dies here. One already dead has left the index, so
        // erasing its target again could remove a successor.
        if (v.empty() && !e->dead) {
            e->dead = true;
            m_timerIndex.erase(e->target);
        }
    }
    // Stable, so the surviving targets keep their firing order.
    auto keep = std::stable_partition(m_timerList.begin(), m_timerList.end(), [](TargetEntry* e) { return !e->dead; });
    for (auto it = keep; it != m_timerList.end(); ++it) delete *it;
    m_timerList.erase(keep, m_timerList.end());
    m_deadEntries = 0;
    m_updates.erase(std::remove_if(m_updates.begin(), m_updates.end(),
                                   [](const std::unique_ptr<UpdateEntry>& u) { return u->dead; }),
                    m_updates.end());
}

void Scheduler::schedule(Callback cb, void* target, float interval, unsigned int repeat, float delay, bool paused,
                         const std::string& key) {
    TargetEntry* e = findEntry(target);
    if (!e) {
        e = new TargetEntry();
        e->target = target;
        // Only a new entry takes the paused argument; a target that already has one keeps its
        // state.
        e->paused = paused;
        m_timerList.push_back(e);
        m_timerIndex[target] = e;
    }
    for (auto& t : e->timers) {
        if (!t->dead && t->key == key) {  // same key: only the interval changes
            // The elapsed time is kept, so a shorter interval may already be due at the next
            // update.
            t->interval = interval < 0 ? 0 : interval;
            return;
        }
    }
    auto t = std::make_unique<Timer>();
    t->cb = std::move(cb);
    t->key = key;
    t->interval = interval < 0 ? 0 : interval;
    t->repeat = repeat;
    t->delay = delay;
    t->useDelay = delay > 0;
    e->timers.push_back(std::move(t));
}

void Scheduler::unschedule(const std::string& key, void* target) {
    TargetEntry* e = findEntry(target);
    if (!e) return;
    bool anyLive = false;
    for (auto& t : e->timers) {
        if (t->key == key) t->dead = true;
        anyLive = anyLive || !t->dead;
    }
    // Killing the entry also forgets the target's paused state. While another timer lives, the
    // dead one stays in place and is skipped until a sweep.
    if (!anyLive) killEntry(e);
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    TargetEntry* e = findEntry(target);
    if (!e) return false;
    for (auto& t : e->timers)
        if (!t->dead && t->key == key) return true;
    return false;
}

// The same priority swaps the callback and keeps the paused state; a different one needs a new
// entry, as changing it in place would break the sort order.
void Scheduler::scheduleUpdate(void* target, int priority, bool paused, Callback cb) {
    for (auto* list : {&m_updates, &m_updatesToAdd})
        for (auto& u : *list) {
            if (u->target != target || u->dead) continue;
            if (u->priority == priority) {
                u->cb = std::move(cb);
                return;
            }
            u->dead = true;  // priority changed: re-insert below
        }
    auto e = std::make_unique<UpdateEntry>(UpdateEntry{{}, target, priority, paused, false, std::move(cb)});
    // Inserting now would shift entries under the index loop in update(), which could then run one
    // twice.
    if (m_updating) {
        m_updatesToAdd.push_back(std::move(e));
        return;
    }
    // upper_bound lands after equal priorities, so equals run in the order they were added: 0
    // added to 0, 0, 5 goes to index 2.
    auto pos = std::upper_bound(m_updates.begin(), m_updates.end(), priority,
                                [](int p, const std::unique_ptr<UpdateEntry>& x) { return p < x->priority; });
    m_updates.insert(pos, std::move(e));
}

void Scheduler::unscheduleUpdate(void* target) {
    for (auto* list : {&m_updates, &m_updatesToAdd})
        for (auto& u : *list)
            if (u->target == target) u->dead = true;
    // During a pass the flag has to do, since the callback now running may belong to the entry.
    if (!m_updating)
        m_updates.erase(std::remove_if(m_updates.begin(), m_updates.end(),
                                       [](const std::unique_ptr<UpdateEntry>& u) { return u->dead; }),
                        m_updates.end());
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (TargetEntry* e = findEntry(target)) killEntry(e);
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll() { unscheduleAllWithMinPriority(PRIORITY_NON_SYSTEM_MIN); }

void Scheduler::unscheduleAllWithMinPriority(int minPriority) {
    // Custom timers count as priority 0.
    if (minPriority <= 0) {
        auto list = m_timerList;
        for (TargetEntry* e : list) killEntry(e);
    }
    for (auto* l : {&m_updates, &m_updatesToAdd})
        for (auto& u : *l)
            if (u->priority >= minPriority) u->dead = true;
    if (!m_updating) sweep();
}

void Scheduler::pauseTarget(void* target) {
    if (TargetEntry* e = findEntry(target)) e->paused = true;
    for (auto* l : {&m_updates, &m_updatesToAdd})
        for (auto& u : *l)
            if (u->target == target) u->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    if (TargetEntry* e = findEntry(target)) e->paused = false;
    for (auto* l : {&m_updates, &m_updatesToAdd})
        for (auto& u : *l)
            if (u->target == target) u->paused = false;
}

// The timer entry answers first, whatever the update entry says.
bool Scheduler::isTargetPaused(void* target) const {
    if (TargetEntry* e = findEntry(target)) return e->paused;
    for (auto& u : m_updates)
        if (u->target == target && !u->dead) return u->paused;
    return false;
}

// Targets that were already fully paused are left out, so passing the result to resumeTargets does
// not wake them.
std::vector<void*> Scheduler::pauseAllTargetsWithMinPriority(int minPriority) {
    std::vector<void*> paused;
    if (minPriority <= 0)
        for (TargetEntry* e : m_timerList)
            if (!e->dead && !e->paused) {
                e->paused = true;
                paused.push_back(e->target);
            }
    for (auto& u : m_updates)
        if (u->priority >= minPriority && !u->paused && !u->dead) {
            u->paused = true;
            if (std::find(paused.begin(), paused.end(), u->target) == paused.end()) paused.push_back(u->target);
        }
    return paused;
}

void Scheduler::resumeTargets(const std::vector<void*>& targets) {
    for (void* t : targets) resumeTarget(t);
}

void Scheduler::performFunctionInMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(m_performMutex);
    m_functionsToPerform.push_back(std::move(fn));
}

void Scheduler::runFunctionsToPerform() {
    ++m_performPasses;
    std::vector<std::function<void()>> fns;
    {
        std::lock_guard<std::mutex> lock(m_performMutex);
        // The swap frees the lock before any function runs; one that queues another would
        // otherwise block on the same mutex. What it queues waits for the next drain.
        fns.swap(m_functionsToPerform);
    }
    for (auto& f : fns) f();
}

size_t Scheduler::pendingFunctionCount() const {
    std::lock_guard<std::mutex> lock(m_performMutex);
    return m_functionsToPerform.size();
}

bool Scheduler::fire(Timer& t, float dt) {
    t.elapsed += dt;
    if (t.useDelay) {
        if (t.elapsed < t.delay) return true;
        t.elapsed -= t.delay;
        t.useDelay = false;
        t.cb(t.delay);
        // The callback may have unscheduled its own timer; the object still exists because
        // sweeping waits for the end of the pass.
        if (t.dead) return false;
        // executed holds the number of earlier calls, so repeat 1 gives two: 0 >= 1 goes on, 1 >=
        // 1 ends it.
        if (t.repeat != REPEAT_FOREVER && t.executed++ >= t.repeat) return false;
        // An every-frame timer has had its call for this frame, so the time beyond the delay is
        // dropped.
        if (t.interval <= 0) {
            t.elapsed = 0;
            return true;
        }
    }
    if (t.interval <= 0) {  // every frame
        float e = t.elapsed;
        t.elapsed = 0;
        t.cb(e);
        if (t.dead) return false;
        return !(t.repeat != REPEAT_FOREVER && t.executed++ >= t.repeat);
    }
    // Catch up on long frames, but never spin: at most a handful of fires per update.
    for (int guard = 0; t.elapsed >= t.interval && guard < 16; ++guard) {
        t.elapsed -= t.interval;
        t.cb(t.interval);
        if (t.dead) return false;
        if (t.repeat != REPEAT_FOREVER && t.executed++ >= t.repeat) return false;
    }
    // Still behind after 16 calls, so the backlog is discarded: interval 0.1 with dt 2 makes 16
    // calls and drops about 0.4.
    if (t.elapsed >= t.interval) t.elapsed = 0;
    return true;
}

void Scheduler::update(float dt) {
    // Runs before m_updating is set, so an update scheduled by a queued function goes straight
    // into the list and runs this frame.
    runFunctionsToPerform();
    // At scale 0 per-frame updates are still called, with dt 0, while delays and intervals stand
    // still.
    dt *= m_timeScale;
    m_updating = true;

    // Per-frame updates in priority order; ones added meanwhile join after the pass.
    for (size_t i = 0; i < m_updates.size(); ++i) {
        UpdateEntry* u = m_updates[i].get();
        if (!u->dead && !u->paused) u->cb(dt);
    }

    // Custom timers. Targets and timers added during the pass start next frame; a callback that
    // kills its target's entry stops that target's remaining timers.
    const size_t targets = m_timerList.size();
    bool anyDeadTimer = false;
    for (size_t i = 0; i < targets; ++i) {
        TargetEntry* e = m_timerList[i];
        const size_t count = e->timers.size();
        for (size_t j = 0; j < count && !e->dead && !e->paused; ++j) {
            // Timers sit on the heap behind unique_ptr, so t stays valid when the callback adds a
            // timer and the vector reallocates.
            Timer* t = e->timers[j].get();
            if (t->dead) {
                anyDeadTimer = true;
                continue;
            }
            if (!fire(*t, dt)) {
                t->dead = true;
                anyDeadTimer = true;
            }
        }
    }
    m_updating = false;

    for (auto& u : m_updatesToAdd) {
        if (u->dead) continue;
        auto pos = std::upper_bound(m_updates.begin(), m_updates.end(), u->priority,
                                    [](int p, const std::unique_ptr<UpdateEntry>& x) { return p < x->priority; });
        m_updates.insert(pos, std::move(u));
    }
    m_updatesToAdd.clear();
    // sweep() erases dead updates as well, so the other branch handles them only when no timer
    // work is due.
    if (anyDeadTimer || m_deadEntries) sweep();
    else
        m_updates.erase(std::remove_if(m_updates.begin(), m_updates.end(),
                                       [](const std::unique_ptr<UpdateEntry>& u) { return u->dead; }),
                        m_updates.end());
}

// Paused timers count too; dead ones still waiting for a sweep do not.
size_t Scheduler::timerCount() const {
    size_t n = 0;
    for (TargetEntry* e : m_timerList)
        if (!e->dead)
            for (auto& t : e->timers)
                if (!t->dead) ++n;
    return n;
}

}  // namespace engine
