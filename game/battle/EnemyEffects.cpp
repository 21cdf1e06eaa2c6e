// Monster status effects: poison, slow, burn, freeze, stun and the light
// columns of lightning and moonlight hits. Each is a flag, an effect sprite
// and a timed sequence; sequences on the armature die with the monster's
// actions, those on effect sprites with the sprites, which death removes.
#include <algorithm>

#include "engine/actions/Actions.h"
#include "game/battle/BattleFx.h"
#include "game/battle/BattleValues.h"
#include "game/battle/Enemy.h"
#include "game/battle/WarLayer.h"
#include "game/state/Data.h"

using namespace kf;
using battlefx::call;
using battlevalues::levelAt;

namespace {
// Slow stays below this fraction so that slow and stun (0.3) together leave
// the factor at Enemy::kMinSpeedFactor or more, whatever the table says.
constexpr float kMaxSlow = 1.0f - 0.3f - Enemy::kMinSpeedFactor;
}  // namespace

// --- poison ---------------------------------------------------------------

void Enemy::startPoison()
{
    poisoned = true;
    armature->setColor(Color3B::green());
    Data::getInstance()->playEffect(38);
    // Repeat runs this pair three times, so damage falls 1, 2 and 3 seconds after the start, and
    // removePoison follows directly on the third tick.
    auto tick = Sequence::create(DelayTime::create(1), call(this, &Enemy::poisonWorking));
    auto poison = Sequence::create(Repeat::create(tick, 3), call(this, &Enemy::removePoison));
    poison->setTag(kPoisonTag);
    armature->runAction(poison);
}

// The damage is looked up again on each tick, so a change of the effective level during the poison
// counts from the next tick on.
void Enemy::poisonWorking()
{
    Data* data = Data::getInstance();
    UnderAttack(float(battlevalues::levelInt(data->attributeTable[3], 2, levelAt(data->attributeLevelsEffective, 3))),
                6);
}

void Enemy::removePoison()
{
    if (armature) armature->setColor(Color3B::white());
    poisoned = false;
}

// --- slow -----------------------------------------------------------------

void Enemy::startSlow()
{
    Data* data = Data::getInstance();
    slowed = true;
    const float percent = battlevalues::levelFloat(data->attributeTable[4], 2, levelAt(data->attributeLevelsEffective, 4));
    // The table holds a percentage: 20 takes 0.2 off the factor, as far as kMaxSlow allows, and a
    // negative value takes nothing. Subtracting rather than assigning lets slow and stun add up.
    speedFactor -= std::clamp(percent / 100, 0.0f, kMaxSlow);

    if (layer && layer->bulletBatch) {
        const Vec2 at = armature->getPosition();
        auto sprite = battlefx::frameSprite("slow%d.png", 1);
        sprite->setPosition(at.x, at.y - 30);
        sprite->setScale(0.5f);
        sprite->runAction(RepeatForever::create(battlefx::frames("slow%d.png", 1, 4, 0.1f)));
        layer->bulletBatch->addChild(sprite);
        follow(sprite);
        slowSprite = sprite.get();
    }
    // The factor has to be changed before these two calls, so that the speed and the restarted
    // walk are based on the new value.
    applySpeed();
    rewalk();
    data->playEffect(37);
}

// Restarts the walk after a change of speedFactor. An attacking monster has its walk action
// stopped as well, but gets no new one here.
void Enemy::rewalk()
{
    if (!armature) return;
    armature->stopActionByTag(kWalkTag);
    // A frozen monster walks on when the ice melts.
    if (!attacking && !frozen) run_action_toTarget();
}

// --- burn -----------------------------------------------------------------

void Enemy::startBurn()
{
    Data* data = Data::getInstance();
    // A second burn replaces the first instead of adding to it. The old sequence must be stopped,
    // or its removeFire would take the new flame away too early.
    armature->stopActionByTag(kBurnTag);
    removeSprite(burnSprite);

    if (layer && layer->magicBatch) {
        auto sprite = battlefx::frameSprite("burn%d.png", 1);
        sprite->setPosition(armature->getPosition());
        sprite->setScale(0.25f);
        sprite->runAction(RepeatForever::create(battlefx::frames("burn%d.png", 1, 6, 0.1f)));
        layer->magicBatch->addChild(sprite);
        follow(sprite);
        burnSprite = sprite.get();
    }
    const int ticks = battlevalues::intField(data->magicTable[size_t(levelAt(data->equipped, 1))], 4);
    Ref<Sequence> burn;
    if (ticks > 0) {
        // With 4 ticks the damage falls at 1, 2, 3 and 4 seconds, and the flame goes right after
        // the last one.
        auto tick = Sequence::create(DelayTime::create(1), call(this, &Enemy::fireBurn));
        burn = Sequence::create(Repeat::create(tick, unsigned(ticks)), call(this, &Enemy::removeFire));
    } else {
        // No ticks in the table: the flame shows for a moment and goes.
        burn = Sequence::create(DelayTime::create(1), call(this, &Enemy::removeFire));
    }
    burn->setTag(kBurnTag);
    armature->runAction(burn);
}

// Deals half of the spell's damage, spread evenly over the ticks: 40 damage over 4 ticks gives 40
// * 0.5 / 4 = 5 per tick, 20 in all.
void Enemy::fireBurn()
{
    Data* data = Data::getInstance();
    const int row = levelAt(data->equipped, 1);
    const ConfigRow& fire = data->magicTable[size_t(row)];
    const int ticks = battlevalues::intField(fire, 4);
    // Guards the division below. The table is read anew on each tick, so the check in startBurn
    // does not cover this one.
    if (ticks <= 0) return;
    const float damage = battlevalues::levelFloat(fire, 2, levelAt(data->magicLevels, size_t(row))) * 0.5f / float(ticks);
    UnderAttack(damage, 4);
}

void Enemy::removeFire() { removeSprite(burnSprite); }

// --- freeze ---------------------------------------------------------------

void Enemy::startFreeze()
{
    Data* data = Data::getInstance();
    armature->getAnimation()->pause();
    armature->stopActionByTag(kWalkTag);
    armature->stopActionByTag(kAttackDelayTag);
    // A block from an earlier freeze carries its own timer. Removing it drops that timer, so the
    // new freeze lasts its full time.
    removeSprite(frozenSprite);

    frozen = true;
    const int row = levelAt(data->equipped, 2);
    const float seconds = float(battlevalues::levelInt(data->magicTable[size_t(row)], 4, levelAt(data->magicLevels, size_t(row))));
    auto block = Sprite::createWithSpriteFrameName("frozen.png");
    block->setScale(0.5f);
    block->setPosition(armature->getPosition());
    // The thaw timer runs on the block, not on the armature. When clearEffects removes the block
    // at death, no thaw follows. A negative duration from the table counts as 0.
    block->runAction(Sequence::create(DelayTime::create(std::max(seconds, 0.0f)), call(this, &Enemy::removeFrozen)));
    if (layer && layer->magicBatch) layer->magicBatch->addChild(block);
    frozenSprite = block.get();
}

// startFreeze stopped the walk and the pending attack delay outright, so neither can simply be
// resumed. A walking monster gets its animation and walk started again, an attacking one goes back
// in through doAttack.
void Enemy::removeFrozen()
{
    removeSprite(frozenSprite);
    frozen = false;
    if (dead || !armature) return;
    if (!attacking) {
        armature->getAnimation()->play("walk", 1);
        run_action_toTarget();
    } else {
        doAttack();
    }
}

// --- stun -----------------------------------------------------------------

static Ref<Sequence> stunTimer(Enemy* e)
{
    // Shared by a first stun and a repeated one, so both last 3 seconds. The tag is what startStun
    // uses to find the running timer on the sprite.
    auto timer = Sequence::create(DelayTime::create(3), call(e, &Enemy::removeSlow2));
    timer->setTag(Enemy::kStunTag);
    return timer;
}

void Enemy::startStun()
{
    // A repeated stun only restarts the timer and does not lower the speed again. Stunned at 0 s
    // and again at 2 s, the monster recovers at 5 s.
    if (stunned) {
        if (Sprite* sprite = stunSprite.get()) {
            sprite->stopActionByTag(kStunTag);
            sprite->runAction(stunTimer(this));
        }
        return;
    }
    stunned = true;
    // The same 0.3 is added back in removeSlow2 and reserved in kMaxSlow. All three must change
    // together, or the speed drifts or falls below the minimum.
    speedFactor -= 0.3f;
    const Vec2 at = armature->getPosition();
    auto sprite = battlefx::frameSprite("xuanyun%d.png", 1);
    // Three eighths of the height above the monster's position: 60 units for a height of 160.
    sprite->setPosition(at.x, at.y + armature->getContentSize().height * 0.75f * 0.5f);
    sprite->setScale(0.5f);
    sprite->runAction(RepeatForever::create(battlefx::frames("xuanyun%d.png", 1, 3, 0.12f)));
    sprite->runAction(stunTimer(this));
    if (layer && layer->bulletBatch) layer->bulletBatch->addChild(sprite);
    follow(sprite);
    stunSprite = sprite.get();
    applySpeed();
    rewalk();
}

void Enemy::removeSlow2()
{
    removeSprite(stunSprite);
    // Without this test a call after clearEffects, which has already reset the factor to 1, would
    // push the speed up to 1.3.
    if (!stunned) return;
    stunned = false;
    speedFactor += 0.3f;
    applySpeed();
    rewalk();
}

// --- light columns ----------------------------------------------------------

void Enemy::showColumn(const char* pattern, bool withImpact)
{
    if (!layer || !layer->magicBatch || !armature) return;
    const Vec2 at = armature->getPosition();
    const float height = armature->getContentSize().height;
    const float winH = layer->winSize.height;
    // Lightning from the heavy spell (row 9) builds up first.
    const bool heavy = withImpact && levelAt(Data::getInstance()->equipped, 3) == 9;
    // The heavy version plays frames 1 to 4 and then 1 to 7, 11 frames or 1.32 s instead of 0.84
    // s. Column and impact both use this helper and so stay in step.
    auto runs = [&](const char* p) {
        return heavy ? battlefx::frames(p, {{1, 4}, {1, 7}}, 0.12f) : battlefx::frames(p, 1, 7, 0.12f);
    };

    char first[32];
    std::snprintf(first, sizeof first, pattern, 1);
    auto column = Sprite::createWithSpriteFrameName(first);
    // Anchored at its top centre, the column hangs from the upper edge of the layer and the scale
    // stretches it downwards.
    column->setAnchorPoint(Vec2(0.5f, 1));
    column->setPosition(at.x, winH);
    const float h = column->getContentSize().height;
    // Scaled to end at the monster's lower edge. With winH 640, y 200 and height 100 it must span
    // 640 - 150 = 490, so a frame 245 high is scaled by 2.
    if (h > 0) column->setScale((winH - (at.y - height / 2)) / h);
    column->runAction(Sequence::create(runs(pattern), RemoveSelf::create()));
    layer->magicBatch->addChild(column);
    follow(column);

    if (!withImpact) return;
    auto impact = battlefx::frameSprite("lq%d.png", 1);
    impact->setPosition(at.x, at.y - height / 2);
    impact->runAction(Sequence::create(runs("lq%d.png"), RemoveSelf::create()));
    layer->magicBatch->addChild(impact);
    follow(impact);
}

void Enemy::showLightning() { showColumn("lightning%d.png", true); }

// Without an impact the heavy build-up is ruled out too, whichever spell is equipped.
void Enemy::showMoonlight() { showColumn("moonlight%d.png", false); }

// --- death ----------------------------------------------------------------

void Enemy::clearEffects()
{
    removeSprite(burnSprite);
    removeSprite(frozenSprite);
    frozen = false;
    // Must be tested before `stunned` is cleared below. Setting the factor to 1 undoes slow, stun
    // or both without knowing how much each one took.
    if (slowed || stunned) {
        speedFactor = 1.0f;
        applySpeed();
    }
    // `slowed` stays set: a monster is slowed once (a risen one too).
    removeSprite(slowSprite);
    if (poisoned) {
        // Cleared by hand because removePoison does not run once the poison sequence has died with
        // the armature's actions.
        poisoned = false;
        armature->setColor(Color3B::white());
    }
    removeSprite(stunSprite);
    stunned = false;
}
