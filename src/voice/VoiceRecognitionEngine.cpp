// VoiceRecognitionEngine: token, requests and answers of the speech service.
//
// [SECTION] settings and helpers
// [SECTION] the engine
// [SECTION] requests
// [SECTION] answers
// [SECTION] the token cache
#include "voice/VoiceRecognitionEngine.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/Log.h"
#include "hostcalls/HostCalls.h"
#include "network/HttpClient.h"
#include "platform/FileUtils.h"
#include "voice/AmrClip.h"
#include "voice/SimpleSpeechEngine.h"
#include "voice/SimpleVoiceRecognitionEngine.h"

using engine::network::HttpClient;
using engine::network::HttpRequest;
using engine::network::HttpResponse;

namespace {

// Set by sharedEngine() on first use and cleared by the destructor, so a later sharedEngine()
// builds a new engine instead of returning a dead one.
VoiceRecognitionEngine* s_engine = nullptr;

constexpr const char* kDefaultRecognitionUrl = "https://vop.baidu.com/server_api";
// Has to carry a query already, because requestToken() appends "&client_id=" and the rest straight
// to it. A replacement given by the environment or setTokenURL() needs the same form.
constexpr const char* kDefaultTokenUrl = "https://openapi.baidu.com/oauth/2.0/token?grant_type=client_credentials";
constexpr const char* kDefaultCuid = "4303dcbbde";
constexpr const char* kTokenTag = "requestToken";
constexpr const char* kTokenFile = "Config/vrtoken.ini";

// ---------------------------------------------------------------------------------------------
// [SECTION] settings and helpers

std::string setting(const char* name, const char* fallback) {
    const char* v = getenv(name);
    // A variable that is set but empty counts as unset.
    return v && *v ? std::string(v) : std::string(fallback);
}

bool endsWith(const std::string& s, const char* tail) {
    size_t n = strlen(tail);
    // The size test comes first because s.size() - n would wrap around for a text shorter than the
    // tail.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

std::string Voice_MaskSecret(const std::string& secret) {
    if (secret.empty()) return "(empty)";
    // Two characters show only for secrets longer than 8: nine characters "abcdefghi" give
    // "ab***", while eight or fewer give just "***".
    return secret.substr(0, secret.size() > 8 ? 2 : 0) + "***";
}

std::string Voice_UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned so that c >> 4 stays a valid index into hex for bytes of
    // 0x80 and up. A space (0x20) becomes "%20", and a UTF-8 character is encoded byte by byte.
    for (unsigned char c : text) {
        if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void VoiceRecognitionCallback::onRecognition(const std::string& path, const std::string& text, bool success) {
    engine::log("onRecognition=%s,%s,%d\n", path.c_str(), text.c_str(), success ? 1 : 0);
    platform_onVRCallback(path.c_str(), success ? 12 : 14, text.c_str());
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the engine

VoiceRecognitionEngine* VoiceRecognitionEngine::sharedEngine() {
    if (!s_engine) s_engine = new VoiceRecognitionEngine();
    return s_engine;
}

bool VoiceRecognitionEngine::hasInstance() { return s_engine != nullptr; }

VoiceRecognitionEngine::VoiceRecognitionEngine() { resetState(); }

VoiceRecognitionEngine::~VoiceRecognitionEngine() {
    delete m_callback;
    if (s_engine == this) s_engine = nullptr;
}

// Serves the constructor as well. The order matters at the end: the cached token is read last,
// since it replaces the "no token" state, time and text set above it.
void VoiceRecognitionEngine::resetState() {
    m_recognitionUrl = setting("LIBGAME_VR_URL", kDefaultRecognitionUrl);
    m_tokenUrl = setting("LIBGAME_VR_TOKEN_URL", kDefaultTokenUrl);
    m_clientId = setting("LIBGAME_VR_CLIENT_ID", "");
    m_clientSecret = setting("LIBGAME_VR_CLIENT_SECRET", "");
    m_cuid = getAndroidIdJNI();
    if (m_cuid.empty()) m_cuid = kDefaultCuid;
    // The token state drives startVR(): 1 means no usable token, 2 a token request is under way, 0
    // a token is held whose age still has to be checked.
    m_tokenState = 1;
    m_tokenTime = 432000000u;
    m_token.clear();
    m_requestSeq = 0;
    m_vrTimeLimit = 60;
    m_customVrUrl.clear();
    m_lan = "1537";
    m_pendingPaths.clear();
    setCallback(new VoiceRecognitionCallback());
    getTokenFromFile();
}

void VoiceRecognitionEngine::setCallback(VoiceRecognitionCallback* callback) {
    // Without this test, setting the current callback again would delete it and keep a dangling
    // pointer. Null is accepted; the places that report a result check for it.
    if (callback == m_callback) return;
    delete m_callback;
    m_callback = callback;
}

void VoiceRecognitionEngine::setVrTimeLimit(int ms) {
    // Division drops the fraction, so 7999 is kept as 7 and reads back as 7000 from
    // getVrTimeLimit(). 4200 gives 4, which is raised to 5, as are zero and negative values.
    int s = ms / 1000;
    m_vrTimeLimit = s < 5 ? 5 : s;
}

// The time is on the nowMs() scale. 0 makes the next startVR() fetch a new token, and
// kTokenNeverExpires switches the age check off. The cache file is not written, and paths already
// waiting stay waiting until a token answer arrives.
void VoiceRecognitionEngine::setToken(const std::string& token, uint32_t time) {
    m_token = token;
    m_tokenTime = time;
    m_tokenState = 0;
}

// Leaves the current token and its state alone; the new pair is first used by the next token
// request.
void VoiceRecognitionEngine::setClientID(const std::string& id, const std::string& secret) {
    m_clientId = id;
    m_clientSecret = secret;
    engine::log("VoiceRecognitionEngine::setClientID %s %s", Voice_MaskSecret(id).c_str(),
                Voice_MaskSecret(secret).c_str());
}

uint32_t VoiceRecognitionEngine::nowMs() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits, which wrap about every 49.7 days. Two such times can be subtracted,
    // but comparing them by size says nothing about which is later.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] requests

int VoiceRecognitionEngine::startVR(const std::string& path) {
    engine::log("VoiceRecognitionEngine::startVR=%s", Voice_FileName(path).c_str());
    // A path passes this block only with a usable token. Otherwise it is parked in m_pendingPaths,
    // and onRequestToken() starts it again or reports it as failed. The return values 1 to 4 tell
    // which case parked it.
    if (m_customVrUrl.empty()) {
        if (m_tokenState == 1) {
            addPending(path);
            requestToken();
            engine::log("VoiceRecognitionEngine::startVR 1");
            return 1;
        }
        // One token request serves all waiting paths, so a second one is not sent. Since the paths
        // are a set, starting the same path twice while waiting leads to one recognition.
        if (m_tokenState == 2) {
            addPending(path);
            engine::log("VoiceRecognitionEngine::startVR 2");
            return 2;
        }
        if (m_tokenTime == 0) {
            engine::log("VoiceRecognitionEngine::startVR 3");
            addPending(path);
            requestToken();
            return 3;
        }
        // Unsigned subtraction gives the right age across a wrap of the clock: a token taken at
        // 4294967290 and checked at 5 is 11 ms old.
        uint32_t age = nowMs() - m_tokenTime;
        if (age > kTokenMaxAgeMs && m_tokenTime != kTokenNeverExpires) {
            engine::log("VoiceRecognitionEngine::startVR 4");
            addPending(path);
            requestToken();
            return 4;
        }
    }
    engine::Data data = engine::FileUtils::getInstance()->getDataFromFile(path);
    if (data.empty()) return -1;
    // Runs from 0 to 9998, so the number always prints as exactly four digits. onVRResult() relies
    // on that width when it cuts the prefix off the tag.
    m_requestSeq = (m_requestSeq + 1) % 9999;
    char seq[8];
    snprintf(seq, sizeof seq, "%04d", m_requestSeq);
    // The tag carries the path to the answer: request 7 for "/w/a.clip" is tagged "0007/w/a.clip".
    return startVR(data.data(), data.size(), seq + path);
}

// Sends audio already in memory without looking at the token state. The tag needs four leading
// characters before the path, and its ending selects the audio format. 0 means only that the
// request was handed over; the outcome arrives in onVRResult().
int VoiceRecognitionEngine::startVR(const unsigned char* data, size_t length, const std::string& tag) {
    engine::log("VoiceRecognitionEngine::startVR tag=%s", Voice_FileName(tag).c_str());
    if (!data || length < 1) return -1;
    std::string url = !m_customVrUrl.empty()
                          ? m_customVrUrl
                          : m_recognitionUrl + "?cuid=" + Voice_UrlEncode(m_cuid) +
                                "&token=" + Voice_UrlEncode(m_token) + "&dev_pid=" + Voice_UrlEncode(m_lan);
    auto* req = new HttpRequest();
    req->setUrl(url);
    req->setRequestType(HttpRequest::Type::POST);
    req->setMaxResponseSize(kMaxAnswerBytes);
    retain();  // while the request lives
    // The lambda holds a bare this, so the release() that balances the retain() above has to come
    // last, after the answer is handled.
    req->setResponseCallback([this](HttpClient* c, HttpResponse* r) {
        onVRResult(c, r);
        release();
    });
    HttpClient* client = HttpClient::getInstance();
    // The limit is set on the shared client, not on this request, so it is set again before each
    // send.
    client->setTimeoutForConnect(m_vrTimeLimit);
    if (tag.size() > 4 && endsWith(tag, ".pcm")) {
        req->setHeaders({"Content-Type: audio/pcm; rate=8000"});
        req->setRequestData(reinterpret_cast<const char*>(data), length);
    } else {
        req->setHeaders({"Content-Type: audio/amr; rate=8000"});
        // A plain AMR stream goes out as it is. A scrambled clip is recognised by its own 6-byte
        // mark, which is skipped before the rest is unscrambled.
        if (length >= 6 && memcmp(data, kAmrMagic, 6) == 0) {
            req->setRequestData(reinterpret_cast<const char*>(data), length);
        } else if (length >= 6 && memcmp(data, kClipMagic, 6) == 0) {
            std::vector<unsigned char> plain;
            if (UnscrambleClipData(data + 6, length - 6, plain))
                req->setRequestData(reinterpret_cast<const char*>(plain.data()), plain.size());
        }
    }
    req->setTag(tag);
    client->send(req);
    req->release();
    return 0;
}

void VoiceRecognitionEngine::requestToken() {
    engine::log("VoiceRecognitionEngine::requestToken start");
    // Set before sending, so that starts made from now on only join the waiting paths.
    // onRequestToken() ends this state with 0 on success or 1 on failure.
    m_tokenState = 2;
    auto* req = new HttpRequest();
    req->setUrl(m_tokenUrl + "&client_id=" + Voice_UrlEncode(m_clientId) +
                "&client_secret=" + Voice_UrlEncode(m_clientSecret));
    req->setRequestType(HttpRequest::Type::GET);
    // onRequestToken() accepts only an answer whose request bears this tag.
    req->setTag(kTokenTag);
    req->setMaxResponseSize(kMaxAnswerBytes);
    retain();
    req->setResponseCallback([this](HttpClient* c, HttpResponse* r) {
        onRequestToken(c, r);
        release();
    });
    HttpClient* client = HttpClient::getInstance();
    client->setTimeoutForConnect(m_vrTimeLimit);
    client->send(req);
    req->release();
    engine::log("VoiceRecognitionEngine::requestToken end");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] answers

void VoiceRecognitionEngine::split(const std::string& text, char separator, std::vector<std::string>& out) {
    // Clearing first lets callers reuse one vector in a loop. Empty pieces are kept: "a,,b" gives
    // "a", "" and "b", and an empty text gives one empty piece.
    out.clear();
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Expects flat, compact JSON: the name must match with its quotes and no spaces around it, and the
// value may hold neither a comma nor a colon. From "access_token":"24.abc" the outer quotes are
// cut, leaving 24.abc.
std::string VoiceRecognitionEngine::parseToken(const std::string& text) {
    std::vector<std::string> pieces, parts;
    split(text, ',', pieces);
    for (const std::string& piece : pieces) {
        split(piece, ':', parts);
        if (parts.size() == 2 && parts[0] == "\"access_token\"") {
            const std::string& v = parts[1];
            return v.size() >= 2 ? v.substr(1, v.size() - 2) : std::string();
        }
    }
    return std::string();
}

std::string VoiceRecognitionEngine::parseResult(const std::string& body, int& errorNumber) {
    // Stays -1 on the early returns, which the caller takes as a failure.
    errorNumber = -1;
    size_t a = body.rfind('}');
    if (a == std::string::npos || a < 1) return std::string();
    size_t c = body.rfind(']');
    std::string members, result;
    size_t d = c == std::string::npos ? std::string::npos : body.find("\"result\"");
    // An array that is not the result's, or one after the object's end, leaves the members whole.
    if (c == std::string::npos || c > a || d == std::string::npos || d < 1 || d + 10 > c) {
        members = body.substr(1, a - 1);
    } else {
        // "result" with its quotes is 8 characters, and ":[" makes 10, so the text starts just
        // inside the bracket. For {"err_no":0,"err_msg":"success.","result":["hi"]} the result is
        // "hi" with its quotes, and the members are what stands before and after the array.
        // Cutting it out keeps commas in the recognised text from splitting the members.
        result = body.substr(d + 10, c - (d + 10));
        members = body.substr(1, d - 1) + body.substr(c + 1, a - (c + 1));
    }
    std::vector<std::string> pieces, parts;
    split(members, ',', pieces);
    // Empty pieces count here. In the example above, the comma left before the removed array
    // yields an empty third piece, so the answer passes.
    if (pieces.size() < 3) return std::string();
    std::map<std::string, std::string> kv;
    for (const std::string& piece : pieces) {
        if (piece.empty()) continue;
        split(piece, ':', parts);
        if (parts.size() < 2) continue;  // a member without a value says nothing
        // Only the text up to a second colon is kept as the value, and a repeated name overwrites
        // the earlier one.
        kv[parts[0]] = parts[1];
    }
    auto err = kv.find("\"err_no\"");
    // An answer without this member counts as number 0.
    errorNumber = err == kv.end() ? 0 : atoi(err->second.c_str());
    auto msg = kv.find("\"err_msg\"");
    // The text needs number 0, the exact message and a non-empty array. When one is lacking the
    // text is empty, but errorNumber keeps its value, and the caller judges success by that number
    // alone.
    if (errorNumber == 0 && msg != kv.end() && msg->second == "\"success.\"" && !result.empty()) return result;
    return std::string();
}

void VoiceRecognitionEngine::onRequestToken(HttpClient*, HttpResponse* response) {
    bool accepted = response && response->getHttpRequest() && response->getHttpRequest()->getTag() == kTokenTag &&
                    response->getResponseCode() == 200 && response->isSucceed();
    std::string token;
    if (accepted) {
        const std::vector<char>& d = response->getResponseData();
        std::string body(d.begin(), d.end());
        // Drops the first and last character, the braces, as parseToken() expects.
        if (body.size() >= 2) token = parseToken(body.substr(1, body.size() - 2));
    }
    if (token.empty()) {
        // Back to "no token", so the next startVR() asks again; nothing is retried from here.
        m_tokenState = 1;
        engine::log("VoiceRecognitionEngine::onRequestToken failed, code=%ld",
                    response ? response->getResponseCode() : 0L);
        failPending();
        return;
    }
    // Time and state are set before the loop below, because startVR() checks both and would
    // otherwise park the paths again.
    m_tokenTime = nowMs();
    m_token = token;
    m_tokenState = 0;
    saveTokenToFile();
    std::set<std::string> paths = m_pendingPaths;  // a start may change the set
    for (const std::string& p : paths) {
        // Paths that were sent stay in m_pendingPaths until onVRResult() removes them; only those
        // without readable data are finished here.
        if (startVR(p) == -1) {  // the clip went away meanwhile
            m_pendingPaths.erase(p);
            if (m_callback) m_callback->onRecognition(p, "", false);
        }
    }
}

// Without a token none of the waiting recognitions can be made; each is reported as failed so
// that its script sees a final state instead of a request under way for ever.
void VoiceRecognitionEngine::failPending() {
    std::set<std::string> paths;
    // The set is emptied before reporting, so a path that a callback starts again goes into the
    // fresh set and neither disturbs this loop nor gets lost.
    paths.swap(m_pendingPaths);
    for (const std::string& p : paths)
        if (m_callback) m_callback->onRecognition(p, "", false);
}

void VoiceRecognitionEngine::onVRResult(HttpClient*, HttpResponse* response) {
    std::string path;
    // Tells whether the service's answer was passed on. If not, the block at the end reports a
    // failure, so each call makes one report while a callback is set.
    bool reported = false;
    if (!response) {
        engine::log("onVRResult response err");
    } else {
        HttpRequest* req = response->getHttpRequest();
        const std::string tag = req ? req->getTag() : std::string();
        if (tag.empty()) {
            engine::log("onVRResult tag err=%s", "tagxxx");
        } else if (tag.size() <= 4) {
            engine::log("onVRResult tag err=%s", Voice_FileName(tag).c_str());
        } else {
            // Removes the four-digit request number: "0007/w/a.clip" gives back "/w/a.clip", the
            // name under which the scripts' side knows the recognition.
            path = tag.substr(4);
            const std::string file = Voice_FileName(path);
            if (response->getResponseCode() != 200) {
                engine::log("onVRResult=%s,%ld", file.c_str(), response->getResponseCode());
            } else if (!response->isSucceed()) {
                engine::log("onVRResult=%s,fail", file.c_str());
            } else {
                const std::vector<char>& d = response->getResponseData();
                std::string body(d.begin(), d.end());
                engine::log("onVRResult=%s,%s", file.c_str(), body.c_str());
                int errorNumber = 0;
                std::string text = parseResult(body, errorNumber);
                // The service no longer accepts the token. This recognition is still reported as
                // failed and not sent again; the next startVR() fetches a new token.
                if (errorNumber == 3302) m_tokenState = 1;
                if (m_callback) m_callback->onRecognition(path, text, errorNumber == 0);
                m_pendingPaths.erase(path);
                reported = true;
            }
        }
    }
    if (!reported) {
        if (m_callback) m_callback->onRecognition(path, "", false);
        m_pendingPaths.erase(path);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the token cache

std::string VoiceRecognitionEngine::tokenFilePath() const {
    std::string root = engine::FileUtils::getInstance()->getWritablePath();
    // An empty root is left empty, which gives a relative path rather than one starting at "/".
    if (!root.empty() && root.back() != '/') root += '/';
    return root + kTokenFile;
}

bool VoiceRecognitionEngine::saveTokenToFile() {
    std::string path = tokenFilePath();
    std::string dir = path.substr(0, path.rfind('/'));
    engine::FileUtils::getInstance()->createDirectory(dir);
    // Private to the application: the token is a credential.
    std::string temp = path + ".tmp";
    // The text is written to a neighbouring file and then renamed over the real one, so a failed
    // write leaves the previous token file in place.
    FILE* f = fopen(temp.c_str(), "wb");
    if (!f) {
        engine::log("VoiceRecognitionEngine::saveTokenToFile failed");
        return false;
    }
    // Done before the token is written, so its text never sits in the file under wider
    // permissions. The mode stays with the file through the rename.
    chmod(temp.c_str(), 0600);
    bool ok = fprintf(f, "%lu %s", static_cast<unsigned long>(m_tokenTime), m_token.c_str()) > 0;
    // fprintf may only fill a buffer, so a full disk can first show up when fclose flushes it.
    // fclose stands on the left so that it runs even after a failed write.
    ok = fclose(f) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) remove(temp.c_str());
    engine::log("VoiceRecognitionEngine::saveTokenToFile time=%lu %s", static_cast<unsigned long>(m_tokenTime),
                ok ? "ok" : "failed");
    return ok;
}

bool VoiceRecognitionEngine::getTokenFromFile() {
    std::string text = engine::FileUtils::getInstance()->getStringFromFile(tokenFilePath());
    size_t space = text.find(' ');
    // Needs at least one digit before the space and one character after it: "1700 a" passes, "1700
    // " does not. The members change only after all checks, so false leaves the engine as it was.
    if (space == std::string::npos || space == 0 || space + 1 >= text.size()) return false;
    // strtoull would also accept signs and leading blanks, so only digits are let through.
    for (size_t i = 0; i < space; ++i)
        if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
    unsigned long long t = strtoull(text.substr(0, space).c_str(), nullptr, 10);
    // Also catches numbers too long for strtoull, which returns its largest value for them.
    if (t > 0xFFFFFFFFull) return false;
    m_tokenTime = static_cast<uint32_t>(t);
    m_token = text.substr(space + 1);
    // The age is not checked here; startVR() does that when the token is first needed.
    m_tokenState = 0;
    engine::log("VoiceRecognitionEngine::getTokenFromFile time=%lu", static_cast<unsigned long>(m_tokenTime));
    return true;
}
