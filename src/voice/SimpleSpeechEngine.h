// SimpleSpeechEngine: the voice message state machine that scripts drive (record, play), the
// microphone level meter and the record-time counter. The Java host records and plays; the clip
// conversions are in AmrClip.h.
//
// Use:
//   auto* e = SimpleSpeechEngine::sharedEngine();
//   e->startRecord("/w/voice/1.clip");   // host records; its PCM chunks arrive in onRecordCallback
//   e->endRecord(true);                  // host saves the clip, then reports onRecordSave(path)
//   e->getRecordSave(path) == 1          // saved
//   e->startPlay(path);                  // host converts to path + ".wav" and plays it
//
// Status (getSpeechStatus, the STATUS_ values): idle or the last host call failed, recording,
// recording ended, playing, playback ended (the two paused states count as recording and playing
// but are never entered: there is no pausing).
// The plain operations answer true/false, their Ex twins 0 or an error code. Scripts poll; the
// engine never calls them back.
//
// Threads: scripts call from the main thread, the host's natives (onRecordCallback,
// onPlayCallback, onRecordSave, onRequestRecordPermission) from its own threads. One recursive
// mutex serialises them all, also across the host calls (see VoiceHost.h for what that asks of
// the host).
//
// [SECTION] the host's reports
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "base/Ref.h"

typedef struct _object PyObject;

class SimpleSpeechEngine : public engine::Ref {
public:
    // getSpeechStatus's values (their numbers reach the scripts).
    enum {
        STATUS_IDLE = 0,  // or the last host call failed
        STATUS_RECORDING = 1,
        STATUS_RECORDING_PAUSED = 2,  // counts as recording; never entered
        STATUS_RECORD_ENDED = 3,
        STATUS_PLAYING = 4,
        STATUS_PLAYING_PAUSED = 5,  // counts as playing; never entered
        STATUS_PLAY_ENDED = 6,
    };
    static constexpr int kVolumeSlots = 25;

    static SimpleSpeechEngine* sharedEngine();
    static bool hasInstance();
    static void destroyInstance();  // does nothing: the engine lives as long as the process

    // Keeps a new reference to the script object and drops the previous one (never called).
    void registerCallbackObj(PyObject* obj);

    bool startRecord(const std::string& path);
    int startRecordEx(const std::string& path);
    bool endRecord(bool save);
    int endRecordEx(bool save);
    bool startPlay(const std::string& path);
    int startPlayEx(const std::string& path);
    bool endPlay();
    int endPlayEx();
    bool pauseRecord() { return false; }
    bool continueRecord() { return false; }
    bool pausePlay() { return false; }
    bool continuePlay() { return false; }

    int getSpeechStatus() const;
    int getRecordTime() const;
    int getErrorCode() const;
    std::string getRecordingFile() const;
    std::string getPlayingFile() const;
    std::string getLastRecordFile() const;
    std::string getLastPlayFile() const;
    int getRecordVolume() const;
    int getVolumeCount() const;

    void setPlayVolume(float volume);  // clamped to 0..10
    float getPlayVolume();
    int getRecordTimeLimit();
    void setRecordTimeLimit(int limit);

    // 1 saved, 0 recording started and not saved yet, -1 unknown path.
    int getRecordSave(const std::string& path) const;

    int requestRecordPermission();
    void onRequestRecordPermission(int answer);
    int getRecordPermissionStatus() const;  // 0 unknown, 1 granted, 2 refused, 3 asked

    // [SECTION] the host's reports
    // A chunk of recorded audio; format is null or the 40-byte stream description (rate float64
    // at 0, channels uint32 at 28, bits uint32 at 32) of formatBytes bytes.
    void onRecordCallback(const void* data, int byteCount, const void* format, int formatBytes);
    void onPlayCallback(int code);  // -1: playback finished by itself
    void onRecordSave(const std::string& path);

    // Back to the state of a new engine (status, files, counters, maps, callback object). For
    // tests; the running program never needs it.
    void resetState();

private:
    SimpleSpeechEngine();
    ~SimpleSpeechEngine() override;

    int startRecordImpl(const std::string& path, const char* name, bool& started);
    int endRecordImpl(bool save, const char* name, bool ex);
    int startPlayImpl(const std::string& path, const char* name);
    int endPlayImpl();
    void resetCounters();
    void addVolume(float level);
    bool isRecording() const { return m_speechStatus == STATUS_RECORDING || m_speechStatus == STATUS_RECORDING_PAUSED; }
    bool isPlaying() const { return m_speechStatus == STATUS_PLAYING || m_speechStatus == STATUS_PLAYING_PAUSED; }

    mutable std::recursive_mutex m_lock;
    std::string m_lastRecordFile;
    std::string m_recordingFile;
    std::string m_lastPlayFile;
    std::string m_playingFile;
    int m_speechStatus = STATUS_IDLE;
    PyObject* m_callbackObject = nullptr;
    int m_recordTime = 0;
    int m_errorCode = 0;
    int m_recordPermission = 0;
    float m_volumeLevels[kVolumeSlots] = {};
    int m_volumeCount = 0;
    std::map<std::string, int> m_recordSaveStatus;
};

// The file-name part of a path (after the last '/'), for log lines.
std::string Voice_FileName(const std::string& path);
