// The castle: hit points, cracks, defeat, stage 1, repair worker, side towers.
#include "tests/game/battle/BattleFixture.h"

using kf::Vec2;

// Runs a castle inside a started battle and reads its fields after hits and simulated time.
// Upgrade levels and the stage go into the shared Data object first, then start() builds the
// battle, and after that attackCastle() and advance() change the state. Repair, mana and side
// tower shots come on clock ticks, so the tests stop just past a tick before they read a value.
class CastleTest : public BattleTest {};

TEST_F(CastleTest, HitPointsAndManaFromTheTables)
{
    Data* d = Data::getInstance();
    // Both levels must be in place before start(), which builds the castle checked below.
    d->castleLevels[0] = 3;
    d->magicLevels[0] = 2;
    start();
    EXPECT_FLOAT_EQ(battle->castle->maxHp, 1200);
    EXPECT_FLOAT_EQ(battle->castle->hp, 1200);
    EXPECT_FLOAT_EQ(battle->castle->maxMp, 250);
    EXPECT_EQ(battle->castle->hpLabel->getString(), "1200");
}

TEST_F(CastleTest, CracksJumpStraightToTheLevelOfTheHitPoints)
{
    start();
    Castle* c = battle->castle;
    c->attackCastle(150);  // 85 %
    EXPECT_EQ(c->crackLevel, 1);
    // 150 of 1000 points are left, so the level goes from 1 to 5 in one hit, with no stop at the
    // levels between.
    c->attackCastle(700);  // 15 %
    EXPECT_EQ(c->crackLevel, 5);
    ASSERT_NE(c->crackSprite->getTexture(), nullptr);
    // The picture number is one below the level: level 5 shows rift4, level 2 shows rift1.
    EXPECT_EQ(c->crackSprite->getTexture()->getName(), "rift4.png");
    EXPECT_FLOAT_EQ(c->hpBar->getPercentage(), 15);
    EXPECT_EQ(c->hpLabel->getString(), "150");
}

TEST_F(CastleTest, GameOverIsAskedForOnce)
{
    start();
    Castle* c = battle->castle;
    c->attackCastle(999);
    EXPECT_EQ(battle->gameOverCalls, 0);
    // Read after the first hit, which has already charged the gauge, so only the falling hit is
    // measured.
    const float gauge = battle->qteValue;
    // One point is left; 5 damage stops at 0 and does not go negative.
    c->attackCastle(5);
    EXPECT_FLOAT_EQ(c->hp, 0);
    EXPECT_TRUE(c->hasDestroy);
    EXPECT_EQ(battle->gameOverCalls, 1);
    EXPECT_FLOAT_EQ(battle->qteValue, gauge);  // the falling hit charges nothing
    c->attackCastle(5);
    EXPECT_EQ(battle->gameOverCalls, 1);
    EXPECT_FLOAT_EQ(c->hp, 0);
    EXPECT_NEAR(battle->qteValue, gauge + 0.009f, 1e-6);  // later hits still charge
}

TEST_F(CastleTest, StageOneCastleCannotBeHurtButStillChargesTheGauge)
{
    Data::getInstance()->stage = 1;
    Data::getInstance()->magicLevels[0] = 5;
    start();
    Castle* c = battle->castle;
    EXPECT_FLOAT_EQ(c->maxMp, 300);
    c->attackCastle(400);
    c->attackCastle(400);
    EXPECT_FLOAT_EQ(c->hp, c->maxHp);
    // Two hits at 0.009 each. The charge is per hit, whatever the damage: a hit of 5 adds the same
    // 0.009.
    EXPECT_NEAR(battle->qteValue, 0.018f, 1e-6);
}

TEST_F(CastleTest, RepairWorkerWalksInAndLeavesWhenTheCastleIsFull)
{
    Data::getInstance()->castleLevels[4] = 1;  // 50 per second
    start();
    Castle* c = battle->castle;
    ASSERT_NE(c->repairWorker, nullptr);
    EXPECT_EQ(c->repairWorker->getPosition(), Vec2(-50, 312));
    advance(0.3);  // off the second boundary
    // Leaves 920, which gives the two repair ticks below their numbers: 970, then 1000 and not
    // 1020.
    c->attackCastle(80);
    EXPECT_TRUE(c->repairCalled);
    EXPECT_FLOAT_EQ(c->repairWorker->getScaleX(), -0.6f);
    // The walk in takes 0.5 s, so the worker is in place at 0.8 s, ahead of the tick at 1 s.
    advance(0.5);
    EXPECT_EQ(c->repairWorker->getPosition(), Vec2(35, 312));
    EXPECT_TRUE(c->repairing);
    EXPECT_EQ(c->repairWorker->getAnimation()->getCurrentMovementID(), "xiuli");
    advance(0.3);  // 1 s: +50
    EXPECT_FLOAT_EQ(c->hp, 970);
    EXPECT_TRUE(c->repairing);
    advance(1.0);  // 2 s: full again, the worker turns and walks out
    EXPECT_FLOAT_EQ(c->hp, 1000);
    EXPECT_FALSE(c->repairing);
    EXPECT_FLOAT_EQ(c->repairWorker->getScaleX(), 0.6f);
    // The call stays open until the worker is back outside; only then can a hit send for it again.
    EXPECT_TRUE(c->repairCalled);
    advance(0.5);
    EXPECT_EQ(c->repairWorker->getPosition(), Vec2(-50, 312));
    EXPECT_FALSE(c->repairCalled);
    c->attackCastle(10);  // the next hit calls it again
    EXPECT_TRUE(c->repairCalled);
}

TEST_F(CastleTest, SideTowerShootsTheNearestMonsterOnScreen)
{
    struct Case {
        int level, type;
        Vec2 origin;
    };
    for (Case k : {Case{1, 3, Vec2(106, 110)}, Case{2, 4, Vec2(107, 198)}}) {
        Data::getInstance()->castleLevels = {1, 1, k.level, 0, 0};
        start();
        Enemy* far = spawn(0, 900, 300);  // off screen: never a target
        hold(far, Vec2(900, 300));
        // Just past the moment a shot is due, so an empty list means the tower found no target.
        advance(1.01);
        EXPECT_TRUE(battle->bullets.empty());
        Enemy* near = spawn(0, 600, 200);
        // Spawned last, so taking the first monster in the list would pick the wrong one.
        Enemy* nearer = spawn(0, 500, 240);
        hold(near, Vec2(600, 200));
        hold(nearer, Vec2(500, 240));
        advance(1.0);
        ASSERT_EQ(battle->bullets.size(), 1u) << "level " << k.level;
        Bullet* shot = battle->bullets[0];
        EXPECT_EQ(shot->bulletType, k.type);
        EXPECT_EQ(shot->originalPoint, k.origin);
        EXPECT_EQ(shot->targetPoint, Vec2(500, 240));
        EXPECT_FLOAT_EQ(shot->damage, 15 + 5.0f * float(k.level - 1));
        endScene();
    }
}

TEST_F(CastleTest, SecondSideTowerFiresHalfASecondLater)
{
    Data::getInstance()->castleLevels = {1, 2, 1, 0, 0};
    start();
    Enemy* m = spawn(0, 500, 240);
    hold(m, Vec2(500, 240));
    // At 0.5 s only the shot from (102, 381) is out; the one from (106, 110) follows at 1 s.
    advance(0.51);
    ASSERT_EQ(battle->bullets.size(), 1u);
    EXPECT_EQ(battle->bullets[0]->originalPoint, Vec2(102, 381));
    advance(0.5);
    ASSERT_FALSE(battle->bullets.empty());
    EXPECT_EQ(battle->bullets.back()->originalPoint, Vec2(106, 110));
}

TEST_F(CastleTest, ManaRefillsEverySecondUpToTheMaximum)
{
    start();
    Castle* c = battle->castle;
    c->mp = 190;
    advance(1.01);
    EXPECT_FLOAT_EQ(c->mp, 195);
    EXPECT_EQ(c->mpLabel->getString(), "195");
    // The tick at 2 s reaches 200 and the one at 3 s adds nothing.
    advance(2.0);
    EXPECT_FLOAT_EQ(c->mp, 200);
}

TEST_F(CastleTest, RepairClearsTheCracksAtEightyPercent)
{
    Data::getInstance()->castleLevels[4] = 1;  // 50 per second
    start();
    Castle* c = battle->castle;
    advance(0.3);
    c->attackCastle(300);  // 70 %
    EXPECT_EQ(c->crackLevel, 2);
    ASSERT_NE(c->crackSprite->getTexture(), nullptr);
    EXPECT_EQ(c->crackSprite->getTexture()->getName(), "rift1.png");
    advance(1.0);  // 75 %
    EXPECT_EQ(c->crackLevel, 2);
    advance(1.0);  // 80 %: no cracks, an empty sprite in the same place
    // Exactly 80 % already counts as level 1, while 75 % was still level 2.
    EXPECT_FLOAT_EQ(c->hp, 800);
    EXPECT_EQ(c->crackLevel, 1);
    EXPECT_EQ(c->crackSprite->getTexture(), nullptr);
    EXPECT_EQ(c->crackSprite->getParent(), c->sprite);
    const kf::Size size = c->sprite->getContentSize();
    EXPECT_EQ(c->crackSprite->getPosition(), Vec2(size.width / 2, size.height / 2));
}
