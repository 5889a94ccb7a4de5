// SimpleVoiceRecognitionEngine: the scripts' per-path recognition bookkeeping, and the free
// functions the host's natives and the service client report through.
//
// Use:
//   auto* v = SimpleVoiceRecognitionEngine::sharedEngine();
//   v->startVR(clip);        // parked (-1) while the recording is being saved, else requested
//   v->getVRStatus(clip);    // -3 unknown, -2 under way, -1 parked, 12 done, 14 failed
//   v->getVRResult(clip);    // the recognised text
//
// Threads: scripts on the main thread, host reports on the host's; vrLock guards the maps and
// is held while VoiceRecognitionEngine builds a request (main thread).
//
// [SECTION] the natives' and the service client's reports
#pragma once
#include <map>
#include <mutex>
#include <string>

#include "base/Ref.h"

class SimpleVoiceRecognitionEngine : public engine::Ref {
public:
    static SimpleVoiceRecognitionEngine* sharedEngine();
    static bool hasInstance();
    static void destroyInstance();  // does nothing

    int startVR(const std::string& path);
    int getVRStatus(const std::string& path);
    std::string getVRResult(const std::string& path);
    int removeVR(const std::string& path);
    std::string getVRError();
    void onVRCallback(const std::string& path, int code, const char* text);

    // Forwarded to VoiceRecognitionEngine.
    void setVrTimeLimit(int ms);
    int getVrTimeLimit();
    int setLang(const char* lan);
    void setToken(const char* token, long long time);
    std::string getToken();
    void setCuid(const char* cuid);
    std::string getCuid();
    void setClientID(const char* id, const char* secret);
    void setTokenURL(const char* url);
    void setVrUrl(const char* url);

    void resetState();  // as new (tests)

private:
    SimpleVoiceRecognitionEngine() = default;
    int request(const std::string& path);  // vrLock held

    std::string m_vrError;
    std::map<std::string, int> m_vrStatus;
    std::map<std::string, std::string> m_vrResult;
    std::recursive_mutex m_vrLock;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] the natives' and the service client's reports
void platform_onUpload(const char* path, int status, const char* text);
void platform_onDownload(const char* path, int status);
void platform_onVRCallback(const char* path, int code, const char* text);  // logs "OnVRCallback: %s,%d,%s"
int platform_startVR(const char* path);                                    // logs "StartVR=%s"
void platform_setLan(const char* lan);
int platform_getVrTimeLimit();
void platform_setVrTimeLimit(int ms);
int platform_removeVR(const char* path);  // does nothing: 0
int platform_removeAllVR();               // does nothing: 0

// ESpeech's SetAppID keeps the text here; nothing reads it.
void Voice_SetAppId(const char* id);
const std::string& Voice_GetAppId();
