package com.game;

/**
 * The share plug-ins' way back into the library: a plug-in reports the outcome of a share with
 * onShareResult, which hands it to the library on the GL thread (nativeOnShareResult).
 */
public final class ShareWrapper {
    /** Result codes the desktop share plug-in answers with. */
    public static final int SHARE_SUCCESS = 0;
    public static final int SHARE_FAIL = 1;
    public static final int SHARE_CANCEL = 2;

    private ShareWrapper() {}

    static native void nativeOnShareResult(String pluginName, int code, String message);

    /** Queues the result for the GL thread (before the next frame); runs it at once without a view. */
    public static void onShareResult(String pluginName, int code, String message) {
        HostSurfaceView view = HostSurfaceView.current();
        Runnable r = () -> nativeOnShareResult(pluginName, code, message);
        if (view != null) {
            view.queueEvent(r);
        } else {
            r.run();
        }
    }
}
