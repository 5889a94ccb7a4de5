// Event dispatch: calling helpers, touches, timers, director targets and call-function actions.
#include "BindingsFixture.h"

#include "2d/Scene.h"
#include "base/Director.h"
#include "base/EventDispatcher.h"
#include "base/Scheduler.h"
#include "base/Touch.h"
#include "script/ScriptDispatch.h"

namespace {

// Checks how native events reach Python callbacks and how their results come back. Most tests
// define callbacks with run(), fire the event from C++ through the scheduler, the event dispatcher
// or the director, and then evaluate the list or counter the callbacks filled. The helper test
// uses a separate module instead, because those functions look modules up by name. Objects whose
// bound methods serve as callbacks are held in named script variables, since timers and director
// targets do not keep them alive.
class DispatchTest : public ScriptTest {
protected:
    // Feeds the scheduler a fixed step without real waiting: tick(4) is 0.4 seconds of game time.
    // The rest of a main-loop pass does not run.
    void tick(int frames, float dt = 0.1f) {
        for (int i = 0; i < frames; ++i) m_director->getScheduler()->update(dt);
    }
    // Sends a single touch. The caller still owns it and must release it after the last event.
    void touch(engine::EventTouch::EventCode code, engine::Touch* t) {
        m_director->getEventDispatcher()->dispatchTouches(code, {t});
    }
    // Installs a module "probe" that scripts and native calls share.
    void probeModule(const std::string& code) {
        // Registers the module in sys.modules, so it can be imported by name without a file. Both
        // this pointer and the dictionary are borrowed, hence no Py_DECREF for them. A repeated
        // call adds to the same module.
        PyObject* m = PyImport_AddModule("probe");
        PyObject* d = PyModule_GetDict(m);
        PyDict_SetItemString(d, "__builtins__", PyEval_GetBuiltins());
        PyObject* r = PyRun_String(code.c_str(), Py_file_input, d, d);
        // Printing also clears the error, so it is not left pending for the next call into Python.
        if (!r) PyErr_Print();
        Py_XDECREF(r);
    }
};

TEST_F(DispatchTest, CallingHelpersConvertResultsAndReportFailures) {
    probeModule(
        "x = 5\ndef add(a, b): return a + b\ndef none(): return None\ndef boom(): raise ValueError('bad')\n"
        "def obj(): return [1, 2]\n");
    int r = 0;
    // The helpers return 0 on success and -1 on failure. The call's value goes through the
    // pointer, converted by the format in front of it.
    EXPECT_EQ(Python::RunFunction("probe", "add", "i", &r, "(ii)", 2, 3), 0);
    EXPECT_EQ(r, 5);
    // A value that none of the probe functions returns, so an unwanted write would show.
    r = 42;
    EXPECT_EQ(Python::RunFunction("probe", "none", "i", &r, "()"), -1);
    EXPECT_EQ(r, 42);  // None leaves the result untouched
    EXPECT_EQ(Python::RunFunction("probe", "boom", "i", &r, "()"), -1);
    // The exception raised by boom must be consumed by the helper, or later Python calls would
    // start with an error already set.
    EXPECT_FALSE(PyErr_Occurred());
    // Null for format and pointer means that no result is wanted. A missing module and a missing
    // function both give -1 and differ only in the log text.
    EXPECT_EQ(Python::RunFunction("probe_missing", "f", nullptr, nullptr, "()"), -1);
    EXPECT_TRUE(m_log->contains("Can't load probe_missing"));
    EXPECT_EQ(Python::RunFunction("probe", "nothere", nullptr, nullptr, "()"), -1);
    EXPECT_TRUE(m_log->contains("Can't get probe.nothere"));
    PyObject* o = nullptr;
    ASSERT_EQ(Python::RunFunction("probe", "obj", "O", &o, "()"), 0);
    ASSERT_TRUE(o && PyList_Check(o));
    EXPECT_EQ(Py_REFCNT(o), 1);  // a new reference that the caller owns
    Py_DECREF(o);
    EXPECT_EQ(Python::GetGlobal("probe", "x", "i", &r), 0);
    EXPECT_EQ(r, 5);
    // The probe code never defined y, so this also shows that a new name can be created.
    EXPECT_EQ(Python::SetGlobal("probe", "y", "i", 9), 0);
    EXPECT_EQ(Python::GetGlobal("probe", "y", "i", &r), 0);
    EXPECT_EQ(r, 9);
    EXPECT_EQ(Python::RunMethod(nullptr, "Any", nullptr, nullptr, "()"), -1);
    PyObject* mod = PyImport_ImportModule("probe");
    EXPECT_EQ(Python::RunMethod(mod, "NoSuchCallback", nullptr, nullptr, "()"), -1);  // silent
    EXPECT_FALSE(PyErr_Occurred());
    Py_DECREF(mod);
}

TEST_F(DispatchTest, TouchBeganClaimsOnlyWithATrueResult) {
    // Layer a answers None and layer b True, and each entry records that answer to tell which
    // layer got the event. Swallowing is off for b because its claim could otherwise keep the
    // touch from a, leaving one 'began' instead of two.
    run("log = []\n"
        "class Pad(CLayer):\n"
        "    def __init__(self, claim):\n"
        "        CLayer.__init__(self); self.claim = claim\n"
        "    def OnTouchBegan(self, t, e):\n"
        "        log.append(('began', self.claim, t.GetLocation(), type(e).__name__)); return self.claim\n"
        "    def OnTouchMoved(self, t, e): log.append(('moved', self.claim))\n"
        "    def OnTouchEnded(self, t, e): log.append(('ended', self.claim))\n"
        "a = Pad(None); a.SetContentSize(100, 100); scene.AddChild(a); a.SetTouchEnabled(1)\n"
        "b = Pad(True); b.SetContentSize(100, 100); scene.AddChild(b); b.SetTouchEnabled(1); "
        "b.SetSwallowsTouches(0)\n");
    auto* t = new engine::Touch();
    // The first point lies inside both 100 by 100 layers and is the one GetLocation returns to the
    // script.
    t->setTouchInfo(0, engine::Vec2(10, 10), engine::Vec2(10, 630));
    touch(engine::EventTouch::EventCode::BEGAN, t);
    touch(engine::EventTouch::EventCode::MOVED, t);
    touch(engine::EventTouch::EventCode::ENDED, t);
    t->release();
    EXPECT_EQ(evalInt("len([x for x in log if x[0] == 'began'])"), 2);
    EXPECT_EQ(evalInt("int(('moved', True) in log and ('ended', True) in log)"), 1);
    // A began handler that returns None has not claimed the touch, so layer a must see neither the
    // move nor the end.
    EXPECT_EQ(evalInt("int(('moved', None) in log or ('ended', None) in log)"), 0);
    // The slice drops 'began' and the claim, leaving the location and the event's type name.
    EXPECT_EQ(evalStr("[x for x in log if x[0] == 'began'][0][2:]"), "((10.0, 10.0), 'CEventTouch')");
}

TEST_F(DispatchTest, NodeEventsReachDefinedCallbacksOnly) {
    // The scene is already running, so AddChild alone triggers the enter event. L has no handler
    // for leaving and Quiet has none at all, and neither case may log an error.
    run("seen = []\n"
        "class L(CLayer):\n"
        "    def OnNodeEnter(self): seen.append('enter')\n"
        "l = L(); scene.AddChild(l); l.RemoveChild\n"
        "scene.RemoveChild(l, 1)\n"
        "class Quiet(CLayer): pass\n"
        "q = Quiet(); scene.AddChild(q); scene.RemoveChild(q, 1)\n");
    EXPECT_EQ(evalStr("seen"), "['enter']");
    EXPECT_FALSE(m_log->contains("Error"));
}

TEST_F(DispatchTest, TimersKeepFiringWhileTheCallbackReturnsTrue) {
    // An interval of 0 fires on every update. `keep` and Tick return a true value and stay
    // scheduled, while `once` returns None and is cancelled after its first call.
    run("calls = {'keep': 0, 'once': 0, 'bound': 0}\n"
        "n = CNode(); scene.AddChild(n)\n"
        "def keep(node, dt): calls['keep'] += 1; return 1\n"
        "def once(node, dt): calls['once'] += 1\n"
        "class Owner:\n"
        "    def Tick(self, node, dt): calls['bound'] += 1; return True\n"
        "owner = Owner()\n"
        "t1 = n.CreateTimer(keep, 0); t2 = n.CreateTimer(once, 0); t3 = n.CreateTimer(owner.Tick, 0)\n"
        "bad = n.CreateTimer(5, 0)\n");
    // A target that cannot be called is logged and yields None; it does not raise a Python
    // exception.
    EXPECT_TRUE(m_log->contains("Can't call CreateTimer"));
    EXPECT_EQ(evalInt("int(bad is None and type(t1).__name__ == 'CTimerScriptHandler')"), 1);
    EXPECT_EQ(evalInt("calls['keep']"), 0);
    tick(1);
    EXPECT_EQ(evalInt("calls['keep']"), 1);
    tick(2);
    // One call from the first tick plus two from the next. `once` stays at 1 over the same three
    // updates.
    EXPECT_EQ(evalInt("calls['keep']"), 3);
    EXPECT_EQ(evalInt("calls['once']"), 1);
    EXPECT_EQ(evalInt("calls['bound']"), 3);
    EXPECT_EQ(evalInt("t2.GetID()"), 0);  // a cancelled timer's script object is unbound
    run("del owner\n");                   // the bound method's object is gone: silent, still scheduled
    tick(2);
    EXPECT_EQ(evalInt("calls['bound']"), 3);
    // A dead owner does not cancel the timer: its count stays at 3 but the script object is still
    // bound. The other timer goes on meanwhile, from 3 to 5.
    EXPECT_NE(evalInt("t3.GetID()"), 0);
    EXPECT_FALSE(m_log->contains("Traceback"));
    EXPECT_EQ(evalInt("calls['keep']"), 5);
    run("t1.Destroy()\n");
    tick(2);
    EXPECT_EQ(evalInt("calls['keep']"), 5);
}

TEST_F(DispatchTest, TimerDestroyedInsideItsOwnCallbackStopsAfterIt) {
    // The callback returns 1, which would normally keep the timer, but the Destroy made during the
    // call wins. Three updates therefore give a count of 1.
    run("count = [0]\n"
        "n = CNode(); scene.AddChild(n)\n"
        "def cb(node, dt):\n"
        "    count[0] += 1; timer.Destroy(); return 1\n"
        "timer = n.CreateTimer(cb, 0)\n");
    tick(3);
    EXPECT_EQ(evalInt("count[0]"), 1);
    run("del timer\n");
    EXPECT_FALSE(m_log->contains("tp_dealloc"));  // timer handlers are commonly unbound at the end
}

TEST_F(DispatchTest, DirectorTargetsFollowTheSetterRules) {
    // Bound methods and plain functions are accepted. An instance with __call__ and a number are
    // refused with a log line, and the refusal leaves the earlier target in place, which is why
    // 'back' and the URL still arrive below.
    run("got = []\n"
        "class App:\n"
        "    def Back(self): got.append('back')\n"
        "    def Url(self, url, src): got.append(url + '<' + src); return 1\n"
        "class CallableThing:\n"
        "    def __call__(self): got.append('called')\n"
        "app = App(); d = CDirector.GetInstance()\n"
        "d.SetAppEnterBackTarget(app.Back)\n"
        "d.SetAppEnterBackTarget(CallableThing())\n"
        "d.SetOpenUrlCallbackTarget(app.Url)\n"
        "d.SetOpenUrlCallbackTarget(7)\n"
        "def fore(): got.append('fore')\n"
        "d.SetAppEnterForeTarget(fore)\n");
    EXPECT_TRUE(m_log->contains("can not call SetAppEnterBackTarget"));
    EXPECT_TRUE(m_log->contains("cannot call setOpenUrlCallbackTarget"));
    m_director->applicationDidEnterBackground();
    m_director->applicationWillEnterForeground();
    // The script receives the URL without its scheme, 'share?id=3', and its return value becomes
    // the result of the native call.
    EXPECT_EQ(m_director->applicationOpenURL("game://share?id=3", "mail"), 1);
    EXPECT_EQ(evalStr("got"), "['back', 'fore', 'share?id=3<mail']");
    // The variable holds the last strong reference to the object, so deleting it silences its
    // targets. The plain function is removed by passing None.
    run("del app\nd.SetAppEnterForeTarget(None)\n");
    m_director->applicationDidEnterBackground();   // weakly held: nothing to call
    m_director->applicationWillEnterForeground();  // cleared
    EXPECT_EQ(evalStr("got"), "['back', 'fore', 'share?id=3<mail']");
}

TEST_F(DispatchTest, KeyPressesReachTheMethodForTheirModifiers) {
    // The modifier selects which method is called, and the key code is passed on unchanged.
    run("keys = []\n"
        "class K:\n"
        "    def OnKeyPressed(self, c): keys.append(('plain', c))\n"
        "    def OnAltAndKeyPressed(self, c): keys.append(('alt', c))\n"
        "    def OnCtrlAndKeyPressed(self, c): keys.append(('ctrl', c))\n"
        "k = K(); CDirector.GetInstance().SetKeyPressedTarget(k)\n");
    m_director->applicationKeyPressed(6, engine::KEY_MOD_NONE);
    m_director->applicationKeyPressed(35, engine::KEY_MOD_ALT);
    m_director->applicationKeyPressed(59, engine::KEY_MOD_CTRL);
    EXPECT_EQ(evalStr("keys"), "[('plain', 6), ('alt', 35), ('ctrl', 59)]");
    run("CDirector.GetInstance().RemoveKeyPressedTarget()\n");
    m_director->applicationKeyPressed(6, engine::KEY_MOD_NONE);
    // Still the three earlier entries: once the target is removed, a key press reaches nobody.
    EXPECT_EQ(evalStr("len(keys)"), "3");
}

TEST_F(DispatchTest, CallFuncKeepsItsArgumentsAndActionsRunInOrder) {
    // The 0.15 second delay falls within the four ticks of 0.1, so all the calls have run by then,
    // in list order. The last one is given twelve arguments, of which the first ten, 0 to 9, are
    // delivered.
    run("out = []\n"
        "def note(*a): out.append(a)\n"
        "class Obj:\n"
        "    def M(self, x): out.append(('m', x))\n"
        "o = Obj()\n"
        "n = CNode(); scene.AddChild(n)\n"
        "seq = CSequence([CCallFunc(note, 1, 'a'), CDelayTime(0.15), CCallFunc(o.M, 2),\n"
        "                 CCallFunc(note, *range(12))])\n"
        "back = n.RunAction(seq)\n"
        "unbound = CCallFunc(5)\n");
    // RunAction hands back the very script object it was given, not a second wrapper for the same
    // action.
    EXPECT_EQ(evalInt("int(back is seq)"), 1);
    tick(4);
    EXPECT_EQ(evalStr("out"), "[(1, 'a'), ('m', 2), (0, 1, 2, 3, 4, 5, 6, 7, 8, 9)]");
    // A target that cannot be called raises nothing here; it leaves an unbound object, whose id is
    // 0.
    EXPECT_EQ(evalInt("unbound.GetID()"), 0);
    EXPECT_EQ(raises("CSequence([1, 2])\n"), "Exception: Sequence");
    EXPECT_EQ(raises("CMoveTo('x', 1, 2)\n"), "Exception: MoveTo");
    // Finding the text at position 0 makes this a prefix test, so only the exception type is fixed
    // and not its message.
    EXPECT_EQ(raises("CNode().RunAction(None)\n").rfind("SystemError", 0), 0u);
}

}  // namespace
