// ObjectPool: size-class pools for the engine's small and numerous objects (every Ref, the
// scheduler's and the action manager's records).
//
// Blocks of one size class are cut from the same chunks in the order they are asked for, so that
// objects made one after another (a layer's nodes, their actions) lie one after another and a
// frame walks each kind of object front to back, in runs the hardware prefetcher follows. With
// the general heap the same objects are interleaved with every other allocation, and a frame over
// a large tree waits on memory for every node.
//
// Freed blocks are handed out again before fresh ones (a few newest first, a pile of them lowest
// address first); a class keeps its chunks for reuse. Blocks above kMaxPooledSize come from the general heap. Thread-safe: a mutex
// per class. Built with AddressSanitizer, everything comes from the general heap, so that misuse
// of a freed object is still caught.
#pragma once
#include <cstddef>

namespace engine {

namespace objectpool {

constexpr std::size_t kGranule = 16;          // size classes are multiples of this
constexpr std::size_t kMaxPooledSize = 2048;  // larger blocks come from the general heap

void* allocate(std::size_t size);
void deallocate(void* p, std::size_t size) noexcept;

struct Stats {
    std::size_t chunkBytes = 0;  // memory held by all classes
    std::size_t liveBlocks = 0;  // blocks handed out and not yet freed
};
Stats stats();

// False when every block comes from the general heap (AddressSanitizer builds).
bool pooling();

}  // namespace objectpool

// Base for classes whose objects come from the pools. The sized delete gets the size of the
// object's own class when it is deleted through a base with a virtual destructor.
struct Pooled {
    static void* operator new(std::size_t size) { return objectpool::allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { objectpool::deallocate(p, size); }
};

// Allocator for the small containers inside pooled records (an entry's list of actions or
// timers), so that those lists lie with the records instead of among unrelated heap blocks.
template <typename T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(objectpool::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { objectpool::deallocate(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const PoolAllocator<U>&) const {
        return true;
    }
    template <typename U>
    bool operator!=(const PoolAllocator<U>&) const {
        return false;
    }
};

}  // namespace engine
