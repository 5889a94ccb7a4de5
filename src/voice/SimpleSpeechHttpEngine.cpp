// SimpleSpeechHttpEngine: upload and download states per path, parked paths, host transfers.
//
// [SECTION] uploads
// [SECTION] downloads
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "voice/SimpleSpeechHttpEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "voice/SimpleSpeechEngine.h"
#include "voice/VoiceHost.h"

namespace {

// Created on the first sharedEngine() call and not deleted anywhere here, so a returned pointer
// stays valid. s_engineMutex covers only this pointer; the maps have their own locks.
SimpleSpeechHttpEngine* s_engine = nullptr;
std::mutex s_engineMutex;
using Lock = std::lock_guard<std::recursive_mutex>;

// A download may only write below the writable folder: an absolute path must start with it and
// no path may climb out with "..". Relative paths are taken as they are by the host, i.e. from
// its working folder, so they are refused too.
bool underWritablePath(const std::string& path) {
    // Both sides of the final comparison need the trailing slash: with root "/w/" the path
    // "/w/a.clip" passes, but "/wx/a.clip" does not, although it begins with "/w".
    std::string root = engine::FileUtils::getInstance()->getWritablePath();
    if (path.empty() || root.empty() || path[0] != '/') return false;
    if (root.back() != '/') root += '/';
    // The writable folder may be reached through a symbolic link, so its resolved spelling is
    // accepted as well. realpath returns null when the folder cannot be resolved, and then only
    // the plain spelling counts. The buffer comes from malloc, hence the free.
    char* real = realpath(root.c_str(), nullptr);
    std::string realRoot = real ? std::string(real) + "/" : root;
    free(real);
    size_t pos = 0;
    while ((pos = path.find("..", pos)) != std::string::npos) {
        // Only a whole ".." component is refused. "/w/../x" fails because slashes stand on both
        // sides, while "/w/a..b" goes on, since the dots are part of a name.
        bool startOk = pos == 0 || path[pos - 1] == '/';
        bool endOk = pos + 2 == path.size() || path[pos + 2] == '/';
        if (startOk && endOk) return false;
        pos += 2;
    }
    return path.compare(0, root.size(), root) == 0 || path.compare(0, realRoot.size(), realRoot) == 0;
}

}  // namespace

bool Voice_IsStillSaving(const std::string& path) {
    // Only save status 0 parks a path. An unknown path gives -1 and counts as ready, so clips that
    // were not recorded in this run can be uploaded or recognised too.
    return SimpleSpeechEngine::sharedEngine()->getRecordSave(path) == 0;
}

SimpleSpeechHttpEngine* SimpleSpeechHttpEngine::sharedEngine() {
    std::lock_guard<std::mutex> lock(s_engineMutex);
    if (!s_engine) s_engine = new SimpleSpeechHttpEngine();
    return s_engine;
}

bool SimpleSpeechHttpEngine::hasInstance() {
    std::lock_guard<std::mutex> lock(s_engineMutex);
    return s_engine != nullptr;
}

void SimpleSpeechHttpEngine::destroyInstance() {}

// The new reference is taken before the old one is dropped, so registering the same object again
// cannot free it. The member is switched before Py_XDECREF because that call may run Python code
// that comes back here. Null clears the registration. The caller must hold the GIL, as no lock is
// taken.
void SimpleSpeechHttpEngine::registerCallbackObj(PyObject* obj) {
    Py_XINCREF(obj);
    PyObject* old = m_httpCallbackObject;
    m_httpCallbackObject = obj;
    Py_XDECREF(old);
}

// The two locks are taken one after the other, never together, so no lock order arises between
// uploads and downloads. If a callback object is registered, the caller needs the GIL for the last
// step.
void SimpleSpeechHttpEngine::resetState() {
    {
        Lock lock(m_uploadLock);
        m_uploadStatus.clear();
        m_uploadText.clear();
    }
    {
        Lock lock(m_downloadLock);
        m_downloadStatus.clear();
        m_downloadUrl.clear();
    }
    m_timeout = kDefaultTimeoutMs;
    registerCallbackObj(nullptr);
}

// The tests run from cheap to costly and the first failure decides the code. Nothing is kept open
// or remembered, so the answer holds only for the moment of the call.
int SimpleSpeechHttpEngine::checkFileExist(const std::string& path) {
    if (path.empty()) return -1001;
    const std::string file = Voice_FileName(path);
    if (access(path.c_str(), R_OK) != 0) {
        engine::log("checkFileExist err 0=%s", file.c_str());
        return -1002;
    }
    // access also succeeds on a readable directory, so directories need this test of their own.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        engine::log("checkFileExist err 1=%s", file.c_str());
        return -1003;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        engine::log("checkFileExist err 2=%s", file.c_str());
        return -1004;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    // The smallest accepted file has 11 bytes. A failed ftell returns -1 and ends here as well.
    if (size <= 10) {
        engine::log("checkFileExist err 3=%s", file.c_str());
        return -1005;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] uploads

int SimpleSpeechHttpEngine::startUpload(const std::string& path, const std::string& url) {
    engine::log("platform_upload: %s, %s, %d", path.c_str(), url.c_str(), m_timeout);
    return Voice_GetHost()->upload(path, url, m_timeout);
}

// Unlike uploadEx this does not look at the file first: once the clip is not being saved, the host
// gets the request at once. A parked upload also returns true, although nothing has been sent yet.
bool SimpleSpeechHttpEngine::upload(const std::string& path, const std::string& url) {
    Lock lock(m_uploadLock);
    if (Voice_IsStillSaving(path)) {
        m_uploadStatus[path] = 0;
        m_uploadText[path] = url;
        return true;
    }
    // State and URL are written before the host is called, so a report that arrives during the
    // call on this same thread, which the recursive lock lets in, replaces them and not the
    // reverse.
    m_uploadStatus[path] = 1;
    m_uploadText[path] = url;
    return startUpload(path, url) >= 0;
}

int SimpleSpeechHttpEngine::uploadEx(const std::string& path, const std::string& url) {
    Lock lock(m_uploadLock);
    if (Voice_IsStillSaving(path)) {
        m_uploadStatus[path] = 0;
        m_uploadText[path] = url;
        return 0;
    }
    // A failed check returns before the maps are touched, so the path keeps the state it had, and
    // a path never seen still reads 0.
    int check = checkFileExist(path);
    if (check != 0) return check;
    m_uploadStatus[path] = 1;
    m_uploadText[path] = url;
    return startUpload(path, url);
}

// This poll is what starts a parked upload; no timer or save report does it. Example: upload()
// during saving stores 0, polls return 0 until the save is reported, and the next poll checks the
// file, calls the host and returns 1, or the negative code if the check or the call fails.
int SimpleSpeechHttpEngine::getUploadStatus(const std::string& path) {
    Lock lock(m_uploadLock);
    auto it = m_uploadStatus.find(path);
    if (it == m_uploadStatus.end()) return 0;
    if (it->second != 0) return it->second;
    auto url = m_uploadText.find(path);
    if (Voice_IsStillSaving(path) || url == m_uploadText.end() || url->second.empty()) return 0;
    int code = checkFileExist(path);
    if (code == 0) {
        code = startUpload(path, url->second);
        if (code >= 0) code = 1;
    }
    // The stored code is no longer 0, so later polls return it without starting again. The text is
    // emptied because it held the target URL; getUploadUrl gives "" until onUpload stores the
    // host's text.
    it->second = code;
    url->second.clear();
    return code;
}

std::string SimpleSpeechHttpEngine::getUploadUrl(const std::string& path) {
    Lock lock(m_uploadLock);
    auto it = m_uploadText.find(path);
    return it == m_uploadText.end() ? std::string() : it->second;
}

// Both entries go, so an upload that is still parked will not be started by a later poll.
void SimpleSpeechHttpEngine::clearUploadStatus(const std::string& path) {
    Lock lock(m_uploadLock);
    m_uploadStatus.erase(path);
    m_uploadText.erase(path);
}

void SimpleSpeechHttpEngine::onUpload(const std::string& path, int status, const char* text) {
    // 0 is the parked state. Storing it would make the next getUploadStatus take the host's text
    // for a target URL and upload again.
    if (status == 0) return;
    Lock lock(m_uploadLock);
    m_uploadStatus[path] = status;
    m_uploadText[path] = text ? text : "";
}

// ---------------------------------------------------------------------------------------------
// [SECTION] downloads

int SimpleSpeechHttpEngine::startDownload(const std::string& path, const std::string& url) {
    engine::log("platform_download=%s,%s,%d", path.c_str(), url.c_str(), m_timeout);
    // The check sits here so that it covers both first downloads and the restarts from
    // getDownloadStatus. The host is not called for a refused path.
    if (!underWritablePath(path)) {
        engine::log("download refused, outside the writable folder=%s", path.c_str());
        return -1006;
    }
    return Voice_GetHost()->download(path, url, m_timeout);
}

bool SimpleSpeechHttpEngine::download(const std::string& path, const std::string& url) {
    return downloadEx(path, url) >= 0;
}

// Only -1006 replaces the state 1; after any other return code the path reads 1 until onDownload
// reports.
int SimpleSpeechHttpEngine::downloadEx(const std::string& path, const std::string& url) {
    Lock lock(m_downloadLock);
    m_downloadStatus[path] = 1;
    m_downloadUrl[path] = url;
    int rc = startDownload(path, url);
    // A path the host may not write to cannot be running.
    if (rc == -1006) m_downloadStatus[path] = rc;
    return rc;
}

int SimpleSpeechHttpEngine::getDownloadStatus(const std::string& path) {
    Lock lock(m_downloadLock);
    auto it = m_downloadStatus.find(path);
    // A missing state with a remembered URL restarts the transfer. This call still returns 0; the
    // following one sees the 1 or -1006 stored below. A path without a URL just gives 0.
    if (it != m_downloadStatus.end() && it->second != 0) return it->second;
    engine::log("err getDownloadStatus=%s", Voice_FileName(path).c_str());
    auto url = m_downloadUrl.find(path);
    if (url != m_downloadUrl.end()) {
        int rc = startDownload(path, url->second);
        m_downloadStatus[path] = rc == -1006 ? rc : 1;
    }
    return 0;
}

// The URL stays, in contrast to clearUploadStatus, which is why the next status query downloads
// the file again.
void SimpleSpeechHttpEngine::clearDownloadStatus(const std::string& path) {
    Lock lock(m_downloadLock);
    m_downloadStatus.erase(path);
}

void SimpleSpeechHttpEngine::onDownload(const std::string& path, int status) {
    // A stored 0 would read as a missing state and make the next getDownloadStatus start the
    // transfer anew.
    if (status == 0) return;
    Lock lock(m_downloadLock);
    m_downloadStatus[path] = status;
}
