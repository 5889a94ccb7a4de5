// Ref: the reference-counted base of every engine object.
//
// Besides the count, each Ref carries what the script layer needs: a pointer to its one script
// object (the wrapper), an ID from a process-wide running counter and a queued-for-deletion flag.
// A release that reaches zero does not delete at once: the object goes to the director's deletion
// queue, emptied at the end of the main-loop pass, so an object stays valid until the callback
// that released it has returned. With no director the object is deleted at once.
//
// Refs come from the object pools (base/ObjectPool.h).
//
// The engine knows nothing of the interpreter; the script layer installs ScriptLinkHooks.
//
// Who owns what (what create() returns, who retains whom, when a released object dies) and the
// thread rule (the count is not atomic: main thread only): docs/CONVENTIONS.md, "Ownership and
// threads".
#pragma once
#include <cstdint>

#include "base/ObjectPool.h"

namespace engine {

class Ref;

struct ScriptLinkHooks {
    // true when the script object still has a reference count above zero
    bool (*alive)(void* scriptObject) = nullptr;
    // clears the wrapper's engine-object field (the wrapper becomes unbound)
    void (*unbind)(void* scriptObject) = nullptr;
    // true when the pointer is the interpreter's None object (never unbound)
    bool (*isNone)(void* scriptObject) = nullptr;
};

class Ref : public Pooled {
public:
    virtual ~Ref();

    void retain();
    void release();
    Ref* autorelease();
    unsigned int getReferenceCount() const { return m_referenceCount; }

    uint32_t getID() const { return m_uID; }
    bool isQueuedForDeletion() const { return m_queuedForDeletion; }

    // The one script object of this engine object. setScriptObject is the link operation's half.
    void* getScriptObject() const;  // null unless set and still alive
    void* getRawScriptObject() const { return m_scriptObject; }
    void setScriptObject(void* obj) { m_scriptObject = obj; }
    void breakLink();  // unbinds the wrapper, then clears the pointer

    static void setScriptLinkHooks(const ScriptLinkHooks& hooks);
    static const ScriptLinkHooks& scriptLinkHooks();
    static uint32_t nextID();    // the ID the next Ref will get
    static int64_t liveCount();  // Refs constructed and not yet destroyed

protected:
    Ref();

private:
    friend class Director;
    friend class DeletionQueue;
    unsigned int m_referenceCount = 1;
    uint32_t m_uID;
    void* m_scriptObject = nullptr;
    bool m_queuedForDeletion = false;
};

// The create() idioms: a new object handed to the current autorelease pool, and an object made
// with `new T()` and an init step (when init fails it is deleted and null returned).
template <typename T>
inline T* autoreleased(T* p) {
    p->autorelease();
    return p;
}
template <class T, class F>
inline T* makeAutoreleased(F init) {
    T* n = new T();
    if (!init(n)) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

// Helpers for owning pointers to Refs.
template <typename T>
inline void safeRetain(T* p) {
    if (p) p->retain();
}
template <typename T>
inline void safeRelease(T*& p) {
    if (p) {
        p->release();
        p = nullptr;
    }
}

}  // namespace engine
