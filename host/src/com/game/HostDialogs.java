package com.game;

import java.awt.Desktop;
import java.awt.GraphicsEnvironment;
import java.io.File;
import java.net.URI;
import java.util.Arrays;
import javax.swing.JFileChooser;
import javax.swing.JOptionPane;
import javax.swing.SwingUtilities;

/**
 * What the desktop shows for the library's user-interface requests: message boxes, alerts, the
 * browser, the in-app browser and the photo picker. With a display they are real dialogs and the
 * desktop's browser; headless (tests, CI) each request is logged and answered the way a user
 * would: an alert by the configured button, the in-app browser closed at once, the photo picker
 * with the configured file. Every answer reaches the library through its native on the GL thread.
 */
final class HostDialogs {
    private HostDialogs() {}

    static boolean windowed() {
        return !GraphicsEnvironment.isHeadless();
    }

    /** Runs r on the render thread before the next frame; dropped (and logged) without one. */
    static void onGlThread(String what, Runnable r) {
        HostSurfaceView view = HostSurfaceView.current();
        if (view == null) {
            log("Host: no render thread for " + what + "; dropped");
            return;
        }
        view.queueEvent(r);
    }

    static void log(String line) {
        GameActivity a = GameActivity.current();
        if (a != null) {
            a.log(line);
        } else {
            System.err.println(line);
        }
    }

    static void messageBox(String message, String title) {
        log("Host: message box \"" + title + "\": " + message);
        if (windowed()) {
            SwingUtilities.invokeLater(() -> JOptionPane.showMessageDialog(null, message, title, JOptionPane.PLAIN_MESSAGE));
        }
    }

    static void alert(String title, String message, String[] buttons, boolean cancelOutside) {
        String[] b = buttons == null ? new String[0] : buttons;
        log("Host: alert \"" + title + "\": " + message + " " + Arrays.toString(b)
            + (cancelOutside ? " (cancel outside)" : ""));
        if (windowed() && b.length > 0) {
            SwingUtilities.invokeLater(() -> {
                int i = JOptionPane.showOptionDialog(null, message, title, JOptionPane.DEFAULT_OPTION,
                    JOptionPane.PLAIN_MESSAGE, null, b, b[0]);
                int index = i < 0 ? 0 : i;
                onGlThread("an alert's click", () -> HostHelper.nativeAlertViewOnClick(index));
            });
            return;
        }
        GameActivity a = GameActivity.current();
        int index = a == null ? 0 : a.options().alertButton;
        log("Host: alert answered with button " + index);
        onGlThread("an alert's click", () -> HostHelper.nativeAlertViewOnClick(index));
    }

    static boolean openUrl(String url) {
        if (url == null || url.isEmpty()) {
            return false;
        }
        log("Host: open URL " + url);
        if (windowed() && Desktop.isDesktopSupported() && Desktop.getDesktop().isSupported(Desktop.Action.BROWSE)) {
            try {
                Desktop.getDesktop().browse(new URI(url));
            } catch (Exception e) {
                log("Host: cannot open " + url + ": " + e);
                return false;
            }
        }
        return true;
    }

    /** The in-app browser: the desktop's browser, or a log line; closed at once either way. */
    static void openInApp(String url, float width, float height, boolean navBar, boolean toolBar, int fps,
                          boolean portrait, boolean hideClose) {
        log(String.format("Host: in-app browser %s %.0fx%.0f nav=%b tool=%b portrait=%b hideClose=%b", url, width,
            height, navBar, toolBar, portrait, hideClose));
        if (windowed()) {
            openUrl(url);
        }
        log("Host: in-app browser closed");
        HostHelper.nativeWebBrowserCloseClick(fps);
    }

    static void photo(int kind, String text, float width, float height, String format) {
        log(String.format("Host: photo picker %d %s %.0fx%.0f %s", kind, text, width, height, format));
        if (windowed()) {
            SwingUtilities.invokeLater(() -> {
                JFileChooser chooser = new JFileChooser();
                boolean ok = chooser.showOpenDialog(null) == JFileChooser.APPROVE_OPTION;
                String path = ok ? chooser.getSelectedFile().getAbsolutePath() : "";
                HostHelper.nativeGetPhotoCallback(ok ? 1 : 0, path);
            });
            return;
        }
        GameActivity a = GameActivity.current();
        File f = a == null ? null : a.options().photo;
        boolean ok = f != null && f.isFile();
        String path = ok ? f.getAbsolutePath() : "";
        log("Host: photo picker answers " + (ok ? path : "nothing"));
        HostHelper.nativeGetPhotoCallback(ok ? 1 : 0, path);
    }
}
