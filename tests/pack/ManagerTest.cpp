// KvPackFileManager: writing archives and their element lists, the slots' and names' limits, reopen, merge, update,
// diff and extract.
//
// [SECTION] fixture
// [SECTION] writing and limits
// [SECTION] reopen, merge, update and diff
// [SECTION] extract, unpack and folders
// [SECTION] element lists
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "PackTestUtil.h"
#include "base/Log.h"
#include "pack/KvPackFileManager.h"
#include "pack/PackOperations.h"
#include "pack/ScriptPack.h"
#include "pack/XPackFile.h"

using namespace packtest;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture

namespace {

// Every element of an archive as read back by the engine's reader: id -> bytes.
std::map<uint32_t, std::string> readBack(const std::string& path) {
    std::map<uint32_t, std::string> out;
    XPackFile::Initialize();
    XPackFile pack;
    // A pack that does not open gives the same empty map as one without elements, so callers check
    // the size before they look at the contents.
    if (!pack.Open(path.c_str(), 0)) return out;
    for (uint32_t i = 0; i < pack.GetElemCount(); ++i) {
        XPackFile::XPackElemFileRef ref;
        uint32_t id = pack.GetIndex()[i].nHashId;
        if (!pack.FindElemFile(id, ref)) continue;
        void* b = pack.GetElemFileBuffer(ref);
        // The marker keeps an unreadable element in the map, where it fails the comparison with
        // the expected bytes instead of just being absent.
        out[id] = b ? std::string(static_cast<char*>(b), ref.nSize) : "<unreadable>";
        free(b);
    }
    return out;
}

// Gives the id under which an element name is stored, so that expectations can be written with
// names while the maps are keyed by id.
uint32_t H(const char* n) { return PF_GetFileNameHash(n); }

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override { m = new KvPackFileManager(); }
    // A failed ASSERT returns from the test at once, possibly between PackInitialize and
    // PackUnitialize, so the pack state is closed here as well. For tests that closed it
    // themselves this is a second call.
    void TearDown() override {
        if (m) m->Release();
        PackUnitialize();
    }
    // A pack of the given files (written under dir/src-<tag>/), made through the manager.
    std::string packOf(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& files,
                       bool keepList = true) {
        // The tag keeps each pack's sources in a folder of their own, so packs of one test can
        // hold different contents under the same element name.
        std::string root = dir / ("src-" + tag);
        for (auto& f : files) writeFile(root + "/" + f.first, f.second);
        std::string out = dir / (tag + ".pkg");
        // A manager of its own leaves the slots of m untouched, which is why tests can call packOf
        // first and still expect slot 0 from m.
        KvPackFileManager* mm = new KvPackFileManager();
        // With keepList false no list is written beside the archive, which the tests on missing
        // lists rely on.
        mm->SetSaveElementLists(keepList);
        mm->SetElemFileRootPath(root.c_str());
        int slot = mm->CreatePack(out.c_str(), 0, 0);
        EXPECT_EQ(slot, 0);
        for (auto& f : files) EXPECT_TRUE(mm->AddElemToPkg(slot, f.first.c_str())) << f.first;
        // Closing is checked on its own before the manager is released, so a failure to finish the
        // archive shows up here and not in a later read.
        EXPECT_TRUE(mm->ClosePack(slot));
        mm->Release();
        return out;
    }
    KvPackFileManager* m = nullptr;
    TempDir dir;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] writing and limits

TEST_F(ManagerTest, AddsFilesAndWritesAReadableArchiveAndList) {
    std::string p = packOf("a", {{"ui/b.png", "BBBB"}, {"a.txt", "alpha"}, {"empty.txt", ""}});
    auto elems = readBack(p);
    ASSERT_EQ(elems.size(), 3u);  // the empty file is an empty element
    // The count is checked first because operator[] would insert an empty string for a missing id,
    // and the comparison with "" below would then pass.
    EXPECT_EQ(elems.count(H("empty.txt")), 1u);
    EXPECT_EQ(elems[H("empty.txt")], "");
    EXPECT_EQ(elems[H("ui/b.png")], "BBBB");
    EXPECT_EQ(elems[H("a.txt")], "alpha");
    EXPECT_FALSE(fileExists(p + ".tmp"));
    KvPackFileElement list;
    ASSERT_TRUE(list.Load((p + ".txt").c_str()));
    EXPECT_EQ(list.GetCount(), 3);
    KvPackFileElement::PACK_ELEMENT_INFO r;
    ASSERT_TRUE(list.GetElemInfo(H("ui/b.png"), r));
    // The list keeps the name as it was given, with its forward slash, and puts one backslash in
    // front.
    EXPECT_STREQ(r.szName, "\\ui/b.png");
    EXPECT_EQ(r.nSize, 4u);
    // The list's CRC is the plain CRC-32 of the element's four bytes.
    EXPECT_EQ(r.nCrc, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("BBBB"), 4)));
    EXPECT_NE(r.nTime, 0);
    // The list is tied to the archive by the index CRC.
    ASSERT_EQ(m->CreatePack(p.c_str(), 1, 0), 0);
    EXPECT_EQ(m->GetElemCountInPkg(0), 3);
    ELEM_FILE_INFO info;
    // The lookup ignores case and the kind of slash, while the name it returns is still spelled as
    // it was added.
    ASSERT_TRUE(m->GetElemInfo("UI\\B.PNG", info));
    EXPECT_EQ(info.nSlot, 0);
    EXPECT_STREQ(info.szName, "\\ui/b.png");
    // info still holds slot 0 from the hit above, so the -1 below shows that a miss resets the
    // slot.
    EXPECT_FALSE(m->GetElemInfo(H("nothing"), info));
    EXPECT_EQ(info.nSlot, -1);
}

// A name longer than the element record holds is refused before anything is written, so the
// archive and its list still agree.
TEST_F(ManagerTest, NameTooLongForTheRecordIsRefusedBeforeWriting) {
    std::string root = dir / "src-long";
    const std::string longName(200, 'n');
    writeFile(root + "/" + longName, "lost");
    writeFile(root + "/kept.txt", "kept");
    std::string out = dir / "long.pkg";
    m->SetElemFileRootPath(root.c_str());
    int slot = m->CreatePack(out.c_str(), 0, 0);
    ASSERT_EQ(slot, 0);
    // The file exists and is readable, so only the 200-character name can cause the refusal. The
    // slot stays usable: the next add succeeds and is the only element counted.
    EXPECT_FALSE(m->AddElemToPkg(slot, longName.c_str()));
    EXPECT_TRUE(m->AddElemToPkg(slot, "kept.txt"));
    EXPECT_EQ(m->GetElemCountInPkg(slot), 1);
    ASSERT_TRUE(m->ClosePack(slot));
    auto elems = readBack(out);
    ASSERT_EQ(elems.size(), 1u);
    EXPECT_EQ(elems[H("kept.txt")], "kept");
}

// Two names that differ only in case share an id. The second is refused although it goes to
// another slot, so an id is unique across the open slots and not just within one archive.
TEST_F(ManagerTest, SameIdIsRefusedAcrossOpenSlots) {
    std::string root = dir / "r";
    // On a file system that tells case apart these are two files, so the refusal below comes from
    // the id and not from a missing file.
    writeFile(root + "/Data/X.png", "1");
    writeFile(root + "/data/x.png", "2");
    m->SetElemFileRootPath(root.c_str());
    int s0 = m->CreatePack((dir / "o0.pkg").c_str(), 0, 0);
    int s1 = m->CreatePack((dir / "o1.pkg").c_str(), 0, 0);
    ASSERT_EQ(s0, 0);
    ASSERT_EQ(s1, 1);
    engine::LogCapture log;
    EXPECT_TRUE(m->AddElemToPkg(s0, "Data/X.png"));
    EXPECT_FALSE(m->AddElemToPkg(s1, "data/x.png"));
    char expect[128];
    // The message shows the refused name with its leading backslash and the shared id in
    // upper-case hexadecimal.
    snprintf(expect, sizeof expect, "Error: \\data/x.png has the same id %X", H("data/x.png"));
    EXPECT_TRUE(log.contains(expect)) << log.text();
    // The remaining calls are all refused: a file that does not exist, a slot that was not opened,
    // and a delete in the slot being written. The count of slot 0 stays at 1, and an unopened slot
    // counts 0.
    EXPECT_FALSE(m->AddElemToPkg(s0, "missing.png"));
    EXPECT_FALSE(m->AddElemToPkg(3, "Data/X.png"));
    EXPECT_FALSE(m->DeleteElemInPkg(s0, "Data/X.png"));
    EXPECT_EQ(m->GetElemCountInPkg(s0), 1);
    EXPECT_EQ(m->GetElemCountInPkg(7), 0);
}

TEST_F(ManagerTest, SlotsAndRootLimits) {
    // Slots are handed out in order from 0 to 3. With all four open, a fifth archive gets -1.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m->CreatePack((dir / ("s" + std::to_string(i) + ".pkg")).c_str(), 0, 0), i);
    EXPECT_EQ(m->CreatePack((dir / "s4.pkg").c_str(), 0, 0), -1);
    EXPECT_EQ(m->CreatePack((dir / "missing.pkg").c_str(), 1, 0), -1);
    m->SetElemFileRootPath("/root/dir");
    // The root is stored with a backslash appended even when it is written with forward slashes.
    EXPECT_STREQ(m->GetElemFileRootPath(), "/root/dir\\");
    // 131 characters plus the appended backslash make 132, the longest root kept. One character
    // more is not cut short but leaves the root empty.
    m->SetElemFileRootPath(std::string(131, 'r').c_str());
    EXPECT_EQ(strlen(m->GetElemFileRootPath()), 132u);
    m->SetElemFileRootPath(std::string(132, 'r').c_str());
    EXPECT_STREQ(m->GetElemFileRootPath(), "");
}

// The limit is 200000 elements per archive. It applies to new ids only, and both ways of adding
// obey it: from memory with a filled-in info, and from a file under the root.
TEST_F(ManagerTest, ElementCountLimit) {
    int slot = m->CreatePack((dir / "full.pkg").c_str(), 0, 0);
    ASSERT_EQ(slot, 0);
    ELEM_FILE_INFO info{};
    info.nSlot = slot;
    // One byte per element, passed from memory, fills the archive without creating 200000 files.
    info.nSize = info.nStored = 1;
    for (uint32_t i = 1; i <= 200000; ++i) {
        info.nHashId = i;
        ASSERT_TRUE(m->AddElemToPkg(info, "x")) << i;
    }
    info.nHashId = 200001;
    EXPECT_FALSE(m->AddElemToPkg(info, "x"));
    info.nHashId = 5;  // replacing is still allowed
    EXPECT_TRUE(m->AddElemToPkg(info, "y"));
    std::string root = dir / "r";
    writeFile(root + "/one.txt", "1");
    m->SetElemFileRootPath(root.c_str());
    engine::LogCapture log;
    // "one.txt" would be a new id, so the file form is refused too, and this form also logs the
    // reason.
    EXPECT_FALSE(m->AddElemToPkg(slot, "one.txt"));
    EXPECT_TRUE(log.contains("Error: the elem file count in a single pkg has reach 200000"));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] reopen, merge, update and diff

TEST_F(ManagerTest, ReopenAndCloseLeavesTheFileUnchanged) {
    // Closing an archive that was opened and not changed must not rewrite it: the bytes stay the
    // same and no temporary file is left.
    std::string p = packOf("u", {{"a", "1"}, {"b", "22"}});
    std::string before = readFile(p);
    int slot = m->CreatePack(p.c_str(), 1, 0);
    ASSERT_EQ(slot, 0);
    m->ClosePack(slot);
    EXPECT_EQ(readFile(p), before);
    EXPECT_FALSE(fileExists(p + ".tmp"));
}

TEST_F(ManagerTest, ReopenAddGrowsByTheElementAndOneEntry) {
    std::string p = packOf("g", {{"a", "1"}, {"b", "22"}});
    std::string before = readFile(p);
    // The index holds two entries of 16 bytes, 32 together, and 24 more bytes follow it, so it
    // starts 56 bytes before the end of the file.
    uint32_t oldIndexAt = static_cast<uint32_t>(before.size()) - 24 - 32;
    std::string root = dir / "more";
    writeFile(root + "/ten.bin", "0123456789");
    m->SetElemFileRootPath(root.c_str());
    ASSERT_EQ(m->CreatePack(p.c_str(), 1, 0), 0);
    ASSERT_TRUE(m->AddElemToPkg(0, "ten.bin"));
    ASSERT_TRUE(m->ClosePack(0));
    std::string after = readFile(p);
    // The file grows by the 10 bytes of ten.bin and one index entry of 16, so the old index leaves
    // no dead space behind.
    ASSERT_EQ(after.size(), before.size() + 10 + 16);
    // Everything before the old index is untouched. The new element starts exactly where that
    // index began, and the larger index is written after it.
    EXPECT_EQ(after.compare(0, oldIndexAt, before, 0, oldIndexAt), 0);
    EXPECT_EQ(after.substr(oldIndexAt, 10), "0123456789");
    EXPECT_EQ(before.compare(before.size() - 8, 8, after, after.size() - 8, 8), 0);  // reserved words kept
    auto elems = readBack(p);
    EXPECT_EQ(elems.size(), 3u);
    EXPECT_EQ(elems[H("ten.bin")], "0123456789");
}

TEST_F(ManagerTest, MergeInPlaceReplacesAndAdds) {
    // The three names cover the three cases of a merge: "same" shrinks from 9 bytes to 4 and fits
    // its old place, "grow" goes from 1 byte to 15 and does not, and "fresh" is a new id.
    std::string dst = packOf("dst", {{"keep", "kkkk"}, {"same", "old-bytes"}, {"grow", "g"}});
    std::string src = packOf("src", {{"same", "new!"}, {"grow", "much longer now"}, {"fresh", "f"}});
    size_t oldSize = readFile(dst).size();
    ASSERT_TRUE(PackInitialize());
    engine::LogCapture log;
    ASSERT_TRUE(MergePkg(dst.c_str(), src.c_str()));
    PackUnitialize();
    // Only "fresh" counts as added. The two replaced elements are not part of the number.
    EXPECT_TRUE(log.contains("SUCCESS: 1 elems from [" + src + "] have been added to [" + dst + "]")) << log.text();
    auto elems = readBack(dst);
    ASSERT_EQ(elems.size(), 4u);
    EXPECT_EQ(elems[H("keep")], "kkkk");
    EXPECT_EQ(elems[H("same")], "new!");
    EXPECT_EQ(elems[H("grow")], "much longer now");
    EXPECT_EQ(elems[H("fresh")], "f");
    // "same" was written over its old bytes; only "grow", "fresh" and one entry were appended.
    EXPECT_EQ(readFile(dst).size(), oldSize + 15 + 1 + 16);
    EXPECT_FALSE(fileExists(dst + ".tmp"));
    // Failures: a destination that does not open.
    ASSERT_TRUE(PackInitialize());
    // The log is emptied so that the message looked for below can only come from the failing
    // merge.
    log.clear();
    EXPECT_FALSE(MergePkg((dir / "none.pkg").c_str(), src.c_str()));
    EXPECT_TRUE(log.contains("ERROR: Open package [" + (dir / "none.pkg") + "] failed"));
    EXPECT_FALSE(MergePkg(dst.c_str(), (dir / "none.pkg").c_str()));
}

TEST_F(ManagerTest, MergeOfSameSizeDoesNotGrowTheFile) {
    std::string dst = packOf("d2", {{"x", "12345"}});
    // Both values are 5 bytes long, so the element is overwritten in place and the index needs no
    // new entry.
    std::string src = packOf("s2", {{"x", "abcde"}});
    size_t oldSize = readFile(dst).size();
    PackInitialize();
    ASSERT_TRUE(MergePkg(dst.c_str(), src.c_str()));
    PackUnitialize();
    EXPECT_EQ(readFile(dst).size(), oldSize);
    EXPECT_EQ(readBack(dst)[H("x")], "abcde");
}

// The in-game merges keep no lists, yet a list beside the archive must not go on telling of the
// bytes it had: an element rewritten in place at its size leaves the index (and so the list's
// tie to it) unchanged, and the script reader would take the new code for damaged.
TEST_F(ManagerTest, AListBesideAnArchiveFollowsItsMerges) {
    auto crcOf = [](const std::string& s) {
        return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(s.data()), s.size()));
    };
    // Returns the CRC that the list beside an archive holds for a name. The odd fallback value
    // stands for a list that does not load or lacks the name, which keeps that case apart from a
    // record whose CRC is 0.
    auto listed = [&](const std::string& pkg, const char* name) {
        KvPackFileElement list;
        KvPackFileElement::PACK_ELEMENT_INFO r{};
        return list.Load((pkg + ".txt").c_str()) && list.GetElemInfo(H(name), r) ? r.nCrc : 0xdeadbeefu;
    };
    std::string dst = packOf("d3", {{"x.o", "12345"}, {"y.o", "zz"}});
    std::string src = packOf("s3", {{"x.o", "abcde"}});
    ASSERT_EQ(listed(dst, "x.o"), crcOf("12345"));
    ASSERT_TRUE(PackInitialize());
    ASSERT_TRUE(MergePkg(dst.c_str(), src.c_str()));
    PackUnitialize();
    EXPECT_EQ(listed(dst, "x.o"), crcOf("abcde"));
    EXPECT_EQ(listed(dst, "y.o"), crcOf("zz"));
    // Reads the merged element the way scripts are read, so that reader's own integrity check is
    // run against the updated list.
    ASSERT_TRUE(scriptpack::OpenArchive(dst.c_str()));
    scriptpack::ScriptFile* f = scriptpack::PF_OpenFile("x.o");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(scriptpack::IsElementIntact(f, f->ops->GetBuffer(f)));
    scriptpack::pfclose(f);
    scriptpack::OpenArchive(nullptr);

    // A new archive built over an old one's path: the old list goes with the old bytes.
    std::string base = dir / "base3.pkg";
    // Only the archive's bytes are copied, from a pack made without a list, so nothing lies beside
    // the base either.
    writeFile(base, readFile(packOf("b3", {{"x.o", "12345"}, {"y.o", "zz"}}, false)));
    ASSERT_TRUE(PackInitialize());
    // dst still has its archive and list from the merge above. In the rebuilt one "x.o" comes from
    // src, which has a list to take the CRC from, and "y.o" comes from the base.
    ASSERT_TRUE(UpdatePkg(dst.c_str(), base.c_str(), src.c_str()));
    PackUnitialize();
    EXPECT_EQ(listed(dst, "x.o"), crcOf("abcde"));
    EXPECT_EQ(listed(dst, "y.o"), 0u);  // the base had no list: no CRC to tell
    // An archive that never had a list gets none.
    std::string bare = packOf("n3", {{"x.o", "12345"}}, false);
    // src does have a list here, so this shows that the destination alone decides whether one is
    // kept.
    ASSERT_TRUE(PackInitialize());
    ASSERT_TRUE(MergePkg(bare.c_str(), src.c_str()));
    PackUnitialize();
    EXPECT_FALSE(fileExists(bare + ".txt"));
}

TEST_F(ManagerTest, UpdateTakesPatchThenBase) {
    // "both" is in each archive with different bytes, so its value in the output shows which one
    // wins.
    std::string base = packOf("base", {{"both", "base"}, {"baseonly", "B"}});
    std::string patch = packOf("patch", {{"both", "patch"}, {"patchonly", "P"}});
    std::string out = dir / "out.pkg";
    PackInitialize();
    engine::LogCapture log;
    ASSERT_TRUE(UpdatePkg(out.c_str(), base.c_str(), patch.c_str()));
    PackUnitialize();
    // The two archives hold four elements but three ids. "both" is taken from the patch and its
    // copy in the base is not counted.
    EXPECT_TRUE(log.contains("SUCCESS: Scaned 3 files, Packed 3 into package [" + out + "]")) << log.text();
    auto elems = readBack(out);
    ASSERT_EQ(elems.size(), 3u);
    EXPECT_EQ(elems[H("both")], "patch");
    EXPECT_EQ(elems[H("baseonly")], "B");
    EXPECT_EQ(elems[H("patchonly")], "P");
    // The output may be the base itself: it is written beside and renamed over.
    PackInitialize();
    ASSERT_TRUE(UpdatePkg(base.c_str(), base.c_str(), patch.c_str()));
    PackUnitialize();
    EXPECT_EQ(readBack(base), elems);
}

TEST_F(ManagerTest, DiffKeepsOnlyChangedElements) {
    // Without lists there are no recorded CRCs to compare, so the difference has to be found from
    // the stored bytes.
    std::string oldP = packOf("old", {{"same", "s"}, {"changed", "c1"}, {"gone", "g"}}, false);
    std::string newP = packOf("new", {{"same", "s"}, {"changed", "c2"}, {"added", "a"}}, false);
    std::string out = dir / "diff.pkg";
    PackInitialize();
    engine::LogCapture log;
    ASSERT_TRUE(DiffPkg(out.c_str(), oldP.c_str(), newP.c_str()));
    PackUnitialize();
    // The three elements of the new archive are scanned and two are packed. "gone" exists only in
    // the old archive and leaves no trace in the result, so a diff does not tell of removals.
    EXPECT_TRUE(log.contains("SUCCESS: Scaned 3 files, Packed 2 into package [" + out + "]")) << log.text();
    auto elems = readBack(out);
    ASSERT_EQ(elems.size(), 2u);
    EXPECT_EQ(elems[H("changed")], "c2");
    EXPECT_EQ(elems[H("added")], "a");
    // Identical archives without lists: compared by the CRC of the stored bytes, nothing differs.
    PackInitialize();
    log.clear();
    ASSERT_TRUE(DiffPkg(out.c_str(), oldP.c_str(), oldP.c_str()));
    PackUnitialize();
    // The missing list is logged as an error, yet the call above still returns true: it is a
    // notice and not a failure.
    EXPECT_TRUE(log.contains("ERROR: element list is not match to the pkg file [" + oldP + "]"));
    EXPECT_TRUE(log.contains("Packed 0 into package"));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] extract, unpack and folders

TEST_F(ManagerTest, ExtractOneAndAll) {
    std::string p = packOf("x", {{"ui/a.png", "AAA"}, {"b.txt", "BB"}});
    PackInitialize();
    engine::LogCapture log;
    // The "out" folder does not exist yet, so extracting has to create it.
    std::string one = dir / "out/one.png";
    ASSERT_TRUE(ExtractPkg(p.c_str(), "", "ui/a.png", one.c_str()));
    EXPECT_EQ(readFile(one), "AAA");
    EXPECT_TRUE(log.contains("SUCCESS: Unpack file [ui/a.png] from package [" + p + "]"));
    EXPECT_FALSE(ExtractPkg(p.c_str(), "", "nope", one.c_str()));
    EXPECT_TRUE(log.contains("ERROR: Unpack file [nope] from package [" + p + "] failed"));
    std::string all = dir / "all";
    // With an empty element name everything is extracted, and the last argument is then a folder
    // and not a file.
    ASSERT_TRUE(ExtractPkg(p.c_str(), "", "", all.c_str()));
    EXPECT_TRUE(log.contains("SUCCESS: Unpack 2 files from package [" + p + "]")) << log.text();
    EXPECT_EQ(readFile(all + "/ui/a.png"), "AAA");
    EXPECT_EQ(readFile(all + "/b.txt"), "BB");
    PackUnitialize();
    // Without a list, elements are named by their decimal id.
    remove((p + ".txt").c_str());
    // The list was removed before this open, so the manager has no names to give the elements.
    ASSERT_EQ(m->CreatePack(p.c_str(), 1, 0), 0);
    // Starting from -1 shows that UnpackAll sets the count itself.
    int count = -1;
    std::string byId = dir / "byid";
    ASSERT_TRUE(m->UnpackAll(0, count, byId.c_str()));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(readFile(byId + "/" + std::to_string(H("b.txt"))), "BB");
}

TEST_F(ManagerTest, UnpackAllNeverLeavesTheFolder) {
    std::string p = packOf("t", {{"a.txt", "A"}});
    // A list naming the element "..\..\evil" must not write outside the output folder.
    std::string list = readFile(p + ".txt");
    // Only the name in the list's text is exchanged; the id and the CRC stay, so the record still
    // belongs to the archive's element.
    size_t at = list.find("\\a.txt");
    ASSERT_NE(at, std::string::npos);
    list.replace(at, 6, "\\..\\..\\evil");
    writeFile(p + ".txt", list);
    ASSERT_EQ(m->CreatePack(p.c_str(), 1, 0), 0);
    int count = 0;
    // The output folder lies two levels below dir, so following "..\..\evil" from deep/out would
    // end at dir/evil, the path checked below.
    std::string out = dir / "deep/out";
    ASSERT_TRUE(m->UnpackAll(0, count, out.c_str()));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(fileExists(dir / "evil"));
    // The element is not lost: it is written under its decimal id, as if it had no name, and it
    // still counts as unpacked.
    EXPECT_EQ(readFile(out + "/" + std::to_string(H("a.txt"))), "A");
}

TEST_F(ManagerTest, PackFolderWalksRecursively) {
    std::string root = dir / "tree";
    writeFile(root + "/ui/icons/a.png", "a");
    writeFile(root + "/ui/b.png", "b");
    writeFile(root + "/top.ini", "t");
    writeFile(root + "/NODOT", "skipped by the filter");
    std::string out = root + "/self.pkg";  // inside the folder it packs
    PackInitialize();
    engine::LogCapture log;
    // "." packs the root itself, and the elements are named relative to it without a leading dot.
    // The total of 3 shows that neither "NODOT" nor the archive being written was taken in.
    ASSERT_TRUE(PackFolder(out.c_str(), root.c_str(), "."));
    PackUnitialize();
    EXPECT_TRUE(log.contains("SUCCESS: Pack [.] Folder to [" + out + "] finished, Total 3 files")) << log.text();
    auto elems = readBack(out);
    EXPECT_EQ(elems.size(), 3u);
    EXPECT_EQ(elems[H("ui/icons/a.png")], "a");
    EXPECT_EQ(elems[H("ui/b.png")], "b");
    EXPECT_EQ(elems[H("top.ini")], "t");
    PackInitialize();
    // Packing a subfolder still names elements from the root, so the id is that of "ui/b.png" and
    // not of "b.png".
    ASSERT_TRUE(PackFolder((dir / "ui.pkg").c_str(), root.c_str(), "ui"));
    PackUnitialize();
    EXPECT_EQ(readBack(dir / "ui.pkg").count(H("ui/b.png")), 1u);
    PackInitialize();
    log.clear();
    EXPECT_FALSE(PackFolder((dir / "bad.pkg").c_str(), root.c_str(), "no-such-folder"));
    EXPECT_TRUE(log.contains("ERROR: Add folder to package failed"));
    PackUnitialize();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] element lists

TEST_F(ManagerTest, ElementListRoundTrips) {
    KvPackFileElement a;
    ASSERT_TRUE(a.Init());
    a.SetCrc(0xabcdef01u);
    const char* names[] = {"\\ui\\a.png", "\\b.txt", "\\deep\\dir\\c.bin"};
    std::vector<KvPackFileElement::PACK_ELEMENT_INFO> recs;
    for (const char* n : names) {
        KvPackFileElement::PACK_ELEMENT_INFO r{};
        r.nHashId = H(n);
        r.nSize = static_cast<uint32_t>(strlen(n));
        // A bit far above the size is set so that the round trip also covers the part of nStored
        // that is not the size.
        r.nStored = r.nSize | (1u << 29);
        r.nTime = 1700000000 + r.nSize;
        r.nCrc = 0x1234u * r.nSize;
        strcpy(r.szName, n);
        recs.push_back(r);
    }
    // Records must be added in rising order of id, each with nIndex equal to its position, or
    // AddElem refuses them.
    std::sort(recs.begin(), recs.end(), [](auto& x, auto& y) { return x.nHashId < y.nHashId; });
    for (size_t i = 0; i < recs.size(); ++i) {
        recs[i].nIndex = static_cast<int32_t>(i);
        ASSERT_TRUE(a.AddElem(recs[i]));
    }
    std::string p = dir / "list.txt";
    // The pack time is passed in and fixed, which lets the second save further down be compared
    // byte for byte with this one.
    ASSERT_TRUE(a.Save(p.c_str(), 0xabcdef01u, 1700000000));
    std::string text = readFile(p);
    EXPECT_EQ(text.find("Totals:3\tPackTime:"), 0u);
    EXPECT_NE(text.find("\r\nIndex\tID\tTime\t\t\t\tFileName\t\tOrigSize\tSize\tCompress\tCRC\r\n"), std::string::npos);
    KvPackFileElement b;
    ASSERT_TRUE(b.Load(p.c_str()));
    // A list belongs to an archive only if the CRC agrees as well as the count: with the same 3
    // elements, a CRC that is one off is refused.
    EXPECT_TRUE(b.IsMatch(3, 0xabcdef01u));
    EXPECT_FALSE(b.IsMatch(3, 0xabcdef02u));
    for (auto& r : recs) {
        KvPackFileElement::PACK_ELEMENT_INFO got;
        ASSERT_TRUE(b.GetElemInfo(r.nHashId, got));
        EXPECT_STREQ(got.szName, r.szName);
        EXPECT_EQ(got.nSize, r.nSize);
        EXPECT_EQ(got.nStored, r.nStored);
        EXPECT_EQ(got.nTime, r.nTime);
        EXPECT_EQ(got.nCrc, r.nCrc);
        EXPECT_EQ(got.nIndex, r.nIndex);
    }
    ASSERT_TRUE(b.Save((dir / "list2.txt").c_str(), 0xabcdef01u, 1700000000));
    EXPECT_EQ(readFile(dir / "list2.txt"), text);
    // A wrong index or a wrong total stops parsing and fails.
    std::string broken = text;
    // The second row's index changes from 1 to 7. Loading stops at that row, so the record before
    // it remains and the count is 1 although Load failed.
    broken.replace(broken.find("\r\n1\t"), 4, "\r\n7\t");
    writeFile(p, broken);
    EXPECT_FALSE(b.Load(p.c_str()));
    EXPECT_EQ(b.GetCount(), 1);
}

TEST_F(ManagerTest, ElementListInsertionRules) {
    KvPackFileElement l;
    KvPackFileElement::PACK_ELEMENT_INFO r{};
    r.nHashId = 10;
    EXPECT_FALSE(l.AddElem(r));  // no block
    ASSERT_TRUE(l.Init());
    ASSERT_TRUE(l.AddElem(r));
    r.nHashId = 30;
    r.nIndex = 1;
    ASSERT_TRUE(l.AddElem(r));
    // 20 belongs between 10 and 30, so it takes position 1, and the record that was there moves to
    // 2 with its nIndex corrected.
    r.nHashId = 20;
    r.nIndex = 1;
    ASSERT_TRUE(l.AddElem(r));  // moves 30 up
    EXPECT_EQ(l.GetRecord(2)->nHashId, 30u);
    EXPECT_EQ(l.GetRecord(2)->nIndex, 2);
    // The list is now 10, 20, 30. Position 2 would put 5 behind 20, so it is refused and the list
    // stays as it was.
    r.nHashId = 5;
    r.nIndex = 2;
    EXPECT_FALSE(l.AddElem(r));  // out of order
    r.nHashId = 40;
    r.nIndex = 5;
    EXPECT_FALSE(l.AddElem(r));  // index past the count
    r.nHashId = 20;
    r.nIndex = 1;
    r.nSize = 99;
    ASSERT_TRUE(l.AddElem(r));  // same id: overwritten
    // The record was replaced where it stood, so the count below is still 3.
    EXPECT_EQ(l.GetRecord(1)->nSize, 99u);
    EXPECT_EQ(l.GetCount(), 3);
    unsigned pos;
    // On a miss, pos is where the id would be inserted: 25 falls between 20 at position 1 and 30
    // at position 2, which gives 2.
    EXPECT_FALSE(l.FindElem(25, pos));
    EXPECT_EQ(pos, 2u);
}

}  // namespace
