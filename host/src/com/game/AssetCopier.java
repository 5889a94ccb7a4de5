package com.game;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.LinkOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicLong;
import java.util.stream.Stream;

/**
 * Copies the package's assets folder into the work folder on a background thread, counting bytes,
 * and tells the library when it is done. Each file is written beside its target and renamed over
 * it, so an interrupted copy never leaves a half-written file under a real name; the stamp that
 * says "this work folder holds this package's assets" is written last.
 */
final class AssetCopier {
    static final String STAMP_FILE = ".host_assets";

    private static final AtomicLong sCopied = new AtomicLong();
    private static Thread sThread;

    private AssetCopier() {}

    static long bytesCopied() {
        return sCopied.get();
    }

    /** The stamp of the package as the host sees it: its declared version and the assets' shape. */
    static String packageStamp(Path assets, String declaredVersion) {
        long files = 0;
        long bytes = 0;
        long newest = 0;
        try {
            for (Path p : listFiles(assets)) {
                ++files;
                bytes += Files.size(p);
                newest = Math.max(newest, Files.getLastModifiedTime(p, LinkOption.NOFOLLOW_LINKS).toMillis());
            }
        } catch (IOException e) {
            return "unreadable";
        }
        return "version=" + declaredVersion + " files=" + files + " bytes=" + bytes + " newest=" + newest;
    }

    /** True when the work folder does not hold a finished copy of this package. */
    static boolean needsCopy(Path assets, Path work, String declaredVersion) {
        Path stamp = work.resolve(STAMP_FILE);
        try {
            String have = new String(Files.readAllBytes(stamp), StandardCharsets.UTF_8).trim();
            return !have.equals(packageStamp(assets, declaredVersion));
        } catch (IOException e) {
            return true;
        }
    }

    /**
     * Starts the copy and answers the number of bytes to copy, or -1 when it cannot start (no
     * assets folder, work folder not creatable, a copy already running).
     */
    static synchronized long start(Path assets, Path work, String declaredVersion, GameActivity activity) {
        if (sThread != null && sThread.isAlive()) {
            return -1;
        }
        if (!Files.isDirectory(assets, LinkOption.NOFOLLOW_LINKS)) {
            return -1;
        }
        final List<Path> files;
        long total = 0;
        try {
            Files.createDirectories(work);
            files = listFiles(assets);
            for (Path p : files) {
                total += Files.size(p);
            }
        } catch (IOException | RuntimeException e) {
            return -1;
        }
        sCopied.set(0);
        final String stamp = packageStamp(assets, declaredVersion);
        sThread = new Thread(() -> run(assets, work, files, stamp, activity), "AssetCopy");
        sThread.setDaemon(true);
        sThread.start();
        return total;
    }

    private static void run(Path assets, Path work, List<Path> files, String stamp, GameActivity activity) {
        try {
            Files.deleteIfExists(work.resolve(STAMP_FILE));
            byte[] buf = new byte[64 * 1024];
            for (Path src : files) {
                Path dst = work.resolve(assets.relativize(src).toString());
                Files.createDirectories(dst.getParent());
                Path tmp = dst.resolveSibling(dst.getFileName() + ".part");
                try {
                    try (InputStream in = Files.newInputStream(src); OutputStream out = Files.newOutputStream(tmp)) {
                        int n;
                        while ((n = in.read(buf)) > 0) {
                            out.write(buf, 0, n);
                            sCopied.addAndGet(n);
                        }
                    }
                    Files.move(tmp, dst, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
                } catch (IOException | RuntimeException e) {
                    Files.deleteIfExists(tmp);
                    throw e;
                }
            }
            Files.write(work.resolve(STAMP_FILE), stamp.getBytes(StandardCharsets.UTF_8));
        } catch (IOException | RuntimeException e) {
            activity.copyFailed(e);
            return;
        }
        HostHelper.nativeCopyAssetsComplete();
    }

    private static List<Path> listFiles(Path root) throws IOException {
        List<Path> out = new ArrayList<>();
        try (Stream<Path> s = Files.walk(root)) {
            s.filter(p -> Files.isRegularFile(p, LinkOption.NOFOLLOW_LINKS)).sorted().forEach(out::add);
        }
        return out;
    }
}
