package com.game;

/**
 * Recognition results the host produces itself (the library does its own through the speech
 * service; the desktop host has no recogniser of its own): {@link #report} hands one to the
 * library's bookkeeping as the path's state (12 done, 14 failed, or another code) and text.
 */
public final class VoiceRecognitionCallback {
    private VoiceRecognitionCallback() {}

    static native void nativeOnRecognition(String path, int code, String text);

    static void report(String path, int code, String text) {
        nativeOnRecognition(path, code, text);
    }
}
