#pragma once
// One projectile of the big tower (types 1 chain bolt, 2 arrow) or of the
// castle's side towers (3, and 4 from side-tower level 2). It flies 1000
// points per second along its line; the battlefield's collision pass tells it
// when it hit (showBoom). The battle layer's `bullets` array holds the only
// strong reference; the bullet's sprite lives in `bulletBatch`.
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Object.h"
#include "engine/render/Sprite.h"

class Enemy;
class WarLayer;

class Bullet : public kf::Object {
public:
    // Already in the layer's `bullets`, its sprite in `bulletBatch`; null
    // (logged "bullet create failed") when it cannot be built.
    static kf::Ref<Bullet> createWithBulletType(int type, WarLayer* layer);
    bool init(int type, WarLayer* layer);

    virtual int getBulletType() const { return bulletType; }
    virtual void setBulletType(int t) { bulletType = t; }
    virtual float getDamage() const { return damage; }
    virtual void setDamage(float d) { damage = d; }
    virtual kf::Sprite* getSpriteBullet() const { return spriteBullet.get(); }
    virtual void setSpriteBullet(kf::Ref<kf::Sprite> s) { spriteBullet = std::move(s); }
    virtual bool getInBoom() const { return inBoom; }

    void setTargetPoint(float x, float y) { targetPoint = kf::Vec2(x, y); }
    void setOriginalPoint(float x, float y) { originalPoint = kf::Vec2(x, y); }

    // Starts the flight from originalPoint through targetPoint.
    void fire();
    // Called by the collision pass after the monster took the damage.
    void showBoom(Enemy* monster);
    // Ends the bullet: sprite out of the batch, bullet out of `bullets`.
    void removeSelf();

    // True when the bullet already hit this monster.
    bool hasHit(const Enemy* monster) const;

    WarLayer* layer = nullptr;
    int bulletType = 0;
    float damage = 0;
    kf::Ref<kf::Sprite> spriteBullet;
    bool inBoom = false;
    int maxHits = 0;
    // Held weakly: a monster removed from the field is never touched through
    // the list (an expired entry matches nothing).
    std::vector<kf::WeakRef<Enemy>> hitList;
    kf::Vec2 targetPoint, originalPoint;
    kf::Size winSize;

    // Action tag of the flight (the move and its closing call).
    static constexpr int kFlightTag = 1;

private:
    void animateBolt();
};
