#include "2d/ActionManager.h"

#include <algorithm>

#include "2d/Action.h"
#include "2d/Node.h"

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() { removeAllActions(); }

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    auto it = m_targets.find(target);
    if (it == m_targets.end()) {
        Entry e;
        e.target = target;
        e.paused = paused;
        target->retain();
        it = m_targets.emplace(target, std::move(e)).first;
        m_order.push_back(target);
    }
    auto& acts = it->second.actions;
    if (std::find(acts.begin(), acts.end(), action) != acts.end()) return;   // already running here
    action->retain();
    acts.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
    auto order = m_order;
    for (const Node* t : order) removeAllActionsFromTarget(const_cast<Node*>(t));
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) return;
    std::vector<Action*> acts;
    acts.swap(it->second.actions);
    for (Action* a : acts) { a->stop(); a->release(); }
    deleteEntryIfEmpty(target);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* target = action->getOriginalTarget();
    auto it = m_targets.find(target);
    if (it == m_targets.end()) return;
    auto& acts = it->second.actions;
    auto a = std::find(acts.begin(), acts.end(), action);
    if (a == acts.end()) return;
    acts.erase(a);
    action->release();
    deleteEntryIfEmpty(target);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    if (Action* a = getActionByTag(tag, target)) removeAction(a);
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    while (Action* a = getActionByTag(tag, target)) removeAction(a);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    auto it = m_targets.find(target);
    if (it == m_targets.end()) return nullptr;
    for (Action* a : it->second.actions) if (a->getTag() == tag) return a;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    auto it = m_targets.find(target);
    return it == m_targets.end() ? 0 : it->second.actions.size();
}

size_t ActionManager::getNumberOfRunningActions() const {
    size_t n = 0;
    for (auto& kv : m_targets) n += kv.second.actions.size();
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    auto it = m_targets.find(target);
    if (it != m_targets.end()) it->second.paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    auto it = m_targets.find(target);
    if (it != m_targets.end()) it->second.paused = false;
}

std::vector<Node*> ActionManager::pauseAllRunningActions() {
    std::vector<Node*> out;
    for (auto& kv : m_targets)
        if (!kv.second.paused) { kv.second.paused = true; out.push_back(kv.second.target); }
    return out;
}

void ActionManager::resumeTargets(const std::vector<Node*>& targets) {
    for (Node* t : targets) resumeTarget(t);
}

void ActionManager::deleteEntryIfEmpty(Node* target) {
    auto it = m_targets.find(target);
    if (it == m_targets.end() || !it->second.actions.empty()) return;
    m_targets.erase(it);
    m_order.erase(std::remove(m_order.begin(), m_order.end(), target), m_order.end());
    target->release();
}

void ActionManager::update(float dt) {
    auto order = m_order;
    for (const Node* key : order) {
        auto it = m_targets.find(key);
        if (it == m_targets.end() || it->second.paused) continue;
        Node* target = it->second.target;
        target->retain();   // an action may remove its own target
        // A snapshot: actions may add or remove actions (of any target) while stepping.
        std::vector<Action*> snapshot = it->second.actions;
        for (Action* a : snapshot) a->retain();
        for (Action* a : snapshot) {
            it = m_targets.find(key);
            if (it == m_targets.end() || it->second.paused) break;
            auto& acts = it->second.actions;
            if (std::find(acts.begin(), acts.end(), a) == acts.end()) continue;
            a->step(dt);
            it = m_targets.find(key);
            if (it == m_targets.end()) break;
            auto& after = it->second.actions;
            auto pos = std::find(after.begin(), after.end(), a);
            if (pos != after.end() && a->isDone()) {
                a->stop();
                after.erase(pos);
                a->release();
            }
        }
        for (Action* a : snapshot) a->release();
        deleteEntryIfEmpty(target);
        target->release();
    }
}

}  // namespace engine
