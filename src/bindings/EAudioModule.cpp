// EAudioModule: CAudioEngine's method table and the module that holds it.
#include "bindings/EAudioModule.h"

#include "audio/SimpleAudioEngine.h"
#include "script/PyRef.h"
#include "script/PyRefMethods.h"

using engine::SimpleAudioEngine;

namespace {

// The type that GetInstance wraps the engine object in. The method table has to exist before the
// type can be built from it, so the table's function cannot name the type directly. It reads this
// variable at call time instead, and the variable is filled when the module is created. Until then
// it is null.
PyTypeObject* s_audioType = nullptr;
// The interpreter keeps a pointer to this definition for as long as the module lives, so it must
// have static storage and cannot be a local of the create function.
PyModuleDef s_moduleDef = PyRef_ModuleDef("EAudio", "Background music and sound effects (CAudioEngine).");
// Holds the module between calls. Its address goes to PyRef_CreateModuleOnce, which is how a later
// call finds the module made by the first one instead of building a second.
PyObject* s_module = nullptr;

namespace audio {
// Picked up by the table macros as the type's warning name. It is the engine class's name, not
// CAudioEngine, the name scripts use.
constexpr const char* KIND = "SimpleAudioEngine";
using A = SimpleAudioEngine;
// Warning texts are the engine's lower-case method names.
PyMethodDef methods[] = {
    PY_S("GetInstance", "", " -> CAudioEngine | None", "The one audio engine object.",
         []() { return pyref::ret(SimpleAudioEngine::getInstance(), s_audioType); }),
    PY_S("Destroy", "", "", "Shuts the audio engine down.", []() { SimpleAudioEngine::end(); }),
    PY_MT("PreloadBackgroundMusic", "preloadBackgroundMusic", "s", "f",
          "Loads the music file (through the search paths and packs) so PlayBackgroundMusic of it starts at once; it "
          "replaces the loaded music. A missing file or no audio device does nothing.",
          [](A* a, const char* f) { a->preloadBackgroundMusic(f); }),
    PY_MT("PlayBackgroundMusic", "playBackgroundMusic", "sB", "f, loop",
          "Plays the music file from its start, looping with loop 1; it replaces the music playing. A file that cannot "
          "be read or no audio device plays nothing.",
          [](A* a, const char* f, bool loop) { a->playBackgroundMusic(f, loop); }),
    PY_MT("StopBackgroundMusic", "stopBackgroundMusic", "B", "release",
          "Stops the music; with release 1 its data is freed too (the next play reads the file again).",
          [](A* a, bool release) { a->stopBackgroundMusic(release); }),
    PY_MT("PauseBackgroundMusic", "pauseBackgroundMusic", "", "",
          "Pauses the music where it is (ResumeBackgroundMusic continues it).",
          [](A* a) { a->pauseBackgroundMusic(); }),
    PY_MT("ResumeBackgroundMusic", "resumeBackgroundMusic", "", "", "Continues the paused music.",
          [](A* a) { a->resumeBackgroundMusic(); }),
    PY_MT("RewindBackgroundMusic", "rewindBackgroundMusic", "", "", "Plays the loaded music again from its start.",
          [](A* a) { a->rewindBackgroundMusic(); }),
    PY_MT("WillPlayBackgroundMusic", "willPlayBackgroundMusic", "", "",
          "1 when a music is loaded and an audio device is there to play it, else 0.",
          [](A* a) { return a->willPlayBackgroundMusic(); }),
    PY_MT("IsBackgroundMusicPlaying", "isBackgroundMusicPlaying", "", "",
          "1 while the music plays (not paused), else 0.", [](A* a) { return a->isBackgroundMusicPlaying(); }),
    PY_MT("GetBackgroundMusicVolume", "getBackgroundMusicVolume", "", "", "The music volume, 0 to 1.",
          [](A* a) { return a->getBackgroundMusicVolume(); }),
    PY_MT("SetBackgroundMusicVolume", "setBackgroundMusicVolume", "f", "v",
          "Sets the music volume, 0 to 1 (clamped); kept even without an audio device.",
          [](A* a, float v) { a->setBackgroundMusicVolume(v); }),
    PY_MT("GetEffectsVolume", "getEffectsVolume", "", "", "The effects volume, 0 to 1.",
          [](A* a) { return a->getEffectsVolume(); }),
    PY_MT("SetEffectsVolume", "setEffectsVolume", "f", "v",
          "Sets the effects volume, 0 to 1 (clamped), also for the effects playing; kept even without an audio device.",
          [](A* a, float v) { a->setEffectsVolume(v); }),
    PY_MT("PlayEffect", "playEffect", "s", "f",
          "Plays the sound file once (decoded once and cached by name); returns its effect id (counting up from 1) for "
          "the other effect methods, or 0 when nothing plays (no file, no device).",
          [](A* a, const char* f) { return a->playEffect(f); }),
    PY_MT("StopEffect", "stopEffect", "I", "id",
          "Stops the effect with that id; an id that has finished or is unknown does nothing.",
          [](A* a, unsigned int id) { a->stopEffect(id); }),
    PY_MT("PreloadEffect", "preloadEffect", "s", "f",
          "Decodes the sound file into the effect cache so PlayEffect of it starts at once.",
          [](A* a, const char* f) { a->preloadEffect(f); }),
    PY_MT("UnloadEffect", "unloadEffect", "s", "f", "Frees the cached sound of that file (stopping it where it plays).",
          [](A* a, const char* f) { a->unloadEffect(f); }),
    PY_MT("StopAllEffects", "stopAllEffects", "", "", "Stops every effect playing.", [](A* a) { a->stopAllEffects(); }),
    PY_MT("PauseEffect", "pauseEffect", "I", "id",
          "Pauses the effect with that id; an unknown or finished id does nothing.",
          [](A* a, unsigned int id) { a->pauseEffect(id); }),
    PY_MT("PauseAllEffects", "pauseAllEffects", "", "", "Pauses every effect playing.",
          [](A* a) { a->pauseAllEffects(); }),
    PY_MT("ResumeEffect", "resumeEffect", "I", "id",
          "Continues the paused effect with that id; an unknown or finished id does nothing.",
          [](A* a, unsigned int id) { a->resumeEffect(id); }),
    PY_MT("ResumeAllEffects", "resumeAllEffects", "", "", "Continues every paused effect.",
          [](A* a) { a->resumeAllEffects(); }),
    PY_END};
}  // namespace audio

}  // namespace

// Because the builder runs for the first call only, there is a single audio type, and s_audioType
// stays valid for objects wrapped earlier. The builder captures nothing and reaches its results
// through the file's static variables.
PyObject* CreateEAudioModule() {
    return PyRef_CreateModuleOnce(&s_moduleDef, &s_module, [](PyObject* m) {
        // The spec is a local, but what it points to is not: the names are string literals and the
        // method table is static, so those pointers outlast this function.
        PyRefTypeSpec typeSpec;
        // This is the attribute name scripts look up, as in EAudio.CAudioEngine.GetInstance().
        // Changing it breaks every script that uses the module.
        typeSpec.scriptName = "CAudioEngine";
        // The dotted type name is separate from the attribute name above and differs from it:
        // CSimpleAudioEngine here, CAudioEngine there. Code that looks the type up on the module
        // needs the attribute name.
        typeSpec.typeName = "EAudio.CSimpleAudioEngine";
        // The table carries no length, so the PY_END entry must stay last; new methods go before
        // it.
        typeSpec.methods = audio::methods;
        // One spec goes in, so the type wanted is element 0 of the result; another spec placed
        // before this one would shift that index. Passing m adds the type to the module in the
        // same step, unlike the EObject module, which first builds its types with a null module
        // and adds the attributes in a second pass.
        s_audioType = PyRef_BuildTypes({typeSpec}, "EAudio", m)[0];
    });
}
