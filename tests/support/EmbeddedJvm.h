// A Java VM inside a test process, holding the desktop host's classes, for tests that call the
// host through JNI as the library does on a phone. libjvm is loaded at run time (dlopen), so the
// test binaries do not link against the JDK.
#pragma once
#include <jni.h>

#include <string>

namespace testsupport {

// Loads libjvm from `libjvmPath` and creates a VM with `classPath` (headless, JNI calls checked).
// On success `*env` is the calling thread's environment. Every failure is reported to the running
// test (a non-fatal failure) and answers null; a process can create only one VM.
JavaVM* createJavaVM(const char* libjvmPath, const std::string& classPath, JNIEnv** env);

// GameActivity.prepareForEmbedding(--package <package> --work <work>): the host set up without
// its window. False when Java threw; the exception is printed and cleared.
bool prepareHostForEmbedding(JNIEnv* env, const std::string& package, const std::string& work);

}  // namespace testsupport
