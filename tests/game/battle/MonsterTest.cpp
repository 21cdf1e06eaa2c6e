// Monsters: the attack loop, critical hits, rising, striking once, bosses and
// the treasure carriers.
#include "tests/game/battle/BattleFixture.h"

using kf::Vec2;

class MonsterTest : public BattleTest {};

TEST_F(MonsterTest, CriticalHitDoublesBeforeTheNumberShows)
{
    Data* d = Data::getInstance();
    d->attributeLevelsEffective[2] = 1;
    d->attributeTable.at(2) = ConfigRow{"critical", "0", "100", "0", "", "", "10"};
    start();
    Enemy* m = spawn(0);
    hold(m, Vec2(400, 240));
    m->UnderAttack(7, 3);
    EXPECT_FLOAT_EQ(m->hp, 110 - 14);
    ASSERT_EQ(damageTexts(), std::vector<std::string>{"14"});
    advance(0.1);
    EXPECT_FLOAT_EQ(damageLabels()[0]->getScale(), 1.5f);

    d->attributeTable.at(2) = ConfigRow{"critical", "0", "-1", "0", "", "", "10"};  // never
    advance(1);
    m->UnderAttack(7, 3);
    EXPECT_FLOAT_EQ(m->hp, 110 - 21);
    ASSERT_EQ(damageTexts(), std::vector<std::string>{"7"});
    advance(0.1);
    EXPECT_FLOAT_EQ(damageLabels()[0]->getScale(), 1.0f);
    advance(0.5);
    EXPECT_TRUE(damageLabels().empty());  // the number goes after 0.5 s
}

TEST_F(MonsterTest, OnlyBulletsCanBeCritical)
{
    Data* d = Data::getInstance();
    d->attributeLevelsEffective[2] = 1;
    d->attributeTable.at(2) = ConfigRow{"critical", "0", "100", "0", "", "", "10"};
    start();
    Enemy* m = spawn(0);
    m->UnderAttack(7, 5);
    EXPECT_FLOAT_EQ(m->hp, 103);
}

TEST_F(MonsterTest, WalksToItsStopThenStrikesTheCastleInALoop)
{
    start();
    Enemy* m = spawn(0, 235, 240);  // 100 points per second, stops at 135..155
    const float stop = m->target.x;
    advance((235 - stop) / 100 + 0.02);
    EXPECT_TRUE(m->attacking);
    EXPECT_FLOAT_EQ(m->armature->getPositionX(), stop);
    EXPECT_EQ(m->armature->getAnimation()->getCurrentMovementID(), "attack");
    // One hit per 0.5 s attack plus the 1 s delay of monster field 3.
    advance(0.5);
    EXPECT_FLOAT_EQ(battle->castle->hp, 990);
    advance(1.5);
    EXPECT_FLOAT_EQ(battle->castle->hp, 980);
    advance(1.5);
    EXPECT_FLOAT_EQ(battle->castle->hp, 970);
}

TEST_F(MonsterTest, ThornsHurtTheAttacker)
{
    Data::getInstance()->castleLevels[3] = 2;  // 3 + 1 per level past the first
    start();
    Enemy* m = spawn(0, 140, 240);
    advance(0.6);
    EXPECT_FLOAT_EQ(m->hp, 106);
    advance(1.5);
    EXPECT_FLOAT_EQ(m->hp, 102);
}

TEST_F(MonsterTest, KindFiveStrikesOnceAndGoes)
{
    start();
    Enemy* m = spawn(5, 140, 240);
    EXPECT_FLOAT_EQ(m->target.x, 135);
    advance(1);
    EXPECT_FLOAT_EQ(battle->castle->hp, 990);
    EXPECT_TRUE(battle->monsters.empty());
    advance(3);
    EXPECT_FLOAT_EQ(battle->castle->hp, 990);
}

TEST_F(MonsterTest, KindFourRisesOnceWithFullHitPoints)
{
    start();
    Enemy* m = spawn(4);
    kf::Ref<Enemy> watch(m);
    m->UnderAttack(500, 5);
    EXPECT_TRUE(m->dead);
    advance(0.55);  // "die" over: "rebirth" starts
    EXPECT_TRUE(m->dead);
    EXPECT_EQ(m->armature->getAnimation()->getCurrentMovementID(), "rebirth");
    advance(0.55);
    EXPECT_FALSE(m->dead);
    EXPECT_TRUE(m->reborn);
    EXPECT_FLOAT_EQ(m->hp, m->maxHp);
    EXPECT_EQ(m->armature->getAnimation()->getCurrentMovementID(), "walk");
    const float x = m->armature->getPositionX();
    advance(0.5);
    EXPECT_LT(m->armature->getPositionX(), x);  // walking on

    m->UnderAttack(500, 5);
    advance(0.55);
    EXPECT_TRUE(battle->monsters.empty());
    EXPECT_EQ(battle->chestCalls, 0);
}

TEST_F(MonsterTest, DeadMonstersTakeNoFurtherDamage)
{
    start();
    Enemy* m = spawn(0);
    m->UnderAttack(200, 5);
    m->UnderAttack(50, 5);
    EXPECT_FLOAT_EQ(m->hp, -90);
    EXPECT_EQ(damageTexts().size(), 1u);
}

TEST_F(MonsterTest, KilledBossAsksForItsChestOnce)
{
    start();
    Enemy* boss = spawn(2, 500, 240, 1);
    EXPECT_FLOAT_EQ(boss->armature->getScale(), 1.1f);
    ASSERT_TRUE(boss->bossMark.get());
    kf::WeakRef<kf::Sprite> mark = boss->bossMark;
    spawn(2);
    boss->UnderAttack(1000, 5);
    battle->monsters.back()->UnderAttack(1000, 5);
    advance(0.6);
    EXPECT_EQ(battle->chestCalls, 1);
    EXPECT_TRUE(battle->monsters.empty());
    EXPECT_FALSE(mark.get());  // the circle goes with the boss
}

TEST_F(MonsterTest, TreasureCarriersCountHitsNotDamage)
{
    struct Case {
        int kind, hitsToDrop;
    };
    for (Case c : {Case{8, 2}, Case{7, 3}}) {
        start();
        battle->treasureCarrierPresent = true;
        Enemy* m = spawn(c.kind, 700, 240);
        m->UnderAttack(50, 3);
        EXPECT_FLOAT_EQ(m->speedFactor, 2.0f);
        EXPECT_FLOAT_EQ(m->armature->getAnimation()->getSpeedScale(), 2.0f);
        for (int hit = 2; hit < c.hitsToDrop; ++hit) m->UnderAttack(50, 3);
        EXPECT_EQ(battle->chestCalls, 0);
        EXPECT_FALSE(m->dead);
        m->UnderAttack(50, 3);
        EXPECT_EQ(battle->chestCalls, 1) << "kind " << c.kind;
        EXPECT_TRUE(m->dead);
        EXPECT_FLOAT_EQ(m->hp, m->maxHp);
        EXPECT_TRUE(damageTexts().empty());
        EXPECT_FALSE(m->poisoned || m->slowed);
        advance(0.6);
        EXPECT_TRUE(battle->monsters.empty());
        EXPECT_FALSE(battle->treasureCarrierPresent);
        endScene();
    }
}

TEST_F(MonsterTest, KindEightWalksInAndStraightBackOut)
{
    start();
    Enemy* m = spawn(8, 800, 240);
    const float stop = m->target.x;
    advance((800 - stop) / 100 + 0.05);
    EXPECT_EQ(m->moveStage, 1);
    EXPECT_FALSE(m->attacking);
    EXPECT_FLOAT_EQ(m->armature->getScaleX(), -0.75f);
    EXPECT_FLOAT_EQ(m->target.x, 850);
    advance((850 - stop) / 100);
    EXPECT_TRUE(battle->monsters.empty());
    EXPECT_FLOAT_EQ(battle->castle->hp, 1000);
}

TEST_F(MonsterTest, KindSevenGoesRightThenLeftThenOff)
{
    start();
    Enemy* m = spawn(7, 800, 240);
    kf::Ref<Enemy> watch(m);
    std::vector<int> stages{0};
    std::vector<float> targets;
    for (int i = 0; i < 60 * 60 && !battle->monsters.empty(); ++i) {
        step();
        if (m->moveStage != stages.back()) {
            stages.push_back(m->moveStage);
            targets.push_back(m->target.x);
        }
    }
    EXPECT_TRUE(battle->monsters.empty());
    ASSERT_EQ(stages, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_GT(targets[0], 135 + 200 - 1);   // right by at least 200
    EXPECT_LT(targets[1], targets[0] - 199);  // then left by at least 200
    EXPECT_FLOAT_EQ(targets[2], 850);
    EXPECT_FLOAT_EQ(battle->castle->hp, 1000);
}
