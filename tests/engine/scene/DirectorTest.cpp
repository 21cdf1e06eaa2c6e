// The director: deferred scene replacement, the frame order, pause, work
// posted from other threads, and the show-all design resolution.
#include <gmock/gmock.h>

#include <thread>

#include "engine/actions/Actions.h"
#include "engine/core/Clock.h"
#include "tests/support/Harness.h"

namespace kf {
namespace {

using ::testing::ElementsAre;

// Checks how the director swaps scenes, orders the work of a frame, pauses, takes posted work and
// fits the design area to a screen. Recorder scenes write their enter, exit, cleanup and timer
// calls as strings, and LogRenderer adds the drawing step to the same vector, so one list shows
// the order across all of them. The fixture owns that vector and lends out its address, so a
// Recorder needs log_ set before it enters a scene. Requests such as replaceScene and post only
// queue something; the harness calls that run frames make it happen.
class Recorder : public Scene {
public:
    static Ref<Recorder> create(std::string name, std::vector<std::string>* log)
    {
        Ref<Recorder> s = makeInit<Recorder>();
        s->setName(std::move(name));
        s->log_ = log;
        return s;
    }
    void onEnter() override
    {
        log_->push_back("enter " + getName());
        Scene::onEnter();
    }
    void onExit() override
    {
        log_->push_back("exit " + getName());
        Scene::onExit();
    }
    void cleanup() override
    {
        log_->push_back("cleanup " + getName());
        Scene::cleanup();
    }
    void timer(float) { log_->push_back("timer " + getName()); }
    std::vector<std::string>* log_ = nullptr;
};

class LogRenderer : public SceneRenderer {
public:
    explicit LogRenderer(std::vector<std::string>* log) : log_(log) {}
    // Draws nothing and only notes that the drawing step was reached, and for which scene.
    void render(Scene* scene) override { log_->push_back("render " + scene->getName()); }
    std::vector<std::string>* log_;
};

class DirectorTest : public test::SceneTest {
protected:
    Director* d = Director::getInstance();
    std::vector<std::string> log;
};

TEST_F(DirectorTest, ReplaceSceneTakesEffectAtTheStartOfTheNextFrame)
{
    Ref<Recorder> splash = Recorder::create("splash", &log);
    runScene(splash);
    splash->scheduleOnce(&Recorder::timer, 3.0f);
    // Two of the timer's three seconds pass here. The five seconds run later would cover the last
    // one easily, so a splash still being updated would leave a "timer splash" line.
    advance(2.0);
    Ref<Recorder> menu = Recorder::create("menu", &log);
    d->replaceScene(menu);
    EXPECT_EQ(d->getRunningScene(), splash.get());  // still the splash this frame
    advance(5.0);
    EXPECT_EQ(d->getRunningScene(), menu.get());
    // The splash's timer never fires: it left (and was cleaned up) first.
    EXPECT_THAT(log, ElementsAre("enter splash", "exit splash", "cleanup splash", "enter menu"));
}

TEST_F(DirectorTest, OnlyTheLastReplacementOfAFrameIsEntered)
{
    runScene(Recorder::create("a", &log));
    d->replaceScene(Recorder::create("b", &log));
    // Overwrites the pending request for b, which therefore leaves no line in the log at all, not
    // even a cleanup.
    d->replaceScene(Recorder::create("c", &log));
    step();
    EXPECT_EQ(d->getRunningScene()->getName(), "c");
    EXPECT_THAT(log, ElementsAre("enter a", "exit a", "cleanup a", "enter c"));
}

TEST_F(DirectorTest, TheHarnessStepsUntilAConditionOrGivesUp)
{
    Ref<Recorder> s = Recorder::create("s", &log);
    runScene(s);
    s->scheduleOnce(&Recorder::timer, 0.5f);
    // The two lines are "enter s" and "timer s". Half a second at 60 frames a second is 30 frames;
    // the 0.1 s wait that gives up below adds 6, making 36.
    EXPECT_TRUE(stepUntil([this] { return log.size() == 2; }, 1.0));
    EXPECT_EQ(d->getFrameCount(), 30u);
    EXPECT_FALSE(stepUntil([] { return false; }, 0.1));
    EXPECT_EQ(d->getFrameCount(), 36u);
}

TEST_F(DirectorTest, TheHarnessSwitchesScenesWithoutSteppingTime)
{
    runScene(Recorder::create("a", &log));
    // The second runScene swaps at once, with the same exit, cleanup and enter order as a swap
    // made by a frame, yet the frame count stays at 0.
    runScene(Recorder::create("b", &log));
    EXPECT_EQ(d->getRunningScene()->getName(), "b");
    EXPECT_EQ(d->getFrameCount(), 0u);
    EXPECT_THAT(log, ElementsAre("enter a", "exit a", "cleanup a", "enter b"));
}

TEST_F(DirectorTest, AReplacementAskedForWhileEnteringWaitsForTheFrameAfter)
{
    // Asks for another scene from inside its own onEnter, that is, while the director is still in
    // the middle of a swap. With next left null it acts as a plain Recorder.
    struct Chain : Recorder {
        Ref<Scene> next;
        void onEnter() override
        {
            Recorder::onEnter();
            if (next) Director::getInstance()->replaceScene(next);
        }
    };
    runScene(Recorder::create("a", &log));
    // Recorder::create would build a Recorder, not a Chain, so the name and the log are set by
    // hand.
    Ref<Chain> b = makeInit<Chain>();
    b->setName("b");
    b->log_ = &log;
    b->next = Recorder::create("c", &log);
    d->replaceScene(b);
    step();
    EXPECT_EQ(d->getRunningScene(), b.get());
    step();
    EXPECT_EQ(d->getRunningScene()->getName(), "c");
    EXPECT_THAT(log,
                ElementsAre("enter a", "exit a", "cleanup a", "enter b", "exit b", "cleanup b", "enter c"));
}

TEST_F(DirectorTest, FrameOrderIsSceneSwapActionsTimersPostedThenDrawing)
{
    Ref<Recorder> a = Recorder::create("a", &log);
    runScene(a);
    Ref<Recorder> b = Recorder::create("b", &log);
    // The action and the timer are attached before b is running; both still run in the very frame
    // that enters b.
    b->runAction(CallFunc::create([this] { log.push_back("action"); }));
    b->schedule(&Recorder::timer, 0);
    LogRenderer renderer(&log);
    d->setRenderer(&renderer);
    d->replaceScene(b);
    d->post([this] { log.push_back("posted"); });
    // Drops "enter a", so that the list holds just what the single step does.
    log.clear();
    step();
    EXPECT_THAT(log,
                ElementsAre("exit a", "cleanup a", "enter b", "action", "timer b", "posted", "render b"));
    // The renderer is a local of this test, so the director must not keep its address after the
    // test returns.
    d->setRenderer(nullptr);
}

TEST_F(DirectorTest, PausedFramesRunNoTimersOrActionsButStillDeliverPostedWork)
{
    Ref<Recorder> s = Recorder::create("s", &log);
    runScene(s);
    s->schedule(&Recorder::timer, 0.1f);
    s->runAction(MoveBy::create(1.0f, {100, 0}));
    d->pause();
    d->post([this] { log.push_back("posted"); });
    // Unpaused, one second would fire the 0.1 s timer several times and finish the move at x =
    // 100.
    advance(1.0);
    EXPECT_EQ(s->getPositionX(), 0);
    EXPECT_THAT(log, ElementsAre("enter s", "posted"));
    EXPECT_EQ(d->getTotalTime(), 0.0);
    d->resume();
    advance(0.1);
    EXPECT_EQ(log.back(), "timer s");
}

TEST_F(DirectorTest, TheWallClockFollowsTheFramesOnlyWhenAsked)
{
    // The harness fixes the clock; by default frames leave it alone.
    const int64_t start = WallClock::nowMillis();
    advance(2.0);
    EXPECT_EQ(WallClock::nowMillis(), start);

    // Followed: 1/60 s frames add up to whole seconds without drift, and
    // what runs in a frame already sees the frame's time.
    d->setWallClockFollowsFrames(true);
    Ref<Recorder> s = Recorder::create("s", &log);
    runScene(s);
    std::vector<int64_t> seen;
    // The callback reads the clock from within a frame. Getting exactly 1000, 2000 and 3000 shows
    // that the clock is moved on before the actions run.
    s->runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(1), CallFunc::create([&] { seen.push_back(WallClock::nowMillis() - start); }))));
    advance(3.0);
    EXPECT_EQ(WallClock::now(), start / 1000 + 3);
    EXPECT_EQ(seen, (std::vector<int64_t>{1000, 2000, 3000}));
    d->stepFrame();
    // 3000 ms plus 16.67 ms is 3016.67, which is cut down to 3016, not rounded up.
    EXPECT_EQ(WallClock::nowMillis() - start, 3016);  // 3 s and one frame, whole milliseconds

    d->reset();
    EXPECT_FALSE(d->wallClockFollowsFrames());
}

TEST_F(DirectorTest, PostIsSafeFromOtherThreadsAndWorkPostedWhileDrainingWaits)
{
    int count = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, &count] {
            // The counter can be a plain int because these threads only queue the work; the
            // increments run later, inside step() on the test's thread. 4 threads times 250 posts
            // gives 1000.
            for (int i = 0; i < 250; ++i) d->post([&count] { ++count; });
        });
    for (auto& t : threads) t.join();
    int nested = 0;
    // The inner post happens while the queue is being drained. It is left for the next frame, so
    // nested is 0 after one step and 1 after two.
    d->post([this, &nested] { d->post([&nested] { ++nested; }); });
    step();
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(nested, 0);
    step();
    EXPECT_EQ(nested, 1);
}

// A screen size with the scale and the top-left bar offset expected for it, the offset being in
// screen units.
struct ViewportCase {
    Size frame;
    float scale;
    Vec2 offset;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show a case as, say,
// 1920x1080.
void PrintTo(const ViewportCase& c, std::ostream* os)
{
    *os << c.frame.width << "x" << c.frame.height;
}

class ShowAll : public DirectorTest, public ::testing::WithParamInterface<ViewportCase> {};

TEST_P(ShowAll, UniformScaleWithLetterboxBarsAndScreenToDesign)
{
    const ViewportCase c = GetParam();
    d->setDesignResolutionSize({800, 480});
    d->setFrameSize(c.frame);
    EXPECT_FLOAT_EQ(d->getContentScale(), c.scale);
    EXPECT_FLOAT_EQ(d->getViewportOffset().x, c.offset.x);
    EXPECT_FLOAT_EQ(d->getViewportOffset().y, c.offset.y);
    EXPECT_EQ(d->getVisibleSize(), Size(800, 480));
    // The top-left corner of the design area on screen is design (0, 480),
    // the bottom-right one is (800, 0).
    const Vec2 tl = d->convertScreenToDesign(c.offset);
    // The far corner is the offset plus the scaled design size: for 1024x768 that is (1024, 76.8 +
    // 614.4 = 691.2). Screen y grows downwards and design y upwards, so it maps to y = 0.
    const Vec2 br = d->convertScreenToDesign(c.offset + Vec2(800 * c.scale, 480 * c.scale));
    EXPECT_NEAR(tl.x, 0, 1e-3);
    EXPECT_NEAR(tl.y, 480, 1e-3);
    EXPECT_NEAR(br.x, 800, 1e-3);
    EXPECT_NEAR(br.y, 0, 1e-3);
}

// The scale is the smaller of width / 800 and height / 480, and the offset is half of what is left
// over. For 1920x1080 that is min(2.4, 2.25) = 2.25; 800 * 2.25 = 1800, which leaves 120, or 60 on
// each side.
INSTANTIATE_TEST_SUITE_P(
    Screens, ShowAll,
    ::testing::Values(ViewportCase{{800, 480}, 1, {0, 0}}, ViewportCase{{1600, 960}, 2, {0, 0}},
                      ViewportCase{{1920, 1080}, 2.25f, {60, 0}},    // bars left and right
                      ViewportCase{{1024, 768}, 1.28f, {0, 76.8f}},  // bars top and bottom
                      ViewportCase{{400, 480}, 0.5f, {0, 120}}));

TEST_F(DirectorTest, ResetDropsTheSceneAndItsServices)
{
    Ref<Recorder> s = Recorder::create("s", &log);
    runScene(s);
    s->schedule(&Recorder::timer, 0.1f);
    // Differs from the default, so that the return to 1/60 after the reset can be seen.
    d->setAnimationInterval(0.5f);
    d->reset();
    EXPECT_EQ(d->getRunningScene(), nullptr);
    EXPECT_FALSE(s->isRunning());
    EXPECT_FLOAT_EQ(d->getAnimationInterval(), 1.0f / 60);
    // A frame must also get by with no running scene.
    d->stepFrame();
    EXPECT_THAT(log, ElementsAre("enter s", "exit s", "cleanup s"));
}

}  // namespace
}  // namespace kf
