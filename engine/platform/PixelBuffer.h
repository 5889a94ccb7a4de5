// PixelBuffer: the byte vector that holds an image's pixels, with memory kept for the next image.
//
//   PixelBuffer pixels;
//   pixels.resize(w * h * 4);   // not zero-filled: the decoder writes every byte
//
// Decoded images come and go in runs of the same size (a GIF's frames, a video's, a map's tiles),
// and a block of that size from the general heap is a fresh mapping whose pages fault on first
// touch. So blocks of 64 KiB and more, when freed, wait in a bounded cache of idle blocks, by
// size, for the next image of the same size; smaller ones come from the heap as usual. The
// elements are left uninitialised by resize() (bytes: the writer fills them).
// Thread-safe (the texture loader thread decodes too). AddressSanitizer builds take every block
// from the heap, so that use-after-free is still caught.
#pragma once
#include <cstddef>
#include <new>
#include <vector>

namespace engine {
namespace pixelpool {

constexpr std::size_t kMinPooled = 64 * 1024;  // smaller blocks go to the heap at once
constexpr std::size_t kIdleBytes = 48u << 20;  // at most this much waits for reuse

void* allocate(std::size_t bytes);
void release(void* p, std::size_t bytes);
std::size_t idleBytes();  // what the cache holds now (tests)
bool pooling();           // false in AddressSanitizer builds, where every block is the heap's
void trim();              // hands every idle block back (memory warnings)

}  // namespace pixelpool

template <class T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(pixelpool::allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { pixelpool::release(p, n * sizeof(T)); }
    // resize() leaves new elements default-initialised: no zero-fill of bytes about to be written.
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(static_cast<A&&>(a)...);
    }
    template <class U>
    bool operator==(const PixelAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const PixelAllocator<U>&) const {
        return false;
    }
};

using PixelBuffer = std::vector<unsigned char, PixelAllocator<unsigned char>>;

}  // namespace engine
