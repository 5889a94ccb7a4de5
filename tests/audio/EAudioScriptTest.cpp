// EAudio as scripts see it, through gamerun --script: every CAudioEngine method with its argument
// format and result, unbound objects, and sound paused while the host has the game in the
// background. Sounds are WAV files the scripts write themselves; the device is SDL's disk driver.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "RunProcess.h"

using namespace audiotest;

namespace {

using testsupport::gamerun;
using testsupport::RunResult;

// Writes a square-wave WAV (16-bit stereo, 44100 Hz) from the script, on one or both channels;
// waits until the disk driver has written that many seconds more of sound (a starved mixer
// writes less than the time slept).
const char kTone[] = R"PY(import os, struct, time, wave
def wait_audio(seconds):
    def size():
        try:
            return os.path.getsize(os.environ['SDL_DISKAUDIOFILE'])
        except OSError:
            return 0
    target = size() + int(seconds * 44100) * 4
    end = time.time() + 3
    while size() < target and time.time() < end:
        time.sleep(0.005)
def tone(path, seconds, peak, left=1, right=1):
    w = wave.open(path, 'wb')
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    frames = bytearray()
    for i in range(int(44100 * seconds)):
        v = peak if (i // 50) % 2 else -peak
        frames += struct.pack('<hh', v * left, v * right)
    w.writeframes(bytes(frames))
    w.close()
)PY";

class EAudioScript : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        useDiskDriver(dir / "out.raw");
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        if (!HasFailure()) fs::remove_all(dir);
    }
    RunResult script(const std::string& body, std::vector<std::string> options = {}) {
        writeFile(dir / "t.py", std::string(kTone) + "DIR = " + "'" + dir.string() + "'\n" + body);
        options.push_back("--script");
        options.push_back((dir / "t.py").string());
        return gamerun(options);
    }
};

TEST_F(EAudioScript, EveryMethodWithItsFormatAndResult) {
    RunResult r = script(R"PY(
import EAudio, EDebug, gamerun, time
C = EAudio.CAudioEngine
a = C.GetInstance()
assert type(a).__name__ == 'CSimpleAudioEngine' and type(a).__module__ == 'EAudio'
assert C.GetInstance() is a, 'one object for the one engine'
assert a.GetID() > 0
tone(DIR + '/music.wav', 0.05, 4000)
tone(DIR + '/fx.wav', 0.05, 2000)

assert a.WillPlayBackgroundMusic() == 0
a.PreloadBackgroundMusic(DIR + '/music.wav')
assert a.WillPlayBackgroundMusic() == 1
assert a.PlayBackgroundMusic(DIR + '/music.wav', 1) is None
assert a.IsBackgroundMusicPlaying() == 1
a.PauseBackgroundMusic(); assert a.IsBackgroundMusicPlaying() == 0
a.ResumeBackgroundMusic(); assert a.IsBackgroundMusicPlaying() == 1
a.StopBackgroundMusic(0); assert a.IsBackgroundMusicPlaying() == 0 and a.WillPlayBackgroundMusic() == 1
a.RewindBackgroundMusic(); assert a.IsBackgroundMusicPlaying() == 1
wait_audio(0.1)   # frames are not paced: give the device time to play something
a.SetBackgroundMusicVolume(0.5); assert a.GetBackgroundMusicVolume() == 0.5
a.SetBackgroundMusicVolume(3); assert a.GetBackgroundMusicVolume() == 1.0
a.SetEffectsVolume(0.25); assert a.GetEffectsVolume() == 0.25 and isinstance(a.GetEffectsVolume(), float)
a.SetEffectsVolume(1)

a.PreloadEffect(DIR + '/fx.wav')
i = a.PlayEffect(DIR + '/fx.wav')
j = a.PlayEffect(DIR + '/fx.wav')
assert isinstance(i, int) and 0 < i < j, (i, j)
a.PauseEffect(i); a.ResumeEffect(i); a.StopEffect(i)
a.PauseAllEffects(); a.ResumeAllEffects(); a.StopAllEffects()
a.UnloadEffect(DIR + '/fx.wav')
assert a.PlayEffect(DIR + '/missing.wav') == 0
gamerun.frame(10)

for call, args in [(a.PlayEffect, (1,)), (a.PlayBackgroundMusic, ('x',)), (a.StopEffect, ('x',)),
                   (a.SetEffectsVolume, ()), (a.PauseAllEffects, (1,))]:
    try:
        call(*args)
    except TypeError:
        pass
    else:
        raise AssertionError('no TypeError from %s%r' % (call.__name__, args))

u = C()
assert u.PlayEffect(DIR + '/fx.wav') is None and u.IsBackgroundMusicPlaying() is None
assert C.Destroy() is None
assert a.IsBackgroundMusicPlaying() == 0, 'nothing plays after Destroy'
print('script done')
)PY");
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(r.has("script done")) << r.out;
    EXPECT_TRUE(r.has("SimpleAudioEngine: cannot read " + (dir / "missing.wav").string())) << r.out;
    EXPECT_TRUE(r.has("Warning: SimpleAudioEngine playEffect failed( 0x")) << r.out;
    EXPECT_TRUE(r.has("Warning: SimpleAudioEngine isBackgroundMusicPlaying failed( 0x")) << r.out;
    Pcm pcm = readPcm(dir / "out.raw");
    EXPECT_EQ(4000, pcm.peak(0)) << "the music reached the device";
}

TEST_F(EAudioScript, TheHostsPauseSilencesTheGameUntilItResumes) {
    // Frames 10-29 are the background; the director's hooks see the music before it pauses and
    // before it resumes. Background frames are not paced, so the game stays away a while in the
    // foreground hook, before the music comes back.
    RunResult r = script(R"PY(
import EAudio, EObject, gamerun, time
a = EAudio.CAudioEngine.GetInstance()
tone(DIR + '/music.wav', 0.05, 3000, right=0)
tone(DIR + '/long.wav', 2.0, 2000, left=0)
seen = {}
def back(): seen['back'] = a.IsBackgroundMusicPlaying()
def fore():
    seen['fore'] = a.IsBackgroundMusicPlaying()
    wait_audio(0.3)
d = EObject.CDirector.GetInstance()
d.SetAppEnterBackTarget(back)
d.SetAppEnterForeTarget(fore)
a.PlayBackgroundMusic(DIR + '/music.wav', 1)
fx = a.PlayEffect(DIR + '/long.wav')
wait_audio(0.15)
gamerun.frame(40)
wait_audio(0.15)
assert seen == {'back': 1, 'fore': 0}, seen
assert a.IsBackgroundMusicPlaying() == 1
EAudio.CAudioEngine.Destroy()
print('script done')
)PY",
                         {"--at", "10:pause", "--at", "30:resume"});
    EXPECT_EQ(0, r.status) << r.out;
    EXPECT_TRUE(r.has("script done")) << r.out;
    Pcm pcm = readPcm(dir / "out.raw");
    // Sound, 300 ms of silence in the background, sound again.
    EXPECT_EQ(2u, pcm.runs(0, kRate / 6).size()) << "music (left)";
    EXPECT_EQ(2u, pcm.runs(1, kRate / 6).size()) << "effect (right)";
}

}  // namespace
