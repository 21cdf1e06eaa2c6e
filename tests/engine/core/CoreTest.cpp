// Objects and handles, callbacks, notifications, clocks and the log.
// GCC 12 at -O2 cannot see that a handle still holds the object it warns
// about in the ownership tests below (a false -Wuse-after-free).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Notifications.h"
#include "engine/core/Object.h"
#include "engine/core/Ticks.h"
#include "tests/support/Harness.h"

namespace kf {
namespace {

using ::testing::ElementsAre;

static_assert(!std::is_copy_constructible_v<Object>);
// A temporary handle does not hand out a raw pointer (it would dangle).
static_assert(!std::is_convertible_v<Ref<Object>&&, Object*>);
static_assert(std::is_convertible_v<Ref<Object>&, Object*>);

struct Counted : Object {
    explicit Counted(int* alive = nullptr) : alive_(alive)
    {
        if (alive_) ++*alive_;
    }
    ~Counted() override
    {
        if (alive_) --*alive_;
    }
    bool init(bool ok) { return ok; }
    void hit() { ++hits; }
    void hitWith(Object* payload) { payloads.push_back(payload); }
    int hits = 0;
    std::vector<Object*> payloads;
    std::function<void()> during;
    void callDuring()
    {
        if (during) during();
    }
    int* alive_ = nullptr;
};

TEST(ObjectTest, RefsShareOwnershipAndTheLastOneDestroys)
{
    int alive = 0;
    Ref<Counted> a = adoptRef(new Counted(&alive));
    EXPECT_EQ(a->refCount(), 1u);
    {
        Ref<Counted> b = a;
        Ref<Object> base = b;  // converts to a base handle
        EXPECT_EQ(a->refCount(), 3u);
        Ref<Counted> moved = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(a->refCount(), 3u);
    }
    EXPECT_EQ(a->refCount(), 1u);
    a = nullptr;
    EXPECT_EQ(alive, 0);
}

TEST(ObjectTest, TwoStepCreationYieldsNullWhenInitFails)
{
    EXPECT_TRUE(makeInit<Counted>(true));
    EXPECT_FALSE(makeInit<Counted>(false));  // and nothing leaks (ASan checks)
}

TEST(ObjectTest, WeakRefsReadNullOnceTheObjectIsGone)
{
    Ref<Counted> a = adoptRef(new Counted());
    WeakRef<Counted> w(a.get());
    WeakRef<Counted> copy = w;
    EXPECT_EQ(w.get(), a.get());
    a = nullptr;
    EXPECT_FALSE(w);
    EXPECT_EQ(copy.get(), nullptr);
    copy = w;  // reassigning a dead weak ref is fine
    EXPECT_TRUE(copy.expired());
}

TEST(ObjectTest, RefVectorHoldsAndReleasesItsElements)
{
    int alive = 0;
    RefVector<Counted> v;
    for (int i = 0; i < 3; ++i) v.pushBack(adoptRef(new Counted(&alive)));
    EXPECT_EQ(alive, 3);
    Counted* middle = v[1];
    EXPECT_TRUE(v.contains(middle));
    EXPECT_TRUE(v.erase(middle));
    EXPECT_EQ(alive, 2);
    // A snapshot keeps the elements alive while the list itself changes.
    auto snap = v.snapshot();
    v.clear();
    EXPECT_EQ(alive, 2);
    snap.clear();
    EXPECT_EQ(alive, 0);
}

TEST(CallbackTest, DoesNothingOnceItsTargetIsGone)
{
    Ref<Counted> c = adoptRef(new Counted());
    Callback<> cb(c.get(), &Counted::hit);
    EXPECT_TRUE(cb.valid());
    cb();
    EXPECT_EQ(c->hits, 1);
    c = nullptr;
    EXPECT_FALSE(cb.valid());
    cb();  // no call into freed memory
    Callback<> empty;
    EXPECT_FALSE(empty);
    empty();
}

TEST(CallbackTest, TheTargetLivesUntilTheCallReturns)
{
    int alive = 0;
    Ref<Counted> c = adoptRef(new Counted(&alive));
    Counted* raw = c.get();
    raw->during = [&c, raw] {
        c = nullptr;     // drops the last outside reference mid-call
        raw->hits = 42;  // still valid
    };
    Callback<> cb(raw, &Counted::callDuring);
    cb();
    EXPECT_EQ(alive, 0);
}

TEST(NotificationsTest, PostsReachLiveObserversOfTheNameInOrder)
{
    test::Stage stage;
    auto* nc = NotificationCenter::getInstance();
    Ref<Counted> a = adoptRef(new Counted()), b = adoptRef(new Counted()), other = adoptRef(new Counted());
    Ref<Counted> payload = adoptRef(new Counted());
    nc->addObserver(a, Callback<Object*>(a.get(), &Counted::hitWith), "event_come_to_foreground");
    nc->addObserver(b, Callback<Object*>(b.get(), &Counted::hitWith), "event_come_to_foreground");
    nc->addObserver(b, Callback<Object*>(b.get(), &Counted::hitWith),
                    "event_come_to_foreground");  // once only
    nc->addObserver(other, Callback<Object*>(other.get(), &Counted::hitWith), "other");
    nc->postNotification("event_come_to_foreground", payload);
    EXPECT_THAT(a->payloads, ElementsAre(payload.get()));
    EXPECT_THAT(b->payloads, ElementsAre(payload.get()));
    EXPECT_TRUE(other->payloads.empty());

    nc->removeObserver(a, "event_come_to_foreground");
    b = nullptr;  // gone without removing itself
    nc->postNotification("event_come_to_foreground");
    EXPECT_EQ(a->payloads.size(), 1u);
    EXPECT_FALSE(nc->hasObserver(a, "event_come_to_foreground"));
}

TEST(NotificationsTest, ObserversMayChangeTheListDuringAPost)
{
    test::Stage stage;
    auto* nc = NotificationCenter::getInstance();
    Ref<Counted> a = adoptRef(new Counted()), b = adoptRef(new Counted()), late = adoptRef(new Counted());
    a->during = [&] {
        nc->removeObserver(b, "n");  // later one: skipped now
        nc->addObserver(late, Callback<Object*>(late.get(), &Counted::hitWith), "n");  // next post
        nc->removeAllObservers(a);                                                     // itself
    };
    struct Forward : Object {
        Counted* c;
        void on(Object*) { c->callDuring(); }
    };
    Ref<Forward> fa = adoptRef(new Forward());
    fa->c = a.get();
    nc->addObserver(a, Callback<Object*>(fa.get(), &Forward::on), "n");
    nc->addObserver(b, Callback<Object*>(b.get(), &Counted::hitWith), "n");
    nc->postNotification("n");
    EXPECT_TRUE(b->payloads.empty());
    EXPECT_TRUE(late->payloads.empty());
    a->during = nullptr;
    nc->postNotification("n");
    EXPECT_EQ(late->payloads.size(), 1u);
    EXPECT_TRUE(b->payloads.empty());
}

TEST(ClockTest, WallClockIsSettableAndFormatsLocalDates)
{
    test::Stage stage;  // fixes the clock
    EXPECT_EQ(WallClock::now(), test::kDefaultWallClock);
    stage.setLocalTime(2024, 2, 29, 23, 59, 58);
    EXPECT_EQ(WallClock::format("%Y%m%d"), "20240229");
    EXPECT_EQ(WallClock::format("%Y%m%d%H%M%S"), "20240229235958");
    WallClock::advance(2.5);
    EXPECT_EQ(WallClock::format("%Y%m%d%H%M%S"), "20240301000000");
    const int64_t ms = WallClock::nowMillis();
    WallClock::advance(0.25);
    EXPECT_EQ(WallClock::nowMillis() - ms, 250);
    // Frame-sized steps keep their fractions of a millisecond: a minute of
    // 1/60 s frames is a minute.
    const int64_t start = WallClock::nowMillis();
    for (int i = 0; i < 3600; ++i) WallClock::advance(1.0 / 60);
    EXPECT_EQ(WallClock::nowMillis() - start, 60000);
}

TEST(ClockTest, SteadyMillisFollowsAFixedClockAndNeverGoesBack)
{
    {
        test::Stage stage;  // fixes the clock
        const int64_t t0 = WallClock::steadyMillis();
        WallClock::advance(0.01);
        EXPECT_EQ(WallClock::steadyMillis() - t0, 10);
    }
    int64_t previous = WallClock::steadyMillis();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = WallClock::steadyMillis();
        EXPECT_GE(now, previous);
        previous = now;
    }
}

// The game reseeds srand48 from the clock's seconds; a run seed moves that
// origin, so runs that start at different times draw the same numbers at the
// same point of their run.
TEST(ClockTest, RunSeedMakesReseedsIndependentOfTheStartTime)
{
    test::Stage stage;
    EXPECT_EQ(WallClock::seed(), long(test::kDefaultWallClock));
    auto drawsOfARun = [](int64_t startSeconds, int startMillis) {
        WallClock::set(startSeconds, startMillis);
        WallClock::setRunSeed(99);
        std::vector<long> draws{lrand48()};
        for (int second = 0; second < 3; ++second) {
            for (int frame = 0; frame < 60; ++frame) WallClock::advance(1.0 / 60);
            srand48(WallClock::seed());
            draws.push_back(lrand48());
        }
        return draws;
    };
    const std::vector<long> a = drawsOfARun(1700000000, 900);
    EXPECT_EQ(drawsOfARun(1800000123, 0), a);
    srand48(99);
    EXPECT_EQ(a[0], lrand48());  // the run seed seeds at once
    srand48(101);
    EXPECT_EQ(a[2], lrand48());  // two seconds into the run
    // Part of a second moved is no second.
    WallClock::set(1700000000, 999);
    WallClock::setRunSeed(5);
    WallClock::advance(0.5);
    EXPECT_EQ(WallClock::seed(), 5);
    WallClock::advance(0.5);
    EXPECT_EQ(WallClock::seed(), 6);
    WallClock::clearRunSeed();
    EXPECT_EQ(WallClock::seed(), long(WallClock::now()));
}

TEST(TicksTest, FrameStepsAddUpExactly)
{
    EXPECT_EQ(toTicks(1.0f / 60), kTicksPerSecond / 60);
    EXPECT_EQ(toTicks(0.1f), 6 * toTicks(1.0f / 60));
    EXPECT_EQ(toTicks(0.05f), 3 * toTicks(1.0f / 60));
    EXPECT_EQ(toTicks(1.0f / 30), 2 * toTicks(1.0f / 60));
    EXPECT_EQ(toTicks(-1), 0);
    EXPECT_EQ(toTicks(std::nan("")), 0);
}

TEST(LogTest, LinesGoToTheSinkWithoutTrailingNewlines)
{
    std::vector<std::string> lines;
    LogSink old = setLogSink([&lines](const std::string& l) { lines.push_back(l); });
    log("load %s failed (%d)\n", "rec.qel", 2);
    const std::string big(3000, 'x');
    log("%s", big.c_str());
    setLogSink(std::move(old));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "load rec.qel failed (2)");
    EXPECT_EQ(lines[1], big);  // longer than the stack buffer
}

TEST(LogTest, TheStageCapturesTheLog)
{
    test::Stage stage;
    log("one %d", 1);
    log("two");
    EXPECT_TRUE(stage.logContains("one 1"));
    EXPECT_EQ(stage.logCount("o"), 2u);
    stage.clearLog();
    EXPECT_FALSE(stage.logContains("two"));
}

}  // namespace
}  // namespace kf
