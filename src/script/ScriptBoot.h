// ScriptBoot: the interpreter's life in the program.
//
//   AppInit()      boot: random seed, interpreter home (opens Script.pkg), interpreter, modules
//                  EDebug ESys EObject EAudio ENet ESpeech (API version 1013), script engine
//   AppInitEx()    registers EMap
//   Start()        the importer script in __main__ (class CEngineImporter, g_engineImport),
//                  then StartCommon()
//   StartCommon()  the two sys.path entries, `init`, `main`, g_PyLoopFunc = main.Loop,
//                  main.Start()
//
// Restart keeps the interpreter: Python::ReleaseScriptWorld() and Python::RunRestartCleanup()
// drop what the pack's modules built and the next StartCommon() imports them afresh. The
// application drives all of this through the calls below and never touches the interpreter
// itself. Main (GL) thread only.
//
// [SECTION] the frame and the director's end
// [SECTION] restart and end
// [SECTION] the interpreter lock around the host's pause and resume
// [SECTION] boot options (before AppInit)
#pragma once
#include <string>

typedef struct _object PyObject;

extern int s_isScriptpkg;       // the last interpreter-home call opened the script pack
extern PyObject* g_pyDict;      // __main__'s namespace (borrowed)
extern PyObject* g_PyLoopFunc;  // main.Loop (owned) or null

void AppInit();
void AppInitEx();
void Start();
void StartCommon();

namespace Python {

extern PyObject* s_initModule;  // the imported `init` module (owned) or null

int LoadInitModule();  // 0 when `init` was loaded, 1 otherwise

// Sets the interpreter home: closes the script pack and opens <scriptPath>/Script.pkg. A folder
// named Script.pkg also counts (plain sources, for development). Returns non-zero when found.
int SetInterpreterHome(const std::string& scriptPath);

bool IsStarted();  // AppInit has run (and AppEnd has not)

// ---------------------------------------------------------------------------------------------
// [SECTION] the frame and the director's end
// main.Loop(elapsed) through g_PyLoopFunc: its integer result (None counts as 0); nothing and 0
// without a loop function; a script error is printed and counts as 0.
int RunLoopFunc(float elapsed);
// The director's end path: main.PurgeEngineVariable() once the interpreter has started, then
// g_PyLoopFunc released and nulled.
void EndScriptWorld();

// ---------------------------------------------------------------------------------------------
// [SECTION] restart and end
// s_isScriptpkg = SetInterpreterHome(scriptPath): the restart's fresh look at the script pack.
void ReopenInterpreterHome(const std::string& scriptPath);
void ReleaseScriptWorld();  // g_PyLoopFunc and s_initModule released and nulled
void RunRestartCleanup();   // the restart clean-up script in __main__ (errors printed)
void ResetSearchPath();     // sys.path back to the interpreter's own library entries
void Finalize();            // AppEnd: the interpreter is finalised

// ---------------------------------------------------------------------------------------------
// [SECTION] the interpreter lock around the host's pause and resume
void OnPauseGIL();   // after the background event
void OnResumeGIL();  // before the foreground event
bool EnsureGIL();    // background frame: take the lock (false: no interpreter)
void ReleaseGIL();

// ---------------------------------------------------------------------------------------------
// [SECTION] boot options (before AppInit)
// A built-in module of the embedding program (the runner's own module, for example).
void AddBuiltinModule(const char* name, PyObject* (*initfunc)(void));

}  // namespace Python
