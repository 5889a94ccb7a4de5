// One line per module of a subsystem: its slot name and its creator.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "modules/ProgramModules.h"

#include "bindings/BindNodes.h"
#include "bindings/EAudioModule.h"
#include "bindings/EObjectModule.h"
#include "device/ESysDevice.h"
#include "map/EMapModule.h"
#include "net/ENetModule.h"
#include "net/PySproto.h"
#include "script/ScriptBoot.h"
#include "script/ScriptModules.h"
#include "voice/ESpeechModule.h"

void RegisterProgramModules() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;

    Python::AddBuiltinModule("pysproto", PyInit_pysproto);

    Python::SetModuleCreator("EObject", CreateEObjectModule);
    Python::SetModuleCreator("EAudio", CreateEAudioModule);
    Python::SetModuleCreator("ENet", Python::NetClientInit);
    Python::SetModuleCreator("ESpeech", SpeechEngineInit);
    Python::SetModuleCreator("EMap", CreateEMapModule);

    AddDeviceSysMethods();      // ESys's device, UI, notification, SDK and download functions
    AddSpriteAnimSysMethods();  // ESys's animation-configuration cache functions
}
