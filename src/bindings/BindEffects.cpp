// BindEffects: CParticleSystem, CParticleSystemQuad, CNodeGrid with the grid effects CWaves3D,
// CShaky3D and CPageTurn3D, CProgressTimer with CProgressTo and CProgressFromTo, CMotionStreak.
//
// Particle parameters by index (SetParticleParam / GetParticleParam):
//    0 emission rate      1 angle            2 angle variance     3 life           4 life variance
//    5 start size         6 start size var   7 end size           8 end size var   9 start spin
//   10 start spin var    11 end spin        12 end spin var      13 speed         14 speed variance
//   15 gravity x         16 gravity y       17 radial accel      18 radial var    19 tangential accel
//   20 tangential var    21 start radius    22 start radius var  23 end radius    24 end radius var
//   25 rotate per second 26 rotate var      27 position var x    28 position var y
//   29 source x          30 source y        31 duration
// Other indices are ignored (Get gives 0.0).
//
// [SECTION] CParticleSystem
// [SECTION] CNodeGrid
// [SECTION] CProgressTimer
// [SECTION] CMotionStreak
#include <cmath>

#include "2d/MotionStreak.h"
#include "2d/NodeGrid.h"
#include "2d/ParticleSystemQuad.h"
#include "2d/ProgressTimer.h"
#include "2d/Sprite.h"
#include "bindings/BindColor.h"
#include "bindings/BindCommon.h"
#include "bindings/BindStreak.h"
#include "renderer/Texture2D.h"

using namespace engine;
using bindcolor::blend;
using bindcolor::pair;
using pyref::Def;
using pyref::Need;

namespace {

// Finds the config field for a script's index. Get and Set both go through it, so they cannot
// disagree about what an index means. The pointer leads into the caller's config and is valid as
// long as that object is. Null means an unknown index.
float* particleParam(ParticleConfig& c, int index) {
    // The position in this array is the script's index, so the order is part of the script
    // interface: index 0 is emissionRate, 15 is gravity.x and 31 is duration. New entries belong
    // at the end, since one put in the middle would shift the meaning of all later indices. The
    // array holds addresses inside c, which is why it is built anew on each call.
    float* const slots[] = {
        &c.emissionRate,
        &c.angle,
        &c.angleVar,
        &c.life,
        &c.lifeVar,
        &c.startSize,
        &c.startSizeVar,
        &c.endSize,
        &c.endSizeVar,
        &c.startSpin,
        &c.startSpinVar,
        &c.endSpin,
        &c.endSpinVar,
        &c.speed,
        &c.speedVar,
        &c.gravity.x,
        &c.gravity.y,
        &c.radialAccel,
        &c.radialAccelVar,
        &c.tangentialAccel,
        &c.tangentialAccelVar,
        &c.startRadius,
        &c.startRadiusVar,
        &c.endRadius,
        &c.endRadiusVar,
        &c.rotatePerSecond,
        &c.rotatePerSecondVar,
        &c.posVar.x,
        &c.posVar.y,
        &c.sourcePosition.x,
        &c.sourcePosition.y,
        &c.duration,
    };
    // The bound follows from the array itself: 32 entries allow 0 to 31, and -1 or 32 gives null.
    // The cast to int keeps the comparison signed.
    return index >= 0 && index < (int)(sizeof(slots) / sizeof(*slots)) ? slots[index] : nullptr;
}

// Compares the factors in use rather than a stored flag, so it also answers true when SetBlendFunc
// set this same pair. Other glowing mixes, such as GL_ONE with GL_ONE, count as not additive.
bool isAdditive(const BlendFunc& b) { return b.src == GL_SRC_ALPHA && b.dst == GL_ONE; }
// Picks the blend function and leaves setting it to the caller. Switching off does not bring back
// an earlier custom pair; the normal one is worked out afresh from the texture, so it should be
// called after the texture is in place.
BlendFunc additive(ParticleSystemQuad* p, bool on) {
    if (on) return blend(GL_SRC_ALPHA, GL_ONE);
    Texture2D* t = p->getTexture();
    // Premultiplied colours already contain their alpha, and multiplying by it again would darken
    // soft edges. A system without a texture gets the non-premultiplied pair.
    return t && t->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

// A grid the engine can make: 1..n cells a side and at most 65535 vertices; otherwise a zero
// size, which the effect refuses when it starts.
Size gridSize(float w, float h) {
    // The condition is written as a negated "all in range" so that NaN is refused too: every
    // comparison with NaN is false, which the negation turns into a refusal. Written as w < 1 || w
    // > 65535 it would let NaN through.
    if (!(w >= 1 && h >= 1 && w <= 65535 && h <= 65535)) return Size::ZERO;
    // A side of n cells has n + 1 vertices. 255 by 254 gives 256 * 255 = 65280 and passes, while
    // 255 by 255 gives 256 * 256 = 65536 and is refused. floor drops part cells from the count:
    // 10.9 counts as 10 cells and 11 vertices.
    if ((std::floor(w) + 1) * (std::floor(h) + 1) > 65535) return Size::ZERO;
    // The size goes on with its fractions; the rounding above served only for the vertex count.
    return Size(w, h);
}

// Makes a timer before any sprite is known, because the script constructor takes no arguments. It
// is built by hand so that the null sprite can be passed to init. autorelease then hands the first
// reference to the pool, so a caller who wants to keep the object must retain it.
ProgressTimer* emptyProgressTimer() {
    auto* p = new ProgressTimer();
    // Null is passed on purpose here, whereas the script's InitWithSprite and SetSprite turn None
    // away. Until one of them or InitWithFile supplies a sprite, GetSprite gives None.
    p->initWithSprite(nullptr);
    p->autorelease();
    return p;
}

// Same pattern as emptyProgressTimer: plain init, then autorelease, with the caller not owning the
// result.
MotionStreak* emptyStreak() {
    auto* m = new MotionStreak();
    m->init();
    m->autorelease();
    return m;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] CParticleSystem

namespace particles {
// The rows work on ParticleSystemQuad although the table is registered for CParticleSystem.
// Scripts create the quad class, which inherits this table. An object exposed as CParticleSystem
// must therefore really be a ParticleSystemQuad.
constexpr const char* KIND = "ParticleSystem";
using P = ParticleSystemQuad;
// clang-format off
PyMethodDef methods[] = {
    PY_M("GetDuration", "", "", "How long the system emits, in seconds; -1 forever.", [](P* p) { return p->getDuration(); }),
    PY_M("SetDuration", "f", "d", "Sets how long the system emits, in seconds; -1 forever.", [](P* p, float d) { p->setDuration(d); }),
    PY_M("StopSystem", "", "", "Stops emitting; the particles alive finish their lives.", [](P* p) { p->stopSystem(); }),
    PY_M("ResumeSystem", "", "", "Starts emitting again after StopSystem, keeping the particles alive.", [](P* p) { p->resumeSystem(); }),
    PY_M("ResetSystem", "", "", "Removes every particle and starts emitting from the beginning.", [](P* p) { p->resetSystem(); }),
    PY_M("SetPositionType", "i", "t", "How emitted particles follow the system when it moves: 0 free (they stay where they were emitted in the world), 1 relative (they follow the system's parent), 2 grouped (they move with the system); other values are ignored.", [](P* p, int t) {
        // The range is tested before the cast, so the enum receives 0, 1 or 2 and a value like 3
        // leaves the current type as it was.
        if (t >= 0 && t <= 2) p->setPositionType(static_cast<ParticleSystemQuad::PositionType>(t));
    }),
    PY_M("GetPositionType", "", "", "How emitted particles follow the system: 0 free, 1 relative, 2 grouped (see SetPositionType).", [](P* p) { return static_cast<int>(p->getPositionType()); }),
    PY_M("SetBlendAdditive", "B", "on", "With 1 the particles are drawn additively (source alpha, one: glowing); 0 restores normal alpha blending for the texture.", [](P* p, bool on) { p->setBlendFunc(additive(p, on)); }),
    PY_M("IsBlendAdditive", "", "", "1 when the particles are drawn additively (blend source alpha, one), else 0.", [](P* p) { return isAdditive(p->getBlendFunc()); }),
    PY_M("SetParticleParam", "if", "i, v", "Parameter index and value.", [](P* p, int i, float v) {
        // Writes straight into the system's config, with no setter in between and no check of the
        // value. An unknown index gives a null slot and nothing is written.
        if (float* slot = particleParam(p->getConfig(), i)) *slot = v;
    }),
    PY_M("GetParticleParam", "i", "i", "The value of the emitter parameter with index i; 0 for an unknown index.", [](P* p, int i) {
        // Reads the config directly as well, so what SetParticleParam stored under an index comes
        // back under the same index.
        float* slot = particleParam(p->getConfig(), i);
        return slot ? *slot : 0.0f;
    }),
    PY_M("SetBlendFunc", "II", "s, d", "Sets the GL blend factors (source s, destination d) of the particles.", [](P* p, unsigned s, unsigned d) { p->setBlendFunc(blend(s, d)); }),
    PY_M("GetBlendFunc", "", "", "The GL blend factors (source, destination) of the particles.", [](P* p) { return pair(p->getBlendFunc()); }),
    PY_END,
};
// clang-format on
}  // namespace particles

// ---------------------------------------------------------------------------------------------
// [SECTION] CNodeGrid

namespace nodegrid {
// None is treated differently by two of these rows. SetTarget passes it on to the engine as null,
// while SetGrid ignores it, so SetGrid(None) does not remove a grid.
constexpr const char* KIND = "NodeGrid";
// clang-format off
PyMethodDef methods[] = {
    PY_M("SetGridRect", "ffff", "x, y, w, h", "Sets the grid rect.", [](NodeGrid* n, float x, float y, float w, float h) { n->setGridRect(Rect(x, y, w, h)); }),
    PY_M("SetTarget", "O", "target: CNode | None", "Sets the target.", [](NodeGrid* n, Node* target) { n->setTarget(target); }),
    PY_M("SetGrid", "O", "g", "Sets the grid.", [](NodeGrid* n, Grid3D* g) { if (g) n->setGrid(g); }),
    PY_M("GetGrid", "", " -> CRef | None", "The grid.", [](NodeGrid* n) { return as(n->getGrid(), T_CRef); }),
    PY_END,
};
// clang-format on
}  // namespace nodegrid

namespace waves {
// CWaves3D is the one grid effect here with methods of its own; the other two register none. The
// duration, the grid size and the number of waves are set by the constructor and have no setter in
// this table.
constexpr const char* KIND = "Waves3D";
// clang-format off
PyMethodDef methods[] = {
    PY_MT("GetAmplitude", "getAmplitude", "", "", "Amplitude as a float.", [](Waves3D* w) { return w->getAmplitude(); }),
    PY_MT("SetAmplitude", "setAmplitude", "f", "a", "Sets the amplitude.", [](Waves3D* w, float a) { w->setAmplitude(a); }),
    PY_MT("GetAmplitudeRate", "getAmplitudeRate", "", "", "Amplitude rate as a float.", [](Waves3D* w) { return w->getAmplitudeRate(); }),
    PY_MT("SetAmplitudeRate", "setAmplitudeRate", "f", "r", "Sets the amplitude rate.", [](Waves3D* w, float r) { w->setAmplitudeRate(r); }),
    PY_END,
};
// clang-format on
}  // namespace waves

// ---------------------------------------------------------------------------------------------
// [SECTION] CProgressTimer

namespace progress {
// GetType and SetType map 0 and 1 to the enum by name instead of casting, so the script's numbers
// do not depend on the enum's values.
constexpr const char* KIND = "ProgressTimer";
using P = ProgressTimer;
// clang-format off
PyMethodDef methods[] = {
    PY_M("InitWithFile", "s", "file", "Re-initialises the object with file; 1 on success, 0 on failure.", [](P* p, const char* file) {
        // A file that cannot be loaded gives a null sprite. The && then stops before
        // initWithSprite, so the script gets 0 and the timer keeps the sprite it had.
        Sprite* s = Sprite::create(file);
        return s && p->initWithSprite(s);
    }),
    PY_M("InitWithSprite", "O", "s: CSprite | None", "Re-initialises the object with sprite; 1 on success, 0 on failure.", [](P* p, Sprite* s) { return s && p->initWithSprite(s); }),
    PY_MT("GetType", "getType", "", "", "The progress type: 0 radial, 1 bar.", [](P* p) { return p->getType() == ProgressTimer::Type::BAR ? 1 : 0; }),
    PY_M("SetType", "i", "t", "0 radial, 1 bar.", [](P* p, int t) {
        // A number other than 0 or 1 leaves the type unchanged and raises no error.
        if (t == 0 || t == 1) p->setType(t == 1 ? ProgressTimer::Type::BAR : ProgressTimer::Type::RADIAL);
    }),
    PY_MT("GetPercentage", "getPercentage", "", "", "The part shown, 0 to 100.", [](P* p) { return p->getPercentage(); }),
    PY_M("SetPercentage", "f", "v", "Sets the part of the sprite shown, 0 to 100 (clamped).", [](P* p, float v) { p->setPercentage(v); }),
    PY_MT("GetSprite", "getSprite", "", " -> CSprite | None", "The sprite the timer shows part of; None before one is set.", [](P* p) { return as(p->getSprite(), T_CSprite); }),
    PY_M("SetSprite", "O", "s: CSprite | None", "Sets the sprite the timer shows part of; None is ignored.", [](P* p, Sprite* s) { if (s) p->setSprite(s); }),
    PY_MT("IsReverseDirection", "isReverseDirection", "", "", "1 when reverse direction, else 0.", [](P* p) { return p->isReverseDirection(); }),
    PY_M("SetReverseProgress", "B", "on", "With 1 a radial timer sweeps counter-clockwise; 0 clockwise from 12 o'clock.", [](P* p, bool on) { p->setReverseDirection(on); }),
    PY_MT("GetMidpoint", "getMidpoint", "", "", "The midpoint (x, y), each 0 to 1: the centre of a radial sweep, the start of a bar.", [](P* p) { return p->getMidpoint(); }),
    PY_M("SetMidpoint", "ff", "x, y", "Sets the midpoint, each 0 to 1 (clamped): the centre of a radial sweep, where a bar grows from.", [](P* p, float x, float y) { p->setMidpoint(Vec2(x, y)); }),
    PY_MT("GetBarChangeRate", "getBarChangeRate", "", "", "How much a bar grows along x and y (1: with the percentage, 0: shown whole).", [](P* p) { return p->getBarChangeRate(); }),
    PY_M("SetBarChangeRate", "ff", "x, y", "Sets how much a bar grows along x and y: (1, 0) grows horizontally, (0, 1) vertically; 0 shows that side whole.", [](P* p, float x, float y) { p->setBarChangeRate(Vec2(x, y)); }),
    PY_M("SetAnchorPoint", "ff", "x, y", "Sets the anchor point of the timer, (0, 0) bottom left to (1, 1) top right.", [](P* p, float x, float y) { p->setAnchorPoint(Vec2(x, y)); }),
    PY_END,
};
// clang-format on
}  // namespace progress

// ---------------------------------------------------------------------------------------------
// [SECTION] CMotionStreak

namespace streak {
// The rows come from the macro MOTION_STREAK_METHODS, so methods are added or changed there. The
// closing PY_END stays here and must come last.
constexpr const char* KIND = "MotionStreak";
using M = MotionStreak;
// clang-format off
PyMethodDef methods[] = {
    MOTION_STREAK_METHODS,
    PY_END,
};
// clang-format on
}  // namespace streak

// Registers an action class: the base is fixed to CAction, and addType gets a last argument of
// true that the node classes below leave out. The constructor comes before the method table, the
// reverse of addType's order, so that the table can be omitted.
void addEffect(SpecTable& t, const char* name, initproc init, PyMethodDef* methods = nullptr) {
    addType(t, name, "CAction", methods, init, true);
}

}  // namespace

// Enters the node classes first and then the actions that run on them. Progress actions are meant
// for a CProgressTimer and grid effects for a CNodeGrid.
void AddEffectTypes(SpecTable& t) {
    // The constructor is null, so this entry serves as the base that carries the methods.
    // CParticleSystemQuad below adds the constructor and no methods.
    addType(t, "CParticleSystem", "CNode", particles::methods, nullptr);
    addType(t, "CParticleSystemQuad", "CParticleSystem", nullptr,
            PY_CTOR("ParticleSystemQuad", "s", "plist",
                    "A quad particle system. Raises Exception(\"ParticleSystemQuad\") when the arguments do not parse "
                    "or the object cannot be made.",
                    [](const char* plist) { return ParticleSystemQuad::create(plist); }));
    addType(t, "CNodeGrid", "CNode", nodegrid::methods,
            PY_CTOR("NodeGrid", "", "",
                    "A grid node (target of grid effects). Raises Exception(\"NodeGrid\") when the arguments do not "
                    "parse or the object cannot be made.",
                    []() { return NodeGrid::create(); }));
    // The new timer has no sprite. A script should call InitWithFile or InitWithSprite first and
    // set the type, percentage and midpoint afterwards, since those two calls re-initialise the
    // object.
    addType(t, "CProgressTimer", "CNode", progress::methods,
            PY_CTOR("ProgressTimer", "", "",
                    "A progress timer node. Raises Exception(\"ProgressTimer\") when the arguments do not parse or the "
                    "object cannot be made.",
                    []() { return emptyProgressTimer(); }));
    addType(t, "CMotionStreak", "CNode", streak::methods,
            PY_CTOR("MotionStreak", "", "",
                    "A motion streak. Raises Exception(\"MotionStreak\") when the arguments do not parse or the object "
                    "cannot be made.",
                    []() { return emptyStreak(); }));

    // Moves from the percentage the timer has when the action starts, so the same action covers a
    // different distance depending on that state.
    addEffect(t, "CProgressTo",
              PY_CTOR("ProgressTo", "ff", "d, to",
                      "A progress-to action. Arguments: duration, target percentage. Raises Exception(\"ProgressTo\") "
                      "when the arguments do not parse or the object cannot be made.",
                      [](float d, float to) { return ProgressTo::create(d, to); }));
    // The start is given rather than read from the timer, so each run covers the same range,
    // whatever the timer showed before.
    addEffect(t, "CProgressFromTo",
              PY_CTOR("ProgressFromTo", "fff", "d, from_, to",
                      "A progress-from-to action. Arguments: duration, from percentage, to percentage. Raises "
                      "Exception(\"ProgressFromTo\") when the arguments do not parse or the object cannot be made.",
                      [](float d, float from, float to) { return ProgressFromTo::create(d, from, to); }));
    addEffect(t, "CWaves3D",
              PY_CTOR("Waves3D", "fffIf", "d, w, h, n, amp",
                      "A waves grid effect. Arguments: duration, grid width, grid height, number of waves, amplitude. "
                      "Raises Exception(\"Waves3D\") when the arguments do not parse or the object cannot be made.",
                      [](float d, float w, float h, unsigned n, float amp) {
                          // A bad grid size does not fail here. 300 by 300 would need 301 * 301 =
                          // 90601 vertices, so gridSize gives a zero size and the refusal comes
                          // only when the effect starts. A script cannot rely on the constructor's
                          // exception for this.
                          return Waves3D::create(d, gridSize(w, h), n, amp);
                      }),
              waves::methods);
    // The size takes the same route through gridSize as in CWaves3D. With the z flag the vertices
    // are shaken in depth as well as in the plane.
    addEffect(t, "CShaky3D",
              PY_CTOR("Shaky3D", "fffiB", "d, w, h, range, z",
                      "A shaky grid effect. Arguments: duration, grid width, grid height, range, shake-z flag. Raises "
                      "Exception(\"Shaky3D\") when the arguments do not parse or the object cannot be made.",
                      [](float d, float w, float h, int range, bool z) {
                          return Shaky3D::create(d, gridSize(w, h), range, z);
                      }));
    // Takes no strength setting, just the duration and the grid. A finer grid makes the curl of
    // the page smoother, within the vertex limit gridSize applies.
    addEffect(t, "CPageTurn3D",
              PY_CTOR("PageTurn3D", "fff", "d, w, h",
                      "A page-turn grid effect. Arguments: duration, grid width, grid height. Raises "
                      "Exception(\"PageTurn3D\") when the arguments do not parse or the object cannot be made.",
                      [](float d, float w, float h) { return PageTurn3D::create(d, gridSize(w, h)); }));
}
