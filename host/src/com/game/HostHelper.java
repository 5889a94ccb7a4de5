package com.game;

/**
 * The host's static helper: the natives the library registers for it, and the host services the
 * library calls by name and signature (getCopyPercentage "()J", terminateProcess "()V").
 */
public final class HostHelper {
    private HostHelper() {}

    // [SECTION] natives (the library binds them by signature when it is loaded)

    /** At start-up: where the application package is (on the desktop, the package folder). */
    public static native void nativeSetApkPath(String path);
    /** The asset copy has finished; any thread. */
    public static native void nativeCopyAssetsComplete();
    /** Writes one line to the engine log. */
    public static native void nativeLogToEngine(String text);
    /** One frame of the script world while the activity is in the background (GL thread). */
    public static native void nativeExecuteBackgroundLoop();
    /** The desktop host's own: whether the library's script world has started (--at script+N). */
    public static native boolean nativeIsScriptWorldStarted();
    /** Non-zero: the will-terminate hook only; zero: the hook, then the end of the game. Any thread. */
    public static native void nativeTerminateGame(int flag);
    /** The host is low on memory (GL thread). */
    public static native void nativeAppMemoryWarning();
    /** Before the first renderer initialisation: the resource root (with its final separator) and home. */
    public static native void nativeSetResourcePaths(String resourceRoot, String homeDir);

    /** DES (ECB, PKCS#7) of the text with the 8-byte key, as upper-case hex; "" when it cannot. */
    public static native String nativeStrDesEncrypt(String text, String key);
    /** The number of characters of the text as the library's UTF-8 text helper counts them. */
    public static native int nativeGetUtf8StringLength(String text);

    // [SECTION] natives: the answers of the library's asynchronous requests

    /** getMyUniqueIdentifier's answer (GL thread). */
    public static native void nativeReqSDKAccountCallback(int flag, String text);
    /** getPhoto's answer: the picked file (any thread). */
    public static native void nativeGetPhotoCallback(int flag, String path);
    /** showAlertView's answer: the index of the button pressed (GL thread). */
    public static native void nativeAlertViewOnClick(int buttonIndex);
    /** The in-app browser was closed; the frame rate openUrlInApp was given (any thread). */
    public static native void nativeWebBrowserCloseClick(int framesPerSecond);
    /** Battery state and level (any thread). */
    public static native void nativeSetBatteryStatusAndLevel(int state, float level);
    /** One file of downLoadByQueue is done (GL thread). */
    public static native void nativeDownloadSuccessOne(String name);
    /** One file of downLoadByQueue failed (GL thread). */
    public static native void nativeDownloadFailedOne(String name);
    /** The queue's progress, 0 to 1 (GL thread). */
    public static native void nativeDownloadOnProgress(float progress);
    /** The whole queue is over (any thread). */
    public static native void nativeAllDownloadQueueFinished();
    /** The real file of an image the library asked for is in place (any thread). */
    public static native void nativeDownloadAImage(String path);
    /** Another app opened this one with a URL; the game's answer (GL thread). */
    public static native int nativeAppOpenUrlBySourceApp(String url, String sourceApp);
    /** upZipFileAsync is over (any thread). */
    public static native void nativeUnzipFinishCallback(int flag, String text);
    /** upZipFileAsync's progress, 0 to 1 (any thread). */
    public static native void nativeUnzipProgressCallback(float progress);
    /** The publishing platform switched the user (any thread). */
    public static native void nativeSDKSwitchUser(String text);
    /** The publishing platform's answer to a request (any thread). */
    public static native void nativeSDKResultCallback(String text);

    // [SECTION] host services called by the library

    // [SECTION] device queries (this machine's answers; see DesktopDevice)

    public static long GetElapsedTime() {
        return DesktopDevice.elapsedMillis();
    }

    public static double GetTimeIntervalSince1970() {
        return System.currentTimeMillis() / 1000.0;
    }

    public static String getSysVersion() {
        return DesktopDevice.systemVersion();
    }

    /** The application's version: the package's version_name, else its version. */
    public static String getVersion() {
        GameActivity a = GameActivity.current();
        return a == null ? "" : a.projectProperty("version_name", a.packageVersion());
    }

    public static String getAndroidId() {
        return DesktopDevice.identifier(home(), "android_id");
    }

    public static String getDeviceId() {
        return DesktopDevice.identifier(home(), "device_id");
    }

    /** No SIM card on a desktop. */
    public static String getImsi() {
        return "";
    }

    public static String getVendor() {
        return DesktopDevice.identifier(home(), "vendor_id");
    }

    public static String getDeviceModel() {
        return DesktopDevice.deviceModel();
    }

    public static String getCurrentLanguage() {
        return DesktopDevice.language();
    }

    public static String getClipboardString() {
        return DesktopDevice.clipboard();
    }

    public static void setClipboardString(String text) {
        DesktopDevice.setClipboard(text);
    }

    public static String getProcessNames() {
        return DesktopDevice.processNames();
    }

    public static String getWifiIPAddress() {
        return DesktopDevice.ipAddress();
    }

    public static boolean isTablet() {
        return false;
    }

    public static boolean isEnableInternet() {
        return DesktopDevice.hasNetwork();
    }

    public static boolean isEnableWIFI() {
        return DesktopDevice.hasWifi();
    }

    /** Available memory in KiB. */
    public static long getAvailMemory() {
        return DesktopDevice.memoryKiB()[1];
    }

    /** Memory in use in KiB. */
    public static long getUsedMemory() {
        long[] m = DesktopDevice.memoryKiB();
        return Math.max(0, m[0] - m[1]);
    }

    /** 0: none, 1: wireless, 2: wired. */
    public static int getNetworkType() {
        return DesktopDevice.networkType();
    }

    public static boolean checkIsAppInstalled(String name) {
        return DesktopDevice.isInstalled(name);
    }

    public static boolean isAppRunning(String name) {
        return DesktopDevice.isProcessRunning(name);
    }

    public static float getDeviceVolume() {
        return DesktopDevice.volume();
    }

    public static void setDeviceVolume(float volume) {
        DesktopDevice.setVolume(volume);
    }

    public static String strURLEncode(String text) {
        return DesktopDevice.urlEncode(text);
    }

    public static String strURLDecode(String text) {
        return DesktopDevice.urlDecode(text);
    }

    public static boolean upZipFile(String zip, String dest, boolean overwrite) {
        return DesktopDevice.unzip(zip, dest, overwrite);
    }

    /** Unzips on the download thread; progress and the end come back through the natives. */
    public static void upZipFileAsync(String zip, String dest, boolean overwrite) {
        HostDownloads.unzipAsync(zip, dest, overwrite);
    }

    /** The application's package name: the project's "package", else com.game. */
    public static String getPackageName() {
        GameActivity a = GameActivity.current();
        return a == null ? "com.game" : a.projectProperty("package", "com.game");
    }

    // [SECTION] user interface (see HostDialogs)

    public static void showMessageBox(String message, String title) {
        HostDialogs.messageBox(message, title);
    }

    public static void showAlertView(String title, String message, String[] buttons, boolean cancelOutside) {
        HostDialogs.alert(title, message, buttons, cancelOutside);
    }

    public static boolean openURL(String url) {
        return HostDialogs.openUrl(url);
    }

    public static void openUrlInApp(String url, float width, float height, boolean navBar, boolean toolBar, int fps,
                                    boolean portrait, boolean hideClose) {
        HostDialogs.openInApp(url, width, height, navBar, toolBar, fps, portrait, hideClose);
    }

    public static void jumpToApp(String first, String second) {
        HostDialogs.log("Host: jump to app " + first + " " + second);
    }

    public static void openApk(String path) {
        HostDialogs.log("Host: open package " + path);
    }

    public static void openSetting(int n) {
        HostDialogs.log("Host: open setting " + n);
        GameActivity a = GameActivity.current();
        if (a != null && n != 0 && n == a.options().checkNativesOnSetting) {
            HostDialogs.onGlThread("the native checks", () -> HostNativeChecks.atFrame(a.view().getFrameCount()));
        }
    }

    private static volatile boolean sKeepScreenOn;

    public static void setKeepScreenOn(boolean on) {
        sKeepScreenOn = on;
        HostDialogs.log("Host: keep screen on " + on);
    }

    static boolean isKeepScreenOn() {
        return sKeepScreenOn;
    }

    public static void getPhoto(int kind, String text, float width, float height, String format) {
        HostDialogs.photo(kind, text, width, height, format);
    }

    // [SECTION] identity

    /** A stable identifier kept in the home folder; answered on the GL thread. */
    public static void getMyUniqueIdentifier(String first, String second) {
        String id = DesktopDevice.identifier(home(), "unique_id");
        HostDialogs.log("Host: unique identifier asked (" + first + ", " + second + ")");
        HostDialogs.onGlThread("the unique identifier", () -> HostHelper.nativeReqSDKAccountCallback(
            id.isEmpty() ? 0 : 1, id));
    }

    public static void clearMyUniqueIdentifier() {
        DesktopDevice.clearIdentifier(home(), "unique_id");
    }

    // [SECTION] downloads (see HostDownloads)

    public static void downLoadByQueue(String[] names, String base, boolean resume) {
        HostDownloads.queue(names, base, resume);
    }

    /** The keys of the user-data store, handed over before every access. */
    public static void setMyUserDataKeyConfig(String key1, String key2) {
        UserDataStore.setKeys(key1, key2);
    }

    /** Stores value under name; false when it cannot be stored. */
    public static boolean writeUserData(String value, String name) {
        return UserDataStore.write(userDataFile(), name, value);
    }

    /** The value stored under name, or null. */
    public static String readUserData(String name) {
        return UserDataStore.read(userDataFile(), name);
    }

    /** Bytes copied so far by the running (or last) asset copy. */
    public static long getCopyPercentage() {
        return AssetCopier.bytesCopied();
    }

    private static java.nio.file.Path home() {
        GameActivity a = GameActivity.current();
        return (a != null ? a.options().homeDir : new java.io.File(".")).toPath();
    }

    private static java.nio.file.Path userDataFile() {
        return home().resolve(UserDataStore.FILE_NAME);
    }

    /** The library is done: the process ends once the current native call has returned. */
    public static void terminateProcess() {
        GameActivity activity = GameActivity.current();
        if (activity != null) {
            activity.requestTerminate();
        } else {
            Runtime.getRuntime().halt(0);
        }
    }
}
