// ActionManager: runs the actions of every target once per frame (scheduled on the director's
// scheduler with system priority). It retains running actions and their targets. Every way an
// action leaves (done, removed alone, by tag or with all of its target's) stops it first.
#pragma once
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "base/ObjectPool.h"
#include "base/Ref.h"

namespace engine {

class Action;
class Node;

class ActionManager : public Ref {
public:
    ActionManager();
    ~ActionManager() override;

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    size_t getNumberOfRunningActions() const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    std::vector<Node*> pauseAllRunningActions();
    void resumeTargets(const std::vector<Node*>& targets);

    void update(float dt);

private:
    // One per target with actions: a list for iteration in order of arrival, an index for
    // lookup. Emptied entries leave the index at once and the list at the next sweep.
    struct Entry : Pooled {
        std::vector<Action*, PoolAllocator<Action*>> actions;  // retained
        Node* target = nullptr;                                // retained while the entry is live
        bool paused = false, dead = false;
    };
    Entry* find(const Node* target) const;
    void deleteEntryIfEmpty(Entry* e);
    void sweep();
    std::unordered_map<const Node*, Entry*> m_index;
    std::vector<Entry*> m_list;
    size_t m_dead = 0;
    int m_updating = 0;
};

}  // namespace engine
