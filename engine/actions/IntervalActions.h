#pragma once
// Actions that change a node over their duration.
#include "engine/actions/Action.h"
#include "engine/core/Geometry.h"

namespace kf {

// Moves to a point. Ends exactly on it.
class MoveTo : public ActionInterval {
public:
    static Ref<MoveTo> create(float duration, Vec2 position);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Ref<Action> clone() const override;

protected:
    Vec2 start_, end_;
};

// Moves by an offset. Other changes to the position made while it runs (a
// second move, a shake) add up instead of being overwritten.
class MoveBy : public ActionInterval {
public:
    static Ref<MoveBy> create(float duration, Vec2 delta);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Ref<Action> clone() const override;

protected:
    Vec2 delta_, start_, previous_;
};

class ScaleTo : public ActionInterval {
public:
    static Ref<ScaleTo> create(float duration, float scale);
    static Ref<ScaleTo> create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Ref<Action> clone() const override;

protected:
    float endX_ = 1, endY_ = 1, startX_ = 1, startY_ = 1;
};

// Multiplies the scale the node has when the action starts.
class ScaleBy : public ScaleTo {
public:
    static Ref<ScaleBy> create(float duration, float factor);
    static Ref<ScaleBy> create(float duration, float factorX, float factorY);
    void startWithTarget(Node* target) override;
    Ref<Action> clone() const override;

protected:
    float byX_ = 1, byY_ = 1;
};

// Rotates to an angle (clockwise degrees) the short way round.
class RotateTo : public ActionInterval {
public:
    static Ref<RotateTo> create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Ref<Action> clone() const override;

protected:
    float end_ = 0, start_ = 0, diff_ = 0;
};

class RotateBy : public ActionInterval {
public:
    static Ref<RotateBy> create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Ref<Action> clone() const override;

protected:
    float by_ = 0, start_ = 0;
};

// Opacity from its value at the start to `opacity`.
class FadeTo : public ActionInterval {
public:
    static Ref<FadeTo> create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Ref<Action> clone() const override;

protected:
    uint8_t end_ = 255, start_ = 255;
};

// Opacity from 0 to 255.
class FadeIn : public ActionInterval {
public:
    static Ref<FadeIn> create(float duration);
    void update(float progress) override;
    Ref<Action> clone() const override;
};

// Opacity from 255 to 0.
class FadeOut : public ActionInterval {
public:
    static Ref<FadeOut> create(float duration);
    void update(float progress) override;
    Ref<Action> clone() const override;
};

class TintTo : public ActionInterval {
public:
    static Ref<TintTo> create(float duration, uint8_t r, uint8_t g, uint8_t b);
    static Ref<TintTo> create(float duration, Color3B color)
    {
        return create(duration, color.r, color.g, color.b);
    }
    void startWithTarget(Node* target) override;
    void update(float progress) override;
    Ref<Action> clone() const override;

protected:
    Color3B end_, start_;
};

// Toggles visibility `times` times over the duration; the visibility at the
// start is restored when it stops.
class Blink : public ActionInterval {
public:
    static Ref<Blink> create(float duration, unsigned times);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float progress) override;
    Ref<Action> clone() const override;

protected:
    unsigned times_ = 1;
    bool originalVisible_ = true;
};

// Waits.
class DelayTime : public ActionInterval {
public:
    static Ref<DelayTime> create(float duration);
    void update(float) override {}
    Ref<Action> clone() const override;
};

// Jitters the node's position by up to `amplitude` points in x and y around
// where it stood at the start, and puts it back there when it stops. The
// jitter has its own generator: it never draws from lrand48.
class Shake : public ActionInterval {
public:
    static Ref<Shake> create(float duration, float amplitude);
    // The grid shake's parameters: the whole node stands in for every cell of
    // the grid, so the grid size and depth flag do not change the motion.
    static Ref<Shake> create(float duration, Size grid, float amplitude, bool shakeDepth = false)
    {
        (void)grid;
        (void)shakeDepth;
        return create(duration, amplitude);
    }
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float progress) override;
    Ref<Action> clone() const override;

protected:
    float amplitude_ = 0;
    Vec2 origin_;
    bool restored_ = false;
};

}  // namespace kf
