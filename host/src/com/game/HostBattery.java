package com.game;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * The battery as the desktop knows it (/sys/class/power_supply): state 2 charging, 3 discharging,
 * 5 full, 1 unknown (a desktop without a battery reports 5 and level 1), level 0 to 1. Reported
 * to the library once the frames run.
 */
final class HostBattery {
    private HostBattery() {}

    static void report() {
        int state = 5;
        float level = 1f;
        try (DirectoryStream<Path> supplies = Files.newDirectoryStream(Paths.get("/sys/class/power_supply"))) {
            for (Path p : supplies) {
                Path cap = p.resolve("capacity");
                if (!Files.isRegularFile(cap)) {
                    continue;
                }
                level = Math.max(0, Math.min(100, Integer.parseInt(read(cap)))) / 100f;
                String status = Files.isRegularFile(p.resolve("status")) ? read(p.resolve("status")) : "";
                state = status.equals("Charging") ? 2 : status.equals("Discharging") ? 3 : status.equals("Full") ? 5 : 1;
                break;
            }
        } catch (IOException | RuntimeException e) {
            // no power supply information: a desktop on mains
        }
        HostHelper.nativeSetBatteryStatusAndLevel(state, level);
    }

    private static String read(Path p) throws IOException {
        return new String(Files.readAllBytes(p), StandardCharsets.US_ASCII).trim();
    }
}
