// PythonEngine: node, menu, touch, touches and accelerometer events; call-function operations.
#include "script/PythonEngine.h"

#include <cstdarg>

#include "2d/Node.h"
#include "base/EventListener.h"
#include "base/Touch.h"
#include "script/PyRef.h"
#include "script/ScriptDispatch.h"

namespace {

// The receiver's script object, or null when it has none (or it is the None object). Borrowed.
PyObject* receiverOf(engine::Ref* obj) {
    // The interpreter check comes first, so an event that arrives before boot or after the
    // interpreter has ended finds no receiver and reaches no Python call.
    if (!obj || !Py_IsInitialized()) return nullptr;
    void* so = obj->getScriptObject();
    if (!so || so == static_cast<void*>(Py_None)) return nullptr;
    return static_cast<PyObject*>(so);
}

// Maps the event to the script method's name. sendNodeEvent passes the result straight on as the
// method name, so a new NodeEvent value needs its own case here, or it falls through to null.
const char* nodeEventMethod(engine::NodeEvent e) {
    switch (e) {
        case engine::NodeEvent::Enter:
            return "OnNodeEnter";
        case engine::NodeEvent::Exit:
            return "OnNodeExit";
        case engine::NodeEvent::EnterTransitionDidFinish:
            return "OnNodeEnterTransitionDidFinish";
        case engine::NodeEvent::ExitTransitionDidStart:
            return "OnNodeExitTransitionDidStart";
        case engine::NodeEvent::Cleanup:
            return "OnNodeCleanup";
    }
    return nullptr;
}

// Names for a single touch. sendTouchEvent uses them for the phases after Began, and
// touchEventForTarget falls back on them when its target names no method.
const char* touchMethod(PythonEngine::TouchPhase p) {
    switch (p) {
        case PythonEngine::TouchPhase::Began:
            return "OnTouchBegan";
        case PythonEngine::TouchPhase::Moved:
            return "OnTouchMoved";
        case PythonEngine::TouchPhase::Ended:
            return "OnTouchEnded";
        case PythonEngine::TouchPhase::Cancelled:
            return "OnTouchCancelled";
    }
    return nullptr;
}

const char* touchesMethod(PythonEngine::TouchPhase p) {
    switch (p) {
        case PythonEngine::TouchPhase::Began:
            return "OnTouchesBegan";
        case PythonEngine::TouchPhase::Moved:
            return "OnTouchesMoved";
        case PythonEngine::TouchPhase::Ended:
            return "OnTouchesEnded";
        case PythonEngine::TouchPhase::Cancelled:
            return "OnTouchesCancelled";
    }
    return nullptr;
}

// The cache is a reference to the caller's static pointer, so a type is looked up by name until it
// is found and then reused. A null result is not kept: the next call searches again.
PyTypeObject* typeNamed(const char* name, PyTypeObject*& cache) {
    if (!cache) cache = PyRef_FindType(name);
    return cache;
}

// target() or target.name(...) with result "B"; 0 when None, missing or failed.
uint8_t callByte(const ScriptTarget& target, const char* argFormat, ...) {
    PyObject* obj = target.resolve();
    if (!obj) return 0;
    uint8_t b = 0;
    va_list va;
    va_start(va, argFormat);
    // An empty method name means the target object is itself the callable. With the method
    // "OnDone" the call is obj.OnDone(...), with none it is obj(...). Just one branch runs, so the
    // argument list is read once.
    int rc = target.method().empty() ? Python::RunCallableV(obj, "B", &b, argFormat, va)
                                     : Python::RunMethodV(obj, target.method().c_str(), "B", &b, argFormat, va);
    va_end(va);
    return rc == 0 ? b : 0;
}

}  // namespace

// Puts the script-link hooks in place before the engine can raise its first event through
// PythonEngine.
void PythonEngine_Install() {
    PyRef_InstallHooks();
    engine::ScriptEngineManager::setScriptEngine(PythonEngine::getInstance());
}

// Built on first use and kept until the program exits, so its address stays valid for the engine
// and for the listener callbacks that capture it.
PythonEngine* PythonEngine::getInstance() {
    static PythonEngine s_engine;
    return &s_engine;
}

PyObject* PythonEngine::touchArg(engine::Touch* touch) {
    static PyTypeObject* s_type = nullptr;
    PyTypeObject* t = typeNamed("CTouch", s_type);
    // Without the wrapper type the script gets None instead of the touch. That result is not null,
    // so callers still make the call; null is left to mean that wrapping failed.
    if (!t) Py_RETURN_NONE;
    return PyRef_Wrap(touch, t);
}

PyObject* PythonEngine::eventArg(engine::Event* event) {
    static PyTypeObject* s_type = nullptr;
    PyTypeObject* t = typeNamed("CEventTouch", s_type);
    if (!t) Py_RETURN_NONE;
    return PyRef_Wrap(event, t);
}

int PythonEngine::sendNodeEvent(engine::Node* node, engine::NodeEvent event) {
    PyObject* so = receiverOf(node);
    if (!so) return 0;
    // receiverOf lends its pointer, so this reference keeps the object alive until the call has
    // returned.
    Py_INCREF(so);  // the callback may drop the script's last reference
    int rc = Python::RunMethod(so, nodeEventMethod(event), nullptr, nullptr, "()");
    Py_DECREF(so);
    return rc == 0 ? 1 : 0;
}

int PythonEngine::sendMenuClickedEvent(engine::Ref* item, int tag) {
    PyObject* so = receiverOf(item);
    if (!so) return 0;
    // Stays 0 unless the call stores the script's integer, so a menu item without a result reports
    // 0.
    int r = 0;
    Py_INCREF(so);
    Python::RunMethod(so, "OnMenuClicked", "i", &r, "(i)", tag);
    Py_DECREF(so);
    return r;
}

int PythonEngine::sendTouchEvent(engine::Node* node, TouchPhase phase, engine::Touch* touch, engine::Event* event) {
    PyObject* so = receiverOf(node);
    if (!so) return 0;
    PyObject* t = touchArg(touch);
    PyObject* e = eventArg(event);
    int result = 1;
    Py_INCREF(so);
    if (t && e) {
        // Began alone asks for a result. Any nonzero byte counts as a claim: 5 gives 1, while 0 or
        // a failed call gives 0. The other phases keep the initial 1 even if the script call
        // fails.
        if (phase == TouchPhase::Began) {
            unsigned char claimed = 0;
            int rc = Python::RunMethod(so, "OnTouchBegan", "B", &claimed, "(OO)", t, e);
            result = (rc == 0 && claimed) ? 1 : 0;
        } else {
            Python::RunMethod(so, touchMethod(phase), nullptr, nullptr, "(OO)", t, e);
        }
    } else {
        Python::ReportScriptError();
        // A failed wrap gives 0 in every phase, which for Began means the touch is not claimed.
        result = 0;
    }
    Py_DECREF(so);
    Py_XDECREF(t);
    Py_XDECREF(e);
    return result;
}

// Sends all touches in one call as a tuple, in the vector's order. The result is 1 once the tuple
// is built, even if the script call fails; 0 means no receiver or no tuple.
int PythonEngine::sendTouchesEvent(engine::Node* node, TouchPhase phase, const std::vector<engine::Touch*>& touches,
                                   engine::Event* event) {
    PyObject* so = receiverOf(node);
    if (!so) return 0;
    PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(touches.size()));
    if (!tuple) {
        Python::ReportScriptError();
        return 0;
    }
    for (size_t i = 0; i < touches.size(); ++i) {
        PyObject* t = touchArg(touches[i]);
        if (!t) {
            // A touch that cannot be wrapped becomes None, so the others keep their positions: if
            // the second of three fails, the script sees (first, None, third). The error is
            // cleared so that it does not stay pending into the call below.
            Py_INCREF(Py_None);
            t = Py_None;
            PyErr_Clear();
        }
        // The tuple takes over the reference, which is why None needed one of its own above.
        // Releasing the tuple later releases its items too.
        PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), t);
    }
    PyObject* e = eventArg(event);
    Py_INCREF(so);
    if (e) Python::RunMethod(so, touchesMethod(phase), nullptr, nullptr, "(OO)", tuple, e);
    else Python::ReportScriptError();
    Py_DECREF(so);
    Py_DECREF(tuple);
    Py_XDECREF(e);
    return 1;
}

int PythonEngine::sendAccelerometerEvent(engine::Node* layer, float x, float y, float z, float timestamp) {
    PyObject* so = receiverOf(layer);
    if (!so) return 0;
    int r = 0;
    Py_INCREF(so);
    // Each "f" in the format reads a double from the variable arguments; the casts spell out that
    // promotion.
    Python::RunMethod(so, "OnAcceleration", "i", &r, "(ffff)", (double)x, (double)y, (double)z, (double)timestamp);
    Py_DECREF(so);
    return r;
}

uint8_t PythonEngine::callFunction(const ScriptTarget& target) { return callByte(target, "()"); }

// The node's script object is the argument, not the receiver. A node without one gives 0 and the
// target is not called.
uint8_t PythonEngine::callFunctionWithNode(const ScriptTarget& target, engine::Node* node) {
    PyObject* so = receiverOf(node);
    if (!so) return 0;
    Py_INCREF(so);
    uint8_t b = callByte(target, "(O)", so);
    Py_DECREF(so);
    return b;
}

uint8_t PythonEngine::callFunctionWithText(const ScriptTarget& target, const char* text) {
    // Null text is sent as an empty string, so the script gets a str; Python's "s" format would
    // turn null into None.
    return callByte(target, "(s)", text ? text : "");
}

uint8_t PythonEngine::callFunctionWithTexts(const ScriptTarget& target, const char* a, const char* b) {
    return callByte(target, "(ss)", a ? a : "", b ? b : "");
}

uint8_t PythonEngine::callFunctionWithInts(const ScriptTarget& target, int a, int b) {
    return callByte(target, "(ii)", a, b);
}

// Unlike callByte, an empty method name here selects the phase's default, such as "OnTouchMoved",
// and does not call the object itself.
uint8_t PythonEngine::touchEventForTarget(const ScriptTarget& target, TouchPhase phase, engine::Touch* touch,
                                          engine::Event* event, bool wantResult) {
    PyObject* obj = target.resolve();
    if (!obj) return 0;
    PyObject* t = touchArg(touch);
    PyObject* e = eventArg(event);
    uint8_t b = 0;
    if (t && e) {
        Py_INCREF(obj);
        int rc = Python::RunMethod(obj, target.method().empty() ? touchMethod(phase) : target.method().c_str(),
                                   wantResult ? "B" : nullptr, wantResult ? &b : nullptr, "(OO)", t, e);
        Py_DECREF(obj);
        if (rc != 0) b = 0;
        // When no result is wanted, the byte reports success instead: 1 if the call went through,
        // 0 if it failed. With wantResult it is the script's own byte.
        if (!wantResult && rc == 0) b = 1;
    } else {
        Python::ReportScriptError();
    }
    Py_XDECREF(t);
    Py_XDECREF(e);
    return b;
}

// Assigns all four callbacks for the listener's mode, so calling it again replaces them and never
// stacks them. The callbacks hold the bare node pointer and no reference, so the listener must not
// fire after the node is gone.
void PythonEngine::routeNodeTouches(engine::Node* node) {
    if (!node || !node->isTouchEnabled()) return;
    engine::EventListener* l = node->getTouchListener();
    if (!l) return;
    PythonEngine* pe = getInstance();
    // The type check is what makes the static_cast below valid; a listener of any other type is
    // left unchanged.
    if (l->getType() == engine::EventListener::Type::TOUCH_ONE_BY_ONE) {
        auto* one = static_cast<engine::EventListenerTouchOneByOne*>(l);
        one->onTouchBegan = [pe, node](engine::Touch* t, engine::Event* e) {
            // The script's claim becomes the listener's own answer to Began; the other phases drop
            // the result.
            return pe->sendTouchEvent(node, TouchPhase::Began, t, e) != 0;
        };
        one->onTouchMoved = [pe, node](engine::Touch* t, engine::Event* e) {
            pe->sendTouchEvent(node, TouchPhase::Moved, t, e);
        };
        one->onTouchEnded = [pe, node](engine::Touch* t, engine::Event* e) {
            pe->sendTouchEvent(node, TouchPhase::Ended, t, e);
        };
        one->onTouchCancelled = [pe, node](engine::Touch* t, engine::Event* e) {
            pe->sendTouchEvent(node, TouchPhase::Cancelled, t, e);
        };
    } else if (l->getType() == engine::EventListener::Type::TOUCH_ALL_AT_ONCE) {
        auto* all = static_cast<engine::EventListenerTouchAllAtOnce*>(l);
        using V = std::vector<engine::Touch*>;
        // Touches delivered together have no claim step, so the result is ignored even for Began.
        all->onTouchesBegan = [pe, node](const V& t, engine::Event* e) {
            pe->sendTouchesEvent(node, TouchPhase::Began, t, e);
        };
        all->onTouchesMoved = [pe, node](const V& t, engine::Event* e) {
            pe->sendTouchesEvent(node, TouchPhase::Moved, t, e);
        };
        all->onTouchesEnded = [pe, node](const V& t, engine::Event* e) {
            pe->sendTouchesEvent(node, TouchPhase::Ended, t, e);
        };
        all->onTouchesCancelled = [pe, node](const V& t, engine::Event* e) {
            pe->sendTouchesEvent(node, TouchPhase::Cancelled, t, e);
        };
    }
}
