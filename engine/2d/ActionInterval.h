// Interval actions: they run for a duration and get update(t) with t from 0 to 1.
// Every kind has create(...) (autoreleased), clone() and reverse() (both autoreleased).
//
// [SECTION] moves, scales and rotations: MoveTo/By, ScaleTo/By, RotateTo/By (2-D and 3-D)
// [SECTION] fades and tints: FadeIn/Out/To, TintTo/By
// [SECTION] jumps and curves: JumpTo/By, BezierTo/By
// [SECTION] composites: DelayTime, Sequence, Spawn, Repeat, RepeatForever, Speed
#pragma once
#include <vector>

#include "2d/Action.h"
#include "base/Geometry.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// [SECTION] moves, scales and rotations

class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec3& delta);
    static MoveBy* create(float duration, const Vec2& delta) { return create(duration, Vec3(delta.x, delta.y, 0)); }
    MoveBy* clone() const override;
    MoveBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    bool initWithDuration(float d, const Vec3& delta);
    // m_start is shifted during the run by movement from elsewhere; m_previous is the position
    // last written, against which that movement is measured.
    Vec3 m_delta, m_start, m_previous;
    bool m_is3D = false;
};

class MoveTo : public MoveBy {
public:
    static MoveTo* create(float duration, const Vec3& position);
    static MoveTo* create(float duration, const Vec2& position);
    MoveTo* clone() const override;
    MoveTo* reverse() const override;  // a MoveTo has no reverse; gives a copy
    void startWithTarget(Node* target) override;
    void setEndPosition(const Vec3& p) { m_end = p; }
    const Vec3& getEndPosition() const { return m_end; }

protected:
    Vec3 m_end;
};

class ScaleTo : public ActionInterval {
public:
    // sz also applies to a flat use: left at 1, it brings the node's z scale to 1.
    static ScaleTo* create(float duration, float sx, float sy, float sz = 1);
    ScaleTo* clone() const override;
    ScaleTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    // The end values are final scales here but factors in ScaleBy; the m_d values are the
    // differences that update applies in both.
    float m_startX = 1, m_startY = 1, m_startZ = 1, m_endX = 1, m_endY = 1, m_endZ = 1, m_dX = 0, m_dY = 0, m_dZ = 0;
};

// Inherits update and differs only in how the deltas are derived, so the default sz of 1 leaves
// the z scale as it was.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float sx, float sy, float sz = 1);
    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;
    void startWithTarget(Node* target) override;
};

// Turns to an absolute angle in degrees, going the shorter way round.
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    static RotateTo* create(float duration, const Vec3& degrees3D);
    RotateTo* clone() const override;
    RotateTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    // In the flat mode only z is used, and x and y stay 0.
    Vec3 m_dst, m_start, m_diff;
    bool m_is3D = false;
};

// Turns by a relative angle, with no limit to one turn.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    static RotateBy* create(float duration, const Vec3& degrees3D);
    RotateBy* clone() const override;
    RotateBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec3 m_delta, m_start;
    bool m_is3D = false;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] fades and tints

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    // m_from is overwritten at each start with the node's opacity.
    uint8_t m_to = 255, m_from = 255;
};

// A FadeTo with a fixed end of 255. Its reverse is a FadeOut, hence the wider return type FadeTo.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
    FadeTo* reverse() const override;
};

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
    FadeTo* reverse() const override;
};

class TintTo : public ActionInterval {
public:
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b);
    TintTo* clone() const override;
    TintTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    // m_from is read from the node at the start; m_to is fixed at creation.
    Color3B m_to, m_from;
};

// Adds a signed amount to each colour channel, limited to 0..255 when written.
class TintBy : public ActionInterval {
public:
    static TintBy* create(float duration, int16_t dr, int16_t dg, int16_t db);
    TintBy* clone() const override;
    TintBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    // Signed and wider than a byte, so that negative deltas fit and sums can be formed before the
    // limit is applied.
    int16_t m_dR = 0, m_dG = 0, m_dB = 0, m_fromR = 0, m_fromG = 0, m_fromB = 0;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] jumps and curves

class JumpBy : public ActionInterval {
public:
    static JumpBy* create(float duration, const Vec2& delta, float height, int jumps);
    JumpBy* clone() const override;
    JumpBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 m_start, m_delta, m_previous;
    float m_height = 0;
    int m_jumps = 1;
};

// Computes m_delta from m_end at the start and leaves the rest to JumpBy.
class JumpTo : public JumpBy {
public:
    static JumpTo* create(float duration, const Vec2& position, float height, int jumps);
    JumpTo* clone() const override;
    JumpTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    Vec2 m_end;
};

// The points are offsets from the start position for BezierBy and absolute positions for BezierTo.
struct BezierConfig {
    Vec2 endPosition, controlPoint1, controlPoint2;
};

class BezierBy : public ActionInterval {
public:
    static BezierBy* create(float duration, const BezierConfig& c);
    BezierBy* clone() const override;
    BezierBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    BezierConfig m_config;
    Vec2 m_start, m_previous;
};

// Runs the BezierBy update on a relative curve that it derives at each start.
class BezierTo : public BezierBy {
public:
    static BezierTo* create(float duration, const BezierConfig& c);
    BezierTo* clone() const override;
    BezierTo* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    // The absolute curve as given. It stays unchanged and is what clone copies, while the
    // inherited m_config is derived from it.
    BezierConfig m_toConfig;
};

// ---------------------------------------------------------------------------------------------
// [SECTION] composites

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    DelayTime* reverse() const override;
    // Empty on purpose: only the duration counts, as when Spawn fills up its shorter half.
    void update(float) override {}
};

struct CompositeRunner;  // runs, stops and copies chains of Sequence and Spawn pairs (ActionInterval.cpp)

// Runs its actions one after another; built as a chain of pairs. A chain is run, stopped,
// copied and dropped with an explicit stack, so a list of any length never deepens the native
// stack (the host's render thread has 1 MB).
class Sequence : public ActionInterval {
public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);  // null when empty
    static Sequence* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    ~Sequence() override;
    Sequence* clone() const override;
    Sequence* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    friend struct CompositeRunner;
    // A fresh sequence's two halves (both non-null, retained) and its duration; for subclasses'
    // factories too.
    void initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    FiniteTimeAction* m_actions[2] = {nullptr, nullptr};
    float m_split = 0;
    int m_last = -1;
    bool m_done[2] = {false, false};  // the half had its last update of this pass
};

// Runs its actions together; the shorter ones are padded with a delay. A chain of pairs, run
// without recursion as Sequence is.
class Spawn : public ActionInterval {
public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    static Spawn* createWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);
    ~Spawn() override;
    Spawn* clone() const override;
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    friend struct CompositeRunner;
    FiniteTimeAction* m_one = nullptr;
    FiniteTimeAction* m_two = nullptr;
    bool m_oneDone = false, m_twoDone = false;  // an instant member fired in this pass
};

class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    ~Repeat() override;
    Repeat* clone() const override;
    Repeat* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    bool isDone() const override { return m_total == m_times; }  // also once the inner one is superseded
    FiniteTimeAction* getInnerAction() const { return m_inner; }

protected:
    FiniteTimeAction* m_inner = nullptr;
    // m_total is the number of rounds finished since the last start and never exceeds m_times.
    unsigned int m_times = 1, m_total = 0;
};

class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    ~RepeatForever() override;
    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;  // stops the inner action too, as Repeat does
    void step(float dt) override;
    bool isDone() const override { return m_ended; }  // only when what it repeats was superseded
    ActionInterval* getInnerAction() const { return m_inner; }

protected:
    ActionInterval* m_inner = nullptr;
    bool m_ended = false;
};

// Changes the speed of an inner action (not itself finite-time bound).
class Speed : public Action {
public:
    static Speed* create(ActionInterval* action, float speed);
    ~Speed() override;
    Speed* clone() const override;
    Speed* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    // Passes scaled time to the inner action, which keeps the elapsed time and decides when the
    // run is over.
    void step(float dt) override;
    bool isDone() const override;
    float getSpeed() const { return m_speed; }
    // May be changed during a run: the factor applies to each later step, and the time already
    // elapsed stays as it is.
    void setSpeed(float s) { m_speed = s; }
    ActionInterval* getInnerAction() const { return m_inner; }

protected:
    ActionInterval* m_inner = nullptr;
    float m_speed = 1;
};

}  // namespace engine
