// ActionManager: runs the actions of every target once per frame (scheduled on the director's scheduler with system
// priority); the interface and its contracts: ActionManager.h.
#include "2d/ActionManager.h"

#include <algorithm>

#include "2d/Action.h"
#include "2d/Node.h"

namespace engine {

// Keeps one entry per target, holding its running actions, and steps them in order of arrival.
// Lookups by target go through m_index, while update walks m_list. An entry that loses its last
// action is marked dead and leaves m_index at once, but its memory stays in m_list until sweep
// frees it, so a pass in progress can still look at it. A target that gains an action after that
// receives a new entry.
ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    removeAllActions();
    sweep();
}

ActionManager::Entry* ActionManager::find(const Node* target) const {
    auto it = m_index.find(target);
    return it == m_index.end() ? nullptr : it->second;
}

// The paused argument counts only when the target has no entry yet; an existing entry keeps its
// own state. startWithTarget runs at once even for a paused target, and only the stepping waits.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Entry* e = find(target);
    if (!e) {
        e = new Entry();
        e->target = target;
        e->paused = paused;
        target->retain();
        m_index[target] = e;
        m_list.push_back(e);
    }
    if (std::find(e->actions.begin(), e->actions.end(), action) != e->actions.end()) return;  // already here
    action->retain();
    e->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
    for (size_t i = 0; i < m_list.size(); ++i)
        if (!m_list[i]->dead) removeAllActionsFromTarget(m_list[i]->target);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Entry* e = find(target);
    if (!e) return;
    decltype(e->actions) acts;
    // Swapping the list out first means that a stop() which adds or removes actions on this target
    // cannot disturb the loop below.
    acts.swap(e->actions);
    for (Action* a : acts) {
        a->stop();
        a->release();
    }
    deleteEntryIfEmpty(e);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    // The entry is found through the action's own target, so an action that is not running here
    // falls through without effect.
    Entry* e = find(action->getOriginalTarget());
    if (!e) return;
    auto a = std::find(e->actions.begin(), e->actions.end(), action);
    if (a == e->actions.end()) return;
    e->actions.erase(a);
    // Stopped like the others that leave: a 3-D clip that is not stopped goes on posing its model.
    action->stop();
    action->release();
    deleteEntryIfEmpty(e);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Action* a = getActionByTag(tag, target)) removeAction(a);
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    while (Action* a = getActionByTag(tag, target)) removeAction(a);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Entry* e = find(target);
    if (!e) return nullptr;
    for (Action* a : e->actions)
        if (a->getTag() == tag) return a;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Entry* e = find(target);
    return e ? e->actions.size() : 0;
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (Entry* e : m_list)
        if (!e->dead) n += e->actions.size();
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* e = find(target)) e->paused = false;
}

// Returns only the targets this call paused, so handing the list to resumeTargets leaves those
// paused earlier as they were. The pointers are not retained for the caller.
std::vector<Node*> ActionManager::pauseAllRunningActions() {
    std::vector<Node*> out;
    for (Entry* e : m_list)
        if (!e->dead && !e->paused) {
            e->paused = true;
            out.push_back(e->target);
        }
    return out;
}

void ActionManager::resumeTargets(const std::vector<Node*>& targets) {
    for (Node* t : targets) resumeTarget(t);
}

void ActionManager::deleteEntryIfEmpty(Entry* e) {
    if (e->dead || !e->actions.empty()) return;
    e->dead = true;
    m_index.erase(e->target);
    ++m_dead;
    // Copied out because sweep may delete e.
    Node* target = e->target;
    // Sweeping waits until dead entries are over 32 and more than half the list: 33 dead of 65
    // sweeps, 33 of 66 does not.
    if (!m_updating && m_dead > 32 && m_dead * 2 > m_list.size()) sweep();
    target->release();  // may destroy the node, which asks us about its actions: keep last
}

void ActionManager::sweep() {
    // A stable partition keeps the live entries in order of arrival and leaves the dead pointers
    // intact behind them for deletion.
    auto keep = std::stable_partition(m_list.begin(), m_list.end(), [](Entry* e) { return !e->dead; });
    for (auto it = keep; it != m_list.end(); ++it) delete *it;
    m_list.erase(keep, m_list.end());
    m_dead = 0;
}

void ActionManager::update(float dt) {
    ++m_updating;
    const size_t count = m_list.size();  // targets that arrive meanwhile start next frame
    for (size_t i = 0; i < count; ++i) {
        Entry* e = m_list[i];
        if (e->dead || e->paused) continue;
        Node* target = e->target;
        target->retain();  // an action may remove its own target
        // Index-based with a check after each step: actions may add or remove actions.
        for (size_t j = 0; j < e->actions.size() && !e->dead && !e->paused;) {
            Action* a = e->actions[j];
            // Held so that a can still be compared and queried if its step removes it from the
            // list.
            a->retain();
            a->step(dt);
            bool here = j < e->actions.size() && e->actions[j] == a;
            if (!here) {
                auto pos = std::find(e->actions.begin(), e->actions.end(), a);
                here = pos != e->actions.end();
                // If a step at j = 2 removes the action at 0, this one is now at 1; j follows it,
                // and the increment goes on to the next. When the action itself has gone, j stays,
                // as its successor has moved into the slot.
                if (here) j = static_cast<size_t>(pos - e->actions.begin());
            }
            if (here && a->isDone()) {
                a->stop();
                e->actions.erase(e->actions.begin() + static_cast<long>(j));
                a->release();
            } else if (here) {
                ++j;
            }
            a->release();
        }
        deleteEntryIfEmpty(e);
        target->release();
    }
    --m_updating;
    if (m_dead) sweep();
}

}  // namespace engine
