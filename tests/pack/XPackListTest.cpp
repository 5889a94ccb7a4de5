// The pack list: override order, failed lines, slots, pack-file reads and wrappers, existence tests, the open-file
// plan and the engine's FileUtils through the packs.
//
// [SECTION] fixture
// [SECTION] the list and its slots
// [SECTION] reads, existence and paths
// [SECTION] the open-file plan
// [SECTION] the engine through the packs
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "PackTestUtil.h"
#include "pack/PackFileApi.h"
#include "pack/XPackList.h"
#include "platform/FileUtils.h"

using namespace packtest;
using engine::FileUtils;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture

namespace {

// Loads archives through a text list into the global pack list and checks which source answers
// when a name is opened. The helpers write archives and the list file, PF_LoadPkgFiles puts the
// archives into numbered slots, and pfopen returns a handle that readWhole copies and closes. The
// later tests add the disk, the mini folder and the engine's FileUtils as competing sources. The
// pack list, the mini flag and the FileUtils instance are global, so the fixture resets all three
// before and after each test.
class PackListTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::destroyInstance();
        // Loading a list can set this flag but does not clear it, so it has to be reset by hand.
        g_IsMiniVersion = false;
        PF_ClearPkgFiles();
    }
    void TearDown() override {
        PF_ClearPkgFiles();
        g_IsMiniVersion = false;
        FileUtils::destroyInstance();
    }
    std::string pack(const std::string& name, const std::vector<std::pair<std::string, std::string>>& elems) {
        std::string p = dir / name;
        writeFile(p, buildArchive(elems));
        return p;
    }
    // The list file has one fixed name, so each call replaces the previous list; it must be loaded
    // before the next call.
    std::string list(const std::vector<std::string>& lines) {
        std::string text;
        for (auto& l : lines) text += l + "\n";
        std::string p = dir / "packs.txt";
        writeFile(p, text);
        return p;
    }
    // Takes over the handle and closes it. "<null>" means the open failed and "<unreadable>" that
    // it succeeded without giving data, so a failed comparison tells the two apart. The bytes are
    // copied before pfclose because the buffer is obtained from the handle.
    static std::string readWhole(IFile* f) {
        if (!f) return "<null>";
        std::string out(f->GetSize(), '\0');
        void* b = f->GetBuffer();
        if (b) out.assign(static_cast<char*>(b), f->GetSize());
        pfclose(f);
        return b ? out : "<unreadable>";
    }
    TempDir dir;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] the list and its slots

TEST_F(PackListTest, LaterListEntriesOverrideEarlierOnes) {
    std::string a = pack("a.pkg", {{"ui/a.png", "first"}, {"only/a", "A"}});
    std::string b = pack("b.pkg", {{"ui/a.png", "second"}});
    std::string c = pack("c.pkg", {{"ui/a.png", "third"}});
    // The archives land in slots 0, 1 and 2. A name in all three comes from slot 2, while "only/a"
    // is still found in slot 0 after the higher slots miss.
    ASSERT_TRUE(PF_LoadPkgFiles(list({a, b, c}).c_str()));
    EXPECT_EQ(g_EnginePackList.GetCount(), 3);
    EXPECT_EQ(readWhole(pfopen("ui/a.png", "rb")), "third");
    EXPECT_EQ(readWhole(pfopen("UI\\A.PNG", "rb")), "third");
    EXPECT_EQ(readWhole(pfopen("only/a", "rb")), "A");
    EXPECT_TRUE(pfexists("only/a"));
    EXPECT_FALSE(pfexists("nowhere"));
}

TEST_F(PackListTest, FailedLinesLeaveTheSlotForTheNext) {
    std::string good = pack("good.pkg", {{"x", "1"}});
    ASSERT_TRUE(PF_LoadPkgFiles(list({dir / "missing.pkg", "", good}).c_str()));
    EXPECT_EQ(g_EnginePackList.GetCount(), 1);
    ASSERT_NE(g_EnginePackList.GetPack(0), nullptr);
    // Neither the missing archive nor the empty line uses up a number, so the third line gets slot
    // 0.
    EXPECT_EQ(g_EnginePackList.GetPack(0)->GetPackNumber(), 0);
    EXPECT_FALSE(g_IsMiniVersion);
    EXPECT_FALSE(PF_LoadPkgFiles((dir / "no-list.txt").c_str()));
    // A list that cannot be read still drops the archives loaded before it.
    EXPECT_EQ(g_EnginePackList.GetCount(), 0);
}

TEST_F(PackListTest, AssetsMiniLineSetsTheFlagEvenWhenItDoesNotOpen) {
    std::string good = pack("good.pkg", {{"x", "1"}});
    // The trailing carriage return, as in a list with Windows line ends, must not hide the name.
    // No such archive exists here, so only the good one is counted.
    ASSERT_TRUE(PF_LoadPkgFiles(list({good, "AssetsMini.pkg\r"}).c_str()));
    EXPECT_TRUE(g_IsMiniVersion);
    EXPECT_EQ(g_EnginePackList.GetCount(), 1);
    // Never cleared by a list without the line.
    ASSERT_TRUE(PF_LoadPkgFiles(list({good}).c_str()));
    EXPECT_TRUE(g_IsMiniVersion);
}

TEST_F(PackListTest, ClearingAndReloadingSlots) {
    std::string a = pack("a.pkg", {{"in0", "0"}});
    std::string b = pack("b.pkg", {{"in1", "1"}});
    std::string c = pack("c.pkg", {{"in2", "2"}});
    ASSERT_TRUE(PF_LoadPkgFiles(list({a, b, c}).c_str()));
    // Clearing slot 1 also empties slot 2 above it, but the count stays 3, so lookups have to step
    // over empty slots.
    PF_ClearPkgFile(1);
    EXPECT_EQ(g_EnginePackList.GetCount(), 3);
    EXPECT_EQ(g_EnginePackList.GetPack(1), nullptr);
    EXPECT_EQ(g_EnginePackList.GetPack(2), nullptr);
    EXPECT_TRUE(pfexists("in0"));
    EXPECT_FALSE(pfexists("in1"));
    EXPECT_FALSE(pfexists("in2"));
    // Slot 2 is below the unchanged count and is searched again as soon as it is filled, even with
    // slot 1 still empty.
    ASSERT_TRUE(PF_LoadPkgFile(2, c.c_str()));
    EXPECT_TRUE(pfexists("in2"));
    EXPECT_EQ(readWhole(pfopen("in2", "rb")), "2");
    // A slot at or above the count opens but is not searched.
    std::string d = pack("d.pkg", {{"in5", "5"}});
    ASSERT_TRUE(PF_LoadPkgFile(5, d.c_str()));
    EXPECT_FALSE(pfexists("in5"));
    // Slot 5 was accepted, while 8 and -1 are out of range and refused before the perfectly good
    // archive matters.
    EXPECT_FALSE(PF_LoadPkgFile(8, d.c_str()));
    EXPECT_FALSE(PF_LoadPkgFile(-1, d.c_str()));
    EXPECT_FALSE(PF_LoadPkgFile(3, (dir / "missing.pkg").c_str()));
    EXPECT_EQ(g_EnginePackList.GetPack(3), nullptr);
}

TEST_F(PackListTest, SlotZeroAndTheOthers) {
    std::string a = pack("a.pkg", {{"n", "zero"}});
    std::string b = pack("b.pkg", {{"m", "one"}});
    ASSERT_TRUE(PF_LoadPkgFiles(list({a, b}).c_str()));
    KvPackFile f;
    // OpenA looks in slot 0 only and OpenB only in the slots above it, so each misses what the
    // other finds. The same object is reused for every attempt.
    EXPECT_TRUE(f.OpenA(PF_GetFileNameHash("n")));
    EXPECT_FALSE(f.OpenA(PF_GetFileNameHash("m")));
    EXPECT_TRUE(f.OpenB(PF_GetFileNameHash("m")));
    EXPECT_FALSE(f.OpenB(PF_GetFileNameHash("n")));
    EXPECT_EQ(f.GetSize(), 0u);  // a failed open leaves it closed
    ASSERT_TRUE(PF_LoadPkgFiles(list({a}).c_str()));
    EXPECT_FALSE(f.OpenB(PF_GetFileNameHash("n")));  // fewer than two archives
}

// ---------------------------------------------------------------------------------------------
// [SECTION] reads, existence and paths

TEST_F(PackListTest, PackFileReadsSeeksAndWrappers) {
    ASSERT_TRUE(PF_LoadPkgFiles(list({pack("a.pkg", {{"ten", "0123456789"}})}).c_str()));
    IFile* f = pfopen("ten", "rb");
    ASSERT_NE(f, nullptr);
    char buf[16];
    // The request is 4 * 3 = 12 bytes and 10 are left. The C library's fread would report 2 whole
    // items here.
    EXPECT_EQ(pfread(buf, 4, 3, f), 10u);  // bytes, not items
    EXPECT_EQ(pftell(f), 10);
    // Positions are clamped to the element: -5 from the start gives 0, and 5 past the end gives
    // 10. The unknown origin 7 further down leaves the position at 5.
    EXPECT_EQ(pfseek(f, -5, 0), 0);
    EXPECT_EQ(pfseek(f, 5, 2), 10);
    EXPECT_EQ(pfseek(f, 3, 0), 3);
    EXPECT_EQ(pfseek(f, 2, 1), 5);
    EXPECT_EQ(pfseek(f, 2, 7), 5);
    EXPECT_EQ(pfsize(f), 10u);
    ASSERT_NE(f->GetBuffer(), nullptr);
    // Asking again returns the same block, so the handle keeps it and callers must not free it.
    EXPECT_EQ(f->GetBuffer(), f->GetBuffer());
    // Reads must still work from the start after the whole block was fetched: 4, 4, 2 and then 0
    // bytes.
    pfseek(f, 0, 0);
    EXPECT_EQ(f->Read(buf, 4), 4u);
    EXPECT_EQ(f->Read(buf, 4), 4u);
    EXPECT_EQ(f->Read(buf, 4), 2u);
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(f->Read(buf, 4), 0u);
    EXPECT_EQ(pfwrite("x", 1, 1, f), 0u);
    pfclose(f);
    // The wrappers accept a null handle, so callers can close or read the result of a failed
    // pfopen without checking it.
    EXPECT_EQ(pfread(buf, 1, 1, nullptr), 0u);
    EXPECT_EQ(pfsize(nullptr), 0u);
    pfclose(nullptr);
}

TEST_F(PackListTest, ExistenceOnDiskAndInPacks) {
    std::string onDisk = dir / "disk.txt";
    writeFile(onDisk, "d");
    ASSERT_TRUE(PF_LoadPkgFiles(list({pack("a.pkg", {{"packed/only", "p"}})}).c_str()));
    // With true as second argument only the disk counts; with false the packs are asked too.
    EXPECT_FALSE(PF_IsFileExist("packed/only", true));
    EXPECT_TRUE(PF_IsFileExist("packed/only", false));
    EXPECT_TRUE(PF_IsFileExist(onDisk.c_str(), true));
    EXPECT_FALSE(PF_IsFileExist("", false));
    EXPECT_FALSE(PF_IsFileExist(nullptr, false));
    EXPECT_TRUE(PF_IsFileExistInPack("packed/only"));
    EXPECT_FALSE(PF_IsFileExistInPack(onDisk.c_str()));
}

TEST_F(PackListTest, PathHelpers) {
    EXPECT_TRUE(PF_PathIsRelative(nullptr));
    EXPECT_TRUE(PF_PathIsRelative("a/b"));
    EXPECT_FALSE(PF_PathIsRelative("/a"));
    // The result is the length of the path passed in, 4, although a slash is added and 5
    // characters are stored. A path already ending in a slash or backslash is kept as it is.
    EXPECT_EQ(PF_SetRootPath("/r/x"), 4);
    EXPECT_STREQ(PF_GetRootPath(), "/r/x/");
    EXPECT_EQ(PF_SetRootPath("/r/y\\"), 5);
    EXPECT_STREQ(PF_GetRootPath(), "/r/y\\");
    char out[PF_MAX_PATH];
    // An absolute path is copied without looking for the file, whereas a relative one must exist
    // or the result is empty.
    PF_GetFullPath(out, "/abs/path");
    EXPECT_STREQ(out, "/abs/path");
    FileUtils::getInstance()->setAppWorkPath(dir.path);
    writeFile(dir / "res.txt", "r");
    PF_GetFullPath(out, "res.txt");
    EXPECT_EQ(std::string(out), dir / "res.txt");
    PF_GetFullPath(out, "nothing-here.txt");
    EXPECT_STREQ(out, "");
    // A path of 301 characters does not fit the output, which is then emptied rather than cut,
    // since a cut path could name another file.
    std::string tooLong = "/" + std::string(300, 'x');
    PF_GetFullPath(out, tooLong.c_str());
    EXPECT_STREQ(out, "");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the open-file plan

// PF_OpenFile's plans. Names are tagged by where they live: s0 (slot 0), s1 (slot 1), disk, mini.
class OpenFilePlanTest : public PackListTest {
protected:
    // The base SetUp runs first because it clears the pack list that is filled at the end here.
    void SetUp() override {
        PackListTest::SetUp();
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_cwd = cwd;
        ASSERT_EQ(chdir(dir.path.c_str()), 0);  // "mini/<id>" without a work path is relative
        std::string s0 =
            pack("s0.pkg", {{"both", "slot0"}, {"s0only", "slot0"}, {"s0disk", "slot0"}, {"s0mini", "slot0"}});
        std::string s1 = pack("s1.pkg", {{"both", "slot1"}, {"s1disk", "slot1"}});
        ASSERT_TRUE(PF_LoadPkgFiles(list({s0, s1}).c_str()));
    }
    void TearDown() override {
        // Leaves the temporary directory before the base class cleans up and before the fixture's
        // TempDir member is destroyed.
        ASSERT_EQ(chdir(m_cwd.c_str()), 0);
        PackListTest::TearDown();
    }
    // A mini file is named by the decimal hash of the element's name. The prefix is joined
    // directly, so it must end in a slash.
    void mini(const std::string& prefix, const std::string& name, const std::string& bytes) {
        writeFile(prefix + "mini/" + std::to_string(PF_GetFileNameHash(name.c_str())), bytes);
    }
    std::string m_cwd;
};

TEST_F(OpenFilePlanTest, WithoutWorkPath) {
    // The working directory is the temporary one, so these files are reachable by their relative
    // names. The order tested is: slots above 0, disk, slot 0, and the mini folder only with the
    // flag set.
    writeFile(dir / "s0disk", "disk");
    writeFile(dir / "s1disk", "disk");
    writeFile(dir / "diskonly", "disk");
    mini(dir.path + "/", "minionly", "mini");
    EXPECT_EQ(readWhole(pfopen("both", "rb")), "slot1");
    EXPECT_EQ(readWhole(pfopen("s1disk", "rb")), "slot1");  // (a) before (b)
    EXPECT_EQ(readWhole(pfopen("s0disk", "rb")), "disk");   // (b) before (c)
    EXPECT_EQ(readWhole(pfopen("s0only", "rb")), "slot0");
    EXPECT_EQ(readWhole(pfopen("diskonly", "rb")), "disk");
    EXPECT_EQ(readWhole(pfopen((dir / "diskonly").c_str(), "rb")), "disk");
    EXPECT_EQ(pfopen("minionly", "rb"), nullptr);
    // The flag is consulted at each open, so setting it takes effect without reloading the list.
    g_IsMiniVersion = true;
    EXPECT_EQ(readWhole(pfopen("minionly", "rb")), "mini");
    EXPECT_EQ(pfopen("", "rb"), nullptr);
    EXPECT_EQ(pfopen(nullptr, "rb"), nullptr);
}

TEST_F(OpenFilePlanTest, WithWorkPath) {
    // A work path changes the order for relative names: slots above 0, the mini folder if the flag
    // is set, then slot 0.
    FileUtils::getInstance()->setAppWorkPath(dir.path);
    const std::string W = dir.path + "/";
    writeFile(W + "s0disk", "disk");
    writeFile(W + "diskonly", "disk");
    mini(W, "minionly", "mini");
    // This name is both in slot 0 and in the mini folder, so the flag alone decides which one
    // answers.
    mini(W, "s0mini", "mini");
    EXPECT_EQ(readWhole(pfopen("both", "rb")), "slot1");
    EXPECT_EQ(readWhole(pfopen("s0disk", "rb")), "slot0");  // relative names never read the disk
    EXPECT_EQ(pfopen("diskonly", "rb"), nullptr);
    EXPECT_EQ(pfopen("minionly", "rb"), nullptr);  // no mini flag
    EXPECT_EQ(readWhole(pfopen("s0mini", "rb")), "slot0");
    // A name inside W is read from disk only.
    EXPECT_EQ(readWhole(pfopen((W + "diskonly").c_str(), "rb")), "disk");
    // The packs hold "both", but they are not searched for a name that starts with the work path.
    EXPECT_EQ(pfopen((W + "both").c_str(), "rb"), nullptr);
    g_IsMiniVersion = true;
    EXPECT_EQ(readWhole(pfopen("minionly", "rb")), "mini");
    EXPECT_EQ(readWhole(pfopen("s0mini", "rb")), "mini");                  // (e) before (c)
    EXPECT_EQ(readWhole(pfopen("both", "rb")), "slot1");                   // (a) first
    // The mini file was named from the hash of "minionly", so the work path has to be stripped
    // before hashing.
    EXPECT_EQ(readWhole(pfopen((W + "minionly").c_str(), "rb")), "mini");  // (d)'s mini fallback
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the engine through the packs

TEST_F(PackListTest, EngineFileUtilsReadsThroughThePacks) {
    ASSERT_TRUE(PF_LoadPkgFiles(list({pack("a.pkg", {{"ui/a.png", "PNGDATA"}, {"cfg/x.ini", "k=v"}})}).c_str()));
    FileUtils* fu = FileUtils::getInstance();
    fu->setAppWorkPath(dir.path);
    // From here on FileUtils asks the packs for names; the disk file further down shows that
    // ordinary files remain readable.
    PF_InstallFileSource();
    EXPECT_TRUE(fu->isFileExist("ui/a.png"));
    EXPECT_FALSE(fu->isFileExist("ui/none.png"));
    engine::Data d;
    EXPECT_EQ(fu->getContents("ui/a.png", d), FileUtils::Status::OK);
    EXPECT_EQ(std::string(d.begin(), d.end()), "PNGDATA");
    EXPECT_EQ(fu->getStringFromFile("cfg/x.ini"), "k=v");
    EXPECT_EQ(fu->getContents("ui/none.png", d), FileUtils::Status::NotExists);
    writeFile(dir / "plain.txt", "on disk");
    EXPECT_EQ(fu->getStringFromFile("plain.txt"), "on disk");  // absolute after resolution: disk
    PF_UninstallFileSource();
    EXPECT_EQ(fu->getFileSource(), nullptr);
    // The same name was found before, so that earlier answer must not outlive the file source.
    EXPECT_FALSE(fu->isFileExist("ui/a.png"));
}

TEST_F(PackListTest, EngineFileUtilsFindsTheMiniDownloadFolderByName) {
    ASSERT_TRUE(PF_LoadPkgFiles(list({pack("a.pkg", {{"ui/a.png", "PNGDATA"}})}).c_str()));
    FileUtils* fu = FileUtils::getInstance();
    fu->setAppWorkPath(dir.path);
    writeFile(dir.path + "/mini/" + std::to_string(PF_GetFileNameHash("dl/extra.txt")), "downloaded");
    PF_InstallFileSource();
    EXPECT_FALSE(fu->isFileExist("dl/extra.txt"));  // not a mini version: the folder is not used
    g_IsMiniVersion = true;
    // The lookup above failed with the flag off; purging makes FileUtils look again instead of
    // relying on what it remembers.
    fu->purgeCachedEntries();
    EXPECT_TRUE(fu->isFileExist("dl/extra.txt"));
    EXPECT_EQ(fu->getStringFromFile("dl/extra.txt"), "downloaded");
    EXPECT_EQ(fu->getStringFromFile("ui/a.png"), "PNGDATA");
    EXPECT_FALSE(fu->isFileExist("dl/none.txt"));
    PF_UninstallFileSource();
    g_IsMiniVersion = false;
}

// Loader threads and the main thread read at once; the one mutex keeps every read whole while
// the shared cache keeps evicting (more elements than cache entries).
TEST_F(PackListTest, ConcurrentReadersSeeWholeElements) {
    std::vector<std::pair<std::string, std::string>> elems;
    // Each element has its own letter and its own length, from 1000 to 1703 bytes, so mixed or cut
    // data cannot equal the expected string.
    for (int i = 0; i < 20; ++i) elems.push_back({"e" + std::to_string(i), std::string(1000 + i * 37, char('a' + i))});
    ASSERT_TRUE(PF_LoadPkgFiles(list({pack("c.pkg", elems)}).c_str()));
    FileUtils::getInstance();  // the engine creates it before any loader thread runs
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 400; ++n) {
                // The step 7 shares no factor with 20, so a thread passes through all 20 elements
                // in 20 rounds. The threads start 3 apart: thread 1 takes 3, 10, 17, 4 and so on.
                const auto& e = elems[(n * 7 + t * 3) % elems.size()];
                IFile* f = pfopen(e.first.c_str(), "rb");
                std::string got;
                // Odd rounds read in pieces of at most 333 bytes, so e0 takes 333 + 333 + 333 + 1
                // and its cache entry may be evicted between pieces. Even rounds fetch the whole
                // block.
                if (f && n % 2) {  // piecewise reads through the cache, or the whole block
                    char buf[333];
                    unsigned k;
                    while ((k = f->Read(buf, sizeof buf)) > 0) got.append(buf, k);
                } else if (f && f->GetBuffer()) {
                    got.assign(static_cast<char*>(f->GetBuffer()), f->GetSize());
                }
                pfclose(f);
                // A failed open leaves the string empty and is counted as a mismatch too. Threads
                // only count; the check is made once after they finish.
                if (got != e.second) ++bad;
            }
        });
    }
    // All threads must end before TearDown clears the packs they read from and before the locals
    // they capture by reference go away.
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
