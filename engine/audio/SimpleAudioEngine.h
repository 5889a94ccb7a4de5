// SimpleAudioEngine: background music and sound effects on SDL2_mixer.
//
// Use:
//   auto* audio = engine::SimpleAudioEngine::getInstance();
//   audio->playBackgroundMusic("music/town.ogg", true);
//   unsigned id = audio->playEffect("sound/click.wav");      // 0: nothing plays
//   audio->pauseAllEffects(); audio->resumeAllEffects();
//   engine::SimpleAudioEngine::end();                        // device closed, everything freed
//
// Files are read whole through FileUtils, so names resolve against the search paths and sounds
// inside packs play like files on disk. One music at a time (a new path replaces the loaded one);
// effects are decoded once and cached by resolved name until unloadEffect or end.
//
// The audio device opens on the first preload or play, not before, so a game that never makes a
// sound never touches the audio driver. With no usable device every call is a quiet no-op (one log
// line when opening fails; end() allows a new attempt). Volumes are kept either way.
//
// Limits: main thread only. SDL_mixer has no pitch control: playEffect's pitch is accepted and
// ignored. Effect ids count up from 1 and are never reused; an id whose sound has finished or was
// stopped is simply no longer found. Dependencies: SDL2, SDL2_mixer, platform/FileUtils.
//
// [SECTION] background music
// [SECTION] effects
#pragma once
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "base/Ref.h"

struct Mix_Chunk;
struct _Mix_Music;

namespace engine {

class SimpleAudioEngine : public Ref {
public:
    static SimpleAudioEngine* getInstance();
    static bool hasInstance();
    // Stops every sound, frees all music and effect data and closes the audio device. The
    // instance itself stays (script objects may hold it); its next play opens the device again.
    static void end();

    // [SECTION] background music
    void preloadBackgroundMusic(const std::string& path);
    void playBackgroundMusic(const std::string& path, bool loop = false);
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();     // plays the loaded music again from its start
    bool willPlayBackgroundMusic();   // music is loaded and a device is there to play it
    bool isBackgroundMusicPlaying();  // playing and not paused
    float getBackgroundMusicVolume() const { return m_musicVolume; }
    void setBackgroundMusicVolume(float volume);  // 0..1, clamped

    // [SECTION] effects
    float getEffectsVolume() const { return m_effectsVolume; }
    void setEffectsVolume(float volume);  // 0..1, clamped; applies to playing effects too
    // pan -1 (left) .. 1 (right); gain 0..1 on top of the effects volume. 0 when nothing plays.
    unsigned int playEffect(const std::string& path, bool loop = false, float pitch = 1.0f, float pan = 0.0f,
                            float gain = 1.0f);
    void pauseEffect(unsigned int soundId);
    void pauseAllEffects();
    void resumeEffect(unsigned int soundId);
    void resumeAllEffects();
    void stopEffect(unsigned int soundId);
    void stopAllEffects();
    void preloadEffect(const std::string& path);
    void unloadEffect(const std::string& path);
    bool isEffectPlaying(unsigned int soundId) const;  // still sounding (paused counts)

    bool isDeviceOpen() const { return m_open; }

private:
    SimpleAudioEngine();
    ~SimpleAudioEngine() override;

    bool ensureOpen();  // opens the device on first need
    void shutdown();    // what end() does to the instance
    std::string resolve(const std::string& path) const;
    bool readFile(const std::string& path, std::vector<unsigned char>& out) const;
    Mix_Chunk* loadEffect(const std::string& path);  // cached; null on failure
    bool loadMusic(const std::string& path);         // makes it the current music
    void freeMusic();
    int channelOf(unsigned int soundId) const;  // -1 when the id is not sounding
    void applyChannelVolume(int channel);
    static void onChannelFinished(int channel);

    bool m_open = false;        // the mixer is open on a device
    bool m_openFailed = false;  // opening failed; not retried until end()
    float m_musicVolume = 1.0f;
    float m_effectsVolume = 1.0f;

    _Mix_Music* m_music = nullptr;           // the loaded background music
    std::string m_musicPath;                 // its resolved name
    std::vector<unsigned char> m_musicData;  // streamed from by the mixer while it plays
    bool m_musicLoop = false;                // loop flag of the last play (rewind keeps it)

    std::map<std::string, Mix_Chunk*> m_effects;  // decoded effects by resolved name
    unsigned int m_nextSoundId = 1;

    // Per mixer channel: the id of the effect it plays (0: none) and that effect's gain. Ids are
    // cleared from the mixer's thread when a channel finishes, hence atomic.
    static std::atomic<unsigned int> s_channelIds[];
    std::vector<float> m_channelGain;
    int m_channels = 0;
};

}  // namespace engine
