package com.game;

/**
 * The host's static helper: the natives the library registers for it, and the host services the
 * library calls by name and signature (getCopyPercentage "()J", terminateProcess "()V").
 */
public final class HostHelper {
    private HostHelper() {}

    // ---- natives (the library binds them by signature when it is loaded) ----

    /** At start-up: where the application package is (on the desktop, the package folder). */
    public static native void nativeSetApkPath(String path);
    /** The asset copy has finished; any thread. */
    public static native void nativeCopyAssetsComplete();
    /** Writes one line to the engine log. */
    public static native void nativeLogToEngine(String text);
    /** One frame of the script world while the activity is in the background (GL thread). */
    public static native void nativeExecuteBackgroundLoop();
    /** Non-zero: the will-terminate hook only; zero: the hook, then the end of the game. Any thread. */
    public static native void nativeTerminateGame(int flag);
    /** The host is low on memory (GL thread). */
    public static native void nativeAppMemoryWarning();
    /** Before the first renderer initialisation: the resource root (with its final separator) and home. */
    public static native void nativeSetResourcePaths(String resourceRoot, String homeDir);

    // ---- host services called by the library ----

    /** Bytes copied so far by the running (or last) asset copy. */
    public static long getCopyPercentage() {
        return AssetCopier.bytesCopied();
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
