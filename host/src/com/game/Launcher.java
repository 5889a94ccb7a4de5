package com.game;

/** Starts the desktop host: java -cp host.jar com.game.Launcher --package DIR --work DIR. */
public final class Launcher {
    private Launcher() {}

    public static void main(String[] args) {
        // Dialogs, the clipboard and the browser are the desktop's only with a display the game's
        // window is on; offscreen (tests, CI) the host answers them itself.
        String display = System.getenv("DISPLAY");
        boolean xawt = java.nio.file.Files.exists(
            java.nio.file.Paths.get(System.getProperty("java.home"), "lib", "libawt_xawt.so"));
        if (display == null || display.isEmpty() || !xawt || "offscreen".equals(System.getenv("SDL_VIDEODRIVER"))) {
            System.setProperty("java.awt.headless", "true");
        }
        HostOptions options;
        try {
            options = HostOptions.parse(args);
        } catch (IllegalArgumentException e) {
            if (!e.getMessage().isEmpty()) {
                System.err.println("Launcher: " + e.getMessage());
            }
            System.err.print(HostOptions.USAGE);
            System.exit(GameActivity.EXIT_HOST_ERROR);
            return;
        }
        int status;
        try {
            GameActivity activity = new GameActivity(options);
            activity.onCreate();
            status = activity.run();
        } catch (Exception | UnsatisfiedLinkError e) {
            System.err.println("Launcher: " + e);
            status = GameActivity.EXIT_HOST_ERROR;
        }
        System.exit(status);
    }
}
