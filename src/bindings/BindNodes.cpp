// BindNodes: the EObject types of the program's own display nodes: CShaderSprite, CScale9Sprite,
// CScale3Sprite, CSprite2D, CScrollLayer, CScissorNode, CScreenShot, and ESys's
// animation-configuration functions. Script callbacks reach the nodes as NodeCallbacks made
// from a script target.
//
// [SECTION] shared helpers: pixel-format scope, script callbacks
// [SECTION] CShaderSprite
// [SECTION] CScale9Sprite, CScale3Sprite
// [SECTION] CSprite2D, ESys.PreloadSpriteAnimConfigAsync / ClearAllSpriteAnimConfig
// [SECTION] CScrollLayer
// [SECTION] CScissorNode, CScreenShot
// [SECTION] registration
#include "bindings/BindNodes.h"

#include <memory>

#include "2d/ActionInstant.h"
#include "2d/Scene.h"
#include "2d/SpriteFrame.h"
#include "base/Log.h"
#include "bindings/BindCommon.h"
#include "bindings/BindTexture.h"
#include "nodes/MyScaleSprite.h"
#include "nodes/NodeCallback.h"
#include "nodes/ScissorNode.h"
#include "nodes/ScreenShot.h"
#include "nodes/ScrollLayer.h"
#include "nodes/ShaderSprite.h"
#include "nodes/Sprite2D.h"
#include "nodes/Sprite2DCache.h"
#include "renderer/Texture2D.h"
#include "script/PythonEngine.h"
#include "script/ScriptDispatch.h"
#include "script/ScriptModules.h"

using namespace engine;
using pyref::Def;
using pyref::Need;

// ---------------------------------------------------------------------------------------------
// [SECTION] shared helpers: pixel-format scope, script callbacks

namespace {

using FormatScope = bindtexture::PixelFormatScope;
using bindtexture::zero;

// A script target as a node callback: the result of a call is read as a flag (None is false).
class ScriptNodeCallback : public NodeCallback {
public:
    // Filled once by NodeCallbackFor, before the object is handed out as a NodeCallbackPtr. From
    // then on its holders see only alive and call.
    ScriptTarget target;
    // A bound method is held weakly, so its object can go while a node still stores the callback.
    // The target is therefore resolved anew at each question instead of being remembered from the
    // time it was set.
    bool alive() const override { return target.resolve() != nullptr; }
    // Runs the script callable and tells two things apart: the return value says whether the call
    // went through, and *result says what the script answered. When false is returned *result has
    // not been written, so a caller must look at the return value first or give its flag a
    // starting value. A caller with no interest in the answer passes a null result.
    bool call(const Args& a, bool* result) override {
        // Starts as null so that the truth test and the release below also work when no object was
        // delivered.
        PyObject* r = nullptr;
        // The parentheses in the formats make an argument tuple in all three cases: Text "walk"
        // calls cb("walk"), Int 7 calls cb(7), and each other kind calls cb() with nothing.
        int rc = a.kind == Args::Text  ? target.call("O", &r, "(s)", a.text.c_str())
                 : a.kind == Args::Int ? target.call("O", &r, "(i)", a.value)
                                       : target.call("O", &r, "()");
        if (rc != 0) return false;
        if (result) {
            // The answer is judged by Python truth, not compared with True: 2 or a non-empty
            // string counts as true, while None, 0 and an empty list count as false. A missing
            // object counts as false too.
            int t = r ? PyObject_IsTrue(r) : 0;
            // PyObject_IsTrue returns -1 when the object's own truth test raises. The error is
            // cleared because it would otherwise stay pending and turn up in some unrelated Python
            // call later; the answer is then taken as false, and the call itself still counts as
            // made.
            if (t < 0) {
                PyErr_Clear();
                t = 0;
            }
            *result = t == 1;
        }
        // The result belongs to this function and is released whether or not the caller wanted the
        // flag.
        Py_XDECREF(r);
        return true;
    }
};

// A bound method (held weakly with its name) or a plain function (held strongly). None: no
// callback. Anything else: "Can't call <method>" and *refused.
NodeCallbackPtr NodeCallbackFor(PyObject* o, const char* method, bool* refused) {
    // Written first, so the flag is defined on each way out. It is what separates the two null
    // returns: null with false means that no callback was wanted, null with true that the argument
    // was unusable.
    if (refused) *refused = false;
    // A null pointer counts like None and is not a refusal, so the play methods go on and simply
    // have nothing to call at the end.
    if (!o || o == Py_None) return nullptr;
    auto cb = std::make_shared<ScriptNodeCallback>();
    // The target itself decides whether it can take the object. On failure the half-made callback
    // is dropped with its shared pointer, so no node ever gets a callback with an unset target.
    if (!cb->target.set(o, ScriptTarget::kDirectorHook)) {
        // The refusal is only logged and no Python exception is set, so the script's call returns
        // normally. The method name is passed in for this line alone.
        engine::log("Can't call %s", method);
        if (refused) *refused = true;
        return nullptr;
    }
    return cb;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CShaderSprite

namespace shadersprite {
// Used by the hand-written setBlur below as well as by the table, so that both report under the
// same kind name.
constexpr const char* KIND = "ShaderSprite";
using S = ShaderSprite;

// SetBlur(on, blurRadius=0): the one keyword method of the module.
PyObject* setBlur(PyObject* self, PyObject* args, PyObject* kwargs) {
    // This method unpacks self by hand because it takes a keyword argument, unlike the table
    // entries around it. The wrapper can exist without an engine object, and then m_pRef is null.
    Ref* r = self ? reinterpret_cast<PY_RefBase*>(self)->m_pRef : nullptr;
    // The checked cast turns an object of another kind into null, so a missing object and a wrong
    // one end in the same error below.
    auto* s = r ? dynamic_cast<ShaderSprite*>(r) : nullptr;
    // Tested before the arguments are parsed, so a call that has both a missing object and bad
    // arguments reports the missing object.
    if (!s) return PyRef_Inexistence(KIND, "SetBlur", self);
    // The empty first name makes the first argument positional only, while the second may be
    // named: SetBlur(1, blurRadius=2.5) is accepted. The closing null ends the list for the
    // parser, and the number of names must match the format "B|f".
    static const char* kw[] = {"", "blurRadius", nullptr};
    // The format B stores exactly one unsigned char, so the variable must have this type. It does
    // no overflow check: 256 is cut to 0 and switches the blur off.
    unsigned char on = 0;
    // The parser leaves an omitted optional argument untouched, so this start value is the default
    // radius.
    float radius = 0;
    // The parser has already set the Python error when it fails, and returning null passes that
    // error to the script. The sprite has not been touched by then.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "B|f:SetBlur", const_cast<char**>(kw), &on, &radius)) return nullptr;
    s->setBlur(on != 0, radius);
    Py_RETURN_NONE;
}

// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithFile", "s|iffff", "f, fmt, x, y, w, h -> CShaderSprite | None", "A new object with file, or None when it cannot be made.", [](const char* f, Def<int, -1> fmt, F0 x, F0 y, F0 w, F0 h) {
        // The scope object has a name so that it lives until the lambda returns and covers the
        // load on the next line. An unnamed temporary would be gone before the file was read. The
        // other loaders in these tables open it first for the same reason.
        FormatScope scope(fmt);
        // When zero(w, h) holds, the form without a rectangle is chosen and x and y are dropped
        // too, so an offset has an effect only together with a size.
        return asNew(zero(w, h) ? S::create(f) : S::create(f, Rect(x, y, w, h)), T_CShaderSprite);
    }),
    PY_S("CreateWithTexture", "O|Bffff", "t: CTexture2D, rot, x, y, w, h -> CShaderSprite | None", "A new object with texture, or None when it cannot be made.", [](Need<Texture2D> t, B0 rot, F0 x, F0 y, F0 w, F0 h) {
        // Here rot goes the way of x and y: it is handed on only with a rectangle, so it has no
        // effect when zero(w, h) holds. No format scope is needed because the texture already
        // exists.
        return asNew(zero(w, h) ? S::createWithTexture(t) : S::createWithTexture(t, Rect(x, y, w, h), rot), T_CShaderSprite);
    }),
    PY_S("CreateWithSpriteFrame", "O", "f: CSpriteFrame -> CShaderSprite | None", "A new object with sprite frame, or None when it cannot be made.", [](Need<SpriteFrame> f) { return asNew(S::createWithSpriteFrame(f), T_CShaderSprite); }),
    PY_M("SetGrey", "B", "on", "With 1 the sprite is drawn in grey tones; 0 shows its colours again.", [](S* s, bool on) { s->setGrey(on); }),
    PY_MT("IsGrey", "isGrey", "", "", "1 when grey, else 0.", [](S* s) { return s->isGrey(); }),
    PY_M("SetLight", "i", "level", "Brightens or darkens the sprite: level 0 to 16, 8 the plain image (turning the light off), below 8 darker, above 8 brighter.", [](S* s, int level) { s->setLight(level); }),
    PyMethodDef{"SetBlur", (PyCFunction)(void (*)())setBlur, METH_VARARGS | METH_KEYWORDS, PY_DOC("B|f", "on, /, blurRadius=0 -> None", "Blurs the sprite (on 1) with the given radius, or shows it sharp again (on 0).")},
    PY_END,
};
// clang-format on
}  // namespace shadersprite

// ---------------------------------------------------------------------------------------------
// [SECTION] CScale9Sprite, CScale3Sprite

namespace scalesprite {
// The methods both scale sprites have; KIND differs.
#define SCALE_SPRITE_METHODS(T)                                                                                     \
    PY_M("GetChildrenCount", "", "", "The number of child nodes, the slices the sprite is drawn from not counted.", \
         [](T* s) { return (int)s->getOtherChildren().size(); }),                                                   \
        PY_M("GetChildren", "", "", "The child nodes in order, the slices the sprite is drawn from not counted.",   \
             [](T* s) { return nodeTuple(s->getOtherChildren()); }),                                                \
        PY_M("SetOpacityModifyRGB", "B", "on", "With 1 the opacity also darkens the colour.",                       \
             [](T* s, bool on) { s->setOpacityModifyRGB(on); }),                                                    \
        PY_MT("IsOpacityModifyRGB", "isOpacityModifyRGB", "", "", "1 when opacity modify RGB, else 0.",             \
              [](T* s) { return s->isOpacityModifyRGB(); }),                                                        \
        PY_M("SetGrey", "B", "on", "With 1 the sprite is drawn in grey tones; 0 shows its colours again.",          \
             [](T* s, bool on) { s->setGrey(on); }),                                                                \
        PY_MT("IsGrey", "isGrey", "", "", "1 when grey, else 0.", [](T* s) { return s->isGrey(); }),                \
        PY_M("SetLight", "i", "level",                                                                              \
             "Brightens or darkens the sprite: level 0 to 16, 8 the plain image (turning the light off), below 8 "  \
             "darker, above 8 brighter.",                                                                           \
             [](T* s, int level) { s->setLight(level); }),                                                          \
        PY_MU("IsFlippedX", "", "", "1 when flipped x, else 0.", [](PY_RefBase*) { return 0; }),                    \
        PY_MU("IsFlippedY", "", "", "1 when flipped y, else 0.", [](PY_RefBase*) { return 0; })

namespace nine {
// The shared method macro is expanded once in this namespace and once in the next, and each
// expansion finds the KIND beside it. The value is the kind name also given to PY_CTOR, not the
// script's type name CScale9Sprite.
constexpr const char* KIND = "MyScale9Sprite";
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithRepeatFile", "s|i", "f, fmt -> CScale9Sprite | None", "File, pixel format (default -1).", [](const char* f, Def<int, -1> fmt) {
        // Must stand before the create call, which is where the file is read.
        FormatScope scope(fmt);
        return asNew(MyScale9Sprite::createWithRepeatFile(f), T_CScale9Sprite);
    }),
    SCALE_SPRITE_METHODS(MyScale9Sprite),
    PY_END,
};
// clang-format on
}  // namespace nine

namespace three {
// Has to be declared ahead of the table, since the entries refer to it by its plain name.
constexpr const char* KIND = "MyScale3Sprite";
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithRepeatFile", "sB|i", "f, horizontal, fmt -> CScale3Sprite | None", "File, horizontal flag, pixel format (default -1).", [](const char* f, bool horizontal, Def<int, -1> fmt) {
        // Covers the creation below; fmt is -1 when the script leaves it out.
        FormatScope scope(fmt);
        // Unlike fmt, the direction has no default: the format "sB|i" demands it, so a call with
        // the file name alone fails in parsing.
        return asNew(MyScale3Sprite::createWithRepeatFile(f, horizontal), T_CScale3Sprite);
    }),
    SCALE_SPRITE_METHODS(MyScale3Sprite),
    PY_END,
};
// clang-format on
}  // namespace three
#undef SCALE_SPRITE_METHODS
}  // namespace scalesprite

// ---------------------------------------------------------------------------------------------
// [SECTION] CSprite2D, ESys.PreloadSpriteAnimConfigAsync / ClearAllSpriteAnimConfig

namespace sprite2d {
// Also the kind name in the constructor entry of CSprite2D. The methods of its base tables report
// under their own KIND.
constexpr const char* KIND = "Sprite2D";
using S = Sprite2D;
using Fmt = Def<int, -1>;

// The callback argument of the play methods: a callable, None (no callback), or refused.
#define SPRITE2D_CALLBACK(var, obj, method)                        \
    bool refused_ = false;                                         \
    NodeCallbackPtr var = NodeCallbackFor(obj, method, &refused_); \
    if (refused_) return

// clang-format off
PyMethodDef methods[] = {
    PY_M("InitWithSprite2D", "O|B", "other: CSprite2D | None, arg2", "Re-initialises the object with sprite 2 d; 1 on success, 0 on failure.", [](S* s, S* other, B0) { s->initWithSprite2D(other); }),
    PY_M("InitWithGif", "ss|iB", "path, name, fmt, arg4", "Re-initialises the object with gif; 1 on success, 0 on failure.", [](S* s, const char* path, const char* name, Fmt fmt, B0) {
        // Covers the load below. The fourth argument of this method is parsed so that scripts may
        // pass it, but it has no name here and changes nothing.
        FormatScope scope(fmt);
        return s->initWithGif(path, name);
    }),
    PY_M("InitWithPlistFile", "ss|iB", "plist, name, fmt, arg4", "Re-initialises the object with plist file; 1 on success, 0 on failure.", [](S* s, const char* plist, const char* name, Fmt fmt, B0) {
        // As for the gif: the format holds during the load, and the last argument is accepted and
        // ignored.
        FormatScope scope(fmt);
        return s->initWithPlistFile(plist, name);
    }),
    PY_M("InitWithAnimConfig", "s|iB", "path, fmt, async_", "Re-initialises the object with anim config; 1 on success, 0 on failure.", [](S* s, const char* path, Fmt fmt, B0 async) {
        // In this method the last argument does count: it is passed on and picks between loading
        // at once and loading in the background. Its default is 0, at once.
        FormatScope scope(fmt);
        return s->initWithAnimConfig(path, async);
    }),
    PY_M("AddFramesWithAnimConfig", "s|i", "path, fmt", "Adds the animations of the animation config file to the sprite; 1 on success, 0 when the file cannot be loaded.", [](S* s, const char* path, Fmt fmt) {
        // In force only during this call, which suffices because the false below asks for the load
        // to be done at once.
        FormatScope scope(fmt);
        return s->addFramesWithAnimConfig(path, false);
    }),
    PY_M("InitWithAnimConfigAsync", "s|iB", "path, fmt, arg3", "Re-initialises the object with anim config async; 1 on success, 0 on failure.", [](S* s, const char* path, Fmt fmt, B0) {
        // The third argument is ignored here: the method always passes true, so
        // InitWithAnimConfigAsync(p, -1, 0) still loads in the background. It does the same as
        // InitWithAnimConfig with its last argument set to 1.
        FormatScope scope(fmt);
        return s->initWithAnimConfig(path, true);
    }),
    PY_M("AddFramesWithAnimConfigAsync", "s|i", "path, fmt", "As AddFramesWithAnimConfig, the sheet textures being loaded in the background; 1 on success, 0 when the file cannot be loaded.", [](S* s, const char* path, Fmt fmt) {
        // The scope ends when this call returns, while the textures are still loading in the
        // background, so it covers only the part of the work that is done inside the call.
        FormatScope scope(fmt);
        return s->addFramesWithAnimConfig(path, true);
    }),
    PY_M("FindAnimation", "s", "name", "1 when the sprite has an animation of that name, else 0.", [](S* s, const char* name) { return s->findAnimation(name); }),
    PY_M("SetCurAnimation", "s", "name", "Makes the named animation current and shows its first frame (with its flips and rotation) without playing; 1 when found, 0 (and a log line) when not.", [](S* s, const char* name) { return s->setCurAnimation(name); }),
    PY_M("StartAnimation", "iiiiOiBB", "start, end, loops, index, cb, fps, pingPong, removeAtEnd", "Plays frames start to end (-1: the first, the last) of the current animation loops times (0 or less: forever) from frame index (out of range: start), at fps frames per second (below 1: the current rate), back and forth with pingPong; cb() is called at the end, and with removeAtEnd the sprite then leaves its parent, unless cb returns a false value or None.", [](S* s, int start, int end, int loops, int index, PyObject* cb, int fps, bool pingPong,
                                          bool removeAtEnd) {
        // The macro declares target and leaves the lambda when cb cannot be used. An unusable
        // callback therefore stops the whole call before the sprite is touched, while None lets
        // the animation play without one.
        SPRITE2D_CALLBACK(target, cb, "StartAnimation");
        s->startAnimation(start, end, loops, index, target, fps, pingPong, removeAtEnd);
    }),
    PY_MT("StopAnimation", "stopAnimation", "", "", "Stops playing; the frame shown stays.", [](S* s) { s->stopAnimation(); }),
    PY_M("PlayAnimation", "siiO", "name, loops, index, cb", "Makes the named animation current and plays it loops times (0 or less: forever) from frame index (out of range: the first) at its own rate; cb() is called at the end. Nothing plays when there is no such animation.", [](S* s, const char* name, int loops, int index, PyObject* cb) {
        // Comes before the play call on purpose: with an unusable cb the current animation is
        // neither changed nor restarted.
        SPRITE2D_CALLBACK(target, cb, "PlayAnimation");
        s->playAnimation(name, loops, index, target);
    }),
    PY_M("PlayAnimationAndDelItself", "siiO", "name, loops, index, cb", "As `PlayAnimation`; the sprite removes itself at the end.", [](S* s, const char* name, int loops, int index, PyObject* cb) {
        // A refusal here also means that the sprite does not remove itself, since no animation is
        // started that could end.
        SPRITE2D_CALLBACK(target, cb, "PlayAnimationAndDelItself");
        s->playAnimationAndDelItself(name, loops, index, target);
    }),
    PY_M("SetKeyFrameCallback", "O", "cb", "Callback for key frames.", [](S* s, PyObject* cb) {
        // An unusable cb leaves the key-frame callback set earlier in place, because the setter is
        // not reached. None does reach it, as a null pointer.
        SPRITE2D_CALLBACK(target, cb, "SetKeyFrameCallback");
        s->setKeyFrameCallback(target);
    }),
    PY_MT("GetCurFrameIndex", "getCurFrameIndex", "", "", "The index (from 0) of the frame shown in the current animation.", [](S* s) { return s->getCurFrameIndex(); }),
    PY_M("SetFrameIndex", "i", "i", "Shows frame i of the current animation (clamped to the playing range) and restarts the frame timer; playing goes on from there.", [](S* s, int i) { s->setFrameIndex(i); }),
    PY_M("GetCurAnimFrameAmount", "", "", "The number of frames of the current animation; 0 when there is none.", [](S* s) { return s->getCurAnimFrameAmount(); }),
    PY_END,
};
// clang-format on
#undef SPRITE2D_CALLBACK

// A function of the ESys module and not of an object, so the first parameter is unused. It returns
// None when loading was asked for and also when the callback was refused; only arguments that do
// not parse raise an error.
PyObject* preload(PyObject*, PyObject* args) {
    // After parsing, path points into the Python string and cb is a borrowed reference. Both are
    // good only as long as args lives, that is, for the length of this call.
    const char* path = nullptr;
    PyObject* cb = nullptr;
    int tag = 0;
    if (!PyArg_ParseTuple(args, "sOi:PreloadSpriteAnimConfigAsync", &path, &cb, &tag)) return nullptr;
    bool refused = false;
    NodeCallbackPtr target = NodeCallbackFor(cb, "PreloadSpriteAnimConfigAsync", &refused);
    // A refused callback means that nothing is loaded, since the script would never hear of the
    // end. With None the load goes ahead with a null target. The tag is handed on unread.
    if (!refused) Sprite2DCache::getInstance()->addSprite2DConfigAsync(path, target, tag);
    Py_RETURN_NONE;
}
PyObject* clearAll(PyObject*, PyObject*) {
    // The cache is one shared instance, so this affects each user of it and not just the script
    // that calls.
    Sprite2DCache::getInstance()->clear();
    Py_RETURN_NONE;
}
// clang-format off
PyMethodDef sysMethods[] = {
    {"PreloadSpriteAnimConfigAsync", preload, METH_VARARGS, PY_DOC("sOi", "path, cb, tag -> object", "File, callback, integer passed back; the frame-animation config cache loads it asynchronously.")},
    {"ClearAllSpriteAnimConfig", clearAll, METH_NOARGS, PY_DOC("", " -> object", "Empties that cache.")},
    {nullptr, nullptr, 0, nullptr},
};
// clang-format on
}  // namespace sprite2d

}  // namespace

// Adds the two ESys functions at most once, however often it is called. The table has static
// storage, which matters because CPython function objects keep a pointer to their PyMethodDef
// entry.
void AddSpriteAnimSysMethods() {
    static bool added = false;
    if (added) return;
    // Set before the call, so a nested call made while the functions are being added would also
    // find the work taken care of.
    added = true;
    Python::AddSysMethods(sprite2d::sysMethods);
}

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] CScrollLayer

namespace scroll {
using L = ScrollLayer;

// The layer runs its own touch handling and then the script's handlers itself, so its touch
// switches leave the listener to it instead of routing it to the script (as CNode's do).
namespace touch {
// Hides the ScrollLayer KIND of the enclosing namespace for these three entries, so they keep the
// kind name that CNode's own touch switches use.
constexpr const char* KIND = "Node";
// clang-format off
PyMethodDef methods[] = {
    PY_MT("SetTouchEnabled", "setTouchEnabled", "B", "on", "Touchable nodes,.", [](L* l, bool on) { l->setTouchEnabled(on); }),
    PY_MT("SetTouchMode", "setTouchMode", "i", "mode", "0 all touches at once, 1 one touch at a time.", [](L* l, int mode) {
        // The same mapping as in CNode, 0 for all at once and each other value for one by one, but
        // with no call to routeNodeTouches after it. Adding that call would hand the script
        // touches which the layer already passes on through scriptTouch.
        l->setTouchMode(mode == 0 ? TouchMode::ALL_AT_ONCE : TouchMode::ONE_BY_ONE);
    }),
    PY_MT("SetSwallowsTouches", "setSwallowsTouches", "B", "on", "Swallow flag of the one-at-a-time listener.", [](L* l, bool on) { l->setSwallowsTouches(on); }),
    PY_END,
};
// clang-format on
}  // namespace touch

// Stands after the touch namespace, which has a KIND of its own, and serves the entries of the own
// table below.
constexpr const char* KIND = "ScrollLayer";

// Declares var and leaves the enclosing lambda when obj cannot be used, so the setter that follows
// is not reached. The bare return needs a lambda without a result, and the fixed name refused_
// allows one use per scope.
#define SCROLL_CALLBACK(var, obj, method)                          \
    bool refused_ = false;                                         \
    NodeCallbackPtr var = NodeCallbackFor(obj, method, &refused_); \
    if (refused_) return

// clang-format off
PyMethodDef own[] = {
    PY_M("InitWithLayers", "Oi", "list, offset", "A list of layer objects and an integer width offset between pages; returns 0 without initialising when an item is None or unbound, else the initialisation result.", [](L* l, PyObject* list, int offset) -> bool {
        // Gives back a list or tuple itself with a new reference and copies other iterables into a
        // new list, so a script may pass any iterable of layers. Something that cannot be iterated
        // gives null and a pending error.
        PyObject* seq = PySequence_Fast(list, "InitWithLayers takes a list of layers");
        // The error is cleared because this method reports failure through its result: the script
        // gets 0, not an exception.
        if (!seq) { PyErr_Clear(); return false; }
        std::vector<Node*> layers;
        bool ok = true;
        // The size and the items are read with macros that do no checking, which is allowed only
        // on what PySequence_Fast returned. The items are borrowed and so are not released in the
        // loop.
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(seq); ++i) {
            Layer* page = PyRef_Arg<Layer>(PySequence_Fast_GET_ITEM(seq, i));
            // The pages are taken all or not at all: with [a, None, b] the loop stops at the
            // second item and the layer is not initialised with a alone. It breaks instead of
            // returning so that seq is still released below.
            if (!page) { ok = false; break; }
            layers.push_back(page);
        }
        // Balances the reference from PySequence_Fast on both ways out of the loop.
        Py_DECREF(seq);
        // When ok is false the right side is not evaluated, so the layer is untouched. An empty
        // list leaves ok true and is passed on as an empty vector.
        return ok && l->initWithLayers(layers, offset);
    }),
    PY_M("AddLayer", "O", "page: CLayer | None", "Adds page as the last page (nothing before InitWithLayers or for None).", [](L* l, Layer* page) { l->addLayer(page); }),
    PY_M("InsertLayerAtIndex", "Oi", "page: CLayer | None, i", "Inserts page at index i, clamped to 0 .. the page count (nothing before InitWithLayers or for None).", [](L* l, Layer* page, int i) { l->insertLayerAtIndex(page, i); }),
    PY_M("RemoveLayer", "O", "page: CLayer | None", "Removes page from the pages and the layer, with clean-up; a page that is not there (or None) does nothing.", [](L* l, Layer* page) { l->removeLayer(page); }),
    PY_M("RemoveLayerAtIndex", "i", "i", "Removes the page at index i (from 0), with clean-up; an index out of range does nothing.", [](L* l, int i) { l->removeLayerAtIndex(i); }),
    PY_MT("RemoveAllLayers", "removeAllLayers", "", "", "Removes every page, with clean-up.", [](L* l) { l->removeAllLayers(); }),
    PY_M("SetCurrentLayer", "iB", "i, notify", "Shows the page at index i (from 0; not clamped), moving there when SetIsAction is on; with notify 1 the scroll start and end callbacks are called.", [](L* l, int i, bool notify) { l->setCurrentLayer(i, notify); }),
    PY_M("SetShowPagesIndicator", "B", "on", "With 1 (the default) a row of page dots is drawn.", [](L* l, bool on) { l->setShowPagesIndicator(on); }),
    PY_M("SetMinimumTouchLengthToSlide", "i", "n", "Sets how far in points a finger must move before the pages follow it (default 30).", [](L* l, int n) { l->setMinimumTouchLengthToSlide(n); }),
    PY_M("SetMinimumTouchLengthToChangePage", "i", "n", "Sets how far in points a drag must go for the release to change page (default 100); shorter drags snap back.", [](L* l, int n) { l->setMinimumTouchLengthToChangePage(n); }),
    PY_M("GetLayer", "i", "i -> CLayer | None", "The page at that index, None when the index is out of range; a page without a script object is wrapped as a new entrusted `CLayer`.", [](L* l, int i) { return as(l->getLayer(i), T_CLayer); }),
    PY_MT("GetTotalLayer", "getTotalLayer", "", "", "The number of pages.", [](L* l) { return l->getTotalLayer(); }),
    PY_MT("GetCurrentLayer", "getCurrentLayer", "", "", "The index (from 0) of the page shown.", [](L* l) { return l->getCurrentLayer(); }),
    PY_M("SetIsAction", "B", "on", "With 1 (the default) page changes move with a 0.3 s eased slide; with 0 they jump.", [](L* l, bool on) { l->setIsAction(on); }),
    PY_MT("GetIsAction", "getIsAction", "", "", "1 when page changes slide, 0 when they jump.", [](L* l) { return l->getIsAction(); }),
    PY_M("SetScrollSize", "ff", "w, h", "Sets the layer's size in points, which clips the pages; the page width becomes w minus the InitWithLayers offset.", [](L* l, float w, float h) { l->setScrollSize(Size(w, h)); }),
    PY_M("SetScrollPosition", "ff", "x, y", "Moves the layer to (x, y) in its parent's coordinates (the same as SetPos).", [](L* l, float x, float y) { l->setScrollPosition(Vec2(x, y)); }),
    PY_M("SetScrollStartCallback", "O", "cb", "Called with no arguments \"()\" when the user starts scrolling.", [](L* l, PyObject* cb) {
        // An unusable cb keeps the callback that was set before, since the setter is then skipped;
        // None gets through as a null pointer.
        SCROLL_CALLBACK(target, cb, "SetScrollStartCallback");
        l->setScrollStartCallback(target);
    }),
    PY_M("SetScrollEndCallback", "O", "cb", "Called with no arguments \"()\" when a scroll ends.", [](L* l, PyObject* cb) {
        // Separate from the start callback: each is set and refused by itself, and the name given
        // here appears in the log line of a refusal.
        SCROLL_CALLBACK(target, cb, "SetScrollEndCallback");
        l->setScrollEndCallback(target);
    }),
    PY_END,
};
// clang-format on
#undef SCROLL_CALLBACK

// Own entries first, then the touch switches (the set base's come after them and are shadowed).
std::vector<PyMethodDef>& methods() {
    // Built at the first call and kept for the life of the program. It is returned by reference
    // because addType receives a pointer to its elements; adding entries later could move them and
    // leave that pointer dangling.
    static std::vector<PyMethodDef> all = [] {
        std::vector<PyMethodDef> v;
        // Stops at the entry whose name is null and does not copy it. Copying that end mark would
        // cut the table off here, and the touch switches behind it would not be found.
        for (PyMethodDef* m = own; m->ml_name; ++m) v.push_back(*m);
        for (PyMethodDef* m = touch::methods; m->ml_name; ++m) v.push_back(*m);
        // Puts back the one end mark that both loops left out. Code that walks the finished table
        // depends on it to stop.
        v.push_back(PY_END);
        return v;
    }();
    return all;
}

// The script's touch handlers of a node, run by the layer after its own handling.
int scriptTouch(Node* n, int phase, Touch* t, Event* e) {
    // The index is the phase number, and the same number is cast to TouchPhase below, so the order
    // of the names must match that enumeration.
    static const char* const kNames[] = {"OnTouchBegan", "OnTouchMoved", "OnTouchEnded", "OnTouchCancelled"};
    auto* so = static_cast<PyObject*>(n->getScriptObject());
    // The order of the tests matters: the phase is checked before it is used as an index, so a
    // phase of 4 does not read past the four names, and the attribute is looked up only on an
    // object that exists.
    if (!so || phase < 0 || phase > 3 || !PyObject_HasAttrString(so, kNames[phase])) return -1;
    return PythonEngine::getInstance()->sendTouchEvent(n, static_cast<PythonEngine::TouchPhase>(phase), t, e);
}
}  // namespace scroll

// ---------------------------------------------------------------------------------------------
// [SECTION] CScissorNode, CScreenShot

namespace scissor {
// Shared with the constructor entry below. The table holds just the switch and its query; all else
// that a scissor node can do comes from CNode.
constexpr const char* KIND = "ScissorNode";
// clang-format off
PyMethodDef methods[] = {
    PY_M("SetEnabled", "B", "on", "Sets the enabled.", [](ScissorNode* n, bool on) { n->setEnabled(on); }),
    PY_MT("IsEnabled", "isEnabled", "", "", "1 when enabled, else 0.", [](ScissorNode* n) { return n->isEnabled(); }),
    PY_END,
};
// clang-format on
}  // namespace scissor

namespace screenshot {
constexpr const char* KIND = "ScreenShot";
// clang-format off
PyMethodDef methods[] = {
    PY_M("GetTexture", "", " -> CTexture2D | None", "The texture.", [](ScreenShot* s) { return as(s->getTexture(), T_CTexture2D); }),
    PY_M("GetTextureWithCallFunc", "O", "cb: CCallFunc | None", "Callback receiving the captured texture.", [](ScreenShot* s, CallFunc* cb) { s->getTextureWithCallFunc(cb); }),
    // A PNG under the writable folder, now or (second argument 1) at the end of the next frame.
    PY_M("SaveToFile", "s|B", "name, atFrameEnd", "Save to file.", [](ScreenShot* s, const char* name, B0 atFrameEnd) {
        // The late form gets a null second argument. Its result comes back before the end of the
        // next frame, so it cannot tell whether the file was written, while the direct form
        // returns the outcome of saveToFile itself.
        return atFrameEnd ? s->saveToFileAtFrameEnd(name, nullptr) : s->saveToFile(name);
    }),
    PY_END,
};
// clang-format on

// The captured texture reaches the script as a CTexture2D object; the wrapper made for the call
// goes again afterwards unless the script kept it.
void deliver(CallFunc* cb, Texture2D* t) {
    // The wrapper is made before the callback runs and is held until afterwards, so it stays alive
    // during the whole call. Without a texture there is nothing to wrap and w is null.
    PyObject* w = t ? PyRef_Wrap(t, eobjectType(T_CTexture2D)) : nullptr;
    // Called even when t is null, so the callback also hears of a capture that gave no texture. cb
    // is used without a test and must not be null.
    cb->executeWithArgument(t);
    // Gives up only the reference taken above. If the script stored the object, its own reference
    // keeps it alive; the X form allows for a null w.
    Py_XDECREF(w);
}
}  // namespace screenshot

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] registration

void AddDisplayNodeTypes(SpecTable& t) {
    // The bases are given by name, so CSprite, CNode and CLayer must be known under exactly these
    // names; the last two are entered by AddNodeTypes.
    addType(t, "CShaderSprite", "CSprite", shadersprite::methods,
            PY_CTOR("ShaderSprite", "", "",
                    "A ShaderSprite. Raises Exception(\"ShaderSprite\") when the arguments do not parse or the "
                    "object cannot be made.",
                    []() { return ShaderSprite::create(); }));

    // The last flag picks the tiled build from separate files instead of the sheet build.
    addType(t, "CScale9Sprite", "CNode", scalesprite::nine::methods,
            PY_CTOR("MyScale9Sprite", "s|iB", "f, fmt, tiled",
                    "A MyScale9Sprite. Raises Exception(\"MyScale9Sprite\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](const char* f, Def<int, -1> fmt, B0 tiled) {
                        // Declared ahead of the choice so that the format covers whichever of the
                        // two builds is taken.
                        FormatScope scope(fmt);
                        return tiled ? MyScale9Sprite::createWithRepeatFile(f) : MyScale9Sprite::createWithPlist(f);
                    }));

    // Two arguments are required here, the file and the direction, and two may be left out. A
    // script that wants the tiled build must also pass fmt, since the arguments go by position:
    // CScale3Sprite(f, 1, -1, 1).
    addType(t, "CScale3Sprite", "CNode", scalesprite::three::methods,
            PY_CTOR("MyScale3Sprite", "sB|iB", "f, horizontal, fmt, tiled",
                    "A MyScale3Sprite. Raises Exception(\"MyScale3Sprite\") when the arguments do not parse or the "
                    "object cannot be made.",
                    [](const char* f, bool horizontal, Def<int, -1> fmt, B0 tiled) {
                        // The same arrangement as for CScale9Sprite: one scope covers both
                        // branches.
                        FormatScope scope(fmt);
                        return tiled ? MyScale3Sprite::createWithRepeatFile(f, horizontal)
                                     : MyScale3Sprite::createWithPlist(f, horizontal);
                    }));

    // Builds on the CShaderSprite entered above, so SetGrey, SetLight and SetBlur work on an
    // animated sprite without being listed again in its table.
    addType(
        t, "CSprite2D", "CShaderSprite", sprite2d::methods,
        PY_CTOR(
            "Sprite2D", "", "",
            "A Sprite2D. Raises Exception(\"Sprite2D\") when the arguments do not parse or the object cannot be made.",
            []() { return Sprite2D::create(); }));

    // Takes the joined table and not own alone. If own were passed here, the touch switches of
    // CNode would apply again and route the touches to the script past the layer's own handling.
    addType(t, "CScrollLayer", "CLayer", scroll::methods().data(),
            PY_CTOR("ScrollLayer", "", "",
                    "A ScrollLayer (a layer of pages scrolled by touches). Raises Exception(\"ScrollLayer\") when the "
                    "arguments do not parse or the object cannot be made.",
                    []() { return ScrollLayer::create(); }));
    // Set on the class and not on one layer, so this one handler serves all scroll layers. The
    // layer code thereby reaches the script's handlers through a plain function pointer interface,
    // with the Python part kept in this namespace.
    ScrollLayer::setScriptTouchHandler(scroll::scriptTouch);

    // Width and height are optional in the constructor, so a script can also make the node with no
    // arguments and size it later through SetContentSize.
    addType(t, "CScissorNode", "CNode", scissor::methods,
            PY_CTOR("ScissorNode", "|ff", "w, h",
                    "A ScissorNode. Raises Exception(\"ScissorNode\") when the arguments do not parse or the object "
                    "cannot be made.",
                    [](pyref::Opt<float> w, pyref::Opt<float> h) {
                        return w.given ? ScissorNode::create(Size(w, h)) : ScissorNode::create();
                    }));

    // The base is null, as for CRef, so this type gets none of the node methods: a script cannot
    // place it in a scene with AddChild, only read or save its picture.
    addType(t, "CScreenShot", nullptr, screenshot::methods,
            PY_CTOR("ScreenShot", "", "",
                    "A ScreenShot. Raises Exception(\"ScreenShot\") when the arguments do not parse or the object "
                    "cannot be made.",
                    []() { return ScreenShot::create(); }));
    // Installs deliver for the whole class, so that GetTextureWithCallFunc can hand its texture
    // over as a script object. Like the touch handler above, it is set once here, along with the
    // types.
    ScreenShot::setDeliverFunction(screenshot::deliver);
}
