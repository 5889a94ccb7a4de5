#include "base/Scheduler.h"

#include <algorithm>

namespace engine {

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::schedule(Callback cb, void* target, float interval, unsigned int repeat, float delay, bool paused,
                         const std::string& key) {
    auto it = m_timers.find(target);
    if (it == m_timers.end()) {
        it = m_timers.emplace(target, TargetTimers{}).first;
        it->second.paused = paused;
    }
    for (auto& t : it->second.timers) {
        if (!t->dead && t->key == key) {   // same key: only the interval changes
            t->interval = interval;
            return;
        }
    }
    auto t = std::make_shared<Timer>();
    t->cb = std::move(cb);
    t->key = key;
    t->interval = interval < 0 ? 0 : interval;
    t->repeat = repeat;
    t->delay = delay;
    t->useDelay = delay > 0;
    it->second.timers.push_back(std::move(t));
}

void Scheduler::unschedule(const std::string& key, void* target) {
    auto it = m_timers.find(target);
    if (it == m_timers.end()) return;
    auto& v = it->second.timers;
    for (auto& t : v) if (t->key == key) t->dead = true;
    if (!m_updating) {
        v.erase(std::remove_if(v.begin(), v.end(), [](const std::shared_ptr<Timer>& t) { return t->dead; }), v.end());
        if (v.empty()) m_timers.erase(it);
    }
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    auto it = m_timers.find(target);
    if (it == m_timers.end()) return false;
    for (auto& t : it->second.timers) if (!t->dead && t->key == key) return true;
    return false;
}

void Scheduler::scheduleUpdate(void* target, int priority, bool paused, Callback cb) {
    for (auto& u : m_updates) {
        if (u->target == target && !u->dead) {
            if (u->priority == priority) { u->cb = std::move(cb); return; }
            u->dead = true;   // priority changed: re-insert below
        }
    }
    auto e = std::make_shared<UpdateEntry>(UpdateEntry{target, priority, paused, false, std::move(cb)});
    auto pos = std::upper_bound(m_updates.begin(), m_updates.end(), priority,
                                [](int p, const std::shared_ptr<UpdateEntry>& x) { return p < x->priority; });
    m_updates.insert(pos, std::move(e));
}

void Scheduler::unscheduleUpdate(void* target) {
    for (auto& u : m_updates) if (u->target == target) u->dead = true;
    if (!m_updating)
        m_updates.erase(std::remove_if(m_updates.begin(), m_updates.end(),
                                       [](const std::shared_ptr<UpdateEntry>& u) { return u->dead; }),
                        m_updates.end());
}

void Scheduler::unscheduleAllForTarget(void* target) {
    auto it = m_timers.find(target);
    if (it != m_timers.end()) {
        for (auto& t : it->second.timers) t->dead = true;
        if (!m_updating) m_timers.erase(it);
    }
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll() { unscheduleAllWithMinPriority(PRIORITY_NON_SYSTEM_MIN); }

void Scheduler::unscheduleAllWithMinPriority(int minPriority) {
    // Custom timers count as priority 0.
    if (minPriority <= 0) {
        for (auto& kv : m_timers) for (auto& t : kv.second.timers) t->dead = true;
        if (!m_updating) m_timers.clear();
    }
    for (auto& u : m_updates) if (u->priority >= minPriority) u->dead = true;
    if (!m_updating)
        m_updates.erase(std::remove_if(m_updates.begin(), m_updates.end(),
                                       [](const std::shared_ptr<UpdateEntry>& u) { return u->dead; }),
                        m_updates.end());
}

void Scheduler::pauseTarget(void* target) {
    auto it = m_timers.find(target);
    if (it != m_timers.end()) it->second.paused = true;
    for (auto& u : m_updates) if (u->target == target) u->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    auto it = m_timers.find(target);
    if (it != m_timers.end()) it->second.paused = false;
    for (auto& u : m_updates) if (u->target == target) u->paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    auto it = m_timers.find(target);
    if (it != m_timers.end()) return it->second.paused;
    for (auto& u : m_updates) if (u->target == target && !u->dead) return u->paused;
    return false;
}

std::vector<void*> Scheduler::pauseAllTargetsWithMinPriority(int minPriority) {
    std::vector<void*> paused;
    if (minPriority <= 0)
        for (auto& kv : m_timers) {
            if (!kv.second.paused) { kv.second.paused = true; paused.push_back(kv.first); }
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
    std::vector<std::function<void()>> fns;
    {
        std::lock_guard<std::mutex> lock(m_performMutex);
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
        if (t.dead) return false;
        if (t.repeat != REPEAT_FOREVER && t.executed++ >= t.repeat) return false;
        if (t.interval <= 0) { t.elapsed = 0; return true; }
    }
    if (t.interval <= 0) {   // every frame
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
    if (t.elapsed >= t.interval) t.elapsed = 0;
    return true;
}

void Scheduler::update(float dt) {
    runFunctionsToPerform();
    dt *= m_timeScale;
    m_updating = true;

    // Per-frame updates in priority order; a snapshot so that callbacks may change the list.
    auto updates = m_updates;
    for (auto& u : updates)
        if (!u->dead && !u->paused) u->cb(dt);

    // Custom timers; targets and timers added during this pass start next frame.
    std::vector<std::pair<void*, std::vector<std::shared_ptr<Timer>>>> snapshot;
    snapshot.reserve(m_timers.size());
    for (auto& kv : m_timers) snapshot.emplace_back(kv.first, kv.second.timers);
    for (auto& entry : snapshot) {
        for (auto& t : entry.second) {
            auto it = m_timers.find(entry.first);
            if (it == m_timers.end()) break;
            if (it->second.paused) break;
            if (t->dead) continue;
            if (!fire(*t, dt)) t->dead = true;
        }
    }
    m_updating = false;

    // Sweep what died during the pass.
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        auto& v = it->second.timers;
        v.erase(std::remove_if(v.begin(), v.end(), [](const std::shared_ptr<Timer>& t) { return t->dead; }), v.end());
        if (v.empty()) it = m_timers.erase(it); else ++it;
    }
    m_updates.erase(std::remove_if(m_updates.begin(), m_updates.end(),
                                   [](const std::shared_ptr<UpdateEntry>& u) { return u->dead; }),
                    m_updates.end());
}

size_t Scheduler::timerCount() const {
    size_t n = 0;
    for (auto& kv : m_timers) for (auto& t : kv.second.timers) if (!t->dead) ++n;
    return n;
}

}  // namespace engine
