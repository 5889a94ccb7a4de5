package com.game;

import java.io.File;
import java.nio.file.Files;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;

/**
 * The edit-and-see loop of the desktop host (--watch-scripts DIR, what `make run WINDOW=1` passes):
 * DIR holds the game's script sources. A thread checks them twice a second; when a .py file
 * changed, each changed file is compiled first (python3 -m py_compile): an error is printed and
 * the game keeps the scripts it has until the file is fixed; otherwise the sources are packed
 * (pkgtool scriptpack) into the installed WORK/Script/Script.pkg and the game restarts the way
 * ESys.RestartGame restarts it, and the files reloaded are named.
 */
final class HostWatch {
    private HostWatch() {}

    private static volatile File pendingPack;  // a packed Script.pkg waiting for the GL thread

    static void start(File sources, File workDir, String pkgtool) {
        Thread t = new Thread(() -> loop(sources, new File(workDir, "Script"), pkgtool), "HostWatch");
        t.setDaemon(true);
        t.start();
        System.out.println("watch: the scripts in " + sources);
    }

    /** On the GL thread after a frame: puts a finished pack in place and restarts the game. */
    static void afterFrame(File workDir) {
        File packed = pendingPack;
        if (packed == null) {
            return;
        }
        pendingPack = null;
        File target = new File(new File(workDir, "Script"), "Script.pkg");
        try {
            Files.move(new File(packed.getPath() + ".txt").toPath(), new File(target.getPath() + ".txt").toPath(),
                StandardCopyOption.REPLACE_EXISTING);
            Files.move(packed.toPath(), target.toPath(), StandardCopyOption.REPLACE_EXISTING);
        } catch (java.io.IOException e) {
            System.out.println("watch: cannot install the new scripts: " + e.getMessage());
            return;
        }
        HostSurfaceView.restartGame();
    }

    private static Map<String, Long> scan(File dir, String prefix, Map<String, Long> out) {
        File[] files = dir.listFiles();
        if (files != null) {
            for (File f : files) {
                if (f.isDirectory()) {
                    scan(f, prefix + f.getName() + "/", out);
                } else if (f.getName().endsWith(".py")) {
                    out.put(prefix + f.getName(), f.lastModified());
                }
            }
        }
        return out;
    }

    private static String run(List<String> cmd) throws Exception {
        Process p = new ProcessBuilder(cmd).redirectErrorStream(true).start();
        String out = new String(p.getInputStream().readAllBytes(), java.nio.charset.StandardCharsets.UTF_8);
        return p.waitFor() == 0 ? null : out.trim();
    }

    private static void loop(File sources, File scriptDir, String pkgtool) {
        Map<String, Long> seen = scan(sources, "", new TreeMap<>());
        while (true) {
            try {
                Thread.sleep(500);
                Map<String, Long> now = scan(sources, "", new TreeMap<>());
                if (now.equals(seen)) {
                    continue;
                }
                List<String> changed = new ArrayList<>();
                boolean broken = false;
                for (Map.Entry<String, Long> e : now.entrySet()) {
                    if (e.getValue().equals(seen.get(e.getKey()))) {
                        continue;
                    }
                    changed.add(e.getKey());
                    String error = run(List.of("python3", "-m", "py_compile", new File(sources, e.getKey()).getPath()));
                    if (error != null) {
                        broken = true;
                        System.out.println("watch: " + e.getKey() + " has an error; the game keeps its scripts until"
                            + " it is fixed\n" + error);
                    }
                }
                seen = now;
                if (broken || changed.isEmpty()) {
                    continue;
                }
                File packed = new File(scriptDir, "Script.pkg.watch");
                String error = run(List.of(pkgtool, "scriptpack", packed.getPath(), sources.getPath()));
                if (error != null) {
                    System.out.println("watch: the scripts do not pack:\n" + error);
                    continue;
                }
                System.out.println("watch: reloaded " + String.join(", ", changed) + ": the script world restarts");
                pendingPack = packed;
            } catch (InterruptedException e) {
                return;
            } catch (Exception e) {
                System.out.println("watch: " + e);
            }
        }
    }
}
