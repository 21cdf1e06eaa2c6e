/*
 * Shared start, stop and stepping code for timed actions. Starting binds a target and clears the
 * done flag. After that an instant action spends none of the dt it is given, while an interval
 * takes what its duration still needs, passes the progress to update and returns the rest.
 */
#include "engine/actions/Action.h"

#include <algorithm>

namespace kf {

void Action::startWithTarget(Node* target)
{
    target_ = target;
    done_ = false;
    ++starts_;
}

void Action::stop()
{
    target_ = nullptr;
}

void FiniteTimeAction::setDuration(float d)
{
    duration_ = d > 0 ? d : 0;
    durationTicks_ = toTicks(duration_);
}

Ref<FiniteTimeAction> FiniteTimeAction::cloneFinite() const
{
    return Ref<FiniteTimeAction>(static_cast<FiniteTimeAction*>(clone().get()));
}

Ticks ActionInstant::advance(Ticks dt)
{
    if (!done_ && target_) {
        done_ = true;
        execute();
    }
    return dt;
}

void ActionInterval::startWithTarget(Node* target)
{
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
}

Ticks ActionInterval::advance(Ticks dt)
{
    if (done_ || !target_) return dt;
    const Ticks use = std::min(dt, durationTicks_ - elapsed_);
    elapsed_ += use;
    float progress = 1;
    // With a zero duration this holds on the first step, which ends at progress 1 and skips the
    // division.
    if (elapsed_ >= durationTicks_)
        done_ = true;
    else
        progress = static_cast<float>(static_cast<double>(elapsed_) / static_cast<double>(durationTicks_));
    update(progress);
    return dt - use;
}

Ref<ActionInterval> ActionInterval::cloneInterval() const
{
    return Ref<ActionInterval>(static_cast<ActionInterval*>(clone().get()));
}

}  // namespace kf
