#pragma once
// Frame animation: shows a list of frames, each for the same delay. The
// frames are whatever the target displays (sprite frames for sprites); the
// action only calls Node::setAnimationFrame.
#include <vector>

#include "engine/actions/Action.h"

namespace kf {

class Animation : public Object {
public:
    // `loops` rounds through the frames (at least 1).
    static Ref<Animation> create(std::vector<Ref<Object>> frames, float delayPerFrame, unsigned loops = 1);
    void addFrame(Ref<Object> frame) { frames_.push_back(std::move(frame)); }
    const std::vector<Ref<Object>>& getFrames() const { return frames_; }
    float getDelayPerUnit() const { return delay_; }
    void setDelayPerUnit(float d) { delay_ = d; }
    unsigned getLoops() const { return loops_; }
    void setLoops(unsigned n) { loops_ = n ? n : 1; }
    // Put back the frame shown before the animation when it stops.
    void setRestoreOriginalFrame(bool r) { restore_ = r; }
    bool getRestoreOriginalFrame() const { return restore_; }
    float getDuration() const;

private:
    std::vector<Ref<Object>> frames_;
    float delay_ = 0;
    unsigned loops_ = 1;
    bool restore_ = false;
};

class Animate : public ActionInterval {
public:
    // Null when the animation is null.
    static Ref<Animate> create(Ref<Animation> animation);
    void startWithTarget(Node* target) override;
    void stop() override;
    Ticks advance(Ticks dt) override;
    void update(float progress) override;
    Ref<Action> clone() const override;
    Animation* getAnimation() const { return animation_.get(); }

private:
    void showFrameAt(Ticks at);
    bool stepping_ = false;
    Ref<Animation> animation_;
    Ref<Object> original_;
    long shown_ = -1;
};

}  // namespace kf
