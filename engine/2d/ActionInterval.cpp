// Interval actions: they run for a duration and get update(t) with t from 0 to 1; the interface and its contracts:
// ActionInterval.h.
//
// [SECTION] MoveBy / MoveTo
// [SECTION] ScaleTo / ScaleBy
// [SECTION] RotateTo / RotateBy
// [SECTION] Fade
// [SECTION] Tint
// [SECTION] Jump
// [SECTION] Bezier
// [SECTION] DelayTime
// [SECTION] Sequence and Spawn chains
// [SECTION] Sequence
// [SECTION] Spawn
// [SECTION] Repeat
// [SECTION] RepeatForever
// [SECTION] Speed
#include "2d/ActionInterval.h"

#include "2d/ActionInstant.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "2d/Node.h"

namespace engine {

namespace {
// A composite's instant member does its work once per pass, on its first update: every further
// update would repeat it (a call, a toggle).
bool isInstant(const FiniteTimeAction* a) { return dynamic_cast<const ActionInstant*>(a) != nullptr; }
// Byte arguments become floats first, so b - a may go negative: 255 to 0 at t = 0.25 gives 191.25.
float lerp(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] MoveBy / MoveTo

bool MoveBy::initWithDuration(float d, const Vec3& delta) {
    ActionInterval::initWithDuration(d);
    m_delta = delta;
    return true;
}

// A delta without depth makes a flat move, which writes only x and y through setPosition.
MoveBy* MoveBy::create(float d, const Vec3& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(d, delta);
    a->m_is3D = delta.z != 0;
    return autoreleased(a);
}

MoveBy* MoveBy::clone() const {
    auto* a = create(m_duration, m_delta);
    a->m_is3D = m_is3D;
    return a;
}
MoveBy* MoveBy::reverse() const {
    auto* a = create(m_duration, Vec3(-m_delta.x, -m_delta.y, -m_delta.z));
    a->m_is3D = m_is3D;
    return a;
}

// m_previous starts equal to m_start, so the first update sees no outside movement unless
// something moved the node in between.
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_previous = m_start = target->getPosition3D();
}

// Additive: other actions may move the node at the same time.
void MoveBy::update(float t) {
    if (!m_target) return;
    Vec3 cur = m_target->getPosition3D();
    // Whatever the node moved since the last update came from elsewhere and is added to the start.
    // With start 0, delta 100 and t = 0.5 the node is put at 50; if another action pushes it to
    // 60, the start becomes 10 and t = 0.6 gives 70.
    Vec3 diff = cur - m_previous;
    m_start = m_start + diff;
    Vec3 p = m_start + m_delta * t;
    if (m_is3D) m_target->setPosition3D(p);
    else m_target->setPosition(Vec2(p.x, p.y));
    // Must hold exactly what was written, otherwise the next update would count this action's own
    // movement as an outside one.
    m_previous = p;
}

MoveTo* MoveTo::create(float d, const Vec3& position) {
    auto* a = new MoveTo();
    // The call is qualified because the two-argument initWithDuration in MoveBy hides the
    // one-argument form of the base.
    a->ActionInterval::initWithDuration(d);
    a->m_end = position;
    a->m_is3D = true;
    return autoreleased(a);
}

MoveTo* MoveTo::create(float d, const Vec2& position) {
    auto* a = new MoveTo();
    a->ActionInterval::initWithDuration(d);
    a->m_end = Vec3(position.x, position.y, 0);
    a->m_is3D = false;
    return autoreleased(a);
}

// The overload is picked by m_is3D, so that the copy of a flat move stays flat and doesn't pull
// the node to z = 0.
MoveTo* MoveTo::clone() const {
    auto* a = m_is3D ? create(m_duration, m_end) : create(m_duration, Vec2(m_end.x, m_end.y));
    return a;
}

MoveTo* MoveTo::reverse() const { return clone(); }

// The base call comes first, as it records the m_start from which the delta is measured. The delta
// is then fixed for the run, so shifts by other actions also shift the point of arrival.
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    Vec3 end = m_end;
    // A flat move takes the node's own z as its end, which makes the z delta 0.
    if (!m_is3D) end.z = m_start.z;
    m_delta = end - m_start;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] ScaleTo / ScaleBy

ScaleTo* ScaleTo::create(float d, float sx, float sy, float sz) {
    auto* a = new ScaleTo();
    a->initWithDuration(d);
    a->m_endX = sx;
    a->m_endY = sy;
    a->m_endZ = sz;
    return autoreleased(a);
}

ScaleTo* ScaleTo::clone() const { return create(m_duration, m_endX, m_endY, m_endZ); }
ScaleTo* ScaleTo::reverse() const { return clone(); }

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_startX = target->getScaleX();
    m_startY = target->getScaleY();
    m_startZ = target->getScaleZ();
    m_dX = m_endX - m_startX;
    m_dY = m_endY - m_startY;
    m_dZ = m_endZ - m_startZ;
}

void ScaleTo::update(float t) {
    if (!m_target) return;
    // The two-axis setter: a kind that overrides it (the map re-centres on its hero) sees the change.
    m_target->setScale(m_startX + m_dX * t, m_startY + m_dY * t);
    m_target->setScaleZ(m_startZ + m_dZ * t);
}

ScaleBy* ScaleBy::create(float d, float sx, float sy, float sz) {
    auto* a = new ScaleBy();
    a->initWithDuration(d);
    a->m_endX = sx;
    a->m_endY = sy;
    a->m_endZ = sz;
    return autoreleased(a);
}

ScaleBy* ScaleBy::clone() const { return create(m_duration, m_endX, m_endY, m_endZ); }
// The inverse factors undo the scaling: a factor of 4 is followed by 0.25.
ScaleBy* ScaleBy::reverse() const { return create(m_duration, 1 / m_endX, 1 / m_endY, 1 / m_endZ); }

// The base call records the start scale; its deltas, which treat m_end as a final scale, are then
// replaced by ones that treat it as a factor. Start 2 and factor 3 give a delta of 4, ending at 6.
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    m_dX = m_startX * m_endX - m_startX;
    m_dY = m_startY * m_endY - m_startY;
    m_dZ = m_startZ * m_endZ - m_startZ;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] RotateTo / RotateBy

RotateTo* RotateTo::create(float d, float degrees) {
    auto* a = new RotateTo();
    a->initWithDuration(d);
    a->m_dst = Vec3(0, 0, degrees);
    return autoreleased(a);
}

RotateTo* RotateTo::create(float d, const Vec3& deg) {
    auto* a = new RotateTo();
    a->initWithDuration(d);
    a->m_dst = deg;
    a->m_is3D = true;
    return autoreleased(a);
}

// Each overload sets its own mode, so the choice by m_is3D keeps the copy in the same mode; the
// flat one needs only z.
RotateTo* RotateTo::clone() const { return m_is3D ? create(m_duration, m_dst) : create(m_duration, m_dst.z); }
RotateTo* RotateTo::reverse() const { return clone(); }

// The shortest way round: the difference is brought into -180..180.
static float shortestDiff(float from, float to) {
    // fmod drops whole turns and keeps the sign: 710 becomes 350 and -370 becomes -10. From 350 to
    // 10 the raw difference is -340, which the correction below turns into 20, so the node goes
    // forward through 360 to 370, the same direction as 10.
    float start = std::fmod(from, 360.0f);
    float diff = to - start;
    if (diff > 180) diff -= 360;
    if (diff < -180) diff += 360;
    return diff;
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (m_is3D) {
        Vec3 r = target->getRotation3D();
        // The start is reduced in the same way as inside shortestDiff, so that start plus
        // difference ends on the wanted angle or a whole turn away from it.
        m_start = Vec3(std::fmod(r.x, 360.0f), std::fmod(r.y, 360.0f), std::fmod(r.z, 360.0f));
        m_diff = Vec3(shortestDiff(r.x, m_dst.x), shortestDiff(r.y, m_dst.y), shortestDiff(r.z, m_dst.z));
    } else {
        m_start = Vec3(0, 0, std::fmod(target->getRotation(), 360.0f));
        m_diff = Vec3(0, 0, shortestDiff(target->getRotation(), m_dst.z));
    }
}

void RotateTo::update(float t) {
    if (!m_target) return;
    if (m_is3D) m_target->setRotation3D(m_start + m_diff * t);
    else m_target->setRotation(m_start.z + m_diff.z * t);
}

RotateBy* RotateBy::create(float d, float degrees) {
    auto* a = new RotateBy();
    a->initWithDuration(d);
    a->m_delta = Vec3(0, 0, degrees);
    return autoreleased(a);
}

RotateBy* RotateBy::create(float d, const Vec3& deg) {
    auto* a = new RotateBy();
    a->initWithDuration(d);
    a->m_delta = deg;
    a->m_is3D = true;
    return autoreleased(a);
}

RotateBy* RotateBy::clone() const { return m_is3D ? create(m_duration, m_delta) : create(m_duration, m_delta.z); }
// A flat action goes back through the single-angle overload so that its reverse also turns the
// node with setRotation.
RotateBy* RotateBy::reverse() const {
    Vec3 r(-m_delta.x, -m_delta.y, -m_delta.z);
    return m_is3D ? create(m_duration, r) : create(m_duration, r.z);
}

// The start angle is kept as it is and the delta isn't shortened, so a delta of 720 really makes
// two full turns.
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_start = m_is3D ? target->getRotation3D() : Vec3(0, 0, target->getRotation());
}

void RotateBy::update(float t) {
    if (!m_target) return;
    if (m_is3D) m_target->setRotation3D(m_start + m_delta * t);
    else m_target->setRotation(m_start.z + m_delta.z * t);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Fade

FadeTo* FadeTo::create(float d, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(d);
    a->m_to = opacity;
    return autoreleased(a);
}

FadeTo* FadeTo::clone() const { return create(m_duration, m_to); }
FadeTo* FadeTo::reverse() const { return create(m_duration, m_from); }

// The fade begins at whatever opacity the node has now, so a fade that follows an interrupted one
// doesn't jump.
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getOpacity();
}

void FadeTo::update(float t) {
    // Rounded rather than cut off: 255 to 0 at t = 0.5 is 127.5 and becomes 128. With t in 0..1
    // the result lies between two bytes, so no clamp is needed.
    if (m_target) m_target->setOpacity(static_cast<uint8_t>(std::lround(lerp(m_from, m_to, t))));
}

// Sets only the end value; the start is the node's opacity at that moment, so a node already at
// 255 shows no change.
FadeIn* FadeIn::create(float d) {
    auto* a = new FadeIn();
    a->initWithDuration(d);
    a->m_to = 255;
    return autoreleased(a);
}
FadeIn* FadeIn::clone() const { return create(m_duration); }
FadeTo* FadeIn::reverse() const { return FadeOut::create(m_duration); }

FadeOut* FadeOut::create(float d) {
    auto* a = new FadeOut();
    a->initWithDuration(d);
    a->m_to = 0;
    return autoreleased(a);
}
FadeOut* FadeOut::clone() const { return create(m_duration); }
FadeTo* FadeOut::reverse() const { return FadeIn::create(m_duration); }

// ---------------------------------------------------------------------------------------------
// [SECTION] Tint

TintTo* TintTo::create(float d, uint8_t r, uint8_t g, uint8_t b) {
    auto* a = new TintTo();
    a->initWithDuration(d);
    a->m_to = Color3B(r, g, b);
    return autoreleased(a);
}
TintTo* TintTo::clone() const { return create(m_duration, m_to.r, m_to.g, m_to.b); }
TintTo* TintTo::reverse() const { return clone(); }

void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_from = target->getColor();
}

void TintTo::update(float t) {
    if (!m_target) return;
    // Each channel is interpolated on its own and rounded, staying between its two end bytes while
    // t is in 0..1.
    auto ch = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(lerp(a, b, t))); };
    m_target->setColor(Color3B(ch(m_from.r, m_to.r), ch(m_from.g, m_to.g), ch(m_from.b, m_to.b)));
}

TintBy* TintBy::create(float d, int16_t dr, int16_t dg, int16_t db) {
    auto* a = new TintBy();
    a->initWithDuration(d);
    a->m_dR = dr;
    a->m_dG = dg;
    a->m_dB = db;
    return autoreleased(a);
}
TintBy* TintBy::clone() const { return create(m_duration, m_dR, m_dG, m_dB); }
TintBy* TintBy::reverse() const {
    return create(m_duration, static_cast<int16_t>(-m_dR), static_cast<int16_t>(-m_dG), static_cast<int16_t>(-m_dB));
}

void TintBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    const Color3B& c = target->getColor();
    m_fromR = c.r;
    m_fromG = c.g;
    m_fromB = c.b;
}

void TintBy::update(float t) {
    if (!m_target) return;
    auto ch = [t](int from, int d) {
        return static_cast<uint8_t>(std::max(0, std::min(255, static_cast<int>(std::lround(from + d * t)))));
    };
    m_target->setColor(Color3B(ch(m_fromR, m_dR), ch(m_fromG, m_dG), ch(m_fromB, m_dB)));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Jump

JumpBy* JumpBy::create(float d, const Vec2& delta, float height, int jumps) {
    auto* a = new JumpBy();
    a->initWithDuration(d);
    a->m_delta = delta;
    a->m_height = height;
    a->m_jumps = jumps;
    return autoreleased(a);
}
JumpBy* JumpBy::clone() const { return create(m_duration, m_delta, m_height, m_jumps); }
// Only the way is negated; the height keeps its sign, so the node still jumps upwards on the way
// back.
JumpBy* JumpBy::reverse() const { return create(m_duration, -m_delta, m_height, m_jumps); }

void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_previous = m_start = target->getPosition();
}

void JumpBy::update(float t) {
    if (!m_target) return;
    // Each jump is a parabola over its share of the time.
    float frac = std::fmod(t * m_jumps, 1.0f);
    // Puts the node on the ground at the end, even if t goes slightly past 1.
    if (t >= 1) frac = 0;
    // The factor 4 makes the top of the parabola equal m_height, since 0.5 * 0.5 is 0.25. With two
    // jumps and a height of 50, t = 0.25 gives frac 0.5 and y = 50, and t = 0.5 is back at 0.
    float y = m_height * 4 * frac * (1 - frac);
    Vec2 cur = m_target->getPosition();
    // Movement by others is taken into the start as in MoveBy; the arc itself is part of the
    // stored m_previous and so doesn't count as outside movement.
    m_start += cur - m_previous;
    Vec2 p = m_start + Vec2(m_delta.x * t, m_delta.y * t + y);
    m_target->setPosition(p);
    m_previous = p;
}

JumpTo* JumpTo::create(float d, const Vec2& position, float height, int jumps) {
    auto* a = new JumpTo();
    a->initWithDuration(d);
    a->m_end = position;
    a->m_height = height;
    a->m_jumps = jumps;
    return autoreleased(a);
}
JumpTo* JumpTo::clone() const { return create(m_duration, m_end, m_height, m_jumps); }
JumpTo* JumpTo::reverse() const { return clone(); }

// The way is known only once the base has recorded the start position.
void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    m_delta = m_end - m_start;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Bezier

static float bezierAt(float a, float b, float c, float d, float t) {
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}

BezierBy* BezierBy::create(float d, const BezierConfig& c) {
    auto* a = new BezierBy();
    a->initWithDuration(d);
    a->m_config = c;
    return autoreleased(a);
}
BezierBy* BezierBy::clone() const { return create(m_duration, m_config); }
// The same curve run backwards: the control points change places and everything is measured from
// the old end. In x, with control points 10 and 40 and end 100, the reverse has -60, -90 and -100,
// and -60 from 100 is the old 40.
BezierBy* BezierBy::reverse() const {
    BezierConfig r;
    r.controlPoint1 = m_config.controlPoint2 - m_config.endPosition;
    r.controlPoint2 = m_config.controlPoint1 - m_config.endPosition;
    r.endPosition = -m_config.endPosition;
    return create(m_duration, r);
}

void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_previous = m_start = target->getPosition();
}

void BezierBy::update(float t) {
    if (!m_target) return;
    const BezierConfig& c = m_config;
    // The first point is 0 because the curve is an offset from m_start, not a position.
    float x = bezierAt(0, c.controlPoint1.x, c.controlPoint2.x, c.endPosition.x, t);
    float y = bezierAt(0, c.controlPoint1.y, c.controlPoint2.y, c.endPosition.y, t);
    Vec2 cur = m_target->getPosition();
    m_start += cur - m_previous;
    Vec2 p = m_start + Vec2(x, y);
    m_target->setPosition(p);
    m_previous = p;
}

BezierTo* BezierTo::create(float d, const BezierConfig& c) {
    auto* a = new BezierTo();
    a->initWithDuration(d);
    a->m_toConfig = c;
    return autoreleased(a);
}
BezierTo* BezierTo::clone() const { return create(m_duration, m_toConfig); }
BezierTo* BezierTo::reverse() const { return clone(); }

// Rebuilds the relative curve from the untouched absolute one at each start. Converting m_toConfig
// in place would subtract a start position again on the next run.
void BezierTo::startWithTarget(Node* target) {
    BezierBy::startWithTarget(target);
    m_config.controlPoint1 = m_toConfig.controlPoint1 - m_start;
    m_config.controlPoint2 = m_toConfig.controlPoint2 - m_start;
    m_config.endPosition = m_toConfig.endPosition - m_start;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] DelayTime

DelayTime* DelayTime::create(float d) {
    auto* a = new DelayTime();
    a->initWithDuration(d);
    return autoreleased(a);
}
DelayTime* DelayTime::clone() const { return create(m_duration); }
DelayTime* DelayTime::reverse() const { return create(m_duration); }

// ---------------------------------------------------------------------------------------------
// [SECTION] Sequence and Spawn chains
// Sequence::create and Spawn::create over a list build a chain of pairs as deep as the list is
// long. CompositeRunner walks such a chain with a stack of pending steps: each step is what the
// recursive member would do at that point, in the same order and with the same numbers, so the
// behaviour is that of the pairs calling each other. Members that are exactly a Sequence or a
// Spawn are expanded in place; every other action (a subclass too) gets its own virtual call.

struct CompositeRunner {
    enum Kind { Start, Update, Stop, StopSelf, SeqFirstDone, SeqEnter, SeqDone, SpawnDone, SpawnReset };
    struct Op {
        Kind kind;
        FiniteTimeAction* action;
        float t;
        Node* target;
        int index;
    };
    std::vector<Op> pending;  // the next step last

    static bool isSequence(const Action* a) { return typeid(*a) == typeid(Sequence); }
    static bool isSpawn(const Action* a) { return typeid(*a) == typeid(Spawn); }

    // Queues steps to run in the order given.
    void queue(std::initializer_list<Op> ops) {
        for (auto it = ops.end(); it != ops.begin();) pending.push_back(*--it);
    }
    void run() {
        while (!pending.empty()) {
            Op op = pending.back();
            pending.pop_back();
            step(op);
        }
    }

    void step(const Op& op) {
        FiniteTimeAction* a = op.action;
        switch (op.kind) {
            case Start:
                if (isSpawn(a)) start(static_cast<Spawn*>(a), op.target);
                else a->startWithTarget(op.target);
                break;
            case Update:
                if (isSequence(a)) update(static_cast<Sequence*>(a), op.t);
                else if (isSpawn(a)) update(static_cast<Spawn*>(a), op.t);
                else a->update(op.t);
                break;
            case Stop:
                if (isSequence(a)) stop(static_cast<Sequence*>(a));
                else if (isSpawn(a)) stop(static_cast<Spawn*>(a));
                else a->stop();
                break;
            case StopSelf:
                static_cast<ActionInterval*>(a)->ActionInterval::stop();
                break;
            case SeqFirstDone:
                static_cast<Sequence*>(a)->m_done[0] = true;
                break;
            case SeqEnter: {
                auto* s = static_cast<Sequence*>(a);
                s->m_last = op.index;
                s->m_done[op.index] = false;
                break;
            }
            case SeqDone:
                static_cast<Sequence*>(a)->m_done[op.index] = true;
                break;
            case SpawnDone:
                (op.index == 0 ? static_cast<Spawn*>(a)->m_oneDone : static_cast<Spawn*>(a)->m_twoDone) = true;
                break;
            case SpawnReset:
                static_cast<Spawn*>(a)->m_oneDone = static_cast<Spawn*>(a)->m_twoDone = false;
                break;
        }
    }

    void update(Sequence* s, float t) {
        Node* target = s->m_target;
        int found;
        float local;
        if (t < s->m_split) {
            found = 0;
            local = s->m_split > 0 ? t / s->m_split : 1;
        } else {
            found = 1;
            local = s->m_split >= 1 ? 1 : (t - s->m_split) / (1 - s->m_split);
        }
        FiniteTimeAction* first = s->m_actions[0];
        FiniteTimeAction* member = s->m_actions[found];
        bool entering = found != s->m_last;
        bool done = entering ? false : s->m_done[found];
        Op steps[8];
        int n = 0;
        if (found == 1 && s->m_last != 1) {
            // finish the first half, starting it first if a long frame skipped it entirely
            if (s->m_last == -1) steps[n++] = {Start, first, 0, target, 0};
            if (!s->m_done[0]) steps[n++] = {Update, first, 1, nullptr, 0};
            steps[n++] = {Stop, first, 0, nullptr, 0};
            steps[n++] = {SeqFirstDone, s, 0, nullptr, 0};
        }
        if (entering) {
            steps[n++] = {Start, member, 0, target, 0};
            steps[n++] = {SeqEnter, s, 0, nullptr, found};
        }
        if (!done) {
            if (isInstant(member)) local = 1;
            steps[n++] = {Update, member, local, nullptr, 0};
            if (local >= 1) steps[n++] = {SeqDone, s, 0, nullptr, found};
        }
        for (int i = n; i-- > 0;) pending.push_back(steps[i]);
    }
    void stop(Sequence* s) {
        pending.push_back({StopSelf, s, 0, nullptr, 0});
        if (s->m_last >= 0 && s->m_actions[s->m_last])
            pending.push_back({Stop, s->m_actions[s->m_last], 0, nullptr, 0});
    }

    void start(Spawn* s, Node* target) {
        s->ActionInterval::startWithTarget(target);
        queue({{Start, s->m_one, 0, target, 0}, {Start, s->m_two, 0, target, 0}, {SpawnReset, s, 0, nullptr, 0}});
    }
    void update(Spawn* s, float t) {
        Op steps[4];
        int n = 0;
        auto member = [&](FiniteTimeAction* a, bool done, int index) {
            if (!isInstant(a)) {
                steps[n++] = {Update, a, t, nullptr, 0};
                return;
            }
            if (!done) steps[n++] = {Update, a, 1, nullptr, 0};
            steps[n++] = {SpawnDone, s, 0, nullptr, index};
        };
        member(s->m_one, s->m_oneDone, 0);
        member(s->m_two, s->m_twoDone, 1);
        for (int i = n; i-- > 0;) pending.push_back(steps[i]);
    }
    void stop(Spawn* s) {
        queue({{Stop, s->m_one, 0, nullptr, 0}, {Stop, s->m_two, 0, nullptr, 0}, {StopSelf, s, 0, nullptr, 0}});
    }

    // The copy (or the reverse) of a chain, made bottom-up: a Sequence pair reversed swaps its
    // halves, as Sequence::reverse does.
    static FiniteTimeAction* copy(const FiniteTimeAction* root, bool reversed) {
        struct Visit {
            const FiniteTimeAction* action;
            bool childrenDone;
        };
        std::vector<Visit> todo{{root, false}};
        std::vector<FiniteTimeAction*> made;
        while (!todo.empty()) {
            Visit v = todo.back();
            todo.pop_back();
            const FiniteTimeAction* a = v.action;
            bool sequence = a == root ? dynamic_cast<const Sequence*>(a) != nullptr : isSequence(a);
            bool spawn = !sequence && (a == root || isSpawn(a));
            if (!sequence && !spawn) {
                made.push_back(reversed ? a->reverse() : a->clone());
                continue;
            }
            if (!v.childrenDone) {
                const FiniteTimeAction* one =
                    sequence ? static_cast<const Sequence*>(a)->m_actions[0] : static_cast<const Spawn*>(a)->m_one;
                const FiniteTimeAction* two =
                    sequence ? static_cast<const Sequence*>(a)->m_actions[1] : static_cast<const Spawn*>(a)->m_two;
                todo.push_back({a, true});
                todo.push_back({two, false});
                todo.push_back({one, false});
                continue;
            }
            FiniteTimeAction* two = made.back();
            made.pop_back();
            FiniteTimeAction* one = made.back();
            made.pop_back();
            if (sequence)
                made.push_back(reversed ? Sequence::createWithTwoActions(two, one)
                                        : Sequence::createWithTwoActions(one, two));
            else made.push_back(Spawn::createWithTwoActions(one, two));
        }
        return made.back();
    }
};

namespace {
// Releases a composite's members. A member that dies releases its own members here, in this
// loop, instead of one destructor inside another down the chain.
thread_local std::vector<FiniteTimeAction*>* s_releasing = nullptr;  // the loop running on this thread
void releaseMembers(FiniteTimeAction*& one, FiniteTimeAction*& two) {
    FiniteTimeAction* members[2] = {one, two};
    one = two = nullptr;
    if (s_releasing) {
        for (auto* m : members)
            if (m) s_releasing->push_back(m);
        return;
    }
    std::vector<FiniteTimeAction*> list;
    for (auto* m : members)
        if (m) list.push_back(m);
    s_releasing = &list;
    while (!list.empty()) {
        FiniteTimeAction* m = list.back();
        list.pop_back();
        m->release();
    }
    s_releasing = nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] Sequence

void Sequence::initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    float d1 = one->getDuration(), d2 = two->getDuration();
    initWithDuration(d1 + d2);
    m_actions[0] = one;
    one->retain();
    m_actions[1] = two;
    two->retain();
    m_split = (d1 + d2) > 0 ? d1 / (d1 + d2) : 0;
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    if (!one || !two) return nullptr;
    auto* s = new Sequence();
    s->initWithTwoActions(one, two);
    return autoreleased(s);
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    if (actions.empty()) return nullptr;
    for (auto* a : actions)
        if (!a) return nullptr;
    if (actions.size() == 1) return createWithTwoActions(actions[0], ExtraAction::create());
    FiniteTimeAction* prev = actions[0];
    for (size_t i = 1; i + 1 < actions.size(); ++i) prev = createWithTwoActions(prev, actions[i]);
    return createWithTwoActions(prev, actions.back());
}

Sequence::~Sequence() { releaseMembers(m_actions[0], m_actions[1]); }

Sequence* Sequence::clone() const { return static_cast<Sequence*>(CompositeRunner::copy(this, false)); }
Sequence* Sequence::reverse() const { return static_cast<Sequence*>(CompositeRunner::copy(this, true)); }

// Starts neither half. update does that when a half's turn comes, so the second one reads the node
// as the first has left it.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_last = -1;
    m_done[0] = m_done[1] = false;
}

void Sequence::stop() {
    CompositeRunner r;
    r.stop(this);
    r.run();
}

void Sequence::update(float t) {
    CompositeRunner r;
    r.update(this, t);
    r.run();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Spawn

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two) {
    if (!one || !two) return nullptr;
    auto* s = new Spawn();
    float d1 = one->getDuration(), d2 = two->getDuration();
    s->initWithDuration(std::max(d1, d2));
    s->m_one = one;
    s->m_two = two;
    // The shorter action is wrapped with a delay so that both halves fit the same t. Lengths 1 and
    // 3 give a first half of action plus a delay of 2, which is through with its action at t =
    // 1/3. The wrapper holds the action, and the Spawn retains the wrapper.
    if (d1 > d2) s->m_two = Sequence::createWithTwoActions(two, DelayTime::create(d1 - d2));
    else if (d2 > d1) s->m_one = Sequence::createWithTwoActions(one, DelayTime::create(d2 - d1));
    s->m_one->retain();
    s->m_two->retain();
    return autoreleased(s);
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    if (actions.empty()) return nullptr;
    for (auto* a : actions)
        if (!a) return nullptr;
    if (actions.size() == 1) return createWithTwoActions(actions[0], ExtraAction::create());
    FiniteTimeAction* prev = actions[0];
    for (size_t i = 1; i + 1 < actions.size(); ++i) prev = createWithTwoActions(prev, actions[i]);
    return createWithTwoActions(prev, actions.back());
}

Spawn::~Spawn() { releaseMembers(m_one, m_two); }

Spawn* Spawn::clone() const { return static_cast<Spawn*>(CompositeRunner::copy(this, false)); }
Spawn* Spawn::reverse() const { return static_cast<Spawn*>(CompositeRunner::copy(this, true)); }

void Spawn::startWithTarget(Node* target) {
    CompositeRunner r;
    r.start(this, target);
    r.run();
}

void Spawn::stop() {
    CompositeRunner r;
    r.stop(this);
    r.run();
}

void Spawn::update(float t) {
    CompositeRunner r;
    r.update(this, t);
    r.run();
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (!action) return nullptr;
    auto* r = new Repeat();
    // The rounds share the total time evenly, which is what lets update find the round from t
    // alone.
    r->initWithDuration(action->getDuration() * times);
    r->m_inner = action;
    action->retain();
    r->m_times = times;
    return autoreleased(r);
}

Repeat::~Repeat() { safeRelease(m_inner); }
Repeat* Repeat::clone() const { return create(m_inner->clone(), m_times); }
Repeat* Repeat::reverse() const { return create(m_inner->reverse(), m_times); }

void Repeat::startWithTarget(Node* target) {
    m_total = 0;
    ActionInterval::startWithTarget(target);
    // With zero rounds the inner action is never started, and update leaves it alone too.
    if (m_times > 0) m_inner->startWithTarget(target);
}

void Repeat::stop() {
    m_inner->stop();
    ActionInterval::stop();
}

void Repeat::update(float t) {
    if (m_times == 0) return;
    float scaled = t * m_times;
    unsigned int completed = std::min(m_times, static_cast<unsigned int>(scaled));
    // an instant inner action has no time of its own: all its rounds belong to the first update
    if (t >= 1 || isInstant(m_inner)) completed = m_times;
    while (m_total < completed) {
        m_inner->update(1);
        m_inner->stop();
        ++m_total;
        if (m_total < m_times && m_inner->isSuperseded()) m_total = m_times;  // as RepeatForever
        if (m_total < m_times) m_inner->startWithTarget(m_target);
    }
    if (m_total < m_times) m_inner->update(scaled - static_cast<float>(m_total));
}

// ---------------------------------------------------------------------------------------------
// [SECTION] RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    auto* r = new RepeatForever();
    r->m_inner = action;
    action->retain();
    return autoreleased(r);
}

RepeatForever::~RepeatForever() { safeRelease(m_inner); }
RepeatForever* RepeatForever::clone() const { return create(m_inner->clone()); }
RepeatForever* RepeatForever::reverse() const { return create(m_inner->reverse()); }

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_ended = false;
    m_inner->startWithTarget(target);
}

void RepeatForever::stop() {
    m_inner->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    m_inner->step(dt);
    if (m_inner->isDone()) {
        // Started again, a superseded action would take the target back from the later one.
        if (m_inner->isSuperseded()) {
            m_ended = true;
            return;
        }
        float over = m_inner->getElapsed() - m_inner->getDuration();
        if (over > m_inner->getDuration()) over = 0;
        m_inner->startWithTarget(m_target);
        m_inner->step(0);     // the first tick only starts
        m_inner->step(over);  // carry the overshoot into the next round
    }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] Speed

Speed* Speed::create(ActionInterval* action, float speed) {
    if (!action) return nullptr;
    auto* s = new Speed();
    s->m_inner = action;
    action->retain();
    s->m_speed = speed;
    return autoreleased(s);
}

Speed::~Speed() { safeRelease(m_inner); }
Speed* Speed::clone() const { return create(m_inner->clone(), m_speed); }
Speed* Speed::reverse() const { return create(m_inner->reverse(), m_speed); }
void Speed::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    m_inner->startWithTarget(target);
}
void Speed::stop() {
    m_inner->stop();
    Action::stop();
}
void Speed::step(float dt) { m_inner->step(dt * m_speed); }
bool Speed::isDone() const { return m_inner->isDone(); }

}  // namespace engine
