// VoiceNatives: the natives of the host's voice classes (SpeechEngineJava, SpeechHttpEngineJava,
// VoiceRecognitionCallback), registered by signature at load. They copy their Java arguments and
// hand them to the voice engines (src/voice), which guard their own state: the host may call
// them from any of its threads. None of them calls a script.
#pragma once
#include <jni.h>

// Caches the three classes (call on the loading thread) and binds their natives; answers how
// many could not be bound (each is logged).
int VoiceNatives_Register(JNIEnv* env);
