// Ease actions: wrap an interval action and bend its time curve; the interface and its contracts: ActionEase.h.
#include "2d/ActionEase.h"

#include <cmath>

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
float bounceOut(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}
}  // namespace

// Copies the duration once, so a later setDuration on the inner action does not reach the wrapper.
// The retain is paired with the release in the destructor.
bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) return false;
    ActionInterval::initWithDuration(action->getDuration());
    m_inner = action;
    action->retain();
    return true;
}

ActionEase::~ActionEase() { safeRelease(m_inner); }
void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    m_inner->startWithTarget(target);
}
void ActionEase::stop() {
    m_inner->stop();
    ActionInterval::stop();
}
void ActionEase::update(float t) { m_inner->update(ease(t)); }

#define ENGINE_EASE_IMPL(Name, Reverse, Expr)                      \
    Name* Name::create(ActionInterval* action) {                   \
        if (!action) return nullptr;                               \
        auto* e = new Name();                                      \
        e->initWithAction(action);                                 \
        return autoreleased(e);                                    \
    }                                                              \
    float Name::ease(float t) const { return (Expr); }             \
    Name* Name::clone() const { return create(m_inner->clone()); } \
    ActionEase* Name::reverse() const { return Reverse::create(m_inner->reverse()); }

ENGINE_EASE_IMPL(EaseExponentialIn, EaseExponentialOut, t <= 0 ? 0.0f : std::pow(2.0f, 10 * (t - 1)))
ENGINE_EASE_IMPL(EaseExponentialOut, EaseExponentialIn, t >= 1 ? 1.0f : 1 - std::pow(2.0f, -10 * t))
ENGINE_EASE_IMPL(EaseExponentialInOut, EaseExponentialInOut,
                 t <= 0     ? 0.0f
                 : t >= 1   ? 1.0f
                 : t < 0.5f ? 0.5f * std::pow(2.0f, 10 * (2 * t - 1))
                            : 0.5f * (2 - std::pow(2.0f, -10 * (2 * t - 1))))
ENGINE_EASE_IMPL(EaseSineIn, EaseSineOut, 1 - std::cos(t * kPi / 2))
ENGINE_EASE_IMPL(EaseSineOut, EaseSineIn, std::sin(t* kPi / 2))
ENGINE_EASE_IMPL(EaseSineInOut, EaseSineInOut, -0.5f * (std::cos(kPi * t) - 1))
ENGINE_EASE_IMPL(EaseBackIn, EaseBackOut, t* t*(2.70158f * t - 1.70158f))
ENGINE_EASE_IMPL(EaseBackOut, EaseBackIn, (t - 1) * (t - 1) * (2.70158f * (t - 1) + 1.70158f) + 1)
ENGINE_EASE_IMPL(EaseBounceOut, EaseBounceOut, bounceOut(t))
#undef ENGINE_EASE_IMPL

#define ENGINE_EASE_PARAM_IMPL(Name, Reverse, ReverseParam, Expr)           \
    Name* Name::create(ActionInterval* action, float p) {                   \
        if (!action) return nullptr;                                        \
        auto* e = new Name();                                               \
        e->initWithAction(action);                                          \
        e->m_param = p;                                                     \
        return autoreleased(e);                                             \
    }                                                                       \
    float Name::ease(float t) const {                                       \
        const float p = m_param;                                            \
        (void)p;                                                            \
        return (Expr);                                                      \
    }                                                                       \
    Name* Name::clone() const { return create(m_inner->clone(), m_param); } \
    ActionEase* Name::reverse() const {                                     \
        const float p = m_param;                                            \
        (void)p;                                                            \
        return Reverse::create(m_inner->reverse(), ReverseParam);           \
    }

static float elasticIn(float t, float p) {
    // Pins both ends; at t = 0 the formula would leave a small residue.
    if (t <= 0 || t >= 1) return t;
    // A quarter-period shift puts the sine at -1 when the shifted t is 0, so the curve arrives at
    // exactly 1.
    float s = p / 4;
    t -= 1;
    return -std::pow(2.0f, 10 * t) * std::sin((t - s) * 2 * kPi / p);
}

static float elasticOut(float t, float p) {
    if (t <= 0 || t >= 1) return t;
    float s = p / 4;
    // Swings past 1 before settling: with p = 0.3 and t = 0.15 the sine is 1 and the result is
    // 2^-1.5 + 1, about 1.35.
    return std::pow(2.0f, -10 * t) * std::sin((t - s) * 2 * kPi / p) + 1;
}

static float elasticInOut(float t, float p) {
    if (t <= 0 || t >= 1) return t;
    float s = p / 4;
    // Maps 0..1 to -1..1: the negative half is the in curve at half height, the rest the out
    // curve, and both meet at 0.5.
    t = t * 2 - 1;
    if (t < 0) return -0.5f * std::pow(2.0f, 10 * t) * std::sin((t - s) * 2 * kPi / p);
    return std::pow(2.0f, -10 * t) * std::sin((t - s) * 2 * kPi / p) * 0.5f + 1;
}

static float powerInOut(float t, float rate) {
    // Two mirrored halves joined at 0.5. With rate 2, t = 0.25 gives 0.5 * 0.5^2 = 0.125 and t =
    // 0.75 gives 0.875.
    t *= 2;
    if (t < 1) return 0.5f * std::pow(t, rate);
    return 1 - 0.5f * std::pow(2 - t, rate);
}

// EaseIn and EaseOut reverse to their own kind with the inverse rate: EaseIn at 2 squares t, its
// reverse at 0.5 takes the root. The rate and the period are divisors, so they must not be zero.
ENGINE_EASE_PARAM_IMPL(EaseIn, EaseIn, 1 / p, std::pow(t, p))
ENGINE_EASE_PARAM_IMPL(EaseOut, EaseOut, 1 / p, std::pow(t, 1 / p))
ENGINE_EASE_PARAM_IMPL(EaseInOut, EaseInOut, p, powerInOut(t, p))
ENGINE_EASE_PARAM_IMPL(EaseElasticIn, EaseElasticOut, p, elasticIn(t, p))
ENGINE_EASE_PARAM_IMPL(EaseElasticOut, EaseElasticIn, p, elasticOut(t, p))
ENGINE_EASE_PARAM_IMPL(EaseElasticInOut, EaseElasticInOut, p, elasticInOut(t, p))
#undef ENGINE_EASE_PARAM_IMPL

}  // namespace engine
