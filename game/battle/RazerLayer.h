#pragma once
// The blade trail of the quick-time event: a transparent layer that keeps
// the finger's path as one point per point of length and draws it as dots,
// thick in the middle and thin at both ends, while the oldest points vanish
// quickly so the trail follows the finger like a sword stroke.
//
// It takes touches at priority 0 without swallowing them, so the battle
// underneath still sees every stroke (and deals the slashes' damage).
#include <deque>

#include "engine/scene/Layer.h"

class RazerLayer : public kf::Layer {
public:
    static kf::Ref<RazerLayer> create();
    bool init() override;

    bool onTouchBegan(kf::Touch* touch) override;
    void onTouchMoved(kf::Touch* touch) override;
    void onTouchEnded(kf::Touch* touch) override;
    void onTouchCancelled(kf::Touch* touch) override;

    void draw(kf::RenderContext& ctx, const kf::Transform& world) override;
    // One frame of the trail: thins it from its old end, then draws it.
    void drawLine(kf::RenderContext& ctx, const kf::Transform& world);

    // The path, oldest first, in game coordinates (origin bottom left).
    std::deque<kf::Vec2> trailPoints;

    // Points dropped from the old end each frame, and the most kept.
    static constexpr size_t kFadePerFrame = 10;
    static constexpr size_t kMaxPoints = 500;
};
