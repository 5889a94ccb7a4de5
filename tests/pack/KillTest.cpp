// A merge into an installed pack killed at random moments: the pack must always open afterwards
// with either the old or the new element set, each element whole.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "PackTestUtil.h"
#include "base/Log.h"
#include "pack/KvPackFileManager.h"
#include "pack/PackOperations.h"
#include "pack/XPackFile.h"

using namespace packtest;

namespace {

// Reads a pack into a map from id to bytes. An element without a buffer gets a marker text instead
// of being dropped, so a damaged pack compares unequal to both reference sets. The opened flag
// tells a pack that failed to open from one with no elements.
std::map<uint32_t, std::string> elements(const std::string& path, bool& opened) {
    std::map<uint32_t, std::string> out;
    XPackFile::Initialize();
    XPackFile pack;
    opened = pack.Open(path.c_str(), 0);
    if (!opened) return out;
    for (uint32_t i = 0; i < pack.GetElemCount(); ++i) {
        XPackFile::XPackElemFileRef ref;
        if (!pack.FindElemFile(pack.GetIndex()[i].nHashId, ref)) continue;
        void* b = pack.GetElemFileBuffer(ref);
        out[ref.nHashId] = b ? std::string(static_cast<char*>(b), ref.nSize) : "<unreadable>";
        free(b);
    }
    return out;
}

std::string makePack(const std::string& path, const std::vector<std::pair<std::string, std::string>>& elems) {
    writeFile(path, buildArchive(elems));
    return path;
}

// Runs the merge in a child; kills it after `killAfter` (or lets it finish when negative).
double mergeInChild(const std::string& dst, const std::string& src, double killAfter) {
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        engine::setLogToStderr(false);
        PackInitialize();
        bool ok = MergePkg(dst.c_str(), src.c_str());
        PackUnitialize();
        // _exit skips the exit handlers and stdio flushing that the child inherited from the test
        // process, so buffered output is not written twice.
        _exit(ok ? 0 : 1);
    }
    if (killAfter >= 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(killAfter));
        // If the child has already finished it stays a zombie until waitpid below, so the pid
        // still belongs to it and the signal does no harm.
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(PackKill, MergeKilledAtRandomLeavesOldOrNewPack) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> oldElems, srcElems;
    for (int i = 0; i < 300; ++i)
        oldElems.push_back({"old/" + std::to_string(i), std::string(4096, char('a' + i % 26))});
    for (int i = 0; i < 150; ++i)  // same ids: half in place (same size), half appended (larger)
        srcElems.push_back({"old/" + std::to_string(i), std::string(i % 2 ? 4096 : 20000, char('A' + i % 26))});
    for (int i = 0; i < 300; ++i)
        srcElems.push_back({"new/" + std::to_string(i), std::string(20000, char('0' + i % 10))});
    std::string pristine = makePack(dir / "pristine.pkg", oldElems);
    std::string src = makePack(dir / "src.pkg", srcElems);
    std::string dst = dir / "dst.pkg";

    bool opened = false;
    // The reference for "old" is read back through the same reader as the later results, so the
    // maps can be compared directly.
    auto oldSet = elements(pristine, opened);
    ASSERT_TRUE(opened);
    writeFile(dst, readFile(pristine));
    // The uninterrupted merge serves twice: its result is the reference for "new", and its
    // duration sets the range of the kill times.
    double full = mergeInChild(dst, src, -1);
    auto newSet = elements(dst, opened);
    ASSERT_TRUE(opened);
    // 150 of the source's 450 elements reuse old ids, so the merged pack has 300 + 300 = 600.
    ASSERT_EQ(newSet.size(), 600u);
    ASSERT_NE(newSet, oldSet);

    std::mt19937 rng(12345);
    // The range runs a tenth past the full time, so some kills may come after the merge is done: a
    // merge of 0.50s gives delays up to 0.55s.
    std::uniform_real_distribution<double> when(0.0, full * 1.1);
    int sawOld = 0, sawNew = 0;
    for (int round = 0; round < 12; ++round) {
        // Each round starts from the old pack again, since the round before may have left the
        // merged one.
        writeFile(dst, readFile(pristine));
        mergeInChild(dst, src, when(rng));
        auto got = elements(dst, opened);
        ASSERT_TRUE(opened) << "round " << round;
        bool isOld = got == oldSet, isNew = got == newSet;
        ASSERT_TRUE(isOld || isNew) << "round " << round << ": " << got.size() << " elements";
        sawOld += isOld;
        sawNew += isNew;
        // A later merge still works after a kill (a stale copy is simply replaced).
        if (isOld && round == 0) {
            // dst is deliberately not restored here: the merge has to cope with whatever the
            // killed one left beside it.
            mergeInChild(dst, src, -1);
            ASSERT_EQ(elements(dst, opened), newSet);
        }
    }
    // The counts are printed and not asserted, because timing decides how many rounds end on each
    // side.
    std::printf("kill rounds: %d left the old pack, %d the new one (full merge %.3fs)\n", sawOld, sawNew, full);
}

}  // namespace
