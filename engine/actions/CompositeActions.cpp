/*
 * Builds actions out of other actions: one after another, side by side, or the same one again and
 * again. A composite starts its children on its own target, passes dt down through their advance
 * and stops a child once it reports done. Children can call back into the composite, so after
 * advancing or stopping one, the loops check target_ and compare starts_ with the value saved on
 * entry. Cloning a composite clones its children too, since a child holds the state of one run.
 */
#include "engine/actions/CompositeActions.h"

#include <algorithm>
#include <cmath>

namespace kf {

namespace {

// Used by the create functions, so the loops over children can call each one without a null check.
std::vector<Ref<FiniteTimeAction>> withoutNulls(std::vector<Ref<FiniteTimeAction>> v)
{
    std::erase_if(v, [](const Ref<FiniteTimeAction>& a) { return !a; });
    return v;
}

std::vector<Ref<FiniteTimeAction>> cloneAll(const std::vector<Ref<FiniteTimeAction>>& v)
{
    std::vector<Ref<FiniteTimeAction>> out;
    out.reserve(v.size());
    for (auto& a : v) out.push_back(a->cloneFinite());
    return out;
}

}  // namespace

void CompositeInterval::update(float progress)
{
    const double p = std::clamp(static_cast<double>(progress), 0.0, 1.0);
    const Ticks want = static_cast<Ticks>(std::llround(p * static_cast<double>(durationTicks_)));
    if (want > elapsed_) advance(want - elapsed_);
}

// Sequence ------------------------------------------------------------------

Ref<Sequence> Sequence::create(std::vector<Ref<FiniteTimeAction>> steps)
{
    Ref<Sequence> r = adoptRef(new Sequence());
    r->steps_ = withoutNulls(std::move(steps));
    Ticks total = 0;
    float seconds = 0;
    for (auto& s : r->steps_) {
        total += s->getDurationTicks();
        seconds += s->getDuration();
    }
    r->setDuration(seconds);
    r->durationTicks_ = total;  // exact sum, not the rounded float sum
    return r;
}

void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    current_ = 0;
    stepRunning_ = false;
    active_ = steps_.empty() ? nullptr : steps_[0].get();
    if (active_) {
        active_->startWithTarget(target);
        stepRunning_ = true;
    }
}

void Sequence::stop()
{
    // The flag is false once a step has finished and been stopped, which keeps that step from
    // being stopped a second time here.
    if (stepRunning_ && active_) active_->stop();
    stepRunning_ = false;
    ActionInterval::stop();
}

// One large dt can finish several steps. With intervals of 10 and 20 ticks and a dt of 35, the
// first hands back 25 and the second 5, so elapsed_ grows by 30 and the caller gets 5. An empty
// sequence is done on its first call and returns all of dt.
Ticks Sequence::advance(Ticks dt)
{
    if (done_ || !target_) return dt;
    const unsigned run = starts_;
    const Ticks given = dt;
    while (current_ < steps_.size()) {
        // active_ is steps_[current_] (set when the step started).
        FiniteTimeAction* step = static_cast<FiniteTimeAction*>(active_);
        const Ticks left = step->advance(dt);
        // After a stop target_ is null, and after a restart current_ and active_ belong to the new
        // run, so this call must not touch them.
        if (starts_ != run || !target_) return 0;  // stopped or restarted from inside
        if (!step->isDone()) {
            elapsed_ += given;
            return 0;
        }
        step->stop();
        stepRunning_ = false;
        if (starts_ != run || !target_) return 0;
        dt = left;
        if (++current_ < steps_.size()) {
            active_ = steps_[current_].get();
            active_->startWithTarget(target_);
            stepRunning_ = true;
        }
    }
    done_ = true;
    elapsed_ += given - dt;
    return dt;
}

Ref<Action> Sequence::clone() const
{
    return create(cloneAll(steps_));
}

// Spawn ---------------------------------------------------------------------

Ref<Spawn> Spawn::create(std::vector<Ref<FiniteTimeAction>> parts)
{
    Ref<Spawn> r = adoptRef(new Spawn());
    r->parts_ = withoutNulls(std::move(parts));
    Ticks longest = 0;
    float seconds = 0;
    for (auto& p : r->parts_) {
        longest = std::max(longest, p->getDurationTicks());
        seconds = std::max(seconds, p->getDuration());
    }
    r->setDuration(seconds);
    r->durationTicks_ = longest;
    r->running_.assign(r->parts_.size(), false);
    r->active_ = r->parts_.empty() ? nullptr : r->parts_[0].get();
    return r;
}

void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    for (size_t i = 0; i < parts_.size(); ++i) {
        parts_[i]->startWithTarget(target);
        running_[i] = true;
    }
}

void Spawn::stop()
{
    for (size_t i = 0; i < parts_.size(); ++i)
        if (running_[i]) {
            // Cleared before the call, so that a stop coming back in from the part does not stop
            // it twice.
            running_[i] = false;
            parts_[i]->stop();
        }
    ActionInterval::stop();
}

Ticks Spawn::advance(Ticks dt)
{
    if (done_ || !target_) return dt;
    const unsigned run = starts_;
    // Every running part gets the same share. With intervals of 10 and 30 ticks and a dt of 50,
    // use is 30: the shorter part's leftover is dropped and the caller gets 20. If all parts have
    // zero length, use is 0, but they are still advanced once before the spawn is done.
    const Ticks use = std::min(dt, durationTicks_ - elapsed_);
    elapsed_ += use;
    for (size_t i = 0; i < parts_.size(); ++i) {
        if (!running_[i]) continue;
        parts_[i]->advance(use);
        if (starts_ != run || !target_) return 0;
        if (parts_[i]->isDone()) {
            running_[i] = false;
            parts_[i]->stop();
            if (starts_ != run || !target_) return 0;
        }
    }
    if (elapsed_ >= durationTicks_) done_ = true;
    return dt - use;
}

Ref<Action> Spawn::clone() const
{
    return create(cloneAll(parts_));
}

// Repeat --------------------------------------------------------------------

Ref<Repeat> Repeat::create(Ref<FiniteTimeAction> action, unsigned times)
{
    Ref<Repeat> r = adoptRef(new Repeat());
    r->inner_ = std::move(action);
    r->active_ = r->inner_.get();
    // Without an inner action there are no rounds, so start, stop and advance never reach the null
    // pointer.
    r->times_ = r->inner_ ? times : 0;
    if (r->inner_) {
        r->setDuration(r->inner_->getDuration() * static_cast<float>(times));
        r->durationTicks_ = r->inner_->getDurationTicks() * static_cast<Ticks>(times);
    }
    return r;
}

void Repeat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    done_rounds_ = 0;
    innerRunning_ = false;
    if (times_ > 0) {
        inner_->startWithTarget(target);
        innerRunning_ = true;
    }
}

void Repeat::stop()
{
    if (innerRunning_) inner_->stop();
    innerRunning_ = false;
    ActionInterval::stop();
}

// Leftover time flows into the next round. With an inner interval of 10 ticks, 3 rounds and a dt
// of 25, two rounds finish, the third gets 5 ticks and the call returns 0.
Ticks Repeat::advance(Ticks dt)
{
    if (done_ || !target_) return dt;
    const unsigned run = starts_;
    const Ticks given = dt;
    while (done_rounds_ < times_) {
        const Ticks left = inner_->advance(dt);
        if (starts_ != run || !target_) return 0;
        if (!inner_->isDone()) {
            elapsed_ += given;
            return 0;
        }
        inner_->stop();
        innerRunning_ = false;
        if (starts_ != run || !target_) return 0;
        dt = left;
        if (++done_rounds_ < times_) {
            inner_->startWithTarget(target_);
            innerRunning_ = true;
        }
    }
    done_ = true;
    elapsed_ += given - dt;
    return dt;
}

Ref<Action> Repeat::clone() const
{
    return create(inner_ ? inner_->cloneFinite() : nullptr, times_);
}

// RepeatForever -------------------------------------------------------------

Ref<RepeatForever> RepeatForever::create(Ref<FiniteTimeAction> action)
{
    Ref<RepeatForever> r = adoptRef(new RepeatForever());
    r->inner_ = std::move(action);
    r->active_ = r->inner_.get();
    return r;
}

void RepeatForever::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    if (inner_) inner_->startWithTarget(target);
}

void RepeatForever::stop()
{
    // There is no running flag here; the inner action's bound target shows that it was started and
    // not yet stopped.
    if (inner_ && inner_->getTarget()) inner_->stop();
    Action::stop();
}

// Does not set done_ and has no time to hand back, so each path returns 0.
Ticks RepeatForever::advance(Ticks dt)
{
    if (!inner_ || !target_) return 0;
    const unsigned run = starts_;
    for (;;) {
        const Ticks left = inner_->advance(dt);
        if (starts_ != run || !target_) return 0;
        if (!inner_->isDone()) return 0;
        inner_->stop();
        if (starts_ != run || !target_) return 0;
        // Restarted before the length check, so a zero-length action runs once per call and is
        // ready for the next.
        inner_->startWithTarget(target_);
        // A round of zero length would never use up the frame.
        if (inner_->getDurationTicks() == 0) return 0;
        dt = left;
    }
}

Ref<Action> RepeatForever::clone() const
{
    return create(inner_ ? inner_->cloneFinite() : nullptr);
}

}  // namespace kf
