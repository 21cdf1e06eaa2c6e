// Monsters: creation, walking, the attack loop, damage and removal.
#include "game/battle/Enemy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/actions/Actions.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/render/LabelBMFont.h"
#include "game/battle/BattleFx.h"
#include "game/battle/BattleValues.h"
#include "game/battle/Castle.h"
#include "game/battle/GameMain.h"
#include "game/battle/Tower.h"
#include "game/battle/WarLayer.h"
#include "game/state/Data.h"

using namespace kf;
using battlefx::call;

namespace {
// The battle scene behind the field, when there is one.
GameMain* sceneOf(WarLayer* layer) { return layer ? dynamic_cast<GameMain*>(layer) : nullptr; }
}  // namespace

Ref<Enemy> Enemy::create(WarLayer* layer, int kind, int hp, float x, float y, float targetX, int speed, int attack,
                         int boss)
{
    // The object is owned before init runs, because init makes further references to it for the
    // monsters array and the callbacks.
    Ref<Enemy> e = adoptRef(new Enemy());
    if (!e->init(layer, kind, hp, x, y, targetX, speed, attack, boss)) return nullptr;
    return e;
}

// Both failures return before anything is added to the layer, so a failed monster leaves nothing
// behind. The position must be set before the walk starts, since the walk time is measured from
// it.
bool Enemy::init(WarLayer* battleLayer, int monsterKind, int hitPoints, float x, float y, float targetX,
                 int walkSpeed, int hitDamage, int boss)
{
    layer = battleLayer;
    kind = monsterKind;
    hp = maxHp = float(hitPoints);
    startX = x;
    startY = y;
    target = Vec2(targetX, y);
    speed = walkSpeed;
    attack = float(hitDamage);
    isBoss = boss;
    speedFactor = 1.0f;

    char name[32];
    std::snprintf(name, sizeof name, "enemy%d", kind + 1);
    armature = Armature::create(name);
    if (!armature || !layer) return false;
    armature->getAnimation()->play("walk", 1);
    armature->applyPose();
    armature->setPosition(x, y);
    armature->setScale(0.75f);
    // The attack loop, rebirth and removal after death depend on this callback; without it a
    // monster would swing once and a dying one would stay on the field.
    armature->getAnimation()->setMovementEventCallFunc(this, &Enemy::animationEvent);
    const Size size = armature->getContentSize();

    if (isBoss == 1) {
        armature->setScale(1.1f);
        auto mark = Sprite::create("redCircle.png");
        // The ring's height is fixed here; follow moves it along x only.
        mark->setPosition(x, y - size.height / 2.5f);
        mark->runAction(RepeatForever::create(Sequence::create(ScaleTo::create(1, 1.5f), ScaleTo::create(1, 1.0f))));
        layer->addChild(mark, 0);
        follow(mark);
        bossMark = mark.get();
        doTan(1);
    }

    run_action_toTarget();
    layer->monsters.pushBack(Ref<Enemy>(this));
    // Lower monsters get a higher z and are drawn in front. With a height of 100, y 300 gives 800
    // - 250 = 550 and y 200 gives 650.
    if (layer->armatureBatch)
        layer->armatureBatch->addChild(armature, int(800 - (y - size.height * 0.5f)));
    if (kind == 7 || kind == 8) doTan(1);

    // Hidden until its actions first run, when Show reveals it.
    armature->setVisible(false);
    armature->runAction(Show::create());
    return true;
}

// With a factor of 0.05 the result is 0.1, so a monster of speed 40 still walks 4 points per
// second and divisions by it stay finite.
float Enemy::safeFactor() const { return std::max(speedFactor, kMinSpeedFactor); }

void Enemy::applySpeed()
{
    if (armature) armature->getAnimation()->setSpeedScale(safeFactor());
}

// Starts a walk from the present position to target and picks what follows. The duration is fixed
// at the start: 600 points at speed 50 and factor 2 take 600 / 100 = 6 seconds. A later change of
// speedFactor therefore needs the walk stopped and this called again.
void Enemy::run_action_toTarget()
{
    if (!armature) return;
    const Vec2 at = armature->getPosition();
    // A speed of 0 in the table would never arrive; walk at 1 point per second.
    const float pace = float(std::max(speed, 1)) * safeFactor();
    float duration = 0;
    Ref<CallFunc> then;
    // Kind 8 walks in, turns once through doChange and leaves. Kind 7 turns three times and leaves
    // at stage 3. Other kinds walk in and attack.
    if (kind == 8) {
        if (moveStage == 0) {
            duration = (at.x - target.x) / pace;
            then = call(this, &Enemy::doChange);
        } else {
            // The negative x scale mirrors the picture for the walk to the right.
            armature->setScaleX(-0.75f);
            duration = (target.x - at.x) / pace;
            then = call(this, &Enemy::removeSelf);
        }
    } else if (kind == 7) {
        armature->setScaleX(target.x <= at.x ? 0.75f : -0.75f);
        duration = at.distance(target) / pace;
        then = moveStage == 3 ? call(this, &Enemy::removeSelf) : call(this, &Enemy::doChange);
    } else {
        duration = (at.x - target.x) / pace;
        then = call(this, &Enemy::doAttack);
    }
    // A monster already past its target would get a negative duration; it is raised to 0 and the
    // next step follows at once. The tag lets the walk be stopped without ending other actions on
    // the armature.
    auto walk = Sequence::create(MoveTo::create(std::max(duration, 0.0f), target), then);
    walk->setTag(kWalkTag);
    armature->runAction(walk);
}

// Chooses the next target for kinds 7 and 8 and starts the walk there. The stage is raised first
// because both the target and run_action_toTarget depend on the new value.
void Enemy::doChange()
{
    moveStage += 1;
    const float width = layer ? layer->winSize.width : 800;
    if (kind == 8) {
        target = Vec2(width + 50, startY);
    } else if (kind == 7) {
        if (moveStage == 3) {
            target = Vec2(width + 50, startY);
        } else {
            srand48(WallClock::seed());
            const float x = armature ? armature->getPositionX() : startX;
            // Stage 1 goes right and stage 2 goes left.
            const bool right = moveStage % 2 == 1;
            const float d = right ? 700 - x : x - 160;
            // A random part of the way to x 700 or x 160, but at least 200 points. From x 300
            // going right d is 400: a draw of 0.75 gives 300 and target 600, a draw of 0.25 gives
            // 100, raised to 200, and target 500.
            const float step = std::max(200.0f, float(drand48()) * d);
            target = Vec2(right ? x + step : x - step, startY);
        }
    }
    run_action_toTarget();
    doTan(2);
}

void Enemy::doAttack()
{
    if (!armature) return;
    // Never cleared again, so a monster that rises after death at the castle knows to go on
    // attacking instead of walking.
    attacking = true;
    armature->getAnimation()->play("attack", 0);
    if (kind == 6) Data::getInstance()->playEffect(39);
    if (kind == 3) Data::getInstance()->playEffect(40);
}

// Drives the monster's life by the end of its animations: attack leads to damage and the next
// swing, die to rebirth or removal, rebirth to walking or attacking. Other event types are
// ignored.
void Enemy::animationEvent(Armature*, MovementEventType type, const std::string& movement)
{
    if (type != MovementEventType::Complete) return;
    Ref<Enemy> keep(this);  // removeSelf below may drop the last reference
    Data* data = Data::getInstance();
    if (movement == "attack") {
        // The castle is hurt when the swing ends, so a monster killed during its swing does no
        // damage.
        if (layer && layer->castle) layer->castle->attackCastle(attack);
        // Kind 5 is used up by its one strike and goes without a die animation.
        if (kind == 5) {
            dead = true;
            removeSelf();
            return;
        }
        // Slowing stretches the pause as well: a table value of 2 seconds at factor 0.5 becomes 4.
        const float delay = battlevalues::floatField(data->monsterTable[size_t(kind)], 3) / safeFactor();
        auto next = Sequence::create(DelayTime::create(std::max(delay, 0.0f)), call(this, &Enemy::doAttack));
        next->setTag(kAttackDelayTag);
        armature->runAction(next);
        const int thorns = battlevalues::levelAt(data->castleLevels, 3);
        // Thorns come after the next swing is queued. If they kill the monster, UnderAttack stops
        // its actions and so cancels that swing; in the other order a dying monster would attack
        // again.
        if (thorns > 0) UnderAttack(battlevalues::levelFloat(data->castleTable[3], 2, thorns), 5);
    } else if (movement == "die") {
        // Kind 4 rises once. dead stays true until the rebirth animation ends, so hits in between
        // are ignored.
        if (kind == 4 && !reborn) {
            armature->getAnimation()->play("rebirth", 0);
            data->playEffect(41);
            return;
        }
        // The chest comes before removeSelf, while the armature is still in place.
        if (isBoss == 1) {
            if (GameMain* scene = sceneOf(layer)) scene->popChest(this);
        }
        removeSelf();
    } else if (movement == "rebirth") {
        dead = false;
        reborn = true;
        hp = maxHp;
        if (!attacking) {
            armature->getAnimation()->play("walk", 1);
            run_action_toTarget();
        } else {
            doAttack();
        }
    }
}

void Enemy::underAttackFlash()
{
    if (!armature) return;
    armature->stopActionByTag(kFlashTag);
    // A flash cut short may leave the armature half transparent, so the opacity is restored before
    // a new one starts.
    armature->setOpacity(255);
    auto flash = Sequence::create(FadeTo::create(0.1f, 100), FadeTo::create(0.1f, 255), FadeTo::create(0.1f, 100),
                                  FadeTo::create(0.1f, 255));
    flash->setTag(kFlashTag);
    armature->runAction(flash);
}

int Enemy::heroEquipped() const { return battlevalues::levelAt(Data::getInstance()->equipped, 4); }

void Enemy::UnderAttack(float damage, int damageKind)
{
    // A monster that is dying, rising or gone takes nothing more: the loops
    // skip it, and a late hit must not restart effects on it.
    if (dead || removed_ || !armature) return;
    Ref<Enemy> keep(this);
    Data* data = Data::getInstance();
    underAttackFlash();
    if (damageKind == 2) showLightning();
    if (damageKind == 7 && heroEquipped() == 2) showMoonlight();

    // These kinds ignore the size of the damage and count hits. The first doubles their speed;
    // kind 8 falls on the second and kind 7 on the third. The return keeps hp and the status
    // effects out of it.
    if (kind == 7 || kind == 8) {
        hitCount += 1;
        if (hitCount == 1) {
            speedFactor = 2.0f;
            armature->getAnimation()->setSpeedScale(2.0f);
            // The running walk keeps its old duration, so it is replaced by one at the doubled
            // factor.
            armature->stopActionByTag(kWalkTag);
            run_action_toTarget();
            doTan(2);
        } else if ((kind == 8 && hitCount == 2) || (kind == 7 && hitCount == 3)) {
            // The chest appears at the final hit, not after the die animation as for a boss.
            if (GameMain* scene = sceneOf(layer)) scene->popChest(this);
            armature->stopAllActions();
            dead = true;
            armature->getAnimation()->play("die", 0);
        }
        return;
    }

    bool critical = false;
    if (damageKind == 3) {
        const bool orb = layer && layer->tower && layer->tower->kind == 1;
        data->playEffect(orb ? 14 : 16);
        const int critLevel = battlevalues::levelAt(data->attributeLevelsEffective, 2);
        if (critLevel >= 1) {
            srand48(WallClock::seed());
            const float chance = battlevalues::levelFloat(data->attributeTable[2], 2, critLevel);
            // The draw is 0 to 100 inclusive, so a chance of 10 succeeds for 11 of 101 values,
            // about 10.9 percent.
            if (float(lrand48() % 101) <= chance) {
                damage *= 2;
                critical = true;
            }
        }
        // Poison and slow are not started again while they are active. Both start before hp is
        // lowered; if this hit kills, clearEffects below removes them.
        if (battlevalues::levelAt(data->attributeLevelsEffective, 3) > 0 && !poisoned) startPoison();
        if (battlevalues::levelAt(data->attributeLevelsEffective, 4) > 0 && !slowed) startSlow();
    }

    labelDamageMove(damage, critical);
    hp -= damage;
    if (hp <= 0) {
        // Ends the walk, the queued attack and the flash, so nothing but the die animation goes
        // on. The monster stays in the monsters array, marked dead, until animationEvent sees that
        // animation end.
        armature->stopAllActions();
        clearEffects();
        dead = true;
        armature->getAnimation()->play("die", 0);
        return;
    }
    // Reached only by survivors, so burn, freeze and stun never start on a dying monster.
    if (damageKind == 0) startBurn();
    if (damageKind == 1) startFreeze();
    if (damageKind == 7 && heroEquipped() == 4) startStun();
}

void Enemy::labelDamageMove(float damage, bool critical)
{
    // Hits of exactly 0 show no number. Others are cut to whole points: 12.9 shows 12, although hp
    // loses 12.9.
    if (damage == 0 || !layer || !armature) return;
    char text[32];
    std::snprintf(text, sizeof text, "%d", int(damage));
    auto label = LabelBMFont::create(text, "num2.fnt");
    const Vec2 at = armature->getPosition();
    label->setPosition(at.x, at.y + armature->getContentSize().height / 4);
    label->setScale(0);
    // The number belongs to the layer, so it finishes its rise even when the monster is removed
    // first.
    layer->addChild(label, 6);
    label->runAction(Sequence::create(
        Spawn::create(MoveBy::create(0.5f, Vec2(0, 50)),
                      Sequence::create(ScaleTo::create(0.1f, critical ? 1.5f : 1.0f), DelayTime::create(0.3f),
                                       FadeOut::create(0.1f))),
        RemoveSelf::create()));
}

// Shows the burst for bullet types 1, 2 and 4; other types, such as 3, leave without one. Type 2
// has a single picture held for 0.2 seconds, while the other two play frames.
void Enemy::boomEffect(int bulletType)
{
    if (!layer || !layer->bulletBatch || !armature) return;
    const Vec2 at = armature->getPosition();
    Ref<Sprite> burst;
    Ref<FiniteTimeAction> life;
    switch (bulletType) {
    case 1:
        burst = battlefx::frameSprite("boom1_%d.png", 1);
        burst->setPosition(at.x, at.y - 10);
        burst->setScale(0.6f);
        life = battlefx::frames("boom1_%d.png", 1, 3, 0.1f);
        break;
    case 2:
        burst = battlefx::frameSprite("boom2_%d.png", 1);
        burst->setPosition(at);
        burst->setScale(0.5f);
        life = DelayTime::create(0.2f);
        break;
    case 4:
        burst = battlefx::frameSprite("boom4_%d.png", 1);
        burst->setPosition(at);
        burst->setScale(0.6f);
        life = battlefx::frames("boom4_%d.png", 1, 10, 0.1f);
        break;
    default:
        return;
    }
    layer->bulletBatch->addChild(burst);
    burst->runAction(Sequence::create(life, RemoveSelf::create()));
    // The follower runs beside the burst's own life and ends when RemoveSelf takes the sprite
    // away.
    follow(burst);
}

// Mode 1 puts the mark at x 780 on the monster's row, shakes it for 0.5 seconds and lets it rise
// and fade for another 0.5. Any other mode starts at the monster and only rises.
void Enemy::doTan(int mode)
{
    if (!layer) return;
    auto mark = Sprite::create("tan.png");
    mark->setAnchorPoint(Vec2(0.5f, 0));
    mark->setScale(1.5f);
    layer->addChild(mark, 10);
    auto rise = Spawn::create(MoveBy::create(0.5f, Vec2(0, 60)), FadeOut::create(0.5f));
    if (mode == 1) {
        mark->setPosition(780, startY);
        mark->runAction(Sequence::create(RotateTo::create(0.05f, 30), RotateTo::create(0.1f, -30),
                                         RotateTo::create(0.1f, 30), RotateTo::create(0.1f, -30),
                                         RotateTo::create(0.1f, 30), RotateTo::create(0.05f, 0), rise,
                                         RemoveSelf::create()));
    } else {
        mark->setPosition(getPosition());
        mark->runAction(Sequence::create(rise, RemoveSelf::create()));
    }
}

void Enemy::follow(Node* node)
{
    node->runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(0.01f), CallFuncN::create(Callback<Node*>(this, &Enemy::updatePosition)))));
}

void Enemy::updatePosition(Node* node)
{
    // A dead monster no longer moves its effects; they stay where they were until removed.
    if (dead || removed_ || !armature || !node) return;
    node->setPositionX(armature->getPositionX());
}

// The sprite may already have removed itself; the weak reference then yields null and only the
// reset is left to do.
void Enemy::removeSprite(WeakRef<Sprite>& s)
{
    if (Sprite* sprite = s.get()) sprite->removeFromParent();
    s.reset();
}

// May be called more than once; removed_ makes later calls do nothing. keep holds the monster
// until the method ends, since the erase at the bottom can drop the last strong reference.
void Enemy::removeSelf()
{
    if (removed_) return;
    removed_ = true;
    Ref<Enemy> keep(this);
    if (GameMain* scene = sceneOf(layer)) {
        if (kind == 7 || kind == 8) scene->treasureCarrierPresent = false;
        // Clears the scene's blade target only if it is this armature, so a target on another
        // monster stays.
        if (armature && scene->bladeTarget.get() == armature.get()) scene->bladeTarget.reset();
    }
    if (armature) {
        armature->stopAllActions();
        armature->removeFromParent();
    }
    removeSprite(burnSprite);
    removeSprite(frozenSprite);
    removeSprite(slowSprite);
    removeSprite(bossMark);
    removeSprite(stunSprite);
    if (layer) layer->monsters.erase(this);
}
