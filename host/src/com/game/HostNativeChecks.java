package com.game;

/**
 * Calls the library's answer natives the way a careless or hostile host would (--check-natives-at,
 * --early-natives): null texts, texts with lone surrogates (broken modified UTF-8), huge texts,
 * ids nobody asked for, rates of zero, NaN progress, natives meant for the GL thread from another
 * thread, and all of them before the first frame and after the game has ended. The library must
 * answer each with its documented fallback, never crash, and -Xcheck:jni must see nothing wrong.
 * A few well-formed calls (a key, a URL from another app, the battery, the SDK's switch) are made
 * too, so that their effect reaches the scripts.
 */
final class HostNativeChecks {
    private HostNativeChecks() {}

    private static final String BROKEN = "bad \uD800 text \uDC00";
    private static final String HUGE;

    static {
        StringBuilder sb = new StringBuilder(1 << 20);
        while (sb.length() < (1 << 20)) {
            sb.append("\u554a\uD83D\uDE00x");
        }
        HUGE = sb.toString();
    }

    /** The well-formed calls; GL thread. */
    static void wellFormed() {
        HostDialogs.log("Host: key BACK pressed -> " + HostRenderer.nativeKeyEvent(4, true));
        HostDialogs.log("Host: key BACK released -> " + HostRenderer.nativeKeyEvent(4, false));
        HostDialogs.log("Host: unknown key -> " + HostRenderer.nativeKeyEvent(12345, true));
        HostDialogs.log("Host: open URL by another app -> "
            + HostHelper.nativeAppOpenUrlBySourceApp("game://bridge?x=1", "com.example.source"));
        HostHelper.nativeSetBatteryStatusAndLevel(2, 0.75f);
        HostHelper.nativeSDKSwitchUser("op=switch;result=success;user=by-host");
    }

    /** Hostile input to every answer native; on the calling thread. */
    static void hostile() {
        HostHelper.nativeReqSDKAccountCallback(1, null);
        HostHelper.nativeReqSDKAccountCallback(1, BROKEN);
        HostHelper.nativeGetPhotoCallback(1, null);
        HostHelper.nativeGetPhotoCallback(1, HUGE);
        HostHelper.nativeAlertViewOnClick(-5);
        HostHelper.nativeAlertViewOnClick(Integer.MAX_VALUE);
        HostHelper.nativeWebBrowserCloseClick(0);
        HostHelper.nativeWebBrowserCloseClick(-3);
        HostHelper.nativeSetBatteryStatusAndLevel(-1, Float.NaN);
        HostHelper.nativeSetBatteryStatusAndLevel(2, 0.75f);
        HostHelper.nativeDownloadSuccessOne(null);
        HostHelper.nativeDownloadFailedOne(HUGE);
        HostHelper.nativeDownloadOnProgress(Float.NaN);
        HostHelper.nativeAllDownloadQueueFinished();
        HostHelper.nativeAllDownloadQueueFinished();
        HostHelper.nativeDownloadSuccessOne("after the end of the queue");
        HostHelper.nativeDownloadAImage(null);
        HostHelper.nativeDownloadAImage(BROKEN);
        HostHelper.nativeAppOpenUrlBySourceApp(null, "x");
        HostHelper.nativeAppOpenUrlBySourceApp("x", null);
        HostHelper.nativeUnzipFinishCallback(1, null);
        HostHelper.nativeUnzipProgressCallback(Float.POSITIVE_INFINITY);
        HostHelper.nativeSDKResultCallback(null);
        HostHelper.nativeSDKResultCallback(HUGE);
        HostHelper.nativeSDKSwitchUser(BROKEN);
        HostHelper.nativeLogToEngine(null);
        HostHelper.nativeLogToEngine("Host: a broken text: " + BROKEN);
        HostHelper.nativeStrDesEncrypt(null, "8bytekey");
        HostHelper.nativeStrDesEncrypt(HUGE, BROKEN);
        HostHelper.nativeGetUtf8StringLength(null);
        HostHelper.nativeGetUtf8StringLength(BROKEN);
        HostRenderer.nativeKeyEvent(-1, true);
        HostRenderer.nativeKeyEvent(Integer.MIN_VALUE, false);
        HostRenderer.nativeKeyEvent(82, false);   // MENU released: an event, never the hook
    }

    /** The same from a thread that is not the GL thread (the GL-thread natives must not run there). */
    static void fromAnotherThread() {
        Thread t = new Thread(HostNativeChecks::hostile, "Stranger");
        t.start();
        try {
            t.join();
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    static void atFrame(long frame) {
        HostDialogs.log("Host: native checks at frame " + frame);
        wellFormed();
        hostile();
        fromAnotherThread();
        HostDialogs.log("Host: native checks done");
    }

    static void outsideTheGame(String when) {
        HostDialogs.log("Host: native checks " + when);
        hostile();
        fromAnotherThread();
        HostDialogs.log("Host: native checks " + when + " done");
    }
}
