// HostPluginNatives: the natives of ShareWrapper (nativeOnShareResult: a share plug-in's result,
// by plug-in name). The host calls them on the GL thread; they run directly.
#pragma once
#include <jni.h>

const JNINativeMethod* HostPluginNatives_ShareMethods(int& count);
