/*
 * Moves a ProgressTimer's percentage linearly between two stored ends, checking the target's type
 * at each update.
 */
#include "engine/ui/ProgressActions.h"

#include "engine/ui/ProgressTimer.h"

namespace kf {

Ref<ProgressFromTo> ProgressFromTo::create(float duration, float from, float to)
{
    Ref<ProgressFromTo> a = adoptRef(new ProgressFromTo());
    a->setDuration(duration);
    a->from_ = from;
    a->to_ = to;
    return a;
}

void ProgressFromTo::update(float t)
{
    if (auto* p = dynamic_cast<ProgressTimer*>(target_)) p->setPercentage(from_ + (to_ - from_) * t);
}

Ref<Action> ProgressFromTo::clone() const { return create(duration_, from_, to_); }

Ref<ProgressTo> ProgressTo::create(float duration, float to)
{
    Ref<ProgressTo> a = adoptRef(new ProgressTo());
    a->setDuration(duration);
    a->to_ = to;
    return a;
}

void ProgressTo::startWithTarget(Node* target)
{
    ProgressFromTo::startWithTarget(target);
    // Replaces the default start of 0 with the timer's current percentage: from 40 to 100, half
    // time gives 70.
    if (auto* p = dynamic_cast<ProgressTimer*>(target)) from_ = p->getPercentage();
}

// Copies no start value, since the clone reads its own when it starts.
Ref<Action> ProgressTo::clone() const { return create(duration_, to_); }

}  // namespace kf
