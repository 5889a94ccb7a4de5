// Action: something a node does over time. The action manager steps running actions once per
// frame; an action is attached to one target while it runs.
//
// Action            base: start, step, stop, isDone, tag, clone, reverse
// FiniteTimeAction  has a duration
// ActionInterval    runs for its duration; update(t) gets the fraction 0..1
// ActionInstant     finishes on its first step
// Concrete kinds live in ActionInterval.h, ActionInstant.h and ActionEase.h.
#pragma once
#include "base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;
    virtual Action* clone() const = 0;
    virtual Action* reverse() const = 0;
    virtual bool isDone() const { return true; }
    // True once a later action has taken its part of the target over (a 3-D clip faded out by a
    // clip started after it): the repeats end then instead of starting it again.
    virtual bool isSuperseded() const { return false; }
    virtual void startWithTarget(Node* target) { m_originalTarget = m_target = target; }
    virtual void stop() { m_target = nullptr; }
    virtual void step(float dt) {}
    virtual void update(float t) {}
    Node* getTarget() const { return m_target; }
    void setTarget(Node* t) { m_target = t; }
    Node* getOriginalTarget() const { return m_originalTarget; }
    void setOriginalTarget(Node* t) { m_originalTarget = t; }
    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

protected:
    Node* m_originalTarget = nullptr;
    Node* m_target = nullptr;
    int m_tag = INVALID_TAG;
};

class FiniteTimeAction : public Action {
public:
    float getDuration() const { return m_duration; }
    void setDuration(float d) { m_duration = d; }
    FiniteTimeAction* clone() const override = 0;
    FiniteTimeAction* reverse() const override = 0;

protected:
    float m_duration = 0;
};

class ActionInterval : public FiniteTimeAction {
public:
    bool initWithDuration(float d);
    bool isDone() const override { return m_elapsed >= m_duration; }
    void step(float dt) override;
    void startWithTarget(Node* target) override;
    float getElapsed() const { return m_elapsed; }
    void setAmplitudeRate(float r) { m_amplitudeRate = r; }
    float getAmplitudeRate() const { return m_amplitudeRate; }
    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override = 0;

protected:
    float m_elapsed = 0;
    bool m_firstTick = true;
    float m_amplitudeRate = 1;
};

class ActionInstant : public FiniteTimeAction {
public:
    bool isDone() const override { return m_done; }
    void startWithTarget(Node* target) override {
        FiniteTimeAction::startWithTarget(target);
        m_done = false;
    }
    void step(float dt) override {
        update(1);
        m_done = true;
    }
    ActionInstant* clone() const override = 0;
    ActionInstant* reverse() const override = 0;

protected:
    bool m_done = false;
};

}  // namespace engine
