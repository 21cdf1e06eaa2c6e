// The big tower: its two kinds, the shot loop and the volleys.
#include "game/battle/Tower.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/actions/Actions.h"
#include "engine/scene/Director.h"
#include "game/battle/BattleFx.h"
#include "game/battle/BattleValues.h"
#include "game/battle/Bullet.h"
#include "game/battle/WarLayer.h"
#include "game/state/Data.h"

using namespace kf;
using battlefx::call;
using battlevalues::levelAt;

// Builds the tower's sprites and keeps its shot loop turning. init() picks the kind from the
// equipped row; fire() then chains timed actions that call fire2() for the shot, fire3() to clear
// busy and fire() again, so one cycle starts the next. The loop ends by itself when neither
// touching nor autoFire holds, and it takes a new call of fire() to restart it.
Ref<Tower> Tower::create(WarLayer* battleLayer) { return makeInit<Tower>(battleLayer); }

// Fails on a null layer. The body is a child of the layer, not of the tower, so its position is in
// layer coordinates.
bool Tower::init(WarLayer* battleLayer)
{
    if (!Node::init() || !battleLayer) return false;
    layer = battleLayer;
    winSize = Director::getInstance()->getWinSize();
    Data* data = Data::getInstance();
    towerRow = levelAt(data->equipped, 0);
    kind = battlevalues::intField(data->towerTable[size_t(towerRow)], 14);
    busy = false;
    aimPoint = Vec2(800, winSize.height / 2);

    char name[32];
    if (kind == 2) {
        std::snprintf(name, sizeof name, "towerB%d_1.png", towerRow + 1);
        auto body = Sprite::create(name);
        body->setPosition(57, 240);
        sprite = body;
        layer->addChild(body, 1);
        std::snprintf(name, sizeof name, "towerB%d_2.png", towerRow + 1);
        auto upper = Sprite::create(name);
        upper->setAnchorPoint(Vec2(0.286f, 0.607f));
        upper->setPosition(32, 68);
        upperArm = upper;
        body->addChild(upper, 1);
        auto lower = Sprite::create(name);
        lower->setFlipY(true);
        // The lower arm mirrors the upper one: its anchor is 1 - 0.607 = 0.393, and both sit 12
        // points from the string's height of 56.
        lower->setAnchorPoint(Vec2(0.286f, 0.393f));
        lower->setPosition(32, 44);
        lowerArm = lower;
        body->addChild(lower, 1);
        std::snprintf(name, sizeof name, "towerB%d_3.png", towerRow + 1);
        auto string = Sprite::create(name);
        string->setPosition(56, 56);
        bowString = string;
        body->addChild(string, 2);
    } else {
        // Kind 1, and the orb's look for a tower row of an unknown kind.
        std::snprintf(name, sizeof name, "towerB%d.png", towerRow + 1);
        auto body = Sprite::create(name);
        body->setPosition(57, 240);
        sprite = body;
        layer->addChild(body, 1);
        auto ball = Sprite::create("towerBall.png");
        ball->setPosition(56, 56);
        ball->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.5f, Vec2(0, 5)), MoveBy::create(0.5f, Vec2(0, -5)))));
        body->addChild(ball);
        auto glow = Sprite::create("lightBall.png");
        glow->setPosition(56, 80);
        glow->setScale(0.5f);
        lightBall = glow;
        // Glow and line hang on the ball and so bob with it; fire() swells this glow from 0.5 to 1
        // and back.
        ball->addChild(glow, 1);
        auto line = battlefx::frameSprite("lightLine%d.png", 1);
        line->setPosition(56, 80);
        line->setScale(0.5f, 0.3f);
        line->runAction(RepeatForever::create(battlefx::frames("lightLine%d.png", 1, 7, 0.12f)));
        ball->addChild(line, 2);
    }
    return true;
}

float Tower::shotHalfCycle() const
{
    const float attackSpeed = battlevalues::levelFloat(Data::getInstance()->attributeTable[1], 2,
                                                       levelAt(Data::getInstance()->attributeLevelsEffective, 1));
    // A rate at or below zero would stop the clock; keep the slowest sane one.
    const float rate = std::max(1 + attackSpeed / 100, 0.05f);
    // At +100 attack speed the rate is 2 and the half cycle 0.25 s; the floor of 0.05 limits it to
    // 10 s.
    return 0.5f / rate;
}

void Tower::fire()
{
    if (!layer->touching && !layer->autoFire) return;
    // One cycle runs at a time, so a call in mid-cycle cannot start a second loop.
    if (busy) return;
    busy = true;
    const float t = shotHalfCycle();
    // Automatic fire without a target looks again after 0.1 s instead of shooting. fire3() must
    // come before fire(), which would otherwise return at the busy check and end the loop.
    if (!layer->touching && layer->autoFire && !layer->nearestMonsterOnScreen()) {
        auto poll = Sequence::create(DelayTime::create(0.1f), call(this, &Tower::fire3), call(this, &Tower::fire));
        poll->setTag(kPollTag);
        runAction(poll);
        return;
    }
    if (kind == 2) {
        upperArm->runAction(Sequence::create(RotateTo::create(t, -45), RotateTo::create(t, 0)));
        // Only the lower arm carries the callbacks, so a cycle shoots once. With t = 0.5 the
        // arrows leave at 0.5 s and the next cycle starts at 1 s.
        lowerArm->runAction(Sequence::create(RotateTo::create(t, 45), call(this, &Tower::fire2), RotateTo::create(t, 0),
                                             call(this, &Tower::fire3), call(this, &Tower::fire)));
        bowString->runAction(
            Sequence::create(DelayTime::create(t), Hide::create(), DelayTime::create(t), Show::create()));
    } else {
        lightBall->runAction(Sequence::create(ScaleTo::create(t, 1.0f), call(this, &Tower::fire2),
                                              ScaleTo::create(t, 0.5f), call(this, &Tower::fire3),
                                              call(this, &Tower::fire)));
    }
}

void Tower::fire3() { busy = false; }

std::vector<float> Tower::fanAngles(int n)
{
    switch (n) {
    case 1: return {0};
    case 2: return {0.06f, -0.06f};
    case 3: return {0.12f, 0, -0.12f};
    case 4: return {0.18f, 0.06f, -0.06f, -0.18f};
    case 5: return {0.24f, 0.12f, 0, -0.12f, -0.24f};
    default: break;
    }
    std::vector<float> angles;
    // Past this point n is at least 6, so n - 1 cannot be zero. Six arrows get 0.24, 0.144, 0.048
    // and their negatives.
    if (n <= 0) return angles;
    // Wider rows keep the five-arrow spread and share it evenly.
    for (int i = 0; i < n; ++i) angles.push_back(0.24f - 0.48f * float(i) / float(n - 1));
    return angles;
}

void Tower::fire2()
{
    Data* data = Data::getInstance();
    if (layer->autoFire && !layer->touching) {
        // If the target is gone by the middle of the cycle, aimPoint keeps its last value and the
        // shot still goes out.
        if (Enemy* m = layer->nearestMonsterOnScreen()) aimPoint = m->getPosition();
    } else {
        aimPoint = layer->touchPoint;
    }
    const Vec2 at = sprite->getPosition();
    const int count = battlevalues::intField(data->towerTable[size_t(towerRow)], 2);
    if (kind == 2) {
        data->playEffect(15);
        const Vec2 origin(at.x - 12, at.y);
        for (float angle : fanAngles(count)) {
            const Vec2 d = aimPoint - origin;
            const float c = std::cos(angle), s = std::sin(angle);
            // Turns the aim vector around the origin: from (45, 240) towards (445, 240), the angle
            // 0.12 gives about (442, 288).
            Vec2 p(origin.x + d.x * c - d.y * s, origin.y + d.x * s + d.y * c);
            // A target left of the tower is moved to the tower's x, so no arrow is aimed
            // backwards.
            p.x = std::max(p.x, at.x);
            Ref<Bullet> arrow = Bullet::createWithBulletType(2, layer);
            if (!arrow) continue;
            arrow->setTargetPoint(p.x, p.y);
            arrow->setOriginalPoint(origin.x, origin.y);
            arrow->fire();
        }
        return;
    }
    data->playEffect(13);
    Ref<Bullet> bolt = Bullet::createWithBulletType(1, layer);
    if (!bolt) return;
    bolt->setTargetPoint(std::max(aimPoint.x, at.x), aimPoint.y);
    bolt->setOriginalPoint(at.x, at.y + 20);
    // The table field that sets the number of arrows for kind 2 becomes the bolt's maxHits here.
    bolt->maxHits = count;
    bolt->fire();
}
