/*
 * Drives a node's position, scale, rotation, opacity, colour or visibility from a progress value.
 * Actions that depend on the node's state record it in startWithTarget, after the base class call,
 * and update works from that record and the progress, so rounding does not build up from frame to
 * frame. Blink and Shake also put the node back in stop. A clone is built from the creation
 * parameters alone and records its own starting state when it is started.
 */
#include "engine/actions/IntervalActions.h"

#include <cmath>

#include "engine/scene/Node.h"

namespace kf {

namespace {

// Exactly b at the end (a + (b - a) * 1 may round off); eases may pass 1.
float lerp(float a, float b, float t)
{
    return t == 1 ? b : a + (b - a) * t;
}

// Clamps before the conversion, since an overshooting ease can leave the byte range: 0 to 255 at t
// = 1.2 gives 306, which becomes 255. Rounding to nearest turns 127.5 into 128 instead of cutting
// it to 127.
uint8_t lerpByte(uint8_t a, uint8_t b, float t)
{
    float v = lerp(a, b, t);
    v = std::fmin(255.f, std::fmax(0.f, v));
    return static_cast<uint8_t>(std::lround(v));
}

// xorshift32: visual jitter only, independent of the game's lrand48 stream.
uint32_t g_jitterState = 0x9e3779b9u;
float jitter()  // uniform in [-1, 1]
{
    // The shifts turn a nonzero state into another nonzero one, but zero would stay zero, so the
    // starting value must not be zero. All shakes draw from this one state.
    uint32_t x = g_jitterState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    g_jitterState = x;
    // The divisor is half the 32-bit range, so the quotient runs from 0 to 2 before 1 is taken
    // off.
    return static_cast<float>(x) / 2147483647.5f - 1.0f;
}

}  // namespace

Ref<MoveTo> MoveTo::create(float duration, Vec2 position)
{
    Ref<MoveTo> r = adoptRef(new MoveTo());
    r->setDuration(duration);
    r->end_ = position;
    return r;
}
void MoveTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}
void MoveTo::update(float t)
{
    // Sets the stored end point itself, as start_ + (end_ - start_) can round to a slightly
    // different one.
    if (t == 1) {
        target_->setPosition(end_);
        return;
    }
    target_->setPosition(start_ + (end_ - start_) * t);
}
Ref<Action> MoveTo::clone() const
{
    return create(duration_, end_);
}

Ref<MoveBy> MoveBy::create(float duration, Vec2 delta)
{
    Ref<MoveBy> r = adoptRef(new MoveBy());
    r->setDuration(duration);
    r->delta_ = delta;
    return r;
}
void MoveBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Both begin at the same point, so the first update sees no outside move unless there was one.
    start_ = previous_ = target->getPosition();
}
void MoveBy::update(float t)
{
    // Finds where this move alone would put the node, then adds what others did. With start 0 and
    // delta 10, t = 0.5 sets 5; if something then moves the node to 8, t = 0.6 wants 6, finds an
    // offset of 3 and sets 9.
    Vec2 want = t == 1 ? start_ + delta_ : start_ + delta_ * t;
    Vec2 now = target_->getPosition();
    // Someone else moved the node since our last step: keep their offset.
    if (!(now == previous_)) {
        Vec2 offset = now - previous_;
        // Shifting the start as well carries the offset into later frames; correcting only this
        // frame's position would lose it on the next.
        start_ += offset;
        want += offset;
    }
    target_->setPosition(want);
    // Has to be the very value just set, because the next update compares it exactly with the
    // node's position.
    previous_ = want;
}
Ref<Action> MoveBy::clone() const
{
    return create(duration_, delta_);
}

Ref<ScaleTo> ScaleTo::create(float duration, float scale)
{
    return create(duration, scale, scale);
}
Ref<ScaleTo> ScaleTo::create(float duration, float sx, float sy)
{
    Ref<ScaleTo> r = adoptRef(new ScaleTo());
    r->setDuration(duration);
    r->endX_ = sx;
    r->endY_ = sy;
    return r;
}
void ScaleTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}
void ScaleTo::update(float t)
{
    target_->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t));
}
Ref<Action> ScaleTo::clone() const
{
    return create(duration_, endX_, endY_);
}

Ref<ScaleBy> ScaleBy::create(float duration, float factor)
{
    return create(duration, factor, factor);
}
Ref<ScaleBy> ScaleBy::create(float duration, float fx, float fy)
{
    Ref<ScaleBy> r = adoptRef(new ScaleBy());
    r->setDuration(duration);
    r->byX_ = fx;
    r->byY_ = fy;
    return r;
}
void ScaleBy::startWithTarget(Node* target)
{
    // Runs first because it records the starting scale that the end values are computed from. A
    // node at scale 2 with factor 1.5 ends at 3, and starting the action again from there ends at
    // 4.5.
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * byX_;
    endY_ = startY_ * byY_;
}
Ref<Action> ScaleBy::clone() const
{
    // Passes on the factors, not the end scales, which belong to this run's starting scale.
    return create(duration_, byX_, byY_);
}

Ref<RotateTo> RotateTo::create(float duration, float degrees)
{
    Ref<RotateTo> r = adoptRef(new RotateTo());
    r->setDuration(duration);
    r->end_ = degrees;
    return r;
}
void RotateTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Both angles are cut to less than a full turn before they are compared. From 350 to 10 the
    // difference is -340, which becomes 20, so the node turns on from 350 to 370 instead of almost
    // all the way back.
    start_ = std::fmod(target->getRotation(), 360.f);
    diff_ = std::fmod(end_, 360.f) - start_;
    if (diff_ > 180) diff_ -= 360;
    if (diff_ < -180) diff_ += 360;
}
void RotateTo::update(float t)
{
    target_->setRotation(start_ + diff_ * t);
}
Ref<Action> RotateTo::clone() const
{
    return create(duration_, end_);
}

Ref<RotateBy> RotateBy::create(float duration, float degrees)
{
    Ref<RotateBy> r = adoptRef(new RotateBy());
    r->setDuration(duration);
    r->by_ = degrees;
    return r;
}
void RotateBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Kept as it is, without cutting off full turns, and by_ is not reduced either: 720 degrees
    // makes two whole turns.
    start_ = target->getRotation();
}
void RotateBy::update(float t)
{
    target_->setRotation(start_ + by_ * t);
}
Ref<Action> RotateBy::clone() const
{
    return create(duration_, by_);
}

Ref<FadeTo> FadeTo::create(float duration, uint8_t opacity)
{
    Ref<FadeTo> r = adoptRef(new FadeTo());
    r->setDuration(duration);
    r->end_ = opacity;
    return r;
}
void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->getOpacity();
}
void FadeTo::update(float t)
{
    target_->setOpacity(lerpByte(start_, end_, t));
}
Ref<Action> FadeTo::clone() const
{
    return create(duration_, end_);
}

Ref<FadeIn> FadeIn::create(float duration)
{
    Ref<FadeIn> r = adoptRef(new FadeIn());
    r->setDuration(duration);
    return r;
}
void FadeIn::update(float t)
{
    // Starts from 0 whatever opacity the node had, so no starting value is recorded.
    target_->setOpacity(lerpByte(0, 255, t));
}
Ref<Action> FadeIn::clone() const
{
    return create(duration_);
}

Ref<FadeOut> FadeOut::create(float duration)
{
    Ref<FadeOut> r = adoptRef(new FadeOut());
    r->setDuration(duration);
    return r;
}
void FadeOut::update(float t)
{
    target_->setOpacity(lerpByte(255, 0, t));
}
Ref<Action> FadeOut::clone() const
{
    return create(duration_);
}

Ref<TintTo> TintTo::create(float duration, uint8_t r, uint8_t g, uint8_t b)
{
    Ref<TintTo> a = adoptRef(new TintTo());
    a->setDuration(duration);
    a->end_ = {r, g, b};
    return a;
}
void TintTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    start_ = target->getColor();
}
void TintTo::update(float t)
{
    target_->setColor(
        {lerpByte(start_.r, end_.r, t), lerpByte(start_.g, end_.g, t), lerpByte(start_.b, end_.b, t)});
}
Ref<Action> TintTo::clone() const
{
    return create(duration_, end_);
}

Ref<Blink> Blink::create(float duration, unsigned times)
{
    Ref<Blink> r = adoptRef(new Blink());
    r->setDuration(duration);
    r->times_ = times;
    return r;
}
void Blink::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    originalVisible_ = target->isVisible();
}
void Blink::stop()
{
    // Comes before the base class stop, while target_ is still at hand.
    if (target_) target_->setVisible(originalVisible_);
    ActionInterval::stop();
}
void Blink::update(float t)
{
    // Guards the division below; with zero blinks the visibility is left alone.
    if (times_ == 0) return;
    const float slice = 1.0f / static_cast<float>(times_);
    const float m = std::fmod(t, slice);
    // Each slice hides the node in its first half and shows it in the second. With two blinks a
    // slice is 0.5 long: t = 0.1 hides, 0.3 shows, 0.6 hides again. At t = 1 the remainder here is
    // 0, so the node is hidden until stop restores it.
    target_->setVisible(m > slice / 2);
}
Ref<Action> Blink::clone() const
{
    return create(duration_, times_);
}

Ref<DelayTime> DelayTime::create(float duration)
{
    Ref<DelayTime> r = adoptRef(new DelayTime());
    r->setDuration(duration);
    return r;
}
Ref<Action> DelayTime::clone() const
{
    return create(duration_);
}

Ref<Shake> Shake::create(float duration, float amplitude)
{
    Ref<Shake> r = adoptRef(new Shake());
    r->setDuration(duration);
    r->amplitude_ = amplitude;
    return r;
}
void Shake::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    origin_ = target->getPosition();
    // Cleared on each start, so that a second run is also undone by stop.
    restored_ = false;
}
void Shake::stop()
{
    // Needed when the shake is cut short. After a full run update has already put the node back,
    // and a position set since then must not be overwritten.
    if (target_ && !restored_) target_->setPosition(origin_);
    restored_ = true;
    ActionInterval::stop();
}
void Shake::update(float t)
{
    if (t >= 1) {
        target_->setPosition(origin_);
        restored_ = true;
        return;
    }
    // Offsets from the recorded origin, not the current position, so the jitter cannot wander off.
    target_->setPosition(origin_ + Vec2(jitter() * amplitude_, jitter() * amplitude_));
}
Ref<Action> Shake::clone() const
{
    return create(duration_, amplitude_);
}

}  // namespace kf
