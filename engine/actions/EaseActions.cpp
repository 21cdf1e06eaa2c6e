/*
 * Wraps an interval action and bends its progress. Each progress value enters update, passes
 * through the subclass's ease curve and goes on to the inner action's update, so the inner action
 * sees only the reshaped progress. The wrapper takes its duration from the inner action and starts
 * and stops it along with itself. Each create gives null when there is no action to wrap, and
 * clone wraps a copy of the inner action with the same curve setting.
 */
#include "engine/actions/EaseActions.h"

#include <cmath>
#include <numbers>

namespace kf {

bool EaseAction::initWithAction(Ref<ActionInterval> action)
{
    if (!action) return false;
    inner_ = std::move(action);
    active_ = inner_.get();
    setDuration(inner_->getDuration());
    // Set after setDuration, so the tick count equals the inner action's whatever the seconds
    // convert to.
    durationTicks_ = inner_->getDurationTicks();
    return true;
}

void EaseAction::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void EaseAction::stop()
{
    // An inner action without a target is not running, so its stop is skipped.
    if (inner_->getTarget()) inner_->stop();
    ActionInterval::stop();
}

void EaseAction::update(float progress)
{
    // The end bypasses the curve, because pow or sin may land just off 1 while an inner action
    // such as MoveTo tests for exactly 1 to reach its end value.
    inner_->update(progress >= 1 ? 1.0f : ease(progress));
}

Ref<EaseIn> EaseIn::create(Ref<ActionInterval> action, float rate)
{
    Ref<EaseIn> e = adoptRef(new EaseIn());
    if (!e->initWithAction(std::move(action))) return nullptr;
    e->rate_ = rate;
    return e;
}
float EaseIn::ease(float t) const
{
    return std::pow(t, rate_);
}
Ref<Action> EaseIn::clone() const
{
    return create(inner_->cloneInterval(), rate_);
}

Ref<EaseOut> EaseOut::create(Ref<ActionInterval> action, float rate)
{
    Ref<EaseOut> e = adoptRef(new EaseOut());
    if (!e->initWithAction(std::move(action))) return nullptr;
    e->rate_ = rate;
    return e;
}
float EaseOut::ease(float t) const
{
    // The root makes a fast start: with rate 2, t = 0.25 already gives 0.5.
    return std::pow(t, 1 / rate_);
}
Ref<Action> EaseOut::clone() const
{
    return create(inner_->cloneInterval(), rate_);
}

Ref<EaseInOut> EaseInOut::create(Ref<ActionInterval> action, float rate)
{
    Ref<EaseInOut> e = adoptRef(new EaseInOut());
    if (!e->initWithAction(std::move(action))) return nullptr;
    e->rate_ = rate;
    return e;
}
float EaseInOut::ease(float t) const
{
    // Doubling t gives each half its own 0 to 1 run, and both formulas meet at 0.5. With rate 2, t
    // = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    t *= 2;
    if (t < 1) return 0.5f * std::pow(t, rate_);
    return 1.0f - 0.5f * std::pow(2 - t, rate_);
}
Ref<Action> EaseInOut::clone() const
{
    return create(inner_->cloneInterval(), rate_);
}

Ref<EaseElasticOut> EaseElasticOut::create(Ref<ActionInterval> action, float period)
{
    Ref<EaseElasticOut> e = adoptRef(new EaseElasticOut());
    if (!e->initWithAction(std::move(action))) return nullptr;
    // ease divides by the period, so zero or less falls back to the default.
    e->period_ = period > 0 ? period : 0.3f;
    return e;
}
float EaseElasticOut::ease(float t) const
{
    if (t <= 0 || t >= 1) return t;
    const float s = period_ / 4;
    const float twoPi = 2 * std::numbers::pi_v<float>;
    // The quarter-period shift makes the sine -1 at t = 0, so the curve starts at 0, and the power
    // of two damps the swing. With period 0.3, t = 0.15 gives about 1.35, well past the end value.
    return std::pow(2.0f, -10 * t) * std::sin((t - s) * twoPi / period_) + 1;
}
Ref<Action> EaseElasticOut::clone() const
{
    return create(inner_->cloneInterval(), period_);
}

}  // namespace kf
