// Instant actions: they do their work on their first step and are done; the interface and its contracts:
// ActionInstant.h.
#include "2d/ActionInstant.h"

#include "2d/Node.h"

namespace engine {

Show* Show::create() { return autoreleased(new Show()); }
void Show::update(float) {
    if (m_target) m_target->setVisible(true);
}
Show* Show::clone() const { return create(); }
ActionInstant* Show::reverse() const { return Hide::create(); }

Hide* Hide::create() { return autoreleased(new Hide()); }
void Hide::update(float) {
    if (m_target) m_target->setVisible(false);
}
Hide* Hide::clone() const { return create(); }
ActionInstant* Hide::reverse() const { return Show::create(); }

ToggleVisibility* ToggleVisibility::create() { return autoreleased(new ToggleVisibility()); }
void ToggleVisibility::update(float) {
    if (m_target) m_target->setVisible(!m_target->isVisible());
}
ToggleVisibility* ToggleVisibility::clone() const { return create(); }
ToggleVisibility* ToggleVisibility::reverse() const { return create(); }

FlipX* FlipX::create(bool flip) {
    auto* a = new FlipX();
    a->m_flip = flip;
    return autoreleased(a);
}
void FlipX::update(float) {
    if (m_target) m_target->setFlippedX(m_flip);
}
FlipX* FlipX::clone() const { return create(m_flip); }
FlipX* FlipX::reverse() const { return create(!m_flip); }

FlipY* FlipY::create(bool flip) {
    auto* a = new FlipY();
    a->m_flip = flip;
    return autoreleased(a);
}
void FlipY::update(float) {
    if (m_target) m_target->setFlippedY(m_flip);
}
FlipY* FlipY::clone() const { return create(m_flip); }
FlipY* FlipY::reverse() const { return create(!m_flip); }

Place* Place::create(const Vec2& pos) {
    auto* a = new Place();
    a->m_position = pos;
    return autoreleased(a);
}
void Place::update(float) {
    if (m_target) m_target->setPosition(m_position);
}
Place* Place::clone() const { return create(m_position); }
Place* Place::reverse() const { return clone(); }

RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->m_cleanup = cleanup;
    return autoreleased(a);
}
void RemoveSelf::update(float) {
    if (m_target) m_target->removeFromParentAndCleanup(m_cleanup);
}
RemoveSelf* RemoveSelf::clone() const { return create(m_cleanup); }
RemoveSelf* RemoveSelf::reverse() const { return clone(); }

ExtraAction* ExtraAction::create() { return autoreleased(new ExtraAction()); }
ExtraAction* ExtraAction::clone() const { return create(); }
ExtraAction* ExtraAction::reverse() const { return create(); }

CallFunc* CallFunc::create(std::function<void()> fn) {
    auto* a = new CallFunc();
    a->m_fn = std::move(fn);
    return autoreleased(a);
}

CallFunc* CallFunc::createWithNode(std::function<void(Node*)> fn) {
    auto* a = new CallFunc();
    a->m_nodeFn = std::move(fn);
    return autoreleased(a);
}

// A plain callback wins over a node callback; with neither set nothing happens. The node callback
// gets m_target as it is, possibly null.
void CallFunc::execute() {
    if (m_fn) m_fn();
    else if (m_nodeFn) m_nodeFn(m_target);
}

// Without m_insertFn the argument is dropped and the ordinary callback runs.
void CallFunc::executeWithArgument(Ref* first) {
    if (m_insertFn) m_insertFn(first);
    else execute();
}

// Filled in by hand because each factory sets just one callback. Copied functions have their own
// captured values, but captured pointers still lead to the same objects.
CallFunc* CallFunc::clone() const {
    auto* a = new CallFunc();
    a->m_fn = m_fn;
    a->m_nodeFn = m_nodeFn;
    a->m_insertFn = m_insertFn;
    return autoreleased(a);
}

// A call cannot be undone, so the reverse runs the same callback again.
CallFunc* CallFunc::reverse() const { return clone(); }

}  // namespace engine
