// SimpleSpeechEngine: record and playback states, level meter, record time.
//
// [SECTION] the singleton
// [SECTION] recording
// [SECTION] playback
// [SECTION] level meter and record time
// [SECTION] the rest
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "voice/SimpleSpeechEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/Log.h"
#include "hostcalls/VoiceHostCalls.h"
#include "voice/VoiceHost.h"

namespace {

// Keeps the state of one recording or one playback at a time and passes the actual audio work to a
// replaceable VoiceHost. Start and end calls move the file names and the status, call the host and
// undo the state when it refuses. The host side reports back through onRecordCallback,
// onPlayCallback and onRecordSave, whose effects callers poll with the getters. In the status, 1
// stands for recording, 3 for a recording ended, 4 for playing, 6 for a playback ended and 0 for
// idle or a failed host call. The members are guarded by the recursive m_lock, since public
// methods call one another while holding it.
SimpleSpeechEngine* s_engine = nullptr;
// Guards only the creation and the test of the shared pointer; the engine's own state has its
// separate m_lock.
std::mutex s_engineMutex;
HostVoiceCalls s_hostCalls;
VoiceHost* s_host = &s_hostCalls;

using Lock = std::lock_guard<std::recursive_mutex>;

// Deletes the playable file beside a clip, so "/w/voice/1.clip" loses "/w/voice/1.clip.wav" and
// the clip itself stays. Without the empty check a blank name would delete a file called ".wav" in
// the working directory. A file that is already gone is no error, so calling this twice for one
// clip does no harm.
void removeWav(const std::string& clip) {
    if (!clip.empty()) std::remove((clip + ".wav").c_str());
}

}  // namespace

VoiceHost* Voice_GetHost() { return s_host; }
// Null puts the built-in host back, so Voice_GetHost never returns null. The pointer is not owned:
// a host set here must outlive its use.
void Voice_SetHost(VoiceHost* host) { s_host = host ? host : &s_hostCalls; }

// The built-in host hands each call to its JNI function and returns the result unchanged; the
// engine reads 0 as success for starting and ending.
int HostVoiceCalls::startRecord(const std::string& p) { return speechStartRecordJNI(p); }
int HostVoiceCalls::endRecord(int save) { return speechEndRecordJNI(save); }
int HostVoiceCalls::startPlay(const std::string& p) { return speechStartPlayJNI(p); }
int HostVoiceCalls::endPlay() { return speechEndPlayJNI(); }
int HostVoiceCalls::requestRecordPermission() { return speechRequestRecordPermissionJNI(); }
void HostVoiceCalls::setPlayVolume(float v) { speechSetPlayVolumeJNI(v); }
float HostVoiceCalls::getPlayVolume() { return speechGetPlayVolumeJNI(); }
int HostVoiceCalls::getRecordTimeLimit() { return speechGetRecordTimeLimitJNI(); }
void HostVoiceCalls::setRecordTimeLimit(int limit) { speechSetRecordTimeLimitJNI(limit); }
int HostVoiceCalls::upload(const std::string& path, const std::string& url, int timeoutMs) {
    return speechUploadJNI(path, url, timeoutMs);
}
int HostVoiceCalls::download(const std::string& path, const std::string& url, int timeoutMs) {
    return speechDownloadJNI(path, url, timeoutMs);
}

// Gives the part after the last slash, so "/w/voice/1.clip" becomes "1.clip". A path without a
// slash comes back whole and one ending in a slash gives an empty string. The engine uses it to
// keep directories out of the log.
std::string Voice_FileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the singleton

SimpleSpeechEngine* SimpleSpeechEngine::sharedEngine() {
    std::lock_guard<std::mutex> lock(s_engineMutex);
    // Testing and creating under one lock keeps two first callers from building two engines.
    if (!s_engine) {
        // Clip masks come from lrand48; seed it once for the process.
        srand48(static_cast<long>(time(nullptr)) ^ (static_cast<long>(getpid()) << 16));
        s_engine = new SimpleSpeechEngine();
    }
    return s_engine;
}

// Lets a caller ask for the engine without creating it, which sharedEngine would do.
bool SimpleSpeechEngine::hasInstance() {
    std::lock_guard<std::mutex> lock(s_engineMutex);
    return s_engine != nullptr;
}

void SimpleSpeechEngine::destroyInstance() {}

SimpleSpeechEngine::SimpleSpeechEngine() = default;

SimpleSpeechEngine::~SimpleSpeechEngine() {
    m_speechStatus = STATUS_IDLE;
    Py_XDECREF(m_callbackObject);
    if (s_engine == this) s_engine = nullptr;
}

void SimpleSpeechEngine::resetState() {
    Lock lock(m_lock);
    m_lastRecordFile.clear();
    m_recordingFile.clear();
    m_lastPlayFile.clear();
    m_playingFile.clear();
    m_speechStatus = STATUS_IDLE;
    if (m_callbackObject) {
        PyObject* old = m_callbackObject;
        m_callbackObject = nullptr;
        Py_DECREF(old);
    }
    m_errorCode = 0;
    m_recordPermission = 0;
    m_recordSaveStatus.clear();
    resetCounters();
}

void SimpleSpeechEngine::registerCallbackObj(PyObject* obj) {
    Lock lock(m_lock);
    // The new reference is taken before the old one is dropped, so registering the same object
    // again cannot free it in between. Null leaves no object registered. The caller must hold the
    // interpreter lock.
    Py_XINCREF(obj);
    PyObject* old = m_callbackObject;
    m_callbackObject = obj;
    Py_XDECREF(old);
}

// Takes no lock itself; its callers already hold m_lock.
void SimpleSpeechEngine::resetCounters() {
    m_recordTime = 0;
    m_volumeCount = 0;
    for (float& v : m_volumeLevels) v = 0;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] recording

// The common body of startRecord and startRecordEx: the host's result (0 when recording started).
int SimpleSpeechEngine::startRecordImpl(const std::string& path, const char* name, bool& started) {
    Lock lock(m_lock);
    VoiceHost* host = Voice_GetHost();
    started = false;
    m_recordSaveStatus[path] = 0;
    requestRecordPermission();  // the answer does not hold the start back
    const std::string file = Voice_FileName(path);
    engine::log("%s=%s", name, file.c_str());
    if (!isRecording() && !isPlaying()) {
        m_errorCode = 0;
        resetCounters();
        m_speechStatus = STATUS_RECORDING;
        m_recordingFile = path;
        m_errorCode = host->startRecord(path);
        if (m_errorCode != 0) {
            m_speechStatus = STATUS_IDLE;
            m_recordingFile.clear();
            engine::log("%s 0 error=%d", name, m_errorCode);
        }
    } else if (isRecording()) {
        m_lastRecordFile = m_recordingFile;
        m_recordingFile.clear();
        m_speechStatus = STATUS_RECORDING;
        m_errorCode = host->endRecord(1);  // the running recording is saved as it stands
        if (m_errorCode != 0) {
            m_speechStatus = STATUS_IDLE;
            engine::log("%s end error=%d", name, m_errorCode);
            return m_errorCode;
        }
        m_errorCode = 0;
        resetCounters();
        m_errorCode = host->startRecord(path);
        if (m_errorCode != 0) {
            m_speechStatus = STATUS_IDLE;
            engine::log("%s 1 error=%d", name, m_errorCode);
        } else {
            m_recordingFile = path;
        }
    } else {
        m_lastPlayFile = m_playingFile;
        m_playingFile.clear();
        m_speechStatus = STATUS_RECORDING;
        m_errorCode = host->endPlay();
        if (m_errorCode != 0) {
            m_speechStatus = STATUS_IDLE;
            engine::log("%s endPlay error=%d", name, m_errorCode);
            return m_errorCode;
        }
        removeWav(m_lastPlayFile);
        m_errorCode = 0;
        resetCounters();
        m_errorCode = host->startRecord(path);
        if (m_errorCode != 0) {
            m_speechStatus = STATUS_IDLE;
            engine::log("%s 2 error=%d", name, m_errorCode);
        } else {
            m_recordingFile = path;
        }
    }
    engine::log("%s end", name);
    started = m_errorCode == 0;
    return m_errorCode;
}

bool SimpleSpeechEngine::startRecord(const std::string& path) {
    bool started = false;
    startRecordImpl(path, "startRecord", started);
    return started;
}

int SimpleSpeechEngine::startRecordEx(const std::string& path) {
    bool started = false;
    return startRecordImpl(path, "startRecordEx", started);
}

// The common body of endRecord and endRecordEx; answers the Ex code.
int SimpleSpeechEngine::endRecordImpl(bool save, const char* name, bool ex) {
    Lock lock(m_lock);
    VoiceHost* host = Voice_GetHost();
    engine::log("%s start=%d", name, save ? 1 : 0);
    int rc = 0;
    if (isRecording() && save) {
        m_lastRecordFile = m_recordingFile;
        m_recordingFile.clear();
        m_speechStatus = STATUS_RECORD_ENDED;
        // The host saves into this file; an earlier clip of the same name must not be appended to.
        if (FILE* f = fopen(m_lastRecordFile.c_str(), "wb")) fclose(f);
        m_errorCode = host->endRecord(1);
        if (m_errorCode != 0) {
            m_speechStatus = STATUS_IDLE;
            engine::log("%s error=%d\n", name, m_errorCode);
        }
        rc = m_errorCode;
    } else if (isRecording()) {
        int r = host->endRecord(0);
        m_lastRecordFile = m_recordingFile;
        m_recordingFile.clear();
        m_speechStatus = STATUS_RECORD_ENDED;
        rc = ex ? r : 0;
    } else if (isPlaying()) {
        engine::log("error=endRecord is playing");
        endPlayImpl();
        rc = -2;
    }
    engine::log("%s end", name);
    return rc;
}

bool SimpleSpeechEngine::endRecord(bool save) { return endRecordImpl(save, "endRecord", false) == 0; }
int SimpleSpeechEngine::endRecordEx(bool save) { return endRecordImpl(save, "endRecordEx", true); }

// ---------------------------------------------------------------------------------------------
// [SECTION] playback

int SimpleSpeechEngine::startPlayImpl(const std::string& path, const char* name) {
    Lock lock(m_lock);
    VoiceHost* host = Voice_GetHost();
    const std::string file = Voice_FileName(path);
    struct stat st;
    if (path.empty() || access(path.c_str(), R_OK) != 0) {
        engine::log("%s err 0=%s", name, file.c_str());
        return -2;
    }
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        engine::log("%s err 1=%s", name, file.c_str());
        return -3;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        engine::log("%s err 2=%s", name, file.c_str());
        return -4;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    if (size <= 10) {
        engine::log("%s err 3=%s", name, file.c_str());
        return -5;
    }
    m_errorCode = 0;
    engine::log("%s=%s", name, file.c_str());
    int rc;
    if (isRecording()) {
        rc = -1;
    } else if (isPlaying()) {
        m_lastPlayFile = m_playingFile;
        m_playingFile.clear();
        m_speechStatus = STATUS_PLAYING;
        m_errorCode = host->endPlay();
        if (m_errorCode != 0) {
            m_speechStatus = STATUS_IDLE;
            engine::log("%s endPlay error=%d", name, m_errorCode);
        } else {
            removeWav(m_lastPlayFile);
            m_errorCode = host->startPlay(path);
            if (m_errorCode != 0) {
                m_speechStatus = STATUS_IDLE;
                engine::log("%s 2 error=%d", name, m_errorCode);
            } else {
                m_playingFile = path;
            }
        }
        rc = m_errorCode;
    } else {
        m_speechStatus = STATUS_PLAYING;
        m_playingFile = path;
        m_errorCode = host->startPlay(path);
        if (m_errorCode != 0) {
            m_speechStatus = STATUS_IDLE;
            m_playingFile.clear();
            engine::log("%s 0 error=%d", name, m_errorCode);
        }
        rc = m_errorCode;
    }
    engine::log("%s end", name);
    return rc;
}

bool SimpleSpeechEngine::startPlay(const std::string& path) { return startPlayImpl(path, "startPlay") == 0; }
int SimpleSpeechEngine::startPlayEx(const std::string& path) { return startPlayImpl(path, "startPlayEx"); }

int SimpleSpeechEngine::endPlayImpl() {
    Lock lock(m_lock);
    engine::log("endPlay");
    int rc = 0;
    if (isPlaying()) {
        m_lastPlayFile = m_playingFile;
        m_playingFile.clear();
        m_speechStatus = STATUS_PLAY_ENDED;
        m_errorCode = Voice_GetHost()->endPlay();
        if (m_errorCode != 0) {
            m_speechStatus = STATUS_IDLE;
            engine::log("endPlay error=%d", m_errorCode);
            rc = m_errorCode;
        } else {
            removeWav(m_lastPlayFile);
        }
    }
    engine::log("endPlay end");
    return rc;
}

bool SimpleSpeechEngine::endPlay() { return endPlayImpl() == 0; }
int SimpleSpeechEngine::endPlayEx() { return endPlayImpl(); }

void SimpleSpeechEngine::onPlayCallback(int code) {
    if (code != -1) return;
    Lock lock(m_lock);
    if (!m_playingFile.empty()) {
        engine::log("onPlayCallback=%s", Voice_FileName(m_playingFile).c_str());
        m_lastPlayFile = m_playingFile;
        m_playingFile.clear();
        if (m_speechStatus == STATUS_PLAYING) m_speechStatus = STATUS_PLAY_ENDED;
        removeWav(m_lastPlayFile);
    } else if (m_lastPlayFile.empty()) {
        engine::log("onPlayCallback 3");
        if (m_speechStatus == STATUS_PLAYING) m_speechStatus = STATUS_PLAY_ENDED;
    } else {
        engine::log("onPlayCallback 2=%s", Voice_FileName(m_lastPlayFile).c_str());
        if (m_speechStatus == STATUS_PLAYING) m_speechStatus = STATUS_PLAY_ENDED;
        removeWav(m_lastPlayFile);
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] level meter and record time

void SimpleSpeechEngine::onRecordCallback(const void* data, int byteCount, const void* format, int formatBytes) {
    if (!data || byteCount <= 0) return;
    // These defaults, 8000 Hz mono with 16 bits, apply when no description is given or it is
    // shorter than 40 bytes.
    double rate = 8000;
    uint32_t channels = 1, bits = 16;
    if (format && formatBytes >= 40) {
        const unsigned char* f = static_cast<const unsigned char*>(format);
        // The description is read by byte offset: a double rate at 0, channels at 28 and bits at
        // 32. memcpy is used because the buffer need not be aligned for these types.
        memcpy(&rate, f, sizeof rate);
        memcpy(&channels, f + 28, sizeof channels);
        memcpy(&bits, f + 32, sizeof bits);
    }
    const unsigned char* p = static_cast<const unsigned char*>(data);
    bool haveLevel = false;
    double level = 0;
    if (bits == 8) {
        double sum = 0;
        // Averages the low seven bits as a share of 128, so 0x80 counts 1/128 and 0xFF counts 1.
        for (int i = 0; i < byteCount; ++i) sum += ((p[i] & 0x7F) + 1) / 128.0;
        level = sum / byteCount;
        haveLevel = true;
    } else if (bits == 16) {
        double sum = 0;
        // Stops before an odd last byte, which is half a sample and has no partner.
        for (int i = 0; i + 1 < byteCount; i += 2) {
            int s = static_cast<int16_t>(p[i] | (p[i + 1] << 8));
            // Non-negative samples are raised by one so that log never sees 0: silence gives
            // log(1) = 0, and -32768 and 32767 both give 32768.
            double v = s < 0 ? -static_cast<double>(s) : s + 1.0;
            sum += std::log(v);
        }
        // There are byteCount / 2 samples, so this is a tenth of the mean natural logarithm. A
        // block of samples all at 1000 gives 0.1 * ln(1001), about 0.69, and full scale about
        // 1.04.
        level = 0.1 * (2.0 / byteCount) * sum;
        haveLevel = true;
    }
    // The sums above use only the block and local values, so the lock is taken just for the
    // members.
    Lock lock(m_lock);
    // A description with no rate, channels or bits describes no audio time.
    if (std::isfinite(rate) && rate > 0 && channels > 0 && bits > 0) {
        // Milliseconds are bits divided by bits per second, times 1000, with 8 * 1000 folded into
        // 8000. At the defaults 320 bytes give 320 * 8000 / 8000 / 1 / 16 = 20 ms.
        double ms = byteCount * 8000.0 / rate / channels / bits;
        // The bound keeps the int total from overflowing; a block that would pass it is left out.
        // Each block's fraction is cut off, so 100 bytes at the defaults, 6.25 ms, add 6.
        if (ms < 2147483647.0 - m_recordTime) m_recordTime += static_cast<int>(ms);
    }
    // Depths other than 8 and 16 bits add record time but no level, so the meter keeps its earlier
    // values.
    if (haveLevel) addVolume(static_cast<float>(level));
}

// Maps the raw level through three straight pieces that meet at 0.4 (0.2) and 0.8 (0.9), which
// spreads the middle range. A level of 0.69 becomes 0.2 + 0.29 * 1.75, about 0.71. Nothing is
// capped, so a full-scale level of 1.04 gives about 1.02.
void SimpleSpeechEngine::addVolume(float level) {
    float y;
    if (level < 0.4f) y = level * 0.5f;
    else if (level < 0.8f) y = 0.2f + (level - 0.4f) * 1.75f;
    else y = 0.9f + (level - 0.8f) * 0.5f;
    if (m_volumeCount == kVolumeSlots) {
        // A full window drops its oldest value by shifting. This keeps the array in time order,
        // which getRecordVolume relies on when it takes the last entry as the newest.
        memmove(m_volumeLevels, m_volumeLevels + 1, sizeof(float) * (kVolumeSlots - 1));
        --m_volumeCount;
    }
    m_volumeLevels[m_volumeCount++] = y;
}

int SimpleSpeechEngine::getRecordVolume() const {
    Lock lock(m_lock);
    const int n = m_volumeCount;
    const float* v = m_volumeLevels;
    if (n == 0) return 0;
    if (n == 1) return static_cast<int>(v[0] * 100);
    float last = v[n - 1];
    if (!(v[n - 2] > 0)) return static_cast<int>(last * 100);
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (v[i] >= v[k]) k = i;  // the latest of equal peaks
    float w = static_cast<float>(n - k) / n;
    return static_cast<int>((w * last + (1 - w) * v[k]) * 100);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] the rest

int SimpleSpeechEngine::getSpeechStatus() const {
    Lock lock(m_lock);
    return m_speechStatus;
}
int SimpleSpeechEngine::getRecordTime() const {
    Lock lock(m_lock);
    return m_recordTime;
}
int SimpleSpeechEngine::getErrorCode() const {
    Lock lock(m_lock);
    return m_errorCode;
}
int SimpleSpeechEngine::getVolumeCount() const {
    Lock lock(m_lock);
    return m_volumeCount;
}
std::string SimpleSpeechEngine::getRecordingFile() const {
    Lock lock(m_lock);
    return m_recordingFile;
}
std::string SimpleSpeechEngine::getPlayingFile() const {
    Lock lock(m_lock);
    return m_playingFile;
}
std::string SimpleSpeechEngine::getLastRecordFile() const {
    Lock lock(m_lock);
    return m_lastRecordFile;
}
std::string SimpleSpeechEngine::getLastPlayFile() const {
    Lock lock(m_lock);
    return m_lastPlayFile;
}

void SimpleSpeechEngine::setPlayVolume(float volume) {
    if (!(volume >= 0)) volume = 0;  // NaN too
    if (volume > 10) volume = 10;
    Lock lock(m_lock);
    Voice_GetHost()->setPlayVolume(volume);
}

float SimpleSpeechEngine::getPlayVolume() {
    Lock lock(m_lock);
    return Voice_GetHost()->getPlayVolume();
}
int SimpleSpeechEngine::getRecordTimeLimit() {
    Lock lock(m_lock);
    return Voice_GetHost()->getRecordTimeLimit();
}
void SimpleSpeechEngine::setRecordTimeLimit(int limit) {
    Lock lock(m_lock);
    Voice_GetHost()->setRecordTimeLimit(limit);
}

// -1 means the path is unknown, 0 that a recording was asked for and 1 that onRecordSave reported
// it. The path must be the very string given to startRecord, as it is the map's key.
int SimpleSpeechEngine::getRecordSave(const std::string& path) const {
    Lock lock(m_lock);
    auto it = m_recordSaveStatus.find(path);
    return it == m_recordSaveStatus.end() ? -1 : it->second;
}

void SimpleSpeechEngine::onRecordSave(const std::string& path) {
    Lock lock(m_lock);
    m_recordSaveStatus[path] = 1;
}

// Returns the host's answer as it came but stores it translated: 0 becomes 3, 1 and 2 are kept,
// and other values leave the stored status alone.
int SimpleSpeechEngine::requestRecordPermission() {
    Lock lock(m_lock);
    int r = Voice_GetHost()->requestRecordPermission();
    if (r == 0) m_recordPermission = 3;
    else if (r == 1 || r == 2) m_recordPermission = r;
    return r;
}

void SimpleSpeechEngine::onRequestRecordPermission(int answer) {
    Lock lock(m_lock);
    // The later answer replaces the stored value: 1 stays 1 and everything else counts as 2.
    m_recordPermission = answer == 1 ? 1 : 2;
}

int SimpleSpeechEngine::getRecordPermissionStatus() const {
    Lock lock(m_lock);
    return m_recordPermission;
}
