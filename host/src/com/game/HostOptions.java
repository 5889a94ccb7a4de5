package com.game;

import java.io.File;

/** The desktop host's command line. */
final class HostOptions {
    static final String USAGE =
        "usage: java -cp host.jar com.game.Launcher --package DIR --work DIR [options]\n"
        + "  --lib FILE              the library (default: build/lib/libgame.so)\n"
        + "  --package DIR           the application package: assets/ and project.properties\n"
        + "  --work DIR              the writable folder the assets are installed into\n"
        + "  --home DIR              the home directory (default: the work folder)\n"
        + "  --size WxH              the surface size in pixels (default 1136x640)\n"
        + "  --fast                  draw as fast as possible instead of 60 frames a second\n"
        + "  --screenshot FILE       write the last drawn frame as PNG when the game ends\n"
        + "  --max-frames N          give up after N frames (exit status 3)\n"
        + "  --force-copy            the host always asks for a fresh copy of the assets\n"
        + "  --check-lifecycle-at N  at frame N: pause, 3 background frames, resume, memory warning,\n"
        + "                          a log line, a will-terminate notice and the text natives\n"
        + "  --lost-context-at N     at frame N the surface is created again (lost GL context)\n"
        + "  --restart-at N          at frame N the host restarts the game\n"
        + "  --terminate-at N        at frame N another thread asks the library to end the game\n"
        + "  --at N:EVENT            after frame N, the input EVENT (many may be given):\n"
        + "                          tap=X,Y (a touch down and up at window pixel X,Y), down=X,Y,\n"
        + "                          move=X,Y, up=X,Y, type=TEXT (typed into the open edit box),\n"
        + "                          backspace, return\n"
        + "  --watch-scripts DIR     DIR holds the script sources: a changed .py file is compiled,\n"
        + "                          packed into WORK/Script/Script.pkg (--pkgtool PATH) and the game\n"
        + "                          restarts; a file that does not compile is reported and waits\n"
        + "  --at script+N:EVENT     the same, N frames after the script world started (whatever the\n"
        + "                          installation screen's wait took before it)\n"
        + "  --alert-button N        headless: alerts are answered with button N (default 0;\n"
        + "                          env LIBGAME_HOST_ALERT_BUTTON)\n"
        + "  --photo FILE            headless: the photo the picker answers with (env LIBGAME_HOST_PHOTO)\n"
        + "  --sdk MODE              the stand-in publishing SDK: succeed, fail or cancel (default\n"
        + "                          succeed; env LIBGAME_HOST_SDK)\n"
        + "  --download-timeout MS   time-out of one download request (default 10000)\n"
        + "  --image-base URL        where the real files of placeholder images are fetched from\n"
        + "  --check-natives-at N    at frame N: every answer native with hostile input (null and\n"
        + "                          broken texts, huge texts, unknown ids, other threads)\n"
        + "  --check-natives-on-setting N  the same when the library opens device setting N (so\n"
        + "                          that a script decides when), before the next frame\n"
        + "  --early-natives         the answer natives are also called before the first frame and\n"
        + "                          after the game has ended\n";

    File library = new File("build/lib/libgame.so");
    File packageDir;
    File workDir;
    /** --watch-scripts: the script sources the host repacks and restarts on (HostWatch). */
    File watchScripts;
    String pkgtool = "pkgtool";
    File homeDir;
    // The game's design size (engine::kDesignWidth x kDesignHeight on the library's side), the
    // default surface and the sample package's launch image.
    static final int DESIGN_WIDTH = 1136;
    static final int DESIGN_HEIGHT = 640;

    int width = DESIGN_WIDTH;
    int height = DESIGN_HEIGHT;
    boolean unthrottled;
    File screenshot;
    long maxFrames;
    boolean forceCopy;
    long lifecycleAt;
    long lostContextAt;
    long restartAt;
    long terminateAt;
    int alertButton = envInt("LIBGAME_HOST_ALERT_BUTTON", 0);
    File photo = envFile("LIBGAME_HOST_PHOTO");
    String sdkMode = System.getenv().getOrDefault("LIBGAME_HOST_SDK", "succeed");
    int downloadTimeoutMs = 10000;
    String imageBase;
    long checkNativesAt;
    int checkNativesOnSetting;
    boolean earlyNatives;
    /** Scheduled input: frame -> events in the order given. */
    final java.util.TreeMap<Long, java.util.List<String>> inputAt = new java.util.TreeMap<>();
    /** Scheduled input counted from the script world's start: frame -> events. */
    final java.util.TreeMap<Long, java.util.List<String>> inputAtScript = new java.util.TreeMap<>();

    static HostOptions parse(String[] args) {
        HostOptions o = new HostOptions();
        for (int i = 0; i < args.length; ++i) {
            String a = args[i];
            switch (a) {
                case "--fast": o.unthrottled = true; continue;
                case "--force-copy": o.forceCopy = true; continue;
                case "--early-natives": o.earlyNatives = true; continue;
                case "--help": case "-h": throw new IllegalArgumentException("");
                default: break;
            }
            if (i + 1 >= args.length) {
                throw new IllegalArgumentException("missing value after " + a);
            }
            String v = args[++i];
            switch (a) {
                case "--lib": o.library = new File(v); break;
                case "--package": o.packageDir = new File(v); break;
                case "--watch-scripts": o.watchScripts = new File(v); break;
                case "--pkgtool": o.pkgtool = v; break;
                case "--work": o.workDir = new File(v); break;
                case "--home": o.homeDir = new File(v); break;
                case "--size": {
                    String[] wh = v.split("x");
                    if (wh.length != 2) {
                        throw new IllegalArgumentException("--size wants WxH, not " + v);
                    }
                    o.width = positive(wh[0], a);
                    o.height = positive(wh[1], a);
                    break;
                }
                case "--screenshot": o.screenshot = new File(v); break;
                case "--max-frames": o.maxFrames = positive(v, a); break;
                case "--check-lifecycle-at": o.lifecycleAt = positive(v, a); break;
                case "--lost-context-at": o.lostContextAt = positive(v, a); break;
                case "--restart-at": o.restartAt = positive(v, a); break;
                case "--terminate-at": o.terminateAt = positive(v, a); break;
                case "--alert-button": o.alertButton = nonNegative(v, a); break;
                case "--photo": o.photo = new File(v); break;
                case "--sdk":
                    if (!v.equals("succeed") && !v.equals("fail") && !v.equals("cancel")) {
                        throw new IllegalArgumentException("--sdk wants succeed, fail or cancel, not " + v);
                    }
                    o.sdkMode = v;
                    break;
                case "--download-timeout": o.downloadTimeoutMs = positive(v, a); break;
                case "--image-base": o.imageBase = v; break;
                case "--check-natives-at": o.checkNativesAt = positive(v, a); break;
                case "--check-natives-on-setting": o.checkNativesOnSetting = positive(v, a); break;
                case "--at": {
                    boolean fromScript = v.startsWith("script+");
                    String at = fromScript ? v.substring("script+".length()) : v;
                    int colon = at.indexOf(':');
                    if (colon <= 0) {
                        throw new IllegalArgumentException("--at wants N:EVENT or script+N:EVENT, not " + v);
                    }
                    long frame = positive(at.substring(0, colon), a);
                    String event = at.substring(colon + 1);
                    HostInput.check(event);
                    (fromScript ? o.inputAtScript : o.inputAt).computeIfAbsent(frame, k -> new java.util.ArrayList<>())
                        .add(event);
                    break;
                }
                default: throw new IllegalArgumentException("unknown option " + a);
            }
        }
        if (o.packageDir == null || o.workDir == null) {
            throw new IllegalArgumentException("--package and --work are required");
        }
        if (o.homeDir == null) {
            o.homeDir = o.workDir;
        }
        return o;
    }

    private static int envInt(String name, int fallback) {
        try {
            String v = System.getenv(name);
            return v == null ? fallback : Math.max(0, Integer.parseInt(v.trim()));
        } catch (NumberFormatException e) {
            return fallback;
        }
    }

    private static File envFile(String name) {
        String v = System.getenv(name);
        return v == null || v.isEmpty() ? null : new File(v);
    }

    private static int nonNegative(String v, String option) {
        return "0".equals(v) ? 0 : positive(v, option);
    }

    private static int positive(String v, String option) {
        try {
            int n = Integer.parseInt(v);
            if (n > 0) {
                return n;
            }
        } catch (NumberFormatException e) {
            // reported below
        }
        throw new IllegalArgumentException(option + " wants a positive number, not " + v);
    }
}
