// SimpleAudioEngine: SDL_mixer music and chunk channels behind the engine's audio interface.
//
// [SECTION] instance and device
// [SECTION] files
// [SECTION] background music
// [SECTION] effects
#include "audio/SimpleAudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace engine {

namespace {
constexpr int kChannels = 32;  // effects sounding at once; a 33rd play finds no channel
constexpr int kFrequency = 44100;
constexpr int kChunkSamples = 1024;  // ~23 ms per mixer callback: low latency, few wake-ups

SimpleAudioEngine* s_instance = nullptr;

float clamp01(float v) { return std::isnan(v) ? 0.0f : std::min(1.0f, std::max(0.0f, v)); }
int mixVolume(float v) { return static_cast<int>(std::lround(clamp01(v) * MIX_MAX_VOLUME)); }
}  // namespace

std::atomic<unsigned int> SimpleAudioEngine::s_channelIds[kChannels];

// ---------------------------------------------------------------------------------------------
// [SECTION] instance and device

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
    if (!s_instance) s_instance = new SimpleAudioEngine();
    return s_instance;
}

bool SimpleAudioEngine::hasInstance() { return s_instance != nullptr; }

void SimpleAudioEngine::end() {
    if (s_instance) s_instance->shutdown();
}

SimpleAudioEngine::SimpleAudioEngine() : m_channelGain(kChannels, 1.0f) {
    for (auto& id : s_channelIds) id = 0;
}

SimpleAudioEngine::~SimpleAudioEngine() {
    shutdown();
    if (s_instance == this) s_instance = nullptr;
}

bool SimpleAudioEngine::ensureOpen() {
    if (m_open) return true;
    if (m_openFailed) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        m_openFailed = true;
        log("SimpleAudioEngine: no audio device (%s); sound is off", SDL_GetError());
        return false;
    }
    if (Mix_OpenAudio(kFrequency, AUDIO_S16SYS, 2, kChunkSamples) != 0) {
        m_openFailed = true;
        log("SimpleAudioEngine: no audio device (%s); sound is off", Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Decoders that are missing only mean those formats fail to load, each with its own line.
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3 | MIX_INIT_FLAC);
    m_channels = std::min(kChannels, Mix_AllocateChannels(kChannels));
    for (int c = 0; c < kChannels; ++c) s_channelIds[c] = 0;
    Mix_ChannelFinished(&SimpleAudioEngine::onChannelFinished);
    Mix_VolumeMusic(mixVolume(m_musicVolume));
    m_open = true;
    return true;
}

void SimpleAudioEngine::shutdown() {
    if (m_open) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    freeMusic();
    for (auto& kv : m_effects) Mix_FreeChunk(kv.second);
    m_effects.clear();
    if (m_open) {
        Mix_ChannelFinished(nullptr);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    for (auto& id : s_channelIds) id = 0;
    m_open = false;
    m_openFailed = false;  // a later play may find a device again
    m_channels = 0;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] files

std::string SimpleAudioEngine::resolve(const std::string& path) const {
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    return full.empty() ? path : full;
}

bool SimpleAudioEngine::readFile(const std::string& path, std::vector<unsigned char>& out) const {
    // Whole-file reads go through the file source too: sounds in packs need no disk copy.
    if (FileUtils::getInstance()->getContents(path, out) == FileUtils::Status::OK && !out.empty()) return true;
    log("SimpleAudioEngine: cannot read %s", path.c_str());
    return false;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] background music

void SimpleAudioEngine::freeMusic() {
    if (m_music) {
        Mix_FreeMusic(m_music);  // halts it first when it is the one playing
        m_music = nullptr;
    }
    m_musicPath.clear();
    m_musicData.clear();
    m_musicData.shrink_to_fit();
}

bool SimpleAudioEngine::loadMusic(const std::string& path) {
    if (!ensureOpen()) return false;
    std::string full = resolve(path);
    if (m_music && full == m_musicPath) return true;
    std::vector<unsigned char> data;
    if (!readFile(path, data)) return false;
    // The mixer streams from the buffer while the music plays: it lives as long as the music.
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    Mix_Music* music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!music) {
        log("SimpleAudioEngine: cannot load %s (%s)", path.c_str(), Mix_GetError());
        return false;
    }
    freeMusic();
    m_music = music;
    m_musicPath = full;
    m_musicData.swap(data);
    return true;
}

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& path) { loadMusic(path); }

void SimpleAudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    if (!loadMusic(path)) return;
    m_musicLoop = loop;
    if (Mix_PlayMusic(m_music, loop ? -1 : 1) != 0) {
        log("SimpleAudioEngine: cannot play %s (%s)", path.c_str(), Mix_GetError());
        return;
    }
    Mix_ResumeMusic();  // a music paused before stays paused through a new play otherwise
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) {
    if (!m_open) return;
    Mix_HaltMusic();
    if (releaseData) freeMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
    if (m_open) Mix_PauseMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
    if (m_open) Mix_ResumeMusic();
}

void SimpleAudioEngine::rewindBackgroundMusic() {
    if (!m_open || !m_music) return;
    if (Mix_PlayMusic(m_music, m_musicLoop ? -1 : 1) == 0) Mix_ResumeMusic();
}

bool SimpleAudioEngine::willPlayBackgroundMusic() { return m_open && m_music != nullptr; }

bool SimpleAudioEngine::isBackgroundMusicPlaying() { return m_open && Mix_PlayingMusic() && !Mix_PausedMusic(); }

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    m_musicVolume = clamp01(volume);
    if (m_open) Mix_VolumeMusic(mixVolume(m_musicVolume));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] effects

void SimpleAudioEngine::onChannelFinished(int channel) {
    // The mixer's thread (a sound ran out) or inside a halt on the main thread.
    if (channel >= 0 && channel < kChannels) s_channelIds[channel] = 0;
}

int SimpleAudioEngine::channelOf(unsigned int soundId) const {
    if (!m_open || soundId == 0) return -1;
    for (int c = 0; c < m_channels; ++c)
        if (s_channelIds[c] == soundId) return c;
    return -1;
}

void SimpleAudioEngine::applyChannelVolume(int channel) {
    Mix_Volume(channel, mixVolume(m_effectsVolume * m_channelGain[channel]));
}

Mix_Chunk* SimpleAudioEngine::loadEffect(const std::string& path) {
    if (!ensureOpen()) return nullptr;
    std::string full = resolve(path);
    auto it = m_effects.find(full);
    if (it != m_effects.end()) return it->second;
    std::vector<unsigned char> data;
    if (!readFile(path, data)) return nullptr;
    // Chunks are decoded at once; the file buffer can go afterwards.
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
        log("SimpleAudioEngine: cannot load %s (%s)", path.c_str(), Mix_GetError());
        return nullptr;
    }
    m_effects[full] = chunk;
    return chunk;
}

unsigned int SimpleAudioEngine::playEffect(const std::string& path, bool loop, float pitch, float pan, float gain) {
    (void)pitch;  // the mixer plays chunks at their own rate
    Mix_Chunk* chunk = loadEffect(path);
    if (!chunk) return 0;
    // Volume and panning go on the free channel before it starts: set after the start, the
    // mixer thread could already play the first block unpanned at full volume.
    int channel = Mix_GroupAvailable(-1);
    if (channel < 0 || channel >= kChannels) {
        log("SimpleAudioEngine: cannot play %s (no free channel)", path.c_str());
        return 0;
    }
    m_channelGain[channel] = clamp01(gain);
    applyChannelVolume(channel);
    float p = std::isnan(pan) ? 0.0f : std::min(1.0f, std::max(-1.0f, pan));
    // 255/255 is the mixer's "no panning" (its effect is removed again).
    auto left = static_cast<Uint8>(std::lround(255 * (p > 0 ? 1 - p : 1.0f)));
    auto right = static_cast<Uint8>(std::lround(255 * (p < 0 ? 1 + p : 1.0f)));
    Mix_SetPanning(channel, left, right);
    // The id is in place before the start: a short sound may finish (and clear it) at once.
    unsigned int id = m_nextSoundId++;
    if (m_nextSoundId == 0) m_nextSoundId = 1;  // 0 stays "nothing plays"
    s_channelIds[channel] = id;
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) != channel) {
        log("SimpleAudioEngine: cannot play %s (%s)", path.c_str(), Mix_GetError());
        s_channelIds[channel] = 0;
        Mix_UnregisterAllEffects(channel);
        return 0;
    }
    return id;
}

void SimpleAudioEngine::pauseEffect(unsigned int soundId) {
    int c = channelOf(soundId);
    if (c >= 0) Mix_Pause(c);
}

void SimpleAudioEngine::pauseAllEffects() {
    if (m_open) Mix_Pause(-1);
}

void SimpleAudioEngine::resumeEffect(unsigned int soundId) {
    int c = channelOf(soundId);
    if (c >= 0) Mix_Resume(c);
}

void SimpleAudioEngine::resumeAllEffects() {
    if (m_open) Mix_Resume(-1);
}

void SimpleAudioEngine::stopEffect(unsigned int soundId) {
    int c = channelOf(soundId);
    if (c >= 0) Mix_HaltChannel(c);
}

void SimpleAudioEngine::stopAllEffects() {
    if (m_open) Mix_HaltChannel(-1);
}

void SimpleAudioEngine::preloadEffect(const std::string& path) { loadEffect(path); }

void SimpleAudioEngine::unloadEffect(const std::string& path) {
    auto it = m_effects.find(resolve(path));
    if (it == m_effects.end()) return;
    if (m_open)
        for (int c = 0; c < m_channels; ++c)
            if (Mix_Playing(c) && Mix_GetChunk(c) == it->second) Mix_HaltChannel(c);
    Mix_FreeChunk(it->second);
    m_effects.erase(it);
}

bool SimpleAudioEngine::isEffectPlaying(unsigned int soundId) const { return channelOf(soundId) >= 0; }

void SimpleAudioEngine::setEffectsVolume(float volume) {
    m_effectsVolume = clamp01(volume);
    if (!m_open) return;
    for (int c = 0; c < m_channels; ++c) applyChannelVolume(c);
}

}  // namespace engine
