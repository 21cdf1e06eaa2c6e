// What a won event does on the battlefield: the fire and ice rain with its
// hit list, the ice frame, the moon's strikes, the banners; and monsters that
// leave the battle while an effect or the blade still has them in mind.
#include "engine/render/Scale9Sprite.h"
#include "tests/game/qte/QteFixture.h"
#include "tests/support/FrameCapture.h"

using kf::Vec2;

class QteEffects : public QteTest {
protected:
    // The QTE layer reports a won event of the equipped hero.
    void wonEvent()
    {
        // Set by hand because no event is really played here. The rain and the moon clear it when
        // they finish, and that is what the tests wait for.
        game->qteRunning = true;
        game->QTEBackMain();
    }
};

TEST_F(QteEffects, RainStrikesEachMonsterOnScreenOnceIncludingLateComers)
{
    // Hero 0 brings the fire rain and hero 1 the ice rain; both must follow the same hit rules.
    for (int hero : {0, 1}) {
        SCOPED_TRACE(hero);
        startHero(hero);
        Enemy* first = monsterAt(Vec2(600, 240));
        Enemy* late = monsterAt(Vec2(900, 300));  // off screen
        wonEvent();
        advance(0.5);
        EXPECT_FLOAT_EQ(first->hp, kMonsterHp - kHeroDamage);
        EXPECT_FLOAT_EQ(late->hp, kMonsterHp);
        advance(0.5);
        // Moving the monster does no damage by itself. The rain looks for monsters on screen at
        // its ticks, so the hit shows only after the next half second.
        late->armature->setPosition(Vec2(700, 300));  // walks in at 1.0 s
        EXPECT_FLOAT_EQ(late->hp, kMonsterHp);
        advance(0.5);
        EXPECT_FLOAT_EQ(late->hp, kMonsterHp - kHeroDamage) << "struck at the next tick";
        ASSERT_TRUE(stepUntil([&] { return !game->qteRunning; }, 5));
        EXPECT_FLOAT_EQ(first->hp, kMonsterHp - kHeroDamage);
        EXPECT_FLOAT_EQ(late->hp, kMonsterHp - kHeroDamage) << "and only once";
        // The rain's tick must be unscheduled with the effect, or it would go on striking after
        // the event.
        EXPECT_FALSE(game->isScheduled(&GameMain::qteAttack));
        endScene();
    }
}

TEST_F(QteEffects, RainLastsItsLongestDelayAndFallsIn64Drops)
{
    for (int hero : {0, 1}) {
        SCOPED_TRACE(hero);
        startHero(hero);
        wonEvent();
        // A weak reference, so that the test does not keep the batch alive and can see it removed
        // at the end.
        kf::WeakRef<kf::SpriteBatchNode> rain;
        for (const auto& c : game->getChildren())
            if (auto* b = dynamic_cast<kf::SpriteBatchNode*>(c.get());
                b && b->getTexture() && b->getTexture()->getName() == (hero == 0 ? "huo.png" : "bing.png"))
                rain = b;
        ASSERT_TRUE(rain.get());
        EXPECT_EQ(rain->getChildrenCount(), 64u);
        if (hero == 1) {
            EXPECT_EQ(game->iceBatch.get(), rain.get());
            // Tags 10 to 73 are the 64 ice drops, so finding both ends checks the numbering.
            EXPECT_NE(rain->getChildByTag(10), nullptr);
            EXPECT_NE(rain->getChildByTag(73), nullptr);
        }
        const int frames = [&] {
            int n = 0;
            // The cap of 600 frames, ten seconds, stops a rain that never ends from hanging the
            // test; the upper bound below then fails.
            while (game->qteRunning && n < 600) {
                step();
                ++n;
            }
            return n;
        }();
        // The last drop starts within 3 s; the rain ends 0.8 s (fire) or
        // 0.6 s (ice) after it.
        EXPECT_GE(frames, hero == 0 ? 48 : 36);
        EXPECT_LE(frames, hero == 0 ? 228 : 216);
        EXPECT_FALSE(rain.get()) << "removed with its drops";
        endScene();
    }
}

TEST_F(QteEffects, IceFrameLinesTheScreenAndFadesEachTime)
{
    startHero(1);
    game->showIceScreenFrame();
    kf::SpriteBatchNode* frame = game->iceFrame.get();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getZOrder(), 1000);
    EXPECT_EQ(frame->getChildrenCount(), 56u);
    // The ends of the four edges: tags 10 to 27 at the bottom, 28 to 45 at the top, 46 to 55 on
    // the left and 56 to 65 on the right, 18 + 18 + 10 + 10 = 56 pieces. Tags 10 and 26 lie 16
    // steps of 50 apart; the last piece of the row stands only 30 further on.
    const std::pair<int, Vec2> pieces[] = {{10, {30, 20}},  {26, {830, 20}},  {27, {860, 20}},
                                           {28, {30, 460}}, {45, {860, 460}}, {46, {20, 30}},
                                           {55, {20, 480}}, {56, {780, 30}},  {65, {780, 480}}};
    for (auto [tag, at] : pieces) {
        kf::Node* p = frame->getChildByTag(tag);
        ASSERT_NE(p, nullptr) << tag;
        EXPECT_EQ(p->getPosition(), at) << tag;
    }
    EXPECT_EQ(frame->getChildByTag(28)->getRotation(), 180);
    EXPECT_EQ(frame->getChildByTag(46)->getRotation(), 90);
    EXPECT_EQ(frame->getChildByTag(56)->getRotation(), -90);
    advance(2.8);
    EXPECT_EQ(frame->getChildByTag(10)->getOpacity(), 0);
    // Showing the frame again reuses the faded pieces and sets them back to full opacity at once.
    game->showIceScreenFrame();
    EXPECT_EQ(game->iceFrame.get(), frame) << "made once";
    EXPECT_EQ(frame->getChildByTag(10)->getOpacity(), 255);
}

TEST_F(QteEffects, MoonStrikesEveryHalfSecondAndEndsAtTheTenthStrike)
{
    startHero(2);
    Enemy* m = monsterAt(Vec2(500, 240));
    // Far more than the 100 points that ten strikes take, so the monster lives through the whole
    // effect.
    m->hp = 10000;
    wonEvent();
    ASSERT_TRUE(game->moonMask.get());
    EXPECT_EQ(game->moonMask->getZOrder(), 110);
    EXPECT_EQ(game->moonMask->getOpacity(), 180);
    // Strikes fall at 0.5, 1.0 and so on up to 4.5 s, which makes nine by now. The tenth, at 5.0
    // s, also ends the effect.
    advance(4.9);
    EXPECT_FLOAT_EQ(m->hp, 10000 - 9 * kHeroDamage);
    EXPECT_TRUE(game->moonMask.get());
    EXPECT_TRUE(game->qteRunning);
    advance(0.1);
    EXPECT_FLOAT_EQ(m->hp, 10000 - 10 * kHeroDamage);
    EXPECT_EQ(game->moonStrikes, 10);
    EXPECT_FALSE(game->moonMask.get());
    EXPECT_FALSE(game->qteRunning);
    advance(1.0);
    EXPECT_FLOAT_EQ(m->hp, 10000 - 10 * kHeroDamage);
}

TEST_F(QteEffects, MoonWithoutMonstersEndsAfterTenSeconds)
{
    startHero(2);
    wonEvent();
    advance(9.9);
    EXPECT_TRUE(game->qteRunning);
    // Without a monster no strike is counted, so the effect cannot end at its tenth strike and the
    // ten-second limit has to end it.
    EXPECT_EQ(game->moonStrikes, 0);
    advance(0.1);
    EXPECT_FALSE(game->qteRunning);
    EXPECT_FALSE(game->moonMask.get());
    EXPECT_FALSE(game->isScheduled(&GameMain::qteAttack2));
}

TEST_F(QteEffects, WonAndFailedBannersShareThePlaceAndAreMadeOnce)
{
    startHero(3);
    game->QTEBackMain();
    kf::Sprite* wonBanner = game->qteWonBanner.get();
    ASSERT_NE(wonBanner, nullptr);
    EXPECT_EQ(wonBanner->getZOrder(), 1000);
    EXPECT_EQ(wonBanner->getPosition(), Vec2(400, 240));
    advance(1.2);
    EXPECT_EQ(wonBanner->getOpacity(), 255);
    // Set again so that the check after the failed event shows that QTEFailedBack clears it.
    game->qteRunning = true;
    game->QTEFailedBack();
    EXPECT_FALSE(game->qteRunning);
    EXPECT_EQ(wonBanner->getOpacity(), 0) << "the won banner gives way at once";
    kf::Sprite* failedBanner = game->qteFailedBanner.get();
    ASSERT_NE(failedBanner, nullptr);
    EXPECT_EQ(pictureOf(failedBanner), "qtefailedmakeout.png");
    advance(2.4);
    EXPECT_EQ(failedBanner->getOpacity(), 0);
    game->QTEBackMain();
    EXPECT_EQ(game->qteWonBanner.get(), wonBanner);
    EXPECT_EQ(failedBanner->getOpacity(), 0);
}

TEST_F(QteEffects, BannersFadeInFromNothingAndNeverFlashUpFirst)
{
    addPicture("qteMakeOut.png", 300, 100);  // white, over the middle of the field
    addPicture("qtefailedmakeout.png", 300, 100);
    kf::test::FrameCapture frames;
    startHero(3);
    // Counts the white probe points. A 300 x 100 banner centred on (400, 240) covers x 250 to 550
    // and y 190 to 290, so all three lie on it: 0 means no banner at full white, 3 a fully shown
    // one.
    const auto white = [&](const kf::test::Frame& f) {
        int n = 0;
        for (Vec2 p : {Vec2(260, 200), Vec2(400, 240), Vec2(540, 280)}) {
            const kf::Color4B c = f.at(int(p.x), int(p.y));
            n += c.r == 255 && c.g == 255 && c.b == 255;
        }
        return n;
    };
    struct Case {
        const char* name;
        bool won;
    };
    // The first banner of each kind, then the won one again (reused).
    for (const Case c : {Case{"won, new", true}, Case{"failed, new", false}, Case{"won, reused", true}}) {
        SCOPED_TRACE(c.name);
        // The field must show no white before each case, or the counts after it would prove
        // nothing about the new banner.
        ASSERT_EQ(white(frames.capture()), 0);
        if (c.won) {
            game->QTEBackMain();
        } else {
            game->qteRunning = true;
            game->QTEFailedBack();
        }
        // The frame drawn before the fade's first step shows no banner.
        EXPECT_EQ(white(frames.capture()), 0);
        advance(0.8);
        EXPECT_EQ(white(frames.capture()), 3) << "faded in by 0.8 s";
        advance(1.7);  // faded out again
    }
}

TEST_F(QteEffects, MonstersThatLeaveMidEffectAreNotKeptOrStruck)
{
    // The rain: struck, then gone before the next ticks and the end.
    startHero(0);
    // Held weakly, so that a reference left behind in the game is the only thing that could keep
    // the monster alive after removeSelf.
    kf::WeakRef<Enemy> gone = monsterAt(Vec2(600, 240));
    wonEvent();
    advance(0.5);
    ASSERT_TRUE(gone.get());
    EXPECT_FLOAT_EQ(gone->hp, kMonsterHp - kHeroDamage);
    gone->removeSelf();
    step();
    EXPECT_FALSE(gone.get()) << "the hit list does not keep it";
    ASSERT_TRUE(stepUntil([&] { return !game->qteRunning; }, 5));
    endScene();

    // The moon: its only monster leaves between two strikes.
    startHero(2);
    gone = monsterAt(Vec2(500, 240));
    gone->hp = 10000;
    wonEvent();
    advance(1.0);
    gone->removeSelf();
    EXPECT_FALSE(gone.get());
    advance(1.0);
    // Struck at 0.5 and 1.0 s, then the monster left. The two ticks in the following second find
    // nobody and are not counted.
    EXPECT_EQ(game->moonStrikes, 2);
    endScene();

    // The blade: the monster under the finger leaves mid-swipe.
    startHero(4);
    gone = monsterAt(Vec2(500, 240));
    Enemy* next = monsterAt(Vec2(650, 240));
    pressHero();
    advance(2.0);
    ASSERT_TRUE(game->bladeMode);
    touchBegin(Vec2(350, 240));
    // The swipe reaches the first monster, which becomes the blade's target just before it is
    // removed.
    touchMove(Vec2(500, 240));
    EXPECT_TRUE(game->bladeHit);
    gone->removeSelf();
    EXPECT_FALSE(gone.get());
    EXPECT_FALSE(game->bladeTarget.get());
    // The finger goes on from where the monster was. The blade must cope with having lost its
    // target and still strike the next monster, once.
    touchMove(Vec2(505, 240));
    touchMove(Vec2(650, 240));
    EXPECT_FLOAT_EQ(next->hp, kMonsterHp - kHeroDamage);
    touchEnd(Vec2(650, 240));
}
