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
