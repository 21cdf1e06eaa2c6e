// Bullets: creation by type, straight flight, hits and the chain bolt's jump.
#include "game/battle/Bullet.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/Actions.h"
#include "engine/core/Log.h"
#include "game/battle/BattleFx.h"
#include "game/battle/BattleValues.h"
#include "game/battle/Enemy.h"
#include "game/battle/Tower.h"
#include "game/battle/WarLayer.h"
#include "game/state/Data.h"

using namespace kf;
using battlevalues::levelAt;

namespace {
constexpr float kRadToDeg = 57.29577951308232f;
}

Ref<Bullet> Bullet::createWithBulletType(int type, WarLayer* layer)
{
    Ref<Bullet> b = adoptRef(new Bullet());
    if (!b->init(type, layer)) {
        kf::log("bullet create failed");
        return nullptr;
    }
    return b;
}

bool Bullet::init(int type, WarLayer* battleLayer)
{
    // Refused before anything is changed, so a failed bullet leaves no sprite or list entry
    // behind.
    if (!battleLayer || !battleLayer->bulletBatch || type < 1 || type > 4) return false;
    layer = battleLayer;
    winSize = layer->winSize;
    inBoom = false;
    Data* data = Data::getInstance();
    if (type == 1 || type == 2) {
        damage = float(battlevalues::levelInt(data->attributeTable[0], 2, levelAt(data->attributeLevelsEffective, 0)));
        if (type == 2) {
            // Each arrow of a fan of n is 10 % weaker per extra arrow; a very
            // wide fan keeps a tenth of the damage rather than none or less.
            // n is the fan of the tower on the field (its row was read when
            // the field was built; the loadout may change after that).
            const int row = layer->tower ? layer->tower->towerRow : levelAt(data->equipped, 0);
            const int arrows = battlevalues::intField(data->towerTable[size_t(row)], 2);
            // A fan of 3 gives a factor of 0.8 and one of 10 gives 0.1; a fan of 12 would give
            // -0.1 and is raised to 0.1.
            damage *= std::max(0.1f, 1 - 0.1f * float(arrows - 1));
        }
    } else {
        // Types 3 and 4 take their damage from the castle's third row and its level, not from the
        // attributes.
        damage = battlevalues::levelFloat(data->castleTable[2], 2, levelAt(data->castleLevels, 2));
    }
    hitList.clear();
    // With 0 a type 1 bullet ends at its first hit; the creator must set a higher number after
    // creation for it to jump.
    maxHits = 0;
    bulletType = type;
    spriteBullet = battlefx::frameSprite("bullet%d_1.png", type);
    layer->bulletBatch->addChild(spriteBullet);
    // The layer's list holds a counted reference, which keeps the bullet alive in flight until
    // removeSelf takes it out.
    layer->bullets.pushBack(Ref<Bullet>(this));
    if (type == 1) {
        spriteBullet->setAnchorPoint(Vec2(0, 0.5f));
        spriteBullet->setScaleX(0.5f);
        animateBolt();
    } else if (type == 2) {
        spriteBullet->setScale(0.8f);
        spriteBullet->runAction(RepeatForever::create(RotateBy::create(0.25f, 360)));
    }
    return true;
}

void Bullet::animateBolt() { spriteBullet->runAction(RepeatForever::create(battlefx::frames("bullet1_%d.png", 1, 4, 0.1f))); }

// Needs originalPoint and targetPoint to be set. The target gives only the direction: the bullet
// covers 1000 units in one second, past the target if it hits nothing, and then removes itself.
// With both points equal the angle is 0 and it flies to the right.
void Bullet::fire()
{
    if (!spriteBullet) return;
    spriteBullet->setPosition(originalPoint);
    const float a = std::atan2(targetPoint.y - originalPoint.y, targetPoint.x - originalPoint.x);
    spriteBullet->setRotation(-a * kRadToDeg);
    auto flight = Sequence::create(MoveTo::create(1, originalPoint + Vec2(std::cos(a), std::sin(a)) * 1000),
                                   battlefx::call(this, &Bullet::removeSelf));
    flight->setTag(kFlightTag);
    spriteBullet->runAction(flight);
}

// A monster that no longer exists leaves a null entry, which matches no living one.
bool Bullet::hasHit(const Enemy* monster) const
{
    for (const auto& w : hitList)
        if (w.get() == monster) return true;
    return false;
}

void Bullet::showBoom(Enemy* monster)
{
    // removeSelf drops the list's reference, which may be the last one, while this method is still
    // running.
    Ref<Bullet> keep(this);
    if (!spriteBullet || !monster) return;
    // Also cancels the removal waiting at the end of the flight, and the bolt's frame loop, which
    // is why a jump starts the loop again.
    spriteBullet->stopAllActions();
    monster->boomEffect(bulletType);
    if (bulletType != 1) {
        inBoom = true;
        removeSelf();
        return;
    }

    hitList.emplace_back(monster);
    // The monster just hit is already counted: with maxHits 3 the third hit ends the bolt.
    if (int(hitList.size()) >= maxHits) {
        inBoom = true;
        removeSelf();
        return;
    }
    const Vec2 from = monster->getPosition();
    Enemy* next = nullptr;
    float best = 0;
    for (Enemy* m : layer->monsters) {
        if (!m) break;
        if (m->dead || !m->armature || hasHit(m)) continue;
        const Vec2 at = m->getPosition();
        // Monsters still beyond the right edge of the window are no targets for a jump.
        if (at.x > winSize.width) continue;
        const float d = from.distance(at);
        if (!next || d < best) {
            next = m;
            best = d;
        }
    }
    if (!next) {
        inBoom = true;
        removeSelf();
        return;
    }
    // Jump: from the monster just hit towards the nearest one not yet hit.
    const Vec2 to = next->getPosition();
    const float a = std::atan2(to.y - from.y, to.x - from.x);
    spriteBullet->setPosition(from);
    spriteBullet->setRotation(-a * kRadToDeg);
    // Twice the speed of the first flight, in a straight line: the bolt does not follow a target
    // that moves.
    auto jump = Sequence::create(MoveBy::create(0.5f, Vec2(std::cos(a), std::sin(a)) * 1000),
                                 battlefx::call(this, &Bullet::removeSelf));
    jump->setTag(kFlightTag);
    spriteBullet->runAction(jump);
    animateBolt();
    // Falls with each jump: 100, then 70, then 49.
    damage *= 0.7f;
}

void Bullet::removeSelf()
{
    // Keeps the object alive until the end of the call, as erasing it from the list may release
    // the last reference.
    Ref<Bullet> keep(this);
    if (spriteBullet) spriteBullet->removeFromParent();
    if (layer) layer->bullets.erase(this);
}
