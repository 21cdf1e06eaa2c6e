// Where the scene changes lead: a registered scene takes over at the next
// frame, one change at a time; a missing or failing scene leaves the running
// one. Then every change of the game, row by row.
#include <filesystem>

#include "game/app/AppDelegate.h"
#include "game/app/Logo.h"
#include "game/app/SceneFlow.h"
#include "game/battle/GameMain.h"
#include "tests/game/app/StartFixture.h"
#include "tests/support/Harness.h"

namespace {

class SceneFlowTest : public kf::test::SceneTest {
protected:
    // The registered factories capture the fixture, so they are cleared here, before it is
    // destroyed; a later change would otherwise call into a dead object.
    void TearDown() override
    {
        SceneFlow::setStartScene(nullptr);
        SceneFlow::setUpgradeScene(nullptr);
        SceneFlow::setBattleScene(nullptr);
        SceneTest::TearDown();
    }
    // A scene marked with `tag`; counts its builds.
    SceneFlow::Factory marked(int tag)
    {
        // The count goes up when the factory is called, not when the scene starts to run, which
        // lets a test tell a refused request from a waiting one.
        return [this, tag] {
            ++builds;
            kf::Ref<kf::Scene> s = kf::Scene::create();
            s->setTag(tag);
            return s;
        };
    }
    int builds = 0;
};

TEST_F(SceneFlowTest, OneChangeAtATimeEachToTheSceneAskedFor)
{
    runScene(kf::Scene::create());
    kf::Scene* first = getRunningScene();
    SceneFlow::setStartScene(marked(1));
    SceneFlow::setUpgradeScene(marked(2));
    SceneFlow::setBattleScene(marked(3));
    EXPECT_FALSE(SceneFlow::changePending());

    EXPECT_TRUE(SceneFlow::toUpgrade());
    EXPECT_TRUE(SceneFlow::changePending());
    EXPECT_EQ(getRunningScene(), first) << "the change waits for the next frame";
    // Refused while the first change is on its way: nothing more is built.
    EXPECT_FALSE(SceneFlow::toStartMenu());
    EXPECT_FALSE(SceneFlow::toBattle());
    // Already 1 before any step: the upgrade scene was built on request, and the two refused calls
    // never reached their factories.
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(logContains("a new screen is already on its way"));

    step();
    EXPECT_EQ(getRunningScene()->getTag(), 2);
    EXPECT_FALSE(SceneFlow::changePending());
    // From the new scene on, the next change goes through.
    EXPECT_TRUE(SceneFlow::toBattle());
    step();
    EXPECT_EQ(getRunningScene()->getTag(), 3);
    EXPECT_TRUE(SceneFlow::toStartMenu());
    step();
    EXPECT_EQ(getRunningScene()->getTag(), 1);
    // Upgrade, battle and start, one build each; the refused requests were dropped, not kept for
    // later.
    EXPECT_EQ(builds, 3);
}

TEST_F(SceneFlowTest, AMissingOrFailingSceneLeavesTheRunningOne)
{
    runScene(kf::Scene::create());
    kf::Scene* running = getRunningScene();
    // A factory is registered here but gives an empty reference, which must count as a failure and
    // not replace the running scene.
    SceneFlow::setStartScene([] { return kf::Ref<kf::Scene>(); });
    EXPECT_FALSE(SceneFlow::toStartMenu());
    EXPECT_TRUE(logContains("the start menu could not be built"));
    SceneFlow::setUpgradeScene([] { return kf::Ref<kf::Scene>(); });
    EXPECT_FALSE(SceneFlow::toUpgrade());
    EXPECT_TRUE(logContains("the upgrade screen could not be built"));
    // A failure must not leave the change marked as pending, or every later request would be
    // refused.
    EXPECT_FALSE(SceneFlow::changePending());
    step();
    EXPECT_EQ(getRunningScene(), running);
    // A failed attempt blocks nothing.
    SceneFlow::setStartScene(marked(1));
    EXPECT_TRUE(SceneFlow::toStartMenu());
    step();
    EXPECT_EQ(getRunningScene()->getTag(), 1);
}

}  // namespace

// Every scene change of the game, one row each: from where, what triggers it,
// where it leads, whether it clicks (sound effect 1) and whether it saves.
namespace {

constexpr int kUpgradeTag = 77;

class SceneFlowRows : public StartMenuTest {
protected:
    // Stands in for the upgrade screen: a scene with its dialog layer.
    int upgradeBuilds = 0;
    // The dialog layer is needed by the sign-in rows, which open their dialog on this scene.
    kf::Ref<kf::Scene> upgradeScene()
    {
        ++upgradeBuilds;
        kf::Ref<kf::Scene> s = kf::Scene::create();
        s->setTag(kUpgradeTag);
        s->addChild(DialogLayer::create());
        return s;
    }
    std::string kind() const
    {
        if (!getRunningScene()) return "none";
        if (getRunningScene()->getTag() == kUpgradeTag) return "upgrade";
        if (layer<Logo>()) return "splash";
        return StartMenuTest::kind();
    }
    // A Start menu whose buttons are in, for a player at `stage`; the
    // lesson is waited for at stage 1 when `lesson`.
    void startMenuAt(int stage, bool lesson = false)
    {
        // The save has to exist before the menu opens, since the menu is built for the player it
        // describes.
        writeReturningPlayer(stage, 20240615);
        openStartMenu();
        advance(lesson ? kLessonTakes : 5.0);
    }
    // A running battle of `stage` with its pause dialog open.
    void pausedBattle(int stage)
    {
        Start::loadGameData();
        Data* data = Data::getInstance();
        // Set after loading and before the scene is built, so the battle starts with the stage
        // asked for.
        data->stage = stage;
        data->battleStorySeen = 1;
        runScene(GameMain::scene());
        GameMain* game = layer<GameMain>();
        // A failed assertion leaves only this helper, not the calling test.
        ASSERT_NE(game, nullptr);
        game->onExit();
        dialogs()->doDialogPause(game);
    }
};

TEST_F(SceneFlowRows, EveryChangeLeadsWhereItShouldWithItsSoundAndSave)
{
    SceneFlow::setUpgradeScene([this] { return upgradeScene(); });
    struct Row {
        const char* name;
        std::function<void()> from;
        std::function<void()> trigger;
        const char* to;
        bool click, saves;
        // Defaults to false, so only the rows that go from the Start menu straight into battle
        // name it.
        bool rebuildsLevels = false;
    };
    // `from` prepares the screen and `trigger` does the one thing measured. Stages pick the
    // branch: the start button leads to battle at stage 1 but to the upgrade screen at stage 2,
    // and leaving a paused battle saves at stage 2 but not at stage 4.
    const std::vector<Row> rows = {
        {"launch", [] {}, [] { AppDelegate::getInstance()->applicationDidFinishLaunching(); }, "splash",
         false, false},
        {"splash, tap", [this] { runScene(Logo::scene()); },
         [this] {
             tap({400, 240});
         },
         "start", false, false},
        {"splash, 3 s", [this] { runScene(Logo::scene()); }, [this] { advance(3.0); }, "start", false, false},
        {"start button, stage 1", [this] { startMenuAt(1); }, [this] { tap(kStartAt); }, "battle", true,
         false, true},
        {"first-battle lesson, stage 1", [this] { startMenuAt(1, true); }, [this] { tap(kStartAt); },
         "battle", true, false, true},
        {"start button, stage 2", [this] { startMenuAt(2); }, [this] { tap(kStartAt); }, "upgrade", true,
         false},
        {"back key on the Start menu", [this] { startMenuAt(2); }, [this] { backKey(); }, "start", false,
         false},
        {"pause, to start, stage 4", [this] { pausedBattle(4); }, [this] { dialogs()->toStart(nullptr); },
         "start", true, false},
        {"pause, to start, tutorial stage 2", [this] { pausedBattle(2); },
         [this] { dialogs()->toStart(nullptr); }, "start", true, true},
        {"pause, upgrade", [this] { pausedBattle(4); }, [this] { dialogs()->toUp(nullptr); }, "upgrade", true,
         true},
        {"victory, next", [this] { pausedBattle(5); }, [this] { dialogs()->toNext(nullptr); }, "battle",
         false, true},
        {"sign-in closed after the reward",
         [this] {
             Start::loadGameData();
             runScene(upgradeScene());
             // Opened during preparation, so the row measures only the closing.
             dialogs()->doDialogSignIn("20240615");
         },
         [this] { dialogs()->signInCloseDraw(nullptr); }, "upgrade", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.from();
        // Null for the launch row, which starts with no scene.
        kf::Scene* before = getRunningScene();
        const int upgradesBefore = upgradeBuilds;
        // Preparation may have written a save; with it removed, a file found afterwards comes from
        // the trigger.
        std::filesystem::remove(savePath());
        // Emptied so that a full list afterwards proves the trigger rebuilt it.
        Data::getInstance()->attributeLevelsEffective.clear();
        // The result is dropped on purpose: this discards clicks made during preparation.
        clicks();
        platform->backs = 0;

        row.trigger();
        step();
        EXPECT_EQ(kind(), row.to);
        // The kind alone proves nothing for the sign-in row, which starts on an upgrade screen:
        // its preparation makes one build and the trigger must make a second.
        if (std::string(row.to) == "upgrade") {
            EXPECT_EQ(upgradeBuilds, upgradesBefore + 1) << "a new upgrade screen";
        }
        // The one row that must keep its scene: the key is passed to the platform instead, exactly
        // once.
        if (std::string(row.name) == "back key on the Start menu") {
            EXPECT_EQ(getRunningScene(), before);
            EXPECT_EQ(platform->backs, 1);
        } else {
            EXPECT_NE(getRunningScene(), before) << "a new scene";
        }
        EXPECT_EQ(clicks(), row.click ? 1 : 0);
        EXPECT_EQ(saved(), row.saves);
        if (row.rebuildsLevels) {
            EXPECT_EQ(Data::getInstance()->attributeLevelsEffective.size(),
                      Data::getInstance()->attributeLevels.size());
        }

        // The scene ends before the state it uses is reset, and the next row starts from fresh
        // data.
        endScene();
        Data::resetForTests();
        iniHelper::resetForTests();
    }
}

TEST_F(SceneFlowRows, TheSignInCountsTheDayAndRecordsIt)
{
    writeSave([](Data& d) { d.signInDays = 3; });
    SceneFlow::setUpgradeScene([this] { return upgradeScene(); });
    Start::loadGameData();
    runScene(upgradeScene());
    dialogs()->doDialogSignIn("20240615");
    dialogs()->signInCloseDraw(nullptr);
    step();
    endScene();
    // Read back from the save, so the values prove what was written and not just what was in
    // memory: 3 days plus this one gives 4.
    Data* data = reload();
    EXPECT_EQ(data->signInDays, 4);
    EXPECT_EQ(data->lastSignInDate, 20240615);
}

}  // namespace
