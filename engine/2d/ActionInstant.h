// Instant actions: they do their work on their first step and are done.
#pragma once
#include <functional>

#include "2d/Action.h"
#include "base/Geometry.h"

namespace engine {

class Show : public ActionInstant {
public:
    static Show* create();
    void update(float) override;
    Show* clone() const override;
    ActionInstant* reverse() const override;
};

class Hide : public ActionInstant {
public:
    static Hide* create();
    void update(float) override;
    Hide* clone() const override;
    ActionInstant* reverse() const override;
};

class ToggleVisibility : public ActionInstant {
public:
    static ToggleVisibility* create();
    void update(float) override;
    ToggleVisibility* clone() const override;
    ToggleVisibility* reverse() const override;
};

class FlipX : public ActionInstant {
public:
    static FlipX* create(bool flip);
    void update(float) override;
    FlipX* clone() const override;
    FlipX* reverse() const override;

private:
    bool m_flip = false;
};

class FlipY : public ActionInstant {
public:
    static FlipY* create(bool flip);
    void update(float) override;
    FlipY* clone() const override;
    FlipY* reverse() const override;

private:
    bool m_flip = false;
};

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& pos);
    void update(float) override;
    Place* clone() const override;
    Place* reverse() const override;

private:
    Vec2 m_position;
};

class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    void update(float) override;
    RemoveSelf* clone() const override;
    RemoveSelf* reverse() const override;

private:
    bool m_cleanup = true;
};

// Does nothing; pads sequences of one action.
class ExtraAction : public ActionInstant {
public:
    static ExtraAction* create();
    ExtraAction* clone() const override;
    ExtraAction* reverse() const override;
};

// Calls a function. A call may also be made with an inserted first argument (a capture hands its
// texture this way): executeWithArgument passes it to the insert-argument function when one is
// set, else it is a plain call.
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> fn);
    static CallFunc* createWithNode(std::function<void(Node*)> fn);
    void update(float) override { execute(); }
    virtual void execute();
    void setInsertArgumentFunction(std::function<void(Ref* first)> fn) { m_insertFn = std::move(fn); }
    void executeWithArgument(Ref* first);
    CallFunc* clone() const override;
    CallFunc* reverse() const override;

protected:
    std::function<void()> m_fn;
    std::function<void(Node*)> m_nodeFn;
    std::function<void(Ref*)> m_insertFn;
};

}  // namespace engine
