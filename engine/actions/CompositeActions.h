#pragma once
// Actions made of actions: one after another, side by side, repeated.
#include <vector>

#include "engine/actions/Action.h"

namespace kf {

// An interval action made of other actions: it steps its parts itself, and
// an ease driving it by progress moves it forward to the tick that progress
// stands for.
class CompositeInterval : public ActionInterval {
public:
    void update(float progress) override;
};

// Runs its steps one after another. A step that ends inside a frame hands the
// rest of that frame to the next step; each finished step is stopped before
// the next one starts. The current step is kept as the active part, so a frame
// reaches it without going through the list.
class Sequence : public CompositeInterval {
public:
    static Ref<Sequence> create(std::vector<Ref<FiniteTimeAction>> steps);
    template <class... A>
    static Ref<Sequence> create(Ref<A>... steps)
    {
        return create(std::vector<Ref<FiniteTimeAction>>{Ref<FiniteTimeAction>(std::move(steps))...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    Ticks advance(Ticks dt) override;
    Ref<Action> clone() const override;

private:
    std::vector<Ref<FiniteTimeAction>> steps_;
    size_t current_ = 0;
    bool stepRunning_ = false;
};

// Runs its parts side by side; lasts as long as the longest.
class Spawn : public CompositeInterval {
public:
    static Ref<Spawn> create(std::vector<Ref<FiniteTimeAction>> parts);
    template <class... A>
    static Ref<Spawn> create(Ref<A>... parts)
    {
        return create(std::vector<Ref<FiniteTimeAction>>{Ref<FiniteTimeAction>(std::move(parts))...});
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    Ticks advance(Ticks dt) override;
    Ref<Action> clone() const override;

private:
    std::vector<Ref<FiniteTimeAction>> parts_;
    std::vector<bool> running_;
};

// Runs an action `times` times; each round starts where the last one ended
// within the frame.
class Repeat : public CompositeInterval {
public:
    static Ref<Repeat> create(Ref<FiniteTimeAction> action, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    Ticks advance(Ticks dt) override;
    Ref<Action> clone() const override;

private:
    Ref<FiniteTimeAction> inner_;
    unsigned times_ = 1, done_rounds_ = 0;
    bool innerRunning_ = false;
};

// Runs an action again and again until stopped. An action of zero length runs
// once per frame.
class RepeatForever : public Action {
public:
    static Ref<RepeatForever> create(Ref<FiniteTimeAction> action);
    void startWithTarget(Node* target) override;
    void stop() override;
    Ticks advance(Ticks dt) override;
    Ref<Action> clone() const override;
    FiniteTimeAction* getInnerAction() const { return inner_.get(); }

private:
    Ref<FiniteTimeAction> inner_;
};

}  // namespace kf
