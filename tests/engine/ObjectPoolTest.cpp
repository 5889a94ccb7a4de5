// ObjectPool: where blocks lie, which class a freed block returns to, the order of reuse, the live count and
// threads sharing the classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "base/ObjectPool.h"
#include "base/Ref.h"

using namespace engine;

namespace {

// The virtual destructor lets a delete through Base pass the size of the real object to the
// allocator, which needs it to find the right size class.
struct Base : Pooled {
    virtual ~Base() = default;
    int tag = 0;
};
struct Big : Base {
    char payload[600] = {};
};

struct Counted : Ref {};

}  // namespace

TEST(ObjectPool, ObjectsMadeInSequenceLieInSequenceAndLargeOnesStartOnALine) {
    if (!objectpool::pooling()) GTEST_SKIP() << "the general heap serves every block in this build";
    // Blocks freed earlier in this process come first; after them, fresh blocks follow one
    // another, broken only where a new chunk starts.
    const std::uintptr_t block = (sizeof(Big) + 63) / 64 * 64;
    std::vector<Big*> v;
    for (int i = 0; i < 400; ++i) v.push_back(new Big());
    int adjacent = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v[i]) % 64, 0u);
        if (i && reinterpret_cast<std::uintptr_t>(v[i]) - reinterpret_cast<std::uintptr_t>(v[i - 1]) == block)
            ++adjacent;
    }
    EXPECT_GT(adjacent, 300);
    for (Big* b : v) delete b;
}

TEST(ObjectPool, DeleteThroughTheBaseReturnsTheBlockToItsOwnClass) {
    if (!objectpool::pooling()) GTEST_SKIP() << "the general heap serves every block in this build";
    Base* b = new Big();
    void* where = b;
    const size_t live = objectpool::stats().liveBlocks;
    delete b;  // the sized delete must see sizeof(Big), not sizeof(Base)
    EXPECT_EQ(objectpool::stats().liveBlocks, live - 1);
    Base* small = new Base();
    EXPECT_NE(static_cast<void*>(small), where);  // a different class
    Big* again = new Big();
    EXPECT_EQ(static_cast<void*>(again), where);  // freed blocks are handed out first
    delete small;
    delete again;
}

TEST(ObjectPool, ABatchFreedInAnyOrderComesBackLowestAddressFirst) {
    if (!objectpool::pooling()) GTEST_SKIP() << "the general heap serves every block in this build";
    // A torn-down tree frees its objects in whatever order; the next tree must get them front to back.
    const size_t size = 1200;
    std::vector<void*> blocks;
    for (int i = 0; i < 2000; ++i) blocks.push_back(objectpool::allocate(size));
    std::vector<void*> freed = blocks;
    std::shuffle(freed.begin(), freed.end(), std::mt19937(7));
    for (void* p : freed) objectpool::deallocate(p, size);
    std::vector<void*> again;
    for (size_t i = 0; i < blocks.size(); ++i) again.push_back(objectpool::allocate(size));
    EXPECT_TRUE(std::is_sorted(again.begin(), again.end(), std::less<void*>()));
    std::sort(blocks.begin(), blocks.end());
    std::vector<void*> reused = again;
    std::sort(reused.begin(), reused.end());
    EXPECT_EQ(reused, blocks);  // no fresh block while freed ones wait
    // A few blocks freed and asked for again come back newest first (still in the cache).
    void* last = again.back();
    objectpool::deallocate(last, size);
    void* back = objectpool::allocate(size);
    EXPECT_EQ(back, last);
    again.back() = back;
    for (void* p : again) objectpool::deallocate(p, size);
}

TEST(ObjectPool, RefsAndOversizedBlocksBalanceTheLiveCount) {
    const size_t live = objectpool::stats().liveBlocks;
    Counted* r = new Counted();
    // One byte over the pooled limit, so this block is not counted as live: with pooling on the
    // count rises by 1, for the Counted object alone, and with pooling off by 0.
    void* huge = objectpool::allocate(objectpool::kMaxPooledSize + 1);
    std::memset(huge, 0x5A, objectpool::kMaxPooledSize + 1);
    EXPECT_EQ(objectpool::stats().liveBlocks, live + (objectpool::pooling() ? 1 : 0));
    // The size passed back must be the one requested, since it decides which way the block is
    // returned.
    objectpool::deallocate(huge, objectpool::kMaxPooledSize + 1);
    delete r;
    EXPECT_EQ(objectpool::stats().liveBlocks, live);
}

TEST(ObjectPool, ThreadsSharingTheClassesNeverGetTheSameBlock) {
    const size_t live = objectpool::stats().liveBlocks;
    std::atomic<int> corrupt{0};
    auto work = [&](int seed) {
        std::vector<std::pair<unsigned char*, size_t>> held;
        for (int i = 0; i < 20000; ++i) {
            size_t size = 1 + static_cast<size_t>((i * 37 + seed * 11) % 700);
            auto* p = static_cast<unsigned char*>(objectpool::allocate(size));
            std::memset(p, seed, size);
            held.emplace_back(p, size);
            if (held.size() > 64 || i % 3 == 0) {
                auto [q, n] = held[static_cast<size_t>(i) % held.size()];
                for (size_t k = 0; k < n; ++k)
                    if (q[k] != static_cast<unsigned char>(seed)) {
                        ++corrupt;
                        break;
                    }
                objectpool::deallocate(q, n);
                held[static_cast<size_t>(i) % held.size()] = held.back();
                held.pop_back();
            }
        }
        for (auto [q, n] : held) objectpool::deallocate(q, n);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t) threads.emplace_back(work, t);
    for (auto& t : threads) t.join();
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(objectpool::stats().liveBlocks, live);
}
