// HostNatives: the library's side of the host's native methods (HostHelper, HostRenderer),
// registered by signature when the host loads the library (JNI_OnLoad).
#pragma once
#include <jni.h>

#include <cstdint>
#include <string>
#include <vector>

// Binds every native of the host classes found in the JNI helper's class cache; answers how
// many could not be bound (each is logged with its class, name and signature).
int HostNatives_Register(JNIEnv* env);

// Reads the GL view's current frame as ARGB, top row first. False without a GL view or on a GL
// error. Main (GL) thread.
bool HostNatives_ReadFrame(std::vector<uint32_t>& argb, int& width, int& height);
