// Timers: nominal firing times, catching up, delay and repeat, changes from
// inside callbacks, pause and resume with the running state.
#include <gmock/gmock.h>

#include <functional>

#include "engine/actions/Actions.h"
#include "engine/core/Ticks.h"
#include "engine/scene/Scheduler.h"
#include "tests/support/Harness.h"

namespace kf {
namespace {

using test::kFrame;
using ::testing::ElementsAre;

// A node whose timers record when they fire (in frames) and with what dt.
class Ticker : public Node {
public:
    static Ref<Ticker> create() { return makeInit<Ticker>(); }
    // The call is recorded before the hook runs, and nothing follows the hook: a test may
    // unschedule this timer or drop the node from inside it, and the firing must still be counted.
    void tick(float dt)
    {
        dts.push_back(dt);
        frames.push_back(Director::getInstance()->getFrameCount());
        if (onTick) onTick();
    }
    void other(float)
    {
        otherCount++;
        otherFrames.push_back(Director::getInstance()->getFrameCount());
        if (onOther) onOther();
    }
    void update(float dt) override { updates.push_back(dt); }

    std::vector<float> dts;
    std::vector<unsigned long> frames;  // frame counter during the call (0-based frame index)
    int otherCount = 0;
    std::vector<unsigned long> otherFrames;
    std::vector<float> updates;
    std::function<void()> onTick, onOther;
};

class SchedulerTest : public test::SceneTest {
protected:
    // Starts a scene on the first call, so a ticker is on stage at once and its timers run. After
    // the return the scene holds the only reference: a test that removes the ticker and goes on
    // using it must take its own Ref first.
    Ticker* addTicker()
    {
        Ref<Ticker> t = Ticker::create();
        if (!getRunningScene()) runScene(Scene::create());
        getRunningScene()->addChild(t);
        return t.get();
    }
};

// expectedFires is the number of whole intervals in frames * frame seconds: 10 frames of 0.07 s
// make 0.7 s, which holds 14 intervals of 0.05 s.
struct CatchUpCase {
    float interval;
    float frame;
    int frames;
    size_t expectedFires;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the type
// it prints.
void PrintTo(const CatchUpCase& c, std::ostream* os)
{
    *os << "every " << c.interval << " s, " << c.frames << " frames of " << c.frame << " s";
}

class TimerCatchUp : public SchedulerTest, public ::testing::WithParamInterface<CatchUpCase> {};

// A callback gets its own interval as dt, not the frame length: one frame of 0.2 s with a 0.05 s
// timer gives four calls of 0.05. The count is asserted first because the loop proves nothing when
// no call was made.
TEST_P(TimerCatchUp, FiresOncePerElapsedIntervalWithTheNominalDt)
{
    const CatchUpCase c = GetParam();
    Ticker* t = addTicker();
    t->schedule(&Ticker::tick, c.interval);
    stepFrames(c.frames, c.frame);
    ASSERT_EQ(t->dts.size(), c.expectedFires);
    for (float dt : t->dts) EXPECT_FLOAT_EQ(dt, c.interval);
}

// Most cases end exactly on a due time, where a small rounding error in the summed time would lose
// the last firing: 60 frames at 0.1 s must give 10, not 9.
INSTANTIATE_TEST_SUITE_P(Frames, TimerCatchUp,
                         ::testing::Values(CatchUpCase{0.05f, 0.2f, 1, 4},  // a long frame fires 4 times
                                           CatchUpCase{0.05f, 0.2f, 3, 12},
                                           CatchUpCase{0.05f, kFrame, 3, 1},  // exactly on frame 3
                                           CatchUpCase{0.05f, kFrame, 2, 0},
                                           CatchUpCase{0.1f, kFrame, 60, 10},  // no drift over a second
                                           CatchUpCase{0.5f, kFrame, 600, 20},
                                           CatchUpCase{1.0f, 0.3f, 10, 3},       // 3.0 s: overshoot carried
                                           CatchUpCase{0.05f, 0.07f, 10, 14}));  // 0.7 s

// A timer that restarted from zero at each firing would hold only 0.05 s after the last two steps
// and stay at one call.
TEST_F(SchedulerTest, OvershootCarriesIntoTheNextPeriod)
{
    Ticker* t = addTicker();
    t->schedule(&Ticker::tick, 0.1f);
    step(0.15f);  // fires at 0.1, 0.05 carried
    EXPECT_EQ(t->dts.size(), 1u);
    step(0.04f);  // 0.09
    EXPECT_EQ(t->dts.size(), 1u);
    step(0.01f);  // 0.10: due
    EXPECT_EQ(t->dts.size(), 2u);
}

// The arguments after the interval are the repeats and the delay. The repeats come on top of the
// first firing, and the delay replaces the first interval instead of being added to it. Frame
// indices count from 0, so 1.0 s is the 60th frame, index 59, and each further 0.5 s adds 30.
TEST_F(SchedulerTest, DelayThenIntervalThenStopsAfterTheRepeats)
{
    Ticker* t = addTicker();
    // 1 + 2 fires: at 1.0 s, 1.5 s, 2.0 s.
    t->schedule(&Ticker::tick, 0.5f, 2, 1.0f);
    stepFrames(59);
    EXPECT_TRUE(t->frames.empty());
    stepFrames(1);  // 1.0 s
    EXPECT_THAT(t->frames, ElementsAre(59u));
    // Runs on to 3.0 s, so that an unwanted fourth firing at 2.5 s would show up as frame 149.
    advance(2.0);
    EXPECT_THAT(t->frames, ElementsAre(59u, 89u, 119u));
    EXPECT_FALSE(t->isScheduled(&Ticker::tick));
}

// The one-off reports its delay, 0.25 s, as dt, while the per-frame update reports the length of
// the frame.
TEST_F(SchedulerTest, OnceFiresOnceAndEveryFrameGetsTheFrameDt)
{
    Ticker* t = addTicker();
    t->scheduleOnce(&Ticker::tick, 0.25f);
    t->scheduleUpdate();
    advance(1.0);
    EXPECT_THAT(t->dts, ElementsAre(0.25f));
    EXPECT_EQ(t->updates.size(), 60u);
    EXPECT_FLOAT_EQ(t->updates.front(), kFrame);
}

TEST_F(SchedulerTest, RescheduleChangesOnlyTheInterval)
{
    Ticker* t = addTicker();
    t->schedule(&Ticker::tick, 1.0f);
    step(0.5f);
    t->schedule(&Ticker::tick, 0.6f);  // 0.5 already elapsed
    step(0.1f);
    EXPECT_EQ(t->dts.size(), 1u);
    EXPECT_EQ(Director::getInstance()->getScheduler()->timerCount(t), 1u);
}

// A target whose timers are far from due is passed over frame after frame;
// a timer added or changed then must still count from the moment of the
// change, and the waiting timer must keep its exact time.
struct QuietCase {
    const char* name;
    std::function<void(Ticker*)> change;  // made after frame 29 (0.5 s)
    std::vector<unsigned long> tickFrames;
    // Kept apart for a delayed every-frame timer, whose first call reports the delay and whose
    // later calls report the frame time.
    float firstDt, laterDt;
    // The 1.0 s timer set at the start is due in frame 59 unless the change itself shortens it.
    std::vector<unsigned long> otherFrames;
};

void PrintTo(const QuietCase& c, std::ostream* os)
{
    *os << c.name;
}

// Both ends are included: (35, 59, 6) gives 35, 41, 47, 53, 59. The stride must not be 0, or the
// loop would not end.
std::vector<unsigned long> everyFrame(unsigned long first, unsigned long last, unsigned long stride = 1)
{
    std::vector<unsigned long> v;
    for (unsigned long f = first; f <= last; f += stride) v.push_back(f);
    return v;
}

class ChangeOnAQuietTarget : public SchedulerTest, public ::testing::WithParamInterface<QuietCase> {};

// Frames 0 to 29 pass with nothing due, the change is made, then frames 30 to 59 follow. Time
// skipped before the change must not count for the new timer, yet must all count for the waiting
// one.
TEST_P(ChangeOnAQuietTarget, CountsFromTheChangeAndKeepsTheWaitingTimerExact)
{
    const QuietCase& c = GetParam();
    Ticker* t = addTicker();
    t->schedule(&Ticker::other, 1.0f);
    stepFrames(30);
    ASSERT_EQ(t->otherCount, 0);
    c.change(t);
    stepFrames(30);
    EXPECT_EQ(t->frames, c.tickFrames);
    EXPECT_EQ(t->otherFrames, c.otherFrames);
    ASSERT_FALSE(t->dts.empty());
    EXPECT_FLOAT_EQ(t->dts.front(), c.firstDt);
    for (size_t i = 1; i < t->dts.size(); ++i) EXPECT_FLOAT_EQ(t->dts[i], c.laterDt) << i;
}

// Expected frames are 29 plus the wait in frames: 0.1 s is 6 frames, so 35; 0.25 s is 15, so 44;
// 0.5 s is 30, so 59.
INSTANTIATE_TEST_SUITE_P(Changes, ChangeOnAQuietTarget,
                         ::testing::Values(QuietCase{"a new 0.1 s timer",
                                                     [](Ticker* t) { t->schedule(&Ticker::tick, 0.1f); },
                                                     everyFrame(35, 59, 6),
                                                     0.1f,
                                                     0.1f,
                                                     {59}},
                                           QuietCase{"a new every-frame timer",
                                                     [](Ticker* t) { t->schedule(&Ticker::tick, 0); },
                                                     everyFrame(30, 59),
                                                     kFrame,
                                                     kFrame,
                                                     {59}},
                                           QuietCase{"a new 0.25 s one-off",
                                                     [](Ticker* t) { t->scheduleOnce(&Ticker::tick, 0.25f); },
                                                     {44},
                                                     0.25f,
                                                     0.25f,
                                                     {59}},
                                           QuietCase{"a 0.1 s delay, then every frame",
                                                     [](Ticker* t) {
                                                         t->schedule(&Ticker::tick, 0, kRepeatForever, 0.1f);
                                                     },
                                                     everyFrame(35, 59),
                                                     0.1f,
                                                     kFrame,
                                                     {59}},
                                           QuietCase{"the waiting timer cut to 0.6 s (0.5 s already passed)",
                                                     [](Ticker* t) {
                                                         // 0.5 s has already counted, so 0.1 s is left and it
                                                         // fires in frame 35. Its next time, 1.2 s, lies
                                                         // beyond the run.
                                                         t->schedule(&Ticker::other, 0.6f);
                                                         t->schedule(&Ticker::tick, 0.5f);
                                                     },
                                                     {59},
                                                     0.5f,
                                                     0.5f,
                                                     {35}}));

TEST_F(SchedulerTest, TimersAddedFromACallbackToQuietTargetsBeforeAndAfterItInTheWalk)
{
    Ticker* before = addTicker();
    Ticker* caller = addTicker();
    Ticker* after = addTicker();
    before->schedule(&Ticker::other, 1.0f);
    caller->schedule(&Ticker::tick, 0.5f);
    after->schedule(&Ticker::other, 1.0f);
    bool added = false;
    caller->onTick = [&] {
        // The caller fires again in frame 59; the flag keeps the two timers a single addition.
        if (added) return;
        added = true;
        before->schedule(&Ticker::tick, 0.1f);  // already passed over this frame
        after->schedule(&Ticker::tick, 0.1f);   // not yet reached this frame
    };
    advance(1.0);
    EXPECT_THAT(caller->frames, ElementsAre(29u, 59u));
    // Scheduled in frame 29: 0.1 s is frames 30 to 35.
    EXPECT_THAT(before->frames, ElementsAre(35u, 41u, 47u, 53u, 59u));
    // The same frames as for the target already passed: the place in the walk makes no difference.
    // If the rest of frame 29 counted here, the first call would come in frame 34.
    EXPECT_THAT(after->frames, ElementsAre(35u, 41u, 47u, 53u, 59u));
    EXPECT_THAT(before->otherFrames, ElementsAre(59u));
    EXPECT_THAT(after->otherFrames, ElementsAre(59u));
}

// The catch-up has to notice after each call that the timer is gone, or the three remaining
// firings of the long frame would still be made. The second step shows that they are not merely
// postponed.
TEST_F(SchedulerTest, UnscheduleItselfStopsTheCatchUp)
{
    Ticker* t = addTicker();
    t->schedule(&Ticker::tick, 0.05f);
    t->onTick = [t] { t->unschedule(&Ticker::tick); };
    step(0.2f);  // would fire 4 times
    EXPECT_EQ(t->dts.size(), 1u);
    step(0.2f);
    EXPECT_EQ(t->dts.size(), 1u);
}

// Both timers fall due in the same frame and the one scheduled first runs first, so the other is
// removed when it is already due. Later ticks unschedule a timer that no longer exists, which has
// no effect.
TEST_F(SchedulerTest, UnscheduleALaterTimerFromAnEarlierOne)
{
    Ticker* t = addTicker();
    t->schedule(&Ticker::tick, 0.1f);
    t->schedule(&Ticker::other, 0.1f);
    t->onTick = [t] { t->unschedule(&Ticker::other); };
    advance(0.5);
    EXPECT_EQ(t->dts.size(), 5u);
    EXPECT_EQ(t->otherCount, 0);
}

// The callback empties the target that the walk is standing on. The walk must drop the second due
// timer and still reach b, which gets its 3 firings in 0.3 s.
TEST_F(SchedulerTest, UnscheduleAllFromInsideACallback)
{
    Ticker* a = addTicker();
    Ticker* b = addTicker();
    a->schedule(&Ticker::tick, 0.1f);
    a->schedule(&Ticker::other, 0.1f);
    a->scheduleUpdate();
    b->schedule(&Ticker::tick, 0.1f);
    a->onTick = [a] { a->unscheduleAllSelectors(); };
    advance(0.3);
    EXPECT_EQ(a->dts.size(), 1u);
    EXPECT_EQ(a->otherCount, 0);
    EXPECT_EQ(a->updates.size(), 6u);  // updates ran before the timers, then stopped
    EXPECT_EQ(b->dts.size(), 3u);
}

TEST_F(SchedulerTest, TimersScheduledDuringTheWalkWaitForTheNextFrame)
{
    Ticker* a = addTicker();
    Ticker* b = addTicker();
    a->schedule(&Ticker::tick, 0.1f);
    a->onTick = [a, b] {
        a->schedule(&Ticker::other, 0);  // every frame, but not this one
        b->schedule(&Ticker::other, 0);  // existing target, later in the walk
        a->onTick = nullptr;
    };
    // The tick falls in the last of these six frames, so a call made too early, in that same
    // frame, would be visible in the counts.
    advance(0.1);
    EXPECT_EQ(a->otherCount, 0);
    EXPECT_EQ(b->otherCount, 0);
    step();
    EXPECT_EQ(a->otherCount, 1);
    EXPECT_EQ(b->otherCount, 1);
}

// An action's callback runs in the frame's action walk, before the timers: a
// timer it schedules starts counting with the next frame, like one scheduled
// from a timer, so its delay is measured from the callback.
TEST_F(SchedulerTest, ATimerScheduledFromAnActionCallbackCountsFromTheNextFrame)
{
    Ticker* a = addTicker();
    // The callback starts one of each kind, a one-off, an every-frame timer and the update,
    // because all three must wait for the next frame.
    a->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create([a] {
                                      a->scheduleOnce(&Ticker::tick, 0.5f);
                                      a->schedule(&Ticker::other, 0);
                                      a->scheduleUpdate();
                                  })));
    advance(0.5);  // the callback ran in frame 29 (0-based)
    EXPECT_EQ(a->otherCount, 0);
    EXPECT_TRUE(a->updates.empty());
    advance(0.5);
    ASSERT_EQ(a->frames.size(), 1u);
    EXPECT_EQ(a->frames[0], 59u);  // 1.0 s: frame 59, not 58
    // Frames 30 to 59 make 30 calls; 31 would mean that the callback's own frame was counted.
    EXPECT_EQ(a->otherCount, 30);
    EXPECT_EQ(a->updates.size(), 30u);
}

// The node goes away with catch-up firings and a second timer still due. The walk must give those
// up and carry on: b still gets its four calls in the same 0.2 s frame.
TEST_F(SchedulerTest, ANodeMayRemoveAndDestroyItselfInItsTimer)
{
    Ticker* a = addTicker();
    Ticker* b = addTicker();
    WeakRef<Ticker> weakA(a);
    a->schedule(&Ticker::tick, 0.05f);
    a->schedule(&Ticker::other, 0.05f);
    b->schedule(&Ticker::tick, 0.05f);
    // The lambda is stored in the node, so it captures a plain pointer; a Ref would make the node
    // keep itself alive.
    a->onTick = [a] { a->removeFromParent(); };  // the scene held the only reference
    step(0.2f);
    EXPECT_FALSE(weakA);
    EXPECT_EQ(b->dts.size(), 4u);
    step(0.2f);
    EXPECT_EQ(b->dts.size(), 8u);
}

TEST_F(SchedulerTest, DestroyedNodesLeaveNoTimersBehind)
{
    Scheduler* s = Director::getInstance()->getScheduler();
    // Serves as a lookup key only and is not dereferenced once the node is gone.
    const Node* raw;
    {
        Ref<Ticker> t = Ticker::create();
        raw = t.get();
        t->schedule(&Ticker::tick, 0.1f);
        t->scheduleUpdate();
        // The update is not included in this count and is asked about separately below.
        EXPECT_EQ(s->timerCount(raw), 1u);
    }
    EXPECT_EQ(s->timerCount(raw), 0u);
    EXPECT_FALSE(s->isUpdateScheduled(raw));
    advance(1.0);  // would call into the freed node
}

// The time off stage counts for neither the timer nor the update: 0.4 s gives 24 updates and the
// next 2.0 s add none. The timer keeps its 0.4 s, so 0.1 s back on stage completes the 0.5 s.
TEST_F(SchedulerTest, LeavingTheStagePausesAndEnteringResumesWithTheElapsedTime)
{
    Ticker* t = addTicker();
    // Without this reference the removal would destroy the node, and there would be nothing to put
    // back.
    Ref<Ticker> keep(t);
    t->schedule(&Ticker::tick, 0.5f);
    t->scheduleUpdate();
    advance(0.4);
    t->removeFromParent(false);  // no cleanup: paused, not dropped
    EXPECT_FALSE(t->isRunning());
    advance(2.0);
    EXPECT_TRUE(t->dts.empty());
    EXPECT_EQ(t->updates.size(), 24u);
    getRunningScene()->addChild(keep);
    advance(0.1);  // 0.4 + 0.1
    EXPECT_EQ(t->dts.size(), 1u);
}

// The default removal cleans up and drops the timers, so putting the same node back on stage does
// not revive them.
TEST_F(SchedulerTest, RemovalWithCleanupStopsTimersForGood)
{
    Ticker* t = addTicker();
    Ref<Ticker> keep(t);
    t->schedule(&Ticker::tick, 0.1f);
    t->removeFromParent();
    getRunningScene()->addChild(keep);
    advance(1.0);
    EXPECT_TRUE(t->dts.empty());
}

// The second spent waiting is not made up later: 0.1 s on stage gives one call, not a burst of
// eleven.
TEST_F(SchedulerTest, TimersOfANodeNotYetOnStageWaitForIt)
{
    Ref<Ticker> t = Ticker::create();
    t->schedule(&Ticker::tick, 0.1f);
    advance(1.0);
    EXPECT_TRUE(t->dts.empty());
    runNode(t);
    advance(0.1);
    EXPECT_EQ(t->dts.size(), 1u);
}

TEST_F(SchedulerTest, ReusedEntriesStartClean)
{
    // Entries of paused, finished and updating targets are recycled; a new
    // target must not inherit their state.
    for (int round = 0; round < 3; ++round) {
        Ref<Ticker> offStage = Ticker::create();
        offStage->schedule(&Ticker::other, 0.05f);  // paused: not on stage
        offStage->scheduleUpdate();
        Ticker* once = addTicker();
        // Due after one frame, so the next step finishes this timer and leaves an entry with
        // nothing to run.
        once->scheduleOnce(&Ticker::tick, kFrame);
        step();
        offStage = nullptr;
        once->removeFromParent();
        step();  // both entries free now
        Ticker* fresh = addTicker();
        fresh->schedule(&Ticker::tick, 0.05f);
        // Takes an entry as well, so that both recycled ones are in use, one running and one
        // paused.
        Ref<Ticker> laterOffStage = Ticker::create();
        laterOffStage->schedule(&Ticker::other, 0.05f);
        advance(0.1);
        // An inherited pause would give 0 here; the checks below would catch an old timer or an
        // old update carried over.
        EXPECT_EQ(fresh->dts.size(), 2u);
        EXPECT_EQ(fresh->otherCount, 0);
        EXPECT_TRUE(fresh->updates.empty());
        EXPECT_EQ(laterOffStage->otherCount, 0);
        fresh->removeFromParent();
    }
}

TEST_F(SchedulerTest, TimersOnClassesWhereNodeIsNotTheFirstBase)
{
    struct Other {
        virtual ~Other() = default;
        int pad = 7;
    };
    // Other comes first and has data, so the Node part does not start at the address of the
    // object. A call made through a Node pointer must shift it back to Mixed, or pad and hits
    // would be read from the wrong place. Three firings that each add 7 give 21.
    struct Mixed : Other, Node {
        void tick(float) { hits += pad; }
        int hits = 0;
    };
    Ref<Mixed> m = makeInit<Mixed>();
    runNode(m);
    m->schedule(&Mixed::tick, 0.1f);
    advance(0.3);
    EXPECT_EQ(m->hits, 21);
}

}  // namespace
}  // namespace kf
