package com.game;

import java.nio.charset.StandardCharsets;

/**
 * The native text box that the library's edit field hands editing to (HostSurfaceView's
 * setEditText* methods). The desktop host keeps its state here: the text, the cursor (a UTF-8
 * byte offset, as the library counts it), the byte limit, the look the library sends, and whether
 * it has the keyboard. Focus changes are reported to the library on the GL thread
 * (nativeOnAttachWithIME, nativeOnDetachWithIME); typed text, deletions and the return key come
 * from the desktop keyboard when windowed and from the host's scheduled events (--at N:type=TEXT,
 * --at N:backspace, --at N:return) headless, and each change is offered to the library first
 * (nativeOnInsertText, nativeOnRemoveText), which accepts or refuses it.
 */
final class EditBox {
    private static final EditBox INSTANCE = new EditBox();

    private String text = "";
    private int cursor;            // bytes
    private int limit = -1;        // bytes; negative: none
    private boolean focused;
    private boolean multiLine;
    private boolean secure;
    private int created;
    private int x, y, width, height;
    private String font = "";
    private int fontSize;

    static EditBox get() {
        return INSTANCE;
    }

    private static int bytes(String s) {
        return s.getBytes(StandardCharsets.UTF_8).length;
    }

    /** The character index at a UTF-8 byte offset (clamped to the text). */
    private int indexAt(int byteOffset) {
        int b = 0;
        int i = 0;
        while (i < text.length() && b < byteOffset) {
            int cp = text.codePointAt(i);
            b += bytes(new String(Character.toChars(cp)));
            i += Character.charCount(cp);
        }
        return i;
    }

    synchronized void create() {
        ++created;
    }

    synchronized void setFrame(int x, int y, int w, int h) {
        this.x = x;
        this.y = y;
        this.width = w;
        this.height = h;
    }

    synchronized String frame() {
        return x + "," + y + " " + width + "x" + height;
    }

    /**
     * Focus on: the keyboard opens and the library hears the attach before the next frame. Focus
     * on while the box is open is another field taking it over (the library has detached the
     * first one itself): that field hears its attach too.
     */
    void setFocus(boolean on, boolean multi) {
        boolean report;
        synchronized (this) {
            report = on || focused;
            focused = on;
            if (on) {
                multiLine = multi;
            }
        }
        if (!report) {
            return;
        }
        HostSurfaceView view = HostSurfaceView.current();
        Runnable r = on ? HostSurfaceView::nativeOnAttachWithIME : () -> HostSurfaceView.nativeOnDetachWithIME(0);
        if (view != null) {
            view.queueEvent(r);
        }
        System.err.println("Host: edit box " + (on ? "opened at " + frame() : "closed"));
    }

    synchronized boolean isFocused() {
        return focused;
    }

    synchronized void setText(String s) {
        text = s == null ? "" : s;
        cursor = bytes(text);
    }

    synchronized String getText() {
        return text;
    }

    synchronized void setLimit(int n) {
        limit = n;
    }

    synchronized void setSecure(boolean on) {
        secure = on;
    }

    synchronized void setFont(String name) {
        font = name == null ? "" : name;
    }

    synchronized void setFontSize(int px) {
        fontSize = px;
    }

    synchronized void setCursor(int pos) {
        int n = bytes(text);
        cursor = pos < 0 || pos > n ? n : pos;
    }

    synchronized int getCursor() {
        return cursor;
    }

    // [SECTION] editing, on the GL thread

    /** Typed text at the cursor, cut to the limit; the library may refuse it. */
    void type(String typed) {
        String t;
        int at;
        synchronized (this) {
            if (!focused) {
                System.err.println("Host: no edit field has the keyboard; typed text dropped");
                return;
            }
            t = typed;
            if (limit >= 0) {
                int room = limit - bytes(text);
                while (!t.isEmpty() && bytes(t) > room) {
                    t = t.substring(0, t.offsetByCodePoints(0, t.codePointCount(0, t.length()) - 1));
                }
            }
            if (t.isEmpty()) {
                return;
            }
            at = text.codePointCount(0, indexAt(cursor));
        }
        int count = t.codePointCount(0, t.length());
        if (HostSurfaceView.nativeOnInsertText(t, at, count) == 0) {
            System.err.println("Host: the edit field refused \"" + t + "\"");
            return;
        }
        synchronized (this) {
            int i = indexAt(cursor);
            text = text.substring(0, i) + t + text.substring(i);
            cursor += bytes(t);
        }
    }

    /** The character before the cursor goes, when the library agrees. */
    void backspace() {
        String removed;
        int at;
        synchronized (this) {
            if (!focused || cursor == 0) {
                return;
            }
            int end = indexAt(cursor);
            int start = text.offsetByCodePoints(end, -1);
            removed = text.substring(start, end);
            at = text.codePointCount(0, start);
        }
        if (HostSurfaceView.nativeOnRemoveText(removed, at, 1) == 0) {
            return;
        }
        synchronized (this) {
            int end = indexAt(cursor);
            int start = text.offsetByCodePoints(end, -1);
            text = text.substring(0, start) + text.substring(end);
            cursor -= bytes(removed);
        }
    }

    /** The return key: a new line in a multi-line box, otherwise the end of editing (reason 1). */
    void pressReturn() {
        boolean multi;
        synchronized (this) {
            if (!focused) {
                return;
            }
            multi = multiLine;
        }
        if (multi) {
            type("\n");
            return;
        }
        synchronized (this) {
            focused = false;
        }
        System.err.println("Host: edit box closed by the return key");
        HostSurfaceView.nativeOnDetachWithIME(1);
    }
}
