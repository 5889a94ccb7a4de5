// EAudioModule: the EAudio script module, one type `CAudioEngine` over the engine's audio engine.
//
// Use (interpreter boot, after EObject):
//   PyObject* m = CreateEAudioModule();   // new reference; later calls return the same module
// Scripts reach the engine with EAudio.CAudioEngine.GetInstance(); constructing the type gives an
// unbound object. Main thread, interpreter lock held.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>

PyObject* CreateEAudioModule();

namespace Python {
// The boot's name for the same registration.
inline PyObject* AudioEngineInit() { return CreateEAudioModule(); }
}  // namespace Python
