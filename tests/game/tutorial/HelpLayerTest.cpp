// The battle's lessons, played through touches on real battle scenes: the
// first battle from its start to the upgrade screen following each hand,
// the stage 2 and 3 hero lessons with their events, stage 4's automatic
// fire, no lesson in stage 5, and the places where a lesson could have left
// the player without a touch that moves on.
#include <filesystem>

#include "engine/core/Notifications.h"
#include "game/app/AppDelegate.h"
#include "game/battle/Castle.h"
#include "tests/game/tutorial/LessonFixture.h"

namespace {

using kf::Vec2;

kf::Ref<kf::Scene> markedScene(int tag)
{
    kf::Ref<kf::Scene> s = kf::Scene::create();
    s->setTag(tag);
    return s;
}

constexpr int kUpgradeTag = 77;
constexpr Vec2 kField{500, 300};

}  // namespace

class BattleLesson : public LessonTest {
protected:
    void SetUp() override
    {
        LessonTest::SetUp();
        SceneFlow::setUpgradeScene([] { return markedScene(kUpgradeTag); });
        listener_ = kf::Node::create();
        kf::NotificationCenter::getInstance()->addObserver(
            listener_.get(), kf::Callback<kf::Object*>::fromFunction([this](kf::Object*) { ++heroEvents; }),
            QTELayer::kEventStarted);
    }
    void TearDown() override
    {
        kf::NotificationCenter::getInstance()->removeAllObservers(listener_.get());
        LessonTest::TearDown();
    }

    // Plays step 1 (a tap) and step 2 (a tap) of the first battle.
    void tapThroughStepsOneAndTwo()
    {
        ASSERT_TRUE(waitForLesson(5));
        ASSERT_EQ(help->helpStep, 1);
        tap(kField);
        ASSERT_TRUE(waitForLesson(5));
        ASSERT_EQ(help->helpStep, 2);
        tap(kField);
    }
    // The guided drag of step 3 (or 6, 8): from the ring, where the hand goes.
    void dragTheSpell()
    {
        ASSERT_TRUE(waitForLesson(15));
        followHand();
    }

    int heroEvents = 0;

private:
    kf::Ref<kf::Node> listener_;
};

TEST_F(BattleLesson, NewPlayerFollowsEveryHandFromTheFirstBattleToTheUpgradeScreen)
{
    data->crystals = 0;  // a new player's purse: the first battle's refill is free
    startLesson(1, true);
    int casts[3] = {0, 0, 0};
    int wasReady[3] = {0, 0, 0};
    bool refilled = false;
    int step4Events = -1;
    bool won = false;
    for (int frames = 0; frames < 60 * 200; ++frames) {
        step();
        if (getRunningScene()->getTag() == kUpgradeTag) break;  // the battle has gone
        noteStep();
        won = won || (dialog->resultPanel.get() && dialog->won);
        for (int i = 0; i < 3; ++i) {
            if (wasReady[i] == 1 && magicState[i] == 0) ++casts[i];
            wasReady[i] = magicState[i];
        }
        if (lessonWaits()) {
            const int stepNow = help->helpStep;
            if (stepNow == 4) step4Events = heroEvents;
            const float mpBefore = game->castle->mp;
            followHand();
            if (getRunningScene()->getTag() == kUpgradeTag) break;
            if (stepNow == 7) {
                refilled = game->castle->mp == game->castle->maxMp && mpBefore < game->castle->maxMp;
                EXPECT_EQ(data->crystals, 0);
            }
            if (stepNow == 4) {
                EXPECT_EQ(heroEvents, step4Events + 1) << "the hero's event starts";
            }
        } else if (game->isRunning() && game->touches.empty() && !game->bladeMode) {
            holdFire();
        }
    }
    EXPECT_EQ(getRunningScene()->getTag(), kUpgradeTag) << "the upgrade button, through the lesson";
    EXPECT_EQ(stepsShown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
    // Each spell once in its step (the first battle's fire, ice and lightning).
    for (int i = 0; i < 3; ++i) EXPECT_GE(casts[i], 1) << "slot " << i;
    EXPECT_TRUE(refilled);
    EXPECT_GE(heroEvents, 1);
    EXPECT_TRUE(won);
    EXPECT_EQ(data->stage, 2);
    EXPECT_TRUE(saved());
}

TEST_F(BattleLesson, FirstBattleStepsShowWhatTheyTeach)
{
    struct Shown {
        int step;
        Vec2 hand;  // where the hand is when the step comes up
        bool ring;  // the ring shows
        Vec2 ringAt;
        int hint;    // messages entry of the hint, -1 none
        int speech;  // messages entry the guide says, -1 no guide
    };
    const Shown expected[] = {
        {1, {600, 240}, true, {600, 240}, 6, -1},
        {2, {600, 290}, false, {}, 7, -1},
        {3, {550, 40}, true, {553, 47}, 8, -1},
        {4, {}, false, {}, -1, 29},
        {5, {}, false, {}, -1, 5},
        {6, {653, 47}, true, {653, 47}, 8, -1},
        {7, {30, 50}, true, {47, 47}, -1, 9},
        {8, {753, 47}, true, {753, 47}, 8, -1},
    };
    startLesson(1);
    for (const Shown& e : expected) {
        SCOPED_TRACE(e.step);
        ASSERT_TRUE(waitForLesson(20));
        ASSERT_EQ(help->helpStep, e.step);
        EXPECT_FALSE(game->isRunning());
        EXPECT_EQ(shown(help->hand()), e.hand != Vec2());
        if (e.step == 3) {
            // On its way from (550, 40) to (650, 240).
            const Vec2 h = screenPos(help->hand());
            EXPECT_NEAR(h.y - 40, 2 * (h.x - 550), 1.0f);
            EXPECT_GT(h.x, 550);
        } else if (e.hand != Vec2() && e.step != 1) {
            EXPECT_LT(screenPos(help->hand()).distance(e.hand), 1.0f);
        }
        EXPECT_EQ(shown(help->ring()), e.ring);
        if (e.ring) {
            EXPECT_EQ(screenPos(help->ring()), e.ringAt);
        }
        EXPECT_EQ(hint(), e.hint < 0 ? "" : data->messages[size_t(e.hint)]);
        EXPECT_EQ(speech(), e.speech < 0 ? "" : data->messages[size_t(e.speech)]);
        if (e.step == 4) {
            kf::Node* light = help->maskLayer->getChildByTag(HelpLayer::kHeroLightTag);
            ASSERT_TRUE(shown(light));
            EXPECT_EQ(screenPos(light), Vec2(453, 50));
            EXPECT_EQ(dynamic_cast<kf::Label*>(help->maskLayer->getChildByTag(HelpLayer::kHeroLabelTag))
                          ->getString(),
                      data->messages[30]);
        }
        if (e.step >= 6) {
            EXPECT_EQ(screenPos(help->frame()), e.ringAt) << "the frame on the control";
        }
        followHand();
    }
}

TEST_F(BattleLesson, HoldingFireThroughStepOneSeesEveryStepOnce)
{
    startLesson(1);
    ASSERT_TRUE(waitForLesson(5));
    // Step 1's tap is held, as one holds to fire; step 2 comes 4 s after it
    // began, with the finger still down.
    touchBegin(kField, 1);
    ASSERT_TRUE(stepNoting([&] { return lessonWaits() && help->helpStep == 2; }, 5));

    EXPECT_TRUE(help->touchDownAtEnable);
    touchEnd(kField, 1);
    EXPECT_TRUE(help->clickEnabled) << "the held finger's end leaves step 2 waiting";
    tap(kField, 2);  // step 2's own tap
    EXPECT_FALSE(help->clickEnabled);

    // The player taps on to fire while the battle runs: each tap is the
    // battle's, and step 3 comes once.
    for (int i = 0; i < 6; ++i) {
        stepNoting([] { return false; }, 0.5);
        if (lessonUp()) break;
        touchBegin(kField, 3);
        EXPECT_TRUE(game->touching) << "tap " << i << " fires the tower";
        touchEnd(kField, 3);
    }
    ASSERT_TRUE(stepNoting([&] { return lessonWaits() && help->helpStep == 3; }, 5));
    followHand();  // the fire spell
    ASSERT_TRUE(stepNoting([&] { return lessonWaits() && help->helpStep == 4; }, 10));
    followHand();  // the hero
    ASSERT_TRUE(stepNoting([&] { return lessonWaits() && help->helpStep == 5; }, 10));
    stepNoting([] { return false; }, 3);
    EXPECT_EQ(stepsShown, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(heroEvents, 1) << "one hero event";
}

TEST_F(BattleLesson, SecondFingerDuringTheFirstStepsIsNotTheLessons)
{
    startLesson(1);
    ASSERT_TRUE(waitForLesson(5));
    touchBegin(kField, 1);
    // Step 2 comes while the first finger is down; a second one is refused
    // by the lesson and by the paused battle.
    ASSERT_TRUE(waitForLesson(5));
    ASSERT_EQ(help->helpStep, 2);
    tap({400, 200}, 2);
    EXPECT_TRUE(lessonWaits()) << "step 2 still waits";
    touchEnd(kField, 1);
    tap({400, 200}, 2);
    EXPECT_FALSE(help->clickEnabled) << "now step 2 took it";
}

TEST_F(BattleLesson, RefillStepWaitsForTheButtonAndMakesTheHandBlink)
{
    startLesson(1);
    while (help->helpStep < 7) {
        ASSERT_TRUE(waitForLesson(20));
        if (help->helpStep == 7) break;
        followHand();
    }
    ASSERT_TRUE(waitForLesson(1));
    game->castle->mp = 10;
    const int crystals = data->crystals;
    tap({400, 300});
    EXPECT_FALSE(shown(help->guide())) << "the panel goes";
    advance(0.3);
    EXPECT_LT(help->hand()->getOpacity(), 255) << "the hand blinks";
    EXPECT_TRUE(lessonWaits()) << "still waiting for the button";
    EXPECT_EQ(game->castle->mp, 10);

    tap({47, 47});
    EXPECT_TRUE(game->isRunning());
    EXPECT_EQ(game->castle->mp, game->castle->maxMp);
    EXPECT_EQ(data->crystals, crystals) << "free in the first battle";
    EXPECT_EQ(help->hand()->getOpacity(), 255);
    ASSERT_TRUE(waitForLesson(1));
    EXPECT_EQ(help->helpStep, 8);
}

TEST_F(BattleLesson, StageTwoTeachesAutomaticFireThenTheHeroAndNeedsNoSecondEvent)
{
    startLesson(2);
    ASSERT_TRUE(waitForLesson(6));
    EXPECT_EQ(help->helpStep, 5);
    EXPECT_FALSE(game->autoFireButton->isEnabled());
    tap({400, 300});  // beside the switch: nothing
    EXPECT_TRUE(lessonWaits());
    EXPECT_FALSE(game->autoFire);
    tap({310, 50});
    EXPECT_TRUE(game->isRunning());
    EXPECT_TRUE(game->autoFire);
    EXPECT_TRUE(game->autoFireButton->isEnabled());
    EXPECT_FALSE(help->showing());
    EXPECT_FALSE(game->hudMenu->isEnabled()) << "the display waits for the hero lesson";

    ASSERT_TRUE(waitForLesson(21));
    EXPECT_EQ(help->helpStep, 1);
    EXPECT_EQ(speech(), data->messages[33]);
    tap({400, 300});  // any touch: the hand goes to the hero button
    EXPECT_EQ(help->helpStep, 2);
    EXPECT_TRUE(game->qteButton->isEnabled());
    EXPECT_EQ(hint(), data->messages[10]);
    EXPECT_EQ(screenPos(help->ring()), Vec2(453, 47));
    tap({300, 300});  // not on the hero: nothing
    EXPECT_EQ(heroEvents, 0);
    tap({453, 47});
    EXPECT_EQ(heroEvents, 1);
    EXPECT_TRUE(game->hudMenu->isEnabled());

    // The pattern is not drawn: the event is lost, and the lesson explains.
    ASSERT_TRUE(waitForLesson(25));
    EXPECT_EQ(help->qteHelpStep, 1);
    EXPECT_EQ(speech(), data->messages[35]);
    tap({400, 300});
    EXPECT_TRUE(game->isRunning());
    EXPECT_EQ(help->helpStep, 3);
    EXPECT_EQ(help->qteHelpStep, 2);
    auto* pause = dynamic_cast<kf::MenuItem*>(game->hudMenu->getChildByTag(GameMain::kPauseTag));
    EXPECT_FALSE(pause->isEnabled());

    // A second event brings no lesson.
    game->doQte2();
    stepUntil([&] { return !game->qteRunning && game->isRunning(); }, 25);
    advance(1);
    EXPECT_FALSE(help->showing());
    EXPECT_EQ(help->qteHelpStep, 2);
}

TEST_F(BattleLesson, StageThreeHeroLessonAndTheLastSecondsOnlyResume)
{
    startLesson(3);
    EXPECT_TRUE(game->hudMenu->isEnabled());
    EXPECT_FALSE(game->qteButton->isEnabled());
    ASSERT_TRUE(waitForLesson(31));
    EXPECT_EQ(speech(), data->messages[34]);
    tap({400, 300});
    EXPECT_TRUE(game->qteButton->isEnabled());
    tap({453, 47});
    EXPECT_EQ(heroEvents, 1);
    EXPECT_FALSE(shown(help->maskLayer->getChildByTag(HelpLayer::kHintTag)));
    ASSERT_TRUE(waitForLesson(20));  // the needle falls: the event is lost
    EXPECT_EQ(speech(), data->messages[28]);
    tap({400, 300});
    EXPECT_EQ(help->helpStep, 3);

    // 58 s into the battle: a word about the end; a tap only resumes.
    ASSERT_TRUE(waitForLesson(60));
    EXPECT_EQ(help->helpStep, 5);
    EXPECT_EQ(speech(), data->messages[36]);
    const bool autoFire = game->autoFire;
    tap({310, 50});
    EXPECT_TRUE(game->isRunning());
    EXPECT_FALSE(help->showing());
    EXPECT_EQ(game->autoFire, autoFire);
    EXPECT_EQ(heroEvents, 1);
}

TEST_F(BattleLesson, StageFourAutomaticFireOnlyFromTheSwitch)
{
    for (const bool onSwitch : {false, true}) {
        SCOPED_TRACE(onSwitch ? "the switch" : "beside it");
        startLesson(4);
        EXPECT_TRUE(stepUntil([&] { return lessonUp(); }, 1.1));
        ASSERT_TRUE(waitForLesson(1));
        EXPECT_EQ(help->helpStep, 1);
        EXPECT_EQ(speech(), data->messages[37]);
        EXPECT_EQ(screenPos(help->ring()), Vec2(310, 50));
        tap(onSwitch ? Vec2(310, 50) : Vec2(500, 300));
        EXPECT_TRUE(game->isRunning());
        EXPECT_FALSE(help->showing());
        EXPECT_EQ(game->autoFire, onSwitch);
        EXPECT_FALSE(help->clickEnabled);
        endScene();
    }
}

TEST_F(BattleLesson, StageFiveShowsNoLessonAndLeavesEveryTouchToTheBattle)
{
    startLesson(5);
    for (int i = 0; i < 62; ++i) {
        advance(1);
        ASSERT_FALSE(help->isVisible()) << "second " << i;
        ASSERT_TRUE(game->isRunning()) << "second " << i;
    }
    touchBegin(kField);
    EXPECT_TRUE(game->touching);
    touchEnd(kField);
    EXPECT_EQ(help->helpStep, 0);
}

// ---- Where a lesson could have left the player stuck -----------------------------------

TEST_F(BattleLesson, SpellStepWaitsUntilTheSpellIsReady)
{
    startLesson(1);
    tapThroughStepsOneAndTwo();
    game->castle->mp = 0;  // no mana for the fire spell when step 3 is due
    game->checkMagicState();
    advance(5);
    EXPECT_EQ(help->helpStep, 2);
    EXPECT_TRUE(game->isRunning()) << "the battle goes on while the step waits";
    game->castle->mp = game->castle->maxMp;
    game->checkMagicState();
    ASSERT_TRUE(waitForLesson(1));
    EXPECT_EQ(help->helpStep, 3);
    followHand();
    EXPECT_EQ(magicState[0], 0) << "the fire spell was cast";
}

TEST_F(BattleLesson, EmptyFieldLessonsRunToTheEnd)
{
    // No monster ever: the taps, the spells and the blade strike nobody and
    // the lesson still reaches its end.
    startLesson(1);
    while (help->helpStep < 9) {
        ASSERT_TRUE(waitForLesson(20)) << help->helpStep;
        followHand();
    }
    EXPECT_TRUE(game->hudMenu->isEnabled());
    EXPECT_TRUE(game->monsters.empty());
}

TEST_F(BattleLesson, StepDueUnderADialogWaitsForItToClose)
{
    startLesson(1);
    ASSERT_TRUE(waitForLesson(5));
    tap(kField);  // step 1; step 2 is due in 4 s
    advance(1);
    game->onExit();
    dialog->doDialogPause(game);
    advance(5);
    EXPECT_EQ(help->helpStep, 1);
    EXPECT_FALSE(help->showing());
    dialog->toContinue(nullptr);
    ASSERT_TRUE(waitForLesson(1));
    EXPECT_EQ(help->helpStep, 2);
    tap(kField);
    EXPECT_TRUE(game->isRunning());
}

TEST_F(BattleLesson, DragCutShortByTheBackgroundShowsTheStepAgain)
{
    startLesson(1);
    tapThroughStepsOneAndTwo();
    ASSERT_TRUE(waitForLesson(6));
    ASSERT_EQ(help->helpStep, 3);
    touchBegin({553, 47});
    EXPECT_TRUE(game->isRunning());
    touchMove({600, 200});
    EXPECT_NE(game->magicFormation, nullptr);
    // The app goes to the background: the platform cancels the touch.
    AppDelegate::getInstance()->applicationDidEnterBackground();
    touchCancel({600, 200});
    stepFrames(30);
    AppDelegate::getInstance()->applicationWillEnterForeground();
    step();
    EXPECT_EQ(magicState[0], 1) << "nothing was cast";
    EXPECT_TRUE(lessonWaits()) << "step 3 waits for another drag";
    EXPECT_EQ(help->helpStep, 3);
    drag({553, 47}, {600, 200});
    EXPECT_EQ(magicState[0], 0);
    EXPECT_FALSE(help->clickEnabled);

    // A cancelled tap in step 1 or 2 does not leave a finger down behind.
    startLesson(1);
    ASSERT_TRUE(waitForLesson(5));
    touchBegin(kField);
    touchCancel(kField);
    EXPECT_FALSE(help->touchDown);
    ASSERT_TRUE(waitForLesson(5));
    tap(kField);
    EXPECT_FALSE(help->clickEnabled) << "step 2 took the tap";
}

TEST_F(BattleLesson, LostBattleEndsTheLessonUnderTheDefeatDialog)
{
    startLesson(1);
    ASSERT_TRUE(waitForLesson(5));
    tap(kField);
    ASSERT_TRUE(waitForLesson(5));
    tap(kField);  // step 2: its mask stays up for 2 s over the running battle
    ASSERT_TRUE(help->showing());
    game->gameOver();
    EXPECT_FALSE(help->showing());
    advance(6);
    EXPECT_EQ(help->helpStep, 2) << "step 3 never comes";
    EXPECT_FALSE(help->showing());
    advance(3);  // the coins count up; then the dialog's button is the player's
    tap({400, 48});
    step();
    EXPECT_EQ(getRunningScene()->getTag(), kUpgradeTag);
}

TEST_F(BattleLesson, WonBattleDropsThePendingStepAndHandsOverAtTheButton)
{
    for (const int chests : {0, 1}) {
        SCOPED_TRACE(chests ? "a chest to draw" : "no chest");
        startLesson(1);
        while (help->helpStep < 6 || help->clickEnabled) {
            ASSERT_TRUE(waitForLesson(20));
            followHand();
        }
        // Step 7 is due 8 s after the ice spell; the battle is won just
        // before, so it comes due while the rewards count up.
        advance(7.7);
        stepsShown.clear();
        game->chestsCollected = chests;
        game->halfSecondTicks = 2 * 61;
        game->showVictory();
        ASSERT_NE(dialog->resultPanel.get(), nullptr);
        stepNoting([] { return false; }, 9);
        EXPECT_FALSE(game->isRunning());
        EXPECT_EQ(std::count(stepsShown.begin(), stepsShown.end(), 7), 0);
        if (chests > 0) {
            // The draw ends the dialog's count-up (no hand-over): the lesson
            // is over, and no step shows over the dialogs.
            EXPECT_EQ(help->helpStep, 6);
            EXPECT_FALSE(help->showing());
            endScene();
            continue;
        }
        EXPECT_EQ(help->helpStep, 10) << "no step 7 over the victory dialog";
        EXPECT_EQ(screenPos(help->ring()), Vec2(320, 53));
        tap({320, 53});
        step();
        EXPECT_EQ(getRunningScene()->getTag(), kUpgradeTag);
    }
}

TEST_F(BattleLesson, PendingStepOfABattleThatHasGoneDoesNothing)
{
    startLesson(1);
    ASSERT_TRUE(waitForLesson(5));
    tap(kField);  // step 2 due in 4 s
    kf::Ref<HelpLayer> kept(help);
    kf::Ref<kf::Scene> scene(getRunningScene());
    game->removeFromParent();
    game = nullptr;
    advance(5);
    EXPECT_EQ(kept->helpStep, 1);
    EXPECT_FALSE(kept->showing());
    // And with the whole scene replaced.
    runScene(markedScene(5));
    advance(5);
    EXPECT_EQ(kept->helpStep, 1);
}

TEST_F(BattleLesson, BackKeyGoesToThePlatformSide)
{
    startLesson(1);
    clearLog();
    backKey();
    // Without a platform side (a test, the desktop) that is its log line.
    EXPECT_EQ(logCount("the showMessage method is not exits"), 1u);
}
