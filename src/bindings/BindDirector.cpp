// BindDirector: CDirector (with the director's script targets), CScheduler and CGLView.
#include "2d/Scene.h"
#include "base/Director.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "base/Touch.h"
#include "bindings/BindCommon.h"
#include "platform/GLView.h"
#include "platform/GLViewImpl.h"
#include "renderer/RenderSystem.h"
#include "renderer/Texture2D.h"
#include "script/ScriptDispatch.h"

using engine::Director;
using pyref::Def;

namespace {

// Director script targets live for the process (a restart keeps the director hooks' slots).
struct HookTargets {
    // The first six hold a function or bound method and are set through setHook(), which can
    // refuse a value. The last two hold an object set with setWeakObject(); their slots look up
    // that object with resolve() and name the method to run themselves.
    ScriptTarget back, fore, terminate, memory, fetch, openUrl, key, mouse;
};
// The one HookTargets is made on the first call and is not deleted, so no ScriptTarget destructor
// runs during static teardown and a slot that fires late in shutdown still finds its target.
HookTargets& hooks() {
    static HookTargets* s = new HookTargets();
    return *s;
}

// Kept per process like the hooks, not in the Director, and starts as true, so
// IsTexParamsAntiAlias gives 1 until a script sets it.
bool s_texAntiAlias = true;

// For the hooks that take no arguments and whose result does not matter: the two null pointers ask
// for no result, and the return code of call() is dropped, so a failing script callback does not
// reach the engine. An empty target is skipped, which lets the slots stay installed after None has
// cleared a hook.
void callHook(const ScriptTarget& t) {
    if (!t.empty()) t.call(nullptr, nullptr, "()");
}

// The text after the first "://", or the whole URL when it has no scheme.
std::string withoutScheme(const std::string& url) {
    size_t p = url.find("://");
    return p == std::string::npos ? url : url.substr(p + 3);
}

// Connects the engine's director slots to the script targets. The lambdas capture nothing and call
// hooks() each time they run, so a target set or cleared later takes effect without installing
// again. Running this repeatedly just assigns the same lambdas, which is why the setters can call
// it without checking whether it was done before.
void installSlots() {
    engine::DirectorScriptTargets& s = Director::getInstance()->scriptTargets();
    s.enterBackground = [] { callHook(hooks().back); };
    s.enterForeground = [] { callHook(hooks().fore); };
    s.memoryWarning = [] { callHook(hooks().memory); };
    // Two call shapes: a target without a method name is called with no arguments, while one that
    // has a method name also gets the flag. Script handlers are written to one of these shapes, so
    // merging the branches would break the other kind with a wrong argument count.
    s.willTerminate = [](bool arg) {
        const ScriptTarget& t = hooks().terminate;
        if (t.empty()) return;
        if (t.method().empty()) t.call(nullptr, nullptr, "()");
        else t.call(nullptr, nullptr, "(B)", (int)arg);
    };
    // The script's result is read into one byte. With no target the answer is 0, and a nonzero
    // return code from call() also gives 0, whatever was written to b before the failure.
    s.backgroundFetch = []() -> uint8_t {
        unsigned char b = 0;
        if (!hooks().fetch.empty() && hooks().fetch.call("B", &b, "()") != 0) b = 0;
        return b;
    };
    s.openURL = [](const std::string& url, const std::string& sourceApp) -> uint8_t {
        const ScriptTarget& t = hooks().openUrl;
        // With no target the URL is accepted (1), the opposite default to the background fetch
        // slot. Once a target is set, its result decides, and a failing call counts as 0, a
        // refusal.
        if (t.empty()) return 1;
        unsigned char b = 0;
        // The script gets the URL with its scheme cut off, followed by the source app. The
        // temporary string from withoutScheme() lives until the end of the full expression, so its
        // c_str() stays valid for the whole call; storing that pointer first and calling
        // afterwards would leave it dangling.
        if (t.call("B", &b, "(ss)", withoutScheme(url).c_str(), sourceApp.c_str()) != 0) b = 0;
        return b;
    };
    s.key = [](int code, int modifiers) {
        // A null from resolve() means there is no object to tell, as after RemoveKeyPressedTarget,
        // and the key press is dropped.
        PyObject* o = hooks().key.resolve();
        if (!o) return;
        // Alt is tested before Ctrl, so a key pressed with both held goes to OnAltAndKeyPressed
        // alone. Other modifier bits make no difference: such a key arrives as OnKeyPressed, with
        // the same code and no word of the modifier.
        const char* method = (modifiers & engine::KEY_MOD_ALT)    ? "OnAltAndKeyPressed"
                             : (modifiers & engine::KEY_MOD_CTRL) ? "OnCtrlAndKeyPressed"
                                                                  : "OnKeyPressed";
        Python::RunMethod(o, method, nullptr, nullptr, "(i)", code);
    };
    s.mouse = [](int type, float x, float y, int button) {
        PyObject* o = hooks().mouse.resolve();
        // The slot receives the event type as a plain int, hence the cast for the comparison.
        // Events other than scrolls end here, and the button is not passed on. The two floats are
        // the arguments x and y of OnMouseScroll.
        if (o && type == static_cast<int>(engine::EventMouse::MouseEventType::SCROLL))
            Python::RunMethod(o, "OnMouseScroll", nullptr, nullptr, "(ff)", (double)x, (double)y);
    };
}

// Setter rule: None clears; a function or a bound method is kept; anything else is refused
// with "can not call <setter>" and the target stays as it was.
void setHook(ScriptTarget& t, PyObject* o, const char* refusal) {
    // Runs before set(), so the slots are in place even when the value is None or gets refused;
    // the slots check for an empty target themselves. A refusal is only logged: no exception
    // reaches the script from here.
    installSlots();
    if (!t.set(o, ScriptTarget::kDirectorHook)) engine::log("%s", refusal);
}

// Before the running scene is replaced its script object becomes entrusted: the engine is
// removing it, a later drop by the script must not detach it again.
void entrustRunningScene(Director* d) {
    // Must run before replaceScene(), since afterwards getRunningScene() may no longer give the
    // outgoing scene. Nothing happens when no scene runs or when the scene has no script object.
    // The cast from void* is valid only if the pointer was stored as a PY_RefBase*. PushScene does
    // not come through here, because the covered scene is kept for PopScene.
    if (engine::Scene* s = d->getRunningScene())
        if (void* so = s->getScriptObject()) static_cast<PY_RefBase*>(so)->m_entrusted = 1;
}

namespace director {
constexpr const char* KIND = "Director";
using D = engine::Director;
// clang-format off
PyMethodDef methods[] = {
    PY_M("GetScheduler", "*", " -> CScheduler | None", "The scheduler of timed callbacks (its time scale speeds up or slows down the whole game).", [](D* d) { return as(d->getScheduler(), T_CScheduler); }),
    PY_M("GetRunningScene", "", " -> CScene | None", "The scene being shown; None before the first one runs.", [](D* d) { return as(d->getRunningScene(), T_CScene); }),
    PY_M("GetOpenGLView", "", " -> CGLView | None", "The GL view: frame size, design resolution, view port.", [](D* d) { return as(d->getOpenGLView(), T_CGLView); }),
    PY_S("GetInstance", "", " -> CDirector | None", "The one director object.", []() { return as(Director::getInstance(), T_CDirector); }),
    PY_M("RunWithScene", "O", "scene: CScene | None", "Shows the scene: the first scene when none runs yet, else it replaces the running one (whose script object is entrusted, so dropping it does not detach the scene). None does nothing.", [](D* d, engine::Scene* s) {
        if (!s) return;
        // The outgoing scene is marked first and replaced second, the same order as in
        // ReplaceScene. With no running scene there is nothing to mark, and runWithScene() starts
        // the first one.
        if (d->getRunningScene()) { entrustRunningScene(d); d->replaceScene(s); }
        else d->runWithScene(s);
    }),
    PY_M("ReplaceScene", "O", "scene: CScene | None", "Replaces the running scene with this one (the old scene's script object is entrusted).", [](D* d, engine::Scene* s) { if (s) { entrustRunningScene(d); d->replaceScene(s); } }),
    PY_M("PushScene", "O", "scene: CScene | None", "Shows the scene over the running one, which waits underneath until PopScene.", [](D* d, engine::Scene* s) { if (s) d->pushScene(s); }),
    PY_M("PopScene", "*", "", "Ends the running scene and shows the one PushScene covered (any arguments are ignored).", [](D* d) { d->popScene(); }),
    PY_MT("GetWinSize", "getWinSize", "", "", "The visible size in design pixels (width, height).", [](D* d) { return d->getWinSize(); }),
    PY_M("SetProjection", "i", "projection", "Sets the projection: 0 orthographic over the design size (the default), 1 perspective; other values keep the current one.", [](D* d, int p) {
        d->setProjection(p);
        // Setting the default projection of the render system waits for a GL view; before there is
        // one, only the director is given the number.
        if (d->getOpenGLView()) engine::RenderSystem::setDefaultProjection();
    }),
    PY_M("SetDisplayStats", "B", "on", "Shows or hides the engine's frame statistics.", [](D* d, bool on) { d->setDisplayStats(on); }),
    PY_M("SetAnimationInterval", "f", "seconds", "Sets the frame interval in seconds (1/60 for 60 frames a second).", [](D* d, float s) { d->setAnimationInterval(s); }),
    PY_M("SetMultiTouchEnabled", "B", "on", "With 1 several fingers are tracked at once (OnTouches... callbacks).", [](D* d, bool on) {
        // Without a GL view the call does nothing and the setting is not remembered, so a script
        // has to call this after the view exists.
        if (engine::GLView* v = d->getOpenGLView()) v->setMultiTouchEnabled(on);
    }),
    PY_M("SetContentScaleFactor", "f", "factor", "Sets the factor between design pixels and texture pixels.", [](D* d, float f) { d->setContentScaleFactor(f); }),
    PY_M("GetContentScaleFactor", "", "", "The factor between design pixels and texture pixels.", [](D* d) { return d->getContentScaleFactor(); }),
    PY_M("SetAppEnterBackTarget", "O", "target", "A function or bound method the library calls when the app goes to the background; None clears it.", [](D*, PyObject* o) { setHook(hooks().back, o, "can not call SetAppEnterBackTarget"); }),
    PY_M("SetAppEnterForeTarget", "O", "target", "A function or bound method the library calls when the app comes back to the foreground; None clears it.", [](D*, PyObject* o) { setHook(hooks().fore, o, "can not call SetAppEnterForeTarget"); }),
    PY_M("SetAppWillTerminateTarget", "O", "target", "A function or bound method the library calls before the app ends; None clears it.", [](D*, PyObject* o) {
        setHook(hooks().terminate, o, "can not call SetAppWillTerminateTarget");
    }),
    PY_M("SetReceiveMemoryWarningTarget", "O", "target", "A function or bound method the library calls when the system runs low on memory; None clears it.", [](D*, PyObject* o) {
        setHook(hooks().memory, o, "can not call SetReceiveMemoryWarningTarget");
    }),
    PY_M("SetAppBackgroundFetchTarget", "O", "target", "A function or bound method the library calls for a background fetch; its true result reports new data. None clears it.", [](D*, PyObject* o) {
        setHook(hooks().fetch, o, "can not call SetAppBackgroundFetchTarget");
    }),
    PY_M("SetOpenUrlCallbackTarget", "O", "target", "A function or bound method called with (url, sourceApp) when the app is opened by a URL; its true result accepts it. None clears it.", [](D*, PyObject* o) {
        setHook(hooks().openUrl, o, "cannot call setOpenUrlCallbackTarget");
    }),
    PY_M("SetKeyPressedTarget", "O", "o", "Object whose `OnKeyPressed`, `OnAltAndKeyPressed` and `OnCtrlAndKeyPressed` methods receive key codes.", [](D*, PyObject* o) { installSlots(); hooks().key.setWeakObject(o, "OnKeyPressed"); }),
    PY_M("RemoveKeyPressedTarget", "", "", "Stops sending key presses to the key target.", [](D*) { hooks().key.clear(); }),
    PY_M("SetMouseScrollTarget", "O", "o", "Object whose `OnMouseScroll` method receives scrolls.", [](D*, PyObject* o) { installSlots(); hooks().mouse.setWeakObject(o, "OnMouseScroll"); }),
    PY_M("RemoveMouseScrollTarget", "", "", "Stops sending mouse scrolls to the scroll target.", [](D*) { hooks().mouse.clear(); }),
    PY_M("SetTexParamsAntiAlias", "B", "on", "Sets the director's texture anti-alias flag (read back by `IsTexParamsAntiAlias`).", [](D*, bool on) { s_texAntiAlias = on; }),
    PY_M("IsTexParamsAntiAlias", "", "", "1 when textures are set to be smoothed (SetTexParamsAntiAlias), else 0.", [](D*) { return s_texAntiAlias; }),
    // Texture2D's pixel format numbers (0 automatic ... 9 RGB5A1); others are ignored.
    PY_M("SetDefaultTexturePixelFormat", "i", "format", "Sets the pixel format new textures are made with (the engine's pixel format number).", [](D*, int f) {
        if (f >= 0 && f <= 9) engine::Texture2D::setDefaultAlphaPixelFormat(static_cast<engine::Texture2D::PixelFormat>(f));
    }),
    PY_M("GetDefaultTexturePixelFormat", "", "", "The pixel format new textures are made with.", [](D*) { return static_cast<int>(engine::Texture2D::getDefaultAlphaPixelFormat()); }),
    PY_M("GetPushToken", "", "", "The push-notification token kept by the director; nothing in this system stores one, so the result is the empty text.", [](D*) { return ""; }),
    PY_END,
};
// clang-format on
}  // namespace director

namespace scheduler {
constexpr const char* KIND = "Scheduler";
using S = engine::Scheduler;
// clang-format off
PyMethodDef methods[] = {
    // Engine-internal callbacks run below this priority and stay scheduled.
    PY_MT("UnscheduleAll", "unscheduleAllWithMinPriority", "", "", "Unschedules every scheduled callback of priority -100000 or above (engine-internal callbacks with lower priority stay).", [](S* s) { s->unscheduleAllWithMinPriority(-100000); }),
    PY_MT("GetTimeScale", "getTimeScale", "", "", "The time scale of all scheduled callbacks and actions (1 is normal speed).", [](S* s) { return s->getTimeScale(); }),
    PY_MT("SetTimeScale", "setTimeScale", "f", "v", "Time scale of all scheduled callbacks and actions (1 is normal speed).", [](S* s, float v) { s->setTimeScale(v); }),
    PY_END,
};
// clang-format on
}  // namespace scheduler

namespace glview {
// Names the concrete view class, although most methods below take the base GLView. The view port
// and scissor methods that work in points, and GetScissorRect, take a GLViewImpl, so a wrapped
// view has to be one.
constexpr const char* KIND = "GLViewImpl";
using V = engine::GLView;
engine::ResolutionPolicy policy(int p) {
    // The range check comes before the cast so that a script's number cannot become an enum value
    // outside 0 to 4. For example, 2 is passed through, while -1 and 5 become UNKNOWN.
    // SetDesignResolutionSize still makes its call in that case, unlike
    // SetDefaultTexturePixelFormat, which drops a number out of range.
    return p >= 0 && p <= 4 ? static_cast<engine::ResolutionPolicy>(p) : engine::ResolutionPolicy::UNKNOWN;
}
// clang-format off
PyMethodDef methods[] = {
    PY_M("SetDesignResolutionSize", "ffi", "width, height, policy", "Sets the design resolution and how it fits the frame (the engine's resolution policy number).", [](V* v, float w, float h, int p) { v->setDesignResolutionSize(w, h, policy(p)); }),
    PY_MT("GetDesignResolutionSize", "getDesignResolutionSize", "", "", "The design resolution (width, height) scripts place nodes in.", [](V* v) { return v->getDesignResolutionSize(); }),
    PY_M("SetFrameSize", "ff", "width, height", "Sets the window's frame size in screen pixels.", [](V* v, float w, float h) { v->setFrameSize(w, h); }),
    PY_MT("GetFrameSize", "getFrameSize", "", "", "The window's frame size in screen pixels (width, height).", [](V* v) { return v->getFrameSize(); }),
    PY_MT("GetViewPortRect", "getViewPortRect", "", "", "The view port (x, y, width, height) in screen pixels.", [](V* v) { return v->getViewPortRect(); }),
    PY_M("GetScale", "", "", "The scale (x, y) from design points to screen pixels the resolution policy chose.", [](V* v) { return std::make_tuple(v->getScaleX(), v->getScaleY()); }),
    PY_M("SetViewPortInPoints", "ffff", "x, y, w, h", "Sets the GL viewport to the rectangle (x, y, w, h) in design points (converted to screen pixels).", [](engine::GLViewImpl* v, float x, float y, float w, float h) {
        v->setViewPortInPoints(x, y, w, h);
    }),
    PY_M("SetScissorInPoints", "ffff", "x, y, w, h", "Sets the GL scissor box to the rectangle (x, y, w, h) in design points (converted to screen pixels).", [](engine::GLViewImpl* v, float x, float y, float w, float h) {
        v->setScissorInPoints(x, y, w, h);
    }),
    PY_M("GetScissorRect", "", "", "The current GL scissor box (x, y, width, height) in design points.", [](engine::GLViewImpl* v) { return v->getScissorRect(); }),
    PY_M("SetIMEKeyboardType", "i", "t", "Stores a keyboard type number for the scripts (the library does not use it; CEditText.SetKeyboardType sets a field's).", [](V* v, int t) { v->setIMEKeyboardType(t); }),
    PY_MT("GetIMEKeyboardType", "getIMEKeyboardType", "", "", "The keyboard type number SetIMEKeyboardType stored.", [](V* v) { return v->getIMEKeyboardType(); }),
    PY_M("SetIMEKeyboardAppearance", "i", "a", "Stores a keyboard appearance number for the scripts (the library does not use it).", [](V* v, int a) { v->setIMEKeyboardAppearance(a); }),
    PY_MT("GetIMEKeyboardAppearance", "getIMEKeyboardAppearance", "", "", "The keyboard appearance number SetIMEKeyboardAppearance stored.", [](V* v) { return v->getIMEKeyboardAppearance(); }),
    PY_M("SetIMEReturnKeyType", "i", "t", "Stores a return key type number for the scripts (the library does not use it; CEditText.SetReturnType sets a field's).", [](V* v, int t) { v->setIMEReturnKeyType(t); }),
    PY_MT("GetIMEReturnKeyType", "getIMEReturnKeyType", "", "", "The return key type number SetIMEReturnKeyType stored.", [](V* v) { return v->getIMEReturnKeyType(); }),
    PY_M("SetIMEEnablesReturnKeyAutomatically", "B", "on", "Stores a flag for the scripts (the library does not use it).", [](V* v, bool on) { v->setIMEEnablesReturnKeyAutomatically(on); }),
    PY_MT("GetIMEEnablesReturnKeyAutomatically", "getIMEEnablesReturnKeyAutomatically", "", "", "The flag SetIMEEnablesReturnKeyAutomatically stored.",
          [](V* v) { return v->getIMEEnablesReturnKeyAutomatically(); }),
    PY_END,
};
// clang-format on
}  // namespace glview

}  // namespace

// Registers the director, scheduler and GL view types under their script names in the shared
// table. None has a set base, and none is entrusted, since addType() is left at its default.
void AddDirectorTypes(SpecTable& t) {
    // not constructible: the singleton comes from GetInstance
    addType(t, "CDirector", nullptr, director::methods, nullptr);
    // No constructor here either: scripts reach the scheduler through CDirector.GetScheduler.
    addType(t, "CScheduler", nullptr, scheduler::methods, nullptr);
    // The only one of the three that scripts can construct. The size comes in as whole numbers and
    // is converted to the floats that create() is given.
    addType(
        t, "CGLView", nullptr, glview::methods,
        PY_CTOR("GLView", "sii", "name, w, h",
                "The GL view. Raises Exception(\"GLView\") when the arguments do not parse or the object cannot "
                "be made.",
                [](const char* name, int w, int h) { return engine::GLViewImpl::create(name, (float)w, (float)h); }));
}
