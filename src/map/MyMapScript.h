// MyMapScript: how the map world calls its roles' script objects.
//
//   MyMapScript::CallObject(sprite, "SetOrientation", "(i)", 12);
//
// A call is made only when the object has a live script object and the interpreter runs;
// a script object without the method is skipped silently; script errors are printed by the
// standard error printer and never reach the map. The module "mapmgr" is called through
// MyMapSceneManager::callModule. Main thread, interpreter lock held.
#pragma once

namespace engine {
class Ref;
}

namespace MyMapScript {
bool HasScriptObject(const engine::Ref* obj);
void CallObject(engine::Ref* obj, const char* method, const char* format, ...);
}  // namespace MyMapScript
