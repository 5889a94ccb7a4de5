// The engine's door to a script runtime. The engine raises node events and asks the script engine
// to dispatch them; the program installs its own ScriptEngineProtocol (the Python layer does).
#pragma once

namespace engine {

class Node;

enum class NodeEvent { Enter, Exit, EnterTransitionDidFinish, ExitTransitionDidStart, Cleanup };

class ScriptEngineProtocol {
public:
    virtual ~ScriptEngineProtocol() = default;
    // Returns non-zero when a script handled the event.
    virtual int sendNodeEvent(Node* node, NodeEvent event) = 0;
    // Called by the director when its reset drops everything (restart).
    virtual void onDirectorReset() {}
};

class ScriptEngineManager {
public:
    static void setScriptEngine(ScriptEngineProtocol* engine) { s_engine = engine; }
    static ScriptEngineProtocol* getScriptEngine() { return s_engine; }

private:
    static inline ScriptEngineProtocol* s_engine = nullptr;
};

}  // namespace engine
