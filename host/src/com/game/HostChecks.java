package com.game;

/**
 * Host events a test can schedule by frame number (the --*-at options): what a phone does to the
 * game when the user switches away, memory runs low, the GL context is lost, or the system ends
 * the app from another thread.
 */
final class HostChecks {
    private HostChecks() {}

    /** The frame the script world was first seen started at; -1 before. */
    private static long scriptStart = -1;

    static void afterFrame(GameActivity activity, long frame) {
        HostOptions o = activity.options();
        HostSurfaceView view = activity.view();
        if (frame == o.lifecycleAt) {
            HostRenderer r = view.getRenderer();
            r.onPause();
            for (int i = 0; i < 3; ++i) {
                HostHelper.nativeExecuteBackgroundLoop();
            }
            r.onResume();
            HostHelper.nativeAppMemoryWarning();
            HostHelper.nativeLogToEngine("Host: lifecycle check at frame " + frame);
            HostHelper.nativeTerminateGame(1);
            // The library's DES and the host's agree on the hex text.
            String text = "host check \u4e2d\u6587";
            String hex = HostHelper.nativeStrDesEncrypt(text, "8bytekey");
            boolean same = hex.equals(UserDataStore.encryptHex(text, "8bytekey"))
                && text.equals(UserDataStore.decryptHex(hex, "8bytekey"));
            HostHelper.nativeLogToEngine("Host: library DES " + (same ? "matches" : "differs from") + " the host's");
            HostHelper.nativeLogToEngine("Host: library counts " + HostHelper.nativeGetUtf8StringLength(text)
                + " characters in \"" + text + "\"");
        }
        if (frame == o.checkNativesAt) {
            HostNativeChecks.atFrame(frame);
        }
        if (frame == 1) {
            HostBattery.report();
        }
        if (frame == o.lostContextAt) {
            view.getRenderer().onSurfaceCreated();
        }
        if (frame == o.restartAt) {
            HostSurfaceView.restartGame();
        }
        java.util.List<String> input = o.inputAt.get(frame);
        if (input != null) {
            for (String event : input) {
                HostInput.run(event);
            }
        }
        if (!o.inputAtScript.isEmpty()) {
            if (scriptStart < 0 && HostHelper.nativeIsScriptWorldStarted()) {
                scriptStart = frame;
                HostHelper.nativeLogToEngine("Host: the script world started at frame " + frame);
            }
            java.util.List<String> fromScript = scriptStart < 0 ? null : o.inputAtScript.get(frame - scriptStart);
            if (fromScript != null) {
                for (String event : fromScript) {
                    HostInput.run(event);
                }
            }
        }
        if (frame == o.terminateAt) {
            Thread t = new Thread(() -> HostHelper.nativeTerminateGame(0), "SystemTerminate");
            t.start();
        }
    }
}
