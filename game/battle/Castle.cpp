// The castle: hit points, mana, bars, cracks, side towers, thorns, repair.
#include "game/battle/Castle.h"

#include <algorithm>
#include <cstdio>

#include "engine/actions/Actions.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "game/battle/BattleFx.h"
#include "game/battle/BattleValues.h"
#include "game/battle/Bullet.h"
#include "game/battle/GameMain.h"
#include "game/battle/WarLayer.h"
#include "game/state/Data.h"

using namespace kf;
using battlefx::call;
using battlevalues::levelAt;

namespace {
// Builds the castle's pictures and bars once in init, then runs it from one-second timers and from
// monster hits. attackCastle lowers hp, redraws the bar and either calls the repair worker or ends
// the battle; autoAddHp and autoAddMp raise hp and mana again up to their maxima. Cracks, labels
// and bars are derived from hp and mp, so code that changes either must call showHp and checkHp,
// or updateMPShow and checkMp, afterwards. The side towers fire through sideShot, which hands its
// bullet to the battle layer.
GameMain* sceneOf(WarLayer* layer) { return layer ? dynamic_cast<GameMain*>(layer) : nullptr; }

// The fraction is cut off, not rounded: 99.9 shows as 99, and a castle holding on at 0.5 hit
// points shows 0 although it still stands.
std::string numberText(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", int(v));
    return buf;
}

// A full bar growing from the left at z 6 with its number on it at z 7, both at
// `at` on the battle layer.
void addBar(Layer* layer, const char* picture, Vec2 at, float value, ProgressTimer*& bar, Label*& label)
{
    // The layer's child list keeps both nodes alive; the caller gets plain pointers that stay
    // valid only while the nodes remain on the layer.
    auto barNode = ProgressTimer::create(Sprite::create(picture));
    barNode->setType(ProgressTimer::Type::Bar);
    barNode->setMidpoint(Vec2(0, 1));
    barNode->setBarChangeRate(Vec2(1, 0));
    barNode->setPercentage(100);
    barNode->setPosition(at);
    bar = barNode;
    layer->addChild(barNode, 6);
    auto text = Label::create(numberText(value), "Marker Felt", 20);
    text->setPosition(at);
    label = text;
    layer->addChild(text, 7);
}

Ref<Action> bob()
{
    return RepeatForever::create(
        Sequence::create(MoveBy::create(0.5f, Vec2(0, 5)), MoveBy::create(0.5f, Vec2(0, -5))));
}
}  // namespace

Ref<Castle> Castle::create(WarLayer* battleLayer) { return makeInit<Castle>(battleLayer); }

// Fails without a layer, before anything is added to it. The entries of castleLevels used here are
// 0 castle level, 1 number of side towers, 2 side-tower level, 3 thorns and 4 repair.
bool Castle::init(WarLayer* battleLayer)
{
    if (!Node::init() || !battleLayer) return false;
    layer = battleLayer;
    winSize = Director::getInstance()->getWinSize();
    repairCalled = repairing = false;
    repairWorker = nullptr;
    crackLevel = 1;

    Data* data = Data::getInstance();
    const std::vector<int>& levels = data->castleLevels;
    maxHp = float(battlevalues::levelInt(data->castleTable[0], 2, levelAt(levels, 0)));
    hp = maxHp;
    maxMp = float(battlevalues::levelInt(data->magicTable[0], 2, levelAt(data->magicLevels, 0)));
    // The first stage replaces the table's mana with a fixed 300; this must come before mp is
    // filled from maxMp.
    if (data->stage == 1) maxMp = 300;
    mp = maxMp;
    hasDestroy = false;

    auto picture = Sprite::create("castle1.png");
    const Size size = picture->getContentSize();
    // Half its own size puts the lower-left corner on the layer's origin, so positions inside the
    // picture equal layer positions. The ball at (107, 198) and the shot from (107, 198) in fire1
    // rely on this.
    picture->setPosition(size.width / 2, size.height / 2);
    sprite = picture;
    layer->addChild(picture, 1);
    const Vec2 centre(size.width / 2, size.height / 2);
    const int castleLevel = levelAt(levels, 0);
    if (castleLevel > 1) {
        char name[32];
        // Castle levels above 4 reuse the level 4 pictures: level 6 loads castle4_0.png and
        // castle4_1.png.
        const int shown = std::min(castleLevel, 4);
        std::snprintf(name, sizeof name, "castle%d_0.png", shown);
        auto back = Sprite::create(name);
        back->setPosition(centre);
        picture->addChild(back, 1);
        std::snprintf(name, sizeof name, "castle%d_1.png", shown);
        auto front = Sprite::create(name);
        front->setPosition(centre);
        picture->addChild(front, 2);
    }

    const int towers = levelAt(levels, 1);
    // Tower pictures stop at level 3, so higher levels keep tower3.png.
    const int towerLevel = std::min(levelAt(levels, 2), 3);
    if (towers >= 1) {
        addSideTower(1.0f, Vec2(106, 140), Vec2(107, 138), Vec2(107, 198), towerLevel);
        schedule(&Castle::fire1, 1.0f);
    }
    if (towers >= 2) {
        addSideTower(0.9f, Vec2(102, 411), Vec2(103, 409), Vec2(103, 463), towerLevel);
        // The half-second start delay puts the second tower between the shots of the first, as
        // both repeat every second.
        schedule(&Castle::fire2, 1.0f, kRepeatForever, 0.5f);
    }

    auto frame = Sprite::create("progress.png");
    frame->setPosition(166, 47);
    layer->addChild(frame, 6);
    addBar(layer, "hpProgress.png", Vec2(165, 57), hp, hpBar, hpLabel);
    addBar(layer, "mpProgress.png", Vec2(158, 35), mp, mpBar, mpLabel);
    schedule(&Castle::autoAddMp, 1.0f);

    const int thorns = levelAt(levels, 3);
    if (thorns >= 1) {
        auto hedge = Sprite::create(thorns == 1 ? "jingji1.png" : "jingji2.png");
        hedge->setAnchorPoint(Vec2(0, 0.5f));
        hedge->setPosition(126, 240);
        picture->addChild(hedge, 2);
    }

    if (levelAt(levels, 4) > 0) {
        schedule(&Castle::autoAddHp, 1.0f);
        // Without the armature the castle still heals; only the worker's walk and work animation
        // are left out, which is why later code tests repairWorker.
        if (auto worker = Armature::create("dijing1")) {
            worker->setPosition(-50, 312);
            worker->setScale(-0.6f, 0.6f);
            repairWorker = worker;
            picture->addChild(worker, 3);
        }
    }

    // An empty sprite stands in while the castle is whole, so checkHp has a node to give a crack
    // picture to.
    auto cracks = Sprite::create();
    cracks->setPosition(centre);
    crackSprite = cracks;
    picture->addChild(cracks, 4);
    return true;
}

// Needs sprite to be set already, since the tower and its ball become children of the castle
// picture. From level 2 the tower moves to posWithBall and gets a floating ball.
void Castle::addSideTower(float scale, Vec2 pos, Vec2 posWithBall, Vec2 ballPos, int level)
{
    char name[32];
    std::snprintf(name, sizeof name, "tower%d.png", level);
    auto side = Sprite::create(name);
    side->setScale(scale);
    side->setPosition(level > 1 ? posWithBall : pos);
    sprite->addChild(side, 3);
    if (level > 1) {
        auto ball = Sprite::create("tball.png");
        ball->setPosition(ballPos);
        ball->runAction(bob());
        sprite->addChild(ball, 3);
    }
}

void Castle::showHp()
{
    hpLabel->setString(numberText(hp));
    // The test for a positive maximum avoids a division by zero and shows an empty bar instead.
    hpBar->setPercentage(maxHp > 0 ? hp / maxHp * 100 : 0);
}

// Handles damage, the label's pulse and then one of two outcomes. A hit of 0 still pulses the
// label and can call the worker.
void Castle::attackCastle(float damage)
{
    Data* data = Data::getInstance();
    // The first stage is the lesson: the castle cannot be hurt.
    if (data->stage == 1) damage = 0;
    hp = std::max(0.0f, hp - damage);
    showHp();
    // Stopping the old pulse and resetting the scale keeps rapid hits from leaving the label
    // enlarged.
    hpLabel->stopAllActions();
    hpLabel->setScale(1);
    hpLabel->runAction(Sequence::create(ScaleTo::create(0.2f, 2), ScaleTo::create(0.2f, 1)));

    // hasDestroy lets gameOver run once only; later hits on a fallen castle take this first
    // branch.
    if (hp > 0 || hasDestroy) {
        // repairCalled stays true from the first hit until workOver, so hits during the walk out,
        // the work or the walk back start no second walk.
        if (repairWorker && !repairCalled) {
            repairCalled = true;
            repairWorker->setScaleX(-0.6f);
            repairWorker->getAnimation()->play("walk", 1);
            repairWorker->runAction(
                Sequence::create(MoveTo::create(0.5f, Vec2(35, 312)), call(this, &Castle::doWorking)));
        }
        checkHp();
        if (GameMain* scene = sceneOf(layer)) scene->fastIncrease();
    } else {
        hasDestroy = true;
        if (GameMain* scene = sceneOf(layer)) scene->gameOver();
    }
}

// Runs when the worker arrives. Only from here on may autoAddHp send it home.
void Castle::doWorking()
{
    if (!repairWorker) return;
    repairWorker->getAnimation()->play("xiuli", 1);
    repairing = true;
}

void Castle::workOver() { repairCalled = false; }

// Healing doesn't wait for the worker. If hp is full before it arrives, repairing is still false,
// and the first tick after doWorking sends it back.
void Castle::autoAddHp(float)
{
    Data* data = Data::getInstance();
    if (hp < maxHp) {
        hp = std::min(maxHp, hp + battlevalues::levelFloat(data->castleTable[4], 2, levelAt(data->castleLevels, 4)));
        showHp();
    }
    if (hp >= maxHp && repairing && repairWorker) {
        repairing = false;
        repairWorker->setScaleX(0.6f);
        repairWorker->getAnimation()->play("walk", 1);
        repairWorker->runAction(
            Sequence::create(MoveTo::create(0.5f, Vec2(-50, 312)), call(this, &Castle::workOver)));
    }
    checkHp();
}

// Turns the share of hp left into five crack levels. With 50 of 100 the ratio is 0.5, which gives
// level 3 and the picture rift2.png; below 0.2 it is level 5 and rift4.png.
void Castle::checkHp()
{
    const float r = maxHp > 0 ? hp / maxHp : 0;
    int level = 5;
    if (r >= 0.8f)
        level = 1;
    else if (r >= 0.6f)
        level = 2;
    else if (r >= 0.4f)
        level = 3;
    else if (r >= 0.2f)
        level = 4;
    // Called on hits and on each healing tick, so an unchanged level returns before any texture is
    // loaded.
    if (level == crackLevel) return;
    crackLevel = level;
    if (level == 1) {
        // Back to an empty sprite in the same place.
        auto empty = Sprite::create();
        empty->setPosition(crackSprite->getPosition());
        crackSprite->removeFromParent();
        crackSprite = empty;
        sprite->addChild(empty, 4);
        return;
    }
    char name[32];
    std::snprintf(name, sizeof name, "rift%d.png", level - 1);
    crackSprite->setTexture(std::string(name));
}

void Castle::autoAddMp(float)
{
    Data* data = Data::getInstance();
    if (mp < maxMp) {
        mp = std::min(maxMp, mp + battlevalues::levelFloat(data->magicTable[0], 4, levelAt(data->magicLevels, 0)));
        updateMPShow();
    }
    // Runs at full mana too, so the spell buttons' state is refreshed every second.
    if (GameMain* scene = sceneOf(layer)) scene->checkMagicState();
    checkMp();
}

void Castle::updateMPShow()
{
    mpLabel->setString(numberText(mp));
    mpBar->setPercentage(maxMp > 0 ? mp / maxMp * 100 : 0);
}

void Castle::checkMp()
{
    GameMain* scene = sceneOf(layer);
    if (!scene || !scene->addManaButton) return;
    // A refill is offered only when mana is missing and at least one crystal is left.
    const bool refill = mp < maxMp && Data::getInstance()->crystals > 0;
    scene->addManaButton->setEnabled(refill);
    if (Node* mark = scene->addManaButton->getChildByTag(0)) mark->setVisible(refill);
}

// Aims at where the nearest monster stands now, without leading it. Returns false when there is no
// monster or no bullet, so the caller can stay silent.
bool Castle::sideShot(Vec2 origin, Vec2 ballOrigin)
{
    Enemy* monster = layer->nearestMonsterOnScreen();
    if (!monster) return false;
    const bool ball = levelAt(Data::getInstance()->castleLevels, 2) >= 2;
    Ref<Bullet> bullet = Bullet::createWithBulletType(ball ? 4 : 3, layer);
    if (!bullet) return false;
    const Vec2 at = monster->getPosition();
    const Vec2 from = ball ? ballOrigin : origin;
    // Both points must be set before fire, which takes its line from them. The local reference may
    // then go, as the layer's bullets array keeps the bullet.
    bullet->setTargetPoint(at.x, at.y);
    bullet->setOriginalPoint(from.x, from.y);
    bullet->fire();
    return true;
}

void Castle::fire1(float)
{
    // The sound plays only for a shot that was really fired; the second tower shoots without one.
    if (sideShot(Vec2(106, 110), Vec2(107, 198))) Data::getInstance()->playEffect(35);
}

void Castle::fire2(float) { sideShot(Vec2(102, 381), Vec2(103, 463)); }
