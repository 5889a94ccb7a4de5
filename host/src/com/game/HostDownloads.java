package com.game;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.time.Duration;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.zip.ZipFile;

/**
 * The host's downloads with java.net.http, on one worker thread: the queued downloads of
 * downLoadByQueue, the mini download and the real files of placeholder images, and unzipping in
 * the background. Files land only under the writable folder (the work folder): a name that
 * would climb out of it fails without a request. Each file is written beside its target
 * (NAME.part) and renamed when complete; with resume asked for, a .part left by a broken
 * transfer is continued with a range request. Reports reach the library through its natives:
 * the per-file and progress ones on the GL thread, the end ones from here.
 */
final class HostDownloads {
    private HostDownloads() {}

    private static final ExecutorService WORKER = Executors.newSingleThreadExecutor(r -> {
        Thread t = new Thread(r, "Downloads");
        t.setDaemon(true);
        return t;
    });
    private static Future<?> sMini;

    private static int timeoutMs() {
        GameActivity a = GameActivity.current();
        return a == null ? 10000 : a.options().downloadTimeoutMs;
    }

    private static Path workDir() {
        GameActivity a = GameActivity.current();
        return a == null ? null : a.options().workDir.toPath().toAbsolutePath().normalize();
    }

    /** The target of a relative name inside the work folder, or null when it would leave it. */
    static Path inside(Path root, String name) {
        if (root == null || name == null || name.isEmpty()) {
            return null;
        }
        Path target;
        try {
            target = root.resolve(name).normalize();
        } catch (RuntimeException e) {
            return null;
        }
        return target.startsWith(root) && !target.equals(root) ? target : null;
    }

    private static String join(String base, String name) {
        return base.endsWith("/") ? base + name : base + "/" + name;
    }

    /** One GET into target; true when the whole file is in place. */
    static boolean fetch(String url, Path target, boolean resume) {
        HttpClient client = HttpClient.newBuilder().connectTimeout(Duration.ofMillis(timeoutMs()))
            .followRedirects(HttpClient.Redirect.NORMAL).build();
        Path part = target.resolveSibling(target.getFileName() + ".part");
        try {
            long have = resume && Files.isRegularFile(part) ? Files.size(part) : 0;
            HttpRequest.Builder rb = HttpRequest.newBuilder(URI.create(url)).timeout(Duration.ofMillis(timeoutMs())).GET();
            if (have > 0) {
                rb.header("Range", "bytes=" + have + "-");
            }
            HttpResponse<InputStream> r = client.send(rb.build(), HttpResponse.BodyHandlers.ofInputStream());
            int code = r.statusCode();
            if (code != 200 && code != 206) {
                r.body().close();
                HostDialogs.log("Host: download " + url + " answered " + code);
                return false;
            }
            Files.createDirectories(target.getParent());
            boolean append = code == 206 && have > 0;
            try (InputStream in = r.body();
                 OutputStream out = Files.newOutputStream(part, StandardOpenOption.CREATE, StandardOpenOption.WRITE,
                     append ? StandardOpenOption.APPEND : StandardOpenOption.TRUNCATE_EXISTING)) {
                in.transferTo(out);
            }
            long expected = r.headers().firstValueAsLong("Content-Length").orElse(-1);
            long got = Files.size(part) - (append ? have : 0);
            if (expected >= 0 && got != expected) {
                HostDialogs.log("Host: download " + url + " broke off after " + got + " of " + expected + " bytes");
                return false;
            }
            Files.move(part, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            return true;
        } catch (IOException | RuntimeException e) {
            HostDialogs.log("Host: download " + url + " failed: " + e);
            return false;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            return false;
        }
    }

    static void queue(String[] names, String base, boolean resume) {
        String[] list = names == null ? new String[0] : names.clone();
        WORKER.execute(() -> {
            Path root = workDir();
            int done = 0;
            for (String name : list) {
                Path target = inside(root, name);
                boolean ok;
                if (target == null || base == null || base.isEmpty()) {
                    HostDialogs.log("Host: download refused: " + name);
                    ok = false;
                } else {
                    ok = fetch(join(base, name), target, resume);
                }
                String reported = name == null ? "" : name;
                float progress = (float) ++done / list.length;
                HostDialogs.onGlThread("a download report", () -> {
                    if (ok) {
                        HostHelper.nativeDownloadSuccessOne(reported);
                    } else {
                        HostHelper.nativeDownloadFailedOne(reported);
                    }
                    HostHelper.nativeDownloadOnProgress(progress);
                });
            }
            // After the per-file reports: the same thread, in order.
            HostDialogs.onGlThread("the end of a download queue", HostHelper::nativeAllDownloadQueueFinished);
        });
    }

    static synchronized boolean startMini(int id, String url, String name, String check, int size) {
        Path target = inside(workDir(), name == null ? null : "mini/" + name);
        if (target == null || url == null || url.isEmpty()) {
            return false;
        }
        HostDialogs.log("Host: mini download " + id + " " + url + " -> " + target);
        sMini = WORKER.submit(() -> {
            boolean ok = fetch(url, target, true);
            HostDialogs.log("Host: mini download " + id + (ok ? " done" : " failed"));
        });
        return true;
    }

    static synchronized boolean stopMini() {
        Future<?> f = sMini;
        sMini = null;
        return f != null && f.cancel(true);
    }

    /** The real file of a placeholder image, fetched from the configured base into the work folder. */
    static void image(long id, String path, boolean hero) {
        GameActivity a = GameActivity.current();
        String base = a == null ? null : a.options().imageBase;
        HostDialogs.log("Host: image download " + id + " " + path + (hero ? " (hero)" : ""));
        if (base == null || path == null) {
            return;
        }
        WORKER.execute(() -> {
            Path root = workDir();
            String name = path;
            if (root != null && path.startsWith(root + "/")) {
                name = path.substring(root.toString().length() + 1);
            }
            Path target = inside(root, name);
            if (target != null && fetch(join(base, name), target, false)) {
                HostHelper.nativeDownloadAImage(path);
            }
        });
    }

    static void unzipAsync(String zip, String dest, boolean overwrite) {
        WORKER.execute(() -> {
            int total = 1;
            if (zip != null) {
                try (ZipFile z = new ZipFile(zip)) {
                    total = Math.max(1, z.size());
                } catch (IOException | RuntimeException e) {
                    total = 1;
                }
            }
            int entries = total;
            int[] seen = {0};
            boolean ok = DesktopDevice.unzip(zip, dest, overwrite,
                () -> HostHelper.nativeUnzipProgressCallback(Math.min(1f, (float) ++seen[0] / entries)));
            HostDialogs.log("Host: unzip " + zip + (ok ? " done" : " failed"));
            HostHelper.nativeUnzipFinishCallback(ok ? 1 : 0, dest == null ? "" : dest);
        });
    }
}
