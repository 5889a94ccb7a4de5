// EventDispatcher: delivers touches, keys, mouse, acceleration and custom events to listeners.
//
// Node-attached listeners are called front-most first: higher global z first, and within the
// same global z the node drawn last first (the reverse of the visit order of the running scene).
// Fixed-priority listeners with a negative priority run before them, positive ones after.
// One-by-one touch listeners claim a touch by returning true from onTouchBegan; a swallowing
// listener that claimed a touch keeps it from every later listener.
// Listeners added or removed during a dispatch take effect after it.
#pragma once
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/EventListener.h"
#include "base/Ref.h"
#include "base/Touch.h"

namespace engine {

class Node;

class EventDispatcher : public Ref {
public:
    EventDispatcher();
    ~EventDispatcher() override;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);    // retains
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);  // priority != 0
    EventListenerCustom* addCustomEventListener(const std::string& name, std::function<void(EventCustom*)> cb);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    void removeCustomEventListeners(const std::string& name);
    void removeEventListenersForType(EventListener::Type type);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    void setDirtyForNode(Node* node) {}  // order is recomputed at each dispatch
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    size_t listenerCount() const { return m_listeners.size(); }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& name, void* userData = nullptr);
    // Convenience for the GL view: one touch event with the given touches.
    void dispatchTouches(EventTouch::EventCode code, const std::vector<Touch*>& touches);

private:
    std::vector<EventListener*> orderedListeners(EventListener::Type type, const std::string* customName);
    void dispatchTouchEvent(EventTouch* event);
    void flushPending();

    std::vector<EventListener*> m_listeners;  // retained, in order of addition
    std::vector<EventListener*> m_toAdd;
    std::vector<EventListener*> m_toRemove;
    int m_inDispatch = 0;
    bool m_enabled = true;
};

}  // namespace engine
