package com.game;

/** The host's text measurer; the library's text-size query arrives in a later step. */
public final class HostBitmap {
    private HostBitmap() {}
}
