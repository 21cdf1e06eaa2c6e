// The upgrade-screen tutorial over the real upgrade scene: the main course
// from the tower tab to the battle, its restart on every visit until its last
// step has shown, the item, hero and hero-unlock lessons with their flags,
// what happens to touches outside the spotlight, the back key, and the cases
// in which a player could otherwise be left without a touch that moves on.
#include <optional>

#include "engine/render/ClippingNode.h"
#include "engine/scene/Director.h"
#include "game/dialogs/Reward.h"
#include "tests/game/upgrade/UpgradeFixture.h"

namespace {

using kf::Vec2;
using namespace itemrules;

constexpr int kStartTag = 9001, kBattleTag = 9002;
constexpr int kSavedHelpDone = 12;

class HelpUpgradeTest : public UpgradeTest {
protected:
    // A player back from the first victory: stage 2, the course not done.
    void SetUp() override
    {
        UpgradeTest::SetUp();
        data->stage = 2;
        data->coins = 2825;
        data->upgradeHelpDone = 0;
        SceneFlow::setStartScene([] { return taggedScene(kStartTag); });
        SceneFlow::setBattleScene([] { return taggedScene(kBattleTag); });
    }

    static kf::Ref<kf::Scene> taggedScene(int tag)
    {
        kf::Ref<kf::Scene> s = kf::Scene::create();
        s->setTag(tag);
        return s;
    }

    // Opens the screen with a probe under everything: what nobody claims
    // (nor swallows) reaches it.
    void openWithProbe()
    {
        open();
        probe = kf::test::RecordingLayer::create(50, true, true);
        getRunningScene()->addChild(probe, -1);
    }
    void TearDown() override
    {
        UpgradeTest::TearDown();
        probe = nullptr;
    }
    size_t probeTouches() const
    {
        size_t n = 0;
        for (const std::string& e : probe->events) n += e == "began";
        return n;
    }

    // Waits until the tutorial takes a touch and touches where its hand is.
    void follow()
    {
        ASSERT_TRUE(stepUntil([&] { return help->touchWanted().has_value(); }, 3.0))
            << "no step waits for a touch (course step " << help->mainStep << ", unlock phase "
            << help->lockPhase << ")";
        tap(*help->touchWanted());
    }
    // Follows the course until step `n` shows.
    void courseTo(int n)
    {
        while (help->mainStep != n) {
            const int before = help->mainStep;
            follow();
            ASSERT_NE(help->mainStep, before) << "the hand did not move the course on";
        }
    }

    kf::Node* portrait() const { return help->kit.guide()->getChildByTag(HelpKit::kPortraitTag); }
    kf::Node* namePlate() const { return help->kit.guide()->getChildByTag(HelpKit::kNamePlateTag); }
    std::string speech() const { return text(help->kit.guide()->getChildByTag(HelpKit::kSpeechTag)); }
    const std::string& message(int i) const { return data->messages[static_cast<size_t>(i)]; }
    kf::Sprite* spot() const { return help->kit.spotlight.get(); }
    int runningTag() const { return getRunningScene() ? getRunningScene()->getTag() : -1; }
    int savedHelpFlag(int i) const
    {
        std::vector<int> flags = savedField(kSavedHelpFlags);
        return i < static_cast<int>(flags.size()) ? flags[static_cast<size_t>(i)] : -1;
    }
    void giveCards(int hero, int count)
    {
        for (int n = 0; n < count; ++n) putIntoBag(data->bag, kCardIdBase + hero);
    }
    // The screen resumed for the first time in the visit (as when the shop
    // closes): the unlock lesson's moment.
    void firstResume()
    {
        up->onExit();
        up->onEnter();
    }
    // A new player with the cards of hero 1, in phase 2 of its unlock lesson.
    void unlockPhase2()
    {
        data->upgradeHelpDone = 1;
        data->helpFlags = {1, 1, 0};
        giveCards(1, heroUnlockCards(*data, 1));
        open();
        firstResume();
        advance(0.55);
        tap({57, 110});
        ASSERT_EQ(help->lockPhase, 2);
    }

    kf::Ref<kf::test::RecordingLayer> probe;
};

// ---- The main course ------------------------------------------------------------

struct CourseStep {
    int speech;
    bool leftSide;
    Vec2 panel;
    Vec2 target;
    Vec2 scale;
    double clicksAfter;
};
const CourseStep kCourse[6] = {
    {11, false, {0, 0}, {57, 172}, {0.9f, 0.5f}, 0.5},        // the tower tab
    {12, true, {-130, -130}, {250, 178}, {0.6f, 0.6f}, 1.0},  // tower 5
    {13, false, {-130, -130}, {725, 55}, {0.9f, 0.5f}, 1.0},  // the upgrade button
    {14, false, {0, 0}, {174, 442}, {0.9f, 0.5f}, 1.0},       // the first loadout slot
    {14, false, {0, 0}, {214, 370}, {0.9f, 0.5f}, 1.0},       // tower 5 in the selector
    {20, true, {0, 0}, {730, 442}, {0.9f, 0.5f}, 1.0},        // the go button
};

TEST_F(HelpUpgradeTest, ANewPlayerFollowsTheHandFromTheTowerTabToTheBattle)
{
    openWithProbe();
    const int towerPrice = itemrules::item(*data, kTowers, 5).price;
    ASSERT_TRUE(help->kit.root->isVisible());
    auto* dark = dynamic_cast<kf::ClippingNode*>(help->kit.root->getChildByTag(HelpKit::kDarkeningTag));
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->getStencil(), spot());

    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE("step " + std::to_string(n));
        const CourseStep& s = kCourse[n - 1];
        ASSERT_EQ(help->mainStep, n);
        EXPECT_FALSE(up->isRunning()) << "the screen waits for the tutorial";
        EXPECT_EQ(speech(), message(s.speech));
        EXPECT_EQ(portrait()->getPositionX(), s.leftSide ? 194 : 640);
        EXPECT_EQ(portrait()->isFlipX(), !s.leftSide);
        EXPECT_EQ(namePlate()->getPositionX(), s.leftSide ? 205 : 629);
        EXPECT_EQ(help->kit.guide()->getPosition(), s.panel);
        EXPECT_EQ(spot()->getPosition(), s.target);
        EXPECT_TRUE(spot()->isVisible());
        EXPECT_FLOAT_EQ(spot()->getScaleX(), s.scale.x);
        EXPECT_FLOAT_EQ(spot()->getScaleY(), s.scale.y);
        EXPECT_EQ(help->kit.hand()->getPosition(), s.target);
        EXPECT_EQ(help->kit.ring()->getPosition(), s.target);
        EXPECT_TRUE(help->kit.hand()->isVisible() && help->kit.ring()->isVisible());

        // The step takes its touch only after its moment.
        advance(s.clicksAfter - 0.05);
        EXPECT_FALSE(help->mainClick);
        advance(0.1);
        ASSERT_TRUE(help->mainClick);
        if (n == 6) {
            EXPECT_EQ(savedInt(kSavedHelpDone), 1) << "saved as soon as step 6 shows";
        }
        tap(s.target);
        switch (n) {
            case 1:
                EXPECT_EQ(up->currentTab, kTowers);
                EXPECT_TRUE(up->pages[kTowers]->isVisible());
                break;
            case 2:
                EXPECT_EQ(tagItems[kTowers], 5);
                EXPECT_EQ(marker(kTowers)->getPosition(), upgradelayout::towerItemPosition(5));
                break;
            case 3:
                EXPECT_EQ(level(*data, kTowers, 5), 2);
                EXPECT_EQ(data->coins, 2825 - towerPrice);
                EXPECT_EQ(savedField(kSavedTowers)[5], 2);
                break;
            case 4:
                EXPECT_EQ(up->openSlot, 0);
                EXPECT_NE(choice(0, 5), nullptr);
                break;
            case 5:
                EXPECT_EQ(data->equipped[0], 5) << "the tower the hand showed is on the castle";
                EXPECT_EQ(savedField(kSavedEquipped)[0], 5);
                EXPECT_EQ(up->openSlot, -1);
                break;
            default:
                EXPECT_FALSE(help->kit.root->isVisible());
                break;
        }
    }
    EXPECT_EQ(probeTouches(), 0u) << "every touch of the course is swallowed";
    step();
    EXPECT_EQ(runningTag(), kBattleTag);
    EXPECT_EQ(data->upgradeHelpDone, 1);
}

TEST_F(HelpUpgradeTest, ATouchOutsideTheSpotlightDoesNothingInTheCourse)
{
    openWithProbe();
    // Before the step takes touches they are not claimed, and the paused
    // screen does nothing with them.
    tap(upgradelayout::tabPosition(kTowers));
    EXPECT_EQ(probeTouches(), 1u);
    EXPECT_EQ(help->mainStep, 1);
    EXPECT_EQ(up->currentTab, kAttributes);

    advance(0.5);
    ASSERT_TRUE(help->mainClick);
    probe->events.clear();
    // The spotlight's box is 90 x 50 around (57, 172): x 12 to 102, y 147 to 197.
    for (Vec2 miss : {Vec2(10, 172), Vec2(104, 172), Vec2(57, 145), Vec2(57, 199),
                      upgradelayout::tabPosition(1), Vec2(730, 442), Vec2(725, 55), Vec2(400, 240)})
        tap(miss);
    EXPECT_EQ(probeTouches(), 0u);
    EXPECT_EQ(help->mainStep, 1);
    EXPECT_TRUE(help->mainClick);
    EXPECT_EQ(up->currentTab, kAttributes);
    EXPECT_EQ(runningTag(), -1);
    EXPECT_FALSE(saved());
    // Its corner counts.
    tap({14, 149});
    EXPECT_EQ(help->mainStep, 2);
    EXPECT_EQ(up->currentTab, kTowers);
}

TEST_F(HelpUpgradeTest, LeavingDuringTheCourseAndComingBackStartsItAgain)
{
    open();
    courseTo(4);
    ASSERT_FALSE(up->isRunning());
    backKey();
    step();
    ASSERT_EQ(runningTag(), kStartTag) << "the back key leaves the paused screen";
    EXPECT_EQ(data->upgradeHelpDone, 0);
    EXPECT_EQ(savedInt(kSavedHelpDone), 0);

    open();
    EXPECT_EQ(help->mainStep, 1);
    EXPECT_EQ(spot()->getPosition(), Vec2(57, 172));
    EXPECT_EQ(speech(), message(11));
    EXPECT_EQ(up->currentTab, kAttributes);
    EXPECT_FALSE(up->isRunning());
    // The second time round tower 5 rises once more and the course ends
    // in the battle as before.
    courseTo(6);
    EXPECT_EQ(level(*data, kTowers, 5), 3);
    follow();
    step();
    EXPECT_EQ(runningTag(), kBattleTag);
}

TEST_F(HelpUpgradeTest, ReachingTheLastStepAndQuittingCountsTheCourseAsDone)
{
    open();
    courseTo(6);
    EXPECT_EQ(savedInt(kSavedHelpDone), 1);
    // The game is closed here; the next start reads the record.
    const std::string record = savedText();
    endScene();
    iniHelper::getInstance()->initSaveData(record);
    EXPECT_EQ(data->upgradeHelpDone, 1);
    open();
    EXPECT_FALSE(help->kit.root->isVisible());
    EXPECT_TRUE(up->isRunning()) << "no course (and today's sign-in is taken)";
    tapTab(kSpells);
    EXPECT_EQ(up->currentTab, kSpells);
}

TEST_F(HelpUpgradeTest, TheBackKeyDoesNothingOfTheTutorialsOwnWhenNoStepShows)
{
    data->upgradeHelpDone = 1;
    open();
    ASSERT_TRUE(up->isRunning());
    backKey();
    step();
    EXPECT_EQ(runningTag(), kStartTag) << "the screen's own back key";

    // Paused for a dialog (the sign-in), without a lesson: the key is not
    // the tutorial's to take.
    data->lastSignInDate = 20000101;
    open();
    ASSERT_NE(dialog->signInPanel.get(), nullptr);
    backKey();
    step();
    EXPECT_NE(runningTag(), kStartTag);
    EXPECT_NE(childOf<Upgrade>(getRunningScene()), nullptr);
}

// ---- The lessons ------------------------------------------------------------------

TEST_F(HelpUpgradeTest, TheItemLessonOpensTheSlotOfTheNewItem)
{
    data->upgradeHelpDone = 1;
    data->helpFlags = {0, 1, 1};
    data->coins = 100000;
    data->towerLevels[16] = 1;  // tower 6 unlocked, not bought yet
    openWithProbe();
    select(kTowers, 6);
    tapNode(up->upButton);
    ASSERT_TRUE(help->kit.root->isVisible());
    EXPECT_FALSE(up->isRunning());
    EXPECT_EQ(speech(), message(15));
    EXPECT_EQ(help->boxSlot, 0);
    EXPECT_EQ(spot()->getPosition(), Vec2(174, 442));
    EXPECT_FLOAT_EQ(spot()->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(spot()->getScaleY(), 0.5f);
    EXPECT_EQ(help->kit.hand()->getPosition(), Vec2(174, 442));
    EXPECT_TRUE(hint(0)->isVisible());

    advance(0.95);
    EXPECT_FALSE(help->boxClick);
    advance(0.1);
    ASSERT_TRUE(help->boxClick);
    // Elsewhere: not claimed, the touch goes on to what lies below.
    probe->events.clear();
    tap({400, 240});
    tap(upgradelayout::loadoutSlotPosition(1));
    EXPECT_EQ(probeTouches(), 2u);
    EXPECT_TRUE(help->kit.root->isVisible());
    EXPECT_EQ(savedHelpFlag(0), 0);

    tap({174 + 24, 442 - 24});  // the spotlight's corner
    EXPECT_FALSE(help->kit.root->isVisible());
    EXPECT_TRUE(up->isRunning());
    EXPECT_EQ(up->openSlot, 0);
    EXPECT_FALSE(hint(0)->isVisible());
    EXPECT_EQ(data->helpFlags[0], 1);
    EXPECT_EQ(savedHelpFlag(0), 1);

    // Once done, a new item brings no lesson.
    up->toSelect(choice(0, 6));
    data->towerLevels[17] = 1;
    select(kTowers, 7);
    tapNode(up->upButton);
    EXPECT_FALSE(help->kit.root->isVisible());
    EXPECT_TRUE(up->isRunning());
}

TEST_F(HelpUpgradeTest, TheItemLessonPointsAtTheSlotItIsGiven)
{
    data->upgradeHelpDone = 1;
    data->helpFlags = {0, 1, 1};
    open();
    for (int slot : {1, 2, 3}) {
        SCOPED_TRACE(slot);
        up->boxcallHelpUpgrade(slot, 174 + 63 * slot, 442);
        const Vec2 at = upgradelayout::loadoutSlotPosition(slot);
        EXPECT_EQ(spot()->getPosition(), at);
        follow();
        EXPECT_EQ(up->openSlot, slot);
        EXPECT_TRUE(up->isRunning());
        data->helpFlags[0] = 0;
    }
}

TEST_F(HelpUpgradeTest, TheHeroLessonEndsAtAnyTouchAndPassesItOn)
{
    data->upgradeHelpDone = 1;
    data->helpFlags = {1, 0, 1};
    openWithProbe();
    tapTab(kHeroes);
    ASSERT_TRUE(help->kit.root->isVisible());
    EXPECT_FALSE(up->isRunning());
    EXPECT_EQ(speech(), message(16));
    EXPECT_FALSE(spot()->isVisible());
    EXPECT_FALSE(help->kit.hand()->isVisible());
    EXPECT_FALSE(help->kit.ring()->isVisible());
    EXPECT_EQ(portrait()->getPositionX(), 194);

    advance(0.95);
    probe->events.clear();
    tap({400, 240});
    EXPECT_TRUE(help->kit.root->isVisible()) << "not yet";
    advance(0.1);
    ASSERT_TRUE(help->heroClick);
    tap({400, 240});
    EXPECT_EQ(probeTouches(), 2u) << "neither touch is claimed";
    EXPECT_FALSE(help->kit.root->isVisible());
    EXPECT_TRUE(up->isRunning());
    EXPECT_EQ(savedHelpFlag(1), 1);
    // The screen takes touches again; the hero panel brings no lesson now.
    tapItem(kHeroes, 0);
    EXPECT_FALSE(help->kit.root->isVisible());
    EXPECT_TRUE(up->isRunning());
}

struct UnlockCase {
    int hero;
    float cardX;
    float pageX;
};

TEST_F(HelpUpgradeTest, TheUnlockLessonLeadsToTheHeroAndItsUnlockButton)
{
    for (UnlockCase c : {UnlockCase{1, 430, 0}, UnlockCase{2, 620, 0}, UnlockCase{3, 465, -345}}) {
        SCOPED_TRACE(c.hero);
        data->upgradeHelpDone = 1;
        data->helpFlags = {1, 0, 0};
        data->heroLevels = {1, 0, 0, 0, 0, -1};
        setBag({});
        giveCards(c.hero, heroUnlockCards(*data, c.hero));
        openWithProbe();
        firstResume();
        ASSERT_EQ(help->lockPhase, 1);
        EXPECT_EQ(help->lockHero, c.hero);
        EXPECT_EQ(speech(), message(17));
        EXPECT_EQ(spot()->getPosition(), Vec2(57, 110));
        EXPECT_FLOAT_EQ(spot()->getScaleX(), 0.8f);
        EXPECT_FLOAT_EQ(spot()->getScaleY(), 0.6f);
        advance(0.55);
        probe->events.clear();
        tap({400, 240});
        EXPECT_EQ(probeTouches(), 1u) << "a touch outside is passed on";
        EXPECT_EQ(help->lockPhase, 1);

        // Phase 2: the hero tab is open; the hero lesson was skipped for good.
        tap({57, 110});
        ASSERT_EQ(help->lockPhase, 2);
        EXPECT_EQ(up->currentTab, kHeroes);
        EXPECT_FALSE(help->heroClick);
        EXPECT_EQ(savedHelpFlag(1), 1);
        EXPECT_EQ(speech(), message(18));
        EXPECT_EQ(pageX(kHeroes), c.pageX);
        EXPECT_EQ(spot()->getPosition(), Vec2(c.cardX, 235));
        EXPECT_FLOAT_EQ(spot()->getScaleX(), 1.6f);
        EXPECT_FLOAT_EQ(spot()->getScaleY(), 2.2f);
        EXPECT_EQ(help->kit.hand()->getPosition(), Vec2(c.cardX, 240));
        EXPECT_FALSE(spot()->isVisible());
        EXPECT_FALSE(help->kit.hand()->isVisible());
        EXPECT_EQ(portrait()->getPositionX(), 194);
        advance(0.85);
        EXPECT_EQ(help->kit.guide()->getPosition(), Vec2(-130, -130));
        EXPECT_TRUE(spot()->isVisible() && help->kit.hand()->isVisible() && help->kit.ring()->isVisible());
        EXPECT_EQ(worldOf(up->pageItem(kHeroes, c.hero)).x, c.cardX) << "the card is under the spotlight";

        // Phase 3: the hero is selected, the hand goes to the unlock button.
        follow();
        ASSERT_EQ(help->lockPhase, 3);
        EXPECT_EQ(tagItems[kHeroes], c.hero);
        EXPECT_TRUE(up->unlockButton->isVisible());
        EXPECT_EQ(speech(), message(19));
        EXPECT_EQ(spot()->getPosition(), Vec2(730, 55));
        EXPECT_FLOAT_EQ(spot()->getScaleX(), 0.5f);
        EXPECT_FALSE(spot()->isVisible());
        advance(0.85);
        EXPECT_EQ(help->kit.hand()->getPosition(), Vec2(730, 55));
        EXPECT_TRUE(spot()->isVisible());
        follow();
        EXPECT_EQ(help->lockPhase, 0);
        EXPECT_FALSE(help->kit.root->isVisible());
        EXPECT_TRUE(up->isRunning());
        EXPECT_EQ(level(*data, kHeroes, c.hero), heroUnlockLevel(*data, c.hero));
        EXPECT_EQ(savedField(kSavedHeroes)[static_cast<size_t>(c.hero)], heroUnlockLevel(*data, c.hero));
        EXPECT_EQ(savedHelpFlag(2), 1);
        EXPECT_TRUE(hint(4)->isVisible());
    }
}

TEST_F(HelpUpgradeTest, TheHeroLessonIsSkippedWhileTheUnlockLessonRuns)
{
    data->upgradeHelpDone = 1;
    data->helpFlags = {1, 0, 0};
    giveCards(2, heroUnlockCards(*data, 2));
    open();
    firstResume();
    ASSERT_EQ(help->lockPhase, 1);
    // The hero panel shows while the unlock lesson runs: no hero lesson over
    // it, and it is not offered again.
    up->onEnter();
    tapTab(kHeroes);
    up->onExit();
    EXPECT_EQ(help->lockPhase, 1);
    EXPECT_EQ(speech(), message(17));
    EXPECT_FALSE(help->heroClick);
    advance(1.5);
    EXPECT_FALSE(help->heroClick);
    EXPECT_EQ(data->helpFlags[1], 1);
    EXPECT_EQ(savedHelpFlag(1), 1);
}

// ---- Cases that would leave the player stuck -------------------------------------------

TEST_F(HelpUpgradeTest, ATouchBeforeTheCardMoveEndsStillLeadsToTheUnlockButton)
{
    unlockPhase2();
    ASSERT_EQ(help->lockPhase, 2);
    // Clicks come at 0.6 s, the panel's move ends at 0.8 s.
    advance(0.65);
    ASSERT_TRUE(help->lockClick);
    ASSERT_FALSE(spot()->isVisible());
    tap({430, 235});
    ASSERT_EQ(help->lockPhase, 3);
    // Phase 2's leftover must not show phase 3's spotlight before its hand
    // arrives, nor leave its panel half-way.
    EXPECT_EQ(help->kit.guide()->getPosition(), Vec2(-130, -130));
    EXPECT_TRUE(help->kit.hand()->isVisible());
    advance(0.3);
    EXPECT_FALSE(spot()->isVisible());
    EXPECT_EQ(help->kit.guide()->getPosition(), Vec2(-130, -130));
    advance(0.55);
    EXPECT_TRUE(spot()->isVisible());
    follow();
    EXPECT_EQ(level(*data, kHeroes, 1), heroUnlockLevel(*data, 1));
    EXPECT_FALSE(help->kit.root->isVisible());
}

TEST_F(HelpUpgradeTest, TheUnlockLessonFindsTheCardWhereverThePageWasDragged)
{
    data->upgradeHelpDone = 1;
    data->helpFlags = {1, 1, 0};
    giveCards(1, heroUnlockCards(*data, 1));
    open();
    tapTab(kHeroes);
    drag({600, 240}, {300, 240}, 6, 1);  // a flick: the page glides on
    ASSERT_LT(pageX(kHeroes), 0);
    firstResume();
    advance(0.55);
    tap({57, 110});
    ASSERT_EQ(help->lockPhase, 2);
    advance(1.0);
    EXPECT_EQ(pageX(kHeroes), 0);
    EXPECT_EQ(worldOf(up->pageItem(kHeroes, 1)).x, spot()->getPositionX());
}

TEST_F(HelpUpgradeTest, TheBackKeyLeavesTheScreenDuringALesson)
{
    data->upgradeHelpDone = 1;
    data->helpFlags = {1, 0, 1};
    open();
    tapTab(kHeroes);
    ASSERT_TRUE(help->kit.root->isVisible());
    ASSERT_FALSE(up->isRunning());
    backKey();
    step();
    EXPECT_EQ(runningTag(), kStartTag);
    EXPECT_EQ(data->helpFlags[1], 0) << "offered again next time";
}

TEST_F(HelpUpgradeTest, TheGoStepReachesTheBattleWhenTheSignInIsDue)
{
    data->lastSignInDate = 19000101;
    open();
    courseTo(6);
    follow();
    // The resume ran the day's check, which opens the sign-in; the battle
    // takes over all the same.
    EXPECT_NE(dialog->signInPanel.get(), nullptr);
    step();
    EXPECT_EQ(runningTag(), kBattleTag);
}

TEST_F(HelpUpgradeTest, TheCourseEndsInTheBattleWhateverTowerFiveIsAt)
{
    struct Case {
        const char* what;
        int level;
        int after;
    };
    const int highest = std::stoi(data->towerTable[5][6]);
    for (Case c : {Case{"at its highest level (the purchase is refused)", highest, highest},
                   Case{"not bought yet (its first level is no item lesson over the course)", 0, 1}}) {
        SCOPED_TRACE(c.what);
        data->upgradeHelpDone = 0;
        data->helpFlags = {0, 1, 1};
        data->towerLevels[5] = c.level;
        open();
        courseTo(4);
        EXPECT_EQ(level(*data, kTowers, 5), c.after);
        EXPECT_EQ(speech(), message(14));
        EXPECT_FALSE(help->boxClick);
        courseTo(6);
        follow();
        step();
        EXPECT_EQ(runningTag(), kBattleTag);
        EXPECT_EQ(data->helpFlags[0], 0);
    }
}

TEST_F(HelpUpgradeTest, AStepsDelayedCallbacksDoNotOutliveTheScreen)
{
    unlockPhase2();
    ASSERT_EQ(help->lockPhase, 2);
    // The screen goes while phase 2's click flag and move are pending.
    kf::Ref<HelpUpgrade> gone(help);
    ASSERT_TRUE(SceneFlow::toStartMenu());
    step();
    ASSERT_EQ(runningTag(), kStartTag);
    advance(2.0);
    EXPECT_FALSE(gone->lockClick);
    EXPECT_FALSE(gone->kit.spotlight->isVisible());
    EXPECT_NE(gone->kit.guide()->getPosition(), Vec2(-130, -130));
}

TEST_F(HelpUpgradeTest, TheCourseWaitsOutTheBackgroundAndGoesOn)
{
    open();
    kf::Director::getInstance()->pause();
    advance(2.0);
    EXPECT_FALSE(help->mainClick);
    kf::Director::getInstance()->resume();
    advance(0.55);
    EXPECT_TRUE(help->mainClick);
    courseTo(2);
    kf::Director::getInstance()->pause();
    advance(1.0);
    kf::Director::getInstance()->resume();
    courseTo(6);
    follow();
    step();
    EXPECT_EQ(runningTag(), kBattleTag);
}

}  // namespace
