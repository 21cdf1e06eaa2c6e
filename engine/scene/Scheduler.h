#pragma once
// Per-node timers and every-frame updates, owned by the Director.
//
// Timers are keyed by (node, member function). A timer with interval I,
// repeat R and delay D fires R + 1 times (kRepeatForever: until unscheduled):
// first D after scheduling when D > 0, otherwise I after scheduling, then every
// I. It fires at its nominal times: a frame longer than I fires it several
// times, each call getting I as its dt, and the overshoot carries into the next
// period. Interval 0 fires once per frame with the frame's dt.
//
// Frame order: update() callbacks of every scheduled target (in scheduling
// order), then the timers (targets in scheduling order, a target's timers in
// scheduling order).
//
// Changes from inside a callback are safe: unscheduling (the running timer, or
// every timer of a node) only marks, and marked entries are erased by one
// flush before and one after each walk (so removing many nodes costs one
// pass); a timer or update scheduled during the walk (or anywhere inside a
// beginFrame/endFrame bracket) waits for the next frame. The
// target is kept alive while its callback runs, so a node may remove itself.
// Node::~Node drops the node's entries.
#include <vector>

#include "engine/core/Ticks.h"
#include "engine/scene/Node.h"
#include "engine/scene/TargetTable.h"

namespace kf {

class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler();

    // Scheduling a (target, fn) that is already scheduled only changes its
    // interval. `paused`: the target's pause state when it has no entry yet.
    // `thunk` (see Node.h) calls fn as a member of the node's own class; null
    // calls it on the node directly.
    void schedule(Node* target, TimerFn fn, float interval, unsigned repeat, float delay, bool paused,
                  TimerThunk thunk = nullptr);
    void unschedule(Node* target, TimerFn fn);
    bool isScheduled(const Node* target, TimerFn fn) const;

    // Calls target->update(dt) every frame.
    void scheduleUpdate(Node* target, bool paused);
    void unscheduleUpdate(Node* target);
    bool isUpdateScheduled(const Node* target) const;

    // Timers and update of a target.
    void unscheduleAllForTarget(Node* target);
    void unscheduleAll();

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    // Advances every unpaused target.
    void update(Ticks dt);
    // Bracket a whole frame (the Director's action walk and update()): what is
    // scheduled anywhere inside, such as from an action's callback, which runs
    // before the timers, waits for the next frame, so its delay counts from
    // the moment it was scheduled.
    void beginFrame() { ++walking_; }
    void endFrame()
    {
        --walking_;
        flush();
    }
    void update(float dt) { update(toTicks(dt)); }

    // Number of live timers of a target (tests, diagnostics).
    size_t timerCount(const Node* target) const;

private:
    struct Timer {
        TimerFn fn;
        TimerThunk thunk;
        Ticks interval;
        Ticks delay;
        Ticks elapsed = 0;
        unsigned repeat;    // fires left after the next one (kRepeatForever: endless)
        bool pendingDelay;  // the next fire is the delayed first one
        bool removed = false;
        bool fresh;  // scheduled during the current walk: skip until it ends
    };
    struct Target {
        Node* node = nullptr;
        std::vector<Timer> timers;
        bool paused = false;
        bool update = false;
        bool updateFresh = false;
        bool removed = false;  // the whole target is gone
        bool dirty = false;    // has removed timers to flush
        // Most frames fire none of a target's timers, so the walk only adds
        // the frame to `pending` until that reaches `nextDue` (the time left
        // until its first timer is due; 0: look every frame), and hands the
        // timers the whole pending time when it does. Nothing can fire in
        // between, so they fire in the same frames as when stepped each frame.
        Ticks pending = 0;
        Ticks nextDue = 0;
    };

    Target* find(const Node* node) const { return targets_.find(node); }
    Target* findOrAdd(Node* node, bool paused);
    Timer* findTimer(Target* t, TimerFn fn) const;
    // Adds the pending time to the timers and has the next walk look at them
    // (a timer added or changed may be due sooner).
    static void catchUp(Target* t);
    // `dt`: the time owed to the timers (the frames since they last ran);
    // `frame`: this frame's length, the dt of every-frame timers.
    void runTimers(Target& t, Ticks dt, Ticks frame);
    void flush();

    TargetTable<Target> targets_;  // walked in scheduling order
    size_t updateTargets_ = 0;     // targets with update(): the first pass is skipped when none
    int walking_ = 0;
    bool dirty_ = false;
    bool fresh_ = false;
};

}  // namespace kf
