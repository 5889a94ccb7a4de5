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
    engine::Vec2 d = t->getLocation() - t->getPreviousLocation();
    engine::Vec2 v = t->getLocationInView();
    return engine::Vec2(v.x - d.x, v.y + d.y);
}
// clang-format off
PyMethodDef methods[] = {
    PY_MT("Index", "getID", "", [](T* t) { return t->getID(); }),
    PY_M("GetLocation", "", [](T* t) { return t->getLocation(); }),
    PY_MT("GetLocationInView", "getLocationInView", "", [](T* t) { return t->getLocationInView(); }),
    PY_M("GetPreviousLocation", "", [](T* t) { return t->getPreviousLocation(); }),
    PY_M("GetPreviousLocationInView", "", [](T* t) { return previousInView(t); }),
    // Unbound: nothing to do and no warning.
    PY_MU("Retain", "", [](PY_RefBase* w) { if (w->m_pRef) w->m_pRef->retain(); }),
    PY_MU("Release", "", [](PY_RefBase* w) {
        // The link's own reference is never given away: a script release below it would
        // delete an object the wrapper still points at.
        if (w->m_pRef && w->m_pRef->getReferenceCount() > 1) w->m_pRef->release();
    }),
    PY_END,
};
// clang-format on
}  // namespace touch

namespace event {
constexpr const char* KIND = "Event";
using E = engine::Event;
// clang-format off
PyMethodDef methods[] = {
    PY_MT("GetType", "getType", "*", [](E* e) { return static_cast<int>(e->getType()); }),
    PY_MT("StopPropagation", "stopPropagation", "", [](E* e) { e->stopPropagation(); }),
    PY_MT("IsStopped", "isStopped", "", [](E* e) { return e->isStopped(); }),
    PY_MT("GetCurrentTarget", "getCurrentTarget", "", [](E* e) { return as(e->getCurrentTarget(), T_CNode); }),
    PY_END,
};
// clang-format on
}  // namespace event

}  // namespace

void AddTouchTypes(SpecTable& t) {
    PyRefTypeSpec ev;
    ev.scriptName = "CEvent";
    ev.methods = event::methods;
    ev.entrusted = true;
    ev.moduleAttr = false;
    t[ev.scriptName] = ev;

    PyRefTypeSpec et;
    et.scriptName = "CEventTouch";
    et.base = "CEvent";
    et.entrusted = true;
    et.init = PY_CTOR("EventTouch", "",
                      []() { return static_cast<engine::EventTouch*>((new engine::EventTouch())->autorelease()); });
    t[et.scriptName] = et;

    PyRefTypeSpec to;
    to.scriptName = "CTouch";
    to.methods = touch::methods;
    to.entrusted = true;
    to.init = PY_CTOR("Touch", "", []() { return static_cast<engine::Touch*>((new engine::Touch())->autorelease()); });
    t[to.scriptName] = to;
}
