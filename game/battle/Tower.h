#pragma once
// The big tower in front of the castle. Kind 1 (orb) throws a chain bolt,
// kind 2 (crossbow) a fan of arrows. The shot loop is a chain of timed
// actions on the tower's own sprites: fire() starts a cycle of 2t seconds
// (t = 0.5 / (1 + attack speed / 100)), fire2() shoots in its middle and
// fire3() ends it; the loop runs while a finger is on the field or automatic
// fire is on.
#include <vector>

#include "engine/render/Sprite.h"
#include "engine/scene/Node.h"

class WarLayer;

class Tower : public kf::Node {
public:
    static kf::Ref<Tower> create(WarLayer* layer);
    using kf::Node::init;
    bool init(WarLayer* layer);

    void fire();
    void fire2();
    void fire3();

    // Rotation of each arrow of a crossbow row of n, radians counter-clockwise:
    // up to 5 as tabled (0.12 apart, centred); more than 5 spread evenly over
    // the same +0.24..-0.24; none for n <= 0.
    static std::vector<float> fanAngles(int n);

    int kind = 0;
    WarLayer* layer = nullptr;
    kf::Sprite* sprite = nullptr;  // the body, child of the layer
    kf::Size winSize;
    int towerRow = 0;
    kf::Sprite* lightBall = nullptr;
    kf::Sprite* upperArm = nullptr;
    kf::Sprite* lowerArm = nullptr;
    kf::Sprite* bowString = nullptr;
    bool busy = false;
    kf::Vec2 aimPoint;

    // Action tag of the automatic-fire poll on the tower.
    static constexpr int kPollTag = 21;

private:
    float shotHalfCycle() const;
};
