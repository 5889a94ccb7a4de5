// Autorelease pools: objects added here are released once when the pool is cleared. The director
// clears the current pool twice per frame (after the scheduler and after drawing). Main thread only;
// the whole ownership model: docs/CONVENTIONS.md, "Ownership and threads".
#pragma once
#include <string>
#include <vector>

namespace engine {

class Ref;

class AutoreleasePool {
public:
    explicit AutoreleasePool(const std::string& name = "");  // pushes itself on the manager
    ~AutoreleasePool();                                      // clears and pops
    void addObject(Ref* obj) { m_objects.push_back(obj); }
    void clear();
    bool contains(const Ref* obj) const;
    size_t size() const { return m_objects.size(); }

private:
    std::vector<Ref*> m_objects;
    std::string m_name;
    bool m_clearing = false;
};

class PoolManager {
public:
    static PoolManager* getInstance();
    AutoreleasePool* getCurrentPool();

private:
    friend class AutoreleasePool;
    void push(AutoreleasePool* p) { m_stack.push_back(p); }
    void pop() { m_stack.pop_back(); }
    std::vector<AutoreleasePool*> m_stack;
};

}  // namespace engine
