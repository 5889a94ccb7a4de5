// HostInputNatives: input from the host that the engine's stock Java glue delivers.
//
// HostSurfaceView (the program's edit field; the host calls them on the GL thread, they run
// directly): nativeOnAttachWithIME, nativeOnDetachWithIME, and the text natives, which answer 1
// (accept) when no field is active and when their text cannot be read (logged as "OnInsertText
// error" and so on).
// HostRenderer (the finger; GL thread): nativeTouchesBegin, nativeTouchesMove, nativeTouchesEnd
// with the pointer id and window pixel coordinates (origin top left), fed to the GL view as its
// one touch.
#pragma once
#include <jni.h>

const JNINativeMethod* HostInputNatives_Methods(int& count);       // HostSurfaceView
const JNINativeMethod* HostInputNatives_TouchMethods(int& count);  // HostRenderer
