// PythonEngine: the program's script engine. The engine raises node events through it; touchable
// nodes, menu items and layers route their input through it; native objects that keep a script
// target call the target through its call-function operations.
//
// Use:
//   engine::ScriptEngineManager::setScriptEngine(PythonEngine::getInstance());   // boot
//   PythonEngine::routeNodeTouches(node);   // after enabling touch or changing mode/swallowing
//   PythonEngine::getInstance()->callFunctionWithText(target, "done");
//
// Receivers without a script object (or whose script object is None) get no call; methods a
// script class does not define are skipped without error. Main thread, interpreter lock held.
//
// [SECTION] script-engine events
// [SECTION] call-function operations for native objects with a script target
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <vector>

#include "base/ScriptSupport.h"

namespace engine {
class Node;
class Ref;
class Touch;
class Event;
}  // namespace engine

class ScriptTarget;

// Boot step: makes PythonEngine the engine's script engine and installs the script-link hooks.
void PythonEngine_Install();

class PythonEngine : public engine::ScriptEngineProtocol {
public:
    enum class TouchPhase { Began, Moved, Ended, Cancelled };

    static PythonEngine* getInstance();
    int getScriptType() const { return 1; }

    // [SECTION] script-engine events
    int sendNodeEvent(engine::Node* node, engine::NodeEvent event) override;
    int sendMenuClickedEvent(engine::Ref* item, int tag);  // OnMenuClicked(tag) -> "i"
    // One touch; for Began the result is 1 when the script claimed it, else 0 (other phases: 1).
    int sendTouchEvent(engine::Node* node, TouchPhase phase, engine::Touch* touch, engine::Event* event);
    int sendTouchesEvent(engine::Node* node, TouchPhase phase, const std::vector<engine::Touch*>& touches,
                         engine::Event* event);
    int sendAccelerometerEvent(engine::Node* layer, float x, float y, float z, float timestamp);

    // [SECTION] call-function operations for native objects with a script target
    // Each returns the byte the script returned, 0 for None or a failed call.
    uint8_t callFunction(const ScriptTarget& target);
    uint8_t callFunctionWithNode(const ScriptTarget& target, engine::Node* node);
    uint8_t callFunctionWithText(const ScriptTarget& target, const char* text);
    uint8_t callFunctionWithTexts(const ScriptTarget& target, const char* a, const char* b);
    uint8_t callFunctionWithInts(const ScriptTarget& target, int a, int b);
    uint8_t touchEventForTarget(const ScriptTarget& target, TouchPhase phase, engine::Touch* touch,
                                engine::Event* event, bool wantResult);

    // Points a touch-enabled node's own listener at the node's script object (touch or touches
    // events by the node's mode). Does nothing when touch is off.
    static void routeNodeTouches(engine::Node* node);

    // The touch and event arguments: the touch's script object or a new entrusted CTouch
    // wrapper; the event's as a CEventTouch wrapper. New references.
    static PyObject* touchArg(engine::Touch* touch);
    static PyObject* eventArg(engine::Event* event);

private:
    PythonEngine() = default;
};
