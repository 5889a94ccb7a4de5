package com.game;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;
import java.util.Hashtable;
import java.util.Map;
import java.util.TreeMap;

/**
 * The desktop's share plug-in (CPluginShare.Create("ShareDesktop")). Sharing appends the shared
 * information, one "key=value" line each and a blank line after, to a file: LIBGAME_SHARE_FILE,
 * or "shared.txt" in the working folder. What it answers is set by LIBGAME_SHARE_RESULT:
 * "success" (the default), "fail" or "cancel"; a file that cannot be written is a failure.
 */
public final class ShareDesktop {
    static final String NAME = "ShareDesktop";
    private boolean debug;
    private final Map<String, String> developerInfo = new TreeMap<>();

    public ShareDesktop() {}

    public void setDebugMode(boolean on) {
        debug = on;
    }

    public void configDeveloperInfo(Hashtable<String, String> info) {
        developerInfo.putAll(info);
        if (debug) {
            System.err.println("Host: share developer info " + developerInfo.keySet());
        }
    }

    public void share(Hashtable<String, String> info) {
        String mode = System.getenv().getOrDefault("LIBGAME_SHARE_RESULT", "success");
        if (mode.equals("cancel")) {
            ShareWrapper.onShareResult(NAME, ShareWrapper.SHARE_CANCEL, "cancelled");
            return;
        }
        if (mode.equals("fail")) {
            ShareWrapper.onShareResult(NAME, ShareWrapper.SHARE_FAIL, "share failed");
            return;
        }
        String file = System.getenv().getOrDefault("LIBGAME_SHARE_FILE", "shared.txt");
        StringBuilder text = new StringBuilder();
        for (Map.Entry<String, String> e : new TreeMap<>(info).entrySet()) {
            text.append(e.getKey()).append('=').append(e.getValue()).append('\n');
        }
        text.append('\n');
        try {
            Path p = Paths.get(file).toAbsolutePath();
            Files.write(p, text.toString().getBytes(StandardCharsets.UTF_8), StandardOpenOption.CREATE,
                StandardOpenOption.APPEND);
            System.err.println("Host: shared " + info.size() + " items to " + p);
            ShareWrapper.onShareResult(NAME, ShareWrapper.SHARE_SUCCESS, "shared");
        } catch (IOException | RuntimeException e) {
            ShareWrapper.onShareResult(NAME, ShareWrapper.SHARE_FAIL, "cannot write " + file);
        }
    }
}
