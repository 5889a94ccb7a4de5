// SimpleVoiceRecognitionEngine: recognition states per path and the voice report functions.
//
// [SECTION] reports
#include "voice/SimpleVoiceRecognitionEngine.h"

#include "base/Log.h"
#include "voice/SimpleSpeechEngine.h"
#include "voice/SimpleSpeechHttpEngine.h"
#include "voice/VoiceRecognitionEngine.h"

namespace {
// Created on first use and not deleted in this file. s_engineMutex guards the pointer alone; the
// recognition maps are under the instance's m_vrLock.
SimpleVoiceRecognitionEngine* s_engine = nullptr;
std::mutex s_engineMutex;
std::string s_appId;
using Lock = std::lock_guard<std::recursive_mutex>;
// Building a std::string from null or printing null with %s is undefined, so host and script
// strings pass through here first. The result is the argument itself or a literal; nothing is
// copied.
const char* orEmpty(const char* s) { return s ? s : ""; }
}  // namespace

SimpleVoiceRecognitionEngine* SimpleVoiceRecognitionEngine::sharedEngine() {
    std::lock_guard<std::mutex> lock(s_engineMutex);
    if (!s_engine) s_engine = new SimpleVoiceRecognitionEngine();
    return s_engine;
}

bool SimpleVoiceRecognitionEngine::hasInstance() {
    std::lock_guard<std::mutex> lock(s_engineMutex);
    return s_engine != nullptr;
}

void SimpleVoiceRecognitionEngine::destroyInstance() {}

// Clears only the per-path records. Token, language, URLs and time limit live in
// VoiceRecognitionEngine and stay as they are.
void SimpleVoiceRecognitionEngine::resetState() {
    Lock lock(m_vrLock);
    m_vrError.clear();
    m_vrStatus.clear();
    m_vrResult.clear();
}

// A clip that cannot be read gets no request: it is failed at once rather than left under way.
int SimpleVoiceRecognitionEngine::request(const std::string& path) {
    // Under way is recorded before the call, so a report made during it on this thread, possible
    // because the lock is recursive, is not overwritten by -2.
    m_vrStatus[path] = -2;
    int rc = platform_startVR(path.c_str());
    // -1 is the only return code treated as failure here. The empty result replaces any text left
    // from an earlier recognition of the same path.
    if (rc == -1) {
        m_vrStatus[path] = 14;
        m_vrResult[path] = "";
    }
    return rc;
}

// A parked path gets -1 and returns 0 without a request; getVRStatus sends it later. Otherwise the
// return value is that of the request.
int SimpleVoiceRecognitionEngine::startVR(const std::string& path) {
    Lock lock(m_vrLock);
    m_vrError.clear();
    if (!Voice_IsStillSaving(path)) return request(path);
    m_vrStatus[path] = -1;
    return 0;
}

int SimpleVoiceRecognitionEngine::getVRStatus(const std::string& path) {
    int result;
    {
        Lock lock(m_vrLock);
        m_vrError.clear();
        auto it = m_vrStatus.find(path);
        if (it == m_vrStatus.end()) return -3;
        result = it->second;
        // The poll sends the parked request, but result was read before, so this call still
        // returns -1. The next one gives -2, or 14 if the clip was refused, or whatever has been
        // reported by then.
        if (result == -1 && !Voice_IsStillSaving(path)) request(path);
    }
    // Logged after the lock is released, and again on each poll that finds one of these two
    // states.
    if (result == 12 || result == 14) engine::log("getVRResult:%s,%d", path.c_str(), result);
    return result;
}

std::string SimpleVoiceRecognitionEngine::getVRResult(const std::string& path) {
    Lock lock(m_vrLock);
    m_vrError.clear();
    auto it = m_vrResult.find(path);
    std::string text = it == m_vrResult.end() ? std::string() : it->second;
    if (!text.empty()) engine::log("getVRResult:%s,%s", path.c_str(), text.c_str());
    return text;
}

// Dropping the state also drops a parked request, since getVRStatus then answers -3 and sends
// nothing. A request already sent is not cancelled, and its report enters the path again.
int SimpleVoiceRecognitionEngine::removeVR(const std::string& path) {
    Lock lock(m_vrLock);
    m_vrStatus.erase(path);
    m_vrResult.erase(path);
    return 0;
}

// Returns the reports gathered since the last startVR, getVRStatus or getVRResult, as each of
// those empties the text. Read it before polling again.
std::string SimpleVoiceRecognitionEngine::getVRError() {
    Lock lock(m_vrLock);
    return m_vrError;
}

void SimpleVoiceRecognitionEngine::onVRCallback(const std::string& path, int code, const char* text) {
    Lock lock(m_vrLock);
    // Reports are appended, one line each: code 12 with text "hi" adds "Callback:12,vr:hi" and a
    // line end. Successes are gathered as well as failures.
    m_vrError += "Callback:" + std::to_string(code) + ",";
    m_vrError += "vr:";
    m_vrError += orEmpty(text);
    m_vrError += "\r\n";
    m_vrStatus[path] = code;
    m_vrResult[path] = orEmpty(text);
}

void SimpleVoiceRecognitionEngine::setVrTimeLimit(int ms) {
    VoiceRecognitionEngine::sharedEngine()->setVrTimeLimit(ms);
}
int SimpleVoiceRecognitionEngine::getVrTimeLimit() { return VoiceRecognitionEngine::sharedEngine()->getVrTimeLimit(); }
int SimpleVoiceRecognitionEngine::setLang(const char* lan) {
    VoiceRecognitionEngine::sharedEngine()->setLan(orEmpty(lan));
    return 0;
}
void SimpleVoiceRecognitionEngine::setToken(const char* token, long long time) {
    VoiceRecognitionEngine::sharedEngine()->setToken(orEmpty(token), static_cast<uint32_t>(time));
}
std::string SimpleVoiceRecognitionEngine::getToken() { return VoiceRecognitionEngine::sharedEngine()->getToken(); }
void SimpleVoiceRecognitionEngine::setCuid(const char* cuid) {
    VoiceRecognitionEngine::sharedEngine()->setCuid(orEmpty(cuid));
}
std::string SimpleVoiceRecognitionEngine::getCuid() { return VoiceRecognitionEngine::sharedEngine()->getCuid(); }
void SimpleVoiceRecognitionEngine::setClientID(const char* id, const char* secret) {
    VoiceRecognitionEngine::sharedEngine()->setClientID(orEmpty(id), orEmpty(secret));
}
void SimpleVoiceRecognitionEngine::setTokenURL(const char* url) {
    VoiceRecognitionEngine::sharedEngine()->setTokenURL(orEmpty(url));
}
void SimpleVoiceRecognitionEngine::setVrUrl(const char* url) {
    VoiceRecognitionEngine::sharedEngine()->setVrUrl(orEmpty(url));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] reports

void platform_onUpload(const char* path, int status, const char* text) {
    // sharedEngine() creates the engine if needed, so a report may come before any script has used
    // it. A null path is filed under "".
    SimpleSpeechHttpEngine::sharedEngine()->onUpload(orEmpty(path), status, text);
}

void platform_onDownload(const char* path, int status) {
    SimpleSpeechHttpEngine::sharedEngine()->onDownload(orEmpty(path), status);
}

void platform_onVRCallback(const char* path, int code, const char* text) {
    engine::log("OnVRCallback: %s,%d,%s", orEmpty(path), code, orEmpty(text));
    // The text goes on unchanged, even null, because onVRCallback replaces null itself.
    SimpleVoiceRecognitionEngine::sharedEngine()->onVRCallback(orEmpty(path), code, text);
}

// request() calls this with m_vrLock held and reads -1 as an unreadable clip. Calling it directly
// sends a request without recording -2 for the path.
int platform_startVR(const char* path) {
    engine::log("StartVR=%s", orEmpty(path));
    return VoiceRecognitionEngine::sharedEngine()->startVR(orEmpty(path));
}

void platform_setLan(const char* lan) { VoiceRecognitionEngine::sharedEngine()->setLan(orEmpty(lan)); }
int platform_getVrTimeLimit() { return VoiceRecognitionEngine::sharedEngine()->getVrTimeLimit(); }
void platform_setVrTimeLimit(int ms) { VoiceRecognitionEngine::sharedEngine()->setVrTimeLimit(ms); }
// The maps are left alone here; the scripts' records are dropped by
// SimpleVoiceRecognitionEngine::removeVR.
int platform_removeVR(const char*) { return 0; }
int platform_removeAllVR() { return 0; }

void Voice_SetAppId(const char* id) { s_appId = orEmpty(id); }
// The reference is to the static string itself, so a later Voice_SetAppId changes what the holder
// sees. No lock guards it.
const std::string& Voice_GetAppId() { return s_appId; }
