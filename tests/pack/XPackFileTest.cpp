// XPackFile: broken trailers, the scrambled index, handle reads, the element cache's ages and eviction, bad entries
// and large archives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PackTestUtil.h"
#include "base/Check.h"
#include "pack/XPackFile.h"

using namespace packtest;

namespace {

// Builds archives in memory, writes them to a temporary directory and checks how XPackFile opens,
// finds and reads them. Open must follow Initialize; FindElemFile then fills a handle, and
// ElemFileRead reads through it and moves its offset. The element cache is static and shared by
// all open archives, so tests inspect it by slot number and depend on the exact order of earlier
// reads. The fixture resets that shared state around each test, which lets slot numbers and ages
// be predicted.
class XPackFileTest : public ::testing::Test {
protected:
    // Terminate comes first so that Initialize starts from an empty state. It has to tolerate
    // being called when nothing is initialised, as happens here and in the TearDown of a test that
    // already terminated.
    void SetUp() override {
        XPackFile::Terminate();
        ASSERT_TRUE(XPackFile::Initialize());
    }
    void TearDown() override { XPackFile::Terminate(); }

    std::string make(const std::string& name, const std::string& bytes) {
        std::string p = dir / name;
        writeFile(p, bytes);
        return p;
    }
    // Each call takes a new handle, so reading starts at offset 0. The result is cut to the count
    // actually read, which makes a failed or short read show up as a shorter string.
    std::string readAll(XPackFile& pack, const char* name) {
        XPackFile::XPackElemFileRef ref;
        if (!pack.FindElemFile(name, ref)) return "<missing>";
        std::string out(ref.nSize, '\0');
        unsigned n = pack.ElemFileRead(ref, &out[0], ref.nSize);
        out.resize(n);
        return out;
    }
    TempDir dir;
};

TEST_F(XPackFileTest, RefusesBrokenTrailersAndStaysClosed) {
    std::string good = buildArchive({{"a", "hello"}});
    std::vector<std::pair<std::string, std::string>> bad;
    bad.push_back({"24 bytes", std::string(24, '\0')});
    std::string zeroCount = good;
    // The trailer is the last 24 bytes: the element count lies at size - 24, the index size at
    // size - 20 and the stored index size at size - 16.
    memset(&zeroCount[zeroCount.size() - 24], 0, 4);
    bad.push_back({"count 0", zeroCount});
    std::string badSize = good;
    // Only the low byte changes: one element needs an index of 16 bytes, and the field now says
    // 17.
    badSize[badSize.size() - 20] = 17;  // index size != count*16
    bad.push_back({"index size", badSize});
    std::string bigStored = good;
    uint32_t huge = static_cast<uint32_t>(good.size());
    memcpy(&bigStored[bigStored.size() - 16], &huge, 4);  // stored size not below S
    bad.push_back({"stored size", bigStored});
    std::string hugeCount = good;
    // In 32 bits 0x10000001 * 16 keeps only 0x10, the same index size the good archive has, so the
    // count alone gives the damage away.
    uint32_t n = 0x10000001u;
    memcpy(&hugeCount[hugeCount.size() - 24], &n, 4);
    uint32_t sz = n * 16;  // wraps to 16: must not pass as "count * 16"
    memcpy(&hugeCount[hugeCount.size() - 20], &sz, 4);
    bad.push_back({"count overflow", hugeCount});
    for (auto& b : bad) {
        XPackFile pack;
        EXPECT_FALSE(pack.Open(make("bad.pkg", b.second).c_str(), 0)) << b.first;
        EXPECT_FALSE(pack.IsOpen()) << b.first;
        // A refused Open must leave the object as if it had never been opened: number -1 and no
        // elements.
        EXPECT_EQ(pack.GetPackNumber(), -1);
        EXPECT_EQ(pack.GetElemCount(), 0u);
    }
    XPackFile pack;
    EXPECT_FALSE(pack.Open((dir / "missing.pkg").c_str(), 0));
    // The archive opened next is well formed, so the missing initialisation is the only possible
    // reason for refusal. Checked builds stop the process with a message, others return false.
    XPackFile::Terminate();
    std::string goodPath = make("good.pkg", good);
#if LIBGAME_CHECKED
    EXPECT_DEATH(pack.Open(goodPath.c_str(), 0), "Initialize\\(\\) before Open\\(\\)");  // not initialised
#else
    EXPECT_FALSE(pack.Open(goodPath.c_str(), 0));  // not initialised
#endif
}

TEST_F(XPackFileTest, OneElementIndexSitsBeforeTrailerScrambled) {
    std::string bytes = buildArchive({{"data/map.png", "0123456789"}});
    size_t S = bytes.size();
    // Data starts at offset 4, so 4 + 10 data bytes + 16 index bytes + 24 trailer bytes make 54.
    // The index therefore starts at S - 40 = 14.
    ASSERT_EQ(S, 4u + 10 + 16 + 24);
    const unsigned char* idx = reinterpret_cast<const unsigned char*>(bytes.data()) + S - 40;
    // An entry in clear is the name hash, the data offset 4 and the two sizes, both 10 because the
    // data is stored as it is.
    uint32_t plain[4] = {PF_GetFileNameHash("data/map.png"), 4, 10, 10};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(plain);
    // Every index byte is XORed with its position: the offset's low byte 4 sits at position 4 and
    // becomes 0, and the 10 at position 8 becomes 2.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(idx[i], p[i] ^ i) << i;

    XPackFile pack;
    ASSERT_TRUE(pack.Open(make("one.pkg", bytes).c_str(), 3));
    EXPECT_EQ(pack.GetPackNumber(), 3);
    EXPECT_EQ(pack.GetElemCount(), 1u);
    // Case, backslashes, a leading "./" and doubled slashes must not change the hash, whereas the
    // trailing slash tested below makes a different name.
    for (const char* n : {"data/map.png", "Data\\Map.PNG", "./data/map.png", "data//map.png"})
        EXPECT_EQ(readAll(pack, n), "0123456789") << n;
    XPackFile::XPackElemFileRef ref;
    EXPECT_FALSE(pack.FindElemFile("data/map.png/", ref));
    EXPECT_FALSE(pack.FindElemFile("", ref));
    // The cast selects the name overload; the 0u below selects the one taking an id.
    EXPECT_FALSE(pack.FindElemFile(static_cast<const char*>(nullptr), ref));
    EXPECT_FALSE(pack.FindElemFile(0u, ref));
}

TEST_F(XPackFileTest, HandleReadsAdvanceAndStopAtTheEnd) {
    XPackFile pack;
    ASSERT_TRUE(pack.Open(make("p.pkg", buildArchive({{"ten", "0123456789"}})).c_str(), 0));
    XPackFile::XPackElemFileRef ref;
    ASSERT_TRUE(pack.FindElemFile("ten", ref));
    EXPECT_EQ(ref.nSize, 10u);
    // Nothing has been read yet, so the element has no cache slot to point to.
    EXPECT_EQ(ref.nCacheIndex, -1);
    char buf[8];
    EXPECT_EQ(pack.ElemFileRead(ref, buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(pack.ElemFileRead(ref, buf, 4), 4u);
    // After 4 + 4 bytes only 2 of the 10 remain; the read is shortened rather than refused, and
    // the next one returns 0 without moving the offset.
    EXPECT_EQ(pack.ElemFileRead(ref, buf, 4), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(pack.ElemFileRead(ref, buf, 4), 0u);
    EXPECT_EQ(ref.nOffset, 10);
    ref.nOffset = -3;  // a negative position restarts
    EXPECT_EQ(pack.ElemFileRead(ref, buf, 1), 1u);
    EXPECT_EQ(buf[0], '0');
    EXPECT_EQ(pack.ElemFileRead(ref, nullptr, 1), 0u);
}

TEST_F(XPackFileTest, CacheAgesAndEvictionOrder) {
    std::vector<std::pair<std::string, std::string>> elems;
    for (int i = 0; i < 10; ++i) elems.push_back({"e" + std::to_string(i), std::string(5, char('a' + i))});
    XPackFile pack;
    ASSERT_TRUE(pack.Open(make("c.pkg", buildArchive(elems)).c_str(), 0));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(readAll(pack, ("e" + std::to_string(i)).c_str()), std::string(5, char('a' + i)));
    // Eight entries fill the cache, in load order, so element e0 sits in slot 0 and e7 in slot 7.
    ASSERT_EQ(XPackFile::GetCacheCount(), 8);
    XPackFile::XPackElemFileCache c;
    for (int s = 0; s < 8; ++s) {
        ASSERT_TRUE(XPackFile::GetCacheEntry(s, c));
        // Filling free slots ages nobody: all entries still have the highest value, and a lower
        // value means older.
        EXPECT_EQ(c.nAge, 0xFFFFFFFFu);
        EXPECT_EQ(c.nHashId, PF_GetFileNameHash(("e" + std::to_string(s)).c_str()));
    }
    // Ninth: all ages equal, so slot 0 (the first element) goes.
    readAll(pack, "e8");
    ASSERT_TRUE(XPackFile::GetCacheEntry(0, c));
    EXPECT_EQ(c.nHashId, PF_GetFileNameHash("e8"));
    EXPECT_EQ(c.nAge, 0xFFFFFFFFu);
    ASSERT_TRUE(XPackFile::GetCacheEntry(1, c));
    // An eviction lowers the age value of the entries that stay by one.
    EXPECT_EQ(c.nAge, 0xFFFFFFFEu);
    // Using e1 after the eviction keeps it young; the tenth load takes the oldest: slot 2.
    readAll(pack, "e1");
    ASSERT_TRUE(XPackFile::GetCacheEntry(1, c));
    EXPECT_EQ(c.nAge, 0xFFFFFFFFu);
    readAll(pack, "e9");
    ASSERT_TRUE(XPackFile::GetCacheEntry(2, c));
    EXPECT_EQ(c.nHashId, PF_GetFileNameHash("e9"));
    ASSERT_TRUE(XPackFile::GetCacheEntry(1, c));
    EXPECT_EQ(c.nHashId, PF_GetFileNameHash("e1"));
    EXPECT_EQ(c.nAge, 0xFFFFFFFEu);
    ASSERT_TRUE(XPackFile::GetCacheEntry(3, c));
    // Slot 3 went down once for e8 and once for e9. The hit on e1 in between renewed slot 1
    // without ageing the others.
    EXPECT_EQ(c.nAge, 0xFFFFFFFDu);
}

TEST_F(XPackFileTest, BufferHandOverRemovesEntryAndReloads) {
    XPackFile pack;
    ASSERT_TRUE(pack.Open(make("b.pkg", buildArchive({{"x", "xxxx"}, {"y", "yyyyyy"}, {"z", "z"}})).c_str(), 0));
    readAll(pack, "x");
    readAll(pack, "y");
    readAll(pack, "z");
    ASSERT_EQ(XPackFile::GetCacheCount(), 3);
    XPackFile::XPackElemFileRef ref;
    ASSERT_TRUE(pack.FindElemFile("x", ref));
    EXPECT_EQ(ref.nCacheIndex, 0);
    // The cached block passes to the caller, who must release it with free; the cache forgets the
    // entry at once.
    void* block = pack.GetElemFileBuffer(ref);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(block), 4), "xxxx");
    free(block);
    EXPECT_EQ(XPackFile::GetCacheCount(), 2);
    XPackFile::XPackElemFileCache c;
    ASSERT_TRUE(XPackFile::GetCacheEntry(0, c));
    EXPECT_EQ(c.nHashId, PF_GetFileNameHash("z"));  // the last entry moved into the freed slot
    // The stale hint is tolerated; another handle loads the element again from storage.
    XPackFile::XPackElemFileRef other;
    ASSERT_TRUE(pack.FindElemFile("x", other));
    EXPECT_EQ(other.nCacheIndex, -1);
    EXPECT_EQ(readAll(pack, "x"), "xxxx");
    EXPECT_EQ(XPackFile::GetCacheCount(), 3);
}

TEST_F(XPackFileTest, CacheIsKeyedByIdAcrossArchivesAndCloseEvictsOnlyItsOwn) {
    XPackFile a, b;
    ASSERT_TRUE(a.Open(make("a.pkg", buildArchive({{"same", "from-a"}, {"onlya", "A"}})).c_str(), 0));
    ASSERT_TRUE(b.Open(make("b.pkg", buildArchive({{"same", "from-b"}, {"onlyb", "B"}})).c_str(), 1));
    EXPECT_EQ(readAll(a, "same"), "from-a");
    XPackFile::XPackElemFileRef ref;
    ASSERT_TRUE(b.FindElemFile("same", ref));
    // The lookup goes by hash alone, so an equal name in another archive finds the copy already
    // loaded.
    EXPECT_EQ(ref.nPackIndex, 0);  // answered by the cache entry of archive 0
    readAll(b, "onlyb");
    ASSERT_EQ(XPackFile::GetCacheCount(), 2);
    // Only the "onlyb" entry belongs to archive 1, so the count drops from 2 to 1 and archive 0
    // stays usable.
    b.Close();
    EXPECT_EQ(XPackFile::GetCacheCount(), 1);
    XPackFile::XPackElemFileCache c;
    ASSERT_TRUE(XPackFile::GetCacheEntry(0, c));
    EXPECT_EQ(c.nPackIndex, 0);
    EXPECT_EQ(readAll(a, "onlya"), "A");
}

TEST_F(XPackFileTest, BadEntriesFailWithoutTouchingTheBuffer) {
    struct Case {
        const char* what;
        void (*tweak)(std::vector<RawEntry>&);
    };
    // The payload is 8 bytes, and each tweak spoils one property of its entry. In the last case
    // both sizes agree, so only the range check can reject it.
    const Case cases[] = {
        {"offset past the end", [](std::vector<RawEntry>& v) { v[0].offset = 0xFFFFFFF0u; }},
        {"stored != size", [](std::vector<RawEntry>& v) { v[0].stored = v[0].size - 1; }},
        {"method bits", [](std::vector<RawEntry>& v) { v[0].stored |= 0x20000000u; }},
        {"size past the end", [](std::vector<RawEntry>& v) { v[0].size = v[0].stored = 100000; }},
    };
    for (const auto& c : cases) {
        std::string bytes = buildArchiveById({{PF_GetFileNameHash("e"), "payload!"}}, c.tweak);
        XPackFile pack;
        // Open and FindElemFile still succeed: a bad entry is detected when its data is requested,
        // not earlier.
        ASSERT_TRUE(pack.Open(make("t.pkg", bytes).c_str(), 0)) << c.what;
        XPackFile::XPackElemFileRef ref;
        ASSERT_TRUE(pack.FindElemFile("e", ref)) << c.what;
        char buf[16];
        // The filler shows whether a failed read wrote anything into the caller's buffer.
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(pack.ElemFileRead(ref, buf, sizeof buf), 0u) << c.what;
        EXPECT_EQ(buf[0], '#') << c.what;
        EXPECT_EQ(pack.GetElemFileBuffer(ref), nullptr) << c.what;
        EXPECT_EQ(XPackFile::GetCacheCount(), 0) << c.what;
    }
}

TEST_F(XPackFileTest, MoreThan65536ElementsAreReadable) {
    std::vector<std::pair<uint32_t, std::string>> elems;
    const uint32_t n = 70000;
    // Ids start at 1 because id 0 is never found. The content is the element's index, so a wrong
    // element is recognised by its text.
    for (uint32_t i = 0; i < n; ++i) elems.push_back({i + 1, std::to_string(i)});
    XPackFile pack;
    ASSERT_TRUE(pack.Open(make("big.pkg", buildArchiveById(elems, [](std::vector<RawEntry>&) {})).c_str(), 0));
    ASSERT_EQ(pack.GetElemCount(), n);
    // The ids lie on both sides of the 16-bit limit. Id 65537 has index 65536, which would become
    // 0 if cut to 16 bits and read "0" instead of "65536".
    for (uint32_t id : {1u, 65536u, 65537u, 65538u, n}) {
        XPackFile::XPackElemFileRef ref;
        ASSERT_TRUE(pack.FindElemFile(id, ref)) << id;
        EXPECT_EQ(ref.nElemIndex, id - 1);
        char buf[16];
        unsigned got = pack.ElemFileRead(ref, buf, sizeof buf);
        EXPECT_EQ(std::string(buf, got), std::to_string(id - 1));
    }
}

}  // namespace
