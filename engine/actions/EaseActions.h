#pragma once
// Eases: run an action with its progress reshaped (slow start, slow end,
// elastic overshoot). The eased action keeps its own duration.
#include "engine/actions/Action.h"

namespace kf {

class EaseAction : public ActionInterval {
public:
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float progress) override;
    ActionInterval* getInnerAction() const { return inner_.get(); }

protected:
    bool initWithAction(Ref<ActionInterval> action);
    virtual float ease(float t) const = 0;
    Ref<ActionInterval> inner_;
};

// t^rate.
class EaseIn : public EaseAction {
public:
    static Ref<EaseIn> create(Ref<ActionInterval> action, float rate);
    Ref<Action> clone() const override;

protected:
    float ease(float t) const override;
    float rate_ = 1;
};

// t^(1/rate).
class EaseOut : public EaseAction {
public:
    static Ref<EaseOut> create(Ref<ActionInterval> action, float rate);
    Ref<Action> clone() const override;

protected:
    float ease(float t) const override;
    float rate_ = 1;
};

// EaseIn over the first half, EaseOut over the second.
class EaseInOut : public EaseAction {
public:
    static Ref<EaseInOut> create(Ref<ActionInterval> action, float rate);
    Ref<Action> clone() const override;

protected:
    float ease(float t) const override;
    float rate_ = 1;
};

// Overshoots and settles like a spring; `period` sets the wobble.
class EaseElasticOut : public EaseAction {
public:
    static Ref<EaseElasticOut> create(Ref<ActionInterval> action, float period = 0.3f);
    Ref<Action> clone() const override;

protected:
    float ease(float t) const override;
    float period_ = 0.3f;
};

}  // namespace kf
