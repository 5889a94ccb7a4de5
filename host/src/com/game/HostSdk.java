package com.game;

/**
 * A stand-in for the publishing platform's SDK, so that every call and every answer of the SDK
 * bridge runs on the desktop. Its mode (--sdk succeed|fail|cancel) decides how each request
 * ends: succeed, all succeed; fail, the SDK does not start and every request fails; cancel, the
 * SDK starts but the user cancels each login and payment. Answers are texts "op=OP;result=RESULT[;user=ID][;order=TEXT]"; the asynchronous ones
 * come back as main.SDKResultCallback (login, pay, exit) and main.SDKSwitchUser (logout), through
 * the library's natives, from the SDK's own thread as a real SDK's would.
 */
final class HostSdk {
    private HostSdk() {}

    private static boolean sInitialised;
    private static String sUser = "";

    private static String mode() {
        GameActivity a = GameActivity.current();
        return a == null ? "fail" : a.options().sdkMode;
    }

    private static String result() {
        switch (mode()) {
            case "succeed": return "success";
            case "cancel": return "cancel";
            default: return "fail";
        }
    }

    private static void answer(String text, boolean switchUser) {
        HostDialogs.log("Host: SDK answers " + text);
        Thread t = new Thread(() -> {
            if (switchUser) {
                HostHelper.nativeSDKSwitchUser(text);
            } else {
                HostHelper.nativeSDKResultCallback(text);
            }
        }, "SDK");
        t.start();
    }

    static synchronized boolean init(String config) {
        HostDialogs.log("Host: SDK init " + config);
        sInitialised = !"fail".equals(mode());
        boolean loggedIn = "succeed".equals(mode());
        sUser = loggedIn ? "desktop-user-1" : "";
        answer("op=login;result=" + result() + (loggedIn ? ";user=" + sUser : ""), false);
        return sInitialised;
    }

    static synchronized String loginResult() {
        return sUser.isEmpty() ? "op=login;result=" + result() : "op=login;result=success;user=" + sUser;
    }

    static synchronized int isInvalid() {
        return sInitialised ? 0 : 1;
    }

    static synchronized boolean pay(String order) {
        HostDialogs.log("Host: SDK pay " + order);
        boolean started = sInitialised;
        answer("op=pay;result=" + (started ? result() : "fail") + ";order=" + order, false);
        return started;
    }

    static synchronized void logout() {
        HostDialogs.log("Host: SDK logout");
        String old = sUser;
        sUser = "succeed".equals(mode()) ? "desktop-user-2" : "";
        answer("op=switch;result=" + result() + ";from=" + old + ";user=" + sUser, true);
    }

    static synchronized void exit() {
        HostDialogs.log("Host: SDK exit");
        answer("op=exit;result=" + result(), false);
    }

    static String postInfo(String info) {
        HostDialogs.log("Host: SDK post info " + info);
        return "op=post;result=" + result() + ";info=" + info;
    }

    static void extra(String what, String data) {
        HostDialogs.log("Host: SDK " + what + " " + data);
    }
}
