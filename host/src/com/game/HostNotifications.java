package com.game;

import java.util.HashMap;
import java.util.Map;
import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.TimeUnit;

/**
 * Local notifications on the desktop: each is scheduled to fire after its delay in seconds
 * (repeating every `repeat` seconds when that is positive) and is delivered as a log line, and
 * through the desktop's notifier (notify-send) when a display exists. The same id replaces an
 * earlier notification; removal cancels it.
 */
final class HostNotifications {
    private HostNotifications() {}

    private static final ScheduledExecutorService TIMER = Executors.newSingleThreadScheduledExecutor(r -> {
        Thread t = new Thread(r, "Notifications");
        t.setDaemon(true);
        return t;
    });
    private static final Map<Integer, ScheduledFuture<?>> PENDING = new HashMap<>();

    static synchronized void add(int delay, int repeat, String title, String text, boolean sound, String soundPath, int id) {
        cancel(id);
        HostDialogs.log(String.format("Host: notification %d scheduled in %d s (repeat %d): \"%s\" %s%s", id, delay,
            repeat, title, text, sound ? " sound " + soundPath : ""));
        long d = Math.max(0, delay);
        if (repeat > 0) {
            PENDING.put(id, TIMER.scheduleAtFixedRate(() -> deliver(id, title, text), d, repeat, TimeUnit.SECONDS));
            return;
        }
        ScheduledFuture<?>[] self = new ScheduledFuture<?>[1];
        synchronized (HostNotifications.class) {
            self[0] = TIMER.schedule(() -> {
                deliver(id, title, text);
                synchronized (HostNotifications.class) {
                    PENDING.remove(id, self[0]);   // delivered: no longer pending
                }
            }, d, TimeUnit.SECONDS);
            PENDING.put(id, self[0]);
        }
    }

    private static void deliver(int id, String title, String text) {
        HostDialogs.log("Host: notification " + id + " delivered: \"" + title + "\" " + text);
        if (System.getenv("DISPLAY") != null && HostDialogs.windowed()) {
            try {
                new ProcessBuilder("notify-send", title, text).inheritIO().start();
            } catch (java.io.IOException e) {
                // no notifier: the log line is the delivery
            }
        }
    }

    static synchronized boolean cancel(int id) {
        ScheduledFuture<?> f = PENDING.remove(id);
        if (f == null) {
            return false;
        }
        f.cancel(false);
        HostDialogs.log("Host: notification " + id + " cancelled");
        return true;
    }

    static synchronized void cancelAll() {
        for (ScheduledFuture<?> f : PENDING.values()) {
            f.cancel(false);
        }
        HostDialogs.log("Host: all " + PENDING.size() + " notifications cancelled");
        PENDING.clear();
    }
}
