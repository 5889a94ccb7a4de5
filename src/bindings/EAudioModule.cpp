// EAudioModule: CAudioEngine's method table and the module that holds it.
#include "bindings/EAudioModule.h"

#include "audio/SimpleAudioEngine.h"
#include "script/PyRef.h"
#include "script/PyRefMethods.h"

using engine::SimpleAudioEngine;

namespace {

PyTypeObject* s_audioType = nullptr;
PyModuleDef s_moduleDef = {PyModuleDef_HEAD_INIT, "EAudio", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};
PyObject* s_module = nullptr;

namespace audio {
constexpr const char* KIND = "SimpleAudioEngine";
using A = SimpleAudioEngine;
// Warning texts are the engine's lower-case method names.
PyMethodDef methods[] = {
    PY_S("GetInstance", "", []() { return pyref::ret(SimpleAudioEngine::getInstance(), s_audioType); }),
    PY_S("Destroy", "", []() { SimpleAudioEngine::end(); }),
    PY_MT("PreloadBackgroundMusic", "preloadBackgroundMusic", "s",
          [](A* a, const char* f) { a->preloadBackgroundMusic(f); }),
    PY_MT("PlayBackgroundMusic", "playBackgroundMusic", "sB",
          [](A* a, const char* f, bool loop) { a->playBackgroundMusic(f, loop); }),
    PY_MT("StopBackgroundMusic", "stopBackgroundMusic", "B",
          [](A* a, bool release) { a->stopBackgroundMusic(release); }),
    PY_MT("PauseBackgroundMusic", "pauseBackgroundMusic", "", [](A* a) { a->pauseBackgroundMusic(); }),
    PY_MT("ResumeBackgroundMusic", "resumeBackgroundMusic", "", [](A* a) { a->resumeBackgroundMusic(); }),
    PY_MT("RewindBackgroundMusic", "rewindBackgroundMusic", "", [](A* a) { a->rewindBackgroundMusic(); }),
    PY_MT("WillPlayBackgroundMusic", "willPlayBackgroundMusic", "", [](A* a) { return a->willPlayBackgroundMusic(); }),
    PY_MT("IsBackgroundMusicPlaying", "isBackgroundMusicPlaying", "",
          [](A* a) { return a->isBackgroundMusicPlaying(); }),
    PY_MT("GetBackgroundMusicVolume", "getBackgroundMusicVolume", "",
          [](A* a) { return a->getBackgroundMusicVolume(); }),
    PY_MT("SetBackgroundMusicVolume", "setBackgroundMusicVolume", "f",
          [](A* a, float v) { a->setBackgroundMusicVolume(v); }),
    PY_MT("GetEffectsVolume", "getEffectsVolume", "", [](A* a) { return a->getEffectsVolume(); }),
    PY_MT("SetEffectsVolume", "setEffectsVolume", "f", [](A* a, float v) { a->setEffectsVolume(v); }),
    PY_MT("PlayEffect", "playEffect", "s", [](A* a, const char* f) { return a->playEffect(f); }),
    PY_MT("StopEffect", "stopEffect", "I", [](A* a, unsigned int id) { a->stopEffect(id); }),
    PY_MT("PreloadEffect", "preloadEffect", "s", [](A* a, const char* f) { a->preloadEffect(f); }),
    PY_MT("UnloadEffect", "unloadEffect", "s", [](A* a, const char* f) { a->unloadEffect(f); }),
    PY_MT("StopAllEffects", "stopAllEffects", "", [](A* a) { a->stopAllEffects(); }),
    PY_MT("PauseEffect", "pauseEffect", "I", [](A* a, unsigned int id) { a->pauseEffect(id); }),
    PY_MT("PauseAllEffects", "pauseAllEffects", "", [](A* a) { a->pauseAllEffects(); }),
    PY_MT("ResumeEffect", "resumeEffect", "I", [](A* a, unsigned int id) { a->resumeEffect(id); }),
    PY_MT("ResumeAllEffects", "resumeAllEffects", "", [](A* a) { a->resumeAllEffects(); }),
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
