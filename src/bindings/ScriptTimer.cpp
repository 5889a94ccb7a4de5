// ScriptTimer: scheduling, firing and the cancel and release rules of script timers.
//
// [SECTION] CTimerScriptHandler
#include "bindings/ScriptTimer.h"

#include <memory>

#include "2d/Node.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "bindings/BindCommon.h"

namespace {

// Holds one engine reference for the scheduler's copy of the callback.
struct TimerHold {
    ScriptTimer* t;
    explicit TimerHold(ScriptTimer* timer) : t(timer) { t->retain(); }
    ~TimerHold() { t->release(); }
};

unsigned s_timerSerial = 0;

}  // namespace

PyObject* ScriptTimer::CreateForNode(engine::Node* node, PyObject* callback, float interval) {
    auto* t = new ScriptTimer();
    if (!t->m_target.set(callback, ScriptTarget::kTimer) || !callback || callback == Py_None) {
        engine::log("Can't call CreateTimer");
        t->release();
        Py_RETURN_NONE;
    }
    t->m_node = node;
    t->m_scheduler = node->getScheduler();
    t->m_scheduler->retain();
    t->m_key = "__script_timer_" + std::to_string(++s_timerSerial);
    auto hold = std::make_shared<TimerHold>(t);
    t->m_scheduler->schedule([hold](float dt) { hold->t->fire(dt); }, node, interval, engine::Scheduler::REPEAT_FOREVER,
                             0.0f, !node->isRunning(), t->m_key);
    PyObject* w = PyRef_Wrap(t, eobjectType(T_CTimerScriptHandler));
    t->release();  // the scheduler's hold and the link keep it
    return w;
}

ScriptTimer::~ScriptTimer() {
    if (m_scheduler) m_scheduler->release();
}

bool ScriptTimer::isScheduled() const {
    return !m_cancelled && !m_released && m_scheduler && m_scheduler->isScheduled(m_key, m_node);
}

void ScriptTimer::unscheduleNow() {
    if (m_scheduler && m_scheduler->isScheduled(m_key, m_node)) m_scheduler->unschedule(m_key, m_node);
}

void ScriptTimer::fire(float dt) {
    if (m_cancelled || m_released) return;
    PyObject* target = m_target.resolve();
    if (!target) return;  // the weakly held object is gone: nothing to call, stay scheduled
    retain();             // cancelling inside may give back the last reference
    m_inside = true;
    PyObject* nodeObj = PyRef_Wrap(m_node, eobjectType(T_CRef));
    unsigned char keep = 0;
    int rc = -1;
    if (nodeObj) {
        Py_INCREF(target);
        if (m_target.method().empty()) rc = Python::RunMethod(target, "B", &keep, "(Of)", nodeObj, (double)dt);
        else rc = Python::RunMethod(target, m_target.method().c_str(), "B", &keep, "(Of)", nodeObj, (double)dt);
        Py_DECREF(target);
        Py_DECREF(nodeObj);
    } else {
        Python::ReportScriptError();
    }
    m_inside = false;
    if (rc != 0 || !keep || m_releaseRequested) {
        bool release = m_releaseRequested;
        cancel();
        if (release) m_released = true;
    }
    this->release();
}

void ScriptTimer::cancel() {
    if (m_cancelled) return;
    m_cancelled = true;
    retain();
    PyRef_Unlink(this);  // the wrapper becomes unbound and gives back its reference
    unscheduleNow();     // the scheduler's hold goes with the callback
    release();
}

void ScriptTimer::requestRelease() {
    if (m_inside) {
        m_releaseRequested = true;
        return;
    }
    if (m_released) return;
    m_released = true;
    retain();
    PyRef_Unlink(this);
    m_cancelled = true;
    unscheduleNow();
    release();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CTimerScriptHandler

namespace {
namespace timer {
constexpr const char* KIND = "TimerScriptHandler";
// clang-format off
PyMethodDef methods[] = {
    PY_M("Destroy", "", "", "Stops and releases the timer.", [](ScriptTimer* t) { t->requestRelease(); }),
    PY_END,
};
// clang-format on
}  // namespace timer
}  // namespace

void AddTimerTypes(SpecTable& t) {
    // Constructed by a script it stays unbound; timers come from CNode.CreateTimer.
    addType(t, "CTimerScriptHandler", nullptr, timer::methods, nullptr, true).timerHandler = true;
}
