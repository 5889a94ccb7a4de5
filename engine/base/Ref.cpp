// Ref: the reference-counted base of every engine object; the interface and its contracts: Ref.h.
#include "base/Ref.h"

#include <atomic>

#include "base/AutoreleasePool.h"
#include "base/Check.h"
#include "base/DeletionQueue.h"

namespace engine {

namespace {
// Counts references, numbers objects and tracks how many exist. When release() drops the last
// reference, the object goes to the DeletionQueue instead of being deleted on the spot. An
// optional script object is reached through one set of hooks shared by every Ref, and the
// destructor breaks that link.
std::atomic<uint32_t> s_idCounter{0};
std::atomic<int64_t> s_live{0};
ScriptLinkHooks s_hooks;
}  // namespace

Ref::Ref() : m_uID(++s_idCounter) { ++s_live; }

Ref::~Ref() {
    breakLink();
    --s_live;
}

void Ref::retain() {
    LIBGAME_EXPECTS(m_referenceCount > 0, "retain on a released object");
    ++m_referenceCount;
}

void Ref::release() {
    LIBGAME_EXPECTS(m_referenceCount > 0, "release on a released object");
    if (--m_referenceCount == 0) { DeletionQueue::instance().dispose(this); }
}

Ref* Ref::autorelease() {
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

void* Ref::getScriptObject() const {
    if (!m_scriptObject) return nullptr;
    if (s_hooks.alive && !s_hooks.alive(m_scriptObject)) return nullptr;
    return m_scriptObject;
}

void Ref::breakLink() {
    if (!m_scriptObject) return;
    // Returns with the pointer still set and unbind not called.
    if (s_hooks.isNone && s_hooks.isNone(m_scriptObject)) return;
    if (s_hooks.unbind) s_hooks.unbind(m_scriptObject);
    m_scriptObject = nullptr;
}

void Ref::setScriptLinkHooks(const ScriptLinkHooks& hooks) { s_hooks = hooks; }
const ScriptLinkHooks& Ref::scriptLinkHooks() { return s_hooks; }
// Only peeks: the number is not reserved, and another thread's new Ref may take it first.
uint32_t Ref::nextID() { return s_idCounter + 1; }
int64_t Ref::liveCount() { return s_live; }

}  // namespace engine
