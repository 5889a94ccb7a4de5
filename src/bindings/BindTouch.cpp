// BindTouch: CTouch, CEvent and CEventTouch.
#include "2d/Node.h"
#include "base/Touch.h"
#include "bindings/BindCommon.h"

namespace {

namespace touch {
constexpr const char* KIND = "Touch";
using T = engine::Touch;
// The previous point in window coordinates: the window's y axis points down.
engine::Vec2 previousInView(const T* t) {
    // The movement is measured in world coordinates, where y grows upwards. Going back along it
    // subtracts x but adds y, because y grows downwards in the view. With the location at (100,
    // 200), the previous one at (90, 180) and the view location at (100, 400), d is (10, 20) and
    // the result is (90, 420).
    engine::Vec2 d = t->getLocation() - t->getPreviousLocation();
    engine::Vec2 v = t->getLocationInView();
    return engine::Vec2(v.x - d.x, v.y + d.y);
}
// clang-format off
PyMethodDef methods[] = {
    PY_MT("Index", "getID", "", "", "The touch's id: the same for one finger from its touch's beginning to its end.", [](T* t) { return t->getID(); }),
    PY_M("GetLocation", "", "", "Where the finger is (x, y), in world coordinates (design points from the bottom left).", [](T* t) { return t->getLocation(); }),
    PY_MT("GetLocationInView", "getLocationInView", "", "", "Where the finger is (x, y), in window pixels from the top left.", [](T* t) { return t->getLocationInView(); }),
    PY_M("GetPreviousLocation", "", "", "Where the finger was at the previous touch event (x, y), in world coordinates.", [](T* t) { return t->getPreviousLocation(); }),
    PY_M("GetPreviousLocationInView", "", "", "Where the finger was at the previous touch event, in window coordinates (y down): the view location less the world movement.", [](T* t) { return previousInView(t); }),
    // Unbound: nothing to do and no warning.
    PY_MU("Retain", "", "", "One more engine reference (to keep a touch beyond its event).", [](PY_RefBase* w) { if (w->m_pRef) w->m_pRef->retain(); }),
    PY_MU("Release", "", "", "One engine reference less.", [](PY_RefBase* w) {
        // The link's own reference is never given away: a script release below it would
        // delete an object the wrapper still points at.
        if (w->m_pRef && w->m_pRef->getReferenceCount() > 1) w->m_pRef->release();
    }),
    PY_END,
};
// clang-format on
}  // namespace touch

namespace event {
// This table also serves CEventTouch, which has no table of its own, so warnings for methods
// called on a touch event carry this name too.
constexpr const char* KIND = "Event";
using E = engine::Event;
// clang-format off
PyMethodDef methods[] = {
    PY_MT("GetType", "getType", "*", "", "The event kind: 0 touch, 1 keyboard, 2 mouse, 3 acceleration, 4 custom (any arguments are ignored).", [](E* e) { return static_cast<int>(e->getType()); }),
    PY_MT("StopPropagation", "stopPropagation", "", "", "Stops the event here: the listeners after this one do not receive it.", [](E* e) { e->stopPropagation(); }),
    PY_MT("IsStopped", "isStopped", "", "", "1 when StopPropagation was called for the event, else 0.", [](E* e) { return e->isStopped(); }),
    PY_MT("GetCurrentTarget", "getCurrentTarget", "", " -> CNode | None", "The node that the current listener belongs to.", [](E* e) { return as(e->getCurrentTarget(), T_CNode); }),
    PY_END,
};
// clang-format on
}  // namespace event

}  // namespace

// The order of the calls here does not decide the build order: fillEObjectModule places a base
// ahead of the types that name it.
void AddTouchTypes(SpecTable& t) {
    // There is no constructor, and moduleAttr is cleared on the spec that addType returns. The
    // type is still built, because CEventTouch needs it as a base, but it is left out of the list
    // added to the module, so scripts do not find it as an attribute of EObject.
    addType(t, "CEvent", nullptr, event::methods, nullptr, true).moduleAttr = false;
    // The null method table is deliberate: GetType, StopPropagation and the rest come from the
    // base. The base is given by name and must match the key registered above, since the build
    // step passes over an unknown base name without reporting it.
    addType(t, "CEventTouch", "CEvent", nullptr,
            PY_CTOR("EventTouch", "", "",
                    "A touch event. Raises Exception(\"EventTouch\") when the arguments do not parse or the object "
                    "cannot be made.",
                    []() { return static_cast<engine::EventTouch*>((new engine::EventTouch())->autorelease()); }),
            true);
    // As with the event above, the new object's first reference goes to the autorelease pool, and
    // the cast brings back the concrete type for the wrapper.
    addType(t, "CTouch", nullptr, touch::methods,
            PY_CTOR("Touch", "", "",
                    "A touch. Raises Exception(\"Touch\") when the arguments do not parse or the object cannot be "
                    "made.",
                    []() { return static_cast<engine::Touch*>((new engine::Touch())->autorelease()); }),
            true);
}
