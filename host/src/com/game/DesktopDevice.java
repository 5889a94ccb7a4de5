package com.game;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.Inet4Address;
import java.net.InetAddress;
import java.net.NetworkInterface;
import java.net.SocketException;
import java.net.URLDecoder;
import java.net.URLEncoder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Enumeration;
import java.util.List;
import java.util.Locale;
import java.util.Properties;
import java.util.TreeSet;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;

/**
 * What the desktop answers for the phone's device queries: this machine's system, locale,
 * network, memory and processes; identifiers made once per home directory and kept there; the
 * system clipboard with a display (the host's own headless) and a volume of the host's own.
 */
final class DesktopDevice {
    static final String IDS_FILE = "DeviceIds.properties";

    private static final long START_NANOS = System.nanoTime();
    private static String sClipboard = "";
    private static float sVolume = 1.0f;

    private DesktopDevice() {}

    static long elapsedMillis() {
        return (System.nanoTime() - START_NANOS) / 1_000_000L;
    }

    static String systemVersion() {
        return System.getProperty("os.name", "") + " " + System.getProperty("os.version", "");
    }

    static String deviceModel() {
        String product = firstLine(Paths.get("/sys/devices/virtual/dmi/id/product_name"));
        return product.isEmpty() ? "Desktop " + System.getProperty("os.arch", "") : product;
    }

    /** The language as the phone names it: "zh-Hans"/"zh-Hant" for Chinese, else a tag like "en-US". */
    static String language() {
        Locale l = Locale.getDefault();
        if ("zh".equals(l.getLanguage())) {
            String script = l.getScript();
            String country = l.getCountry();
            boolean traditional = "Hant".equals(script) || "TW".equals(country) || "HK".equals(country) || "MO".equals(country);
            return traditional ? "zh-Hant" : "zh-Hans";
        }
        return l.toLanguageTag();
    }

    /** An identifier made once for this home directory (16 hex digits) and kept in it. */
    static synchronized String identifier(Path home, String name) {
        Path file = home.resolve(IDS_FILE);
        Properties p = new Properties();
        try {
            if (Files.isRegularFile(file)) {
                try (InputStream in = Files.newInputStream(file)) {
                    p.load(in);
                }
            }
            String id = p.getProperty(name);
            if (id != null && !id.isEmpty()) {
                return id;
            }
            byte[] b = new byte[8];
            new SecureRandom().nextBytes(b);
            StringBuilder sb = new StringBuilder();
            for (byte x : b) {
                sb.append(String.format("%02x", x & 0xFF));
            }
            id = sb.toString();
            p.setProperty(name, id);
            Files.createDirectories(home);
            Path tmp = file.resolveSibling(IDS_FILE + ".part");
            try (OutputStream out = Files.newOutputStream(tmp)) {
                p.store(out, null);
            }
            Files.move(tmp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            return id;
        } catch (IOException | RuntimeException e) {
            return "";
        }
    }

    /** Forgets an identifier: the next one asked for is new. */
    static synchronized void clearIdentifier(Path home, String name) {
        Path file = home.resolve(IDS_FILE);
        Properties p = new Properties();
        try {
            if (!Files.isRegularFile(file)) {
                return;
            }
            try (InputStream in = Files.newInputStream(file)) {
                p.load(in);
            }
            if (p.remove(name) == null) {
                return;
            }
            Path tmp = file.resolveSibling(IDS_FILE + ".part");
            try (OutputStream out = Files.newOutputStream(tmp)) {
                p.store(out, null);
            }
            Files.move(tmp, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        } catch (IOException | RuntimeException e) {
            // nothing kept to forget
        }
    }

    /** The system clipboard with a display, else the host's own. */
    static synchronized String clipboard() {
        if (!java.awt.GraphicsEnvironment.isHeadless()) {
            try {
                Object v = java.awt.Toolkit.getDefaultToolkit().getSystemClipboard()
                    .getData(java.awt.datatransfer.DataFlavor.stringFlavor);
                return v instanceof String ? (String) v : "";
            } catch (Exception e) {
                return sClipboard;
            }
        }
        return sClipboard;
    }

    static synchronized void setClipboard(String s) {
        sClipboard = s == null ? "" : s;
        if (!java.awt.GraphicsEnvironment.isHeadless()) {
            try {
                java.awt.Toolkit.getDefaultToolkit().getSystemClipboard()
                    .setContents(new java.awt.datatransfer.StringSelection(sClipboard), null);
            } catch (Exception e) {
                // the system clipboard refused: the host's own keeps the text
            }
        }
    }

    static synchronized float volume() {
        return sVolume;
    }

    static synchronized void setVolume(float v) {
        sVolume = Float.isNaN(v) ? sVolume : Math.max(0f, Math.min(1f, v));
    }

    /** Names of the running processes, sorted, one text separated by commas. */
    static String processNames() {
        TreeSet<String> names = new TreeSet<>();
        ProcessHandle.allProcesses().forEach(ph -> ph.info().command()
            .ifPresent(c -> names.add(Paths.get(c).getFileName().toString())));
        return String.join(",", names);
    }

    static boolean isProcessRunning(String name) {
        if (name == null || name.isEmpty()) {
            return false;
        }
        return ProcessHandle.allProcesses().anyMatch(ph -> ph.info().command()
            .map(c -> Paths.get(c).getFileName().toString().equals(name)).orElse(false));
    }

    /** An "app" on the desktop is a program on the PATH. */
    static boolean isInstalled(String name) {
        if (name == null || name.isEmpty() || name.contains("/")) {
            return false;
        }
        for (String dir : System.getenv().getOrDefault("PATH", "").split(":")) {
            if (!dir.isEmpty() && Files.isExecutable(Paths.get(dir, name))) {
                return true;
            }
        }
        return false;
    }

    private static List<NetworkInterface> upInterfaces() {
        List<NetworkInterface> out = new ArrayList<>();
        try {
            Enumeration<NetworkInterface> e = NetworkInterface.getNetworkInterfaces();
            for (NetworkInterface ni : e == null ? Collections.<NetworkInterface>emptyList() : Collections.list(e)) {
                if (ni.isUp() && !ni.isLoopback()) {
                    out.add(ni);
                }
            }
        } catch (SocketException e) {
            // no interfaces to report
        }
        return out;
    }

    private static boolean isWireless(NetworkInterface ni) {
        return ni.getName().startsWith("wl") || Files.isDirectory(Paths.get("/sys/class/net", ni.getName(), "wireless"));
    }

    /** The first IPv4 address of an interface that is up (wireless first); "" when none. */
    static String ipAddress() {
        String any = "";
        for (NetworkInterface ni : upInterfaces()) {
            for (InetAddress a : Collections.list(ni.getInetAddresses())) {
                if (a instanceof Inet4Address) {
                    if (isWireless(ni)) {
                        return a.getHostAddress();
                    }
                    if (any.isEmpty()) {
                        any = a.getHostAddress();
                    }
                }
            }
        }
        return any;
    }

    static boolean hasNetwork() {
        return !upInterfaces().isEmpty();
    }

    static boolean hasWifi() {
        return upInterfaces().stream().anyMatch(DesktopDevice::isWireless);
    }

    /** 0: no network, 1: wireless, 2: wired. */
    static int networkType() {
        if (hasWifi()) {
            return 1;
        }
        return hasNetwork() ? 2 : 0;
    }

    /** From /proc/meminfo, in KiB: {total, available}; zeros when unreadable. */
    static long[] memoryKiB() {
        long total = 0;
        long avail = 0;
        try {
            for (String line : Files.readAllLines(Paths.get("/proc/meminfo"), StandardCharsets.US_ASCII)) {
                String[] f = line.trim().split("\\s+");
                if (f.length >= 2 && f[0].equals("MemTotal:")) {
                    total = Long.parseLong(f[1]);
                } else if (f.length >= 2 && f[0].equals("MemAvailable:")) {
                    avail = Long.parseLong(f[1]);
                }
            }
        } catch (IOException | RuntimeException e) {
            return new long[] {0, 0};
        }
        return new long[] {total, avail};
    }

    static String urlEncode(String s) {
        return s == null ? "" : URLEncoder.encode(s, StandardCharsets.UTF_8);
    }

    static String urlDecode(String s) {
        try {
            return s == null ? "" : URLDecoder.decode(s, StandardCharsets.UTF_8);
        } catch (IllegalArgumentException e) {
            return "";
        }
    }

    /**
     * Extracts a zip archive into dest. Entries that would land outside dest (absolute names,
     * "..") fail the whole extraction; each file is written beside its target and renamed.
     */
    static boolean unzip(String zip, String dest, boolean overwrite) {
        return unzip(zip, dest, overwrite, null);
    }

    /** As above; afterEntry (may be null) runs once per entry as it is reached. */
    static boolean unzip(String zip, String dest, boolean overwrite, Runnable afterEntry) {
        if (zip == null || dest == null) {
            return false;
        }
        Path root = Paths.get(dest).toAbsolutePath().normalize();
        byte[] buf = new byte[64 * 1024];
        try (ZipInputStream in = new ZipInputStream(Files.newInputStream(Paths.get(zip)))) {
            Files.createDirectories(root);
            ZipEntry e;
            while ((e = in.getNextEntry()) != null) {
                Path target = root.resolve(e.getName()).normalize();
                if (!target.startsWith(root) || target.equals(root)) {
                    return false;
                }
                if (afterEntry != null) {
                    afterEntry.run();
                }
                if (e.isDirectory()) {
                    Files.createDirectories(target);
                    continue;
                }
                if (!overwrite && Files.exists(target)) {
                    continue;
                }
                Files.createDirectories(target.getParent());
                Path tmp = target.resolveSibling(target.getFileName() + ".part");
                try (OutputStream out = Files.newOutputStream(tmp)) {
                    int n;
                    while ((n = in.read(buf)) > 0) {
                        out.write(buf, 0, n);
                    }
                }
                Files.move(tmp, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
            }
            return true;
        } catch (IOException | RuntimeException e) {
            return false;
        }
    }

    private static String firstLine(Path p) {
        try {
            List<String> lines = Files.readAllLines(p, StandardCharsets.UTF_8);
            return lines.isEmpty() ? "" : lines.get(0).trim();
        } catch (IOException | RuntimeException e) {
            return "";
        }
    }
}
