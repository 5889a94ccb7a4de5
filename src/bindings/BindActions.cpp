// BindActions: the CAction family: interval, instant and ease kinds, and CCallFunc.
//
// [SECTION] helpers: action lists, the call state
// [SECTION] method tables
// [SECTION] registration
#include <memory>
#include <vector>

#include "2d/Action.h"
#include "2d/ActionEase.h"
#include "2d/ActionInstant.h"
#include "2d/ActionInterval.h"
#include "2d/Node.h"
#include "bindings/BindCommon.h"
#include "script/ScriptDispatch.h"

using namespace engine;
using pyref::Def;
using pyref::Opt;

// ---------------------------------------------------------------------------------------------
// [SECTION] helpers: action lists, the call state

namespace {

// A list or tuple of action objects; empty when any item is not an action.
std::vector<FiniteTimeAction*> actionList(PyObject* seq) {
    // Collects the engine actions behind the script objects, in their original order. The vector
    // holds plain pointers and takes no ownership, so it must be used while the script's sequence
    // still keeps its items alive; the constructors below do so within one expression.
    std::vector<FiniteTimeAction*> out;
    // Only real lists and tuples pass. The Fast macros below read the object's memory directly and
    // are valid for these two kinds alone, so a generator, a set or a null pointer has to be
    // turned away here and gives an empty result.
    if (!seq || !(PyList_Check(seq) || PyTuple_Check(seq))) return out;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
    // These are borrowed pointers into the sequence itself, so there is nothing to release after
    // the loop.
    PyObject** items = PySequence_Fast_ITEMS(seq);
    for (Py_ssize_t i = 0; i < n; ++i) {
        auto* a = PyRef_Arg<FiniteTimeAction>(items[i]);
        // One bad item discards the actions collected so far. For [move, 5, fade] the result is
        // empty rather than move and fade, so a script mistake becomes a failed constructor
        // instead of an animation that silently lacks a step.
        if (!a) return {};
        out.push_back(a);
    }
    return out;
}

// Used with Sequence and Spawn. An empty vector stands for an empty list, for an argument of the
// wrong type and for a list with a bad item; all three give null, which the constructor reports as
// an exception. A list with a single action is passed on to create.
template <class T>
T* nonEmpty(const std::vector<FiniteTimeAction*>& v) {
    return v.empty() ? nullptr : T::create(v);
}

// What a CCallFunc keeps: its target and the further arguments. Shared by clones.
struct CallState {
    ScriptTarget target;
    PyObject* args = nullptr;  // owned tuple, or null
    // Runs when the last shared pointer to the state goes away, which may be after the interpreter
    // has shut down, for instance when an action outlives it at exit. Reference counts must not be
    // touched then, so the tuple is released only while Python is still initialised.
    ~CallState() {
        if (Py_IsInitialized()) Py_XDECREF(args);
    }
    // Calls the script function in one of two forms. With a null first it passes the kept values
    // as they are; otherwise it puts the wrapped object in front of them. With kept values (5, 7)
    // and a texture, the script is called with (texture, 5, 7).
    void call(Ref* first) const {
        // This local deliberately hides the member. It can be pointed at the longer tuple further
        // down while the member, which clones share and later calls reuse, stays as it is.
        PyObject* args = this->args;
        // Stays null in the plain form, so the release at the end has nothing to do there. It is
        // non-null only when this call made its own tuple.
        PyObject* built = nullptr;
        if (first) {  // an inserted first argument (a capture passes its texture)
            // No kept values means a null member, counted as 0; the new tuple then holds the
            // inserted object alone.
            Py_ssize_t n = args ? PyTuple_GET_SIZE(args) : 0;
            built = PyTuple_New(n + 1);
            if (!built) {
                // The engine makes this call while an action runs, so no script caller is waiting
                // for an exception. The error is reported on the spot and the script function is
                // not called.
                Python::ReportScriptError();
                return;
            }
            PyObject* w = PyRef_Wrap(first, eobjectType(T_CRef));
            if (!w) {
                // The tuple is still unfilled here. Releasing it is fine, as Python skips empty
                // slots when it frees a tuple.
                Py_DECREF(built);
                Python::ReportScriptError();
                return;
            }
            // PyTuple_SET_ITEM takes over the reference to w, so w must not be released separately
            // after this line.
            PyTuple_SET_ITEM(built, 0, w);
            // Copies the kept values one place to the right, value i going to slot i + 1, since
            // slot 0 already holds the inserted object.
            for (Py_ssize_t i = 0; i < n; ++i) {
                // The item is only borrowed from the kept tuple, while the new tuple will release
                // each of its items when it is freed. Without the extra reference, each call would
                // take one away from the kept values until they were freed too early.
                Py_INCREF(PyTuple_GET_ITEM(args, i));
                PyTuple_SET_ITEM(built, i + 1, PyTuple_GET_ITEM(args, i));
            }
            args = built;
        }
        // args is the new tuple, the kept tuple, or null when there are neither kept values nor an
        // inserted object.
        target.callTuple(args, nullptr, nullptr);
        // Frees the tuple made for this call, if there was one. The kept tuple belongs to the
        // state and is not released here.
        Py_XDECREF(built);
    }
};

// CCallFunc(callable, *values): at most ten further values are kept; a non-callable leaves the
// object unbound.
int initCallFunc(PyObject* self, PyObject* args, PyObject*) {
    // The count includes the callable itself, so CCallFunc(f, 1, 2) gives 3.
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    // Returns 0, which is success for a Python init function, so no exception is raised and the
    // script gets an object with no engine action behind it. The failed checks further down end
    // the same way.
    if (n < 1) return 0;
    // Shared ownership is needed because both functions stored in the action capture the state,
    // and copies of them may live on in clones. The state goes away with the last of these
    // captures.
    auto state = std::make_shared<CallState>();
    if (!PyCallable_Check(PyTuple_GET_ITEM(args, 0)) ||
        !state->target.set(PyTuple_GET_ITEM(args, 0), ScriptTarget::kAction))
        return 0;
    // The upper bound of the slice is exclusive. With 13 arguments it is 11, so positions 1 to 10
    // are kept, which is ten values, and the last two are dropped. With 3 arguments, positions 1
    // and 2 are kept. The slice is a new tuple owned by the state.
    if (n > 1) state->args = PyTuple_GetSlice(args, 1, n > 11 ? 11 : n);
    // The plain form: it passes a null first, so only the kept values reach the script.
    CallFunc* cf = CallFunc::create([state] { state->call(nullptr); });
    // The second form, for callers that supply an object of their own. It works on the same state,
    // so both forms share one target and one set of values.
    cf->setInsertArgumentFunction([state](Ref* first) { state->call(first); });
    auto* w = reinterpret_cast<PY_RefBase*>(self);
    // Python allows __init__ to be called again on an existing object. The earlier action has to
    // be unlinked before the new one is linked, or the old link would be left behind.
    if (w->m_pRef) PyRef_Unlink(w->m_pRef);
    PyRef_Link(w, cf);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] method tables

namespace action {
// These methods sit on CAction, the base given to each type that addAction registers, so they have
// to work for every action kind.
constexpr const char* KIND = "Action";
// clang-format off
PyMethodDef methods[] = {
    PY_MT("SetTag", "setTag", "i", "tag", "Sets the tag CNode.GetActionByTag finds the action by.", [](Action* a, int tag) { a->setTag(tag); }),
    PY_MT("GetTag", "getTag", "", "", "The action's tag (-1 when none was set).", [](Action* a) { return a->getTag(); }),
    PY_MT("Reverse", "reverse", "", " -> CAction | None", "A new action doing the reverse of this one (a move by (x, y) becomes a move by (-x, -y); a ...To action such as MoveTo, and Place or CallFunc, give a copy of themselves); it is not running.", [](Action* a) { return as(a->reverse(), T_CAction); }),
    PY_MT("Clone", "clone", "", " -> CAction | None", "A new, not running copy of the action, so the same action can run on another node.", [](Action* a) { return as(a->clone(), T_CAction); }),
    PY_END,
};
// clang-format on
}  // namespace action

namespace sequence {
constexpr const char* KIND = "Sequence";
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithTwoActions", "OO", "a: CFiniteTimeAction | None, b: CFiniteTimeAction | None -> CSequence | None", "Sequence of the two action objects.", [](FiniteTimeAction* a, FiniteTimeAction* b) {
        // Both actions are checked before the engine is called, so a missing one gives the script
        // None and createWithTwoActions does not see a null.
        return asNew(a && b ? Sequence::createWithTwoActions(a, b) : nullptr, T_CSequence);
    }),
    PY_END,
};
// clang-format on
}  // namespace sequence

namespace spawn {
constexpr const char* KIND = "Spawn";
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithTwoActions", "OO", "a: CFiniteTimeAction | None, b: CFiniteTimeAction | None -> CSpawn | None", "Spawn of the two action objects.", [](FiniteTimeAction* a, FiniteTimeAction* b) {
        // Same rule as for CSequence: either action missing gives None.
        return asNew(a && b ? Spawn::createWithTwoActions(a, b) : nullptr, T_CSpawn);
    }),
    PY_END,
};
// clang-format on
}  // namespace spawn

namespace moveto {
constexpr const char* KIND = "MoveTo";
// clang-format off
PyMethodDef methods[] = {
    PY_MU("SetEndPos", "ff|f", "x, y, z", "Changes the target position x, y and optional z.", [](PY_RefBase* w, float x, float y, Opt<float> z) {
        // This entry receives the script wrapper itself rather than an engine pointer, so it has
        // to deal with a wrapper that has no action behind it. That case, like an object that is
        // not a MoveTo, ends in m being null and the call doing nothing.
        auto* m = w->m_pRef ? dynamic_cast<MoveTo*>(w->m_pRef) : nullptr;
        // An omitted z keeps the current target depth: with an end position of (1, 2, 5),
        // SetEndPos(10, 20) gives (10, 20, 5). Putting 0 here instead would pull 3D moves back to
        // the zero plane.
        if (m) m->setEndPosition(Vec3(x, y, z.given ? z.value : m->getEndPosition().z));
    }),
    PY_END,
};
// clang-format on
}  // namespace moveto

namespace rotateto {
constexpr const char* KIND = "RotateTo";
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithAngle3D", "ffff", "d, x, y, z -> CRotateTo | None", "Duration and rotation x, y, z.", [](float d, float x, float y, float z) {
        // The constructor of CRotateTo takes a single angle, so a rotation with separate x, y and
        // z angles has to be made through this method.
        return asNew(RotateTo::create(d, Vec3(x, y, z)), T_CRotateTo);
    }),
    PY_END,
};
// clang-format on
}  // namespace rotateto

namespace rotateby {
constexpr const char* KIND = "RotateBy";
// clang-format off
PyMethodDef methods[] = {
    PY_S("CreateWithAngle3D", "ffff", "d, x, y, z -> CRotateBy | None", "Duration and rotation x, y, z.", [](float d, float x, float y, float z) {
        return asNew(RotateBy::create(d, Vec3(x, y, z)), T_CRotateBy);
    }),
    PY_END,
};
// clang-format on
}  // namespace rotateby

// ---------------------------------------------------------------------------------------------
// [SECTION] registration

void addAction(SpecTable& t, const char* name, initproc init, PyMethodDef* methods = nullptr, bool module = true) {
    // The script base is fixed as CAction, so the script hierarchy is flat even where the engine's
    // is deeper: CEaseIn, for example, is not registered under CEaseRateAction. The module flag is
    // set on the entry that addType returns.
    addType(t, name, "CAction", methods, init, true).moduleAttr = module;
}
// Packs six floats in the order used by both bezier constructors: first control point, second
// control point, end point.
BezierConfig bezier(float x1, float y1, float x2, float y2, float ex, float ey) {
    BezierConfig c;
    c.controlPoint1 = Vec2(x1, y1);
    c.controlPoint2 = Vec2(x2, y2);
    c.endPosition = Vec2(ex, ey);
    return c;
}
// An omitted z becomes 0 here, unlike in SetEndPos, where the current depth is kept.
Vec3 v3(float x, float y, Opt<float> z) { return Vec3(x, y, z.given ? z.value : 0.0f); }

}  // namespace

// Fills the table with the action types. The constructors written with PY_CTOR signal a refused
// argument by returning null, and the exception named in their text follows from that, so a new
// one should test its inner action before passing it to the engine.
void AddActionTypes(SpecTable& t) {
    addType(t, "CAction", nullptr, action::methods, nullptr, true).moduleAttr = false;
    // This type and the next two have neither constructor nor methods and are kept out of the
    // module's attributes.
    addAction(t, "CFiniteTimeAction", nullptr, nullptr, false);
    addAction(t, "CEaseRateAction", nullptr, nullptr, false);
    addAction(t, "CEaseElastic", nullptr, nullptr, false);

    // The inner action has to be an ActionInterval, a narrower type than the FiniteTimeAction that
    // CRepeat and the action lists accept.
    addAction(t, "CSpeed",
              PY_CTOR("Speed", "Of", "a, s",
                      "A speed action. Arguments: inner action, speed factor. Raises Exception(\"Speed\") when the "
                      "arguments do not parse or the object cannot be made.",
                      [](ActionInterval* a, float s) { return a ? Speed::create(a, s) : nullptr; }));
    addAction(
        t, "CShow",
        PY_CTOR(
            "Show", "", "",
            "A show action. Raises Exception(\"Show\") when the arguments do not parse or the object cannot be made.",
            []() { return Show::create(); }));
    addAction(
        t, "CHide",
        PY_CTOR(
            "Hide", "", "",
            "A hide action. Raises Exception(\"Hide\") when the arguments do not parse or the object cannot be made.",
            []() { return Hide::create(); }));
    addAction(t, "CFlipX",
              PY_CTOR("FlipX", "B", "f",
                      "A horizontal flip action. Arguments: flip flag. Raises Exception(\"FlipX\") when the arguments "
                      "do not parse or the object cannot be made.",
                      [](bool f) { return FlipX::create(f); }));
    addAction(t, "CFlipY",
              PY_CTOR("FlipY", "B", "f",
                      "A vertical flip action. Arguments: flip flag. Raises Exception(\"FlipY\") when the arguments do "
                      "not parse or the object cannot be made.",
                      [](bool f) { return FlipY::create(f); }));
    // Registered with a hand-written init function because it takes any number of values and
    // leaves the object unbound on bad input, where the other constructors here have a fixed
    // argument list and raise.
    addAction(t, "CCallFunc",
              ::pyref::RecordCtorDoc(initCallFunc,
                                     PY_DOC("*", "",
                                            "A call action: CCallFunc(callable, value, ...) calls callable(value, ...) "
                                            "when it runs (at most ten values are kept). Without a callable the object "
                                            "stays unbound.")));
    addAction(
        t, "CSequence",
        PY_CTOR("Sequence", "O", "l",
                "A sequence action. Arguments: a list of action objects, run one after another (sequence) or together "
                "(spawn). Raises Exception(\"Sequence\") when the arguments do not parse or the object cannot be made.",
                [](PyObject* l) { return nonEmpty<Sequence>(actionList(l)); }),
        sequence::methods);
    // The count arrives as a float and loses its fraction: 2.9 repeats twice, and 0.5 becomes 0.
    // The upper limit is 2 to the power of 32, the first value an unsigned 32-bit integer cannot
    // hold, so it is excluded.
    addAction(t, "CRepeat",
              PY_CTOR("Repeat", "Of", "a: CFiniteTimeAction | None, n",
                      "A repeat action. Arguments: inner action, number of times (converted to an unsigned integer). "
                      "Raises Exception(\"Repeat\") when the arguments do not parse or the object cannot be made.",
                      [](FiniteTimeAction* a, float n) {
                          // a count outside the unsigned range (or NaN) has no meaning: refused, not converted
                          return a && n >= 0 && n < 4294967296.0f ? Repeat::create(a, static_cast<unsigned>(n))
                                                                  : nullptr;
                      }));
    addAction(t, "CRepeatForever",
              PY_CTOR("RepeatForever", "O", "a",
                      "A repeat-forever action. Arguments: inner action. Raises Exception(\"RepeatForever\") when the "
                      "arguments do not parse or the object cannot be made.",
                      [](ActionInterval* a) { return a ? RepeatForever::create(a) : nullptr; }));
    addAction(t, "CMoveTo",
              PY_CTOR("MoveTo", "fff|f", "d, x, y, z",
                      "A move-to action. Arguments: duration, x, y, optional z. Raises Exception(\"MoveTo\") when the "
                      "arguments do not parse or the object cannot be made.",
                      [](float d, float x, float y, Opt<float> z) {
                          // The two forms call different engine overloads. Without z the
                          // two-dimensional one is chosen and decides what happens to the depth;
                          // an explicit z of 0 is a real target and takes the three-dimensional
                          // one.
                          return z.given ? MoveTo::create(d, v3(x, y, z)) : MoveTo::create(d, Vec2(x, y));
                      }),
              moveto::methods);
    addAction(t, "CMoveBy",
              PY_CTOR("MoveBy", "fff|f", "d, x, y, z",
                      "A move-by action. Arguments: duration, x, y, optional z. Raises Exception(\"MoveBy\") when the "
                      "arguments do not parse or the object cannot be made.",
                      [](float d, float x, float y, Opt<float> z) {
                          // Same choice as for CMoveTo, except that the values are offsets:
                          // CMoveBy(1, 10, 0) moves 10 to the right of wherever the node starts.
                          return z.given ? MoveBy::create(d, v3(x, y, z)) : MoveBy::create(d, Vec2(x, y));
                      }));
    addAction(t, "CFadeTo",
              PY_CTOR("FadeTo", "fB", "d, o",
                      "A fade-to action. Arguments: duration, target opacity. Raises Exception(\"FadeTo\") when the "
                      "arguments do not parse or the object cannot be made.",
                      [](float d, unsigned char o) { return FadeTo::create(d, o); }));
    addAction(t, "CFadeIn",
              PY_CTOR("FadeIn", "f", "d",
                      "A fade-in action. Arguments: duration. Raises Exception(\"FadeIn\") when the arguments do not "
                      "parse or the object cannot be made.",
                      [](float d) { return FadeIn::create(d); }));
    addAction(t, "CFadeOut",
              PY_CTOR("FadeOut", "f", "d",
                      "A fade-out action. Arguments: duration. Raises Exception(\"FadeOut\") when the arguments do not "
                      "parse or the object cannot be made.",
                      [](float d) { return FadeOut::create(d); }));
    // z is a plain default here, not an optional value as in CMoveTo, so leaving it out and
    // passing 1 are the same: the node's z scale is taken to 1.
    addAction(t, "CScaleTo",
              PY_CTOR("ScaleTo", "fff|f", "d, x, y, z",
                      "A scale-to action. Arguments: duration, scale x, scale y, optional scale z. Raises "
                      "Exception(\"ScaleTo\") when the arguments do not parse or the object cannot be made.",
                      [](float d, float x, float y, Def<float, 1> z) { return ScaleTo::create(d, x, y, z); }));
    addAction(t, "CScaleBy",
              PY_CTOR("ScaleBy", "fff", "d, x, y",
                      "A scale-by action. Arguments: duration, scale x, scale y. Raises Exception(\"ScaleBy\") when "
                      "the arguments do not parse or the object cannot be made.",
                      [](float d, float x, float y) { return ScaleBy::create(d, x, y); }));
    addAction(t, "CRotateTo",
              PY_CTOR("RotateTo", "ff", "d, a",
                      "A rotate-to action. Arguments: duration, angle in degrees. Raises Exception(\"RotateTo\") when "
                      "the arguments do not parse or the object cannot be made.",
                      [](float d, float a) { return RotateTo::create(d, a); }),
              rotateto::methods);
    addAction(t, "CRotateBy",
              PY_CTOR("RotateBy", "ff", "d, a",
                      "A rotate-by action. Arguments: duration, angle in degrees. Raises Exception(\"RotateBy\") when "
                      "the arguments do not parse or the object cannot be made.",
                      [](float d, float a) { return RotateBy::create(d, a); }),
              rotateby::methods);
    addAction(t, "CSpawn",
              PY_CTOR("Spawn", "O", "l",
                      "A spawn (parallel) action. Arguments: a list of action objects, run one after another "
                      "(sequence) or together (spawn). Raises Exception(\"Spawn\") when the arguments do not parse or "
                      "the object cannot be made.",
                      [](PyObject* l) { return nonEmpty<Spawn>(actionList(l)); }),
              spawn::methods);
    addAction(t, "CDelayTime",
              PY_CTOR("DelayTime", "f", "d",
                      "A delay action. Arguments: duration. Raises Exception(\"DelayTime\") when the arguments do not "
                      "parse or the object cannot be made.",
                      [](float d) { return DelayTime::create(d); }));
    addAction(
        t, "CBezierBy",
        PY_CTOR("BezierBy", "fffffff", "d, a, b, c, e, f, g",
                "A bezier-by action. Arguments: duration, control point 1 x, y, control point 2 x, y, end point x, y. "
                "Raises Exception(\"BezierBy\") when the arguments do not parse or the object cannot be made.",
                [](float d, float a, float b, float c, float e, float f, float g) {
                    // The parameter letters skip d, which is the duration. For (2, 0, 100, 50,
                    // 100, 50, 0) the action lasts 2 seconds with control points (0, 100) and (50,
                    // 100) and end point (50, 0).
                    return BezierBy::create(d, bezier(a, b, c, e, f, g));
                }));
    addAction(
        t, "CBezierTo",
        PY_CTOR("BezierTo", "fffffff", "d, a, b, c, e, f, g",
                "A bezier-to action. Arguments: duration, control point 1 x, y, control point 2 x, y, end point x, y. "
                "Raises Exception(\"BezierTo\") when the arguments do not parse or the object cannot be made.",
                [](float d, float a, float b, float c, float e, float f, float g) {
                    // Arguments are packed exactly as for CBezierBy; only the action class that
                    // reads them differs.
                    return BezierTo::create(d, bezier(a, b, c, e, f, g));
                }));
    addAction(t, "CJumpBy",
              PY_CTOR("JumpBy", "fffff", "d, x, y, h, n",
                      "A jump-by action. Arguments: duration, x, y, height, number of jumps (converted to an integer). "
                      "Raises Exception(\"JumpBy\") when the arguments do not parse or the object cannot be made.",
                      [](float d, float x, float y, float h, float n) {
                          // The cast cuts the number of jumps towards zero, so 3.7 gives 3 jumps.
                          return JumpBy::create(d, Vec2(x, y), h, static_cast<int>(n));
                      }));
    addAction(
        t, "CTintTo",
        PY_CTOR("TintTo", "fBBB", "d, r, g, b",
                "A tint-to action. Arguments: duration, red, green, blue. Raises Exception(\"TintTo\") when the "
                "arguments do not parse or the object cannot be made.",
                [](float d, unsigned char r, unsigned char g, unsigned char b) { return TintTo::create(d, r, g, b); }));
// The three macros below differ only in the arguments of the ease. Kind serves both as the engine
// class and, through #Kind, as the constructor's name: EASE_RATE_("CEaseIn", EaseIn) registers
// CEaseIn, whose constructor calls EaseIn::create(a, r). A missing inner action gives null in each
// of them.
#define EASE_RATE_(Script, Kind)                                                                                  \
    addAction(t, Script,                                                                                          \
              PY_CTOR(#Kind, "Of", "action: CAction | None, rate", "Eases the inner action with the given rate.", \
                      [](ActionInterval* a, float r) { return a ? Kind::create(a, r) : nullptr; }))
#define EASE_(Script, Kind)                                                            \
    addAction(t, Script,                                                               \
              PY_CTOR(#Kind, "O", "action: CAction | None", "Eases the inner action.", \
                      [](ActionInterval* a) { return a ? Kind::create(a) : nullptr; }))
// The period is passed on only when the script gave one. Otherwise the one-argument create is
// called, so the default in effect is the engine's own and the 0.3 in the text has to be kept in
// step with it.
#define EASE_PERIOD_(Script, Kind)                                                                                \
    addAction(                                                                                                    \
        t, Script,                                                                                                \
        PY_CTOR(#Kind, "O|f", "action: CAction | None, period",                                                   \
                "Eases the inner action elastically (period default 0.3).", [](ActionInterval* a, Opt<float> p) { \
                    return !a ? nullptr : p.given ? Kind::create(a, p.value) : Kind::create(a);                   \
                }))
    // The script name and the engine class are given separately, so they have to be kept matching
    // by hand: a wrong pair would still compile and register the wrong curve under that name.
    EASE_RATE_("CEaseIn", EaseIn);
    EASE_RATE_("CEaseOut", EaseOut);
    EASE_RATE_("CEaseInOut", EaseInOut);
    EASE_("CEaseExponentialIn", EaseExponentialIn);
    EASE_("CEaseExponentialOut", EaseExponentialOut);
    EASE_("CEaseExponentialInOut", EaseExponentialInOut);
    EASE_("CEaseSineIn", EaseSineIn);
    EASE_("CEaseSineOut", EaseSineOut);
    EASE_("CEaseSineInOut", EaseSineInOut);
    EASE_PERIOD_("CEaseElasticIn", EaseElasticIn);
    EASE_PERIOD_("CEaseElasticOut", EaseElasticOut);
    EASE_PERIOD_("CEaseElasticInOut", EaseElasticInOut);
#undef EASE_RATE_
#undef EASE_
#undef EASE_PERIOD_
}
