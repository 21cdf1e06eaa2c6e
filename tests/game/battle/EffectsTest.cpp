// Status effects: poison, slow, burn, freeze, stun, and what death cancels.
#include "tests/game/battle/BattleFixture.h"

using kf::Vec2;

class EffectsTest : public BattleTest {};

TEST_F(EffectsTest, PoisonTickThatKillsShowsItsNumberAndEndsThePoison)
{
    Data::getInstance()->attributeLevelsEffective[3] = 1;  // 5 per tick
    start();
    Enemy* m = spawn(0);
    hold(m, Vec2(400, 240));
    kf::Ref<Enemy> watch(m);
    m->UnderAttack(100, 3);
    EXPECT_TRUE(m->poisoned);
    EXPECT_EQ(m->armature->getColor(), kf::Color3B::green());
    advance(1.0);
    EXPECT_FLOAT_EQ(m->hp, 5);
    advance(1.0);
    EXPECT_FLOAT_EQ(m->hp, 0);
    EXPECT_TRUE(m->dead);
    EXPECT_EQ(damageTexts().back(), "5");
    EXPECT_FALSE(m->poisoned);
    EXPECT_EQ(m->armature->getColor(), kf::Color3B::white());
    advance(2.0);
    EXPECT_FLOAT_EQ(m->hp, 0);  // the third tick never came
    EXPECT_TRUE(battle->monsters.empty());
}

TEST_F(EffectsTest, PoisonDoesNotRefreshWhileRunning)
{
    Data::getInstance()->attributeLevelsEffective[3] = 1;
    start();
    Enemy* m = spawn(0);
    hold(m, Vec2(400, 240));
    m->UnderAttack(10, 3);
    advance(0.5);
    m->UnderAttack(10, 3);
    advance(3.1);  // ticks at 1, 2, 3 s only
    EXPECT_FLOAT_EQ(m->hp, 110 - 20 - 15);
    EXPECT_FALSE(m->poisoned);
}

TEST_F(EffectsTest, SlowAppliesOnceAndSlowsWalkAndAttackRate)
{
    Data::getInstance()->attributeLevelsEffective[4] = 4;  // 20 + 3 x 10 = 50 %
    start();
    Enemy* m = spawn(0, 500, 240);
    m->UnderAttack(1, 3);
    m->UnderAttack(1, 3);
    EXPECT_TRUE(m->slowed);
    EXPECT_FLOAT_EQ(m->speedFactor, 0.5f);
    EXPECT_FLOAT_EQ(m->armature->getAnimation()->getSpeedScale(), 0.5f);
    const float x = m->armature->getPositionX();
    advance(1);
    EXPECT_NEAR(m->armature->getPositionX(), x - 50, 0.5);
}

TEST_F(EffectsTest, SlowedToHalfSpeedAttacksAtHalfRate)
{
    // One strike is the 0.5 s attack movement plus the 1 s delay of monster
    // field 3; at half speed both take twice as long.
    struct Case {
        int slowLevel;
        double cycle;
    };
    for (Case c : {Case{0, 1.5}, Case{4, 3.0}}) {  // level 4: 50 %
        Data::getInstance()->attributeLevelsEffective[4] = c.slowLevel;
        start();
        Enemy* m = spawn(0, 135, 240);
        m->UnderAttack(1, 3);
        Castle* castle = battle->castle;
        ASSERT_TRUE(stepUntil([&] { return castle->hp < 1000; }, 5));
        int frames = 0;
        while (castle->hp > 980 && frames < 600) {
            step();
            ++frames;
        }
        EXPECT_NEAR(frames * kf::test::kFrame, c.cycle, 0.05) << "slow level " << c.slowLevel;
        endScene();
    }
}

TEST_F(EffectsTest, BurnRestartsOnASecondFireHit)
{
    start();
    Enemy* m = spawn(0);
    hold(m, Vec2(400, 240));
    m->UnderAttack(10, 0);  // fire row 1: 100 damage, 4 ticks of 12.5
    kf::WeakRef<kf::Sprite> firstFlame = m->burnSprite;
    ASSERT_TRUE(firstFlame.get());
    advance(1.5);
    EXPECT_FLOAT_EQ(m->hp, 110 - 10 - 12.5f);
    m->UnderAttack(10, 0);
    EXPECT_FALSE(firstFlame.get());
    ASSERT_TRUE(m->burnSprite.get());
    advance(0.6);  // the old tick at 2 s is gone
    EXPECT_FLOAT_EQ(m->hp, 110 - 20 - 12.5f);
    advance(3.5);  // four new ticks at 2.5, 3.5, 4.5, 5.5 s
    EXPECT_FLOAT_EQ(m->hp, 110 - 20 - 5 * 12.5f);
    EXPECT_FALSE(m->burnSprite.get());
}

TEST_F(EffectsTest, FrozenWhileWalkingResumesFromWhereItStopped)
{
    Data::getInstance()->attributeLevelsEffective[4] = 4;  // slowed to 0.5 first
    start();
    Enemy* m = spawn(0, 600, 240);
    m->UnderAttack(1, 3);
    advance(0.5);
    m->UnderAttack(1, 1);  // ice row 2: 2 s
    EXPECT_TRUE(m->frozen);
    const float x = m->armature->getPositionX();
    advance(1.9);
    EXPECT_FLOAT_EQ(m->armature->getPositionX(), x);
    EXPECT_TRUE(m->armature->getAnimation()->isPaused());
    advance(0.2);
    EXPECT_FALSE(m->frozen);
    EXPECT_FALSE(m->frozenSprite.get());
    advance(1);
    EXPECT_NEAR(m->armature->getPositionX(), x - 50 - 0.1 * 50, 1.0);  // at its slowed pace
}

TEST_F(EffectsTest, FrozenWhileAttackingResumesWithAFreshAttack)
{
    start();
    Enemy* m = spawn(0, 140, 240);
    advance(0.6);  // arrived and struck once (hit at 0.5 + walk)
    ASSERT_TRUE(m->attacking);
    const float hpAfterFirst = battle->castle->hp;
    m->UnderAttack(1, 1);
    advance(1.9);
    EXPECT_FLOAT_EQ(battle->castle->hp, hpAfterFirst);  // no strike while frozen
    advance(0.15);
    EXPECT_EQ(m->armature->getAnimation()->getCurrentMovementID(), "attack");
    advance(0.5);
    EXPECT_FLOAT_EQ(battle->castle->hp, hpAfterFirst - 10);
}

TEST_F(EffectsTest, SecondStunExtendsWithoutSlowingFurther)
{
    Data::getInstance()->equipped[4] = 4;
    start();
    Enemy* m = spawn(0, 700, 240);
    m->UnderAttack(1, 7);
    EXPECT_TRUE(m->stunned);
    EXPECT_FLOAT_EQ(m->speedFactor, 0.7f);
    advance(2);
    m->UnderAttack(1, 7);
    EXPECT_FLOAT_EQ(m->speedFactor, 0.7f);
    advance(2.9);
    EXPECT_TRUE(m->stunned);
    advance(0.2);
    EXPECT_FALSE(m->stunned);
    EXPECT_FALSE(m->stunSprite.get());
    EXPECT_FLOAT_EQ(m->speedFactor, 1.0f);
}

TEST_F(EffectsTest, SlowAndStunNeverStopTheClock)
{
    // A table asking for a 95 % slow: together with the stun the factor
    // would reach zero or below and divide the walk and attack delays.
    Data* d = Data::getInstance();
    d->attributeLevelsEffective[4] = 1;
    d->attributeTable.at(4) = ConfigRow{"slow", "0", "95", "0", "", "", "10"};
    d->equipped[4] = 4;
    start();
    Enemy* m = spawn(0, 400, 240);
    m->UnderAttack(1, 3);
    m->UnderAttack(1, 7);
    EXPECT_GE(m->speedFactor, Enemy::kMinSpeedFactor - 1e-6f);
    const float x = m->armature->getPositionX();
    advance(1);
    EXPECT_LT(m->armature->getPositionX(), x);  // still walking, slowly
    EXPECT_GT(m->armature->getPositionX(), x - 100);
    advance(3.1);
    EXPECT_FALSE(m->stunned);
    EXPECT_GT(m->speedFactor, 0.3f);
}

TEST_F(EffectsTest, DeathCancelsEveryEffectAndNothingTouchesTheMonsterAfter)
{
    Data* d = Data::getInstance();
    d->attributeLevelsEffective[3] = 1;
    d->attributeLevelsEffective[4] = 1;
    d->equipped[4] = 4;
    start();
    Enemy* m = spawn(0, 400, 240);
    m->UnderAttack(1, 3);   // poison and slow
    m->UnderAttack(1, 0);   // burn
    m->UnderAttack(1, 1);   // freeze
    m->UnderAttack(1, 7);   // stun
    m->boomEffect(4);       // a 1 s burst that follows the monster
    kf::WeakRef<Enemy> gone(m);
    kf::WeakRef<kf::Sprite> flame = m->burnSprite, ice = m->frozenSprite, slow = m->slowSprite,
                            stars = m->stunSprite;
    m->UnderAttack(500, 5);
    EXPECT_FALSE(flame.get() || ice.get() || slow.get() || stars.get());
    EXPECT_FALSE(m->poisoned || m->frozen || m->stunned);
    EXPECT_FLOAT_EQ(m->speedFactor, 1.0f);
    advance(0.6);
    EXPECT_FALSE(gone.get());  // removed and released
    advance(5);                // the burst and every timer run out safely
    EXPECT_TRUE(battle->monsters.empty());
    EXPECT_EQ(battle->bulletBatch->getChildrenCount(), 0u);
}

TEST_F(EffectsTest, HeavyLightningBuildsUpFirstAndMoonlightHasNoImpact)
{
    Data* d = Data::getInstance();
    d->equipped[3] = 9;  // the lightning slot holds spell row 9
    d->equipped[4] = 2;  // hero 2: moonlight on hero hits
    start();
    Enemy* m = spawn(0, 400, 200);
    hold(m, Vec2(400, 200));
    kf::Node* sheet = battle->magicBatch;
    const size_t before = sheet->getChildrenCount();
    m->UnderAttack(5, 2);
    EXPECT_EQ(sheet->getChildrenCount(), before + 2);
    advance(7 * 0.12 + 0.05);
    EXPECT_EQ(sheet->getChildrenCount(), before + 2);  // frames 1-4 came first
    advance(4 * 0.12);
    EXPECT_EQ(sheet->getChildrenCount(), before);

    m->UnderAttack(5, 7);
    ASSERT_EQ(sheet->getChildrenCount(), before + 1);  // the column alone
    kf::Node* column = sheet->getChildren()[before].get();
    EXPECT_EQ(column->getPosition(), Vec2(400, 480));
    EXPECT_FLOAT_EQ(column->getScale() * column->getContentSize().height, 480 - 150);
    advance(7 * 0.12 + 0.05);
    EXPECT_EQ(sheet->getChildrenCount(), before);
    EXPECT_FALSE(m->stunned);  // only hero 4 stuns
}

TEST_F(EffectsTest, LightningColumnReachesTheFeet)
{
    start();
    Enemy* m = spawn(0, 400, 200);
    hold(m, Vec2(400, 200));
    const size_t before = battle->magicBatch->getChildrenCount();
    m->UnderAttack(5, 2);
    ASSERT_EQ(battle->magicBatch->getChildrenCount(), before + 2);  // column and impact
    kf::Node* column = battle->magicBatch->getChildren()[before].get();
    EXPECT_EQ(column->getAnchorPoint(), Vec2(0.5f, 1));
    EXPECT_EQ(column->getPosition(), Vec2(400, 480));
    // From the top of the window down to the feet (y - height / 2 = 150).
    EXPECT_FLOAT_EQ(column->getScale() * column->getContentSize().height, 480 - 150);
    kf::Node* impact = battle->magicBatch->getChildren()[before + 1].get();
    EXPECT_EQ(impact->getPosition(), Vec2(400, 150));
    advance(7 * 0.12 + 0.05);
    EXPECT_EQ(battle->magicBatch->getChildrenCount(), before);
}
