// HostCalls: the library's calls into the Java host (static Java methods, looked up by class,
// method name and JNI signature at each call through engine::JniHelper).
//
// Every call runs synchronously on the calling thread (in practice the main/GL thread). When
// there is no Java VM at all (gamerun, unit tests), or the class or method is missing on the
// host, the call does nothing and answers the failure value given with it; a Java exception
// thrown by the host method is cleared and counts as that failure too. Java string results that
// are null become "". Texts cross as modified UTF-8 (NUL and characters beyond U+FFFF included).
//
// Classes: HostHelper, HostSurfaceView, HostRenderer, HostBitmap are found through the class
// cache the helper fills at library load; GameActivity by its full name "com/game/GameActivity"
// through the calling thread's class lookup ("Failed to find class of %s" when missing).
#pragma once
#include <cstdint>
#include <string>

// True when the library was loaded by a Java host (a Java VM is known).
bool isHostAvailableJNI();

// ---- resource installation ----

// GameActivity.getProjectString "(I)Ljava/lang/String;"
//   index 0: application name, 1: installation title, 2: recovery title.
//   Failure: "" (the caller then uses its built-in default).
std::string getProjectStringJNI(int index);

// GameActivity.checkNeedCopyAssets "()Z"
//   True when the host wants a copy although versions and identity files match. Failure: false.
bool checkNeedCopyAssetsJNI();

// GameActivity.copyAssetsToDir "(Ljava/lang/String;)J"
//   Starts the copy of the package's assets into workPath in the background and returns at once:
//   the total number of bytes to copy, as the low 32 bits of the host's long read as a signed
//   number; negative when the copy cannot start. The host reports the end through the native
//   HostHelper.nativeCopyAssetsComplete. Failure (no host, no method, exception): -1, so that a
//   copy that can never report completion is treated as a failed start, not as a copy in progress.
int32_t copyAssetsToDirJNI(const std::string& workPath);

// HostHelper.getCopyPercentage "()J"
//   Bytes copied so far (low 32 bits of the host's long). Failure: 0.
int32_t getCopyPercentageJNI();

// ---- lifecycle ----

// HostSurfaceView.restartGame "()V"
//   Asks the host to restart; the host later calls HostRenderer.nativeRestartGame on the GL
//   thread. Failure: nothing happens.
void restartGameJNI();

// HostHelper.terminateProcess "()V"
//   Asks the host to end the process (the end of the director's end path, when the GL view
//   ends). The host ends the process once the current native call has returned. Failure:
//   nothing happens (a host-less runner ends on its own).
void terminateProcessJNI();

// ---- text ----

// HostBitmap.getTextSize "([BLjava/lang/String;I)Z" with the text's UTF-8 bytes, the font name
// and the size in pixels. When the host answers true, it has reported the measured size through
// HostBitmap.nativeReturnTextSizeBitmapDC on this thread during the call, and width and height
// are that size. Failure (no host, no method, false, no report): false, width and height 0.
bool getTextSizeJNI(const std::string& text, const std::string& fontName, int fontSize, int& width, int& height);

// What HostBitmap.nativeReturnTextSizeBitmapDC stores: the size, for the calling thread.
void HostCalls_StoreTextSize(int width, int height);
