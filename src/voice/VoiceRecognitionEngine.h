// VoiceRecognitionEngine: the client of the cloud speech service (an OAuth client-credentials
// token endpoint and a recognition endpoint that takes the raw audio as the request body), on the
// engine's HTTP client. SimpleVoiceRecognitionEngine (SimpleVoiceRecognitionEngine.h) is the
// scripts' side; results reach it through the VoiceRecognitionCallback.
//
// Use (main thread):
//   auto* vr = VoiceRecognitionEngine::sharedEngine();
//   vr->startVR("/w/voice/1.clip");   // 0 sent; 1-4 waiting for a token (requested); -1 no clip
//   ... the HTTP completion calls callback->onRecognition(path, text, success)
//
// Requests: POST recognitionUrl?cuid=..&token=..&dev_pid=lan with "Content-Type: audio/amr;
// rate=8000" (a clip is unscrambled to its AMR stream first) or, for a ".pcm" path,
// "audio/pcm; rate=8000". With a custom URL set, requests go to exactly that address and no token
// is used. The token comes from tokenUrl&client_id=..&client_secret=.., is cached in
// "Config/vrtoken.ini" under the writable folder ("<time> <token>", milliseconds modulo 2^32,
// file mode 0600) and renewed after 23 days or when the service says it is no longer valid (3302).
//
// Settings: the client id and secret, the service addresses and the token are configuration,
// never in the code: the environment (LIBGAME_VR_CLIENT_ID, LIBGAME_VR_CLIENT_SECRET,
// LIBGAME_VR_URL, LIBGAME_VR_TOKEN_URL) gives the defaults, the setters (ESpeech SetClientID,
// SetTokenURL, SetVRURL, SetToken) change them. None of them is written to a log: secrets show
// masked (maskSecret). Values put into a request address are percent-encoded.
//
// Limits: main thread only (its HTTP completions arrive there); it takes no lock.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/Ref.h"

namespace engine::network {
class HttpClient;
class HttpResponse;
}  // namespace engine::network

// Receives every recognition result.
class VoiceRecognitionCallback {
public:
    virtual ~VoiceRecognitionCallback() = default;
    // The default forwards to the scripts' bookkeeping: state 12 (success) or 14 with the text.
    virtual void onRecognition(const std::string& path, const std::string& text, bool success);
};

class VoiceRecognitionEngine : public engine::Ref {
public:
    static constexpr uint32_t kTokenMaxAgeMs = 1987199999u;  // 23 days
    static constexpr uint32_t kTokenNeverExpires = 0xFFFFFFFFu;
    static constexpr size_t kMaxAnswerBytes = 256u << 10;  // recognition and token answers

    static VoiceRecognitionEngine* sharedEngine();
    static bool hasInstance();

    int startVR(const std::string& path);
    int startVR(const unsigned char* data, size_t length, const std::string& tag);
    void requestToken();
    void onRequestToken(engine::network::HttpClient* client, engine::network::HttpResponse* response);
    void onVRResult(engine::network::HttpClient* client, engine::network::HttpResponse* response);

    // The token from the token answer without its braces; "" when there is none.
    static std::string parseToken(const std::string& text);
    // The recognised text of a recognition answer (its result array's inside, quotes included)
    // and the service's error number (-1 when the answer cannot be read).
    static std::string parseResult(const std::string& text, int& errorNumber);
    static void split(const std::string& text, char separator, std::vector<std::string>& out);

    bool saveTokenToFile();
    bool getTokenFromFile();
    std::string tokenFilePath() const;

    void setCallback(VoiceRecognitionCallback* callback);  // owned; the previous one is deleted
    VoiceRecognitionCallback* getCallback() const { return m_callback; }

    void setLan(const std::string& lan) { m_lan = lan; }
    const std::string& getLan() const { return m_lan; }
    void setVrTimeLimit(int ms);  // whole seconds, at least 5
    int getVrTimeLimit() const { return m_vrTimeLimit * 1000; }
    void setVrUrl(const std::string& url) { m_customVrUrl = url; }
    void setCuid(const std::string& cuid) { m_cuid = cuid; }
    const std::string& getCuid() const { return m_cuid; }
    void setToken(const std::string& token, uint32_t time);  // also marks it valid
    const std::string& getToken() const { return m_token; }
    void setTokenURL(const std::string& url) { m_tokenUrl = url; }
    void setRecognitionURL(const std::string& url) { m_recognitionUrl = url; }
    void setClientID(const std::string& id, const std::string& secret);

    int getTokenState() const { return m_tokenState; }
    uint32_t getTokenTime() const { return m_tokenTime; }
    const std::set<std::string>& getPendingPaths() const { return m_pendingPaths; }

    // Back to the values of a new engine, settings read again from the environment (tests).
    void resetState();

    static uint32_t nowMs();  // milliseconds of the epoch modulo 2^32

private:
    VoiceRecognitionEngine();
    ~VoiceRecognitionEngine() override;
    void addPending(const std::string& path) { m_pendingPaths.insert(path); }
    void failPending();

    std::string m_recognitionUrl;
    std::string m_cuid;
    int m_tokenState = 1;
    uint32_t m_tokenTime = 432000000u;
    std::string m_token;
    std::string m_tokenUrl;
    std::string m_clientId;
    std::string m_clientSecret;
    int m_requestSeq = 0;
    int m_vrTimeLimit = 60;
    std::string m_customVrUrl;
    std::string m_lan = "1537";
    std::set<std::string> m_pendingPaths;
    VoiceRecognitionCallback* m_callback = nullptr;
};

// "ab***" for a secret in a log line ("(empty)" for none).
std::string Voice_MaskSecret(const std::string& secret);
// A text percent-encoded for a URL's query (unreserved characters stay).
std::string Voice_UrlEncode(const std::string& text);
