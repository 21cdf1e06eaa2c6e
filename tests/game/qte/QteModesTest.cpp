// The hand-over and the two battle modes: the blade (hero 4) and the
// earthquake (hero 3), their windows, labels and reports; heroes without an
// event; a second event started while the last one is still cleaning up.
#include "game/battle/RazerLayer.h"
#include "tests/game/qte/QteFixture.h"

using kf::Vec2;

namespace {

// A swipe that enters the monster at `at` from the left and leaves it on the
// right.
void swipeThrough(kf::test::Stage& stage, Vec2 at)
{
    // The four points after the start and before the lift's repeat belong to one touch, and the
    // tests below expect the whole swipe to cost the monster kHeroDamage once.
    stage.touchBegin(Vec2(at.x - 150, at.y));
    stage.touchMove(Vec2(at.x - 60, at.y));
    stage.touchMove(at);
    stage.touchMove(Vec2(at.x + 150, at.y));
    stage.touchEnd(Vec2(at.x + 150, at.y));
}

int razerLayers(const QTELayer* qte)
{
    int n = 0;
    // dynamic_cast gives null for children of another type, so only a RazerLayer adds 1.
    for (const auto& c : qte->getChildren()) n += dynamic_cast<RazerLayer*>(c.get()) != nullptr;
    return n;
}

}  // namespace

class QteModes : public QteTest {};

TEST_F(QteModes, HeroButtonHandsOverAndPausesTheBattle)
{
    startHero(0);
    // 0.995 is just short of the full gauge at 1.0, so one castle hit has to add at least 0.005.
    game->qteValue = 0.995f;
    game->castle->attackCastle(1);  // one castle hit fills it
    EXPECT_GE(game->qteValue, 1.0f);
    advance(0.1);
    EXPECT_TRUE(game->qteButton->getChildByTag(4)->isVisible());
    tap(kHeroButton);
    EXPECT_TRUE(game->qteRunning);
    EXPECT_FALSE(game->isRunning());
    EXPECT_TRUE(qte->isVisible());
    EXPECT_FALSE(game->qteButton->getChildByTag(4)->isVisible());
    // The gauge is spent at the hand-over, before the event is won or lost.
    EXPECT_EQ(game->qteValue, 0);
    EXPECT_EQ(started, std::vector<int>{QTELayer::kCircles});
    EXPECT_EQ(game->dialogLayer->qtePanel.get(), nullptr) << "a full gauge needs no prompt";
}

TEST_F(QteModes, BladeStrikesFromTwoToFivePointOneSecondsAndIsWonTwice)
{
    startHero(4);
    Enemy* m = monsterAt(Vec2(500, 240));
    pressHero();
    EXPECT_FALSE(game->isRunning());

    // The advances add up from the press to 1.95, 2.0, 5.05, 5.1 and 7.0 s, so changing one of
    // them moves all the later checks. Each edge of the strike window is tried just before it and
    // at it.
    advance(1.95);
    swipeThrough(*this, m->getPosition());
    EXPECT_FLOAT_EQ(m->hp, kMonsterHp) << "the intro strikes nothing";
    EXPECT_EQ(razerLayers(qte), 0);

    advance(0.05);  // 2.0 s: the blade mode
    ASSERT_TRUE(game->bladeMode);
    EXPECT_TRUE(game->isRunning());
    EXPECT_FALSE(qte->backdrop->isVisible());
    EXPECT_EQ(razerLayers(qte), 1);
    ASSERT_TRUE(qte->bladeLabel.get());
    EXPECT_EQ(qte->bladeLabel->getString(), "hint of hero 4");
    swipeThrough(*this, m->getPosition());
    EXPECT_FLOAT_EQ(m->hp, kMonsterHp - kHeroDamage);
    EXPECT_TRUE(game->bullets.empty()) << "blade touches do not fire the tower";

    advance(3.05);  // 5.05 s: still on
    swipeThrough(*this, m->getPosition());
    EXPECT_FLOAT_EQ(m->hp, kMonsterHp - 2 * kHeroDamage);
    EXPECT_TRUE(won.empty());

    advance(0.05);  // 5.1 s: won, the battle free for another event
    EXPECT_FALSE(game->bladeMode);
    // The event is over for the battle at 5.1 s although the layer stays visible until 7.0 s. It
    // is qteRunning, not the layer's visibility, that tells whether another event may start.
    EXPECT_FALSE(game->qteRunning);
    EXPECT_EQ(won, std::vector<int>{QTELayer::kBlade});
    ASSERT_TRUE(game->qteWonBanner.get());
    swipeThrough(*this, m->getPosition());
    EXPECT_FLOAT_EQ(m->hp, kMonsterHp - 2 * kHeroDamage) << "the window is over";
    EXPECT_EQ(razerLayers(qte), 1) << "the trail stays drawable";
    EXPECT_TRUE(qte->isVisible());

    advance(1.9);  // 7.0 s: the trail goes, the battle is told once more
    EXPECT_EQ(razerLayers(qte), 0);
    EXPECT_FALSE(qte->bladeLabel.get());
    EXPECT_FALSE(qte->isVisible());
    EXPECT_TRUE(qte->backdrop->isVisible());
    advance(0.4);
    // The banner started again at 7.0 s (fading in), not 5.1 s (gone by 7.5 s).
    EXPECT_GT(game->qteWonBanner->getOpacity(), 100);
    EXPECT_EQ(won.size(), 1u) << "one event, one result";
}

TEST_F(QteModes, SecondBladeEventBoughtDuringTheCleanUpPlaysToItsOwnEnd)
{
    startHero(4);
    Enemy* m = monsterAt(Vec2(500, 240));
    pressHero();
    // Leaving at 5.1 s puts the purchase inside the 1.9 s in which the first event still has its
    // trail, label and hidden backdrop to clean up.
    ASSERT_TRUE(stepUntil([&] { return !game->qteRunning; }, 6));  // 5.1 s

    // The prompt sells the next event at once.
    tap(kHeroButton);
    // The gauge was spent on the first event, so this tap opens the prompt, where a full gauge
    // would have started the event directly.
    ASSERT_TRUE(game->dialogLayer->qtePanel.get());
    advance(0.45);
    kf::Node* ok = game->dialogLayer->qtePanel->getChildByTag(1)->getChildByTag(1);
    tap(screenPos(ok));  // about 5.55 s
    ASSERT_TRUE(game->qteRunning);
    EXPECT_EQ(started.size(), 2u);
    // The start of the second event has to do the first one's clean-up itself: trail and label go
    // and the backdrop returns, without waiting for 7.0 s.
    EXPECT_EQ(razerLayers(qte), 0) << "the first event's trail is finished with";
    EXPECT_FALSE(qte->bladeLabel.get());
    EXPECT_TRUE(qte->backdrop->isVisible()) << "its intro dims the paused battle as the first did";

    // About 5.55 s and 1.6 s make 7.15 s on the first event's clock. Had its closing step still
    // been pending, it would have hidden the layer in the middle of the second intro.
    advance(1.6);  // past the first event's 7.0 s
    EXPECT_TRUE(qte->isVisible());
    EXPECT_TRUE(game->qteRunning);
    advance(0.4);  // the second event's 2.0 s
    ASSERT_TRUE(game->bladeMode);
    EXPECT_EQ(razerLayers(qte), 1);
    swipeThrough(*this, m->getPosition());
    // No swipe was made during the first event, so exactly one strike is missing from the full
    // health.
    EXPECT_FLOAT_EQ(m->hp, kMonsterHp - kHeroDamage);
    // 2.0 s and 3.1 s make 5.1 s on the second event's own clock; the first event's times no
    // longer count.
    advance(3.1);  // 5.1 s
    EXPECT_FALSE(game->bladeMode);
    EXPECT_FALSE(game->qteRunning);
    EXPECT_EQ(won.size(), 2u);
    EXPECT_EQ(razerLayers(qte), 1);
    advance(1.9);  // 7.0 s
    EXPECT_EQ(razerLayers(qte), 0);
    EXPECT_FALSE(qte->isVisible());
    EXPECT_TRUE(game->isRunning());
}

TEST_F(QteModes, EarthquakeCountsDownThenStrikesWithinOneHundredFiftyUntilSevenSeconds)
{
    startHero(3);
    // This monster is 550 - 400 = 150 from the taps and is hit, while the other is 391 - 240 = 151
    // away and is not: the reach includes 150 itself.
    Enemy* near = monsterAt(Vec2(550, 240));
    Enemy* far = monsterAt(Vec2(400, 391));  // 151 from the taps
    const Vec2 tapAt(400, 240);
    pressHero();
    ASSERT_TRUE(qte->quakeCountLabel.get());
    ASSERT_TRUE(qte->quakeLabel.get());
    EXPECT_EQ(qte->quakeLabel->getString(), "hint of hero 3");
    std::vector<std::string> counts = {qte->quakeCountLabel->getString()};
    // One text is taken at the press and one after each of three seconds. A label removed too
    // early is recorded as "gone", so the comparison fails instead of a null label being read.
    for (int s = 1; s <= 3; ++s) {
        advance(1.0);
        counts.push_back(qte->quakeCountLabel.get() ? qte->quakeCountLabel->getString() : "gone");
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"Get ready 4", "Get ready 3", "Get ready 2", "Get ready 1"}));

    advance(0.85);  // 3.85 s
    tap(tapAt);
    EXPECT_FLOAT_EQ(near->hp, kMonsterHp) << "the intro strikes nothing";
    EXPECT_FALSE(game->isRunning());
    advance(0.05);  // 3.9 s
    EXPECT_TRUE(game->earthquakeArmed);
    EXPECT_TRUE(game->isRunning());
    // Strikes open 0.1 s before the count disappears, so for a few frames the label and the armed
    // mode exist together.
    EXPECT_TRUE(qte->quakeCountLabel.get()) << "the count shows 1 until 4.0 s";
    tap(tapAt);
    EXPECT_FLOAT_EQ(near->hp, kMonsterHp - kHeroDamage);
    EXPECT_FLOAT_EQ(far->hp, kMonsterHp);
    EXPECT_FALSE(game->touching) << "an earthquake tap is not a tower touch";
    advance(0.1);
    EXPECT_FALSE(qte->quakeCountLabel.get());

    // 3.9, 0.1 and 3.0 s add up to 7.0 s from the press.
    advance(3.0);  // 7.0 s
    // Unlike the blade, the earthquake ends its mode, its report and its label by the same moment,
    // with no later clean-up that hides the layer.
    EXPECT_FALSE(game->earthquakeArmed);
    EXPECT_FALSE(game->qteRunning);
    EXPECT_EQ(won, std::vector<int>{QTELayer::kEarthquake});
    EXPECT_FALSE(qte->quakeLabel.get());
    EXPECT_TRUE(qte->isVisible()) << "empty and shown until the next event";
    EXPECT_FALSE(qte->backdrop->isVisible());
    tap(tapAt);
    EXPECT_FLOAT_EQ(near->hp, kMonsterHp - kHeroDamage);
}

TEST_F(QteModes, HeroWithoutAnEventLeavesTheBattleRunning)
{
    // A press must hand the battle straight back for hero numbers without an event, a negative one
    // included; otherwise the battle would stay paused with nothing to end the pause.
    for (int hero : {5, 7, -1}) {
        SCOPED_TRACE(hero);
        startHero(hero);
        pressHero();
        EXPECT_TRUE(game->isRunning());
        EXPECT_FALSE(qte->isVisible());
        EXPECT_FALSE(game->qteRunning);
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(game->qteValue, 0) << "the gauge is spent";
        touchBegin(Vec2(400, 300));
        EXPECT_TRUE(game->touching) << "the field takes touches again";
        touchEnd(Vec2(400, 300));
        endScene();
    }
}

TEST_F(QteModes, FirstBattleGivesTheTutorialItsTurnAfterTheBlade)
{
    // The stage has to be set before the battle starts, because it overrides the hero asked for: 0
    // is passed, yet equipped[4] becomes 4.
    Data::getInstance()->stage = 1;
    startHero(0);  // the first battle plays hero 4
    ASSERT_EQ(Data::getInstance()->equipped[4], 4);
    game->doQte2();  // the tutorial starts it
    // The help step changes between 5.0 and 5.1 s, so the tutorial moves on with the blade's win
    // and does not wait for the clean-up at 7.0 s.
    advance(5.0);
    EXPECT_EQ(game->helpLayer->qteHelpStep, 0);
    advance(0.1);
    EXPECT_EQ(game->helpLayer->qteHelpStep, 1);
}
