// The battlefield: box test, collision pass, spawning.
#include <cmath>

#include "tests/game/battle/BattleFixture.h"

using kf::Vec2;

// Checks the box test alone on fixed points, then the field built by start(): its layers, spawning
// and the collision pass. The battle tests hold monsters still, rest bullets on them and advance a
// few frames, so that hit points, damage numbers and the bullet list show which monster was hit
// and which bullet was used up. Spawning draws from the global random generator, so the tests
// either accept a range or seed it themselves.
TEST(IsCollision, CentreDistancesCountInWholePoints)
{
    struct Case {
        float dx, dy, wa, wb;
        bool hit;
    };
    // Half-width sum 10 + 0.5 = 10.5 unless noted.
    const Case cases[] = {
        {10.9f, 0, 20, 1, true},    // 10.9 counts as 10
        {-10.9f, 0, 20, 1, true},   // truncation is toward zero on both sides
        {11.0f, 0, 20, 1, false},
        {10.0f, 0, 20, 0, false},   // touching exactly: 10 is not below 10
        {9.99f, 0, 20, 0, true},
        {0, 10.0f, 20, 0, false},   // the same rule vertically (heights 20 and 0)
    };
    for (const Case& c : cases) {
        // The last height is 0 only in the row with a dy, making the vertical half sum 10 + 0 =
        // 10. The other rows have dy 0 and heights of 20, so only the width decides.
        const bool hit = WarLayer::isCollision(Vec2(100 + c.dx, 100 + c.dy), Vec2(100, 100), c.wa, 20, c.wb,
                                               c.wa == 20 && c.dy != 0 ? 0 : 20);
        EXPECT_EQ(hit, c.hit) << "dx=" << c.dx << " dy=" << c.dy;
    }
}

class FieldTest : public BattleTest {};

TEST_F(FieldTest, BuildsTheFieldWithItsBatchesAndCastle)
{
    start();
    EXPECT_EQ(Data::getInstance()->battleType, 1);
    ASSERT_NE(battle->castle, nullptr);
    ASSERT_NE(battle->tower, nullptr);
    // Bullets at 100 draw over the magic sheet at 6, which draws over the armatures at 5.
    EXPECT_EQ(battle->bulletBatch->getZOrder(), 100);
    EXPECT_EQ(battle->armatureBatch->getZOrder(), 5);
    EXPECT_EQ(battle->magicBatch->getZOrder(), 6);
    EXPECT_FLOAT_EQ(battle->winSize.width, 800);
    EXPECT_TRUE(battle->isScheduled(&WarLayer::updateGame));
}

TEST_F(FieldTest, MonsterArrivesWithItsBoxAndZOrderByFeet)
{
    start();
    Enemy* low = spawn(0, 500, 130);
    Enemy* high = spawn(0, 500, 400);
    EXPECT_FLOAT_EQ(low->armature->getContentSize().width, kBodyW);
    // Lower feet give a higher order, so the monster nearer the bottom stands in front: 800 - (130
    // - 50) = 720 against 800 - (400 - 50) = 450.
    EXPECT_EQ(low->armature->getZOrder(), int(800 - (130 - kBodyH / 2)));
    EXPECT_GT(low->armature->getZOrder(), high->armature->getZOrder());
    EXPECT_FLOAT_EQ(low->hp, 110);  // 100 + 10 per stage past the first
    // A new monster stays hidden until the first step has run.
    EXPECT_FALSE(low->armature->isVisible());
    step();
    EXPECT_TRUE(low->armature->isVisible());
    EXPECT_TRUE(logContains("enemyid=0,x=500,y=130"));
}

TEST_F(FieldTest, BoxesThatTouchDoNotCollideAndTheRightEdgeNeverHits)
{
    start();
    Enemy* m = spawn(0);
    // Monster box 60 x 75 around (400, 240); a 20 x 20 side-tower shot.
    hold(m, Vec2(400, 240));
    Bullet* touching = restingBullet(3, Vec2(440, 240), 7);  // |dx| 40 = 10 + 30
    advance(0.1);
    EXPECT_FLOAT_EQ(m->hp, 110);
    touching->spriteBullet->setPosition(439.9f, 240);  // counts as 39
    advance(0.05);
    EXPECT_FLOAT_EQ(m->hp, 103);

    // Bullet and monster now share one centre, so only the edge rule can prevent the hit.
    hold(m, Vec2(800, 240));
    Bullet* edge = restingBullet(3, Vec2(800, 240), 7);
    advance(0.1);
    EXPECT_FLOAT_EQ(m->hp, 103);
    // The monster stays at 800 and is hit all the same: the edge rule looks at the bullet's x.
    edge->spriteBullet->setPosition(799, 240);
    advance(0.05);
    EXPECT_FLOAT_EQ(m->hp, 96);
}

TEST_F(FieldTest, OneHitPerPassInMonsterOrder)
{
    start();
    Enemy* first = spawn(0);
    Enemy* second = spawn(0);
    hold(first, Vec2(400, 240));
    hold(second, Vec2(405, 240));
    // Both bullets overlap both monsters, yet each pass spends one bullet, and on the first
    // monster in the list.
    restingBullet(3, Vec2(402, 240), 5);
    restingBullet(3, Vec2(402, 240), 5);
    advance(0.05);
    EXPECT_FLOAT_EQ(first->hp, 105);
    EXPECT_FLOAT_EQ(second->hp, 110);
    EXPECT_EQ(battle->bullets.size(), 1u);
    advance(0.05);
    EXPECT_FLOAT_EQ(first->hp, 100);
    EXPECT_TRUE(battle->bullets.empty());
}

TEST_F(FieldTest, ChainBoltDecaysOverThreeMonstersThenEnds)
{
    start();
    const std::vector<Enemy*> m = heldMonsters({Vec2(300, 240), Vec2(400, 240), Vec2(500, 240)});
    Enemy *a = m[0], *b = m[1], *c = m[2];
    chainBolt(Vec2(290, 240));
    advance(0.3);
    // Each jump keeps 70 % of the damage: 20, then 14, then 9.8.
    EXPECT_FLOAT_EQ(a->hp, 110 - 20);
    EXPECT_FLOAT_EQ(b->hp, 110 - 14);
    EXPECT_NEAR(c->hp, 110 - 9.8, 1e-4);
    // The number drops the fraction, so 9.8 shows as 9 while the hit points lose the full 9.8.
    EXPECT_EQ(damageTexts(), (std::vector<std::string>{"20", "14", "9"}));
    EXPECT_TRUE(battle->bullets.empty());
}

TEST_F(FieldTest, ChainBoltWithOneMonsterEndsAfterTheFirstHit)
{
    start();
    Enemy* a = spawn(0);
    hold(a, Vec2(300, 240));
    chainBolt(Vec2(290, 240));
    advance(0.05);
    EXPECT_FLOAT_EQ(a->hp, 90);
    // With nobody left to jump to, the bolt ends at once instead of waiting for its other hits.
    EXPECT_TRUE(battle->bullets.empty());
}

TEST_F(FieldTest, StoppingPointsSpreadBehindEachOther)
{
    start();
    battle->addEnemy(1, 3, 0, 800, 240);
    ASSERT_EQ(battle->monsters.size(), 3u);
    float previous = 135;
    for (size_t i = 0; i < 3; ++i) {
        const float x = battle->monsters[i]->target.x;
        EXPECT_GE(x, previous);
        // Each monster adds a draw of 0 to 20 to the stop before it, so the third can stand at 195
        // at most.
        EXPECT_LE(x, 135 + 20.0f * float(i + 1));
        previous = x;
    }
    EXPECT_EQ(battle->spawnedCount, 3);
    battle->addEnemy(5, 2, 0, 800, 240, 0, 0);
    EXPECT_FLOAT_EQ(battle->monsters[3]->target.x, 135);
    EXPECT_FLOAT_EQ(battle->monsters[4]->target.x, 135);
    EXPECT_EQ(battle->spawnedCount, 3);  // not counted
}

TEST_F(FieldTest, SpawningDrawsTwoNumbersPerMonsterAndOneForKindFive)
{
    // Per monster: one draw thrown away, then u for the spread (not for
    // kind 5). The waves' later rolls depend on this count.
    start();
    // Seeded after start(), so numbers drawn while the battle is built do not matter.
    srand48(2024);
    std::vector<float> stops;
    float stop = 135;
    for (int i = 0; i < 3; ++i) {
        lrand48();
        stop += float(20 * drand48());
        stops.push_back(stop);
    }
    // One discarded draw for each of the two kind 5 monsters.
    lrand48();
    lrand48();
    const long next = lrand48();

    srand48(2024);
    battle->addEnemy(1, 3, 0, 800, 240);
    battle->addEnemy(5, 2, 0, 800, 240);
    ASSERT_EQ(battle->monsters.size(), 5u);
    for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(battle->monsters[i]->target.x, stops[i]);
    // Three monsters at two draws and two at one make eight; a draw more or less would give
    // another number here.
    EXPECT_EQ(lrand48(), next);
}

TEST_F(FieldTest, ChainJumpTowardsAMonsterThatLeavesTouchesNothing)
{
    start();
    Enemy* a = spawn(0);
    Enemy* b = spawn(0);
    hold(a, Vec2(300, 240));
    hold(b, Vec2(400, 240));
    Bullet* bolt = restingBullet(1, Vec2(290, 240), 20);
    bolt->maxHits = 3;
    // Weak references show when bolt and monster are released without keeping them alive.
    kf::WeakRef<Bullet> watchBolt(bolt);
    kf::WeakRef<Enemy> watchB(b);
    advance(0.05);  // a is hit; the bolt jumps towards b
    ASSERT_FLOAT_EQ(a->hp, 90);
    b->removeSelf();  // b leaves while the bolt is on its way
    EXPECT_FALSE(watchB.get());
    a->UnderAttack(500, 5);  // and a dies while still in the bolt's hit list
    advance(0.6);
    EXPECT_TRUE(battle->monsters.empty());
    EXPECT_FALSE(watchBolt.get());  // its jump ended without a victim
    // The numbers last 0.5 s, so after 0.6 s none may be left.
    EXPECT_EQ(damageTexts().size(), 0u);
}
