// ObjectPool: size-class pools for the engine's small and numerous objects (every Ref, the scheduler's and the
// action manager's records); the interface and its contracts: ObjectPool.h.
#include "base/ObjectPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_POOL_PASSTHROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_POOL_PASSTHROUGH 1
#endif
#endif

namespace engine {
namespace objectpool {

namespace {

#ifdef ENGINE_POOL_PASSTHROUGH
constexpr bool kPassThrough = true;
#else
constexpr bool kPassThrough = false;
#endif

constexpr std::size_t kClasses = kMaxPooledSize / kGranule;
constexpr std::size_t kFirstChunk = 64 * 1024;       // a class's first chunk; each next one doubles
constexpr std::size_t kHugeChunk = 2 * 1024 * 1024;  // up to this, the size of a huge page

struct FreeBlock {
    FreeBlock* next;
};

// Freed blocks are handed out again newest first while they are few: they are likely still in
// the cache. Once many have piled up (a torn-down tree), they join the ordered store, which hands
// out the lowest address first, so that a tree built after another has gone is laid out front to
// back again instead of in the order the old one happened to be freed.
struct SizeClass {
    std::mutex mutex;
    FreeBlock* recent = nullptr;  // freed since the last merge, newest first
    std::size_t recentCount = 0;
    std::vector<char*> ordered;  // older free blocks, highest address first
    char* cursor = nullptr;      // next fresh block in the newest chunk
    char* end = nullptr;
    std::size_t nextChunk = kFirstChunk;
    std::size_t chunkBytes = 0;
    std::size_t live = 0;
};

struct Pools {
    SizeClass classes[kClasses];
};

// Never destroyed: objects may be freed by other static destructors at exit.
Pools& pools() {
    static Pools* p = new Pools();
    return *p;
}

// Blocks up to 256 bytes are multiples of 16; larger ones multiples of a cache line, so that a
// large object (a node) starts on a line and its first lines are whole lines of its own.
std::size_t blockSizeFor(std::size_t size) {
    if (size == 0) size = 1;
    const std::size_t step = size <= 256 ? kGranule : 64;
    return (size + step - 1) / step * step;
}
std::size_t classIndex(std::size_t size) { return blockSizeFor(size) / kGranule - 1; }

// Full-size chunks are aligned to a huge page and asked to be backed by one: a frame over a large
// tree then walks a few huge pages instead of thousands of small ones. Returns null on failure.
char* mapHugeChunk() {
    void* p = mmap(nullptr, 2 * kHugeChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    auto base = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t aligned = (base + kHugeChunk - 1) & ~(kHugeChunk - 1);
    if (aligned > base) munmap(p, aligned - base);
    std::uintptr_t tail = aligned + kHugeChunk, mapEnd = base + 2 * kHugeChunk;
    if (mapEnd > tail) munmap(reinterpret_cast<void*>(tail), mapEnd - tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), kHugeChunk, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<char*>(aligned);
}

// A new chunk for class `index`. Classes start their chunks at different cache-line offsets, so
// that the n-th objects of different kinds do not all fall into the same cache sets.
void addChunk(SizeClass& c, std::size_t index) {
    const std::size_t bytes = c.nextChunk;
    char* chunk = bytes == kHugeChunk ? mapHugeChunk() : nullptr;
    if (!chunk) chunk = static_cast<char*>(::operator new (bytes, std::align_val_t{64}));
    c.chunkBytes += bytes;
    if (c.nextChunk < kHugeChunk) c.nextChunk *= 2;
    c.cursor = chunk + (index % 16) * 64;
    c.end = chunk + bytes;
}

constexpr std::size_t kRecentBatch = 64;

bool shouldMerge(const SizeClass& c) { return c.recentCount >= kRecentBatch && c.recentCount * 16 >= c.ordered.size(); }

// Moves the recent blocks into the ordered store. May throw bad_alloc, and then changes nothing.
void mergeRecent(SizeClass& c) {
    std::vector<char*> batch;
    batch.reserve(c.recentCount);
    for (FreeBlock* b = c.recent; b; b = b->next) batch.push_back(reinterpret_cast<char*>(b));
    std::sort(batch.begin(), batch.end(), std::greater<char*>());
    c.ordered.reserve(c.ordered.size() + batch.size());
    const auto middle = static_cast<std::ptrdiff_t>(c.ordered.size());
    c.ordered.insert(c.ordered.end(), batch.begin(), batch.end());
    std::inplace_merge(c.ordered.begin(), c.ordered.begin() + middle, c.ordered.end(), std::greater<char*>());
    c.recent = nullptr;
    c.recentCount = 0;
}

}  // namespace

void* allocate(std::size_t size) {
    if (kPassThrough || size > kMaxPooledSize) return ::operator new(size);
    const std::size_t blockSize = blockSizeFor(size);
    const std::size_t index = blockSize / kGranule - 1;
    SizeClass& c = pools().classes[index];
    std::lock_guard<std::mutex> lock(c.mutex);
    if (shouldMerge(c)) mergeRecent(c);
    void* p;
    if (FreeBlock* b = c.recent) {
        c.recent = b->next;
        --c.recentCount;
        p = b;
    } else if (!c.ordered.empty()) {
        p = c.ordered.back();
        c.ordered.pop_back();
    } else {
        if (c.cursor == nullptr || static_cast<std::size_t>(c.end - c.cursor) < blockSize) addChunk(c, index);
        p = c.cursor;
        c.cursor += blockSize;
    }
    ++c.live;
    return p;
}

void deallocate(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (kPassThrough || size > kMaxPooledSize) {
        ::operator delete(p);
        return;
    }
    SizeClass& c = pools().classes[classIndex(size)];
    std::lock_guard<std::mutex> lock(c.mutex);
    --c.live;
    FreeBlock* b = static_cast<FreeBlock*>(p);
    b->next = c.recent;
    c.recent = b;
    ++c.recentCount;
}

bool pooling() { return !kPassThrough; }

Stats stats() {
    Stats s;
    for (SizeClass& c : pools().classes) {
        std::lock_guard<std::mutex> lock(c.mutex);
        s.chunkBytes += c.chunkBytes;
        s.liveBlocks += c.live;
    }
    return s;
}

}  // namespace objectpool
}  // namespace engine
