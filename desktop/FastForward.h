#pragma once
// Fast-forward (the F key): a battle runs at 1x, 2x or 3x by taking two or
// three of the game's fixed 1/60 s steps for each frame shown, never longer
// steps, so it goes exactly as at 1x, only sooner. Only battles run faster;
// elsewhere every frame is one step, and the chosen speed waits for the next
// battle. Above 1x a badge ("2x") shows the speed in the top right corner,
// below the battle's timer bar.
#include "engine/scene/Layer.h"

class FastForward {
public:
    static constexpr int kFastest = 3;

    // The scene is a campaign battle.
    static bool isBattle(kf::Scene* scene);

    // The next speed (1x, 2x, 3x, 1x ...) when `running` is a battle; false,
    // and nothing changes, otherwise.
    bool cycle(kf::Scene* running);
    // The steps to take for the next frame on `running`: the speed in a
    // battle, else 1. Puts the badge on the scene or takes it off.
    int stepsFor(kf::Scene* running);
    int speed() const { return speed_; }

private:
    void showBadge(kf::Scene* scene);
    void hideBadge();

    int speed_ = 1;
    kf::Ref<kf::Node> badge_;
    kf::WeakRef<kf::Scene> badgeOn_;
};
