// The application's lifecycle and sound: entering the background pauses the music and every
// effect after the director's hook has run, coming back resumes them, and destroying the
// application object shuts the audio engine down.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "app/GameApplication.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Director.h"

using engine::SimpleAudioEngine;
using namespace audiotest;

TEST(AudioLifecycle, BackgroundSilencesEverythingForegroundBringsItBackDestructionEndsIt) {
    fs::path dir = scratchDir("lifecycle");
    fs::path out = dir / "out.raw";
    useDiskDriver(out);
    writeFile(dir / "music.wav", toneWav(0.05, 5000, true, false));   // music on the left
    writeFile(dir / "effect.wav", toneWav(0.05, 3000, false, true));  // effect on the right

    GameApp_Create();
    GameApplication* app = GameApp_Get();
    engine::Director* director = engine::Director::getInstance();
    // The director's own hooks run first, while the sound still plays.
    bool playingInBackHook = false, playingInForeHook = true;
    SimpleAudioEngine* audio = SimpleAudioEngine::getInstance();
    director->scriptTargets().enterBackground = [&] { playingInBackHook = audio->isBackgroundMusicPlaying(); };
    director->scriptTargets().enterForeground = [&] { playingInForeHook = audio->isBackgroundMusicPlaying(); };

    audio->playBackgroundMusic((dir / "music.wav").string(), true);
    unsigned effect = audio->playEffect((dir / "effect.wav").string(), true);
    ASSERT_NE(0u, effect);
    ASSERT_TRUE(waitForOutput(out, 0.15));

    app->applicationDidEnterBackground();
    EXPECT_TRUE(playingInBackHook);
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(audio->isEffectPlaying(effect)) << "paused, not stopped";
    ASSERT_TRUE(waitForOutput(out, 0.3));

    app->applicationWillEnterForeground();
    EXPECT_FALSE(playingInForeHook);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    ASSERT_TRUE(waitForOutput(out, 0.15));

    director->scriptTargets().enterBackground = nullptr;
    director->scriptTargets().enterForeground = nullptr;
    GameApp_Destroy();
    EXPECT_FALSE(audio->isDeviceOpen());
    EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_AUDIO)) << "the audio subsystem is closed with the engine";
    EXPECT_FALSE(audio->isEffectPlaying(effect));

    Pcm pcm = readPcm(out);
    const size_t gap = kRate / 10;  // the background lasted 300 ms of sound
    EXPECT_EQ(2u, pcm.runs(0, gap).size()) << "music: before the background and after it";
    EXPECT_EQ(2u, pcm.runs(1, gap).size()) << "effect: before the background and after it";
    EXPECT_EQ(5000, pcm.peak(0));
    EXPECT_EQ(3000, pcm.peak(1));
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (!HasFailure()) fs::remove_all(dir);
}

TEST(AudioLifecycle, BackgroundBeforeAnySoundAndDestructionWithoutAudioAreHarmless) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    GameApp_Create();
    GameApp_Get()->applicationDidEnterBackground();
    GameApp_Get()->applicationWillEnterForeground();
    GameApp_Create();  // the older instance goes, and with it the (unopened) audio
    GameApp_Destroy();
    EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_AUDIO));
    unsetenv("SDL_AUDIODRIVER");
}
