// VoiceHost: what the voice engines ask of the Java host, as one interface.
//
// The engines use HostVoiceCalls, which goes through the host calls of src/hostcalls
// (VoiceHostCalls.h: the static methods of SpeechEngineJava and SpeechHttpEngineJava). Where no
// host exists (gamerun, unit tests) those answer as a host whose methods cannot be found: -1 from
// the int calls, -1.0 from getPlayVolume, nothing from the void ones; so do this class's own
// defaults. Tests install a host of their own with Voice_SetHost.
//
// Contract for implementations: the calls come from the main thread with a voice engine's lock
// held. They must not wait for a host thread that is itself calling a voice native (recording
// data, save reports), or the two wait for each other; the desktop host hands such work to its
// own threads and returns.
//
// [SECTION] SpeechEngineJava
// [SECTION] SpeechHttpEngineJava ("(Ljava/lang/String;Ljava/lang/String;I)I"; negative: not started)
#pragma once
#include <string>

class VoiceHost {
public:
    virtual ~VoiceHost() = default;

    // [SECTION] SpeechEngineJava
    virtual int startRecord(const std::string& clipPath) { return -1; }  // "(Ljava/lang/String;)I" 0 = started
    virtual int endRecord(int save) { return -1; }                       // "(I)I" 1 save, 0 discard; 0 = done
    virtual int startPlay(const std::string& clipPath) { return -1; }    // "(Ljava/lang/String;)I" 0 = started
    virtual int endPlay() { return -1; }                                 // "()I" 0 = done
    virtual int requestRecordPermission() { return -1; }                 // "()I" 1 granted, 2 refused, 0 asking
    virtual void setPlayVolume(float volume) {}                          // "(F)V" 0..10
    virtual float getPlayVolume() { return -1.0f; }                      // "()F"
    virtual int getRecordTimeLimit() { return -1; }                      // "()I"
    virtual void setRecordTimeLimit(int limit) {}                        // "(I)V"

    // [SECTION] SpeechHttpEngineJava ("(Ljava/lang/String;Ljava/lang/String;I)I"; negative: not started)
    virtual int upload(const std::string& path, const std::string& url, int timeoutMs) { return -1; }
    virtual int download(const std::string& path, const std::string& url, int timeoutMs) { return -1; }
};

// The Java host through the library's host calls.
class HostVoiceCalls final : public VoiceHost {
public:
    int startRecord(const std::string& clipPath) override;
    int endRecord(int save) override;
    int startPlay(const std::string& clipPath) override;
    int endPlay() override;
    int requestRecordPermission() override;
    void setPlayVolume(float volume) override;
    float getPlayVolume() override;
    int getRecordTimeLimit() override;
    void setRecordTimeLimit(int limit) override;
    int upload(const std::string& path, const std::string& url, int timeoutMs) override;
    int download(const std::string& path, const std::string& url, int timeoutMs) override;
};

// The host the voice engines use; never null. Setting null goes back to HostVoiceCalls. The
// object is not owned and must live as long as it is installed.
VoiceHost* Voice_GetHost();
void Voice_SetHost(VoiceHost* host);
