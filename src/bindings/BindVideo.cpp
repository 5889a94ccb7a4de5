// BindVideo: CVideoManager, a full-screen movie with script callbacks.
#include <memory>

#include "bindings/BindCommon.h"
#include "nodes/VideoManager.h"
#include "script/ScriptDispatch.h"

namespace {

// A function (held strongly) or a bound method (its object weakly, with the name); any other
// object leaves the target empty.
class VideoTarget : public NodeCallback {
public:
    ScriptTarget target;
    // A bound method's object is held weakly, so it can disappear while the manager still has this
    // callback. The target then no longer resolves, and this reports false.
    bool alive() const override { return target.resolve() != nullptr; }
    bool call(const Args& a, bool*) override {
        // Only an Int argument is passed on: an event with value -1 calls the script as event(-1),
        // while other kinds call it with no arguments, as playing() expects. The unnamed bool
        // pointer is left untouched.
        int rc =
            a.kind == Args::Int ? target.call(nullptr, nullptr, "(i)", a.value) : target.call(nullptr, nullptr, "()");
        // The target's return code of 0 counts as success, so a non-zero code is reported to the
        // caller as false.
        return rc == 0;
    }
};

NodeCallbackPtr targetFor(PyObject* o) {
    // None is the script's way to leave a callback unset, so SetCallback(None, f) passes a null
    // first callback and a real second one.
    if (!o || o == Py_None) return nullptr;
    auto t = std::make_shared<VideoTarget>();
    if (!t->target.set(o, ScriptTarget::kDirectorHook)) {
        // A rejected object is treated like None. The error must be cleared, because SetCallback
        // goes on and returns normally, and the interpreter does not allow a result together with
        // a pending exception.
        PyErr_Clear();
        return nullptr;
    }
    return t;
}

namespace video {
constexpr const char* KIND = "VideoManager";
using V = VideoManager;
// clang-format off
PyMethodDef methods[] = {
    PY_M("SetCallback", "OO", "playing, event", "Sets the two callbacks: playing() when the movie starts playing, event(code) with 0 when it completed, -1 when it was touched, -2 on an error.", [](V* v, PyObject* playing, PyObject* event) {
        // Both callbacks are replaced in one call, so a script that wants to change one must pass
        // the other again.
        v->setCallback(targetFor(playing), targetFor(event));
    }),
    PY_M("PlayVideoWithFile", "s", "path", "Plays the movie file full screen over the running scene.", [](V* v, const char* path) { v->playMovieWithFile(path); }),
    PY_M("PlayVideoWithURL", "s", "url", "Plays the movie at the URL full screen over the running scene.", [](V* v, const char* url) { v->playMovieWithURL(url); }),
    PY_M("ReleaseVideo", "", "", "Stops the movie and removes the player from the scene (the next play makes a new one).", [](V* v) { v->cancelPlaying(); }),
    PY_M("StopVideo", "", "", "Stops the movie; the player stays for the next play.", [](V* v) { v->stopPlaying(); }),
    PY_M("PauseVideo", "", "", "Pauses the movie.", [](V* v) { v->pausePlaying(); }),
    PY_M("ResumeVideo", "", "", "Continues the paused movie.", [](V* v) { v->resumePlaying(); }),
    PY_M("SetSkipButton", "sff", "text, x, y", "Does nothing: no skip button is shown on this platform (touching the movie reports event -1).", [](V* v, const char* text, float x, float y) { v->setSkipButton(text, x, y); }),
    PY_END,
};
// clang-format on
}  // namespace video

}  // namespace

// Called by fillEObjectModule while it collects the specs; nothing is built yet at this point.
void AddVideoTypes(SpecTable& t) {
    addType(t, "CVideoManager", nullptr, video::methods,
            PY_CTOR("VideoManager", "", "",
                    "A VideoManager. Raises Exception(\"VideoManager\") when the arguments do not parse or the "
                    "object cannot be made.",
                    []() { return VideoManager::create(); }));
}
