#pragma once
// Timed actions: things a node does over time (move, fade, a sequence of
// steps ...). An action runs on one node at a time; Node::runAction hands it
// to the ActionManager, which keeps it alive while it runs and steps it every
// frame.
//
// Time is counted in ticks (engine/core/Ticks.h) and every action consumes the
// frame's dt and hands back what it did not use once it finishes. A sequence
// passes that remainder to its next step and a repeat to its next round, so a
// 0.1 s + 0.2 s sequence ends after exactly 0.3 s whatever the frame length.
//
// Lifetime: the target is a raw pointer, valid from startWithTarget to stop.
// The ActionManager keeps the target alive while it steps it and Node's
// destructor stops its actions, so an action never sees a dead target. An
// action may stop itself or remove its node from inside its own step (a
// callback, RemoveSelf); composite actions check after each child whether they
// were stopped and return at once.
#include "engine/core/Object.h"
#include "engine/core/Ticks.h"

namespace kf {

class Node;

class Action : public Object {
public:
    // Binds to a node and resets to the start.
    virtual void startWithTarget(Node* target);
    // Ends the action where it is (actions that change state only while
    // running, such as blink or shake, restore it here). Unbinds the target.
    virtual void stop();
    // True once the action has run its course (a repeat-forever never has).
    // A plain flag, not a virtual call: composites and the ActionManager ask
    // it after every step.
    bool isDone() const { return done_; }
    // Advances by dt; returns the part of dt left over once the action is
    // done (0 while it runs on).
    virtual Ticks advance(Ticks dt) = 0;
    void step(float dt) { advance(toTicks(dt)); }
    // A fresh, unstarted copy (runAction uses one when the action already runs
    // on another node).
    virtual Ref<Action> clone() const = 0;

    Node* getTarget() const { return target_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // Counts startWithTarget calls. A composite compares it around a child's
    // step to notice that it was stopped or restarted from inside that step.
    unsigned getStartCount() const { return starts_; }
    // The part a composite steps at present (null for simple actions). The
    // ActionManager reads it to fetch a node's action tree into the cache
    // before the walk reaches that node.
    Action* getActivePart() const { return active_; }

protected:
    Node* target_ = nullptr;
    Action* active_ = nullptr;  // owned by the composite itself
    int tag_ = -1;
    unsigned starts_ = 0;
    bool done_ = false;
};

// An action with a known length.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return duration_; }
    Ticks getDurationTicks() const { return durationTicks_; }
    Ref<FiniteTimeAction> cloneFinite() const;

protected:
    void setDuration(float d);
    float duration_ = 0;
    Ticks durationTicks_ = 0;
};

// Happens at once, on the first step after it starts.
class ActionInstant : public FiniteTimeAction {
public:
    Ticks advance(Ticks dt) override;

protected:
    // The action's effect; target_ is set.
    virtual void execute() = 0;
};

// Runs over its duration. Simple actions implement update(progress); the
// progress runs from 0 to 1 (eases may overshoot either end).
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    Ticks advance(Ticks dt) override;
    // Sets the state at `progress` of the duration.
    virtual void update(float progress) = 0;
    Ticks getElapsedTicks() const { return elapsed_; }
    Ref<ActionInterval> cloneInterval() const;

protected:
    Ticks elapsed_ = 0;
};

}  // namespace kf
