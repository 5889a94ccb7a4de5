package com.game;

/** Host side of a feature the desktop host does not offer yet; the class exists so lookups find it. */
public final class ShareWrapper {
    private ShareWrapper() {}
}
