package com.game;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Properties;
import javax.imageio.ImageIO;

/**
 * The host activity on the desktop. The "application package" is a folder: its assets/ folder is
 * what ships inside the phone's package, and its project.properties holds the project strings
 * (app_name, install_title, recover_title; UTF-8) and the package version the host uses to judge
 * whether the work folder needs a fresh copy.
 *
 * Static methods called by the library (found by the full name com/game/GameActivity):
 * getProjectString "(I)Ljava/lang/String;", checkNeedCopyAssets "()Z",
 * copyAssetsToDir "(Ljava/lang/String;)J".
 */
public class GameActivity {
    /** Exit status when the library ended the game normally. */
    static final int EXIT_OK = 0;
    /** The asset copy failed. */
    static final int EXIT_COPY_FAILED = 1;
    /** The host itself failed (library not loadable, render thread crashed). */
    static final int EXIT_HOST_ERROR = 2;
    /** The frame limit was reached before the library ended the game. */
    static final int EXIT_FRAME_LIMIT = 3;

    private static volatile GameActivity sActivity;

    private final HostOptions options;
    private final Properties project = new Properties();
    private HostSurfaceView view;
    private volatile boolean terminateRequested;
    private volatile boolean copyFailed;
    private volatile int exitStatus = EXIT_OK;
    private int[] lastFrame;

    GameActivity(HostOptions options) {
        this.options = options;
    }

    static GameActivity current() {
        return sActivity;
    }

    // [SECTION] services for the library

    /** 0: application name, 1: installation title, 2: recovery title; "" when the project has none. */
    public static String getProjectString(int index) {
        GameActivity a = sActivity;
        if (a == null) {
            return "";
        }
        String key;
        switch (index) {
            case 0: key = "app_name"; break;
            case 1: key = "install_title"; break;
            case 2: key = "recover_title"; break;
            default: key = "string." + index; break;
        }
        return a.project.getProperty(key, "");
    }

    /** The host's own judgement: the work folder holds no finished copy of this package. */
    public static boolean checkNeedCopyAssets() {
        GameActivity a = sActivity;
        if (a == null) {
            return false;
        }
        if (a.options.forceCopy) {
            return true;
        }
        return AssetCopier.needsCopy(a.assetsDir(), a.options.workDir.toPath(), a.packageVersion());
    }

    /** Starts copying the package's assets into dir; the total in bytes, negative when it cannot. */
    public static long copyAssetsToDir(String dir) {
        GameActivity a = sActivity;
        if (a == null || dir == null || dir.isEmpty()) {
            return -1;
        }
        long total = AssetCopier.start(a.assetsDir(), new File(dir).toPath(), a.packageVersion(), a);
        if (total < 0) {
            a.copyFailed = true;
            a.log("Host: cannot start copying " + a.assetsDir() + " to " + dir);
        }
        return total;
    }

    // [SECTION] the publishing platform's SDK (the stand-in HostSdk)

    public static boolean initSDK(String config) {
        return HostSdk.init(config);
    }

    public static void exitSDK() {
        HostSdk.exit();
    }

    public static void logoutSDK() {
        HostSdk.logout();
    }

    public static String loginResultSDK() {
        return HostSdk.loginResult();
    }

    public static int isInvalidSDK() {
        return HostSdk.isInvalid();
    }

    public static boolean paySDK(String order) {
        return HostSdk.pay(order);
    }

    public static String postInfoSDK(String info) {
        return HostSdk.postInfo(info);
    }

    /** A common function the scripts may name (SDKCallCommonFunc "echoSDK"). */
    public static String echoSDK(String text) {
        return text;
    }

    public static void createRole(String data) {
        HostSdk.extra("create role", data);
    }

    public static void levelUpTo(String data) {
        HostSdk.extra("level up", data);
    }

    public static void chargeStatus(String data) {
        HostSdk.extra("charge status", data);
    }

    // [SECTION] local notifications (HostNotifications)

    public static void addLocalNotification(int delay, int repeat, String title, String text, boolean sound,
                                            String soundPath, int id) {
        HostNotifications.add(delay, repeat, title, text, sound, soundPath, id);
    }

    public static void removeLocalNotification(int id) {
        HostNotifications.cancel(id);
    }

    public static void removeAllLocalNotifications() {
        HostNotifications.cancelAll();
    }

    // [SECTION] mini and image downloads (HostDownloads)

    public static boolean startMiniDownload(int id, String url, String name, String check, int size) {
        return HostDownloads.startMini(id, url, name, check, size);
    }

    public static boolean stopMiniDownload() {
        return HostDownloads.stopMini();
    }

    public static void addAImageDownload(long id, String path, boolean hero) {
        HostDownloads.image(id, path, hero);
    }

    // [SECTION] lifecycle

    /**
     * Makes an activity current without loading the library or starting a render thread: for a
     * process that already holds the library (an embedding test, another launcher). Takes the
     * launcher's options.
     */
    public static void prepareForEmbedding(String[] args) throws IOException {
        new GameActivity(HostOptions.parse(args)).prepare();
    }

    private void prepare() throws IOException {
        Path props = options.packageDir.toPath().resolve("project.properties");
        if (Files.isRegularFile(props)) {
            try (Reader r = new InputStreamReader(Files.newInputStream(props), StandardCharsets.UTF_8)) {
                project.load(r);
            }
        }
        Files.createDirectories(options.workDir.toPath());
        sActivity = this;
    }

    /** Loads the library and sets its paths; the render thread starts in run(). */
    void onCreate() throws IOException {
        prepare();
        System.load(options.library.getAbsolutePath());
        String root = options.workDir.getAbsolutePath();
        if (!root.endsWith(File.separator)) {
            root += File.separator;
        }
        HostHelper.nativeSetApkPath(options.packageDir.getAbsolutePath());
        HostHelper.nativeSetResourcePaths(root, options.homeDir.getAbsolutePath());
        if (options.watchScripts != null) {
            HostWatch.start(options.watchScripts, options.workDir, options.pkgtool);
        }
    }

    /** Runs the game until the library asks to terminate (or the frame limit); the exit status. */
    int run() throws InterruptedException {
        HostRenderer renderer = new HostRenderer(options.width, options.height, options.unthrottled);
        view = new HostSurfaceView(renderer, new HostSurfaceView.FrameListener() {
            @Override
            public boolean afterFrame(long frame) {
                return onFrame(frame);
            }

            @Override
            public void onLoopEnd() {
                finishLoop();
            }
        });
        Thread.UncaughtExceptionHandler crash = (t, e) -> {
            e.printStackTrace();
            Runtime.getRuntime().halt(EXIT_HOST_ERROR);
        };
        Thread.setDefaultUncaughtExceptionHandler(crash);
        // Ctrl-C or a TERM signal is the system finishing the activity: the game gets its
        // will-terminate notice and ends through its own end path, within a few seconds.
        Thread finisher = new Thread(() -> {
            if (!terminateRequested) {
                HostHelper.nativeTerminateGame(0);
                try {
                    view.join(3000);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }
        }, "Finish");
        Runtime.getRuntime().addShutdownHook(finisher);
        if (options.earlyNatives) {
            HostNativeChecks.outsideTheGame("before the first frame");
        }
        view.start();
        view.join();
        try {
            Runtime.getRuntime().removeShutdownHook(finisher);
        } catch (IllegalStateException e) {
            // already shutting down: the finisher is waiting for this loop, which has ended
        }
        return exitStatus;
    }

    /** HostHelper.terminateProcess: stop after the current native call. */
    void requestTerminate() {
        terminateRequested = true;
        if (view != null) {
            view.requestStop();
        }
    }

    /** The copy thread could not finish: the game ends, and the install is retried next start. */
    void copyFailed(Exception e) {
        copyFailed = true;
        log("Host: copying the package's assets failed: " + e);
        HostHelper.nativeTerminateGame(0);
    }

    private boolean onFrame(long frame) {
        if (terminateRequested) {
            return false;
        }
        if (options.screenshot != null) {
            int[] f = HostRenderer.nativeGrabFrame();
            if (f != null) {
                lastFrame = f;
            }
        }
        HostChecks.afterFrame(this, frame);
        if (options.watchScripts != null) {
            HostWatch.afterFrame(options.workDir);
        }
        if (options.maxFrames > 0 && frame >= options.maxFrames) {
            System.err.println("Host: frame limit " + options.maxFrames + " reached before the game ended");
            exitStatus = EXIT_FRAME_LIMIT;
            return false;
        }
        return true;
    }

    private void finishLoop() {
        if (options.screenshot != null) {
            writeScreenshot();
        }
        if (options.earlyNatives) {
            HostNativeChecks.outsideTheGame("after the end");
        }
        if (terminateRequested && exitStatus == EXIT_OK) {
            exitStatus = copyFailed ? EXIT_COPY_FAILED : EXIT_OK;
        }
    }

    private void writeScreenshot() {
        int[] f = lastFrame;
        if (f == null || f.length < 2) {
            System.err.println("Host: no frame was drawn; no screenshot");
            return;
        }
        int w = f[0];
        int h = f[1];
        BufferedImage img = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
        img.setRGB(0, 0, w, h, f, 2, w);
        try {
            File out = options.screenshot.getAbsoluteFile();
            File parent = out.getParentFile();
            if (parent != null) {
                Files.createDirectories(parent.toPath());
            }
            ImageIO.write(img, "png", out);
            System.err.println("Host: screenshot " + out);
        } catch (IOException e) {
            System.err.println("Host: cannot write the screenshot: " + e);
        }
    }

    // [SECTION] helpers

    HostOptions options() {
        return options;
    }

    HostSurfaceView view() {
        return view;
    }

    Path assetsDir() {
        return options.packageDir.toPath().resolve("assets");
    }

    String projectProperty(String key, String fallback) {
        return project.getProperty(key, fallback);
    }

    String packageVersion() {
        return project.getProperty("version", "");
    }

    void log(String line) {
        System.err.println(line);
        try {
            HostHelper.nativeLogToEngine(line);
        } catch (UnsatisfiedLinkError e) {
            // the library is not loaded (yet): stderr has it
        }
    }
}
