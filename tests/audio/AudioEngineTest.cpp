// The audio engine on SDL's disk driver (what reaches the device) and dummy driver (the controls),
// without a device at all, and with sounds that come from the file source rather than the disk.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "TestFileSource.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "platform/FileUtils.h"

using engine::SimpleAudioEngine;
using namespace audiotest;

namespace {

// Plays generated tones through the engine and checks either its control state or the samples it
// sent out. SetUp gives each test its own folder, the dummy driver and full volumes. A test that
// needs samples calls useDiskDriver before its first sound, because the driver is picked from the
// environment when the device opens. It then plays, waits, calls SimpleAudioEngine::end() to close
// the output file, and only then reads it with readPcm. The waits poll, since mixing goes on in
// another thread.
class AudioEngine : public ::testing::Test {
protected:
    fs::path dir;
    // Fetched once in SetUp and still used after a test calls end(), which closes the device but
    // leaves this object usable.
    SimpleAudioEngine* audio = nullptr;
    void SetUp() override {
        dir = scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Closes any device an earlier test left open, so that the driver named next is the one
        // the first sound opens.
        SimpleAudioEngine::end();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        audio = SimpleAudioEngine::getInstance();
        // Volumes survive end(), so without this reset the 0.25 or 0.5 set by one test would scale
        // the peaks measured in another.
        audio->setBackgroundMusicVolume(1);
        audio->setEffectsVolume(1);
    }
    void TearDown() override {
        // The engine ends before the folder goes, so the disk driver's file is closed by the time
        // it is removed.
        SimpleAudioEngine::end();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        if (!HasFailure()) fs::remove_all(dir);
    }
    // Writes a tone into the test's folder and returns its path. The peak is a raw 16-bit sample
    // value, so tests can compare it directly with the peaks read back.
    std::string tone(const std::string& name, double seconds, int peak, bool left = true, bool right = true) {
        fs::path p = dir / name;
        writeFile(p, toneWav(seconds, peak, left, right));
        return p.string();
    }
};

TEST_F(AudioEngine, VolumeGainAndPanShapeWhatReachesTheDevice) {
    // The expected peak is 8000 * effectsVolume * gain, so a gain of 0.25 gives 2000. A full pan
    // mutes the far channel and leaves the near one at 8000, neither halved nor boosted.
    struct Case {
        float effectsVolume, gain, pan;
        int left, right;  // expected peaks for a tone of peak 8000
    } cases[] = {
        {1.0f, 1.0f, 0.0f, 8000, 8000}, {0.5f, 1.0f, 0.0f, 4000, 4000}, {1.0f, 0.25f, 0.0f, 2000, 2000},
        {1.0f, 1.0f, -1.0f, 8000, 0},   {1.0f, 1.0f, 1.0f, 0, 8000},
    };
    std::string wav = tone("tone.wav", 0.1, 8000);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        fs::path out = dir / ("out" + std::to_string(n++) + ".raw");
        // Each case gets a device and a file of its own. This works because the end() of the
        // previous round, or of SetUp, has closed the last device.
        useDiskDriver(out);
        audio->setEffectsVolume(c.effectsVolume);
        unsigned id = audio->playEffect(wav, false, 1.0f, c.pan, c.gain);
        ASSERT_NE(0u, id);
        EXPECT_TRUE(waitFor([&] { return !audio->isEffectPlaying(id); })) << "a one-shot effect ends by itself";
        SimpleAudioEngine::end();  // closes the disk file
        Pcm pcm = readPcm(out);
        // peak() of an empty recording is 0, which would satisfy the muted channel's check without
        // anything having been played.
        ASSERT_GT(pcm.frames(), 0u);
        // The tolerance is 2 percent plus one, in whole numbers: 161 for 8000, 41 for 2000, and
        // just 1 for a muted channel.
        EXPECT_NEAR(c.left, pcm.peak(0), c.left / 50 + 1);
        EXPECT_NEAR(c.right, pcm.peak(1), c.right / 50 + 1);
    }
}

TEST_F(AudioEngine, MusicVolumeAppliesAndIsKeptAcrossAnEnd) {
    std::string wav = tone("music.wav", 0.1, 8000);
    audio->setBackgroundMusicVolume(0.25f);
    SimpleAudioEngine::end();  // volumes belong to the engine, not to the device
    EXPECT_FLOAT_EQ(0.25f, audio->getBackgroundMusicVolume());
    fs::path out = dir / "music.raw";
    useDiskDriver(out);
    audio->playBackgroundMusic(wav, false);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(waitFor([&] { return !audio->isBackgroundMusicPlaying(); })) << "music without loop ends";
    SimpleAudioEngine::end();
    Pcm pcm = readPcm(out);
    // 8000 * 0.25 = 2000, which shows that the volume set before end() also scales the samples of
    // the newly opened device.
    EXPECT_NEAR(2000, pcm.peak(0), 40);
    EXPECT_NEAR(2000, pcm.peak(1), 40);
}

TEST_F(AudioEngine, PausingOneEffectSilencesOnlyThatOne) {
    // Effect a sounds on the left, b on the right; a pauses for a while, b goes on throughout.
    fs::path out = dir / "out.raw";
    useDiskDriver(out);
    // The tones last 50 ms, so they must loop to sound throughout the 600 ms or more that this
    // test records. Using one channel for each effect lets a single recording tell them apart.
    unsigned a = audio->playEffect(tone("left.wav", 0.05, 6000, true, false), true);
    unsigned b = audio->playEffect(tone("right.wav", 0.05, 7000, false, true), true);
    ASSERT_NE(0u, a);
    ASSERT_NE(0u, b);
    EXPECT_NE(a, b);
    ASSERT_TRUE(waitForOutput(out, 0.15));
    audio->pauseEffect(a);
    EXPECT_TRUE(audio->isEffectPlaying(a)) << "a paused effect is still there to resume";
    ASSERT_TRUE(waitForOutput(out, 0.3));
    audio->resumeEffect(a);
    ASSERT_TRUE(waitForOutput(out, 0.15));
    SimpleAudioEngine::end();
    Pcm pcm = readPcm(out);
    // 4410 frames. The pause covers at least 13230 frames and so splits the run, while a shorter
    // silence does not count as a second start.
    const size_t gap = kRate / 10;  // 100 ms of silence; the pause lasted 300 ms of sound
    EXPECT_EQ(2u, pcm.runs(0, gap).size()) << "left: sounding, paused, sounding again";
    EXPECT_EQ(1u, pcm.runs(1, gap).size()) << "right: never paused";
    // Exact values are possible because nothing scales the samples and no two sounds share a
    // channel.
    EXPECT_EQ(6000, pcm.peak(0));
    EXPECT_EQ(7000, pcm.peak(1));
}

TEST_F(AudioEngine, EffectIdsControlTheirOwnSound) {
    std::string a = tone("a.wav", 0.05, 1000), b = tone("b.wav", 0.05, 1000);
    unsigned ia = audio->playEffect(a, true);
    unsigned ib = audio->playEffect(b, true);
    unsigned ib2 = audio->playEffect(b, true);
    ASSERT_NE(0u, ia);
    // Ids grow with each sound and are not reused, not even after an unload, as the check on
    // `again` shows. An old id therefore cannot come to control a newer sound.
    EXPECT_LT(ia, ib);
    EXPECT_LT(ib, ib2);
    audio->stopEffect(ia);
    EXPECT_FALSE(audio->isEffectPlaying(ia));
    EXPECT_TRUE(audio->isEffectPlaying(ib));
    audio->stopEffect(ia);  // again, and ids never handed out: nothing happens
    audio->pauseEffect(12345);
    audio->resumeEffect(0);
    audio->unloadEffect(b);  // takes both of b's sounds with it
    EXPECT_FALSE(audio->isEffectPlaying(ib));
    EXPECT_FALSE(audio->isEffectPlaying(ib2));
    unsigned again = audio->playEffect(b, false);  // unloaded effects load again on demand
    EXPECT_GT(again, ib2);
    // A paused effect still counts as playing, so holding the one-shot here keeps its short length
    // from deciding the next check.
    audio->pauseAllEffects();
    EXPECT_TRUE(audio->isEffectPlaying(again));
    audio->stopAllEffects();
    EXPECT_FALSE(audio->isEffectPlaying(again));
}

TEST_F(AudioEngine, MusicControls) {
    std::string wav = tone("music.wav", 0.05, 1000);
    audio->preloadBackgroundMusic(wav);
    EXPECT_TRUE(audio->willPlayBackgroundMusic());
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->playBackgroundMusic(wav, true);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->pauseBackgroundMusic();
    // Paused music reports that it is not playing, unlike a paused effect.
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    audio->resumeBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    // More than twice the 50 ms length of the tone, so only a loop can still be playing.
    sleepMs(120);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying()) << "a looping music outlives its length";
    // The flag decides whether the music is released: false keeps it loaded for a rewind, while
    // true leaves the later rewind nothing to start.
    audio->stopBackgroundMusic(false);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(audio->willPlayBackgroundMusic()) << "stopped but still loaded";
    audio->rewindBackgroundMusic();
    EXPECT_TRUE(audio->isBackgroundMusicPlaying()) << "rewind plays the loaded music from its start";
    audio->stopBackgroundMusic(true);
    EXPECT_FALSE(audio->willPlayBackgroundMusic());
    audio->rewindBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
}

TEST_F(AudioEngine, VolumesAreClamped) {
    // The in-range value comes last, to show that an earlier clamp to 1 or 0 does not stick.
    for (float v : {2.0f, -1.0f, 0.5f}) {
        audio->setBackgroundMusicVolume(v);
        audio->setEffectsVolume(v);
        float want = v > 1 ? 1.0f : v < 0 ? 0.0f : v;
        EXPECT_FLOAT_EQ(want, audio->getBackgroundMusicVolume());
        EXPECT_FLOAT_EQ(want, audio->getEffectsVolume());
    }
}

TEST_F(AudioEngine, UnreadableAndUndecodableFilesPlayNothing) {
    engine::LogCapture log;
    std::string junk = (dir / "junk.wav").string();
    // This file can be read but not decoded, while missing.wav fails at the read. The two stages
    // log different messages, and both give effect id 0.
    writeFile(junk, "RIFF but not really a sound file at all");
    EXPECT_EQ(0u, audio->playEffect((dir / "missing.wav").string()));
    EXPECT_EQ(0u, audio->playEffect(junk));
    audio->playBackgroundMusic(junk, true);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_FALSE(audio->willPlayBackgroundMusic());
    EXPECT_TRUE(log.contains("SimpleAudioEngine: cannot read " + (dir / "missing.wav").string())) << log.text();
    EXPECT_TRUE(log.contains("SimpleAudioEngine: cannot load " + junk)) << log.text();
}

TEST_F(AudioEngine, WithoutADeviceEverythingIsANoOpAndSaysSoOnce) {
    // Setting the driver this late still works, because SetUp only fetched the engine and set
    // volumes, which opens no device.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    engine::LogCapture log;
    std::string wav = tone("t.wav", 0.05, 1000);
    audio->preloadBackgroundMusic(wav);
    audio->playBackgroundMusic(wav, true);
    EXPECT_EQ(0u, audio->playEffect(wav, true));
    audio->preloadEffect(wav);
    audio->pauseBackgroundMusic();
    audio->resumeBackgroundMusic();
    audio->rewindBackgroundMusic();
    audio->pauseAllEffects();
    audio->resumeAllEffects();
    audio->stopEffect(1);
    audio->unloadEffect(wav);
    // Volumes are kept in the engine, so they can be set and read back even with no device.
    audio->setEffectsVolume(0.5f);
    EXPECT_FLOAT_EQ(0.5f, audio->getEffectsVolume());
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_FALSE(audio->willPlayBackgroundMusic());
    EXPECT_FALSE(audio->isDeviceOpen());
    size_t lines = 0;
    // Counts the message by searching again one character past each hit. Several calls above need
    // a device, so a report from each of them would give more than one line.
    for (size_t p = log.text().find("SimpleAudioEngine: no audio device"); p != std::string::npos;
         p = log.text().find("SimpleAudioEngine: no audio device", p + 1))
        ++lines;
    EXPECT_EQ(1u, lines) << log.text();

    // Ending the engine allows a new attempt, which finds a device now.
    SimpleAudioEngine::end();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    EXPECT_NE(0u, audio->playEffect(wav));
    EXPECT_TRUE(audio->isDeviceOpen());
}

// Sounds named relative to the resource folders come through the file source, as pack
// elements do; nothing of them is on disk.
TEST_F(AudioEngine, SoundsFromTheFileSourcePlay) {
    testsupport::MemoryFileSource source;
    source.files["sound/packed.wav"] = toneWav(0.1, 5000);
    source.files["music/packed.wav"] = toneWav(0.1, 3000);
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    fu->setFileSource(&source);
    fs::path out = dir / "out.raw";
    useDiskDriver(out);
    unsigned id = audio->playEffect("sound/packed.wav");
    audio->playBackgroundMusic("music/packed.wav", false);
    EXPECT_NE(0u, id);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(waitFor([&] { return !audio->isEffectPlaying(id) && !audio->isBackgroundMusicPlaying(); }));
    SimpleAudioEngine::end();
    // The source is a local object and FileUtils is shared, so the pointer must be cleared before
    // this test returns. The checks above are EXPECTs, so a failed one still gets here.
    fu->setFileSource(nullptr);
    // 5000 + 3000 = 8000, a peak that is reached only if both sounds come through and overlap in
    // time.
    EXPECT_EQ(8000, readPcm(out).peak(0)) << "effect and music mixed";
}

}  // namespace
