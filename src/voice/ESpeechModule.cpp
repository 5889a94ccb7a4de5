// ESpeechModule: CSpeechEngine, CSpeechHttpEngine and CVoiceRecognitionEngine.
#include "voice/ESpeechModule.h"

#include "script/PyRef.h"
#include "script/PyRefMethods.h"
#include "script/ScriptModules.h"
#include "voice/SimpleSpeechEngine.h"
#include "voice/SimpleSpeechHttpEngine.h"
#include "voice/SimpleVoiceRecognitionEngine.h"

namespace {

PyTypeObject* s_speechType = nullptr;
PyTypeObject* s_httpType = nullptr;
PyTypeObject* s_vrType = nullptr;
PyModuleDef s_moduleDef = PyRef_ModuleDef(
    "ESpeech",
    "Voice messages: recording and playback of clips (CSpeechEngine), upload, download and speech recognition.");
PyObject* s_module = nullptr;

// A "s" text argument of a method whose result is -1 when the argument does not parse.
template <class Engine, class F>
PyObject* textOrMinusOne(PyObject* self, PyObject* args, const char* kind, const char* name, F f) {
    // The wrapper only points at the native object, so both a missing self and an empty m_pRef end
    // in the same null check below.
    engine::Ref* r = self ? reinterpret_cast<PY_RefBase*>(self)->m_pRef : nullptr;
    // The dynamic_cast turns a reference to some other class into null, so the method cannot run
    // on an object of the wrong engine.
    Engine* e = r ? dynamic_cast<Engine*>(r) : nullptr;
    if (!e) return PyRef_Inexistence(kind, name, self);
    const char* text = nullptr;
    if (!PyArg_ParseTuple(args, "s", &text)) {
        // The parse error must be cleared before a value is returned: CPython raises SystemError
        // when a call gives a result with an exception still set.
        PyErr_Clear();
        return PyLong_FromLong(-1);
    }
    // The text belongs to the argument string and is valid only during this call. A -1 from f
    // looks the same to the script as the -1 for a bad argument.
    return PyLong_FromLong(f(e, text));
}

// clang-format off
namespace speech {
constexpr const char* KIND = "SimpleSpeechEngine";
using E = SimpleSpeechEngine;
PyMethodDef methods[] = {
    PY_S("GetInstance", "", "", "The instance.", []() { return pyref::ret(E::sharedEngine(), s_speechType); }),
    PY_S("Destroy", "", "", "Destroy.", []() { if (E::hasInstance()) E::destroyInstance(); }),
    PY_MT("RegisterCallbackObj", "registerCallbackObj", "O", "o", "Register callback obj.", [](E* e, PyObject* o) { e->registerCallbackObj(o); }),
    PY_MT("GetSpeechStatus", "getSpeechStatus", "", "", "The speech status.", [](E* e) { return e->getSpeechStatus(); }),
    PY_MT("GetRecordTime", "getRecordTime", "", "", "The record time.", [](E* e) { return e->getRecordTime(); }),
    PY_MT("GetErrorCode", "getErrorCode", "", "", "The error code.", [](E* e) { return e->getErrorCode(); }),
    PY_MT("GetRecordVolume", "getRecordVolume", "", "", "The record volume.", [](E* e) { return e->getRecordVolume(); }),
    PY_MT("GetRecordingFile", "getRecordingFile", "", "", "The recording file.", [](E* e) { return e->getRecordingFile(); }),
    PY_MT("GetPlayingFile", "getPlayingFile", "", "", "The playing file.", [](E* e) { return e->getPlayingFile(); }),
    PY_MT("StartRecord", "startRecord", "s", "p", "Start record.", [](E* e, const char* p) { return e->startRecord(p); }),
    PY_MT("EndRecord", "endRecord", "", "", "End record.", [](E* e) { return e->endRecord(true); }),
    PY_MT("PauseRecord", "pauseRecord", "", "", "Pause record.", [](E* e) { return e->pauseRecord(); }),
    PY_MT("ContinueRecord", "continueRecord", "", "", "Continue record.", [](E* e) { return e->continueRecord(); }),
    PY_MT("StartPlay", "startPlay", "s", "p", "Start play.", [](E* e, const char* p) { return e->startPlay(p); }),
    PY_MT("EndPlay", "endPlay", "", "", "End play.", [](E* e) { return e->endPlay(); }),
    PY_MT("PausePlay", "pausePlay", "", "", "Pause play.", [](E* e) { return e->pausePlay(); }),
    PY_MT("ContinuePlay", "continuePlay", "", "", "Continue play.", [](E* e) { return e->continuePlay(); }),
    PY_MT("SetPlayVolume", "setPlayVolume", "f", "v", "Sets the play volume.", [](E* e, float v) { e->setPlayVolume(v); }),
    PY_MT("GetPlayVolume", "getPlayVolume", "", "", "The play volume.", [](E* e) { return e->getPlayVolume(); }),
    PY_MT("GetRecordTimeLimit", "getRecordTimeLimit", "", "", "The record time limit.", [](E* e) { return e->getRecordTimeLimit(); }),
    PY_MT("SetRecordTimeLimit", "setRecordTimeLimit", "i", "v", "Sets the record time limit.", [](E* e, int v) { e->setRecordTimeLimit(v); }),
    PyMethodDef{"GetSaveStatus", (PyCFunction)(+[](PyObject* self, PyObject* args) -> PyObject* {
                    return textOrMinusOne<E>(self, args, KIND, "getRecordSave",
                                             [](E* e, const char* p) { return e->getRecordSave(p); });
                }),
                METH_VARARGS, PY_DOC("s", "path -> int", "The save status of a recorded file; -1 when the argument is not a text.")},
    PY_MT("EndRecordNotSave", "endRecord", "", "", "End record not save.", [](E* e) { return e->endRecord(false); }),
    PY_MT("StartRecordEx", "startRecordEx", "s", "p", "Start record ex.", [](E* e, const char* p) { return e->startRecordEx(p); }),
    PY_MT("EndRecordEx", "endRecordEx", "", "", "End record ex.", [](E* e) { return e->endRecordEx(true); }),
    PY_MT("StartPlayEx", "startPlayEx", "s", "p", "Start play ex.", [](E* e, const char* p) { return e->startPlayEx(p); }),
    PY_MT("EndPlayEx", "endPlayEx", "", "", "End play ex.", [](E* e) { return e->endPlayEx(); }),
    PY_MT("EndRecordNotSaveEx", "endRecordEx", "", "", "End record not save ex.", [](E* e) { return e->endRecordEx(false); }),
    PY_END};
}  // namespace speech

namespace http {
constexpr const char* KIND = "SimpleSpeechHttpEngine";
using E = SimpleSpeechHttpEngine;
PyMethodDef methods[] = {
    PY_S("GetInstance", "", "", "The instance.", []() { return pyref::ret(E::sharedEngine(), s_httpType); }),
    PY_S("Destroy", "", "", "Destroy.", []() { if (E::hasInstance()) E::destroyInstance(); }),
    PY_MT("RegisterCallbackObj", "registerCallbackObj", "O", "o", "Register callback obj.", [](E* e, PyObject* o) { e->registerCallbackObj(o); }),
    PY_MT("Upload", "upload", "ss", "p, u", "Upload.", [](E* e, const char* p, const char* u) { return e->upload(p, u); }),
    PY_MT("Download", "download", "ss", "p, u", "Download.", [](E* e, const char* p, const char* u) { return e->download(p, u); }),
    PY_MT("GetUploadStatus", "getUploadStatus", "s", "p", "The upload status.", [](E* e, const char* p) { return e->getUploadStatus(p); }),
    PY_MT("ClearUploadStatus", "clearUploadStatus", "s", "p", "Clear upload status.", [](E* e, const char* p) { e->clearUploadStatus(p); }),
    PY_MT("GetUploadUrl", "getUploadUrl", "s", "p", "The upload url.", [](E* e, const char* p) { return e->getUploadUrl(p); }),
    PY_MT("GetDownloadStatus", "getDownloadStatus", "s", "p", "The download status.", [](E* e, const char* p) { return e->getDownloadStatus(p); }),
    PY_MT("ClearDownloadStatus", "clearDownloadStatus", "s", "p", "Clear download status.", [](E* e, const char* p) { e->clearDownloadStatus(p); }),
    PY_MT("SetTimeout", "setTimeout", "i", "t", "Sets the timeout.", [](E* e, int t) { e->setTimeout(t); }),
    PY_MT("GetTimeout", "getTimeout", "", "", "The timeout.", [](E* e) { return e->getTimeout(); }),
    PY_MT("UploadEx", "uploadEx", "ss", "p, u", "Upload ex.", [](E* e, const char* p, const char* u) { return e->uploadEx(p, u); }),
    PY_MT("DownloadEx", "downloadEx", "ss", "p, u", "Download ex.", [](E* e, const char* p, const char* u) { return e->downloadEx(p, u); }),
    PY_END};
}  // namespace http

namespace vr {
constexpr const char* KIND = "SimpleVoiceRecognitionEngine";
using E = SimpleVoiceRecognitionEngine;
PyMethodDef methods[] = {
    PY_S("GetInstance", "", "", "The instance.", []() { return pyref::ret(E::sharedEngine(), s_vrType); }),
    PY_S("Destroy", "", "", "Destroy.", []() { if (E::hasInstance()) E::destroyInstance(); }),
    PY_MT("RemoveVR", "removeVR", "s", "p", "Removes VR.", [](E* e, const char* p) { return e->removeVR(p); }),
    PY_MT("StartVR", "startVR", "s", "p", "Start VR.", [](E* e, const char* p) { return e->startVR(p); }),
    PY_MT("GetVRStatus", "getVRStatus", "s", "p", "The VR status.", [](E* e, const char* p) { return e->getVRStatus(p); }),
    PY_MT("GetVRError", "getVRError", "", "", "The VR error.", [](E* e) { return e->getVRError(); }),
    PY_MT("GetVRResult", "getVRResult", "s", "p", "The VR result.", [](E* e, const char* p) { return e->getVRResult(p); }),
    PY_MT("GetVRTimeLimit", "getVrTimeLimit", "", "", "The VR time limit.", [](E* e) { return e->getVrTimeLimit(); }),
    PY_MT("SetVRTimeLimit", "setVrTimeLimit", "i", "ms", "Sets the VR time limit.", [](E* e, int ms) { e->setVrTimeLimit(ms); }),
    PY_MT("SetLang", "setLang", "s", "l", "Sets the lang.", [](E* e, const char* l) { return e->setLang(l); }),
    PY_MT("SetCUID", "setCuid", "s", "c", "Sets the CUID.", [](E* e, const char* c) { e->setCuid(c); }),
    PY_MT("GetCUID", "getCuid", "", "", "The CUID.", [](E* e) { return e->getCuid(); }),
    PY_MT("GetToken", "getToken", "", "", "The token.", [](E* e) { return e->getToken(); }),
    PyMethodDef{"SetToken", (PyCFunction)(+[](PyObject* self, PyObject* args) -> PyObject* {
                    engine::Ref* r = self ? reinterpret_cast<PY_RefBase*>(self)->m_pRef : nullptr;
                    E* e = r ? dynamic_cast<E*>(r) : nullptr;
                    if (!e) return PyRef_Inexistence(KIND, "setToken", self);
                    const char* token = nullptr;
                    long long time = 0;  // not long: 32 bits on armeabi-v7a, too few for times past 2038
                    if (!PyArg_ParseTuple(args, "sL:SetToken", &token, &time)) return nullptr;
                    e->setToken(token, time);
                    Py_RETURN_NONE;
                }),
                METH_VARARGS, PY_DOC("sL", "token, time -> None", "Sets the recognition service's access token and its expiry time.")},
    PY_MT("SetAppID", "setAppID", "s", "id", "Sets the app ID.", [](E*, const char* id) { Voice_SetAppId(id); }),
    PY_MT("SetClientID", "setClientID", "ss", "id, s", "Sets the client ID.", [](E* e, const char* id, const char* s) { e->setClientID(id, s); }),
    PY_MT("SetTokenURL", "setTokenURL", "s", "u", "Sets the token URL.", [](E* e, const char* u) { e->setTokenURL(u); }),
    PY_MT("SetVRURL", "setVrUrl", "s", "u", "Sets the VRURL.", [](E* e, const char* u) { e->setVrUrl(u); }),
    PY_END};
}  // namespace vr
// clang-format on

}  // namespace

namespace {
// The module's types: the speech engine, its HTTP form and the recogniser.
void fillESpeechModule(PyObject* m) {
    PyRefTypeSpec speechSpec;
    // scriptName and typeName differ on purpose: scripts reach the type as ESpeech.CSpeechEngine,
    // while the dotted typeName carries the "Simple" form.
    speechSpec.scriptName = "CSpeechEngine";
    speechSpec.typeName = "ESpeech.CSimpleSpeechEngine";
    speechSpec.methods = speech::methods;
    PyRefTypeSpec httpSpec;
    httpSpec.scriptName = "CSpeechHttpEngine";
    httpSpec.typeName = "ESpeech.CSimpleSpeechHttpEngine";
    httpSpec.methods = http::methods;
    PyRefTypeSpec vrSpec;
    vrSpec.scriptName = "CVoiceRecognitionEngine";
    vrSpec.typeName = "ESpeech.CSimpleVoiceRecognitionEngine";
    vrSpec.methods = vr::methods;
    // The result is read by position, so the order of the specs in this list and the indexes below
    // must change together.
    std::vector<PyTypeObject*> types = PyRef_BuildTypes({speechSpec, httpSpec, vrSpec}, "ESpeech", m);
    // The GetInstance lambdas read these statics when they are called, not when the tables are
    // built, which is why the tables can be initialised while the pointers are still null.
    s_speechType = types[0];
    s_httpType = types[1];
    s_vrType = types[2];
}
}  // namespace

// The static definition and module slot are passed by address, so repeated calls work on the same
// slot and fillESpeechModule is not run from anywhere else here.
PyObject* SpeechEngineInit() { return PyRef_CreateModuleOnce(&s_moduleDef, &s_module, fillESpeechModule); }
