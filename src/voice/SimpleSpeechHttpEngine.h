// SimpleSpeechHttpEngine: per-path upload and download bookkeeping of voice clips. The Java host
// (SpeechHttpEngineJava) moves the bytes and reports the outcome through onUpload / onDownload.
//
// Use:
//   auto* h = SimpleSpeechHttpEngine::sharedEngine();
//   h->upload(clip, "http://files/upload");   // still being saved: parked until saved
//   h->getUploadStatus(clip);                 // 0 parked, 1 running, else the host's report
//   h->getUploadUrl(clip);                    // the host's result text: the clip's address
//   h->download(local, url); h->getDownloadStatus(local);
//
// Upload states: absent reads 0; 0 waiting for the recording to be saved (the first status query
// after the save starts it); 1 started; anything else the host's report or a checkFileExist code
// (-1001..-1005). Download states: 1 started, else the host's report; a cleared download keeps
// its URL, so asking for its status starts it again.
//
// Threads: scripts on the main thread, the host's reports on its own; uploadLock and
// downloadLock guard the maps (held while a transfer is started).
#pragma once
#include <map>
#include <mutex>
#include <string>

#include "base/Ref.h"

typedef struct _object PyObject;

class SimpleSpeechHttpEngine : public engine::Ref {
public:
    static constexpr int kDefaultTimeoutMs = 60000;

    static SimpleSpeechHttpEngine* sharedEngine();
    static bool hasInstance();
    static void destroyInstance();  // does nothing

    void registerCallbackObj(PyObject* obj);

    bool upload(const std::string& path, const std::string& url);
    int uploadEx(const std::string& path, const std::string& url);
    int getUploadStatus(const std::string& path);
    std::string getUploadUrl(const std::string& path);
    void clearUploadStatus(const std::string& path);

    bool download(const std::string& path, const std::string& url);
    int downloadEx(const std::string& path, const std::string& url);
    int getDownloadStatus(const std::string& path);
    void clearDownloadStatus(const std::string& path);

    // The host's reports; status 0 means nothing to report. A null text is "".
    void onUpload(const std::string& path, int status, const char* text);
    void onDownload(const std::string& path, int status);

    void setTimeout(int ms) { m_timeout = ms; }
    int getTimeout() const { return m_timeout; }

    // 0 for a readable regular file of more than 10 bytes; else -1001 (empty path), -1002 (not
    // readable), -1003 (a directory), -1004 (cannot be opened), -1005 (10 bytes or fewer).
    static int checkFileExist(const std::string& path);

    void resetState();  // as new (tests)

private:
    SimpleSpeechHttpEngine() = default;
    int startUpload(const std::string& path, const std::string& url);    // uploadLock held
    int startDownload(const std::string& path, const std::string& url);  // downloadLock held

    PyObject* m_httpCallbackObject = nullptr;
    std::map<std::string, int> m_uploadStatus;
    std::map<std::string, std::string> m_uploadText;
    std::map<std::string, int> m_downloadStatus;
    std::map<std::string, std::string> m_downloadUrl;
    int m_timeout = kDefaultTimeoutMs;
    std::recursive_mutex m_uploadLock, m_downloadLock;
};

// A path is parked while its recording is still being saved (save status 0).
bool Voice_IsStillSaving(const std::string& path);
