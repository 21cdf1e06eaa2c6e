// The application's start: the launch settings, the splash and its two ways
// out to the Start menu, and the background/foreground reaction.
#include <filesystem>

#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Menu.h"
#include "game/app/AppDelegate.h"
#include "game/app/Logo.h"
#include "game/app/SceneFlow.h"
#include "tests/support/Harness.h"

namespace {

constexpr int kStartTag = 77;

class Splash : public kf::test::SceneTest {
protected:
    void SetUp() override
    {
        kf::FileUtils* files = kf::FileUtils::getInstance();
        savedPaths_ = files->getSearchPaths();
        files->setSearchPaths({KF_GENERATED_ASSETS, KF_SOURCE_ASSETS});
        kf::TextureCache::getInstance()->removeTexture("splashLogo.png");
        kf::Audio::getInstance()->reset();
        SceneFlow::setStartScene([this] {
            ++startBuilds;
            kf::Ref<kf::Scene> s = kf::Scene::create();
            s->setTag(kStartTag);
            return s;
        });
    }
    void TearDown() override
    {
        SceneFlow::setStartScene(nullptr);
        kf::Audio::getInstance()->reset();
        kf::TextureCache::getInstance()->removeTexture("splashLogo.png");
        kf::FileUtils::getInstance()->setSearchPaths(savedPaths_);
        SceneTest::TearDown();
    }
    bool onStart() const { return getRunningScene() && getRunningScene()->getTag() == kStartTag; }
    // The Logo layer of the running scene, or null.
    Logo* logo() const
    {
        if (!getRunningScene()) return nullptr;
        for (auto& child : getRunningScene()->getChildren())
            if (auto* l = dynamic_cast<Logo*>(child.get())) return l;
        return nullptr;
    }
    template <class T>
    static T* childOf(kf::Node* parent)
    {
        for (auto& child : parent->getChildren())
            if (auto* t = dynamic_cast<T*>(child.get())) return t;
        return nullptr;
    }

    int startBuilds = 0;
    std::vector<std::string> savedPaths_;
};

TEST_F(Splash, ShowsTheLogoCentredOnWhiteWithATapCatcherOverTheWindow)
{
    runScene(Logo::scene());
    Logo* layer = logo();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->visibleSize, kf::Size(800, 480));

    auto* white = childOf<kf::LayerColor>(layer);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->getColor(), (kf::Color3B{255, 255, 255}));
    EXPECT_EQ(white->getOpacity(), 255);
    EXPECT_EQ(white->getContentSize(), kf::Size(800, 480));

    auto* picture = childOf<kf::Sprite>(layer);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->getTexture(), nullptr);
    EXPECT_EQ(picture->getTexture()->getName(), "splashLogo.png");
    EXPECT_FALSE(picture->getTexture()->isPlaceholder());
    EXPECT_EQ(picture->getPosition(), kf::Vec2(400, 240));
    EXPECT_EQ(picture->getZOrder(), 1);

    auto* menu = childOf<kf::Menu>(layer);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getPosition(), kf::Vec2(0, 0));
    EXPECT_EQ(menu->getZOrder(), 0);
    ASSERT_EQ(menu->getChildrenCount(), 1u);
    kf::Node* item = menu->getChildren()[0].get();
    EXPECT_EQ(item->getContentSize(), kf::Size(800, 480));
    EXPECT_EQ(item->getPosition(), kf::Vec2(400, 240));
}

// A tap anywhere, even in a corner, leaves at once; the delay that would have
// run out later never builds a second Start menu.
TEST_F(Splash, ATapBeforeThreeSecondsGoesAtOnceAndOnlyOnce)
{
    runScene(Logo::scene());
    advance(1.0);
    tap({3, 477});
    EXPECT_EQ(startBuilds, 1);
    step();
    EXPECT_TRUE(onStart());
    advance(5.0);
    EXPECT_EQ(startBuilds, 1);
    EXPECT_TRUE(onStart());
    EXPECT_FALSE(logContains("a new screen is already on its way"));
}

// At 60 frames a second the Start menu is built in frame 180; in frames of
// 0.01 s, in frame 300.
TEST_F(Splash, WithoutATapItGoesAtThreeSecondsNotAFrameEarly)
{
    struct Case {
        float dt;
        int frames;
    };
    for (const Case c : {Case{kf::test::kFrame, 180}, Case{0.01f, 300}}) {
        SCOPED_TRACE(c.frames);
        startBuilds = 0;
        runScene(Logo::scene());
        stepFrames(c.frames - 1, c.dt);
        EXPECT_EQ(startBuilds, 0);
        EXPECT_NE(logo(), nullptr);
        step(c.dt);
        EXPECT_EQ(startBuilds, 1);
        step(c.dt);
        EXPECT_TRUE(onStart());
        advance(3.0);
        EXPECT_EQ(startBuilds, 1);
    }
}

// The asset set lacks the logo: the placeholder shows and both ways out work.
TEST_F(Splash, AMissingLogoStillMovesOn)
{
    const auto empty = std::filesystem::temp_directory_path() / "keepfire-splash-no-assets";
    std::filesystem::create_directories(empty);
    kf::FileUtils::getInstance()->setSearchPaths({empty.string()});
    for (bool tapped : {false, true}) {
        SCOPED_TRACE(tapped ? "tap" : "delay");
        startBuilds = 0;
        runScene(Logo::scene());
        ASSERT_NE(logo(), nullptr);
        auto* picture = childOf<kf::Sprite>(logo());
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->getTexture() && picture->getTexture()->isPlaceholder());
        if (tapped)
            tap({400, 240});
        else
            advance(3.0);
        EXPECT_EQ(startBuilds, 1);
        step();
        EXPECT_TRUE(onStart());
    }
}

// A Start menu that cannot be built: both ways out log and the splash stays.
TEST_F(Splash, AStartMenuThatCannotBeBuiltKeepsTheSplash)
{
    SceneFlow::setStartScene([] { return kf::Ref<kf::Scene>(); });
    runScene(Logo::scene());
    kf::Scene* splash = getRunningScene();
    tap({400, 240});
    EXPECT_EQ(logCount("the start menu could not be built"), 1u);
    advance(3.5);
    EXPECT_EQ(logCount("the start menu could not be built"), 2u);
    EXPECT_EQ(getRunningScene(), splash);
    EXPECT_NE(logo(), nullptr);
}

TEST_F(Splash, LaunchSetsTheDisplayAndRunsTheSplash)
{
    kf::Director* director = kf::Director::getInstance();
    director->setDesignResolutionSize(kf::Size(1024, 768));
    director->setAnimationInterval(1.0f / 30);
    director->setFrameSize(kf::Size(1600, 1200));  // 4:3, wider bars top and bottom

    EXPECT_TRUE(AppDelegate::getInstance()->applicationDidFinishLaunching());
    EXPECT_EQ(director->getWinSize(), kf::Size(800, 480));
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    // Show all: the whole 800 x 480 area scaled by 2, centred between bars.
    EXPECT_FLOAT_EQ(director->getContentScale(), 2.0f);
    EXPECT_EQ(director->getViewportOffset(), kf::Vec2(0, 120));
    ASSERT_NE(logo(), nullptr);
    EXPECT_EQ(logo()->visibleSize, kf::Size(800, 480));
    advance(3.0);
    step();
    EXPECT_TRUE(onStart());
}

// In the background the loop stands still (the splash's delay with it) and
// the music pauses; back in the foreground both go on where they were.
TEST_F(Splash, BackgroundStopsTheLoopAndTheMusicForegroundRestartsThem)
{
    AppDelegate* app = AppDelegate::getInstance();
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    kf::Audio* audio = kf::Audio::getInstance();
    audio->playMusic("soundnew/main1.mp3");
    ASSERT_TRUE(audio->isMusicPlaying());
    advance(2.0);

    app->applicationDidEnterBackground();
    EXPECT_TRUE(kf::Director::getInstance()->isPaused());
    EXPECT_TRUE(audio->isMusicPaused());
    EXPECT_FALSE(audio->isMusicPlaying());
    advance(10.0);
    EXPECT_EQ(startBuilds, 0);
    EXPECT_NE(logo(), nullptr);

    app->applicationWillEnterForeground();
    EXPECT_FALSE(kf::Director::getInstance()->isPaused());
    EXPECT_TRUE(audio->isMusicPlaying());
    EXPECT_EQ(audio->getCurrentMusic(), "soundnew/main1.mp3");
    stepFrames(59);
    EXPECT_EQ(startBuilds, 0);
    step();  // 3.0 s of running time
    EXPECT_EQ(startBuilds, 1);
}

}  // namespace
