// Monsters: the attack loop, critical hits, rising, striking once, bosses and
// the treasure carriers.
#include <algorithm>

#include "tests/game/battle/BattleFixture.h"

using kf::Vec2;

// Follows single monsters from spawn to removal: hits through UnderAttack(), the walk to a stop,
// the strike loop on the castle, death, and the kinds that break this pattern. The second argument
// of UnderAttack() is the type of hit and decides, for example, whether it can be critical. Data
// rows, the wall clock and the global random generator steer the results, so tests fix them or
// read the drawn stop from target. A monster that leaves the battle may be freed, so a test that
// reads it later holds a kf::Ref.
class MonsterTest : public BattleTest {};

TEST_F(MonsterTest, CriticalHitDoublesBeforeTheNumberShows)
{
    Data* d = Data::getInstance();
    d->attributeLevelsEffective[2] = 1;
    // The roll runs from 0 to 100 and a roll equal to the chance counts, so 100 always doubles and
    // the -1 further down never does.
    d->attributeTable.at(2) = ConfigRow{"critical", "0", "100", "0", "", "", "10"};
    start();
    Enemy* m = spawn(0);
    hold(m, Vec2(400, 240));
    m->UnderAttack(7, 3);
    EXPECT_FLOAT_EQ(m->hp, 110 - 14);
    ASSERT_EQ(damageTexts(), std::vector<std::string>{"14"});
    kf::LabelBMFont* number = damageLabels()[0];
    EXPECT_EQ(number->getZOrder(), 6);
    EXPECT_EQ(number->getPosition(), Vec2(400, 240 + kBodyH / 4));  // a quarter of the body up
    // The number starts at scale 0 and grows: to 1.5 for a critical hit, to 1.0 for a plain one.
    EXPECT_FLOAT_EQ(number->getScale(), 0);
    advance(0.1);
    EXPECT_FLOAT_EQ(number->getScale(), 1.5f);
    EXPECT_NEAR(number->getPositionY(), 265 + 10, 0.5);  // 50 points in 0.5 s

    d->attributeTable.at(2) = ConfigRow{"critical", "0", "-1", "0", "", "", "10"};  // never
    // Lets the first number expire, so that the list below holds only the new one.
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
    // The chance is certain, yet type 5 takes the plain 7 off 110; type 3 would take 14.
    m->UnderAttack(7, 5);
    EXPECT_FLOAT_EQ(m->hp, 103);
}

TEST_F(MonsterTest, CriticalRollReseedsFromTheClockAndTheChanceIsInclusive)
{
    // The roll is the first lrand48 after reseeding with the time, mod 101;
    // the chance is base + (level - 1) x step, and a roll equal to it hits.
    const int64_t now = kf::test::kDefaultWallClock + 14;
    // Seeding with the same second the monster will see gives the roll in advance.
    srand48(long(now));
    const long roll = lrand48() % 101;
    // Level 3 adds 2 x 2 = 4 to the base, so a roll of at least 4 keeps the base of the first case
    // from going negative.
    ASSERT_GE(roll, 4);
    Data* d = Data::getInstance();
    d->attributeLevelsEffective[2] = 3;
    setWallClock(now);
    start();
    Enemy* m = spawn(0);
    hold(m, Vec2(400, 240));
    // A chance equal to the roll hits; one point less misses.
    const std::pair<long, bool> cases[] = {{roll, true}, {roll - 1, false}};
    for (auto [chance, crit] : cases) {
        // For a chance of 30 the row holds base 26 and step 2: 26 + (3 - 1) x 2 = 30.
        d->attributeTable.at(2) = ConfigRow{"critical", "0", std::to_string(chance - 4), "2", "", "", "10"};
        const float before = m->hp;
        srand48(1);  // what the generator held before does not matter
        m->UnderAttack(5, 3);
        EXPECT_FLOAT_EQ(before - m->hp, crit ? 10 : 5) << "chance " << chance;
    }
}

TEST_F(MonsterTest, WalksToItsStopThenStrikesTheCastleInALoop)
{
    start();
    Enemy* m = spawn(0, 235, 240);  // 100 points per second, stops at 135..155
    // The stop is drawn at random, so the walking time is worked out from the real value.
    const float stop = m->target.x;
    advance((235 - stop) / 100 + 0.02);
    EXPECT_TRUE(m->attacking);
    EXPECT_FLOAT_EQ(m->armature->getPositionX(), stop);
    EXPECT_EQ(m->armature->getAnimation()->getCurrentMovementID(), "attack");
    // One hit per 0.5 s attack plus the 1 s delay of monster field 3.
    advance(0.5);
    EXPECT_FLOAT_EQ(battle->castle->hp, 990);
    // Strikes land 0.5, 2.0 and 3.5 s after arrival, each taking 10 from the castle.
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
    // At most 0.05 s of walking and 0.5 s of attack: one strike, which costs the monster 3 + 1 = 4
    // of its 110 points.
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
    // Long enough for two more strikes if the monster were still in its loop.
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
    // It counts as dead through both movements, "die" and "rebirth", and lives again only when the
    // second ends.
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

    // reborn is set now, so this death is final and the monster leaves after "die".
    m->UnderAttack(500, 5);
    advance(0.55);
    EXPECT_TRUE(battle->monsters.empty());
    EXPECT_EQ(battle->chestCalls, 0);
}

TEST_F(MonsterTest, HitBurstsShowTheirFramesWhereTheMonsterIs)
{
    struct Case {
        int bulletType;
        float dy, scale, seconds;  // seconds 0: no burst
    };
    // Type 3 has no burst; its zero seconds send it into the branch that expects an empty sheet.
    const Case cases[] = {{1, -10, 0.6f, 0.3f}, {2, 0, 0.5f, 0.2f}, {4, 0, 0.6f, 1.0f}, {3, 0, 0, 0}};
    for (const Case& c : cases) {
        start();
        Enemy* m = spawn(0);
        hold(m, Vec2(400, 240));
        m->boomEffect(c.bulletType);
        kf::Node* sheet = battle->bulletBatch;
        if (c.seconds == 0) {
            EXPECT_EQ(sheet->getChildrenCount(), 0u);
            endScene();
            continue;
        }
        ASSERT_EQ(sheet->getChildrenCount(), 1u) << "type " << c.bulletType;
        kf::Node* burst = sheet->getChildren()[0].get();
        EXPECT_EQ(burst->getPosition(), Vec2(400, 240 + c.dy));
        EXPECT_FLOAT_EQ(burst->getScale(), c.scale);
        m->armature->setPosition(380, 240);
        // Looks 0.05 s before the end of the burst and again 0.05 s after it, which pins its
        // length.
        advance(c.seconds - 0.05);
        ASSERT_EQ(sheet->getChildrenCount(), 1u) << "type " << c.bulletType;
        EXPECT_EQ(burst->getPosition(), Vec2(380, 240 + c.dy));  // follows the x only
        advance(0.1);
        EXPECT_EQ(sheet->getChildrenCount(), 0u) << "type " << c.bulletType;
        endScene();
    }
}

TEST_F(MonsterTest, DeadMonstersTakeNoFurtherDamage)
{
    start();
    Enemy* m = spawn(0);
    m->UnderAttack(200, 5);
    m->UnderAttack(50, 5);
    // 110 - 200 = -90: a monster's hit points may go below zero, and the second hit changes
    // nothing and shows no number.
    EXPECT_FLOAT_EQ(m->hp, -90);
    EXPECT_EQ(damageTexts().size(), 1u);
}

TEST_F(MonsterTest, KilledBossAsksForItsChestOnce)
{
    start();
    // The last argument makes this one a boss; the plain spawn(2) further down is the same kind
    // without it.
    Enemy* boss = spawn(2, 500, 240, 1);
    EXPECT_FLOAT_EQ(boss->armature->getScale(), 1.1f);
    ASSERT_TRUE(boss->bossMark.get());
    // The weak reference tells at the end whether the circle was released; the raw pointer below
    // is good only while the boss lives.
    kf::WeakRef<kf::Sprite> mark = boss->bossMark;
    kf::Sprite* circle = mark.get();
    EXPECT_EQ(circle->getParent(), battle);
    EXPECT_EQ(circle->getZOrder(), 0);  // under every monster
    EXPECT_EQ(circle->getPosition(), Vec2(500, 240 - kBodyH / 2.5f));
    // The warning mark rocks at the right edge on the boss's line.
    bool warned = false;
    // The mark is looked up among the battle's children by its order and place.
    for (auto& c : battle->getChildren())
        if (c->getZOrder() == 10 && c->getPosition() == Vec2(780, 240)) warned = true;
    EXPECT_TRUE(warned);
    advance(1);
    EXPECT_NEAR(circle->getScale(), 1.5f, 0.02f);  // pulsing
    EXPECT_LT(boss->armature->getPositionX(), 450);
    EXPECT_NEAR(circle->getPositionX(), boss->armature->getPositionX(), 2);  // following
    spawn(2);
    boss->UnderAttack(1000, 5);
    battle->monsters.back()->UnderAttack(1000, 5);
    advance(0.6);
    // Two monsters of kind 2 died, but only the boss brings a chest.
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
        // Set by hand here; the removal of the carrier has to clear it.
        battle->treasureCarrierPresent = true;
        Enemy* m = spawn(c.kind, 700, 240);
        m->UnderAttack(50, 3);
        // The first hit does no damage but doubles the pace of both walk and animation.
        EXPECT_FLOAT_EQ(m->speedFactor, 2.0f);
        EXPECT_FLOAT_EQ(m->armature->getAnimation()->getSpeedScale(), 2.0f);
        // Covers the hits between the first and the last: none for kind 8, one for kind 7.
        for (int hit = 2; hit < c.hitsToDrop; ++hit) m->UnderAttack(50, 3);
        EXPECT_EQ(battle->chestCalls, 0);
        EXPECT_FALSE(m->dead);
        m->UnderAttack(50, 3);
        EXPECT_EQ(battle->chestCalls, 1) << "kind " << c.kind;
        // Dead with full hit points: the hit count alone ends a carrier, and the 50 damage is
        // ignored.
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
    // The negative scale mirrors the figure for the way back.
    EXPECT_FLOAT_EQ(m->armature->getScaleX(), -0.75f);
    // 50 points past the right edge of the 800 wide window, where the monster is removed without
    // having struck.
    EXPECT_FLOAT_EQ(m->target.x, 850);
    advance((850 - stop) / 100);
    EXPECT_TRUE(battle->monsters.empty());
    EXPECT_FLOAT_EQ(battle->castle->hp, 1000);
}

TEST_F(MonsterTest, KindSevenGoesRightThenLeftThenOff)
{
    // Each leg reseeds from the clock: with the clock fixed both legs draw
    // the same u (0.74 here, so the steps are u x d, not the 200 minimum).
    const int64_t now = kf::test::kDefaultWallClock;
    setWallClock(now);
    srand48(long(now));
    const float u = float(drand48());
    start();
    Enemy* m = spawn(7, 800, 240);
    kf::Ref<Enemy> watch(m);
    const float stop = m->target.x;
    std::vector<int> stages{0};
    std::vector<float> targets;
    // The limit of 3600 steps ends the loop even if the monster never leaves.
    for (int i = 0; i < 60 * 60 && !battle->monsters.empty(); ++i) {
        step();
        // The target is noted in the step where the stage changes, so each leg gives one entry.
        if (m->moveStage != stages.back()) {
            stages.push_back(m->moveStage);
            targets.push_back(m->target.x);
        }
    }
    EXPECT_TRUE(battle->monsters.empty());
    // Must hold before the targets are indexed: three changes of stage mean three entries.
    ASSERT_EQ(stages, (std::vector<int>{0, 1, 2, 3}));
    // With a stop of 140 and u = 0.74, the first leg is 0.74 x 560 = 414 and ends near 554; the
    // second goes back 0.74 x 394 = 292 to about 262.
    const float right = stop + std::max(200.0f, u * (700 - stop));
    EXPECT_NEAR(targets[0], right, 1e-3);
    EXPECT_NEAR(targets[1], right - std::max(200.0f, u * (right - 160)), 1e-3);
    EXPECT_FLOAT_EQ(targets[2], 850);
    EXPECT_FLOAT_EQ(battle->castle->hp, 1000);
}
