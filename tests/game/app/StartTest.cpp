// The Start menu played through touches: a new player's way from the splash
// through the cartoon, the title and the lesson into the first battle; a
// returning player's start button and roulette; what a second visit loads;
// the music switch, the version label, the dialogs and the back key.
#include <filesystem>

#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/ui/Menu.h"
#include "game/app/AppDelegate.h"
#include "game/app/ScaleMenuItem.h"
#include "game/battle/GameMain.h"
#include "tests/game/app/StartFixture.h"

namespace {

using kf::Vec2;

std::string pictureOf(kf::Node* node)
{
    auto* sprite = dynamic_cast<kf::Sprite*>(node);
    return sprite && sprite->getTexture() ? sprite->getTexture()->getName() : "";
}

// The direct child of `parent` showing `file`, or null.
kf::Node* childShowing(kf::Node* parent, const std::string& file)
{
    for (auto& c : parent->getChildren())
        if (pictureOf(c.get()) == file) return c.get();
    return nullptr;
}

kf::Ref<kf::Scene> taggedScene(int tag)
{
    kf::Ref<kf::Scene> s = kf::Scene::create();
    s->setTag(tag);
    return s;
}

class StartMenu : public StartMenuTest {
protected:
    // The cartoon's picture `panel` (0 to 2) on the cartoon item.
    kf::Node* cartoonPanel(int panel) const
    {
        kf::Menu* menu = start()->cartoonMenu.get();
        if (!menu || menu->getChildren().empty()) return nullptr;
        return menu->getChildren()[0]->getChildByTag(Start::kCartoonPanelTags[panel]);
    }
    bool cartoonTakesTaps() const { return start()->cartoonMenu && start()->cartoonMenu->isEnabled(); }
    // Where a node is on the screen.
    static Vec2 onScreen(kf::Node* node)
    {
        return node->getParent()->convertToWorldSpace(node->getPosition());
    }
    // Steps until `seconds` have passed since `elapsed` started counting.
    void until(double& elapsed, double seconds) { elapsed += advance(seconds - elapsed) * kf::test::kFrame; }
    int opacityOf(kf::Node* node) const { return node ? node->getOpacity() : -1; }
};

// Splash, cartoon, title and lesson of a fresh install, then the first battle.
TEST_F(StartMenu, ANewPlayerGoesFromTheSplashThroughTheCartoonAndTheLessonIntoTheFirstBattle)
{
    int builds = 0;
    SceneFlow::setStartScene([&] {
        ++builds;
        return Start::scene();
    });
    ASSERT_TRUE(AppDelegate::getInstance()->applicationDidFinishLaunching());
    advance(1.0);
    tap({400, 240});
    EXPECT_EQ(builds, 1);
    step();
    ASSERT_NE(start(), nullptr);
    Start* menu = start();
    kf::Scene* startScene = getRunningScene();
    Data* data = Data::getInstance();
    EXPECT_EQ(data->stage, 1);
    EXPECT_EQ(kf::Audio::getInstance()->getCurrentMusic(), "soundnew/OrcX1.mp3");
    EXPECT_NE(childShowing(menu, "start.jpg"), nullptr);

    // The cartoon: each tap slides the next panel in; taps while one slides
    // do nothing.
    ASSERT_TRUE(menu->cartoonMenu);
    EXPECT_EQ(menu->cartoonMenu->getZOrder(), 1);
    EXPECT_EQ(childShowing(menu, "logo.png"), nullptr);
    const Vec2 arrived[3] = {{10, 480}, {400, 0}, {780, 185}};
    tap({400, 240});
    EXPECT_EQ(menu->cartoonStep, 0);
    for (int panel = 0; panel < 3; ++panel) {
        SCOPED_TRACE("panel " + std::to_string(panel + 1));
        ASSERT_TRUE(stepUntil([&] { return cartoonTakesTaps(); }, 0.6));
        EXPECT_EQ(cartoonPanel(panel)->getPosition(), arrived[panel]);
        ASSERT_TRUE(menu->cartoonHint);
        EXPECT_EQ(menu->cartoonHint->getString(), data->messages[38]);
        EXPECT_EQ(menu->cartoonHint->getPosition(), Vec2(700, 60));
        if (panel < 2) {
            EXPECT_EQ(cartoonPanel(panel + 1)->getPosition(), panel == 0 ? Vec2(400, -254) : Vec2(1128, 185));
        }
        tap({123, 321});
        EXPECT_EQ(menu->cartoonStep, panel + 1);
        tap({400, 240});
        EXPECT_EQ(menu->cartoonStep, panel + 1) << "the next panel is still sliding";
    }
    EXPECT_FALSE(menu->cartoonHint);
    EXPECT_EQ(data->cartoonSeen, 1);
    EXPECT_TRUE(saved());

    // The title after the cartoon has faded out; the timeline counts from it.
    ASSERT_TRUE(stepUntil([&] { return childShowing(menu, "logo.png") != nullptr; }, 0.6));
    EXPECT_FALSE(menu->cartoonMenu) << "the faded cartoon is gone";
    kf::Node* title = childShowing(menu, "logo.png");
    EXPECT_EQ(title->getPosition(), Vec2(400, 240));
    double t = 0;
    until(t, 0.95);
    EXPECT_EQ(title->getOpacity(), 0);
    until(t, 3.05);
    EXPECT_EQ(title->getOpacity(), 255);
    until(t, 3.55);
    EXPECT_FLOAT_EQ(title->getScale(), 0.6f);
    EXPECT_EQ(title->getPosition(), Vec2(140, 362.4f));
    for (kf::Node* b :
         {static_cast<kf::Node*>(menu->startButton.get()), static_cast<kf::Node*>(menu->rankingButton.get()),
          static_cast<kf::Node*>(menu->rouletteButton.get()),
          static_cast<kf::Node*>(menu->aboutButton.get())})
        EXPECT_EQ(opacityOf(b), 0);
    EXPECT_EQ(opacityOf(menu->musicButton.get()), 255);
    EXPECT_FALSE(dialogs()->roulettePanel) << "no roulette at stage 1";
    until(t, 6.05);
    for (kf::Node* b :
         {static_cast<kf::Node*>(menu->startButton.get()), static_cast<kf::Node*>(menu->rankingButton.get()),
          static_cast<kf::Node*>(menu->rouletteButton.get()),
          static_cast<kf::Node*>(menu->aboutButton.get())})
        EXPECT_EQ(opacityOf(b), 255);
    EXPECT_EQ(builds, 1) << "the splash's 3 s have long passed";
    EXPECT_EQ(getRunningScene(), startScene);

    // The lesson: the menu is off; in its first 0.5 s nothing happens, then
    // only the start button counts.
    ASSERT_NE(lesson(), nullptr);
    EXPECT_FALSE(menu->mainMenu->isEnabled());
    tap(kRouletteAt);
    tap(kStartAt);
    EXPECT_FALSE(dialogs()->roulettePanel);
    EXPECT_EQ(clicks(), 0);
    until(t, kLessonTakes);
    clearLog();
    for (Vec2 elsewhere : {kRankingAt, kAboutAt, kMusicAt, Vec2(600, 400)}) tap(elsewhere);
    EXPECT_FALSE(logContains("no ranking yet"));
    EXPECT_FALSE(logContains("no about box yet"));
    EXPECT_TRUE(data->musicOn);
    EXPECT_EQ(clicks(), 0);
    data->attributeLevelsEffective.clear();
    tap(kStartAt);
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(data->attributeLevelsEffective.size(), data->attributeLevels.size())
        << "the effective levels are rebuilt before the battle";
    step();
    GameMain* battle = layer<GameMain>();
    ASSERT_NE(battle, nullptr);
    EXPECT_EQ(battle->stage, 1);
    EXPECT_EQ(kf::Audio::getInstance()->getCurrentMusic(), "soundnew/OrcX1.mp3") << "the music plays on";

    endScene();
    EXPECT_EQ(reload()->cartoonSeen, 1);
}

TEST_F(StartMenu, AReturningPlayersStartButtonLeadsToTheUpgradeScreen)
{
    writeReturningPlayer(2, 20240615);
    openStartMenu();
    EXPECT_FALSE(start()->cartoonMenu);
    advance(kLessonTakes);
    EXPECT_EQ(lesson(), nullptr);
    EXPECT_TRUE(start()->mainMenu->isEnabled());

    clicks();
    SceneFlow::setUpgradeScene([] { return taggedScene(77); });
    tap(kStartAt);
    tap(kStartAt);
    EXPECT_EQ(clicks(), 1) << "a second tap before the change is refused";
    step();
    EXPECT_EQ(getRunningScene()->getTag(), 77);
}

// The roulette opens by itself 3.5 s after the title for a returning player
// whose last sign-in was not today; the roulette's own date does not count.
TEST_F(StartMenu, TheRouletteOpensByItselfUnlessThePlayerSignedInToday)
{
    struct Case {
        const char* name;
        int stage, signedIn, spun;
        bool opens;
    };
    const Case cases[] = {
        {"stage 2, signed in yesterday", 2, 20240614, 19000101, true},
        {"stage 2, signed in today", 2, 20240615, 19000101, false},
        {"stage 7, spun today, not signed in", 7, 20240601, 20240615, true},
        {"stage 1, never signed in", 1, 19000101, 19000101, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSave([&](Data& d) {
            d.stage = c.stage;
            d.cartoonSeen = 1;
            d.lastSignInDate = c.signedIn;
            d.rouletteDate = c.spun;
        });
        openStartMenu();
        advance(3.45);
        EXPECT_FALSE(dialogs()->roulettePanel);
        advance(0.1);
        EXPECT_EQ(static_cast<bool>(dialogs()->roulettePanel), c.opens);
        EXPECT_EQ(start()->isRunning(), !c.opens);
        EXPECT_EQ(start()->today, "20240615");
        endScene();
        Data::resetForTests();
        iniHelper::resetForTests();
    }
}

// While the roulette is open the Start layer stands still; its close button
// brings it back and the buttons go on fading in.
TEST_F(StartMenu, TheRouletteButtonOpensTheWheelAndItsCloseButtonBringsTheMenuBack)
{
    writeReturningPlayer(3, 20240615);
    openStartMenu();
    advance(kButtonsIn + 0.1);
    DialogLayer* d = dialogs();
    SceneFlow::setUpgradeScene([] { return taggedScene(77); });
    tap(kRouletteAt);
    ASSERT_TRUE(d->roulettePanel);
    EXPECT_TRUE(d->dimmer->isVisible());
    EXPECT_FALSE(start()->isRunning());
    advance(0.5);   // the panel has popped in
    tap(kStartAt);  // under the wheel: the menu takes nothing
    EXPECT_FALSE(SceneFlow::changePending());

    kf::Node* close = nullptr;
    for (auto& c : d->rouletteMenu->getChildren())
        if (c->getTag() != 0) close = c.get();
    ASSERT_NE(close, nullptr);
    tap(onScreen(close));
    EXPECT_FALSE(d->roulettePanel);
    EXPECT_FALSE(d->dimmer->isVisible());
    EXPECT_TRUE(start()->isRunning());
    tap(kStartAt);
    EXPECT_TRUE(SceneFlow::changePending()) << "the menu takes touches again";
}

TEST_F(StartMenu, WhileTheRouletteIsOpenTheIntroWaits)
{
    writeReturningPlayer(2);
    openStartMenu();
    advance(3.6);
    ASSERT_TRUE(dialogs()->roulettePanel);
    const int faded = start()->startButton->getOpacity();
    advance(3.0);
    EXPECT_EQ(start()->startButton->getOpacity(), faded);
    start()->closeRoulette(nullptr);
    advance(2.5);
    EXPECT_EQ(start()->startButton->getOpacity(), 255);
}

// The ranking and About boxes are not built yet: their buttons log and the
// menu goes on working.
// The About box opens over the paused menu; its close button takes it away
// and the menu comes back.
TEST_F(StartMenu, AboutOpensOverThePausedMenuAndItsCloseButtonBringsTheMenuBack)
{
    writeReturningPlayer(2, 20240615);
    openStartMenu();
    advance(kButtonsIn + 0.1);
    tap(kAboutAt);
    DialogLayer* d = dialogs();
    ASSERT_TRUE(d->aboutPanel);
    EXPECT_FALSE(start()->isRunning());
    advance(0.5);  // the pop-in
    kf::MenuItem* close = nullptr;
    for (auto& c : d->aboutPanel->getChildren())
        if (auto* menu = dynamic_cast<kf::Menu*>(c.get()))
            for (auto& item : menu->getChildren())
                if (auto* i = dynamic_cast<kf::MenuItem*>(item.get())) close = i;
    ASSERT_NE(close, nullptr);
    tap(close->getParent()->convertToWorldSpace(close->getPosition()));
    EXPECT_FALSE(d->aboutPanel);
    EXPECT_TRUE(start()->isRunning());
    EXPECT_FALSE(d->dimmer->isVisible());
}

// The close handlers as the ranking and About dialogs call them: each takes
// its panel (the ranking also the touch mask) away and the menu comes back.
TEST_F(StartMenu, TheCloseHandlersRemoveTheirPanelAndResumeTheMenu)
{
    writeReturningPlayer(2, 20240615);
    openStartMenu();
    advance(kButtonsIn + 0.1);
    DialogLayer* d = dialogs();

    start()->onExit();
    kf::Ref<kf::Node> ranking = kf::Node::create();
    d->addChild(ranking, 10);
    d->rankingPanel = ranking.get();
    d->getMask(9);
    ranking = nullptr;
    ASSERT_TRUE(d->maskMenu);
    start()->closeRanking(d);
    EXPECT_FALSE(d->rankingPanel);
    EXPECT_FALSE(d->maskMenu);
    EXPECT_TRUE(start()->isRunning());

    start()->onExit();
    kf::Ref<kf::Node> about = kf::Node::create();
    d->addChild(about);
    d->aboutPanel = about.get();
    about = nullptr;
    d->dimmer->setVisible(true);
    start()->closeAbout(nullptr);
    EXPECT_FALSE(d->aboutPanel);
    EXPECT_FALSE(d->dimmer->isVisible());
    EXPECT_TRUE(start()->isRunning());
    SceneFlow::setUpgradeScene([] { return taggedScene(77); });
    tap(kStartAt);
    EXPECT_TRUE(SceneFlow::changePending());
}

// A second visit in the same process reads no file: nothing would be found
// now, and the game state keeps what changed in memory.
TEST_F(StartMenu, ASecondVisitLoadsNothingAgainAndShowsNoCartoon)
{
    openStartMenu();
    ASSERT_TRUE(start()->cartoonMenu);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(stepUntil([&] { return cartoonTakesTaps(); }, 0.6));
        tap({400, 240});
    }
    advance(0.6);
    Data* data = Data::getInstance();
    data->coins = 12345;

    const auto empty = std::filesystem::path(dir_) / "no-assets";
    std::filesystem::create_directories(empty);
    kf::FileUtils::getInstance()->setSearchPaths({empty.string()});
    iniHelper::setConfigFileName((empty / "globalconfig.qel").string());
    clearLog();
    openStartMenu();
    EXPECT_FALSE(start()->cartoonMenu);
    EXPECT_NE(childShowing(start(), "logo.png"), nullptr);
    EXPECT_EQ(Data::getInstance(), data);
    EXPECT_EQ(data->coins, 12345);
    for (const std::string& line : logLines()) {
        EXPECT_EQ(line.find(".plist"), std::string::npos) << line;
        EXPECT_EQ(line.find(".ExportJson"), std::string::npos) << line;
        EXPECT_EQ(line.find("init "), std::string::npos) << line;
    }
}

// Off mutes music and effects through the volumes, on brings both back;
// the switch is not saved, so the next start of the game has it on again.
TEST_F(StartMenu, TheMusicSwitchSetsBothVolumesAndIsNotSaved)
{
    writeReturningPlayer(2, 20240615);
    openStartMenu();
    advance(3.1);
    auto* music = start()->musicButton.get();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(pictureOf(music->getNormalImage()), "kai.png");
    EXPECT_EQ(pictureOf(music->getSelectedImage()), "guan.png");
    EXPECT_EQ(music->getPosition(), Vec2(764, 444));
    const std::string record = Data::getInstance()->saveRecordText();
    std::filesystem::remove(savePath());

    kf::Audio* audio = kf::Audio::getInstance();
    // Music and effects at one volume, and the picture that says which.
    auto expectSwitch = [&](bool on) {
        EXPECT_EQ(Data::getInstance()->musicOn, on);
        EXPECT_EQ(audio->getMusicVolume(), on ? 1.0f : 0.0f);
        EXPECT_EQ(audio->getEffectsVolume(), on ? 1.0f : 0.0f);
        EXPECT_EQ(music->getNormalImage()->isVisible(), on);
        EXPECT_EQ(music->getSelectedImage()->isVisible(), !on);
    };
    tap(kMusicAt);
    expectSwitch(false);
    EXPECT_TRUE(audio->isMusicPlaying()) << "muted, not stopped";
    tap(kMusicAt);
    expectSwitch(true);

    tap(kMusicAt);
    EXPECT_FALSE(saved());
    EXPECT_EQ(Data::getInstance()->saveRecordText(), record);
    // The same run shows it off on the next visit ...
    openStartMenu();
    music = start()->musicButton.get();
    EXPECT_TRUE(music->getSelectedImage()->isVisible());
    EXPECT_FALSE(music->getNormalImage()->isVisible());
    // ... the next start of the game has it on.
    endScene();
    EXPECT_TRUE(reload()->musicOn);
}

TEST_F(StartMenu, TheVersionLabelShowsThePlatformsVersionName)
{
    struct Case {
        bool platform;
        const char* text;
    };
    for (const Case c : {Case{true, "Ver:2.5.1"}, Case{false, "Ver:"}}) {
        SCOPED_TRACE(c.text);
        if (!c.platform) Platform::install(nullptr);
        writeReturningPlayer(2, 20240615);
        openStartMenu();
        kf::Label* version = nullptr;
        for (auto& child : start()->getChildren())
            if (auto* l = dynamic_cast<kf::Label*>(child.get())) version = l;
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->getString(), c.text);
        EXPECT_EQ(version->getFontName(), "Marker Felt");
        EXPECT_EQ(version->getFontSize(), 20);
        EXPECT_EQ(version->getPosition(), Vec2(750, 30));
        EXPECT_EQ(version->getOpacity(), 255) << "shown at once";
        endScene();
        Data::resetForTests();
        iniHelper::resetForTests();
    }
}

// The back key goes to the platform side (the dialog layer's own handling is
// off); while a dialog is open the Start layer hears nothing.
TEST_F(StartMenu, TheBackKeyAsksThePlatformSideWhileNoDialogIsOpen)
{
    writeReturningPlayer(2, 20240615);
    openStartMenu();
    EXPECT_FALSE(dialogs()->isBackKeyEnabled());
    kf::Scene* here = getRunningScene();
    backKey();
    EXPECT_EQ(platform->backs, 1);
    advance(kButtonsIn + 0.1);
    tap(kRouletteAt);
    ASSERT_TRUE(dialogs()->roulettePanel);
    backKey();
    EXPECT_EQ(platform->backs, 1);
    start()->closeRoulette(nullptr);
    backKey();
    EXPECT_EQ(platform->backs, 2);
    step();
    EXPECT_EQ(getRunningScene(), here);

    Platform::install(nullptr);
    clearLog();
    backKey();
    EXPECT_EQ(logLines(), std::vector<std::string>{"the showMessage method is not exits"});
}

}  // namespace
