// NodeCallback: a script callable kept by a display node (end of play, key frames, scroll start
// and end, background loads). The nodes know nothing of the interpreter; the bindings implement
// this with their script target (a bound method held weakly with its name, or a plain function
// held strongly), and native code and tests may use FunctionCallback.
//
//   sprite->setKeyFrameCallback(std::make_shared<FunctionCallback>([](const NodeCallback::Args& a) { ... }));
//
// Limits: main thread only. A callback whose target is gone is simply not called (alive() false).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

class NodeCallback {
public:
    // What a node passes: nothing, one text, or one integer.
    struct Args {
        enum Kind { None, Text, Int } kind = None;
        std::string text;
        int value = 0;
    };
    virtual ~NodeCallback() = default;
    // False when the weakly held target has gone away.
    virtual bool alive() const = 0;
    // Calls the target; *result gets the call's result read as a flag (when the call produced
    // one). Returns false when nothing was called or the call failed (the error is reported).
    virtual bool call(const Args& args, bool* result) = 0;

    bool call() { return call(Args{}, nullptr); }
    bool callText(const std::string& s) {
        Args a;
        a.kind = Args::Text;
        a.text = s;
        return call(a, nullptr);
    }
    bool callInt(int v) {
        Args a;
        a.kind = Args::Int;
        a.value = v;
        return call(a, nullptr);
    }
};
using NodeCallbackPtr = std::shared_ptr<NodeCallback>;

// A native function as a callback (always alive); its result is true unless it says otherwise.
class FunctionCallback : public NodeCallback {
public:
    using Fn = std::function<bool(const Args&)>;
    // f takes (const Args&) and returns bool or nothing (then true).
    template <class F>
    explicit FunctionCallback(F f) {
        if constexpr (std::is_void<std::invoke_result_t<F, const Args&>>::value)
            m_fn = [f](const Args& a) {
                f(a);
                return true;
            };
        else m_fn = [f](const Args& a) { return (bool)f(a); };
    }
    bool alive() const override { return (bool)m_fn; }
    bool call(const Args& args, bool* result) override {
        if (!m_fn) return false;
        bool r = m_fn(args);
        if (result) *result = r;
        return true;
    }

private:
    Fn m_fn;
};
