/*
 * Turns elapsed time into a frame index and hands that frame to the target whenever the index
 * changes. Normal steps go through advance, so update can use the elapsed ticks; a direct update
 * call has its progress mapped to ticks instead. Starting can save the frame the target shows, and
 * stop puts it back.
 */
#include "engine/actions/Animate.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"

namespace kf {

Ref<Animation> Animation::create(std::vector<Ref<Object>> frames, float delayPerFrame, unsigned loops)
{
    Ref<Animation> a = adoptRef(new Animation());
    a->frames_ = std::move(frames);
    a->delay_ = delayPerFrame;
    a->setLoops(loops);
    return a;
}

float Animation::getDuration() const
{
    return delay_ * static_cast<float>(frames_.size()) * static_cast<float>(loops_);
}

Ref<Animate> Animate::create(Ref<Animation> animation)
{
    if (!animation) return nullptr;
    Ref<Animate> r = adoptRef(new Animate());
    r->animation_ = std::move(animation);
    r->setDuration(r->animation_->getDuration());
    // Exact: frames x loops x the delay in ticks.
    r->durationTicks_ = toTicks(r->animation_->getDelayPerUnit()) *
                        static_cast<Ticks>(r->animation_->getFrames().size() * r->animation_->getLoops());
    return r;
}

void Animate::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    original_ = animation_->getRestoreOriginalFrame() ? Ref<Object>(target->getAnimationFrame()) : nullptr;
    // Matches no frame index, so the first update after a start sets its frame again.
    shown_ = -1;
}

void Animate::stop()
{
    // Has to come before the base stop, which clears target_.
    if (target_ && original_) target_->setAnimationFrame(original_.get());
    original_ = nullptr;
    ActionInterval::stop();
}

Ticks Animate::advance(Ticks dt)
{
    stepping_ = true;
    Ticks left = ActionInterval::advance(dt);
    stepping_ = false;
    return left;
}

void Animate::update(float progress)
{
    // From our own step the elapsed ticks are exact; from an ease, map the
    // eased progress back to ticks.
    if (stepping_) {
        showFrameAt(elapsed_);
        return;
    }
    const double p = std::clamp(static_cast<double>(progress), 0.0, 1.0);
    showFrameAt(static_cast<Ticks>(std::llround(p * static_cast<double>(durationTicks_))));
}

void Animate::showFrameAt(Ticks at)
{
    const auto& frames = animation_->getFrames();
    if (frames.empty() || !target_) return;
    const long n = static_cast<long>(frames.size());
    const long total = n * static_cast<long>(animation_->getLoops());
    // Frame k shows from k delays on, so it appears exactly when its turn comes.
    const Ticks per = std::max<Ticks>(1, toTicks(animation_->getDelayPerUnit()));
    // With 4 frames, 2 loops and 10 ticks per frame, tick 55 gives k = 5, shown as frame 5 % 4 =
    // 1. At the full 80 ticks the division gives 8, and the cap holds it at 7, the last frame.
    const long k = std::min<long>(total - 1, static_cast<long>(at / per));
    if (k == shown_) return;
    shown_ = k;
    target_->setAnimationFrame(frames[static_cast<size_t>(k % n)].get());
}

Ref<Action> Animate::clone() const
{
    // The copy shares the Animation but keeps its own progress.
    return create(animation_);
}

}  // namespace kf
