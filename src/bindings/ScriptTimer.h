// ScriptTimer: the engine object behind CTimerScriptHandler, a script callback the scheduler
// fires for a node.
//
// Use: PyObject* h = ScriptTimer::CreateForNode(node, callback, interval);   // CNode.CreateTimer
// The callback gets (node, dt); the timer keeps firing while it returns a true byte and is
// cancelled otherwise. A bound method's object is held weakly: while it is gone the timer fires
// into nothing and stays scheduled. Main thread, interpreter lock held.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

#include "base/Ref.h"
#include "script/ScriptDispatch.h"

namespace engine {
class Node;
class Scheduler;
}  // namespace engine

class ScriptTimer : public engine::Ref {
public:
    // Schedules a timer on the node and returns its script object (new reference), or None
    // after logging "Can't call CreateTimer" when the callback is not callable.
    static PyObject* CreateForNode(engine::Node* node, PyObject* callback, float interval);

    void fire(float dt);
    void cancel();          // final; a second cancel does nothing
    void requestRelease();  // CTimerScriptHandler.Destroy
    bool isCancelled() const { return m_cancelled; }
    bool isInsideCallback() const { return m_inside; }
    bool isScheduled() const;

    ~ScriptTimer() override;

private:
    ScriptTimer() = default;
    void unscheduleNow();

    ScriptTarget m_target;
    engine::Node* m_node = nullptr;            // the timer's target key; not retained
    engine::Scheduler* m_scheduler = nullptr;  // retained
    std::string m_key;
    bool m_inside = false, m_cancelled = false, m_releaseRequested = false, m_released = false;
};
