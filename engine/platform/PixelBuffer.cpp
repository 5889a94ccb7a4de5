// The idle-block cache behind PixelBuffer (see PixelBuffer.h).
#include "platform/PixelBuffer.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ENGINE_PIXELS_PASSTHROUGH 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_PIXELS_PASSTHROUGH 1
#endif
#endif

namespace engine {
namespace pixelpool {

namespace {

#ifdef ENGINE_PIXELS_PASSTHROUGH
constexpr bool kPassThrough = true;
#else
constexpr bool kPassThrough = false;
#endif

// The lock guards both fields, and bytes stays equal to the summed size of the blocks in idle, so
// a change to one must be matched in the other under the same lock.
struct Cache {
    std::mutex lock;
    std::map<std::size_t, std::vector<void*>> idle;  // by block size, newest last
    std::size_t bytes = 0;
};

Cache& cache() {
    static Cache* c = new Cache();  // never destroyed: images may die after static destructors
    return *c;
}

}  // namespace

void* allocate(std::size_t bytes) {
    if (!kPassThrough && bytes >= kMinPooled) {
        Cache& c = cache();
        std::lock_guard<std::mutex> g(c.lock);
        auto it = c.idle.find(bytes);
        // A size whose blocks have been taken again keeps its empty vector in the map, so finding
        // the key is not enough.
        if (it != c.idle.end() && !it->second.empty()) {
            void* p = it->second.back();
            it->second.pop_back();
            c.bytes -= bytes;
            return p;
        }
    }
    // malloc(0) may return null, which the next check would take for running out of memory.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

// bytes must be the size given to allocate(): it picks the list from which a later request of that
// size is served.
void release(void* p, std::size_t bytes) {
    if (!p) return;
    if (!kPassThrough && bytes >= kMinPooled) {
        Cache& c = cache();
        std::lock_guard<std::mutex> g(c.lock);
        // With 1920x1080 RGBA blocks of 8,294,400 bytes, six fit under the 50,331,648 limit; a
        // seventh goes to free().
        if (c.bytes + bytes <= kIdleBytes) {
            c.idle[bytes].push_back(p);
            c.bytes += bytes;
            return;
        }
    }
    std::free(p);
}

std::size_t idleBytes() {
    Cache& c = cache();
    std::lock_guard<std::mutex> g(c.lock);
    return c.bytes;
}

bool pooling() { return !kPassThrough; }

void trim() {
    Cache& c = cache();
    std::lock_guard<std::mutex> g(c.lock);
    for (auto& [size, blocks] : c.idle)
        for (void* p : blocks) std::free(p);
    c.idle.clear();
    c.bytes = 0;
}

}  // namespace pixelpool
}  // namespace engine
