// The battle's dialogs over a real battle: the reward count-ups and what they
// grant, the ways out (resume, Start menu, upgrade screen, next battle) and
// what each saves, the quick-time-event prompt's price, and the story.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/Clock.h"
#include "game/upgrade/Upgrade.h"
#include "game/battle/Castle.h"
#include "tests/game/dialogs/BattleDialogFixture.h"

namespace {

using kf::Vec2;

// One frame of the count-ups' step: every frame runs exactly one step.
constexpr float kCountFrame = 0.01f;

// What the result dialog shows after a frame: the coin and crystal figures
// and whether its buttons are up.
using Shown = std::tuple<std::string, std::string, bool>;

// A scene standing in for one the dialogs lead to.
kf::Ref<kf::Scene> markedScene(int tag)
{
    kf::Ref<kf::Scene> s = kf::Scene::create();
    s->setTag(tag);
    return s;
}

}  // namespace

class ResultDialogs : public BattleDialogTest {
protected:
    // Steps 0.01 s frames until the buttons are up; each change of what the
    // dialog shows is recorded once.
    std::vector<Shown> countUp(double maxSeconds = 3)
    {
        std::vector<Shown> seen;
        for (int i = 0; i < static_cast<int>(maxSeconds * 100); ++i) {
            step(kCountFrame);
            Shown now{text(dialog->coinLabel.get()),
                      dialog->crystalLabel ? text(dialog->crystalLabel.get()) : "",
                      dialog->resultMenu->isVisible()};
            if (seen.empty() || seen.back() != now) seen.push_back(now);
            if (std::get<2>(now)) break;
        }
        return seen;
    }
};

TEST_F(ResultDialogs, VictoryGrantsOnceCountsCoinsThenCrystalsThenShowsTheButtons)
{
    struct Case {
        int stage, reward, step;
        bool nextShown;
    };
    // 300 + 25 x stage coins, counted in steps of a sixtieth (1 up to 59).
    for (const Case c : {Case{4, 400, 6, true}, Case{1, 325, 5, false}}) {
        SCOPED_TRACE("stage " + std::to_string(c.stage));
        startBattle(c.stage);
        pauseBattle();
        data->coins = 100;
        data->crystals = 7;
        takeEffects();
        clearLog();
        dialog->doDialogSuccess(game);

        const std::vector<std::string> played = takeEffects();
        EXPECT_EQ(played, std::vector<std::string>{effectFile(11)});
        EXPECT_TRUE(dialog->won);
        EXPECT_TRUE(dialog->dimmer->isVisible());
        EXPECT_EQ(dialog->rewardCoins, c.reward);
        EXPECT_EQ(data->coins, 100 + c.reward);
        EXPECT_EQ(data->crystals, 9);
        EXPECT_EQ(data->stage, c.stage + 1);
        EXPECT_TRUE(
            logContains("the mode is 5, the id is 2, message " + std::to_string(c.stage + 1) + ",flag 0"));
        // The battle asking twice changes nothing: one panel, one reward.
        kf::Node* panel = dialog->resultPanel.get();
        dialog->doDialogSuccess(game);
        dialog->doDialogGameOver(game);
        EXPECT_EQ(dialog->resultPanel.get(), panel);
        EXPECT_TRUE(dialog->won);
        EXPECT_EQ(data->coins, 100 + c.reward);
        EXPECT_EQ(data->crystals, 9);
        EXPECT_EQ(data->stage, c.stage + 1);

        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getParent(), dialog);
        kf::Node* rays = childShowing(panel, "victory.png");
        ASSERT_NE(rays, nullptr);
        EXPECT_EQ(rays->getPosition(), Vec2(400, 360));
        EXPECT_NE(childShowing(panel, "shengli.png"), nullptr);
        EXPECT_EQ(dialog->coinLabel->getPosition(), Vec2(386, 228));
        EXPECT_EQ(dialog->crystalLabel->getPosition(), Vec2(506, 228));
        kf::Menu* buttons = dialog->resultMenu.get();
        ASSERT_NE(buttons, nullptr);
        ASSERT_EQ(buttons->getChildren().size(), 2u);
        kf::Node* up = buttons->getChildren()[0].get();
        kf::Node* next = buttons->getChildren()[1].get();
        EXPECT_EQ(buttonPicture(up), "qushengji.png");
        EXPECT_EQ(up->getPosition(), Vec2(320, 48));
        EXPECT_EQ(buttonPicture(next), "xiayiguan.png");
        EXPECT_EQ(next->getPosition(), Vec2(480, 48));
        EXPECT_EQ(next->isVisible(), c.nextShown);

        std::vector<Shown> expected;
        for (int v = c.step; v < c.reward; v += c.step) expected.emplace_back(std::to_string(v), "0", false);
        expected.emplace_back(std::to_string(c.reward), "0", false);
        expected.emplace_back(std::to_string(c.reward), "1", false);
        expected.emplace_back(std::to_string(c.reward), "2", false);
        expected.emplace_back(std::to_string(c.reward), "2", true);
        std::vector<Shown> seen = countUp();
        EXPECT_EQ(seen, expected);
        // A full turn of the ray burst every two seconds.
        EXPECT_GT(rays->getRotation(), 0);

        // The count-up shows the money; it pays nothing itself, and the
        // victory saves nothing until a button is pressed.
        advance(1);
        EXPECT_EQ(data->coins, 100 + c.reward);
        EXPECT_EQ(data->crystals, 9);
        EXPECT_FALSE(saved());
        endScene();
    }
}

TEST_F(ResultDialogs, DefeatPaysTheShareOfTheSecondsFoughtAndShowsOneButton)
{
    struct Case {
        int stage, halfSeconds, reward, step;
    };
    // int(seconds / 60 x (300 + 25 x stage)).
    for (const Case c : {Case{4, 60, 200, 3}, Case{1, 22, 59, 1}, Case{7, 0, 0, 0}}) {
        SCOPED_TRACE("stage " + std::to_string(c.stage) + ", " + std::to_string(c.reward) + " coins");
        startBattle(c.stage);
        game->halfSecondTicks = c.halfSeconds;
        pauseBattle();
        data->coins = 10;
        data->crystals = 3;
        takeEffects();
        clearLog();
        dialog->doDialogGameOver(game);

        EXPECT_TRUE(takeEffects().empty());
        EXPECT_FALSE(dialog->won);
        EXPECT_EQ(data->coins, 10 + c.reward);
        EXPECT_EQ(data->crystals, 3);
        EXPECT_EQ(data->stage, c.stage);
        EXPECT_TRUE(
            logContains("the mode is 5, the id is 3, message " + std::to_string(c.stage) + ",flag 0"));
        kf::Node* panel = dialog->resultPanel.get();
        EXPECT_NE(childShowing(panel, "shibai.png"), nullptr);
        EXPECT_EQ(childShowing(panel, "victory.png"), nullptr);
        EXPECT_EQ(childShowing(panel, "crystal.png"), nullptr);
        EXPECT_FALSE(dialog->crystalLabel);
        kf::Menu* buttons = dialog->resultMenu.get();
        ASSERT_EQ(buttons->getChildren().size(), 1u);
        EXPECT_EQ(buttonPicture(buttons->getChildren()[0].get()), "qushengji.png");
        EXPECT_EQ(buttons->getChildren()[0]->getPosition(), Vec2(400, 48));

        std::vector<Shown> expected;
        for (int v = c.step; v < c.reward; v += c.step) expected.emplace_back(std::to_string(v), "", false);
        expected.emplace_back(std::to_string(c.reward), "", false);
        expected.emplace_back(std::to_string(c.reward), "", true);
        // Nothing to count: the button comes with the first step.
        if (c.reward == 0) expected.erase(expected.begin());
        EXPECT_EQ(countUp(), expected);
        EXPECT_EQ(data->coins, 10 + c.reward);
        EXPECT_FALSE(saved());
        endScene();
    }
}

TEST_F(ResultDialogs, VictoryWithChestsHandsOverToTheDrawWhichShowsTheButtons)
{
    startBattle(6);
    game->chestsCollected = 2;
    pauseBattle();
    dialog->doDialogSuccess(game);
    advance(2);  // coins and crystals counted
    ASSERT_NE(dialog->drawPanel.get(), nullptr);
    EXPECT_EQ(dialog->drawMode, 1);
    EXPECT_EQ(dialog->drawCount, 2);
    EXPECT_EQ(dialog->drawMenu->getChildren().size(), 2u);
    EXPECT_FALSE(dialog->resultMenu->isVisible());
    const int coinsBeforeChests = data->coins;
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(stepUntil(
            [&] {
                auto& chests = dialog->drawMenu->getChildren();
                auto* chest = chests.empty() ? nullptr : dynamic_cast<kf::MenuItem*>(chests[0].get());
                return chest && chest->isEnabled();
            },
            5));
        EXPECT_FALSE(dialog->resultMenu->isVisible());
        tap({400, 308});
    }
    advance(0.6);
    EXPECT_TRUE(dialog->resultMenu->isVisible());
    EXPECT_EQ(dialog->openedCount, 2);
    // The rewards, lifted under the reward strip, stay clear of its border.
    advance(0.3);  // the lift is over
    kf::Node* strip = childShowing(dialog->resultPanel.get(), "xiaobeijing.png");
    ASSERT_NE(strip, nullptr);
    for (int i = 0; i < 2; ++i) {
        kf::Node* reward = dialog->drawPanel->getChildByTag(10 + i);
        ASSERT_NE(reward, nullptr);
        EXPECT_LE(windowBox(reward).maxY(), windowBox(strip).minY()) << "reward " << i;
    }
    EXPECT_GE(data->coins, coinsBeforeChests);
    EXPECT_FALSE(saved());
}

TEST_F(ResultDialogs, PanelsDrawTheirPiecesInOrderTheRewardStripOverTheRayBurst)
{
    // Drawing order: by z-order, then by order of adding. The strip and the
    // ray burst share z-order 1; the strip comes later and covers the rays.
    struct Case {
        bool won;
        std::vector<std::string> drawn;
    };
    const Case cases[] = {
        {true,
         {"1 victory.png", "1 xiaobeijing.png", "1 menu", "2 shengli.png", "2 jiangli.png", "2 coin.png",
          "2 coins", "2 crystal.png", "2 crystals"}},
        {false, {"1 xiaobeijing.png", "1 menu", "2 shibai.png", "2 jiangli.png", "2 coin.png", "2 coins"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.won ? "victory" : "defeat");
        startBattle(5);
        pauseBattle();
        if (c.won)
            dialog->doDialogSuccess(game);
        else
            dialog->doDialogGameOver(game);
        kf::Node* panel = dialog->resultPanel.get();
        ASSERT_NE(panel, nullptr);
        panel->sortChildren();
        std::vector<std::string> drawn;
        for (auto& child : panel->getChildren()) {
            kf::Node* n = child.get();
            std::string what = pictureOf(n);
            if (n == dialog->coinLabel.get()) what = "coins";
            if (n == dialog->crystalLabel.get()) what = "crystals";
            if (n == dialog->resultMenu.get()) what = "menu";
            drawn.push_back(std::to_string(n->getZOrder()) + " " + what);
        }
        EXPECT_EQ(drawn, c.drawn);
        endScene();
    }
}

TEST_F(ResultDialogs, NextSavesBeforeTheNewBattleIsBuiltAndADoubleTapBuildsOne)
{
    startBattle(4);
    pauseBattle();
    dialog->doDialogSuccess(game);
    countUp();
    ASSERT_TRUE(dialog->resultMenu->isVisible());
    advance(0.5);  // the pop-in is long over

    int builds = 0;
    std::string onDiskWhenBuilt, stateWhenBuilt;
    SceneFlow::setBattleScene([&] {
        ++builds;
        onDiskWhenBuilt = savedText();
        stateWhenBuilt = data->saveRecordText();
        return GameMain::scene();
    });
    const int coins = data->coins;
    kf::Scene* old = getRunningScene();
    takeEffects();
    tap({480, 48});
    tap({480, 48});
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(onDiskWhenBuilt.empty());
    EXPECT_EQ(onDiskWhenBuilt, stateWhenBuilt) << "the rewarded state is on disk before the battle is built";
    // The new battle has its own sounds; the button itself plays none.
    const std::vector<std::string> played = takeEffects();
    const std::string click = effectFile(1);
    EXPECT_EQ(std::count(played.begin(), played.end(), click), 0);
    EXPECT_EQ(data->coins, coins);

    step();
    ASSERT_NE(getRunningScene(), old);
    GameMain* fresh = childOf<GameMain>(getRunningScene());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->stage, 5);
    EXPECT_EQ(data->coins, coins);
}

TEST_F(ResultDialogs, UpgradeSavesAndLeadsToTheUpgradeScreen)
{
    startBattle(3);
    pauseBattle();
    dialog->doDialogGameOver(game);
    countUp();
    advance(0.5);
    takeEffects();
    tap({400, 48});
    // The button's click, and the new screen selecting its first item.
    const std::vector<std::string> played = takeEffects();
    EXPECT_EQ(played, (std::vector<std::string>{effectFile(1), effectFile(1)}));
    tap({400, 48});
    EXPECT_TRUE(takeEffects().empty()) << "one screen is on its way";
    EXPECT_EQ(std::vector<int>(data->equipped.begin() + 1, data->equipped.end()), game->savedLoadout);
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedText(), data->saveRecordText());
    step();
    EXPECT_NE(childOf<Upgrade>(getRunningScene()), nullptr);
}

// The way between battles: the victory's upgrade button, then the upgrade
// screen's go button into the battle of the next stage.
TEST_F(ResultDialogs, AfterAVictoryTheUpgradeScreenLeadsIntoTheNextBattle)
{
    data->upgradeHelpDone = 1;  // no tutorial and no sign-in on the way
    data->lastSignInDate = iniHelper::string2int(kf::WallClock::format("%Y%m%d"));
    startBattle(4);
    pauseBattle();
    dialog->doDialogSuccess(game);
    countUp();
    advance(0.5);
    tap({320, 48});
    step();
    Upgrade* screen = childOf<Upgrade>(getRunningScene());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->isRunning());
    tap(screen->goButton->getPosition());
    step();
    GameMain* next = childOf<GameMain>(getRunningScene());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->stage, 5);
}

TEST_F(ResultDialogs, FirstVictoryWaitsForTheTutorialToHandBackItsButtons)
{
    SceneFlow::setUpgradeScene([] { return markedScene(77); });
    for (const bool tutorial : {true, false}) {
        SCOPED_TRACE(tutorial ? "the tutorial takes over" : "a battle without a tutorial layer");
        std::filesystem::remove(savePath());
        startBattle(1);
        ASSERT_NE(game->helpLayer, nullptr);
        if (!tutorial) game->helpLayer = nullptr;
        pauseBattle();
        dialog->doDialogSuccess(game);
        countUp();
        ASSERT_TRUE(dialog->resultMenu->isVisible());
        EXPECT_EQ(dialog->resultMenu->isEnabled(), !tutorial);
        advance(0.5);
        if (tutorial) {
            // The lesson points at the upgrade button and takes every touch;
            // one beside the button does nothing.
            tap({480, 48});
            step();
            EXPECT_NE(getRunningScene()->getTag(), 77) << "the buttons wait for the tutorial";
            EXPECT_FALSE(saved());
            EXPECT_FALSE(dialog->resultMenu->isEnabled());
        }
        tap({320, 48});
        // Either way the upgrade button's work is done: saved, the loadout
        // of the first battle back, the upgrade screen next.
        ASSERT_TRUE(saved());
        EXPECT_TRUE(dialog->resultMenu->isEnabled());
        EXPECT_EQ(savedText(), data->saveRecordText());
        EXPECT_EQ(std::vector<int>(data->equipped.begin() + 1, data->equipped.end()), game->savedLoadout);
        step();
        EXPECT_EQ(getRunningScene()->getTag(), 77);
        endScene();
    }
}

class PauseDialog : public BattleDialogTest {
protected:
    void open(int stage)
    {
        startBattle(stage);
        pauseBattle();
        dialog->doDialogPause(game);
        advance(0.5);  // popped in
    }
};

TEST_F(PauseDialog, ContinueResumesTheBattle)
{
    open(5);
    kf::Node* panel = dialog->pausePanel.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getZOrder(), 0);
    EXPECT_TRUE(dialog->dimmer->isVisible());
    kf::Node* buttons = nullptr;
    for (auto& c : panel->getChildren())
        if (dynamic_cast<kf::Menu*>(c.get())) buttons = c.get();
    ASSERT_NE(buttons, nullptr);
    std::vector<std::pair<std::string, Vec2>> shown;
    for (auto& b : buttons->getChildren()) shown.emplace_back(buttonPicture(b.get()), b->getPosition());
    const std::vector<std::pair<std::string, Vec2>> expected = {
        {"shouye.png", {308, 240}}, {"fanhui.png", {400, 240}}, {"jixu.png", {492, 240}}};
    EXPECT_EQ(shown, expected);

    const float timeBefore = game->tenthSecondTicks;
    advance(0.5);
    EXPECT_EQ(game->tenthSecondTicks, timeBefore) << "the battle's clock stands while paused";
    takeEffects();
    tap({492, 240});
    const std::vector<std::string> played = takeEffects();
    EXPECT_EQ(played, std::vector<std::string>{effectFile(1)});
    EXPECT_FALSE(dialog->pausePanel);
    EXPECT_FALSE(dialog->dimmer->isVisible());
    EXPECT_TRUE(game->isRunning());
    advance(0.5);
    EXPECT_GT(game->tenthSecondTicks, timeBefore) << "the battle goes on";
    EXPECT_FALSE(saved());
}

TEST_F(PauseDialog, HomeSavesNothingAndStaysWhenTheStartMenuCannotBeBuilt)
{
    open(4);
    kf::Scene* battleScene = getRunningScene();
    SceneFlow::setStartScene([] { return kf::Ref<kf::Scene>(); });
    clearLog();
    tap({308, 240});
    step();
    EXPECT_TRUE(logContains("the start menu could not be built"));
    EXPECT_EQ(getRunningScene(), battleScene);
    EXPECT_TRUE(dialog->pausePanel);

    SceneFlow::setStartScene([] { return markedScene(55); });
    takeEffects();
    tap({308, 240});
    const std::vector<std::string> played = takeEffects();
    EXPECT_EQ(played, std::vector<std::string>{effectFile(1)});
    step();
    EXPECT_EQ(getRunningScene()->getTag(), 55);
    EXPECT_FALSE(saved()) << "leaving stage 4 for the Start menu saves nothing";
}

TEST_F(PauseDialog, LeavingATutorialBattlePutsTheLoadoutBackAndSaves)
{
    struct Case {
        int stage;
        bool toStart;
    };
    for (const Case c : {Case{2, true}, Case{3, false}, Case{1, false}}) {
        SCOPED_TRACE("stage " + std::to_string(c.stage) + (c.toStart ? " home" : " upgrade"));
        std::filesystem::remove(savePath());
        SceneFlow::setStartScene([] { return markedScene(55); });
        SceneFlow::setUpgradeScene([] { return markedScene(77); });
        data->equipped = {0, 1, 4, 7, 0};
        open(c.stage);
        const std::vector<int> kept = game->savedLoadout;
        ASSERT_EQ(kept.size(), 4u);
        tap(c.toStart ? Vec2(308, 240) : Vec2(400, 240));
        // Stage 2 restores the hero only, stages 1 and 3 the spells and the hero.
        if (c.stage == 2) {
            EXPECT_EQ(data->equipped[4], kept[3]);
        } else {
            EXPECT_EQ(std::vector<int>(data->equipped.begin() + 1, data->equipped.end()), kept);
        }
        ASSERT_TRUE(saved());
        EXPECT_EQ(savedText(), data->saveRecordText());
        step();
        EXPECT_EQ(getRunningScene()->getTag(), c.toStart ? 55 : 77);
        endScene();
    }
}

class QtePrompt : public BattleDialogTest {
protected:
    kf::Node* button(int tag) const
    {
        kf::Node* menu = dialog->qtePanel ? dialog->qtePanel->getChildByTag(1) : nullptr;
        return menu ? menu->getChildByTag(tag) : nullptr;
    }
    std::string promptText() const
    {
        return text(dialog->qtePanel ? dialog->qtePanel->getChildByTag(0) : nullptr);
    }
    // A tap on a button of the prompt where it is on the screen.
    void press(int tag)
    {
        kf::Node* b = button(tag);
        ASSERT_NE(b, nullptr);
        tap(b->getParent()->convertToWorldSpace(b->getPosition()));
    }
};

TEST_F(QtePrompt, ChargesTheDoublingPriceOnlyWhenTheCrystalsAreThere)
{
    struct Case {
        int stage, retries, crystals;
        bool starts;
        int crystalsAfter, retriesAfter;
    };
    for (const Case c : {
             Case{5, 0, 1, true, 0, 1},   // 1 crystal
             Case{5, 2, 4, true, 0, 3},   // 4 crystals, all of them
             Case{5, 2, 3, false, 3, 2},  // 4 asked, 3 there
             Case{1, 3, 0, true, 0, 4},   // the first battle: free, but counted
         }) {
        SCOPED_TRACE("stage " + std::to_string(c.stage) + ", retries " + std::to_string(c.retries) +
                     ", crystals " + std::to_string(c.crystals));
        std::filesystem::remove(savePath());
        startBattle(c.stage);
        game->qteRetryCount = c.retries;
        game->qteValue = 0.5f;
        data->crystals = c.crystals;
        pauseBattle();
        dialog->doDialogQTE(game);
        ASSERT_NE(dialog->qtePanel.get(), nullptr);
        EXPECT_TRUE(dialog->dimmer->isVisible());
        EXPECT_EQ(promptText(), data->messages[0] + std::to_string(1 << c.retries) + data->messages[1]);
        EXPECT_EQ(buttonPicture(button(0)), "quxiao.png");
        EXPECT_EQ(button(0)->getPosition(), Vec2(195, 34));
        EXPECT_EQ(buttonPicture(button(1)), "queding2.png");
        EXPECT_EQ(button(1)->getPosition(), Vec2(285, 34));
        advance(0.5);

        press(1);
        EXPECT_EQ(data->crystals, c.crystalsAfter);
        EXPECT_EQ(game->qteRetryCount, c.retriesAfter);
        if (c.starts) {
            EXPECT_FALSE(dialog->qtePanel);
            EXPECT_FALSE(dialog->dimmer->isVisible());
            EXPECT_EQ(game->qteValue, 0) << "the event starts at once: its gauge is spent";
            // Paid crystals are saved at once; a free event saves nothing.
            EXPECT_EQ(saved(), c.stage != 1);
            if (saved()) {
                EXPECT_EQ(savedText(), data->saveRecordText());
            }
        } else {
            // Refused: the prompt says why and only cancel is left, where OK was.
            EXPECT_EQ(promptText(), data->messages[2]);
            EXPECT_EQ(button(0)->getPosition(), Vec2(285, 34));
            EXPECT_FALSE(button(1)->isVisible());
            EXPECT_FALSE(game->isRunning());
            EXPECT_FALSE(saved());
            press(1);  // the same place is now cancel
            EXPECT_FALSE(dialog->qtePanel);
            EXPECT_FALSE(dialog->dimmer->isVisible());
            EXPECT_TRUE(game->isRunning());
            EXPECT_EQ(data->crystals, c.crystals);
            EXPECT_EQ(game->qteRetryCount, c.retries);
            EXPECT_EQ(game->qteValue, 0.5f) << "no event";
        }
        endScene();
    }
}

TEST_F(QtePrompt, PayingRefreshesTheRefillAtOnceSoCrystalsNeverGoBelowZero)
{
    // Stage 5, one crystal, no mana: the refill is on offer until the hero
    // event takes the last crystal; from then on it is off at once, not at
    // the castle's next second, and a tap on it takes nothing.
    startBattle(5);
    data->crystals = 1;
    game->castle->mp = 0;
    game->checkCrystals();
    ASSERT_TRUE(game->addManaButton->isEnabled());
    ASSERT_TRUE(game->spellButton(0)->getChildByTag(4)->isVisible()) << "the crystal offer on the spell";
    pauseBattle();
    dialog->doDialogQTE(game);
    advance(0.5);
    press(1);
    ASSERT_FALSE(dialog->qtePanel);
    EXPECT_EQ(data->crystals, 0);
    EXPECT_FALSE(game->addManaButton->isEnabled());
    EXPECT_FALSE(game->addManaButton->getChildByTag(0)->isVisible()) << "the refill's plus mark";
    EXPECT_FALSE(game->spellButton(0)->getChildByTag(4)->isVisible());
    game->addMana(game->addManaButton);  // a tap that got through anyway
    EXPECT_EQ(data->crystals, 0);
    EXPECT_FLOAT_EQ(game->castle->mp, 0);
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedText().substr(0, 7), "5,2500,") << savedText().substr(0, 20);
    EXPECT_EQ(savedText().substr(7, 2), "0,") << "the saved purse holds no debt";
}

TEST_F(QtePrompt, CancelResumesWithoutCharging)
{
    startBattle(5);
    data->crystals = 9;
    pauseBattle();
    dialog->doDialogQTE(game);
    advance(0.5);
    press(0);
    EXPECT_FALSE(dialog->qtePanel);
    EXPECT_FALSE(dialog->dimmer->isVisible());
    EXPECT_TRUE(game->isRunning());
    EXPECT_EQ(data->crystals, 9);
    EXPECT_EQ(game->qteRetryCount, 0);
    EXPECT_FALSE(saved());
}

class Story : public BattleDialogTest {
protected:
    kf::Label* line() const
    {
        return dialog->cartoonPanel ? dynamic_cast<kf::Label*>(dialog->cartoonPanel->getChildByTag(0))
                                    : nullptr;
    }
    bool arrowShown() const
    {
        kf::Node* arrow = dialog->cartoonPanel ? dialog->cartoonPanel->getChildByTag(2) : nullptr;
        return arrow && arrow->isVisible();
    }
};

TEST_F(Story, ThePanelAndItsSpeakerStayOnTheScreen)
{
    startBattle(5, false);
    ASSERT_NE(dialog->cartoonPanel.get(), nullptr);
    const kf::Rect screen(0, 0, 800, 480);
    std::vector<kf::Node*> parts = {dialog->cartoonPanel.get()};
    for (auto& c : dialog->cartoonPanel->getChildren())
        if (!pictureOf(c.get()).empty()) parts.push_back(c.get());
    ASSERT_GE(parts.size(), 4u);  // panel, speaker, name plate, arrow
    for (kf::Node* part : parts) {
        const kf::Rect box = windowBox(part);
        EXPECT_GE(box.minX(), screen.minX()) << pictureOf(part);
        EXPECT_GE(box.minY(), screen.minY()) << pictureOf(part);
        EXPECT_LE(box.maxX(), screen.maxX()) << pictureOf(part);
        EXPECT_LE(box.maxY(), screen.maxY()) << pictureOf(part) << ": the speaker's hat is cut";
    }
}

TEST_F(Story, TypesEachLineWaitsForATapAndIsSeenOnce)
{
    // Ten three-byte characters, a short line, and one whose third byte
    // falls inside a two-byte character.
    const std::string chinese = "守住城墙保卫火焰之光";
    ASSERT_EQ(chinese.size(), 30u);
    data->storyTexts = ConfigRow{chinese, "Hold on!",
                                 "ab\xc3\xa9"
                                 "cd"};
    startBattle(5, false);
    ASSERT_NE(dialog->cartoonPanel.get(), nullptr) << "the battle opens the story when it enters";
    EXPECT_FALSE(game->isRunning());
    EXPECT_EQ(pictureOf(dialog->cartoonPanel.get()), "helpbeijing.png");
    EXPECT_EQ(dialog->cartoonPanel->getPosition(), Vec2(420, 187));
    kf::Node* plate = childShowing(dialog->cartoonPanel.get(), "helpbiaoqian.png");
    ASSERT_NE(plate, nullptr);
    ASSERT_EQ(plate->getChildren().size(), 1u);
    EXPECT_EQ(text(plate->getChildren()[0].get()), data->heroTable[0][1]);
    ASSERT_NE(line(), nullptr);
    EXPECT_EQ(line()->getString(), "");

    // One character every 0.05 s; complete after 0.5 s, the arrow one step later.
    advance(0.25);
    EXPECT_EQ(line()->getString(), chinese.substr(0, 15));
    advance(0.25);
    EXPECT_EQ(line()->getString(), chinese);
    EXPECT_FALSE(arrowShown());
    advance(0.05);
    EXPECT_TRUE(arrowShown());

    // A tap anywhere: the next line.
    tap({790, 470});
    EXPECT_EQ(dialog->storyPage, 1u);
    EXPECT_EQ(line()->getString(), "");
    EXPECT_FALSE(arrowShown());
    advance(0.05);
    EXPECT_EQ(line()->getString(), "Hol");
    // A tap while it types completes the line; only the next tap moves on.
    tap({10, 10});
    EXPECT_EQ(line()->getString(), "Hold on!");
    EXPECT_EQ(dialog->storyPage, 1u);
    advance(0.05);
    EXPECT_TRUE(arrowShown());
    tap({400, 240});
    EXPECT_EQ(dialog->storyPage, 2u);

    // Never half a character on show.
    advance(0.05);
    EXPECT_EQ(line()->getString(), "ab\xc3\xa9");
    advance(0.05);
    EXPECT_EQ(line()->getString(),
              "ab\xc3\xa9"
              "cd");
    EXPECT_FALSE(saved());

    tap({400, 240});
    EXPECT_EQ(data->battleStorySeen, 1);
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedText(), data->saveRecordText());
    EXPECT_FALSE(dialog->cartoonPanel);
    EXPECT_TRUE(game->isRunning());
    const float clock = game->tenthSecondTicks;
    advance(0.5);
    EXPECT_GT(game->tenthSecondTicks, clock) << "the battle runs";
    EXPECT_FALSE(dialog->cartoonPanel) << "and the story does not come back";
}

// Whatever a tutorial battle saves, the record on disk holds the player's own
// loadout (what the battle gives back at its end), never the tutorial's: a
// game closed in the middle of the battle comes back with it.
class TutorialSave : public BattleDialogTest {
protected:
    // The record as the next start of the game reads it.
    std::vector<int> loadoutOnDisk()
    {
        endScene();
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::getInstance();
        data = Data::getInstance();
        return data->equipped;
    }
};

TEST_F(TutorialSave, TheRecordKeepsThePlayersLoadoutWhateverTheBattleSaves)
{
    enum class Save { StoryEnd, Refill, PaidHeroEvent };
    struct Case {
        int stage;
        Save save;
        std::vector<int> during, onDisk;
    };
    const std::vector<int> own = {0, 2, 4, -1, 1};
    const Case cases[] = {
        {1, Save::StoryEnd, {0, 3, 6, 9, 4}, own},
        {1, Save::Refill, {0, 3, 6, 9, 4}, own},  // free in the first battle, saved all the same
        {2, Save::Refill, {5, 1, -1, -1, 1}, {5, 1, -1, -1, 1}},  // stage 2 keeps its tower and spell
        {3, Save::PaidHeroEvent, {0, 2, 4, -1, 2}, {0, 2, 4, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("stage " + std::to_string(c.stage) + ", save " + std::to_string(int(c.save)));
        std::filesystem::remove(savePath());
        data->equipped = own;
        data->crystals = 5;
        startBattle(c.stage, c.save != Save::StoryEnd);
        ASSERT_EQ(data->equipped, c.during) << "the battle plays with the tutorial's loadout";
        switch (c.save) {
            case Save::StoryEnd:
                ASSERT_NE(dialog->cartoonPanel.get(), nullptr);
                for (int taps = 0; dialog->cartoonPanel && taps < 200; ++taps) tap({400, 240});
                ASSERT_FALSE(dialog->cartoonPanel);
                break;
            case Save::Refill:
                game->castle->mp = 0;
                game->addMana(game->addManaButton);
                break;
            case Save::PaidHeroEvent:
                pauseBattle();
                dialog->doDialogQTE(game);
                dialog->OKQte(nullptr);
                ASSERT_EQ(data->crystals, 4);
                break;
        }
        ASSERT_TRUE(saved());
        EXPECT_EQ(data->equipped, c.during) << "and goes on playing with it";
        EXPECT_EQ(loadoutOnDisk(), c.onDisk);
    }
}
