package com.game;

import java.util.concurrent.ConcurrentLinkedQueue;

/**
 * The host's GL surface view: owns the render thread that runs the renderer, and the queue of
 * work for that thread. Static restartGame "()V" is the library's restart request.
 */
public final class HostSurfaceView {
    private static volatile HostSurfaceView sInstance;

    private final HostRenderer renderer;
    private final ConcurrentLinkedQueue<Runnable> events = new ConcurrentLinkedQueue<>();
    private final FrameListener listener;
    private volatile boolean stopRequested;
    private Thread thread;
    private long frames;

    /** Called on the render thread. */
    interface FrameListener {
        /** After every frame; answers false to stop the loop. */
        boolean afterFrame(long frame);

        /** The loop has ended (stop requested or refused by afterFrame). */
        void onLoopEnd();
    }

    HostSurfaceView(HostRenderer renderer, FrameListener listener) {
        this.renderer = renderer;
        this.listener = listener;
        sInstance = this;
    }

    static HostSurfaceView current() {
        return sInstance;
    }

    /** The library asks for a restart: the renderer raises it on the GL thread before the next frame. */
    public static void restartGame() {
        HostSurfaceView view = sInstance;
        if (view != null) {
            view.queueEvent(HostRenderer::nativeRestartGame);
        }
    }

    // [SECTION] the edit field's native text box (see EditBox)

    public static void createEditText() { EditBox.get().create(); }
    public static void setEditTextFrame(int x, int y, int w, int h) { EditBox.get().setFrame(x, y, w, h); }
    public static void setEditTextFocus(boolean focus, boolean multiLine, boolean third) {
        EditBox.get().setFocus(focus, multiLine);
    }
    public static void setEditTextString(String text) { EditBox.get().setText(text); }
    public static String getEditTextString() { return EditBox.get().getText(); }
    public static void setEditTextLimit(int limit) { EditBox.get().setLimit(limit); }
    public static void setEditTextSecurity(boolean on) { EditBox.get().setSecure(on); }
    public static void setEditTextAlign(int h, int v) {}
    public static void setEditTextFont(String name) { EditBox.get().setFont(name); }
    public static void setEditTextFontSize(int pixels) { EditBox.get().setFontSize(pixels); }
    public static void setEditTextColor(int r, int g, int b) {}
    public static void setEditTextCursorPos(int pos) { EditBox.get().setCursor(pos); }
    public static int getEditTextCursorPos() { return EditBox.get().getCursor(); }
    public static void setEditTextKeyboardType(int type) {}
    public static void setEditTextReturnKeyType(int type) {}

    // The desktop keyboard (the library forwards what the window receives while a field edits).
    public static void onKeyboardText(String text) { EditBox.get().type(text); }
    public static void onKeyboardKey(int key) {
        if (key == 1) {
            EditBox.get().backspace();
        } else if (key == 2) {
            EditBox.get().pressReturn();
        }
    }

    // The box's reports to the library's active field; GL thread only.
    static native void nativeOnAttachWithIME();
    static native void nativeOnDetachWithIME(int reason);
    static native int nativeOnInsertText(String text, int start, int count);
    static native int nativeOnRemoveText(String text, int start, int count);
    static native int nativeOnModifyText(String text, int start, int before, int count);

    /** Runs r on the render thread before the next frame. */
    void queueEvent(Runnable r) {
        events.add(r);
    }

    HostRenderer getRenderer() {
        return renderer;
    }

    long getFrameCount() {
        return frames;
    }

    void start() {
        thread = new Thread(this::renderLoop, "GLThread");
        thread.start();
    }

    void requestStop() {
        stopRequested = true;
    }

    boolean isRenderThread() {
        return Thread.currentThread() == thread;
    }

    void join() throws InterruptedException {
        thread.join();
    }

    void join(long millis) throws InterruptedException {
        thread.join(millis);
    }

    private void runEvents() {
        Runnable r;
        while (!stopRequested && (r = events.poll()) != null) {
            r.run();
        }
    }

    private void renderLoop() {
        renderer.onSurfaceCreated();
        while (!stopRequested) {
            runEvents();
            if (stopRequested) {
                break;
            }
            renderer.onDrawFrame();
            ++frames;
            if (!listener.afterFrame(frames)) {
                break;
            }
        }
        listener.onLoopEnd();
    }
}
