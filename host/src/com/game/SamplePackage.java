package com.game;

import java.awt.Color;
import java.awt.GradientPaint;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.ImageIO;

/**
 * Writes a small application package for the desktop host: project strings, the installer's
 * version and identity files, and generated launch, splash, notice and progress-bar images.
 * What it lacks is a script pack; the host runs its installation screen.
 *
 * usage: java -cp host.jar com.game.SamplePackage DIR
 */
public final class SamplePackage {
    private SamplePackage() {}

    public static void main(String[] args) throws IOException {
        System.setProperty("java.awt.headless", "true");
        if (args.length != 1) {
            System.err.println("usage: java -cp host.jar com.game.SamplePackage DIR");
            System.exit(2);
        }
        write(new File(args[0]).toPath());
    }

    static void write(Path dir) throws IOException {
        Path assets = dir.resolve("assets");
        Files.createDirectories(assets.resolve("Config"));
        Files.write(dir.resolve("project.properties"),
            "app_name=libgame\ninstall_title=Installing the sample package...\nrecover_title=Recovering...\nversion=1\n"
                .getBytes(StandardCharsets.UTF_8));
        Files.write(assets.resolve("Config/update.ini"), "Version=1.0.0\r\n".getBytes(StandardCharsets.US_ASCII));
        Files.write(assets.resolve("Config/id.ad"), "libgame-sample".getBytes(StandardCharsets.US_ASCII));

        final int w = HostOptions.DESIGN_WIDTH, h = HostOptions.DESIGN_HEIGHT;
        BufferedImage launch = image(w, h);
        Graphics2D g = launch.createGraphics();
        g.setPaint(new GradientPaint(0, 0, new Color(20, 40, 90), 0, h, new Color(140, 70, 30)));
        g.fillRect(0, 0, w, h);
        g.setColor(new Color(255, 220, 120));
        g.fillOval(468, 140, 200, 200);
        g.dispose();
        png(launch, assets.resolve("Default.png"));

        BufferedImage splash = image(480, 160);
        g = splash.createGraphics();
        g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
        g.setColor(new Color(250, 250, 250, 230));
        g.fillRoundRect(0, 0, 480, 160, 40, 40);
        g.setColor(new Color(30, 60, 120));
        g.fillRoundRect(20, 20, 440, 120, 30, 30);
        g.dispose();
        png(splash, assets.resolve("Splash.png"));

        png(filled(600, 40, new Color(0, 0, 0, 150)), assets.resolve("NoticeBG.png"));
        png(filled(520, 22, new Color(60, 60, 60)), assets.resolve("ProgressBar_bg.png"));
        png(filled(516, 18, new Color(90, 200, 90)), assets.resolve("ProgressBar.png"));
    }

    private static BufferedImage image(int w, int h) {
        return new BufferedImage(w, h, BufferedImage.TYPE_INT_ARGB);
    }

    private static BufferedImage filled(int w, int h, Color c) {
        BufferedImage img = image(w, h);
        Graphics2D g = img.createGraphics();
        g.setColor(c);
        g.fillRect(0, 0, w, h);
        g.dispose();
        return img;
    }

    private static void png(BufferedImage img, Path to) throws IOException {
        if (!ImageIO.write(img, "png", to.toFile())) {
            throw new IOException("no PNG writer for " + to);
        }
    }
}
