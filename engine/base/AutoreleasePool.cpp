// Autorelease pools: objects added here are released once when the pool is cleared; the interface and its
// contracts: AutoreleasePool.h.
#include "base/AutoreleasePool.h"

#include <algorithm>

#include "base/Ref.h"

namespace engine {

AutoreleasePool::AutoreleasePool(const std::string& name) : m_name(name) { PoolManager::getInstance()->push(this); }

AutoreleasePool::~AutoreleasePool() {
    clear();
    PoolManager::getInstance()->pop();
}

void AutoreleasePool::clear() {
    if (m_clearing) return;
    m_clearing = true;
    // Swapped out first, so an object added by a destructor during the loop lands in m_objects and
    // waits for the next clear.
    std::vector<Ref*> objs;
    objs.swap(m_objects);
    for (Ref* o : objs) o->release();
    m_clearing = false;
}

bool AutoreleasePool::contains(const Ref* obj) const {
    return std::find(m_objects.begin(), m_objects.end(), obj) != m_objects.end();
}

PoolManager* PoolManager::getInstance() {
    static PoolManager* s = new PoolManager();
    return s;
}

AutoreleasePool* PoolManager::getCurrentPool() {
    if (m_stack.empty()) new AutoreleasePool("engine root pool");  // lives for the process
    return m_stack.back();
}

}  // namespace engine
