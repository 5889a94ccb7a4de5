// SimpleSpeechHttpEngine: upload and download bookkeeping, parked paths, the file checks, the
// writable-folder rule for downloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "VoiceTestSupport.h"
#include "base/Log.h"
#include "platform/FileUtils.h"
#include "voice/SimpleSpeechEngine.h"
#include "voice/SimpleSpeechHttpEngine.h"
#include "voice/SimpleVoiceRecognitionEngine.h"

namespace fs = std::filesystem;
using testsupport::writeFile;
using namespace voicetest;

namespace {

// Drives the speech HTTP engine against a scripted host that records calls and returns set
// results, so no network is used. Tests start a transfer, play the host's part through
// platform_onUpload or platform_onDownload, then query the status. A status query can itself start
// work: it launches an upload held back by a save, or a download whose status was cleared. The
// engines come from sharedEngine() and are reset before and after each test.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scratch folder becomes the home directory before any transfer, and the download
        // tests use it as the root below which writing is allowed.
        engine::FileUtils::getInstance()->setHomeDirectory(scratch().string());
        speech = SimpleSpeechEngine::sharedEngine();
        speech->resetState();
        http = SimpleSpeechHttpEngine::sharedEngine();
        http->resetState();
        Voice_SetHost(&host);
        // The sink captures this fixture, so it must be removed in TearDown before the log vector
        // goes away.
        sink = engine::addLogSink([this](const std::string& l) { log.push_back(l); });
        clip = (scratch() / "up.clip").string();
        // 100 bytes are enough to pass the file check of uploadEx; the ten-byte file used further
        // down is refused.
        writeFile(clip, std::string(100, 'c'));
    }
    void TearDown() override {
        engine::removeLogSink(sink);
        // The host is a member of the fixture, so the engine must let go of the pointer before the
        // fixture is destroyed.
        Voice_SetHost(nullptr);
        http->resetState();
        speech->resetState();
    }
    // Compares whole lines, so a test has to spell out the complete log text, not a part of it.
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    SimpleSpeechEngine* speech = nullptr;
    SimpleSpeechHttpEngine* http = nullptr;
    FakeHost host;
    std::vector<std::string> log;
    int sink = 0;
    std::string clip;
};

using Calls = std::vector<std::string>;

}  // namespace

TEST_F(TransferTest, AnUploadWaitsForTheSaveAndStartsAtTheFirstQueryAfterIt) {
    ASSERT_TRUE(speech->startRecord(clip));  // save status 0: still being saved
    // Drops the startRecord call, so that an empty list later proves the upload has not reached
    // the host.
    host.calls.clear();
    EXPECT_TRUE(http->upload(clip, "http://files/upload"));
    EXPECT_EQ(0, http->uploadEx(clip, "http://files/upload"));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(0, http->getUploadStatus(clip));
    // While the upload waits, the URL is the target; it becomes empty once started and then holds
    // the address the host reports.
    EXPECT_EQ("http://files/upload", http->getUploadUrl(clip));
    platform_onUpload(clip.c_str(), 0, "ignored");  // nothing to report
    EXPECT_EQ(0, http->getUploadStatus(clip));

    speech->onRecordSave(clip);
    // The save itself starts nothing that is checked here; by this query the host has been called
    // and the status is 1.
    EXPECT_EQ(1, http->getUploadStatus(clip));
    EXPECT_EQ((Calls{"upload " + clip + " http://files/upload 60000"}), host.calls);
    EXPECT_EQ("", http->getUploadUrl(clip));
    EXPECT_TRUE(logged("platform_upload: " + clip + ", http://files/upload, 60000"));
    EXPECT_EQ(1, http->getUploadStatus(clip));  // started once only
    EXPECT_EQ(1u, host.calls.size());

    platform_onUpload(clip.c_str(), 2, "http://files/abc_up.clip");
    EXPECT_EQ(2, http->getUploadStatus(clip));
    EXPECT_EQ("http://files/abc_up.clip", http->getUploadUrl(clip));
    http->clearUploadStatus(clip);
    EXPECT_EQ(0, http->getUploadStatus(clip));
    EXPECT_EQ("", http->getUploadUrl(clip));
}

TEST_F(TransferTest, ADeferredUploadReportsTheFileCheckOrTheHostsFailure) {
    ASSERT_TRUE(speech->startRecord(clip));
    EXPECT_TRUE(http->upload(clip, "http://u"));
    fs::remove(clip);
    speech->onRecordSave(clip);
    // The file vanished after upload() had accepted it, so the check must run when the deferred
    // upload starts.
    EXPECT_EQ(-1002, http->getUploadStatus(clip));
    EXPECT_TRUE(logged("checkFileExist err 0=up.clip"));

    writeFile(clip, std::string(100, 'c'));
    ASSERT_TRUE(speech->startRecord(clip));
    EXPECT_TRUE(http->upload(clip, "http://u"));
    speech->onRecordSave(clip);
    // Set after the save yet still in effect, because the host is first called by the query below.
    host.uploadResult = -7;
    EXPECT_EQ(-7, http->getUploadStatus(clip));
}

TEST_F(TransferTest, UploadExChecksTheFileFirst) {
    fs::path ten = scratch() / "ten.clip", dir = scratch() / "dir.clip";
    writeFile(ten, "0123456789");
    fs::create_directories(dir);
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {"", -1001},
        {(scratch() / "none.clip").string(), -1002},
        {dir.string(), -1003},
        {ten.string(), -1005},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, http->uploadEx(c.path, "http://u")) << c.path;
        // A refused file must leave no entry behind, or a later query would report a transfer that
        // never began.
        EXPECT_EQ(0, http->getUploadStatus(c.path)) << c.path;  // no status left
        EXPECT_EQ("", http->getUploadUrl(c.path)) << c.path;
    }
    // The logged number and the returned code differ by a fixed offset: err 0 goes with -1002 and
    // err 3 with -1005.
    EXPECT_TRUE(logged("checkFileExist err 3=ten.clip"));
    EXPECT_TRUE(host.calls.empty());
    // the plain form does not check; a failed start leaves the status at started
    host.uploadResult = -1;
    EXPECT_FALSE(http->upload(ten.string(), "http://u"));
    EXPECT_EQ(1, http->getUploadStatus(ten.string()));
    host.uploadResult = 0;
    // The new timeout shows up as the last part of the host call, 5000 in place of 60000.
    http->setTimeout(5000);
    EXPECT_EQ(0, http->uploadEx(clip, "http://u"));
    EXPECT_EQ("upload " + clip + " http://u 5000", host.calls.back());
}

TEST_F(TransferTest, DownloadsAndTheirRestartAfterAClear) {
    std::string local = (scratch() / "down" / "x.clip").string();
    EXPECT_TRUE(http->download(local, "http://files/x"));
    EXPECT_EQ(1, http->getDownloadStatus(local));
    EXPECT_TRUE(logged("platform_download=" + local + ",http://files/x,60000"));
    // Status 0 from the host carries no news, so the running download stays at 1.
    platform_onDownload(local.c_str(), 0);
    EXPECT_EQ(1, http->getDownloadStatus(local));
    platform_onDownload(local.c_str(), 2);
    EXPECT_EQ(2, http->getDownloadStatus(local));

    http->clearDownloadStatus(local);
    host.calls.clear();
    // Clearing drops the status but keeps the URL, so this query answers 0 and starts the download
    // again; the next one sees 1.
    EXPECT_EQ(0, http->getDownloadStatus(local));  // restarted
    EXPECT_TRUE(logged("err getDownloadStatus=x.clip"));
    EXPECT_EQ((Calls{"download " + local + " http://files/x 60000"}), host.calls);
    EXPECT_EQ(1, http->getDownloadStatus(local));

    EXPECT_EQ(0, http->getDownloadStatus("/never/asked.clip"));  // no URL: nothing to start
    host.downloadResult = -3;
    // downloadEx passes the host's -3 through, while download reduces the same failure to false.
    EXPECT_EQ(-3, http->downloadEx(local, "http://files/x"));
    EXPECT_FALSE(http->download(local, "http://files/x"));
}

TEST_F(TransferTest, DownloadsOnlyWriteBelowTheWritableFolder) {
    const std::string root = scratch().string();
    // In the third path "a/.." cancels out and the second ".." climbs above the root, so a check
    // of the leading text alone would let it pass.
    for (const std::string& path : {std::string("/etc/evil.clip"), root + "/../evil.clip", root + "/a/../../evil.clip",
                                    std::string("relative.clip"), std::string("")}) {
        host.calls.clear();
        EXPECT_EQ(-1006, http->downloadEx(path, "http://files/x")) << path;
        EXPECT_EQ(-1006, http->getDownloadStatus(path)) << path;
        EXPECT_TRUE(host.calls.empty()) << path;
    }
    // Two dots inside a name are not a step to the parent folder, so this path must be accepted.
    EXPECT_EQ(0, http->downloadEx(root + "/ok..name.clip", "http://files/x"));
}
