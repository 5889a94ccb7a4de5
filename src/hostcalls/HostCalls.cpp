// HostCalls: the library's calls into the Java host. See HostCalls.h for each call's contract.
//
// [SECTION] lifecycle and installation
// [SECTION] time
// [SECTION] device information
// [SECTION] device actions
// [SECTION] identity and notifications
// [SECTION] SDK
// [SECTION] downloads and unzip
// [SECTION] user data and URL coding
// [SECTION] text
// [SECTION] edit box
// [SECTION] plug-ins
#include "hostcalls/HostCalls.h"

#include <cctype>
#include <utility>

#include "hostcalls/HostClasses.h"
#include "platform/JniHelper.h"

using engine::JniHelper;

namespace {

// JNI descriptors: parameter types stand in the parentheses and the return type after them, so
// STR_Z takes one String and returns a boolean. Java methods are found by name and descriptor
// together; one that differs from the host's declaration in a single letter finds nothing, and the
// call then gives its failure value.
constexpr const char* S_V = "()Ljava/lang/String;";
constexpr const char* STR_V = "(Ljava/lang/String;)V";
constexpr const char* STR_Z = "(Ljava/lang/String;)Z";
constexpr const char* STR_STR = "(Ljava/lang/String;)Ljava/lang/String;";

// The activity is looked up by its full name on the calling thread; the helper learns which
// class that is before the first such call.
const char* activity() {
    // The initializer runs once, on the first call, and C++ makes that safe when several threads
    // arrive together. The comma expression makes the setter call and then yields true, just to
    // have a value to store. Pass activity() rather than HOST_CLASS_ACTIVITY to the helper, or a
    // call made early could come before the class name is registered.
    static const bool s_set = (JniHelper::setActivityClassName(HOST_CLASS_ACTIVITY), true);
    (void)s_set;
    return HOST_CLASS_ACTIVITY;
}

// Serves just the methods of HOST_CLASS_HELPER that take no argument and return a String. The text
// queries on the activity or the surface view have to name their class themselves.
std::string helperText(const char* method) { return JniHelper::callStaticStringMethod(HOST_CLASS_HELPER, method, S_V); }
bool helperFlag(const char* method) { return JniHelper::callStaticBooleanMethod(HOST_CLASS_HELPER, method, "()Z"); }
// Keeps the low 32 bits, with no clamping: 4294967301 becomes 5 and -1 becomes 4294967295. Callers
// that want a signed number cast the result back, which turns 4294967295 into -1 again.
uint32_t low32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v)); }

}  // namespace

// Tells just that a Java VM is known. A particular class or method can still be missing, so true
// does not promise that a later call succeeds.
bool isHostAvailableJNI() { return JniHelper::getJavaVM() != nullptr; }

// ---------------------------------------------------------------------------------------------
// [SECTION] lifecycle and installation

std::string getProjectStringJNI(int index) {
    return JniHelper::callStaticStringMethod(activity(), "getProjectString", "(I)Ljava/lang/String;",
                                             static_cast<jint>(index));
}

bool checkNeedCopyAssetsJNI() { return JniHelper::callStaticBooleanMethod(activity(), "checkNeedCopyAssets", "()Z"); }

int32_t copyAssetsToDirJNI(const std::string& workPath) {
    int64_t total =
        JniHelper::callStaticLongMethodOr(-1, activity(), "copyAssetsToDir", "(Ljava/lang/String;)J", workPath);
    return static_cast<int32_t>(low32(total));
}

int32_t getCopyPercentageJNI() {
    // Narrowed in the same way as the total from copyAssetsToDirJNI, so the two numbers can be set
    // against each other. Despite the name this is a count of bytes; the caller works out the
    // percentage.
    return static_cast<int32_t>(low32(JniHelper::callStaticLongMethod(HOST_CLASS_HELPER, "getCopyPercentage", "()J")));
}

void restartGameJNI() { JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "restartGame", "()V"); }

void terminateProcessJNI() { JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "terminateProcess", "()V"); }

// ---------------------------------------------------------------------------------------------
// [SECTION] time

uint32_t getElapsedTimeJNI() {
    // The result wraps to 0 after 4294967295. Subtract two readings in unsigned arithmetic to get
    // the right distance across the wrap: 5 - 4294967290 gives 11.
    return low32(JniHelper::callStaticLongMethod(HOST_CLASS_HELPER, "GetElapsedTime", "()J"));
}

double getTimeIntervalSince1970JNI() {
    // The host's double is handed on whole, so unlike the elapsed time it neither wraps nor loses
    // its fraction.
    return JniHelper::callStaticDoubleMethod(HOST_CLASS_HELPER, "GetTimeIntervalSince1970", "()D");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] device information

std::string getDeviceModelJNI() { return helperText("getDeviceModel"); }
std::string getSysVersionJNI() { return helperText("getSysVersion"); }
std::string getCurrentLanguageJNI() { return helperText("getCurrentLanguage"); }
std::string getVersionJNI() { return helperText("getVersion"); }
std::string getPackageNameJNI() { return helperText("getPackageName"); }
std::string getAndroidIdJNI() { return helperText("getAndroidId"); }
std::string getDeviceIdJNI() { return helperText("getDeviceId"); }
std::string getImsiJNI() { return helperText("getImsi"); }
std::string getVendorJNI() { return helperText("getVendor"); }
std::string getProcessNamesJNI() { return helperText("getProcessNames"); }
std::string getWifiIPAddressJNI() { return helperText("getWifiIPAddress"); }
bool isTabletJNI() { return helperFlag("isTablet"); }
bool isEnableInternetJNI() { return helperFlag("isEnableInternet"); }
bool isEnableWIFIJNI() { return helperFlag("isEnableWIFI"); }
uint32_t getAvailMemoryJNI() {
    return low32(JniHelper::callStaticLongMethod(HOST_CLASS_HELPER, "getAvailMemory", "()J"));
}
uint32_t getUsedMemoryJNI() {
    return low32(JniHelper::callStaticLongMethod(HOST_CLASS_HELPER, "getUsedMemory", "()J"));
}
int32_t getNetworkTypeJNI() { return JniHelper::callStaticIntMethod(HOST_CLASS_HELPER, "getNetworkType", "()I"); }
bool isAppRunningJNI(const std::string& pkg) {
    return JniHelper::callStaticBooleanMethod(HOST_CLASS_HELPER, "isAppRunning", STR_Z, pkg);
}
bool checkIsAppInstalledJNI(const std::string& pkg) {
    return JniHelper::callStaticBooleanMethod(HOST_CLASS_HELPER, "checkIsAppInstalled", STR_Z, pkg);
}
float getDeviceVolumeJNI() { return JniHelper::callStaticFloatMethod(HOST_CLASS_HELPER, "getDeviceVolume", "()F"); }

// ---------------------------------------------------------------------------------------------
// [SECTION] device actions

std::string getClipboardStringJNI() { return helperText("getClipboardString"); }
void setClipboardStringJNI(const std::string& text) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "setClipboardString", STR_V, text);
}
void showMessageBoxJNI(const std::string& message, const std::string& title) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "showMessageBox", "(Ljava/lang/String;Ljava/lang/String;)V",
                                    message, title);
}
void showAlertViewJNI(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                      bool cancelOutside) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "showAlertView",
                                    "(Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;Z)V", title, message,
                                    buttons, static_cast<jboolean>(cancelOutside));
}
bool openURLJNI(const std::string& url) {
    return JniHelper::callStaticBooleanMethod(HOST_CLASS_HELPER, "openURL", STR_Z, url);
}
void openUrlInAppJNI(const std::string& url, float width, float height, bool useNavBar, bool useToolBar, int fps,
                     bool portrait, bool hideCloseButton) {
    JniHelper::callStaticVoidMethod(
        HOST_CLASS_HELPER, "openUrlInApp", "(Ljava/lang/String;FFZZIZZ)V", url, static_cast<jfloat>(width),
        static_cast<jfloat>(height), static_cast<jboolean>(useNavBar), static_cast<jboolean>(useToolBar),
        static_cast<jint>(fps), static_cast<jboolean>(portrait), static_cast<jboolean>(hideCloseButton));
}
void jumpToAppJNI(const std::string& first, const std::string& second) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "jumpToApp", "(Ljava/lang/String;Ljava/lang/String;)V", first,
                                    second);
}
void openApkJNI(const std::string& path) { JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "openApk", STR_V, path); }
void openSettingJNI(int n) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "openSetting", "(I)V", static_cast<jint>(n));
}
void setKeepScreenOnJNI(bool on) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "setKeepScreenOn", "(Z)V", static_cast<jboolean>(on));
}
void setDeviceVolumeJNI(float volume) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "setDeviceVolume", "(F)V", static_cast<jfloat>(volume));
}
void getPhotoJNI(int kind, const std::string& text, float width, float height, const std::string& format) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "getPhoto", "(ILjava/lang/String;FFLjava/lang/String;)V",
                                    static_cast<jint>(kind), text, static_cast<jfloat>(width),
                                    static_cast<jfloat>(height), format);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] identity and notifications

void getMyUniqueIdentifierJNI(const std::string& first, const std::string& second) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "getMyUniqueIdentifier",
                                    "(Ljava/lang/String;Ljava/lang/String;)V", first, second);
}
void clearMyUniqueIdentifierJNI() {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "clearMyUniqueIdentifier", "()V");
}
void addLocalNotificationJNI(int first, int second, const std::string& title, const std::string& text, bool useSound,
                             const std::string& soundPath, int32_t id) {
    JniHelper::callStaticVoidMethod(activity(), "addLocalNotification",
                                    "(IILjava/lang/String;Ljava/lang/String;ZLjava/lang/String;I)V",
                                    static_cast<jint>(first), static_cast<jint>(second), title, text,
                                    static_cast<jboolean>(useSound), soundPath, static_cast<jint>(id));
}
void removeLocalNotificationJNI(int32_t id) {
    JniHelper::callStaticVoidMethod(activity(), "removeLocalNotification", "(I)V", static_cast<jint>(id));
}
void removeAllLocalNotificationsJNI() {
    JniHelper::callStaticVoidMethod(activity(), "removeAllLocalNotifications", "()V");
}

// ---------------------------------------------------------------------------------------------
// [SECTION] SDK

bool initSDKJNI(const std::string& text) {
    return JniHelper::callStaticBooleanMethod(activity(), "initSDK", STR_Z, text);
}
void exitSDKJNI() { JniHelper::callStaticVoidMethod(activity(), "exitSDK", "()V"); }
void logoutSDKJNI() { JniHelper::callStaticVoidMethod(activity(), "logoutSDK", "()V"); }
std::string loginResultSDKJNI() { return JniHelper::callStaticStringMethod(activity(), "loginResultSDK", S_V); }
int32_t isInvalidSDKJNI() { return JniHelper::callStaticIntMethod(activity(), "isInvalidSDK", "()I"); }
bool paySDKJNI(const std::string& text) {
    return JniHelper::callStaticBooleanMethod(activity(), "paySDK", STR_Z, text);
}
std::string postInfoSDKJNI(const std::string& text) {
    return JniHelper::callStaticStringMethod(activity(), "postInfoSDK", STR_STR, text);
}
std::string callCommonSDKJNI(const std::string& method, const std::string& text) {
    if (method.empty()) return std::string();
    return JniHelper::callStaticStringMethod(activity(), method.c_str(), STR_STR, text);
}
void createRoleJNI(const std::string& text) { JniHelper::callStaticVoidMethod(activity(), "createRole", STR_V, text); }
void levelUpToJNI(const std::string& text) { JniHelper::callStaticVoidMethod(activity(), "levelUpTo", STR_V, text); }
void chargeStatusJNI(const std::string& text) {
    JniHelper::callStaticVoidMethod(activity(), "chargeStatus", STR_V, text);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] downloads and unzip

void downLoadByQueueJNI(const std::vector<std::string>& names, const std::string& text, bool flag) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "downLoadByQueue", "([Ljava/lang/String;Ljava/lang/String;Z)V",
                                    names, text, static_cast<jboolean>(flag));
}
bool startMiniDownloadJNI(int first, const std::string& a, const std::string& b, const std::string& c, int second) {
    return JniHelper::callStaticBooleanMethod(activity(), "startMiniDownload",
                                              "(ILjava/lang/String;Ljava/lang/String;Ljava/lang/String;I)Z",
                                              static_cast<jint>(first), a, b, c, static_cast<jint>(second));
}
bool stopMiniDownloadJNI() { return JniHelper::callStaticBooleanMethod(activity(), "stopMiniDownload", "()Z"); }
void addAImageDownloadJNI(uint32_t id, const std::string& path, bool hero) {
    JniHelper::callStaticVoidMethod(activity(), "addAImageDownload", "(JLjava/lang/String;Z)V", static_cast<jlong>(id),
                                    path, static_cast<jboolean>(hero));
}
bool upZipFileJNI(const char* archive, const char* destination, bool flag) {
    if (!archive || !destination) return false;
    return JniHelper::callStaticBooleanMethod(HOST_CLASS_HELPER, "upZipFile",
                                              "(Ljava/lang/String;Ljava/lang/String;Z)Z", archive, destination,
                                              static_cast<jboolean>(flag));
}
void upZipFileAsyncJNI(const char* archive, const char* destination, bool flag) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "upZipFileAsync", "(Ljava/lang/String;Ljava/lang/String;Z)V",
                                    archive, destination, static_cast<jboolean>(flag));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] user data and URL coding

void setMyUserDataKeyConfigJNI(const std::string& first, const std::string& second) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_HELPER, "setMyUserDataKeyConfig",
                                    "(Ljava/lang/String;Ljava/lang/String;)V", first, second);
}
bool writeUserDataJNI(const std::string& hostFirst, const std::string& hostSecond) {
    return JniHelper::callStaticBooleanMethod(HOST_CLASS_HELPER, "writeUserData",
                                              "(Ljava/lang/String;Ljava/lang/String;)Z", hostFirst, hostSecond);
}
std::string readUserDataJNI(const std::string& name) {
    return JniHelper::callStaticStringMethod(HOST_CLASS_HELPER, "readUserData", STR_STR, name);
}
// Failure gives "", which is also what an empty text gives. A caller that passed a non-empty text
// can take "" as a failure.
std::string strURLEncodeJNI(const std::string& text) {
    return JniHelper::callStaticStringMethod(HOST_CLASS_HELPER, "strURLEncode", STR_STR, text);
}
std::string strURLDecodeJNI(const std::string& text) {
    return JniHelper::callStaticStringMethod(HOST_CLASS_HELPER, "strURLDecode", STR_STR, text);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] text

namespace {
// The host reports the size on the thread that asked, inside the call.
thread_local bool t_textSizeSet = false;
// Kept per thread, so two threads measuring at once cannot read each other's size. It also means
// that a report made on another thread is never seen by the one that asked.
thread_local int t_textWidth = 0, t_textHeight = 0;
}  // namespace

// Runs inside the Java call that getTextSizeJNI makes, as the host's way to return two numbers.
// The flag is separate from the size so that a measured 0 by 0 still counts as a report. If the
// host reports twice in one call, the last size wins.
void HostCalls_StoreTextSize(int width, int height) {
    t_textSizeSet = true;
    t_textWidth = width;
    t_textHeight = height;
}

bool getTextSizeJNI(const std::string& text, const std::string& fontName, int fontSize, int& width, int& height) {
    // Zeroed before anything can fail, so the early return below leaves 0 by 0 rather than the
    // caller's old values.
    width = height = 0;
    // Must be cleared before the call. Otherwise a size reported for an earlier text would pass as
    // the answer for this one when the host answers true without reporting.
    t_textSizeSet = false;
    // The text goes as a byte array with its length, so the host gets the plain UTF-8 bytes and
    // not a string converted through modified UTF-8. The font name crosses as an ordinary String.
    bool answered = JniHelper::callStaticBooleanMethod(HOST_CLASS_BITMAP, "getTextSize", "([BLjava/lang/String;I)Z",
                                                       engine::JniBytes{text.data(), text.size()}, fontName,
                                                       static_cast<jint>(fontSize));
    // Both conditions are needed. If the host reports 120 by 24 but answers false, the size is
    // dropped and the caller gets 0 by 0.
    if (!answered || !t_textSizeSet) return false;
    width = t_textWidth;
    height = t_textHeight;
    return true;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] edit box

void createEditTextJNI() { JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "createEditText", "()V"); }
void setEditTextFrameJNI(int x, int y, int w, int h) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextFrame", "(IIII)V", x, y, w, h);
}
void setEditTextFocusJNI(bool focus, bool multiLine, bool third) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextFocus", "(ZZZ)V", focus, multiLine, third);
}
void setEditTextStringJNI(const std::string& text) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextString", "(Ljava/lang/String;)V", text);
}
std::string getEditTextStringJNI() {
    return JniHelper::callStaticStringMethod(HOST_CLASS_SURFACE_VIEW, "getEditTextString", "()Ljava/lang/String;");
}
void setEditTextLimitJNI(int limit) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextLimit", "(I)V", limit);
}
void setEditTextSecurityJNI(bool on) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextSecurity", "(Z)V", on);
}
void setEditTextAlignJNI(int h, int v) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextAlign", "(II)V", h, v);
}
void setEditTextFontJNI(const std::string& name) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextFont", "(Ljava/lang/String;)V", name);
}
void setEditTextFontSizeJNI(int pixels) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextFontSize", "(I)V", pixels);
}
void setEditTextColorJNI(int r, int g, int b) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextColor", "(III)V", r, g, b);
}
void setEditTextCursorPosJNI(int pos) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextCursorPos", "(I)V", pos);
}
int32_t getEditTextCursorPosJNI() {
    return static_cast<int32_t>(
        JniHelper::callStaticIntMethodOr(-1, HOST_CLASS_SURFACE_VIEW, "getEditTextCursorPos", "()I"));
}
void setEditTextKeyboardTypeJNI(int type) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextKeyboardType", "(I)V", type);
}
void keyboardTextJNI(const std::string& text) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "onKeyboardText", "(Ljava/lang/String;)V", text);
}
void keyboardKeyJNI(int key) { JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "onKeyboardKey", "(I)V", key); }
void setEditTextReturnKeyTypeJNI(int type) {
    JniHelper::callStaticVoidMethod(HOST_CLASS_SURFACE_VIEW, "setEditTextReturnKeyType", "(I)V", type);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] plug-ins

namespace {
// Accepts 1 to 64 letters, digits and underscores that do not start with a digit. "Shop_2" passes;
// "2Shop", "a/b", "a.b" and "a$b" do not. Without separators a name cannot lead into another
// package, and without "$" it cannot name a nested class.
bool plainIdentifier(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    // The loop variable is unsigned because isalnum is undefined for negative values, which bytes
    // above 127 would give where char is signed.
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_')) return false;
    // Reads s[0], which the test for an empty string above has made valid.
    return !std::isdigit(static_cast<unsigned char>(s[0]));
}

// Returns true when an exception was pending, so true means failure. It prints the exception and
// removes it, because most JNI functions must not be called while one is pending.
bool cleared(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}
}  // namespace

// Returns a global reference as an opaque pointer. The caller owns it and must hand it to
// releasePluginObjectJNI once; until then the Java object cannot be collected.
void* createPluginObjectJNI(const std::string& name) {
    // Only a class of the host's own package, by a plain name: a script's text never picks
    // arbitrary code to load.
    if (!plainIdentifier(name)) return nullptr;
    JNIEnv* env = JniHelper::getEnv();
    if (!env) return nullptr;
    // FindClass wants slashes, not dots: the name "Shop" becomes "com/game/Shop".
    std::string cls = "com/game/" + name;
    jclass c = env->FindClass(cls.c_str());
    // cleared comes first on purpose of order: with the null test in front, a missing class would
    // return at once and leave its exception pending.
    if (cleared(env) || !c) return nullptr;
    jmethodID ctor = env->GetMethodID(c, "<init>", "()V");
    // The lookup's exception is cleared before NewObject may run, and a class without a
    // constructor that takes no arguments gives a null object.
    jobject obj = (!cleared(env) && ctor) ? env->NewObject(c, ctor) : nullptr;
    // A constructor that throws counts as a failure, even though the class was found.
    if (cleared(env)) obj = nullptr;
    // The object from NewObject is a local reference, valid only on this thread and until control
    // returns to Java. The global one may be kept and used from other threads.
    jobject global = obj ? env->NewGlobalRef(obj) : nullptr;
    if (obj) env->DeleteLocalRef(obj);
    env->DeleteLocalRef(c);
    return global;
}

// Null is accepted and does nothing. After this call the pointer is dead and must not be passed to
// any plug-in function, this one included.
void releasePluginObjectJNI(void* object) {
    JNIEnv* env = object ? JniHelper::getEnv() : nullptr;
    if (env) env->DeleteGlobalRef(static_cast<jobject>(object));
}

// Builds a java.util.Hashtable from the pairs and passes it to the named method of the plug-in
// object. True means that the method was found and returned without throwing; since it is void,
// nothing more is known about the outcome.
bool callPluginTableMethodJNI(void* object, const char* method,
                              const std::vector<std::pair<std::string, std::string>>& info) {
    JNIEnv* env = object && method ? JniHelper::getEnv() : nullptr;
    if (!env) return false;
    auto obj = static_cast<jobject>(object);
    jclass tableClass = env->FindClass("java/util/Hashtable");
    if (cleared(env) || !tableClass) return false;
    jmethodID ctor = env->GetMethodID(tableClass, "<init>", "()V");
    // Generics are erased at run time, so put is looked up with Object for the key, the value and
    // the result.
    jmethodID put = env->GetMethodID(tableClass, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
    jobject table = (!cleared(env) && ctor && put) ? env->NewObject(tableClass, ctor) : nullptr;
    bool ok = table && !cleared(env);
    for (size_t i = 0; ok && i < info.size(); ++i) {
        jstring k = JniHelper::newStringUTF(env, info[i].first);
        jstring v = JniHelper::newStringUTF(env, info[i].second);
        // Hashtable refuses null keys and values, so put is called only when both strings were
        // made.
        if (k && v) {
            // put returns the value it replaced, or null for a new key. With the pairs ("a","1")
            // and ("a","2") the second call returns "1" and the table keeps "2". That result is
            // one more local reference to drop.
            jobject old = env->CallObjectMethod(table, put, k, v);
            if (old) env->DeleteLocalRef(old);
        }
        // References are dropped in each round, because local ones otherwise pile up until control
        // returns to Java and a long list could exhaust their table.
        if (k) env->DeleteLocalRef(k);
        if (v) env->DeleteLocalRef(v);
        ok = !cleared(env);
    }
    if (ok) {
        // The class is taken from the object itself, so the lookup covers its real class and
        // inherited methods, and the caller need not pass a class name.
        jclass oc = env->GetObjectClass(obj);
        jmethodID m = env->GetMethodID(oc, method, "(Ljava/util/Hashtable;)V");
        ok = m && !cleared(env);
        if (ok) {
            env->CallVoidMethod(obj, m, table);
            ok = !cleared(env);
        }
        env->DeleteLocalRef(oc);
    }
    if (table) env->DeleteLocalRef(table);
    env->DeleteLocalRef(tableClass);
    return ok;
}

// Works like callPluginTableMethodJNI with a boolean in place of the table. The result tells
// whether the call went through, not what the plug-in did with the value.
bool callPluginBoolMethodJNI(void* object, const char* method, bool value) {
    JNIEnv* env = object && method ? JniHelper::getEnv() : nullptr;
    if (!env) return false;
    auto obj = static_cast<jobject>(object);
    jclass oc = env->GetObjectClass(obj);
    jmethodID m = env->GetMethodID(oc, method, "(Z)V");
    bool ok = m && !cleared(env);
    if (ok) {
        env->CallVoidMethod(obj, m, value ? JNI_TRUE : JNI_FALSE);
        ok = !cleared(env);
    }
    env->DeleteLocalRef(oc);
    return ok;
}
