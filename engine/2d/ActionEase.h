// Ease actions: wrap an interval action and bend its time curve.
#pragma once
#include "2d/ActionInterval.h"

namespace engine {

class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    // The pointer is borrowed; retain it to keep it beyond the life of this wrapper.
    ActionInterval* getInnerAction() const { return m_inner; }
    // Gets the fraction that step has clamped to 0..1. The result may fall outside that range, as
    // the back curves do.
    virtual float ease(float t) const = 0;

protected:
    // Returns false on null and leaves the object without an inner action. Call it once per
    // object, as it sets m_inner without releasing an earlier one.
    bool initWithAction(ActionInterval* action);
    // Holds one reference, taken in initWithAction and given up in the destructor.
    ActionInterval* m_inner = nullptr;
};

// Declares a rate-less ease kind.
#define ENGINE_EASE(Name)                            \
    class Name : public ActionEase {                 \
    public:                                          \
        static Name* create(ActionInterval* action); \
        float ease(float t) const override;          \
        Name* clone() const override;                \
        ActionEase* reverse() const override;        \
    };

ENGINE_EASE(EaseExponentialIn)
ENGINE_EASE(EaseExponentialOut)
ENGINE_EASE(EaseExponentialInOut)
ENGINE_EASE(EaseSineIn)
ENGINE_EASE(EaseSineOut)
ENGINE_EASE(EaseSineInOut)
ENGINE_EASE(EaseBackIn)
ENGINE_EASE(EaseBackOut)
ENGINE_EASE(EaseBounceOut)
#undef ENGINE_EASE

// Ease kinds with a parameter: the rate of the power curves, the period of the elastic ones.
#define ENGINE_EASE_PARAM(Name, Param, Default)                         \
    class Name : public ActionEase {                                    \
    public:                                                             \
        static Name* create(ActionInterval* action, float p = Default); \
        float ease(float t) const override;                             \
        Name* clone() const override;                                   \
        ActionEase* reverse() const override;                           \
        float get##Param() const { return m_param; }                    \
                                                                        \
    private:                                                            \
        float m_param = Default;                                        \
    };

ENGINE_EASE_PARAM(EaseIn, Rate, 2.0f)
ENGINE_EASE_PARAM(EaseOut, Rate, 2.0f)
ENGINE_EASE_PARAM(EaseInOut, Rate, 2.0f)
ENGINE_EASE_PARAM(EaseElasticIn, Period, 0.3f)
ENGINE_EASE_PARAM(EaseElasticOut, Period, 0.3f)
ENGINE_EASE_PARAM(EaseElasticInOut, Period, 0.3f)
#undef ENGINE_EASE_PARAM

}  // namespace engine
