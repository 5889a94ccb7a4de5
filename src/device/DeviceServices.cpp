// DeviceServices: see DeviceServices.h.
//
// [SECTION] information
// [SECTION] time
// [SECTION] paths and files
// [SECTION] user interface
// [SECTION] identity and notifications
// [SECTION] SDK
// [SECTION] downloads
// [SECTION] helpers
#include "device/DeviceServices.h"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/Director.h"
#include "base/Log.h"
#include "hostcalls/HostCalls.h"
#include "net/Socket.h"
#include "pack/PackHash.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "renderer/TextureCache.h"

using engine::Director;
using engine::FileUtils;

namespace {

// Module state; the hero path is also read on the texture loader's completion path.
std::mutex s_stateLock;
// Guarded by s_stateLock. While it is empty, AddAImageDownload marks no path as a hero image.
std::string g_sHeroResPath;
// Guarded by s_stateLock. Empty means not known yet, which makes GetLocalIP ask the socket layer.
std::string g_LocalIPAddress;
std::string s_exePath;
const bool g_bIsIpad = false, g_bIsIphone5 = false;

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] information

std::string GetPlatform() {
    std::string model = getDeviceModelJNI();
    return model.empty() ? "Android Device" : model;
}
std::string GetSysVersion() { return getSysVersionJNI(); }
// The two Chinese scripts stay whole because cutting them would turn both into "zh". Anything else
// is cut, so "en-US" gives "en"; an empty answer stays empty, since substr at position 0 is valid
// there.
std::string GetSysLanguage() {
    std::string lang = getCurrentLanguageJNI();
    if (lang == "zh-Hans" || lang == "zh-Hant") return lang;
    return lang.substr(0, 2);
}
std::string GetAppName() { return getProjectStringJNI(0); }
std::string GetAppVersion() { return getVersionJNI(); }
std::string GetBundleIdentifier() { return getPackageNameJNI(); }
bool AndroidIsTablet() { return isTabletJNI(); }
bool GetIsIpad() { return g_bIsIpad; }
bool GetIsIphone5() { return g_bIsIphone5; }
std::string GetAndroidID() { return getAndroidIdJNI(); }
std::string GetDeviceID() { return getDeviceIdJNI(); }
std::string GetIMSI() { return getImsiJNI(); }
std::string GetIdentifierForVendor() { return getVendorJNI(); }
std::string GetIDFA() { return std::string(); }
uint32_t GetAvailableMemory() { return getAvailMemoryJNI(); }
uint32_t GetUsedMemory() { return getUsedMemoryJNI(); }
bool IsEnableInternet() { return isEnableInternetJNI(); }
bool IsEnableWIFI() { return isEnableWIFIJNI(); }
int GetNetworkType() { return getNetworkTypeJNI(); }

// Checks the cache under the lock, asks with the lock released, then takes the lock again to store
// and return the address.
std::string GetLocalIP() {
    {
        std::lock_guard<std::mutex> lock(s_stateLock);
        if (!g_LocalIPAddress.empty()) return g_LocalIPAddress;
    }
    // Asked outside the lock: the source calls the host.
    std::string answer = NET_GetIPAddress();
    std::lock_guard<std::mutex> lock(s_stateLock);
    // Another thread may have stored an address while this one was asking. The first stored
    // address wins, so both callers get the same text.
    if (g_LocalIPAddress.empty()) g_LocalIPAddress = answer;
    return g_LocalIPAddress;
}

void ResetLocalIP() {
    std::lock_guard<std::mutex> lock(s_stateLock);
    g_LocalIPAddress.clear();
}

std::string GetMAC() { return NET_GetMACAddress(); }
std::string GetHostByName(const std::string& name) { return NET_GetHostByName(name, std::string()); }
std::string GetProcessNames() { return getProcessNamesJNI(); }
bool IsAppRunning(const std::string& package) { return isAppRunningJNI(package); }
bool IsAppInstalled(const std::string& package) { return checkIsAppInstalledJNI(package); }

bool GetTextSize(const char* text, const char* fontName, int fontSize, float& width, float& height) {
    // Cleared before any check, so each failing path leaves (0, 0) for the caller.
    width = height = 0;
    if (!text) return false;
    // With no director yet the scale is 1, and the font size goes to the host unchanged.
    float scale = Director::hasInstance() ? Director::getInstance()->getContentScaleFactor() : 1.0f;
    int w = 0, h = 0;
    // The scaled size is truncated: size 15 at scale 1.5 is 22.5 and is sent as 22. The measured
    // result is not divided by the scale again, so it belongs to the scaled font.
    if (!getTextSizeJNI(text, fontName ? fontName : "", static_cast<int>(fontSize * scale), w, h)) return false;
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] time

uint32_t GetElapsedTime() { return getElapsedTimeJNI(); }
double GetTimeIntervalSince1970() { return getTimeIntervalSince1970JNI(); }
// Computed in 64 bits and then cut to the low 32, so 5 s and 250,000 µs give 5250. The value wraps
// about every 49.7 days; unsigned subtraction of two readings stays right across one wrap. It
// follows the wall clock, so a clock change moves it.
uint32_t GetMilliseconds() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] paths and files

std::string GetScriptPath() { return FileUtils::getInstance()->getScriptPath(); }
std::string GetHomeDirectory() { return FileUtils::getInstance()->getHomeDirectory(); }
// Returns a copy made under the lock, so a later SetExePath cannot change the text the caller
// holds.
std::string GetExePath() {
    std::lock_guard<std::mutex> lock(s_stateLock);
    return s_exePath;
}
void SetExePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(s_stateLock);
    s_exePath = path;
}
std::string GetAppWorkPath() { return FileUtils::getInstance()->getAppWorkPath(); }
bool FileExist(const std::string& path) { return FileUtils::getInstance()->isFileExist(path); }
bool FileExistA(const std::string& path) { return FileUtils::getInstance()->isFileExistInAppPackage(path); }
std::string GetFullPath(const std::string& path) { return FileUtils::getInstance()->fullPathForFilename(path); }

int GetFilesInPath(const char*, char* buffer, int size) {
    // The buffer is ended even though nothing is listed, so a caller that reads it without
    // checking the count sees an empty string.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
}

bool SetFileNotBackup(const char*) { return false; }
bool UnzipFile(const char* archive, const char* destination, bool flag) {
    return upZipFileJNI(archive, destination, flag);
}
void UnzipFileAsync(const char* archive, const char* destination, bool flag) {
    upZipFileAsyncJNI(archive, destination, flag);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] user interface

void ShowAlert(const std::string& text) { showMessageBoxJNI(text, std::string()); }

void ShowAlertView(const char* title, const char* message, const std::vector<std::string>& buttons,
                   bool cancelOutside) {
    if (!title || !message || buttons.empty()) return;
    showAlertViewJNI(title, message, buttons, cancelOutside);
}

void SetClipboardString(const char* text) {
    // An empty text leaves the clipboard as it was, so this call cannot be used to clear it.
    if (!text || !text[0]) return;
    setClipboardStringJNI(text);
}
std::string GetClipboardString() { return getClipboardStringJNI(); }
void OpenUrl(const std::string& url) { openURLJNI(url); }
bool CanOpenURL(const std::string&) { return false; }

void OpenUrlInApp(const char* url, float width, float height, bool useNavBar, bool useToolBar, int backgroundFPS,
                  bool portrait, bool hideCloseButton) {
    // These defaults stand when there is no director: 60 frames per second, and the width and
    // height passed on unscaled.
    int fps = 60;
    float px = width, py = height;
    if (Director::hasInstance()) {
        Director* d = Director::getInstance();
        double interval = d->getAnimationInterval();
        // Read before the interval is changed below; otherwise the host would be told the
        // background rate instead of the game's own. The division is truncated, so an interval of
        // 0.03 gives 33.
        if (interval > 0) fps = static_cast<int>(1.0 / interval);
        // A rate of 0 or less would stop the game (an infinite interval): keep the current one.
        if (backgroundFPS > 0) d->setAnimationInterval(1.0 / backgroundFPS);
        // Without a view the scale stays 1, so sizes are taken as pixels.
        float sx = 1, sy = 1;
        engine::Size win = d->getWinSize();
        if (engine::GLView* view = d->getOpenGLView()) {
            sx = view->getScaleX();
            sy = view->getScaleY();
        }
        px = width * sx;
        // The test comes after scaling and also catches negative sizes. At scale 1.5 a width of
        // 400 gives 600, while a width of 0 in a 960-wide window gives 1440.
        if (px < 0.2f) px = win.width * sx;
        py = height * sy;
        if (py < 0.2f) py = win.height * sy;
    }
    // Checked this late on purpose of order: the director's interval has already been changed when
    // a null url returns here.
    if (!url) return;
    openUrlInAppJNI(url, px, py, useNavBar, useToolBar, fps, portrait, hideCloseButton);
}

void JumpToApp(const std::string& first, const std::string& second) { jumpToAppJNI(first, second); }
void OpenApk(const std::string& path) { openApkJNI(path); }
void OpenDeviceSetting(unsigned int n) { openSettingJNI(static_cast<int>(n)); }
void EnableIdleSleep(bool enable) { setKeepScreenOnJNI(!enable); }
void SetScreenBrightness(float) {}
float GetScreenBrightness() { return 1.0f; }
float GetDeviceVolume() { return getDeviceVolumeJNI(); }
void SetDeviceVolume(float volume) { setDeviceVolumeJNI(volume); }
void GetPhoto(int kind, const std::string& text, float width, float height, const std::string& format) {
    getPhotoJNI(kind, text, width, height, format);
}
void DumpTextureMemInfo() { engine::TextureCache::getInstance()->dumpTextureMemInfo(); }

// ---------------------------------------------------------------------------------------------
// [SECTION] identity and notifications

void GetUniqueIdentifier(const std::string& first, const std::string& second) {
    getMyUniqueIdentifierJNI(first, second);
}
void ClearUniqueIdentifier() { clearMyUniqueIdentifierJNI(); }

// The id depends on the tag alone, so removing by tag reaches the notification added under it
// without a stored table. A null tag and an empty one share an id.
int32_t NotificationId(const char* tag) { return static_cast<int32_t>(PF_StringHash(tag ? tag : "")); }

void AddLocalNotification(int first, int second, const char* text, bool useSound, const char* soundPath,
                          const char* tag, const char* title) {
    // The host call takes the title before the text, the reverse of this function's order. Null
    // texts become empty strings because the pointers are turned into strings.
    addLocalNotificationJNI(first, second, title ? title : "", text ? text : "", useSound, soundPath ? soundPath : "",
                            NotificationId(tag));
}
void RemoveLocalNotification(const char* tag) { removeLocalNotificationJNI(NotificationId(tag)); }
void RemoveAllLocalNotifications() { removeAllLocalNotificationsJNI(); }

// ---------------------------------------------------------------------------------------------
// [SECTION] SDK

bool SDKInit(const std::string& text) { return initSDKJNI(text); }
void SDKExit() { exitSDKJNI(); }
void SDKLogout() { logoutSDKJNI(); }
std::string SDKLoginResult() { return loginResultSDKJNI(); }
int SDKIsInvalid() { return isInvalidSDKJNI(); }
bool SDKPay(const std::string& text) { return paySDKJNI(text); }
std::string SDKPostInfo(const std::string& text) { return postInfoSDKJNI(text); }
std::string SDKCallCommonFunc(const std::string& method, const std::string& text) {
    return callCommonSDKJNI(method, text);
}
void SDKLogCreateRole(const std::string& text) { createRoleJNI(text); }
void SDKLogLevelUp(const std::string& text) { levelUpToJNI(text); }
void SDKLogChargeStatus(const std::string& text) { chargeStatusJNI(text); }

// ---------------------------------------------------------------------------------------------
// [SECTION] downloads

void DownloadByQueue(const std::vector<std::string>& names, const char* text, bool flag) {
    if (!text) return;
    downLoadByQueueJNI(names, text, flag);
}
bool StartMiniDownload(int first, const std::string& a, const std::string& b, const std::string& c, int second) {
    return startMiniDownloadJNI(first, a, b, c, second);
}
bool StopMiniDownload() { return stopMiniDownloadJNI(); }
// Takes the lock because AddAImageDownload may read the path on the texture loader's thread.
void SetHeroResPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(s_stateLock);
    g_sHeroResPath = path;
}
std::string GetHeroResPath() {
    std::lock_guard<std::mutex> lock(s_stateLock);
    return g_sHeroResPath;
}

// Runs on whichever thread adds the texture. It works on a copy of the hero path, so the lock is
// not held during the host call.
void AddAImageDownload(const std::string& path) {
    uint32_t id = PF_GetFileNameHash(path.c_str());
    std::string hero = GetHeroResPath();
    // The hero path may match anywhere, not just at the start: with "res/hero", the path
    // "data/res/hero/a.png" counts. The empty test is needed because find reports an empty pattern
    // in every string.
    bool isHero = !hero.empty() && path.find(hero) != std::string::npos;
    addAImageDownloadJNI(id, path, isHero);
}

// Joins this code to two layers by handlers. The plain static flag makes repeated calls do nothing
// but is not locked, so calls must come from one thread.
void DeviceServices_Install() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    engine::TextureCache::setPlaceholderHandler([](const std::string& key) { AddAImageDownload(key); });
    // GetLocalIP asks through NET_GetIPAddress, which is given the host's Wi-Fi address here. The
    // reset hook below lets the socket layer empty the cache that GetLocalIP fills.
    NET_SetIPAddressSource(&getWifiIPAddressJNI);
    NET_SetLocalAddressReset(&ResetLocalIP);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] helpers

const char* GetFileNameFromPath(const char* path) {
    // The result points into the caller's own text, so it lives only as long as that text does.
    if (!path) return nullptr;
    const char* name = path;
    // Each separator moves the start forward, so the last one decides: "a/b/c.png" gives "c.png",
    // and "a/b/" gives an empty string.
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// Searches the original text from left to right and builds the result apart from it, so inserted
// text is not searched again: replacing "a" with "aa" ends normally. Matches do not overlap: "aaa"
// with "aa" replaced by "b" gives "ba".
std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    // An empty pattern would match at each position without moving from forward, and the loop
    // would not end.
    if (pattern.empty()) return text;
    std::string out;
    size_t from = 0, at;
    while ((at = text.find(pattern, from)) != std::string::npos) {
        out.append(text, from, at - from).append(replacement);
        from = at + pattern.size();
    }
    // Adds what follows the last match, or the whole text when nothing matched. After a match at
    // the very end, from equals the size, which append accepts and adds nothing.
    return out.append(text, from, std::string::npos);
}

const char* GetFormatStr(const char* format, ...) {
    // Shared by all callers. Do not pass an earlier result as an argument, since vsnprintf would
    // then read from the buffer it is writing.
    static char s_buffer[4095];
    if (!format) {
        s_buffer[0] = '\0';
        return s_buffer;
    }
    va_list va;
    va_start(va, format);
    std::vsnprintf(s_buffer, sizeof s_buffer, format, va);
    va_end(va);
    return s_buffer;
}

// Callers still evaluate their arguments, so side effects in them happen even though nothing is
// written.
void LogString(const char*, ...) {}
