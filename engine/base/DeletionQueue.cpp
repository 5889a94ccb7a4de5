// The end-of-pass deletion queue; the interface and its contracts: DeletionQueue.h.
#include "base/DeletionQueue.h"

#include <algorithm>

#include "base/Ref.h"

namespace engine {

DeletionQueue& DeletionQueue::instance() {
    // Never destroyed: a director that is not purged outlives static destruction, and objects
    // still queued (or released to zero by other exit-time destructors) must find the queue intact
    // instead of a freed vector that drops them.
    static DeletionQueue* q = new DeletionQueue();
    return *q;
}

void DeletionQueue::dispose(Ref* obj) {
    if (!m_enabled || m_draining) {
        delete obj;
        return;
    }
    obj->breakLink();
    obj->m_queuedForDeletion = true;
    m_queue.push_back(obj);
}

void DeletionQueue::drain() {
    if (m_draining) return;
    m_draining = true;
    // Destructors may release more objects; those delete at once (m_draining), never re-queue.
    std::vector<Ref*> batch;
    batch.swap(m_queue);
    for (Ref* obj : batch) delete obj;
    m_draining = false;
}

bool DeletionQueue::contains(const Ref* obj) const {
    return std::find(m_queue.begin(), m_queue.end(), obj) != m_queue.end();
}

}  // namespace engine
