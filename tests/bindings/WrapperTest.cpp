// Wrapper rules: ownership, link and unlink, wrap for return, liveness, comparison, types.
#include "BindingsFixture.h"

#include "2d/Scene.h"
#include "base/AutoreleasePool.h"
#include "base/DeletionQueue.h"
#include "base/Director.h"
#include "base/Ref.h"
#include "script/PyRef.h"

namespace {

// Looks up a script variable as a raw wrapper, borrowed from the dictionary and usable while the
// name stays bound. The tests around it check how Python wrappers and engine nodes share a
// lifetime: who owns a node, when a getter reuses a wrapper, and what remains when either side
// goes first. Most of them run a snippet and read flags back; where timing matters they end the
// pass or drain the deletion queue before looking. The last test repeats the whole cycle many
// times and compares live counts.
PY_RefBase* wrapperIn(PyObject* ns, const char* name) {
    return reinterpret_cast<PY_RefBase*>(PyDict_GetItemString(ns, name));
}

class WrapperTest : public ScriptTest {};

TEST_F(WrapperTest, DroppingAScriptOwnedNodeRemovesItAtOnceEntrustKeepsIt) {
    // count2 is read right after del, with no frame in between, so removal has to happen inside
    // the del itself. Entrust is the one difference for m, which stays.
    run("n = CNode(); scene.AddChild(n); count1 = scene.GetChildrenCount(); del n\n"
        "count2 = scene.GetChildrenCount()\n"
        "m = CNode(); scene.AddChild(m); m.Entrust(); del m\n"
        "count3 = scene.GetChildrenCount()\n");
    EXPECT_EQ(evalInt("count1"), 1);
    EXPECT_EQ(evalInt("count2"), 0);
    EXPECT_EQ(evalInt("count3"), 1);
}

TEST_F(WrapperTest, GetParentGivesTheSameObjectUntilDroppedThenAFreshOne) {
    // An attribute set on a wrapper marks that Python object. With p1 and p2 gone the parent gets
    // a new wrapper without the mark, while holding kept makes the next GetParent return the
    // marked one. The holder is entrusted so that it survives without a wrapper.
    run("holder = CNode(); holder.Entrust(); scene.AddChild(holder); del holder\n"
        "c = CNode(); scene.GetChildren()[0].AddChild(c)\n"
        "p1 = c.GetParent(); p2 = c.GetParent(); same = p1 is p2\n"
        "p1.mark = 7; del p1, p2\n"
        "p3 = c.GetParent(); fresh = not hasattr(p3, 'mark')\n"
        "kept = c.GetParent(); kept.mark = 1; again = c.GetParent().mark\n");
    EXPECT_EQ(evalInt("same"), 1);
    EXPECT_EQ(evalInt("fresh"), 1);
    EXPECT_EQ(evalInt("again"), 1);
    run("l = CLayer(); l.Entrust(); scene.AddChild(l); k = CNode(); l.AddChild(k); del l\n");
    EXPECT_EQ(evalStr("type(k.GetParent()).__name__"), "CNode");  // the declared type, not the kind
    // The script's own wrapper of the scene is the one GetParent hands back.
    EXPECT_EQ(evalInt("scene.GetChildren()[0].GetParent() is scene"), 1);
}

TEST_F(WrapperTest, MethodsOnAWrapperWhoseObjectWentAwayWarnAndReturnNone) {
    // Entrusting first leaves the node with the pool's reference and the link's, so the steps
    // below can take them away one by one.
    run("n = CNode(); n.Entrust()\n");
    endPass();  // the autorelease pool's reference goes; the link's remains
    PY_RefBase* w = wrapperIn(m_ns, "n");
    ASSERT_NE(w->m_pRef, nullptr);
    w->m_pRef->release();  // an over-release by engine code
    // The last release puts the node in a queue instead of deleting it, so the wrapper's pointer
    // is cleared once the queue is drained.
    engine::DeletionQueue::instance().drain();
    EXPECT_EQ(w->m_pRef, nullptr);
    run("r = n.GetPos(); z = n.SetZ(3); i = n.GetID()\n");
    EXPECT_EQ(evalInt("r is None and z is None"), 1);
    // A method that returns a number falls back to 0, where the others give None.
    EXPECT_EQ(evalInt("i"), 0);
    char expect[128];
    // The warning contains the wrapper's own address, so the expected text is built from w. Its
    // method part is the engine name for GetPos but the script name for SetZ.
    snprintf(expect, sizeof expect, "Warning: Node getPosition failed( %p is inexistence )", (void*)w);
    EXPECT_TRUE(m_log->contains(expect)) << m_log->text();
    snprintf(expect, sizeof expect, "Warning: Node SetZ failed( %p is inexistence )", (void*)w);
    EXPECT_TRUE(m_log->contains(expect)) << m_log->text();
    run("del n\n");
    EXPECT_TRUE(m_log->contains("Error: tp_dealloc() c++ instance is null <EObject.CNode>"));
}

// Calling the class makes a wrapper with no director behind it. GetInstance returns the real one,
// and the same Python object each time while the script holds it.
TEST_F(WrapperTest, DirectorConstructedByScriptIsUnbound) {
    run("d = CDirector(); r = d.GetWinSize(); i = d.GetID()\n");
    EXPECT_EQ(evalInt("r is None and i == 0"), 1);
    EXPECT_TRUE(m_log->contains("Warning: Director getWinSize failed(")) << m_log->text();
    run("real = CDirector.GetInstance(); size = real.GetWinSize(); same = CDirector.GetInstance() is real\n");
    EXPECT_EQ(evalInt("same"), 1);
    EXPECT_EQ(evalInt("len(size)"), 2);
}

TEST_F(WrapperTest, ComparisonFollowsTheEngineObject) {
    // a and b both stand for the scene, u1 and u2 have no engine object, and other is a separate
    // node.
    run("c = CNode(); scene.AddChild(c); c.Entrust()\n"
        "a = c.GetParent(); b = scene\n"
        "u1 = CDirector(); u2 = CDirector(); other = CNode()\n");
    struct Case {
        const char* expr;
        long want;
    } cases[] = {
        {"a == b", 1},     {"a != b", 0},    {"u1 == u2", 1},   // two unbound wrappers
        {"a == other", 0}, {"a > other", 1}, {"other > a", 1},  // unequal: greater both ways
        {"a < other", 0},  {"a == 5", 0},    {"a != 'x'", 1},  {"a == None", 0}, {"5 < a", 1}, {"a >= b", 1},
    };
    // int() turns Python's bool into the number evalInt compares. For 5 < a Python falls back to
    // the reflected a > 5, which is true because the two are unequal.
    for (const Case& c : cases) EXPECT_EQ(evalInt(std::string("int(") + c.expr + ")"), c.want) << c.expr;
    EXPECT_EQ(evalInt("len({c: 1, other: 2})"), 2);  // wrappers stay hashable
}

TEST_F(WrapperTest, AttributesWeakReferencesAndSubclasses) {
    // Hero calls the CLayer constructor itself, which is what gives it an engine object. Entrust
    // keeps that layer in the scene once the script lets go.
    run("import weakref\n"
        "class Hero(CLayer):\n"
        "    def __init__(self, hp):\n"
        "        CLayer.__init__(self)\n"
        "        self.hp = hp\n"
        "    def Hurt(self): self.hp -= 1; return self.hp\n"
        "h = Hero(3); h.Entrust(); scene.AddChild(h)\n"
        "left = h.Hurt(); d = h.__dict__; r = weakref.ref(h)\n"
        "back = scene.GetChildren()[0]\n"
        "isnode = isinstance(CScene(), CNode)\n");
    EXPECT_EQ(evalInt("left"), 2);
    EXPECT_EQ(evalInt("d['hp']"), 2);
    EXPECT_EQ(evalInt("r() is h"), 1);
    EXPECT_EQ(evalInt("back is h"), 1);  // the child keeps its subclass object
    EXPECT_EQ(evalInt("isnode"), 0);     // no interpreter-level base besides object
    // Replacing the whole dictionary is allowed, and attribute lookups use the new one at once.
    run("h.__dict__ = {'hp': 9}\n");
    EXPECT_EQ(evalInt("h.hp"), 9);
    // h and back name the same object, so both must go before the weak reference dies.
    run("del h, back\n");
    EXPECT_EQ(evalInt("r() is None"), 1);
    EXPECT_EQ(evalInt("scene.GetChildrenCount()"), 1);  // entrusted: still in the scene
}

TEST_F(WrapperTest, MethodTablesJoinBaseSetsAndEndWithTheRefMethods) {
    // Methods come from joined tables, not from Python inheritance, so hasattr is the way to see
    // that a type received the set of its base.
    for (const char* expr :
         {"hasattr(CScene, 'AddChild')", "hasattr(CLayer, 'SetPos')", "hasattr(CNode, 'GetID')",
          "hasattr(CNode, 'Entrust')", "hasattr(CTouch, 'Destroy')", "hasattr(CEventTouch, 'IsStopped')",
          "not hasattr(EObject, 'CAction')", "not hasattr(EObject, 'CEvent')"})
        EXPECT_EQ(evalInt(std::string("int(") + expr + ")"), 1) << expr;
    // the type's own Destroy comes before the CRef one of its set base
    EXPECT_EQ(evalStr("CTimerScriptHandler.Destroy.__doc__"), "Destroy() -> None\n\nStops and releases the timer.");
}

TEST_F(WrapperTest, ConstructorArgumentErrorsRaiseExceptionWithTheEngineName) {
    // A constructor hides the argument error behind the engine name, while a method, as on the
    // next line, lets Python's TypeError through.
    EXPECT_EQ(raises("CGLView(1, 2)\n"), "Exception: GLView");
    EXPECT_EQ(raises("CNode().SetPos('a', 1)\n").rfind("TypeError", 0), 0u);
}

TEST_F(WrapperTest, ManyWrappersAndNodesLeaveNoReferencesBehind) {
    // Objects left over from set-up are released first, so they cannot vanish during the
    // measurement and hide a leak.
    endPass();
    PyObject* sys = PyImport_ImportModule("sys");
    auto total = [&]() {
        // gettotalrefcount exists just in debug builds of Python. Elsewhere the error is cleared
        // and -1 tells the end of the test to leave this comparison out.
        PyObject* r = PyObject_CallMethod(sys, "gettotalrefcount", nullptr);
        if (!r) {
            PyErr_Clear();
            return -1L;
        }
        long v = PyLong_AsLong(r);
        Py_DECREF(r);
        return v;
    };
    // Each round calls getters that build wrappers and tuples, then drops both nodes. The first
    // ten rounds warm up caches and other one-time allocations before the starting counts are
    // taken.
    run("def churn(n):\n"
        "    for i in range(n):\n"
        "        a = CNode(); b = CLayer(); a.AddChild(b); scene.AddChild(a)\n"
        "        a.SetTag(i); a.GetChildren(); b.GetParent(); scene.GetChildByTag(i)\n"
        "        del a, b\n"
        "churn(10)\n");
    endPass();
    int64_t engineStart = engine::Ref::liveCount();
    long wrappersStart = PyRef_LiveCount();
    long pyStart = total();
    size_t objStart = 0;
    {
        PyObject* gc = PyImport_ImportModule("gc");
        PyObject* objs = PyObject_CallMethod(gc, "get_objects", nullptr);
        objStart = PyList_Size(objs);
        // The list refers to every tracked object, so it is released before the churn; otherwise
        // it would keep them alive.
        Py_DECREF(objs);
        Py_DECREF(gc);
    }
    run("churn(500)\n");
    endPass();
    // Engine objects and wrappers must match exactly, since even one leaked per round would show
    // as 500.
    EXPECT_EQ(engine::Ref::liveCount(), engineStart);
    EXPECT_EQ(PyRef_LiveCount(), wrappersStart);
    EXPECT_EQ(evalInt("scene.GetChildrenCount()"), 0);
    if (pyStart >= 0) { EXPECT_EQ(total(), pyStart); }
    PyObject* gc = PyImport_ImportModule("gc");
    PyObject* objs = PyObject_CallMethod(gc, "get_objects", nullptr);
    // The collector's count gets a margin of 5, far below the 500 that one leaked object per round
    // would add.
    EXPECT_LE((size_t)PyList_Size(objs), objStart + 5);
    Py_DECREF(objs);
    Py_DECREF(gc);
    Py_DECREF(sys);
}

}  // namespace
