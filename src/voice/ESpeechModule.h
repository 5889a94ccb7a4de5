// ESpeechModule: the `ESpeech` script module, the scripts' handle on voice messages.
//
//   import ESpeech
//   e = ESpeech.CSpeechEngine.GetInstance()
//   e.StartRecord(path); ...; e.EndRecord(); e.GetSaveStatus(path)   # 1 once the host saved it
//   e.GetSpeechStatus(), e.GetRecordTime(), e.GetRecordVolume()       # polled, never called back
//   h = ESpeech.CSpeechHttpEngine.GetInstance(); h.Upload(path, url); h.GetUploadStatus(path)
//   v = ESpeech.CVoiceRecognitionEngine.GetInstance(); v.StartVR(path); v.GetVRStatus(path)
//
// The three types wrap the voice singletons (SimpleSpeechEngine, SimpleSpeechHttpEngine,
// SimpleVoiceRecognitionEngine); each has the class methods GetInstance and Destroy.
//
// Limits: main thread only, interpreter lock held. Dependencies: CPython, script/ (wrappers,
// method templates), the voice engines.
#pragma once

typedef struct _object PyObject;

// Creates the module (API version 1013) with its types; later calls give the same module.
// New reference, or null with the interpreter's error. This is SpeechEngineInit's module.
PyObject* SpeechEngineInit();
