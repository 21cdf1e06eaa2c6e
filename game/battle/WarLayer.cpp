// The battlefield: creation, timer bar, collision pass and spawning.
#include "game/battle/WarLayer.h"

#include <cmath>
#include <cstdlib>

#include "engine/actions/Actions.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "game/battle/BattleValues.h"
#include "game/battle/Castle.h"
#include "game/battle/Tower.h"
#include "game/state/Data.h"

using namespace kf;

// Sets up the battlefield and runs its collision pass, spawning and target search. init() resets
// the battle state, builds the scene and only then schedules updateGame(), which tests the flying
// bullets against the monsters. addEnemy() turns a monster table row into monsters and keeps
// spawnedCount, while the tower asks nearestMonsterOnScreen() for its aim. A null entry in either
// array ends the scan over it.
bool WarLayer::init(WarLayer* ownerLayer, int battleType)
{
    if (!Layer::init()) return false;
    owner = ownerLayer;
    Data* data = Data::getInstance();
    data->battleType = battleType;
    touching = false;
    autoFire = false;
    spawnedCount = 0;
    winSize = Director::getInstance()->getWinSize();

    data->playEffect(12);
    // The music track is drawn before the generator is reseeded.
    data->playMusic(int(10 * drand48()) % 2);

    srand48(WallClock::seed());
    char name[32];
    std::snprintf(name, sizeof name, "gameBg%ld.jpg", 1 + lrand48() % 4);
    auto background = Sprite::create(name);
    background->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(background, 0);

    auto bulletSheet = SpriteBatchNode::create("b.png");
    bulletBatch = bulletSheet;
    // Order 100 puts this batch above the other children added here, whose highest order is 6.
    addChild(bulletSheet, 100);

    auto castleNode = Castle::create(owner);
    castle = castleNode;
    if (castleNode) addChild(castleNode);
    auto towerNode = Tower::create(this);
    tower = towerNode;
    if (towerNode) addChild(towerNode);

    auto armatures = BatchNode::create();
    armatureBatch = armatures;
    addChild(armatures, 5);
    auto magicSheet = SpriteBatchNode::create("magic.png");
    magicBatch = magicSheet;
    addChild(magicSheet, 6);

    initUI();
    schedule(&WarLayer::updateGame, 0.05f);
    return true;
}

void WarLayer::initUI()
{
    const float y = 458;
    auto barBg = Sprite::create("timeProgressBg.png");
    barBg->setPosition(660, y);
    addChild(barBg, 1);

    auto bar = ProgressTimer::create(Sprite::create("timeProgress.png"));
    bar->setType(ProgressTimer::Type::Bar);
    bar->setMidpoint(Vec2(1, 1));
    bar->setBarChangeRate(Vec2(1, 0));
    bar->setPosition(660, y);
    timeBar = bar;
    addChild(bar, 2);

    auto leftHead = Sprite::create("arrowhead.png");
    leftHead->setPosition(553, y);
    addChild(leftHead, 3);
    auto rightHead = Sprite::create("arrowhead.png");
    rightHead->setFlipX(true);
    rightHead->setPosition(767, y);
    addChild(rightHead, 3);

    auto skullSprite = Sprite::create("Skull.png");
    skullSprite->setPosition(753, y);
    skull = skullSprite;
    addChild(skullSprite, 4);
}

// Takes box centres and full sizes. The comparison is strict: with widths 20 and 30 the limit is
// 25, so a distance of 25.9, cut to 25, misses, while 24.9, cut to 24, overlaps if the heights do
// too.
bool WarLayer::isCollision(Vec2 a, Vec2 b, float wa, float ha, float wb, float hb)
{
    // Centre distances count in whole points (10.9 counts as 10).
    const float dx = std::trunc(a.x - b.x);
    const float dy = std::trunc(a.y - b.y);
    return std::fabs(dx) < wa * 0.5f + wb * 0.5f && std::fabs(dy) < ha * 0.5f + hb * 0.5f;
}

void WarLayer::updateGame(float)
{
    for (size_t i = 0; i < bullets.size(); ++i) {
        Bullet* bullet = bullets[i];
        if (!bullet) break;
        if (bullet->inBoom || !bullet->spriteBullet) continue;
        Sprite* sprite = bullet->spriteBullet;
        const Size bs = sprite->getContentSize();
        float bw = bs.width;
        Vec2 bc = sprite->getPosition();
        if (bullet->bulletType == 1) {
            // Anchored at its left edge and drawn at half width.
            bw = bs.width * 0.5f;
            // At a content width of 400 the drawn half spans 200 points, so its centre lies 100
            // right of the anchor.
            bc.x += bs.width * 0.25f;
        }
        for (size_t j = 0; j < monsters.size(); ++j) {
            Enemy* monster = monsters[j];
            if (!monster) break;
            if (monster->dead || !monster->armature) continue;
            const Size ms = monster->armature->getContentSize();
            if (!isCollision(bc, monster->armature->getPosition(), bw, bs.height, ms.width * 0.75f,
                             ms.height * 0.75f))
                continue;
            // hasHit() keeps a bullet from striking the same monster again while they overlap in
            // later passes; the scan goes on to the next monster instead.
            if (sprite->getPositionX() < winSize.width && !bullet->hasHit(monster)) {
                // Both may leave their arrays during the hit.
                Ref<Bullet> keepBullet(bullet);
                Ref<Enemy> keepMonster(monster);
                monster->UnderAttack(bullet->getDamage(), 3);
                bullet->showBoom(monster);
                // The hit may have removed entries, so i and j may no longer fit the arrays and
                // the scan has to stop.
                return;  // one hit per pass
            }
        }
    }
}

// The whole group starts at the same x and y. A base of 100 hit points with 20 per stage and a
// bonus of 50 gives 100 + 20 * 4 + 50 = 230 in stage 5.
void WarLayer::addEnemy(int monsterId, int count, int hpBonus, int x, int y, int boss, int counted)
{
    Data* data = Data::getInstance();
    const ConfigRow& row = data->monsterTable[size_t(monsterId)];
    using battlevalues::intField;
    int hp = intField(row, 6);
    const int hpPerStage = intField(row, 7);
    const int attack = intField(row, 5);
    const int speed = intField(row, 2);
    hp += hpPerStage * (data->stage - 1) + hpBonus;
    float stopX = float(intField(row, 4) + 135);
    for (int i = 0; i < count; ++i) {
        lrand48();
        // stopX is carried through the loop, so the random steps, each below 20, add up over the
        // group; monster 5 keeps the table's value.
        if (monsterId != 5) stopX += float(20 * drand48());
        Enemy::create(owner ? owner : this, monsterId, hp, float(x), float(y), stopX, speed, attack, boss);
        kf::log("enemyid=%d,x=%d,y=%d", monsterId, x, y);
        // Spawns with another value stay outside the count that GameMain::updateEnemy() compares
        // with its target.
        if (counted == 1) spawnedCount += 1;
    }
}

void WarLayer::addEnemy(int monsterId, int count, int hpBonus, int x, int y, int boss)
{
    addEnemy(monsterId, count, hpBonus, x, y, boss, 1);
}

// The random fill and the treasure carrier use this form, with boss 0 and counted.
void WarLayer::addEnemy(int monsterId, int count, int hpBonus, int x, int y)
{
    addEnemy(monsterId, count, hpBonus, x, y, 0, 1);
}

Enemy* WarLayer::nearestMonsterOnScreen() const
{
    Enemy* best = nullptr;
    for (Enemy* m : monsters) {
        if (!m) break;
        if (m->dead || !m->armature) continue;
        const float x = m->armature->getPositionX();
        if (x > winSize.width) continue;
        // On equal x the earlier monster stays. A null result makes Tower::fire() wait and ask
        // again.
        if (!best || x < best->armature->getPositionX()) best = m;
    }
    return best;
}
