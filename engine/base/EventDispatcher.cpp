// EventDispatcher: delivers touches, keys, mouse, acceleration and custom events to listeners; the interface and
// its contracts: EventDispatcher.h.
//
// [SECTION] listeners: adding, removing, pausing
// [SECTION] the order listeners hear an event in
// [SECTION] dispatch
// [SECTION] touches
#include "base/EventDispatcher.h"

#include <algorithm>

#include "2d/Node.h"
#include "2d/Scene.h"
#include "base/Director.h"

namespace engine {

// Keeps one list of retained listeners and, when an event is dispatched, picks the matching ones
// out of it, sorts them into a separate list and calls them one after another. A depth counter,
// m_inDispatch, tells the adding and removing methods whether a dispatch is running. If so,
// additions wait in m_toAdd and removals leave a null slot plus an entry in m_toRemove, and
// flushPending settles both once the outermost dispatch ends. Touches take a path of their own,
// because a listener can claim a touch and so decide who hears its later phases.
EventDispatcher::EventDispatcher() = default;

// ---------------------------------------------------------------------------------------------
// [SECTION] listeners: adding, removing, pausing

EventDispatcher::~EventDispatcher() {
    for (EventListener* l : m_listeners) {
        l->setRegistered(false);
        l->release();
    }
    // Waiting listeners were retained and flagged as registered when they were added, just like
    // those in m_listeners, so they need the same two steps.
    for (EventListener* l : m_toAdd) {
        l->setRegistered(false);
        l->release();
    }
    // The registered flag of these was already cleared in removeEventListener; the reference is
    // what is left to give back.
    for (EventListener* l : m_toRemove) l->release();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // The registered flag makes a second add a no-op, so a listener sits in the lists once and is
    // retained once per registration.
    if (!listener || !node || listener->isRegistered()) return;
    listener->setAssociatedNode(node);
    listener->setFixedPriority(0);
    listener->setRegistered(true);
    listener->retain();
    // A listener on a node that is not running yet starts out paused and stays silent until
    // something clears the flag, such as resumeEventListenersForTarget.
    if (!node->isRunning()) listener->setPaused(true);
    (m_inDispatch ? m_toAdd : m_listeners).push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority) {
    // Priority 0 is refused because it is the value that node-attached listeners carry.
    if (!listener || fixedPriority == 0 || listener->isRegistered()) return;
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    listener->setPaused(false);
    listener->retain();
    (m_inDispatch ? m_toAdd : m_listeners).push_back(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& name,
                                                             std::function<void(EventCustom*)> cb) {
    auto* l = EventListenerCustom::create(name, std::move(cb));
    // Priority 1 is the lowest positive one, so these callbacks run after negative priorities and
    // node-attached listeners but before priority 2 and up. The returned pointer carries no extra
    // reference for the caller.
    addEventListenerWithFixedPriority(l, 1);
    return l;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener) return;
    // Returns whether the listener was found in the given list. A listener found in neither list,
    // for example one removed twice, is left alone, so its reference is never given back a second
    // time.
    auto drop = [&](std::vector<EventListener*>& v) {
        auto it = std::find(v.begin(), v.end(), listener);
        if (it == v.end()) return false;
        // Clearing the flag at once, even during a dispatch, makes usable() turn the listener down
        // in an order that was already built.
        listener->setRegistered(false);
        listener->setAssociatedNode(nullptr);
        if (m_inDispatch) {
            *it = nullptr;  // swept after the dispatch
            // The list's reference moves here with the pointer instead of being released, so a
            // listener that removes itself inside its own callback is not destroyed by that call.
            m_toRemove.push_back(listener);
        } else {
            v.erase(it);
            listener->release();
        }
        return true;
    };
    // Entries of m_toAdd are erased directly, even during a dispatch. That list therefore never
    // holds null, which is why the loops over it skip the null test that m_listeners needs.
    if (!drop(m_listeners)) {
        auto it = std::find(m_toAdd.begin(), m_toAdd.end(), listener);
        if (it != m_toAdd.end()) {
            listener->setRegistered(false);
            m_toAdd.erase(it);
            listener->release();
        }
    }
}

// Walks up the parent chain from n. The root counts as part of its own tree, and a null n gives
// false.
static bool isInTree(const Node* n, const Node* root) {
    for (; n; n = n->getParent())
        if (n == root) return true;
    return false;
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive) {
    // Victims are collected first because removeEventListener may erase from the very vectors
    // being scanned, which would invalidate the loop. The test for an associated node keeps
    // fixed-priority listeners out, even when target is null.
    std::vector<EventListener*> victims;
    for (EventListener* l : m_listeners)
        if (l && l->getAssociatedNode() &&
            (recursive ? isInTree(l->getAssociatedNode(), target) : l->getAssociatedNode() == target))
            victims.push_back(l);
    for (EventListener* l : m_toAdd)
        if (l->getAssociatedNode() &&
            (recursive ? isInTree(l->getAssociatedNode(), target) : l->getAssociatedNode() == target))
            victims.push_back(l);
    for (EventListener* l : victims) removeEventListener(l);
}

void EventDispatcher::removeCustomEventListeners(const std::string& name) {
    // The type is compared as well as the name, so a custom event that happens to be called
    // "__keyboard" does not take the keyboard listeners with it.
    std::vector<EventListener*> victims;
    for (EventListener* l : m_listeners)
        if (l && l->getType() == EventListener::Type::CUSTOM && l->getListenerID() == name) victims.push_back(l);
    for (EventListener* l : m_toAdd)
        if (l->getType() == EventListener::Type::CUSTOM && l->getListenerID() == name) victims.push_back(l);
    for (EventListener* l : victims) removeEventListener(l);
}

void EventDispatcher::removeEventListenersForType(EventListener::Type type) {
    std::vector<EventListener*> victims;
    for (EventListener* l : m_listeners)
        if (l && l->getType() == type) victims.push_back(l);
    for (EventListener* l : m_toAdd)
        if (l->getType() == type) victims.push_back(l);
    for (EventListener* l : victims) removeEventListener(l);
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<EventListener*> victims;
    // Null slots belong to listeners already removed during the running dispatch; their release is
    // pending in m_toRemove.
    for (EventListener* l : m_listeners)
        if (l) victims.push_back(l);
    for (EventListener* l : m_toAdd) victims.push_back(l);
    for (EventListener* l : victims) removeEventListener(l);
}

// Sets a flag on the listeners and leaves them registered and in place. Listeners waiting in
// m_toAdd are covered too, so one added in the same dispatch joins the list paused. The recursive
// form scans both lists again for each node below target and needs a non-null target.
void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive) {
    for (EventListener* l : m_listeners)
        if (l && l->getAssociatedNode() == target) l->setPaused(true);
    for (EventListener* l : m_toAdd)
        if (l->getAssociatedNode() == target) l->setPaused(true);
    if (recursive)
        for (Node* c : target->getChildren()) pauseEventListenersForTarget(c, true);
}

// Clears the flag whatever set it, including the pause given to a listener whose node was not
// running when it was added.
void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive) {
    for (EventListener* l : m_listeners)
        if (l && l->getAssociatedNode() == target) l->setPaused(false);
    for (EventListener* l : m_toAdd)
        if (l->getAssociatedNode() == target) l->setPaused(false);
    if (recursive)
        for (Node* c : target->getChildren()) resumeEventListenersForTarget(c, true);
}

// Runs when the dispatch depth is back to zero. A listener removed and added again within one
// dispatch is in both pending lists and holds two references: the release here drops the old one,
// and the other goes with it into m_listeners, at the end.
void EventDispatcher::flushPending() {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), nullptr), m_listeners.end());
    for (EventListener* l : m_toRemove) l->release();
    m_toRemove.clear();
    for (EventListener* l : m_toAdd) m_listeners.push_back(l);
    m_toAdd.clear();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the order listeners hear an event in

// Visit order of the running scene, the way it is drawn: children with negative local z, the node,
// the other children; sorted by global z afterwards.
static void collectVisitOrder(Node* node, std::unordered_map<const Node*, int>& order, int& counter) {
    // Sorting has to come first: the loop below stops at the first child whose local z is not
    // negative. With children at z -1 and 0, the numbers are 0 for the first child, 1 for the node
    // and 2 for the second child.
    node->sortAllChildren();
    const auto& kids = node->getChildren();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) collectVisitOrder(kids[i], order, counter);
    order[node] = counter++;
    for (; i < kids.size(); ++i) collectVisitOrder(kids[i], order, counter);
}

// Builds the call order anew for one event: negative priorities, then node-attached listeners,
// then positive priorities. Priorities -5, 3, -1 and 1 come out as -5, -1, the nodes, 1, 3. Equal
// priorities keep their order of addition, thanks to the stable sort. A null customName means that
// names are not compared.
std::vector<EventListener*> EventDispatcher::orderedListeners(EventListener::Type type, const std::string* customName) {
    std::vector<EventListener*> fixedNeg, fixedPos, graph;
    bool needOrder = false;
    for (EventListener* l : m_listeners) {
        if (!l || l->getType() != type) continue;
        if (customName && l->getListenerID() != *customName) continue;
        if (l->getAssociatedNode()) {
            graph.push_back(l);
            needOrder = true;
        } else if (l->getFixedPriority() < 0) fixedNeg.push_back(l);
        else fixedPos.push_back(l);
    }
    auto byPriority = [](EventListener* a, EventListener* b) { return a->getFixedPriority() < b->getFixedPriority(); };
    std::stable_sort(fixedNeg.begin(), fixedNeg.end(), byPriority);
    std::stable_sort(fixedPos.begin(), fixedPos.end(), byPriority);
    // Walking the whole scene is the costly part, so it is skipped when no node-attached listener
    // matches. Without a running scene the map stays empty and all node-attached listeners drop
    // out, whatever the event type.
    if (needOrder) {
        std::unordered_map<const Node*, int> order;
        int counter = 0;
        if (Director::hasInstance())
            if (Scene* scene = Director::getInstance()->getRunningScene()) collectVisitOrder(scene, order, counter);
        // Nodes outside the running scene get no touches or keys.
        graph.erase(std::remove_if(graph.begin(), graph.end(),
                                   [&](EventListener* l) { return order.find(l->getAssociatedNode()) == order.end(); }),
                    graph.end());
        // Larger values go first in both comparisons, so the node drawn last is asked first. With
        // equal global z, visit number 5 precedes 3; a node with global z 1 precedes both. Each
        // node left here has an entry in the map, and two listeners on one node keep their order
        // of addition.
        std::stable_sort(graph.begin(), graph.end(), [&](EventListener* a, EventListener* b) {
            float za = a->getAssociatedNode()->getGlobalZOrder(), zb = b->getAssociatedNode()->getGlobalZOrder();
            if (za != zb) return za > zb;
            return order[a->getAssociatedNode()] > order[b->getAssociatedNode()];
        });
    }
    std::vector<EventListener*> out;
    out.reserve(fixedNeg.size() + graph.size() + fixedPos.size());
    out.insert(out.end(), fixedNeg.begin(), fixedNeg.end());
    out.insert(out.end(), graph.begin(), graph.end());
    out.insert(out.end(), fixedPos.begin(), fixedPos.end());
    return out;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] dispatch

static bool usable(EventListener* l) {
    // Asked right before a call and not while sorting, since an earlier callback for the same
    // event may have removed, disabled or paused this listener.
    return l && l->isRegistered() && l->isEnabled() && !l->isPaused() && l->checkAvailable();
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!m_enabled || !event) return;
    // Touches leave before the counter goes up, because dispatchTouchEvent does its own counting
    // and flushing.
    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }
    // A counter and not a flag, because a callback may dispatch another event. The inner dispatch
    // ends at depth 1 and leaves the pending lists to the outer one.
    ++m_inDispatch;
    event->resetStopped();
    std::vector<EventListener*> list;
    switch (event->getType()) {
        case Event::Type::KEYBOARD:
            list = orderedListeners(EventListener::Type::KEYBOARD, nullptr);
            break;
        case Event::Type::MOUSE:
            list = orderedListeners(EventListener::Type::MOUSE, nullptr);
            break;
        case Event::Type::ACCELERATION:
            list = orderedListeners(EventListener::Type::ACCELERATION, nullptr);
            break;
        case Event::Type::CUSTOM:
            list = orderedListeners(EventListener::Type::CUSTOM, &static_cast<EventCustom*>(event)->getEventName());
            break;
        default:
            break;
    }
    // The local list holds its own reference to each listener until the loop is over; the releases
    // below match it one for one.
    for (EventListener* l : list) l->retain();
    for (EventListener* l : list) {
        // Tested before each call, so the listener that stops the event is the last one to hear
        // it.
        if (event->isStopped()) break;
        if (!usable(l)) continue;
        // Null for a fixed-priority listener.
        event->setCurrentTarget(l->getAssociatedNode());
        switch (event->getType()) {
            case Event::Type::KEYBOARD: {
                auto* k = static_cast<EventListenerKeyboard*>(l);
                auto* e = static_cast<EventKeyboard*>(event);
                if (e->isPressed()) {
                    // Both callbacks are tested separately, as checkAvailable() is satisfied when
                    // just one of them is set.
                    if (k->onKeyPressed) k->onKeyPressed(e->getKeyCode(), event);
                } else if (k->onKeyReleased) k->onKeyReleased(e->getKeyCode(), event);
                break;
            }
            case Event::Type::MOUSE: {
                auto* m = static_cast<EventListenerMouse*>(l);
                auto* e = static_cast<EventMouse*>(event);
                switch (e->getMouseEventType()) {
                    case EventMouse::MouseEventType::DOWN:
                        if (m->onMouseDown) m->onMouseDown(e);
                        break;
                    case EventMouse::MouseEventType::UP:
                        if (m->onMouseUp) m->onMouseUp(e);
                        break;
                    case EventMouse::MouseEventType::MOVE:
                        if (m->onMouseMove) m->onMouseMove(e);
                        break;
                    case EventMouse::MouseEventType::SCROLL:
                        if (m->onMouseScroll) m->onMouseScroll(e);
                        break;
                    default:
                        break;
                }
                break;
            }
            case Event::Type::ACCELERATION: {
                auto* a = static_cast<EventListenerAcceleration*>(l);
                // Called without a test because usable() has already made sure, through
                // checkAvailable(), that the callback is set.
                a->onAcceleration(static_cast<EventAcceleration*>(event), event);
                break;
            }
            case Event::Type::CUSTOM:
                static_cast<EventListenerCustom*>(l)->invoke(static_cast<EventCustom*>(event));
                break;
            default:
                break;
        }
    }
    for (EventListener* l : list) l->release();
    if (--m_inDispatch == 0) flushPending();
}

// Events made here live on the stack: a listener that keeps a script wrapper of one sees it
// unbound when the event goes (the destructor breaks the link), and nothing waits for the
// end-of-pass deletion queue.
void EventDispatcher::dispatchCustomEvent(const std::string& name, void* userData) {
    EventCustom e(name);
    // Listeners run before this method returns, so userData has to stay valid for the call, and
    // longer only if a listener keeps it.
    e.setUserData(userData);
    dispatchEvent(&e);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] touches

void EventDispatcher::dispatchTouches(EventTouch::EventCode code, const std::vector<Touch*>& touches) {
    // Sent through dispatchEvent so that setEnabled(false) silences touches as well.
    EventTouch e;
    e.setEventCode(code);
    e.setTouches(touches);
    dispatchEvent(&e);
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    ++m_inDispatch;
    // Both orders are fixed before the first callback, so a callback that moves nodes around
    // changes the order from the next event on.
    auto oneByOne = orderedListeners(EventListener::Type::TOUCH_ONE_BY_ONE, nullptr);
    auto allAtOnce = orderedListeners(EventListener::Type::TOUCH_ALL_AT_ONCE, nullptr);
    for (EventListener* l : oneByOne) l->retain();
    for (EventListener* l : allAtOnce) l->retain();

    // A copy, because swallowed touches are taken out of it while the loop runs over the event's
    // own list.
    std::vector<Touch*> remaining = event->getTouches();
    const auto code = event->getEventCode();
    if (!oneByOne.empty()) {
        for (Touch* touch : event->getTouches()) {
            // Stopping counts for a single touch: a stop during the first touch must not silence
            // the listeners for the second.
            event->resetStopped();
            bool swallowed = false;
            for (EventListener* base : oneByOne) {
                auto* l = static_cast<EventListenerTouchOneByOne*>(base);
                bool claimedHere = false;
                if (code == EventTouch::EventCode::BEGAN) {
                    if (!usable(l)) continue;
                    event->setCurrentTarget(l->getAssociatedNode());
                    // The flag is read after the callback has run. A listener that removed itself
                    // in onTouchBegan gets no claim, even if it returned true.
                    if (l->onTouchBegan(touch, event) && l->isRegistered()) {
                        l->claimedTouches.push_back(touch);
                        claimedHere = true;
                    }
                } else {
                    // Later phases go by the claim, matched by pointer, so the same Touch object
                    // must be passed from began to ended. The paused flag is not consulted here: a
                    // listener paused in mid-touch still hears the end of it.
                    auto it = std::find(l->claimedTouches.begin(), l->claimedTouches.end(), touch);
                    if (it == l->claimedTouches.end()) continue;
                    claimedHere = true;
                    // The claim is dropped before the callback and before the checks below, so it
                    // ends with the touch even for a disabled listener. The iterator is not used
                    // after this point, which leaves the callback free to change the list.
                    if (code != EventTouch::EventCode::MOVED) l->claimedTouches.erase(it);
                    if (!l->isRegistered() || !l->isEnabled()) continue;
                    event->setCurrentTarget(l->getAssociatedNode());
                    if (code == EventTouch::EventCode::MOVED) {
                        if (l->onTouchMoved) l->onTouchMoved(touch, event);
                    } else if (code == EventTouch::EventCode::ENDED) {
                        if (l->onTouchEnded) l->onTouchEnded(touch, event);
                    } else if (l->onTouchCancelled) l->onTouchCancelled(touch, event);
                }
                // Applies to every phase of a claimed touch, not just the first. A listener
                // skipped above as disabled or unregistered does not get here, so the touch
                // travels on to the next one.
                if (claimedHere && l->isSwallowTouches()) {
                    swallowed = true;
                    break;
                }
                // Ends the one-by-one round for this touch without swallowing it, so the
                // all-at-once listeners still receive it.
                if (event->isStopped()) break;
            }
            if (swallowed) remaining.erase(std::remove(remaining.begin(), remaining.end(), touch), remaining.end());
        }
    }
    // With touches A and B and A swallowed, the all-at-once listeners get just B. If both were
    // swallowed they are not called at all.
    if (!remaining.empty() && !allAtOnce.empty()) {
        event->resetStopped();
        for (EventListener* base : allAtOnce) {
            auto* l = static_cast<EventListenerTouchAllAtOnce*>(base);
            if (!usable(l)) continue;
            event->setCurrentTarget(l->getAssociatedNode());
            switch (code) {
                case EventTouch::EventCode::BEGAN:
                    if (l->onTouchesBegan) l->onTouchesBegan(remaining, event);
                    break;
                case EventTouch::EventCode::MOVED:
                    if (l->onTouchesMoved) l->onTouchesMoved(remaining, event);
                    break;
                case EventTouch::EventCode::ENDED:
                    if (l->onTouchesEnded) l->onTouchesEnded(remaining, event);
                    break;
                case EventTouch::EventCode::CANCELLED:
                    if (l->onTouchesCancelled) l->onTouchesCancelled(remaining, event);
                    break;
            }
            if (event->isStopped()) break;
        }
    }
    for (EventListener* l : oneByOne) l->release();
    for (EventListener* l : allAtOnce) l->release();
    if (--m_inDispatch == 0) flushPending();
}

}  // namespace engine
