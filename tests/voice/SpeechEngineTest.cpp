// SimpleSpeechEngine: every record and playback transition against a scripted host, the level
// meter and the record time on known signals, the host-less failure values.
//
// [SECTION] fixture: the stand-in host
// [SECTION] recording
// [SECTION] playback
// [SECTION] time, level, volume and no host
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "VoiceTestSupport.h"
#include "base/Log.h"
#include "voice/SimpleSpeechEngine.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;
using namespace voicetest;

// ---------------------------------------------------------------------------------------------
// [SECTION] fixture: the stand-in host

namespace {

// The engine is a singleton and talks to the scripted host, which notes each call and answers with
// the result a test has set. Tests compare three things: the calls in their order, the engine's
// state and its log lines. The states seen here are 0 idle, 1 recording, 3 recording ended, 4
// playing and 6 playback ended.
class SpeechEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        e = SimpleSpeechEngine::sharedEngine();
        e->resetState();
        Voice_SetHost(&host);
        sink = engine::addLogSink([this](const std::string& l) { log.push_back(l); });
        clipA = (scratch() / "a.clip").string();
        clipB = (scratch() / "b.clip").string();
        // 64 bytes are enough to pass startPlay's length check, which refuses a file of 10 bytes.
        writeFile(clipA, std::string(64, 'a'));
        writeFile(clipB, std::string(64, 'b'));
    }
    void TearDown() override {
        engine::removeLogSink(sink);
        // The host is a member of this fixture while the engine outlives it, so the engine must
        // lose the pointer before the fixture is destroyed.
        Voice_SetHost(nullptr);
        e->resetState();
    }
    // Compares whole lines, so a changed code, a missing file name or a missing line end makes the
    // check fail.
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    // Brings the engine to state 4 and puts a .wav file beside the clip, so that a test can see
    // whether the engine deletes it when playback ends. The call list is emptied last and then
    // holds just what the test itself causes.
    void playing(const std::string& clip) {
        ASSERT_TRUE(e->startPlay(clip));
        writeFile(clip + ".wav", "wave");
        host.calls.clear();
    }
    // Brings the engine to state 1, with the start's own call taken off the list.
    void recording(const std::string& clip) {
        ASSERT_TRUE(e->startRecord(clip));
        host.calls.clear();
    }

    SimpleSpeechEngine* e = nullptr;
    FakeHost host;
    std::vector<std::string> log;
    int sink = 0;
    std::string clipA, clipB;
};

using Calls = std::vector<std::string>;

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] recording

TEST_F(SpeechEngineTest, StartRecordFromIdle) {
    // The save mark has three values: -1 for a path that was not recorded, 0 from the start of a
    // recording, and 1 once onRecordSave reports the file.
    EXPECT_EQ(-1, e->getRecordSave(clipA));
    EXPECT_TRUE(e->startRecord(clipA));
    EXPECT_EQ(1, e->getSpeechStatus());
    EXPECT_EQ(clipA, e->getRecordingFile());
    EXPECT_EQ(0, e->getRecordSave(clipA));
    EXPECT_EQ(1, e->getRecordPermissionStatus());
    // The host gets the full path, while the log line below shows the file name alone.
    EXPECT_EQ(Calls{"startRecord " + clipA}, host.calls);
    EXPECT_TRUE(logged("startRecord=a.clip"));
    EXPECT_TRUE(logged("startRecord end"));
}

TEST_F(SpeechEngineTest, StartRecordFailureLeavesIdleWithTheHostsCode) {
    // The host is set to refuse the recording and to hold no permission yet, so one start shows
    // both the error code and the pending permission.
    host.startRecordResult = -3;
    host.permission = 0;
    EXPECT_FALSE(e->startRecord(clipA));
    EXPECT_EQ(0, e->getSpeechStatus());
    EXPECT_EQ("", e->getRecordingFile());
    EXPECT_EQ(-3, e->getErrorCode());
    EXPECT_EQ(3, e->getRecordPermissionStatus());  // asked, answer pending
    EXPECT_TRUE(logged("startRecord 0 error=-3"));
    // The Ex form returns the host's code where the plain form returns false; each logs under its
    // own name.
    EXPECT_EQ(-3, e->startRecordEx(clipA));
    EXPECT_TRUE(logged("startRecordEx 0 error=-3"));
    e->onRequestRecordPermission(1);
    EXPECT_EQ(1, e->getRecordPermissionStatus());
    // 1 grants the permission; another answer, here 7, counts as a refusal and is stored as 2.
    e->onRequestRecordPermission(7);
    EXPECT_EQ(2, e->getRecordPermissionStatus());
}

TEST_F(SpeechEngineTest, StartRecordWhileRecordingSavesTheRunningOneFirst) {
    recording(clipA);
    EXPECT_EQ(0, e->startRecordEx(clipB));
    // The order matters: the running recording is ended with 1, for saving, before the host is
    // asked to start the next.
    EXPECT_EQ((Calls{"endRecord 1", "startRecord " + clipB}), host.calls);
    EXPECT_EQ(1, e->getSpeechStatus());
    EXPECT_EQ(clipA, e->getLastRecordFile());
    EXPECT_EQ(clipB, e->getRecordingFile());
    EXPECT_EQ(std::string(64, 'a'), readFile(clipA));  // not emptied, unlike endRecord

    host.calls.clear();
    // When the running recording cannot be ended, the new one is not started: the host sees no
    // startRecord, the caller gets the code of the end, and the engine is idle.
    host.endRecordResult = -7;
    EXPECT_EQ(-7, e->startRecordEx(clipA));
    EXPECT_EQ(Calls{"endRecord 1"}, host.calls);
    EXPECT_EQ(0, e->getSpeechStatus());
    EXPECT_TRUE(logged("startRecordEx end error=-7"));
}

TEST_F(SpeechEngineTest, StartRecordWhilePlayingStopsThePlayback) {
    playing(clipA);
    EXPECT_TRUE(e->startRecord(clipB));
    EXPECT_EQ((Calls{"endPlay", "startRecord " + clipB}), host.calls);
    EXPECT_EQ(1, e->getSpeechStatus());
    EXPECT_EQ(clipA, e->getLastPlayFile());
    EXPECT_EQ("", e->getPlayingFile());
    // The stopped clip's .wav is deleted along with the playback.
    EXPECT_FALSE(fs::exists(clipA + ".wav"));

    // The engine is recording by now and would refuse to play, so it is reset first.
    e->resetState();
    playing(clipA);
    host.endPlayResult = -2;
    EXPECT_FALSE(e->startRecord(clipB));
    EXPECT_EQ(0, e->getSpeechStatus());
    EXPECT_TRUE(logged("startRecord endPlay error=-2"));
    // Deleting the .wav belongs to a successful end of playback; after a failed one it stays,
    // although the engine is idle.
    EXPECT_TRUE(fs::exists(clipA + ".wav"));
}

TEST_F(SpeechEngineTest, EndRecordSavesOrDiscards) {
    recording(clipA);
    EXPECT_TRUE(e->endRecord(true));
    EXPECT_EQ(Calls{"endRecord 1"}, host.calls);
    // 3 marks a recording that ended in the normal way; a failed save ends in 0 instead, as the
    // last part of this test shows.
    EXPECT_EQ(3, e->getSpeechStatus());
    EXPECT_EQ(clipA, e->getLastRecordFile());
    EXPECT_EQ("", readFile(clipA));  // emptied for the host's save
    EXPECT_TRUE(logged("endRecord start=1"));
    EXPECT_TRUE(logged("endRecord end"));
    // Ending is not saving: the mark becomes 1 when the host reports the file.
    e->onRecordSave(clipA);
    EXPECT_EQ(1, e->getRecordSave(clipA));

    recording(clipB);
    host.endRecordResult = -4;
    EXPECT_TRUE(e->endRecord(false));  // discarding answers true whatever the host says
    EXPECT_EQ(Calls{"endRecord 0"}, host.calls);
    EXPECT_EQ(3, e->getSpeechStatus());
    // A discarded recording keeps the mark 0, since no save is reported for it.
    EXPECT_EQ(0, e->getRecordSave(clipB));
    recording(clipB);
    // The same discard through the Ex form does reveal the host's error.
    EXPECT_EQ(-4, e->endRecordEx(false));
    EXPECT_TRUE(logged("endRecordEx start=0"));

    recording(clipB);
    // Here the recording was to be kept, so the host's failure counts: false, idle state and a
    // stored error code.
    EXPECT_FALSE(e->endRecord(true));
    EXPECT_EQ(0, e->getSpeechStatus());
    EXPECT_EQ(-4, e->getErrorCode());
    // The line end is part of the logged text and is needed for the exact comparison.
    EXPECT_TRUE(logged("endRecord error=-4\n"));
}

TEST_F(SpeechEngineTest, EndRecordWhilePlayingStopsPlaybackAndFails) {
    playing(clipA);
    // The call has a side effect although it fails: the playback is ended at the host and the
    // state becomes 6.
    EXPECT_EQ(-2, e->endRecordEx(true));
    EXPECT_EQ(Calls{"endPlay"}, host.calls);
    EXPECT_EQ(6, e->getSpeechStatus());
    EXPECT_TRUE(logged("error=endRecord is playing"));
    // With nothing being recorded there is nothing to end, and both forms report success.
    EXPECT_TRUE(e->endRecord(true));  // idle now
    EXPECT_EQ(0, e->endRecordEx(false));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] playback

TEST_F(SpeechEngineTest, StartPlayChecksTheFile) {
    fs::path dir = scratch() / "a-dir.clip";
    fs::create_directories(dir);
    // The two lengths on either side of the limit: 10 bytes are refused, 11 are played.
    writeFile(scratch() / "ten.clip", "0123456789");
    writeFile(scratch() / "eleven.clip", "0123456789a");
    // The Ex form tells the reasons apart: -2 for a missing file, -3 for a directory, -5 for a
    // file that is too short. The numbers in the log lines are separate from these codes: 0, 1 and
    // 3.
    EXPECT_EQ(-2, e->startPlayEx((scratch() / "missing.clip").string()));
    EXPECT_TRUE(logged("startPlayEx err 0=missing.clip"));
    EXPECT_EQ(-3, e->startPlayEx(dir.string()));
    EXPECT_TRUE(logged("startPlayEx err 1=a-dir.clip"));
    EXPECT_FALSE(e->startPlay((scratch() / "ten.clip").string()));
    EXPECT_TRUE(logged("startPlay err 3=ten.clip"));
    EXPECT_EQ(-5, e->startPlayEx((scratch() / "ten.clip").string()));
    // The file is checked before the host is involved, so none of the refused clips reached it.
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(0, e->startPlayEx((scratch() / "eleven.clip").string()));
    EXPECT_EQ(4, e->getSpeechStatus());
}

TEST_F(SpeechEngineTest, StartPlayDuringRecordingChangesNothing) {
    recording(clipA);
    // Unlike startRecord, which ends a running playback, startPlay gives way to a running
    // recording and returns -1.
    EXPECT_EQ(-1, e->startPlayEx(clipB));
    EXPECT_FALSE(e->startPlay(clipB));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(1, e->getSpeechStatus());
    EXPECT_EQ(clipA, e->getRecordingFile());
}

TEST_F(SpeechEngineTest, StartPlayReplacesTheRunningClip) {
    playing(clipA);
    EXPECT_TRUE(e->startPlay(clipB));
    // The old clip is ended before the new one starts; its .wav is deleted on the way.
    EXPECT_EQ((Calls{"endPlay", "startPlay " + clipB}), host.calls);
    EXPECT_EQ(4, e->getSpeechStatus());
    EXPECT_EQ(clipB, e->getPlayingFile());
    EXPECT_EQ(clipA, e->getLastPlayFile());
    EXPECT_FALSE(fs::exists(clipA + ".wav"));

    host.calls.clear();
    // The running clip still ends well and the new one fails to start, so the engine is left idle
    // and not in state 4. The log number tells where the start came from: 2 when it replaced a
    // clip, 0 from idle.
    host.startPlayResult = -9;
    EXPECT_EQ(-9, e->startPlayEx(clipA));
    EXPECT_EQ(0, e->getSpeechStatus());
    EXPECT_TRUE(logged("startPlayEx 2 error=-9"));
    EXPECT_EQ(-9, e->startPlayEx(clipA));  // from idle now
    EXPECT_EQ("", e->getPlayingFile());
    EXPECT_TRUE(logged("startPlayEx 0 error=-9"));
}

TEST_F(SpeechEngineTest, EndPlayAndTheHostsEndOfPlayback) {
    playing(clipA);
    EXPECT_TRUE(e->endPlay());
    EXPECT_EQ(6, e->getSpeechStatus());
    EXPECT_EQ(clipA, e->getLastPlayFile());
    EXPECT_FALSE(fs::exists(clipA + ".wav"));
    EXPECT_EQ(0, e->endPlayEx());  // not playing: nothing to do

    playing(clipB);
    e->onPlayCallback(0);  // only -1 means the end
    EXPECT_EQ(4, e->getSpeechStatus());
    // The host's report has the same effect as endPlay: state 6, no playing file and the .wav
    // deleted.
    e->onPlayCallback(-1);
    EXPECT_EQ(6, e->getSpeechStatus());
    EXPECT_EQ("", e->getPlayingFile());
    EXPECT_FALSE(fs::exists(clipB + ".wav"));
    EXPECT_TRUE(logged("onPlayCallback=b.clip"));
    // A second report of the end finds no playback. It is logged with the number 2 and the name of
    // the clip played last.
    e->onPlayCallback(-1);
    EXPECT_TRUE(logged("onPlayCallback 2=b.clip"));

    playing(clipA);
    // A failing host leaves the state at 0, not at 6, and the code is passed on.
    host.endPlayResult = -6;
    EXPECT_EQ(-6, e->endPlayEx());
    EXPECT_EQ(0, e->getSpeechStatus());
    EXPECT_TRUE(logged("endPlay error=-6"));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] time, level, volume and no host

TEST_F(SpeechEngineTest, RecordTimeFollowsTheFormat) {
    // Without a description the sound counts as 8000 Hz, 16 bits, mono: 16000 bytes a second, so
    // this chunk lasts 1000 ms.
    std::string pcm(16000, '\0');
    e->onRecordCallback(pcm.data(), 16000, nullptr, 0);
    EXPECT_EQ(1000, e->getRecordTime());
    // The 40 bytes hold the rate as a double at 0, the channels at 28 and the bits per sample at
    // 32, each copied with memcpy because the buffer is not aligned for them.
    unsigned char fmt[40] = {};
    double rate = 16000;
    uint32_t channels = 1, bits = 16;
    memcpy(fmt, &rate, 8);
    memcpy(fmt + 28, &channels, 4);
    memcpy(fmt + 32, &bits, 4);
    e->onRecordCallback(pcm.data(), 16000, fmt, 40);
    // At 16000 Hz a second takes 32000 bytes, so the same chunk adds 500 ms to the 1000 already
    // counted.
    EXPECT_EQ(1500, e->getRecordTime());
    // The length of a chunk is a division by the bytes per second, which a rate of 0 would make 0.
    rate = 0;
    memcpy(fmt, &rate, 8);
    e->onRecordCallback(pcm.data(), 16000, fmt, 40);  // a description without a rate adds nothing
    EXPECT_EQ(1500, e->getRecordTime());
    EXPECT_TRUE(e->startRecord(clipA));  // a start resets the counters
    EXPECT_EQ(0, e->getRecordTime());
    EXPECT_EQ(0, e->getRecordVolume());
}

TEST_F(SpeechEngineTest, LevelMeterOnKnownSignals) {
    // Each byte gives an exact level: 47 gives 48 / 128 = 0.375, 31 gives 32 / 128 = 0.25 and 127
    // gives 1.0. The lower two are shown at half their level.
    auto eightBit = [&](unsigned char b) {  // one 8-bit chunk of equal bytes: level (b & 0x7F + 1) / 128
        unsigned char fmt[40] = {};
        double rate = 8000;
        uint32_t channels = 1, bits = 8;
        memcpy(fmt, &rate, 8);
        memcpy(fmt + 28, &channels, 4);
        memcpy(fmt + 32, &bits, 4);
        std::string chunk(64, static_cast<char>(b));
        e->onRecordCallback(chunk.data(), 64, fmt, 40);
    };
    // 16-bit full scale: level ln(32768) / 10, shown as 0.9 + (level - 0.8) / 2
    std::vector<int16_t> loud(800, 32767);
    e->onRecordCallback(loud.data(), 1600, nullptr, 0);
    // ln(32768) / 10 is 1.0397, shown as 0.9 + 0.2397 / 2 = 1.0199. The volume is in hundredths
    // with the rest cut off, so it is 101 and may exceed 100.
    EXPECT_EQ(101, e->getRecordVolume());
    e->resetState();
    std::vector<int16_t> quiet(800, 0);
    e->onRecordCallback(quiet.data(), 1600, nullptr, 0);
    EXPECT_EQ(0, e->getRecordVolume());
    eightBit(47);  // after a silent level the last one counts alone: 0.375 / 2
    // 0.1875 is 18.75 hundredths, cut to 18.
    EXPECT_EQ(18, e->getRecordVolume());

    // Each row is a series of chunks and the volume after the last. For 31, 47, 31 it is 2/3 *
    // 0.125 + 1/3 * 0.1875 = 0.1458, so 14.
    struct Case {
        std::vector<unsigned char> bytes;
        int volume;
    } cases[] = {
        {{47, 31}, 12},      // peak first: the last level (0.125)
        {{31, 47}, 18},      // peak last: half the last, half the peak
        {{31, 47, 31}, 14},  // 2/3 of the last (0.125) and 1/3 of the peak (0.1875)
        {{127}, 100},        // 8-bit full: level 1.0 shown as 1.0
    };
    for (const Case& c : cases) {
        // Levels from the row before would take part in the weighting, so each row starts with
        // none.
        e->resetState();
        for (unsigned char b : c.bytes) eightBit(b);
        EXPECT_EQ(c.volume, e->getRecordVolume());
    }
    // More chunks than there are slots: the count stops at kVolumeSlots instead of growing with
    // the recording.
    for (int i = 0; i < 30; ++i) eightBit(31);
    EXPECT_EQ(SimpleSpeechEngine::kVolumeSlots, e->getVolumeCount());
}

TEST_F(SpeechEngineTest, VolumeAndLimitGoToTheHost) {
    // The volume is held within 0 to 10 before it is passed on: 12 arrives as 10 and -1 as 0,
    // while 3.5 is unchanged.
    e->setPlayVolume(12);
    e->setPlayVolume(-1);
    e->setPlayVolume(3.5f);
    EXPECT_EQ((Calls{"setPlayVolume 10.000000", "setPlayVolume 0.000000", "setPlayVolume 3.500000"}), host.calls);
    EXPECT_FLOAT_EQ(3.5f, e->getPlayVolume());
    e->setRecordTimeLimit(30000);
    EXPECT_EQ(30000, e->getRecordTimeLimit());
    // Pausing and continuing return false even with a host set.
    EXPECT_FALSE(e->pauseRecord());
    EXPECT_FALSE(e->continuePlay());
}

TEST_F(SpeechEngineTest, WithoutAHostEveryCallFails) {
    Voice_SetHost(nullptr);  // the library's host calls, with no Java VM in this process
    EXPECT_EQ(-1, e->startRecordEx(clipA));
    EXPECT_EQ(0, e->getSpeechStatus());
    // The limit and the volume are asked of the host, so without one they read -1 and not a
    // remembered value.
    EXPECT_EQ(-1, e->getRecordTimeLimit());
    EXPECT_FLOAT_EQ(-1.0f, e->getPlayVolume());
    EXPECT_EQ(-1, e->requestRecordPermission());
    // The clip exists and is long enough, and the engine is idle, so this -1 comes from the host
    // call and not from the checks before it.
    EXPECT_EQ(-1, e->startPlayEx(clipA));
}
