package com.game;

import java.io.IOException;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.security.SecureRandom;
import java.time.Duration;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * Upload and download of voice clips for the library (its SimpleSpeechHttpEngine), with
 * java.net.http and the time-out the library passes (milliseconds, for connecting and for the
 * whole answer).
 *
 * <p>Upload: a multipart/form-data POST of the file as the part "file"; the server answers the
 * clip's address as text. Download: a GET into path + ".part"; only an answer that is a clip
 * (it begins "QKA000" or "#!AMR\n" and has more than 10 bytes) replaces the file at the path, in
 * one rename, so nothing half-written is ever left as a clip.
 *
 * <p>Outcomes reach the library later, from the transfer thread, through {@code onUpload(path,
 * status, text)} and {@code onDownload(path, status)}:
 * {@link #DONE} (upload: text = the clip's address), {@link #FAILED} (connection, time-out, cut
 * answer), {@link #HTTP_ERROR} (an answer other than 200; upload text "HTTP nnn"),
 * {@link #NOT_A_CLIP}, {@link #LOCAL_FILE} (the file cannot be read or written).
 * The static methods answer 0 when the transfer started, {@link #BAD_URL} for an address that is
 * not http or https, {@link #LOCAL_FILE} for an upload whose file cannot be read.
 */
public final class SpeechHttpEngineJava {
    private SpeechHttpEngineJava() {}

    static final int DONE = 2;
    static final int FAILED = -2;
    static final int HTTP_ERROR = -3;
    static final int NOT_A_CLIP = -4;
    static final int LOCAL_FILE = -5;
    static final int BAD_URL = -6;
    static final long MAX_CLIP_BYTES = 8L << 20;

    private static final ExecutorService WORKERS = Executors.newFixedThreadPool(2,
        r -> SpeechEngineJava.daemon(r, "SpeechHttp"));

    static native void onUpload(String path, int status, String text);
    static native void onDownload(String path, int status);

    private static URI httpUri(String url) {
        try {
            URI u = URI.create(url);
            String s = u.getScheme();
            if (s == null || !(s.equalsIgnoreCase("http") || s.equalsIgnoreCase("https")) || u.getHost() == null) {
                return null;
            }
            return u;
        } catch (IllegalArgumentException e) {
            return null;
        }
    }

    private static HttpClient client(int timeoutMs) {
        return HttpClient.newBuilder()
            .connectTimeout(Duration.ofMillis(Math.max(1, timeoutMs)))
            .followRedirects(HttpClient.Redirect.NORMAL)
            .build();
    }

    static int static_upload(String path, String url, int timeoutMs) {
        URI uri = httpUri(url);
        if (uri == null) return BAD_URL;
        Path file = Path.of(path);
        if (!Files.isReadable(file) || Files.isDirectory(file)) return LOCAL_FILE;
        WORKERS.execute(() -> upload(file, path, uri, timeoutMs));
        return 0;
    }

    private static void upload(Path file, String path, URI uri, int timeoutMs) {
        try {
            byte[] data = Files.readAllBytes(file);
            String boundary = "----voice" + Long.toHexString(new SecureRandom().nextLong());
            String name = file.getFileName().toString().replaceAll("[^A-Za-z0-9._-]", "_");
            byte[] head = ("--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\""
                           + name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n")
                              .getBytes(StandardCharsets.UTF_8);
            byte[] tail = ("\r\n--" + boundary + "--\r\n").getBytes(StandardCharsets.UTF_8);
            byte[] body = new byte[head.length + data.length + tail.length];
            System.arraycopy(head, 0, body, 0, head.length);
            System.arraycopy(data, 0, body, head.length, data.length);
            System.arraycopy(tail, 0, body, head.length + data.length, tail.length);
            HttpRequest req = HttpRequest.newBuilder(uri)
                .timeout(Duration.ofMillis(Math.max(1, timeoutMs)))
                .header("Content-Type", "multipart/form-data; boundary=" + boundary)
                .POST(HttpRequest.BodyPublishers.ofByteArray(body))
                .build();
            HttpResponse<String> resp = client(timeoutMs).send(req, HttpResponse.BodyHandlers.ofString());
            if (resp.statusCode() == 200) onUpload(path, DONE, resp.body().trim());
            else onUpload(path, HTTP_ERROR, "HTTP " + resp.statusCode());
        } catch (IOException e) {
            onUpload(path, FAILED, String.valueOf(e.getMessage()));
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            onUpload(path, FAILED, "interrupted");
        } catch (RuntimeException e) {
            onUpload(path, FAILED, e.toString());
        }
    }

    static int static_download(String path, String url, int timeoutMs) {
        URI uri = httpUri(url);
        if (uri == null) return BAD_URL;
        WORKERS.execute(() -> download(Path.of(path), path, uri, timeoutMs));
        return 0;
    }

    static boolean isClip(byte[] head, long size) {
        if (size <= 10 || head.length < 6) return false;
        String magic = new String(head, 0, 6, StandardCharsets.ISO_8859_1);
        return magic.equals("QKA000") || magic.equals("#!AMR\n");
    }

    private static void download(Path file, String path, URI uri, int timeoutMs) {
        Path part = Path.of(path + ".part");
        int status;
        try {
            Path dir = file.toAbsolutePath().getParent();
            if (dir != null) Files.createDirectories(dir);
            HttpRequest req = HttpRequest.newBuilder(uri).timeout(Duration.ofMillis(Math.max(1, timeoutMs))).GET().build();
            HttpResponse<Path> resp = client(timeoutMs).send(req, HttpResponse.BodyHandlers.ofFile(part));
            long size = Files.size(part);
            byte[] head = new byte[6];
            try (var in = Files.newInputStream(part)) {
                head = in.readNBytes(6);
            }
            if (resp.statusCode() != 200) status = HTTP_ERROR;
            else if (size > MAX_CLIP_BYTES || !isClip(head, size)) status = NOT_A_CLIP;
            else {
                Files.move(part, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
                status = DONE;
            }
        } catch (IOException e) {
            status = FAILED;
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            status = FAILED;
        } catch (RuntimeException e) {
            status = LOCAL_FILE;
        }
        try {
            Files.deleteIfExists(part);
        } catch (IOException e) {
            // the next download of this path replaces it
        }
        onDownload(path, status);
    }
}
