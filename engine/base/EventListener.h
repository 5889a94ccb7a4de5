// Event listeners. A listener is attached either to a node (scene-graph priority: front-most
// node first) or to a fixed priority (negative before the scene graph, positive after).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "base/Touch.h"

namespace engine {

// Describes who wants to hear which kind of event, as a common base with the registration state
// and one subclass per kind holding the callbacks. The dispatcher reads the type tag to select
// listeners and to cast them to the matching subclass, so tag and class must agree; the
// constructors, which are not public, see to that. Before a call it also asks checkAvailable()
// whether there is a callback worth calling.
class Node;

class EventListener : public Ref {
public:
    enum class Type { TOUCH_ONE_BY_ONE, TOUCH_ALL_AT_ONCE, KEYBOARD, MOUSE, ACCELERATION, CUSTOM };
    Type getType() const { return m_type; }
    const std::string& getListenerID() const { return m_listenerID; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    void setPaused(bool p) { m_paused = p; }
    bool isPaused() const { return m_paused; }
    bool isRegistered() const { return m_registered; }
    // Kept by the dispatcher, which uses it to refuse double registration and to skip removed
    // listeners. Setting it elsewhere would put it out of step with the lists.
    void setRegistered(bool r) { m_registered = r; }
    Node* getAssociatedNode() const { return m_node; }
    // Stores a plain pointer without retaining the node, so the listener has to be removed before
    // its node is destroyed. Null marks a fixed-priority listener.
    void setAssociatedNode(Node* n) { m_node = n; }
    int getFixedPriority() const { return m_fixedPriority; }
    void setFixedPriority(int p) { m_fixedPriority = p; }
    virtual bool checkAvailable() const = 0;

protected:
    EventListener(Type t, std::string id) : m_type(t), m_listenerID(std::move(id)) {}
    Type m_type;
    // The event name for custom listeners and a constant for the other kinds; the dispatcher
    // compares it for custom ones alone.
    std::string m_listenerID;
    bool m_enabled = true, m_paused = false, m_registered = false;
    Node* m_node = nullptr;
    int m_fixedPriority = 0;
};

class EventListenerTouchOneByOne : public EventListener {
public:
    static EventListenerTouchOneByOne* create();
    void setSwallowTouches(bool s) { m_swallow = s; }
    bool isSwallowTouches() const { return m_swallow; }
    // onTouchBegan is required: without it no touch can be claimed, and the other three callbacks
    // are reached through a claim.
    bool checkAvailable() const override { return static_cast<bool>(onTouchBegan); }
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved, onTouchEnded, onTouchCancelled;
    // Touches this listener accepted and that have not ended or been cancelled; the dispatcher
    // adds and removes them. The pointers are compared, not owned.
    std::vector<Touch*> claimedTouches;

private:
    EventListenerTouchOneByOne() : EventListener(Type::TOUCH_ONE_BY_ONE, "__touch_one_by_one") {}
    bool m_swallow = false;
};

class EventListenerTouchAllAtOnce : public EventListener {
public:
    static EventListenerTouchAllAtOnce* create();
    // Any one callback is enough, so the dispatcher tests the one for the current phase before
    // calling it.
    bool checkAvailable() const override {
        return onTouchesBegan || onTouchesMoved || onTouchesEnded || onTouchesCancelled;
    }
    std::function<void(const std::vector<Touch*>&, Event*)> onTouchesBegan, onTouchesMoved, onTouchesEnded,
        onTouchesCancelled;

private:
    EventListenerTouchAllAtOnce() : EventListener(Type::TOUCH_ALL_AT_ONCE, "__touch_all_at_once") {}
};

class EventListenerKeyboard : public EventListener {
public:
    static EventListenerKeyboard* create();
    bool checkAvailable() const override { return onKeyPressed || onKeyReleased; }
    std::function<void(int keyCode, Event*)> onKeyPressed, onKeyReleased;

private:
    EventListenerKeyboard() : EventListener(Type::KEYBOARD, "__keyboard") {}
};

class EventListenerMouse : public EventListener {
public:
    static EventListenerMouse* create();
    // True even with no callback set, since the dispatcher tests each mouse callback before use.
    bool checkAvailable() const override { return true; }
    std::function<void(EventMouse*)> onMouseDown, onMouseUp, onMouseMove, onMouseScroll;

private:
    EventListenerMouse() : EventListener(Type::MOUSE, "__mouse") {}
};

class EventListenerAcceleration : public EventListener {
public:
    static EventListenerAcceleration* create(std::function<void(EventAcceleration*, Event*)> cb);
    bool checkAvailable() const override { return static_cast<bool>(onAcceleration); }
    std::function<void(EventAcceleration*, Event*)> onAcceleration;

private:
    EventListenerAcceleration() : EventListener(Type::ACCELERATION, "__acceleration") {}
};

class EventListenerCustom : public EventListener {
public:
    static EventListenerCustom* create(const std::string& eventName, std::function<void(EventCustom*)> cb);
    bool checkAvailable() const override { return static_cast<bool>(m_callback); }
    void invoke(EventCustom* e) {
        if (m_callback) m_callback(e);
    }

private:
    // The name becomes the listener ID, which must equal the event name exactly for the callback
    // to run.
    explicit EventListenerCustom(const std::string& name) : EventListener(Type::CUSTOM, name) {}
    std::function<void(EventCustom*)> m_callback;
};

}  // namespace engine
