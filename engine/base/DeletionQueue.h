// The end-of-pass deletion queue. Releases that reach zero land here while a director exists;
// the director empties it at the end of each main-loop pass. While it empties, releases that
// reach zero delete at once. Main thread only.
#pragma once
#include <cstddef>
#include <vector>

namespace engine {

class Ref;

class DeletionQueue {
public:
    static DeletionQueue& instance();

    void dispose(Ref* obj);  // called by Ref::release at zero
    void drain();            // deletes every queued object
    size_t size() const { return m_queue.size(); }
    bool contains(const Ref* obj) const;

    // Queueing is on while a director exists; off, released objects are deleted at once.
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }

private:
    std::vector<Ref*> m_queue;
    bool m_enabled = false;
    bool m_draining = false;
};

}  // namespace engine
