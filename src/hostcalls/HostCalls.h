// HostCalls: the library's one door into the Java host (static Java methods, looked up by class,
// method name and JNI signature through engine::JniHelper). Everything in the library may call
// it; it depends on the engine alone.
//
// Every call runs synchronously on the calling thread (in practice the main/GL thread). When
// there is no Java VM at all (gamerun, unit tests), or the class or method is missing on the
// host, the call does nothing and answers the failure value given with it; a Java exception
// thrown by the host method is cleared and counts as that failure too. Java string results that
// are null become "". Texts cross as modified UTF-8 (NUL and characters beyond U+FFFF included).
//
// Classes: HostHelper, HostSurfaceView, HostRenderer, HostBitmap are found through the class
// cache the helper fills at library load; GameActivity by its full name "com/game/GameActivity"
// through the calling thread's class lookup ("Failed to find class of %s" when missing).
//
// [SECTION] lifecycle and installation
// [SECTION] time
// [SECTION] device information (HostHelper; failure "", false or 0)
// [SECTION] device actions (HostHelper; failure: nothing happens)
// [SECTION] identity and notifications
// [SECTION] SDK (GameActivity; failure false, 0 or "")
// [SECTION] downloads and unzip
// [SECTION] user data and URL coding (HostHelper)
// [SECTION] text
// [SECTION] edit box (HostSurfaceView: the native text box of the edit field; failure: nothing
// [SECTION] plug-ins (objects of the host's plug-in classes com/game/<name>; failure: null, false)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// True when the library was loaded by a Java host (a Java VM is known).
bool isHostAvailableJNI();

// ---------------------------------------------------------------------------------------------
// [SECTION] lifecycle and installation

// GameActivity.getProjectString "(I)Ljava/lang/String;"
//   index 0: application name, 1: installation title, 2: recovery title.
//   Failure: "" (the caller then uses its built-in default).
std::string getProjectStringJNI(int index);

// GameActivity.checkNeedCopyAssets "()Z"
//   True when the host wants a copy although versions and identity files match. Failure: false.
bool checkNeedCopyAssetsJNI();

// GameActivity.copyAssetsToDir "(Ljava/lang/String;)J"
//   Starts the copy of the package's assets into workPath in the background and returns at once:
//   the total number of bytes to copy, as the low 32 bits of the host's long read as a signed
//   number; negative when the copy cannot start. The host reports the end through the native
//   HostHelper.nativeCopyAssetsComplete. Failure (no host, no method, exception): -1, so that a
//   copy that can never report completion is treated as a failed start, not as a copy in progress.
int32_t copyAssetsToDirJNI(const std::string& workPath);

// HostHelper.getCopyPercentage "()J"
//   Bytes copied so far (low 32 bits of the host's long). Failure: 0.
int32_t getCopyPercentageJNI();

// HostSurfaceView.restartGame "()V"
//   Asks the host to restart; the host later calls HostRenderer.nativeRestartGame on the GL
//   thread. Failure: nothing happens.
void restartGameJNI();

// HostHelper.terminateProcess "()V"
//   Asks the host to end the process (the end of the director's end path, when the GL view
//   ends). The host ends the process once the current native call has returned. Failure:
//   nothing happens (a host-less runner ends on its own).
void terminateProcessJNI();

// ---------------------------------------------------------------------------------------------
// [SECTION] time

uint32_t getElapsedTimeJNI();          // HostHelper.GetElapsedTime "()J", low 32 bits. Failure: 0
double getTimeIntervalSince1970JNI();  // HostHelper.GetTimeIntervalSince1970 "()D". Failure: 0

// ---------------------------------------------------------------------------------------------
// [SECTION] device information (HostHelper; failure "", false or 0)

std::string getDeviceModelJNI();               // getDeviceModel "()Ljava/lang/String;"
std::string getSysVersionJNI();                // getSysVersion "()Ljava/lang/String;"
std::string getCurrentLanguageJNI();           // getCurrentLanguage "()Ljava/lang/String;"
std::string getVersionJNI();                   // getVersion "()Ljava/lang/String;"
std::string getPackageNameJNI();               // getPackageName "()Ljava/lang/String;" (stock package-name query)
std::string getAndroidIdJNI();                 // getAndroidId "()Ljava/lang/String;"
std::string getDeviceIdJNI();                  // getDeviceId "()Ljava/lang/String;"
std::string getImsiJNI();                      // getImsi "()Ljava/lang/String;"
std::string getVendorJNI();                    // getVendor "()Ljava/lang/String;"
std::string getProcessNamesJNI();              // getProcessNames "()Ljava/lang/String;"
std::string getWifiIPAddressJNI();             // getWifiIPAddress "()Ljava/lang/String;"
bool isTabletJNI();                            // isTablet "()Z"
bool isEnableInternetJNI();                    // isEnableInternet "()Z"
bool isEnableWIFIJNI();                        // isEnableWIFI "()Z"
uint32_t getAvailMemoryJNI();                  // getAvailMemory "()J", low 32 bits
uint32_t getUsedMemoryJNI();                   // getUsedMemory "()J", low 32 bits
int32_t getNetworkTypeJNI();                   // getNetworkType "()I", the host's code as it is
bool isAppRunningJNI(const std::string& pkg);  // isAppRunning "(Ljava/lang/String;)Z"
bool checkIsAppInstalledJNI(const std::string& pkg);  // checkIsAppInstalled "(Ljava/lang/String;)Z"
float getDeviceVolumeJNI();                           // getDeviceVolume "()F". Failure: 0

// ---------------------------------------------------------------------------------------------
// [SECTION] device actions (HostHelper; failure: nothing happens)

std::string getClipboardStringJNI();                  // getClipboardString "()Ljava/lang/String;"
void setClipboardStringJNI(const std::string& text);  // setClipboardString "(Ljava/lang/String;)V"
void showMessageBoxJNI(const std::string& message,
                       const std::string& title);  // showMessageBox "(Ljava/lang/String;Ljava/lang/String;)V" (stock)
// showAlertView "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;Z)V"
void showAlertViewJNI(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                      bool cancelOutside);
bool openURLJNI(const std::string& url);  // openURL "(Ljava/lang/String;)Z" (stock URL opener). Failure: false
// openUrlInApp "(Ljava/lang/String;FFZZIZZ)V"
void openUrlInAppJNI(const std::string& url, float width, float height, bool useNavBar, bool useToolBar, int fps,
                     bool portrait, bool hideCloseButton);
void jumpToAppJNI(const std::string& first,
                  const std::string& second);  // jumpToApp "(Ljava/lang/String;Ljava/lang/String;)V"
void openApkJNI(const std::string& path);      // openApk "(Ljava/lang/String;)V"
void openSettingJNI(int n);                    // openSetting "(I)V"
void setKeepScreenOnJNI(bool on);              // setKeepScreenOn "(Z)V" (stock keep-screen-on switch)
void setDeviceVolumeJNI(float volume);         // setDeviceVolume "(F)V"
// getPhoto "(ILjava/lang/String;FFLjava/lang/String;)V"
void getPhotoJNI(int kind, const std::string& text, float width, float height, const std::string& format);

// ---------------------------------------------------------------------------------------------
// [SECTION] identity and notifications

// HostHelper.getMyUniqueIdentifier "(Ljava/lang/String;Ljava/lang/String;)V"
void getMyUniqueIdentifierJNI(const std::string& first, const std::string& second);
void clearMyUniqueIdentifierJNI();  // HostHelper.clearMyUniqueIdentifier "()V"
// GameActivity.addLocalNotification "(IILjava/lang/String;Ljava/lang/String;ZLjava/lang/String;I)V"
void addLocalNotificationJNI(int first, int second, const std::string& title, const std::string& text, bool useSound,
                             const std::string& soundPath, int32_t id);
void removeLocalNotificationJNI(int32_t id);  // GameActivity.removeLocalNotification "(I)V"
void removeAllLocalNotificationsJNI();        // GameActivity.removeAllLocalNotifications "()V"

// ---------------------------------------------------------------------------------------------
// [SECTION] SDK (GameActivity; failure false, 0 or "")

bool initSDKJNI(const std::string& text);             // initSDK "(Ljava/lang/String;)Z"
void exitSDKJNI();                                    // exitSDK "()V"
void logoutSDKJNI();                                  // logoutSDK "()V"
std::string loginResultSDKJNI();                      // loginResultSDK "()Ljava/lang/String;"
int32_t isInvalidSDKJNI();                            // isInvalidSDK "()I"
bool paySDKJNI(const std::string& text);              // paySDK "(Ljava/lang/String;)Z"
std::string postInfoSDKJNI(const std::string& text);  // postInfoSDK "(Ljava/lang/String;)Ljava/lang/String;"
// The method named by `method`, "(Ljava/lang/String;)Ljava/lang/String;". An empty name fails.
std::string callCommonSDKJNI(const std::string& method, const std::string& text);
void createRoleJNI(const std::string& text);    // createRole "(Ljava/lang/String;)V"
void levelUpToJNI(const std::string& text);     // levelUpTo "(Ljava/lang/String;)V"
void chargeStatusJNI(const std::string& text);  // chargeStatus "(Ljava/lang/String;)V"

// ---------------------------------------------------------------------------------------------
// [SECTION] downloads and unzip

// HostHelper.downLoadByQueue "([Ljava/lang/String;Ljava/lang/String;Z)V"
void downLoadByQueueJNI(const std::vector<std::string>& names, const std::string& text, bool flag);
// GameActivity.startMiniDownload "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;I)Z". Failure: false
bool startMiniDownloadJNI(int first, const std::string& a, const std::string& b, const std::string& c, int second);
bool stopMiniDownloadJNI();  // GameActivity.stopMiniDownload "()Z". Failure: false
// GameActivity.addAImageDownload "(JLjava/lang/String;Z)V"; id is widened unsigned to the long.
void addAImageDownloadJNI(uint32_t id, const std::string& path, bool hero);
// HostHelper.upZipFile "(Ljava/lang/String;Ljava/lang/String;Z)Z". Failure (either path null): false
bool upZipFileJNI(const char* archive, const char* destination, bool flag);
// HostHelper.upZipFileAsync "(Ljava/lang/String;Ljava/lang/String;Z)V"; null paths pass as null.
void upZipFileAsyncJNI(const char* archive, const char* destination, bool flag);

// ---------------------------------------------------------------------------------------------
// [SECTION] user data and URL coding (HostHelper)

// setMyUserDataKeyConfig "(Ljava/lang/String;Ljava/lang/String;)V"
void setMyUserDataKeyConfigJNI(const std::string& first, const std::string& second);
// writeUserData "(Ljava/lang/String;Ljava/lang/String;)Z". Failure: false
bool writeUserDataJNI(const std::string& hostFirst, const std::string& hostSecond);
std::string readUserDataJNI(const std::string& name);  // readUserData "(Ljava/lang/String;)Ljava/lang/String;"
std::string strURLEncodeJNI(const std::string& text);  // strURLEncode "(Ljava/lang/String;)Ljava/lang/String;"
std::string strURLDecodeJNI(const std::string& text);  // strURLDecode "(Ljava/lang/String;)Ljava/lang/String;"

// ---------------------------------------------------------------------------------------------
// [SECTION] text

// HostBitmap.getTextSize "([BLjava/lang/String;I)Z" with the text's UTF-8 bytes, the font name
// and the size in pixels. When the host answers true, it has reported the measured size through
// HostBitmap.nativeReturnTextSizeBitmapDC on this thread during the call, and width and height
// are that size. Failure (no host, no method, false, no report): false, width and height 0.
bool getTextSizeJNI(const std::string& text, const std::string& fontName, int fontSize, int& width, int& height);

// What HostBitmap.nativeReturnTextSizeBitmapDC stores: the size, for the calling thread.
void HostCalls_StoreTextSize(int width, int height);

// ---------------------------------------------------------------------------------------------
// [SECTION] edit box (HostSurfaceView: the native text box of the edit field; failure: nothing
// happens, the two queries answer "" and -1) ----

void createEditTextJNI();                                          // createEditText "()V"
void setEditTextFrameJNI(int x, int y, int w, int h);              // setEditTextFrame "(IIII)V"
void setEditTextFocusJNI(bool focus, bool multiLine, bool third);  // setEditTextFocus "(ZZZ)V"
void setEditTextStringJNI(const std::string& text);                // setEditTextString "(Ljava/lang/String;)V"
std::string getEditTextStringJNI();                                // getEditTextString "()Ljava/lang/String;"
void setEditTextLimitJNI(int limit);                               // setEditTextLimit "(I)V"
void setEditTextSecurityJNI(bool on);                              // setEditTextSecurity "(Z)V"
void setEditTextAlignJNI(int h, int v);                            // setEditTextAlign "(II)V"
void setEditTextFontJNI(const std::string& name);                  // setEditTextFont "(Ljava/lang/String;)V"
void setEditTextFontSizeJNI(int pixels);                           // setEditTextFontSize "(I)V"
void setEditTextColorJNI(int r, int g, int b);                     // setEditTextColor "(III)V"
void setEditTextCursorPosJNI(int pos);                             // setEditTextCursorPos "(I)V"
int32_t getEditTextCursorPosJNI();                                 // getEditTextCursorPos "()I"
void setEditTextKeyboardTypeJNI(int type);                         // setEditTextKeyboardType "(I)V"
void setEditTextReturnKeyTypeJNI(int type);                        // setEditTextReturnKeyType "(I)V"
// The desktop's keyboard, which stands in for the phone's on-screen one: typed text and the two
// editing keys go to the host's box, which offers each change to the field as a phone would.
void keyboardTextJNI(const std::string& text);  // onKeyboardText "(Ljava/lang/String;)V"
void keyboardKeyJNI(int key);                   // onKeyboardKey "(I)V": 1 backspace, 2 return

// ---------------------------------------------------------------------------------------------
// [SECTION] plug-ins (objects of the host's plug-in classes com/game/<name>; failure: null, false)

// A new instance of com/game/<name> made with its no-argument constructor, as a global
// reference; null without a host, for a name that is not a plain identifier, or on failure.
void* createPluginObjectJNI(const std::string& name);
void releasePluginObjectJNI(void* object);
// object.<method>(java.util.Hashtable) "(Ljava/util/Hashtable;)V" with the given texts.
bool callPluginTableMethodJNI(void* object, const char* method,
                              const std::vector<std::pair<std::string, std::string>>& info);
// object.<method>(boolean) "(Z)V".
bool callPluginBoolMethodJNI(void* object, const char* method, bool value);
