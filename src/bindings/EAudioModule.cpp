// EAudioModule: CAudioEngine's method table and the module that holds it.
#include "bindings/EAudioModule.h"

#include "audio/SimpleAudioEngine.h"
#include "script/PyRef.h"
#include "script/PyRefMethods.h"

using engine::SimpleAudioEngine;

namespace {

PyTypeObject* s_audioType = nullptr;
PyModuleDef s_moduleDef = PyRef_ModuleDef("EAudio", "Background music and sound effects (CAudioEngine).");
PyObject* s_module = nullptr;

namespace audio {
constexpr const char* KIND = "SimpleAudioEngine";
using A = SimpleAudioEngine;
// Warning texts are the engine's lower-case method names.
PyMethodDef methods[] = {
    PY_S("GetInstance", "", " -> CAudioEngine | None", "The one audio engine object.",
         []() { return pyref::ret(SimpleAudioEngine::getInstance(), s_audioType); }),
    PY_S("Destroy", "", "", "Shuts the audio engine down.", []() { SimpleAudioEngine::end(); }),
    PY_MT("PreloadBackgroundMusic", "preloadBackgroundMusic", "s", "f", "Preload background music.",
          [](A* a, const char* f) { a->preloadBackgroundMusic(f); }),
    PY_MT("PlayBackgroundMusic", "playBackgroundMusic", "sB", "f, loop", "File and loop flag.",
          [](A* a, const char* f, bool loop) { a->playBackgroundMusic(f, loop); }),
    PY_MT("StopBackgroundMusic", "stopBackgroundMusic", "B", "release", "Flag: also release the music data.",
          [](A* a, bool release) { a->stopBackgroundMusic(release); }),
    PY_MT("PauseBackgroundMusic", "pauseBackgroundMusic", "", "", "Pause background music.",
          [](A* a) { a->pauseBackgroundMusic(); }),
    PY_MT("ResumeBackgroundMusic", "resumeBackgroundMusic", "", "", "Resume background music.",
          [](A* a) { a->resumeBackgroundMusic(); }),
    PY_MT("RewindBackgroundMusic", "rewindBackgroundMusic", "", "", "Rewind background music.",
          [](A* a) { a->rewindBackgroundMusic(); }),
    PY_MT("WillPlayBackgroundMusic", "willPlayBackgroundMusic", "", "", "Will play background music.",
          [](A* a) { return a->willPlayBackgroundMusic(); }),
    PY_MT("IsBackgroundMusicPlaying", "isBackgroundMusicPlaying", "", "", "1 when background music playing, else 0.",
          [](A* a) { return a->isBackgroundMusicPlaying(); }),
    PY_MT("GetBackgroundMusicVolume", "getBackgroundMusicVolume", "", "", "The background music volume.",
          [](A* a) { return a->getBackgroundMusicVolume(); }),
    PY_MT("SetBackgroundMusicVolume", "setBackgroundMusicVolume", "f", "v", "Sets the background music volume.",
          [](A* a, float v) { a->setBackgroundMusicVolume(v); }),
    PY_MT("GetEffectsVolume", "getEffectsVolume", "", "", "The effects volume.",
          [](A* a) { return a->getEffectsVolume(); }),
    PY_MT("SetEffectsVolume", "setEffectsVolume", "f", "v", "Sets the effects volume.",
          [](A* a, float v) { a->setEffectsVolume(v); }),
    PY_MT("PlayEffect", "playEffect", "s", "f", "File; returns the effect id used by the other effect methods.",
          [](A* a, const char* f) { return a->playEffect(f); }),
    PY_MT("StopEffect", "stopEffect", "I", "id", "Stop effect.", [](A* a, unsigned int id) { a->stopEffect(id); }),
    PY_MT("PreloadEffect", "preloadEffect", "s", "f", "Preload effect.",
          [](A* a, const char* f) { a->preloadEffect(f); }),
    PY_MT("UnloadEffect", "unloadEffect", "s", "f", "Unload effect.", [](A* a, const char* f) { a->unloadEffect(f); }),
    PY_MT("StopAllEffects", "stopAllEffects", "", "", "Stop all effects.", [](A* a) { a->stopAllEffects(); }),
    PY_MT("PauseEffect", "pauseEffect", "I", "id", "Pause effect.", [](A* a, unsigned int id) { a->pauseEffect(id); }),
    PY_MT("PauseAllEffects", "pauseAllEffects", "", "", "Pause all effects.", [](A* a) { a->pauseAllEffects(); }),
    PY_MT("ResumeEffect", "resumeEffect", "I", "id", "Resume effect.",
          [](A* a, unsigned int id) { a->resumeEffect(id); }),
    PY_MT("ResumeAllEffects", "resumeAllEffects", "", "", "Resume all effects.", [](A* a) { a->resumeAllEffects(); }),
    PY_END};
}  // namespace audio

}  // namespace

PyObject* CreateEAudioModule() {
    return PyRef_CreateModuleOnce(&s_moduleDef, &s_module, [](PyObject* m) {
        PyRefTypeSpec typeSpec;
        typeSpec.scriptName = "CAudioEngine";
        typeSpec.typeName = "EAudio.CSimpleAudioEngine";
        typeSpec.methods = audio::methods;
        s_audioType = PyRef_BuildTypes({typeSpec}, "EAudio", m)[0];
    });
}
