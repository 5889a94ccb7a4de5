// DeviceServices: what the program asks of the device: information, time, paths, user
// interface actions, identity, notifications, the publishing platform's SDK and downloads.
//
// Use:
//   std::string lang = GetSysLanguage();       // "zh-Hans", "zh-Hant" or two letters ("en")
//   AddLocalNotification(60, 0, "text", true, "default", "daily", "title");
//
// Each service reaches the Java host only through hostcalls/HostCalls and answers that call's
// failure value when there is no host: false, 0, 0.0 or "". The script-callback half of the
// asynchronous requests (alert, photo, identifier, browser, downloads, unzip) is in
// HostSlots; these functions make the host call. The services that stand for a feature
// this platform lacks (game centre, push, brightness, advertising identifier) are fixed answers.
//
// Threads: main thread, except AddAImageDownload (whichever thread the texture cache adds the
// texture on) and the pure helpers at the end. Dependencies: HostCalls, the engine's director,
// file utility and texture cache, the pack layer's hashes, the socket layer's address helpers.
//
// [SECTION] information
// [SECTION] time
// [SECTION] paths and files
// [SECTION] user interface
// [SECTION] identity and notifications
// [SECTION] SDK
// [SECTION] downloads
// [SECTION] helpers
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// [SECTION] information
std::string GetPlatform();  // the device model; "Android Device" when the host has none
std::string GetSysVersion();
std::string GetSysLanguage();  // "zh-Hans"/"zh-Hant" whole, anything else its first two characters
std::string GetAppName();      // project string 0
std::string GetAppVersion();
std::string GetBundleIdentifier();  // the package name
bool AndroidIsTablet();
bool GetIsIpad();     // false: nothing sets it on this platform
bool GetIsIphone5();  // false
std::string GetAndroidID();
std::string GetDeviceID();
std::string GetIMSI();
std::string GetIdentifierForVendor();
std::string GetIDFA();  // always ""
uint32_t GetAvailableMemory();
uint32_t GetUsedMemory();
bool IsEnableInternet();
bool IsEnableWIFI();
int GetNetworkType();
// The cached local address: asked of the socket layer's address source while it is empty, so an
// empty answer is asked for again next time and a non-empty one is kept.
std::string GetLocalIP();
void ResetLocalIP();  // empties the cache (a net client's shutdown does it)
std::string GetMAC();
std::string GetHostByName(const std::string& name);
std::string GetProcessNames();
bool IsAppRunning(const std::string& package);
bool IsAppInstalled(const std::string& package);
// Measured by the host at size × content scale; (0, 0) and false for no text or no answer.
bool GetTextSize(const char* text, const char* fontName, int fontSize, float& width, float& height);

// ---------------------------------------------------------------------------------------------
// [SECTION] time
uint32_t GetElapsedTime();          // host milliseconds, low 32 bits; 0 without a host
double GetTimeIntervalSince1970();  // host seconds; 0 without a host
uint32_t GetMilliseconds();         // local wall clock, wrapping; no host call

// ---------------------------------------------------------------------------------------------
// [SECTION] paths and files
std::string GetScriptPath();
std::string GetHomeDirectory();
std::string GetExePath();  // the application package the host named at start-up
void SetExePath(const std::string& path);
std::string GetAppWorkPath();
bool FileExist(const std::string& path);
bool FileExistA(const std::string& path);
std::string GetFullPath(const std::string& path);
int GetFilesInPath(const char* path, char* buffer, int size);  // fixed: "" into the buffer, 0
bool SetFileNotBackup(const char* path);                       // fixed: false
bool UnzipFile(const char* archive, const char* destination, bool flag);
void UnzipFileAsync(const char* archive, const char* destination, bool flag);  // the host call only

// ---------------------------------------------------------------------------------------------
// [SECTION] user interface
void ShowAlert(const std::string& text);
// Shown only with a title, a message and at least one button (null title or message: not shown).
void ShowAlertView(const char* title, const char* message, const std::vector<std::string>& buttons, bool cancelOutside);
void SetClipboardString(const char* text);  // an empty or missing text does nothing
std::string GetClipboardString();
void OpenUrl(const std::string& url);
bool CanOpenURL(const std::string& url);  // fixed: false
// Steps of the in-app browser after the callback is stored: notes the frame rate, runs the game
// at backgroundFPS, sizes the view in pixels (0 = the whole window) and asks the host; a null url
// skips only the host call.
void OpenUrlInApp(const char* url, float width, float height, bool useNavBar, bool useToolBar, int backgroundFPS,
                  bool portrait, bool hideCloseButton);
void JumpToApp(const std::string& first, const std::string& second);
void OpenApk(const std::string& path);
void OpenDeviceSetting(unsigned int n);
void EnableIdleSleep(bool enable);      // keep-screen-on = !enable
void SetScreenBrightness(float value);  // fixed: no effect
float GetScreenBrightness();            // fixed: 1.0
float GetDeviceVolume();
void SetDeviceVolume(float volume);
void GetPhoto(int kind, const std::string& text, float width, float height, const std::string& format);
void DumpTextureMemInfo();

// ---------------------------------------------------------------------------------------------
// [SECTION] identity and notifications
void GetUniqueIdentifier(const std::string& first, const std::string& second);  // the host call only
void ClearUniqueIdentifier();
int32_t NotificationId(const char* tag);  // PF_StringHash of the tag ("" for null), as signed
void AddLocalNotification(int first, int second, const char* text, bool useSound, const char* soundPath,
                          const char* tag, const char* title);
void RemoveLocalNotification(const char* tag);
void RemoveAllLocalNotifications();

// ---------------------------------------------------------------------------------------------
// [SECTION] SDK
bool SDKInit(const std::string& text);
void SDKExit();
void SDKLogout();
std::string SDKLoginResult();
int SDKIsInvalid();
bool SDKPay(const std::string& text);
std::string SDKPostInfo(const std::string& text);
std::string SDKCallCommonFunc(const std::string& method, const std::string& text);
void SDKLogCreateRole(const std::string& text);
void SDKLogLevelUp(const std::string& text);
void SDKLogChargeStatus(const std::string& text);

// ---------------------------------------------------------------------------------------------
// [SECTION] downloads
void DownloadByQueue(const std::vector<std::string>& names, const char* text, bool flag);  // null text: no call
bool StartMiniDownload(int first, const std::string& a, const std::string& b, const std::string& c, int second);
bool StopMiniDownload();
void SetHeroResPath(const std::string& path);
std::string GetHeroResPath();
// A placeholder texture was added under this path: ask the host for the real file.
void AddAImageDownload(const std::string& path);
// Makes the texture cache call AddAImageDownload for placeholder images, and the socket layer use
// the host's Wi-Fi address and empty the local-address cache. Once, before the game starts.
void DeviceServices_Install();

// ---------------------------------------------------------------------------------------------
// [SECTION] helpers
// The part after the last '/' or '\\'; the whole text without either; null for null.
const char* GetFileNameFromPath(const char* path);
std::string replaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);
// printf into one static 4,095-byte buffer (at most 4,094 characters); the next call overwrites it.
const char* GetFormatStr(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogString(const char* format, ...);  // writes nothing
