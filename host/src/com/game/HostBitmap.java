package com.game;

import java.awt.Font;
import java.awt.FontFormatException;
import java.awt.font.FontRenderContext;
import java.awt.font.LineMetrics;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.util.concurrent.ConcurrentHashMap;

/**
 * The host's text measurer. getTextSize "([BLjava/lang/String;I)Z" measures a UTF-8 text in a
 * font and reports the size through nativeReturnTextSizeBitmapDC on the calling thread before it
 * answers true. Lines are split at line feeds: the width is the widest line, the height one line
 * height per line. A font name that is a font file is loaded from it; a family this machine does
 * not have, or one without the text's characters, falls back to a CJK-capable family.
 */
public final class HostBitmap {
    static final String FALLBACK_FAMILY = "WenQuanYi Micro Hei";

    private static final FontRenderContext FRC = new FontRenderContext(null, true, true);
    private static final ConcurrentHashMap<String, Font> FILE_FONTS = new ConcurrentHashMap<>();

    private HostBitmap() {}

    /** The measured size of the text the library asked about. */
    public static native void nativeReturnTextSizeBitmapDC(int width, int height);

    public static boolean getTextSize(byte[] text, String fontName, int fontSize) {
        if (text == null || fontSize <= 0) {
            return false;
        }
        String s = new String(text, StandardCharsets.UTF_8);
        Font font = font(fontName, fontSize, s);
        double width = 0;
        String[] lines = s.split("\n", -1);
        for (String line : lines) {
            width = Math.max(width, font.getStringBounds(line, FRC).getWidth());
        }
        LineMetrics m = font.getLineMetrics(s.isEmpty() ? " " : s, FRC);
        int lineHeight = (int) Math.ceil(m.getAscent() + m.getDescent() + m.getLeading());
        nativeReturnTextSizeBitmapDC((int) Math.ceil(width), lineHeight * lines.length);
        return true;
    }

    static Font font(String name, int size, String text) {
        Font f = null;
        if (name != null && !name.isEmpty()) {
            File file = new File(name);
            if (file.isFile()) {
                f = FILE_FONTS.computeIfAbsent(file.getAbsolutePath(), p -> {
                    try {
                        return Font.createFont(Font.TRUETYPE_FONT, new File(p));
                    } catch (FontFormatException | IOException e) {
                        return new Font(FALLBACK_FAMILY, Font.PLAIN, 1);
                    }
                });
                f = f.deriveFont((float) size);
            } else {
                f = new Font(name, Font.PLAIN, size);
                // An unknown family comes back as the logical "Dialog" font.
                if (!f.getFamily().equalsIgnoreCase(name) && !f.getName().equalsIgnoreCase(name)) {
                    f = null;
                }
            }
        }
        if (f == null || f.canDisplayUpTo(text) != -1) {
            Font fallback = new Font(FALLBACK_FAMILY, Font.PLAIN, size);
            if (f == null || fallback.canDisplayUpTo(text) == -1) {
                f = fallback;
            }
        }
        return f;
    }
}
