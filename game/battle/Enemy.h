#pragma once
// One monster: a skeletal armature that walks from the right edge to its
// stopping point and then strikes the castle until it dies. All damage goes
// through UnderAttack (damage kinds: 0 fire spell, 1 ice spell, 2 lightning
// spell, 3 bullet, 4 burn tick, 5 thorns, 6 poison tick, 7 hero skill).
//
// Ownership: the battle layer's `monsters` array holds the only strong
// reference; removeSelf takes the monster out of it. The armature is a child
// of the layer's `armatureBatch`. Every action callback and every effect
// sprite's follower targets the monster weakly, so nothing runs on a monster
// that has gone. The status effects (poison, slow, burn, freeze, stun, the
// light columns) are in EnemyEffects.cpp.
#include "engine/core/Geometry.h"
#include "engine/core/Object.h"
#include "engine/media/Armature.h"
#include "engine/render/Sprite.h"

class WarLayer;

class Enemy : public kf::Object {
public:
    // Action tags on the armature.
    static constexpr int kWalkTag = 11;
    static constexpr int kBurnTag = 12;
    static constexpr int kAttackDelayTag = 13;
    static constexpr int kPoisonTag = 14;
    static constexpr int kFlashTag = 150;
    // On the stun sprite.
    static constexpr int kStunTag = 15;
    // speedFactor never falls below this (slow and stun together): it
    // divides walking and attack-delay durations.
    static constexpr float kMinSpeedFactor = 0.1f;

    // Already appended to the layer's `monsters`; null when the armature
    // "enemy<kind+1>" is not loaded (logged).
    static kf::Ref<Enemy> create(WarLayer* layer, int kind, int hp, float x, float y, float targetX, int speed,
                                 int attack, int boss);
    bool init(WarLayer* layer, int kind, int hp, float x, float y, float targetX, int speed, int attack, int boss);

    void UnderAttack(float damage, int damageKind);

    void run_action_toTarget();
    void doAttack();
    void doChange();
    void doTan(int mode);
    void removeSelf();
    void labelDamageMove(float damage, bool critical);
    void underAttackFlash();
    void boomEffect(int bulletType);
    void updatePosition(kf::Node* node);
    void animationEvent(kf::Armature* armature, kf::MovementEventType type, const std::string& movement);

    // Status effects (EnemyEffects.cpp).
    void startPoison();
    void poisonWorking();
    void removePoison();
    void startSlow();
    void startBurn();
    void fireBurn();
    void removeFire();
    void startFreeze();
    void removeFrozen();
    void startStun();
    void removeSlow2();
    void showLightning();
    void showMoonlight();
    // Removes every effect sprite and resets what the effects changed (death).
    void clearEffects();

    kf::Vec2 getPosition() const { return armature ? armature->getPosition() : kf::Vec2(); }

    bool dead = false;
    kf::Ref<kf::Armature> armature;
    bool poisoned = false;
    int kind = 0;
    int speed = 0;
    float attack = 0;
    int isBoss = 0;
    kf::Vec2 target;
    float startY = 0, startX = 0;
    WarLayer* layer = nullptr;
    float hp = 0, maxHp = 0;
    bool reborn = false;
    bool attacking = false;
    kf::WeakRef<kf::Sprite> burnSprite;
    bool frozen = false;
    kf::WeakRef<kf::Sprite> frozenSprite;
    float speedFactor = 1.0f;
    kf::WeakRef<kf::Sprite> slowSprite;
    int hitCount = 0;
    int moveStage = 0;
    kf::WeakRef<kf::Sprite> bossMark;
    bool slowed = false, stunned = false;
    kf::WeakRef<kf::Sprite> stunSprite;

private:
    // speedFactor as a divisor: never zero or negative.
    float safeFactor() const;
    // Keeps `node` on this monster's x every 0.01 s.
    void follow(kf::Node* node);
    // Sets the armature's animation speed to the factor.
    void applySpeed();
    // Stops the walk and walks on at the current factor unless attacking.
    void rewalk();
    // The frame sequence "<pattern>" first..last at `delay` s per frame.
    void runFrames(kf::Sprite* sprite, const char* pattern, int first, int last, float delay, bool forever,
                   bool removeAtEnd);
    void showColumn(const char* pattern, bool withImpact);
    static void removeSprite(kf::WeakRef<kf::Sprite>& s);
    int heroEquipped() const;
    bool removed_ = false;  // removeSelf has run
};
