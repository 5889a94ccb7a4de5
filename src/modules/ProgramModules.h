// ProgramModules: the program's script modules, handed to the script layer.
//
// Use (once, before AppInit; calling it again does nothing new):
//   RegisterProgramModules();
//   AppInit(); AppInitEx();
//
// Fills the script layer's module slots (EObject, EAudio, ENet, ESpeech, EMap) with the creators
// of the subsystems that supply them, and adds the built-in `pysproto` module. This is the one
// place that knows which layer offers which module: the script layer links none of them, so the
// libraries' dependencies point one way. Main thread; no interpreter needed yet.
#pragma once

void RegisterProgramModules();
