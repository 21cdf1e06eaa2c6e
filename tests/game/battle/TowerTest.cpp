// The big tower: shot rhythm, aiming, automatic fire, the crossbow fan.
#include <cmath>

#include "tests/game/battle/BattleFixture.h"

using kf::Vec2;

class TowerTest : public BattleTest {};

TEST_F(TowerTest, DoubleAttackSpeedFiresEveryHalfSecond)
{
    Data::getInstance()->attributeTable.at(1) = ConfigRow{"speed", "0", "100", "0", "", "", "10"};
    start();
    touchBegin(Vec2(600, 300));
    EXPECT_TRUE(battle->touching);
    EXPECT_EQ(countLaunches(0.24), 0);
    EXPECT_EQ(countLaunches(0.02), 1);  // at 0.25 s
    EXPECT_EQ(countLaunches(2.0), 4);   // 0.75, 1.25, 1.75, 2.25
    touchEnd(Vec2(600, 300));
    EXPECT_EQ(countLaunches(0.5), 0);  // the cycle ends, no further volley
    EXPECT_FALSE(battle->tower->busy);
}

TEST_F(TowerTest, BoltFliesAtTheFingerAtOneThousandPointsPerSecond)
{
    start();
    touchBegin(Vec2(657, 260));
    advance(0.5);  // the volley at t = 0.5 s
    ASSERT_EQ(battle->bullets.size(), 1u);
    Bullet* bolt = battle->bullets[0];
    EXPECT_EQ(bolt->originalPoint, Vec2(57, 260));
    EXPECT_EQ(bolt->maxHits, 3);
    kf::WeakRef<Bullet> watch(bolt);
    advance(0.3);
    EXPECT_NEAR(bolt->spriteBullet->getPositionX(), 57 + 300, 17);
    EXPECT_NEAR(bolt->spriteBullet->getPositionY(), 260, 0.01);
    advance(0.75);
    EXPECT_FALSE(watch.get());  // its 1 s flight is over
}

TEST_F(TowerTest, TouchBehindTheTowerShootsStraightUp)
{
    start();
    touchBegin(Vec2(20, 400));
    advance(0.5);
    ASSERT_EQ(battle->bullets.size(), 1u);
    EXPECT_FLOAT_EQ(battle->bullets[0]->targetPoint.x, 57);
    advance(0.2);
    EXPECT_NEAR(battle->bullets[0]->spriteBullet->getPositionX(), 57, 0.01);
}

TEST_F(TowerTest, AutomaticFireWaitsForAMonsterOnScreen)
{
    start();
    Enemy* m = spawn(0, 860, 240);  // on screen after 0.6 s
    battle->toAutoFire(nullptr);
    EXPECT_TRUE(battle->autoFire);
    EXPECT_EQ(countLaunches(0.6), 0);
    // The next poll sees it; the volley comes half a cycle later, at it.
    EXPECT_EQ(countLaunches(0.6), 1);
    ASSERT_EQ(battle->bullets.size(), 1u);
    EXPECT_NEAR(battle->tower->aimPoint.x, m->armature->getPositionX(), 60);
}

TEST_F(TowerTest, CrossbowFiresItsFanOfWeakerArrows)
{
    Data* d = Data::getInstance();
    d->equipped[0] = 1;  // three arrows
    start();
    EXPECT_EQ(battle->tower->kind, 2);
    // A loadout written after the field was built (as the tutorial stages
    // do) changes neither the fan nor the weakening of its arrows.
    d->towerTable.push_back({"wide", "0", "5", "", "", "", "", "", "", "", "", "", "", "", "2"});
    d->equipped[0] = 2;
    touchBegin(Vec2(557, 240));
    advance(0.5);
    ASSERT_EQ(battle->bullets.size(), 3u);
    const Vec2 origin(45, 240);
    const float expected[] = {0.12f, 0, -0.12f};
    for (size_t i = 0; i < 3; ++i) {
        Bullet* arrow = battle->bullets[i];
        EXPECT_EQ(arrow->bulletType, 2);
        EXPECT_EQ(arrow->originalPoint, origin);
        EXPECT_FLOAT_EQ(arrow->damage, 20 * 0.8f);
        const Vec2 d = arrow->targetPoint - origin;
        EXPECT_NEAR(std::atan2(d.y, d.x), expected[i], 1e-4) << i;
    }
}

TEST(TowerFan, RowsWiderThanFiveShareTheFiveArrowSpread)
{
    EXPECT_TRUE(Tower::fanAngles(0).empty());
    EXPECT_EQ(Tower::fanAngles(4), (std::vector<float>{0.18f, 0.06f, -0.06f, -0.18f}));
    const std::vector<float> seven = Tower::fanAngles(7);
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_FLOAT_EQ(seven.front(), 0.24f);
    EXPECT_FLOAT_EQ(seven.back(), -0.24f);
    for (size_t i = 1; i < seven.size(); ++i) EXPECT_NEAR(seven[i - 1] - seven[i], 0.08f, 1e-6);
}

// The chain bolt's next victim is the monster nearest to the one just hit,
// not the next one in the field's order, and never one beyond the right edge.
TEST_F(TowerTest, ChainBoltJumpsToTheNearestMonsterOnScreen)
{
    start();
    // c comes before b in the field's order, but is farther from a.
    const std::vector<Enemy*> m = heldMonsters({Vec2(300, 240), Vec2(330, 400), Vec2(400, 240)});
    Enemy *a = m[0], *c = m[1], *b = m[2];
    chainBolt(Vec2(290, 240));
    advance(0.4);
    EXPECT_FLOAT_EQ(a->hp, 110 - 20);
    EXPECT_FLOAT_EQ(b->hp, 110 - 14);
    EXPECT_NEAR(c->hp, 110 - 9.8, 1e-4);
    EXPECT_TRUE(battle->bullets.empty());
    endScene();

    start();
    Enemy* hit = spawn(0);
    Enemy* beyond = spawn(0);  // nearest to the first victim, but off screen
    Enemy* left = spawn(0);
    hold(hit, Vec2(760, 240));
    hold(beyond, Vec2(805, 240));
    hold(left, Vec2(655, 240));  // where the jump is at the next pass (2000 points per second)
    chainBolt(Vec2(750, 240));
    advance(0.4);
    EXPECT_FLOAT_EQ(hit->hp, 110 - 20);
    EXPECT_FLOAT_EQ(left->hp, 110 - 14);
    EXPECT_FLOAT_EQ(beyond->hp, 110);
    EXPECT_TRUE(battle->bullets.empty());  // from `left` only `beyond` is left: the bolt ends
}
