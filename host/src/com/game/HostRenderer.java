package com.game;

/**
 * The renderer of the host's GL view: surface created, one frame, pause, resume, restart. On the
 * desktop the library's own SDL view owns the window or offscreen surface; this class drives it
 * from the render thread, at most 60 frames a second unless told to run as fast as it can.
 */
public final class HostRenderer {
    // [SECTION] natives
    public static native void nativeInit(int width, int height);
    public static native void nativeRender();
    public static native void nativeOnPause();
    public static native void nativeOnResume();
    public static native void nativeRestartGame();
    // The finger, in window pixels (origin top left); GL thread.
    public static native void nativeTouchesBegin(int id, float x, float y);
    public static native void nativeTouchesMove(int id, float x, float y);
    public static native void nativeTouchesEnd(int id, float x, float y);
    /** Desktop only: the last drawn frame as {width, height, ARGB pixels...}, or null. */
    public static native int[] nativeGrabFrame();
    /** An Android key code pressed or released; false when the engine does not know the key. */
    public static native boolean nativeKeyEvent(int keyCode, boolean pressed);
    /** The surface's size in pixels (after every creation, and when it changes). */
    public static native void nativeOnSurfaceChanged(int width, int height);

    private static final long FRAME_NANOS = 1_000_000_000L / 60;

    private final int width;
    private final int height;
    private final boolean unthrottled;
    private long nextFrameAt;
    private boolean surfaceCreated;

    HostRenderer(int width, int height, boolean unthrottled) {
        this.width = width;
        this.height = height;
        this.unthrottled = unthrottled;
    }

    /** The surface exists (again): the first call starts the game, later ones mean a lost context. */
    void onSurfaceCreated() {
        surfaceCreated = true;
        nativeInit(width, height);
        nativeOnSurfaceChanged(width, height);
        nextFrameAt = System.nanoTime();
    }

    boolean isSurfaceCreated() {
        return surfaceCreated;
    }

    void onDrawFrame() {
        if (!unthrottled) {
            long now = System.nanoTime();
            long wait = nextFrameAt - now;
            if (wait > 0) {
                try {
                    Thread.sleep(wait / 1_000_000L, (int) (wait % 1_000_000L));
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            }
            // A late frame moves the cadence instead of making the next ones hurry to catch up.
            nextFrameAt = Math.max(nextFrameAt + FRAME_NANOS, System.nanoTime());
        }
        nativeRender();
    }

    void onPause() {
        nativeOnPause();
    }

    void onResume() {
        nativeOnResume();
    }

    int getWidth() {
        return width;
    }

    int getHeight() {
        return height;
    }
}
