// Event listeners; the interface and its contracts: EventListener.h.
#include "base/EventListener.h"

namespace engine {

// Creates the listeners and passes each one through autoreleased() before returning it. Callbacks
// given as arguments are moved in first; the other kinds start with empty callbacks for the caller
// to fill in.
EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return autoreleased(new EventListenerTouchOneByOne());
}
EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    return autoreleased(new EventListenerTouchAllAtOnce());
}
EventListenerKeyboard* EventListenerKeyboard::create() { return autoreleased(new EventListenerKeyboard()); }
EventListenerMouse* EventListenerMouse::create() { return autoreleased(new EventListenerMouse()); }

EventListenerAcceleration* EventListenerAcceleration::create(std::function<void(EventAcceleration*, Event*)> cb) {
    auto* l = new EventListenerAcceleration();
    l->onAcceleration = std::move(cb);
    return autoreleased(l);
}

EventListenerCustom* EventListenerCustom::create(const std::string& name, std::function<void(EventCustom*)> cb) {
    auto* l = new EventListenerCustom(name);
    // Set here and not in the constructor, which takes just the name. An empty callback is
    // accepted, but checkAvailable() then keeps the listener from being called.
    l->m_callback = std::move(cb);
    return autoreleased(l);
}

}  // namespace engine
