// The connection pool's hand-over: threads waiting for a connection get one
// in the order they came, a thread that gives one back and asks again queues
// behind them, and a dropped connection's place goes to the next in line.
// Each step waits (bounded) until the pool shows the threads queued, so the
// order of arrival is fixed by the test, not by the scheduler. Last, threads
// that give up waiting just as they are served, which no ordering by the
// test can reach: whatever the scheduler does, nothing may be lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "server/Pool.h"

using namespace kfs;
using namespace std::chrono_literals;

namespace {

struct Conn {
    int id;
};

// A pool of at most one connection; each one it opens has the next id.
struct OnePool {
    std::atomic<int> opened{0};
    Pool<Conn> pool{[this](std::string&) { return std::make_unique<Conn>(Conn{++opened}); }, 1, 30s};
};

template <class Pred>
bool waitUntil(Pred pred)
{
    auto end = std::chrono::steady_clock::now() + 10s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A thread that takes a connection and holds it until told to give it back
// (and, when asked, to take one again at once).
class Taker {
public:
    Taker(Pool<Conn>& pool, bool takeAgain)
        : thread_([this, &pool, takeAgain] {
              std::string error;
              std::unique_ptr<Conn> c = pool.take(error);
              got_ = c ? c->id : -1;
              while (!release_) std::this_thread::sleep_for(1ms);
              pool.give(std::move(c));
              if (!takeAgain) return;
              c = pool.take(error);
              again_ = c ? c->id : -1;
              pool.give(std::move(c));
          })
    {
    }
    ~Taker()
    {
        release_ = true;
        thread_.join();
    }
    int got() const { return got_; }      // 0 while waiting
    int again() const { return again_; }  // 0 while waiting
    void release() { release_ = true; }

private:
    std::atomic<int> got_{0};
    std::atomic<int> again_{0};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

}  // namespace

TEST(Pool, WaitingThreadsAreServedInTheirOrderAndNoneTakesItsConnectionBackAheadOfThem)
{
    OnePool p;
    std::string error;
    std::unique_ptr<Conn> held = p.pool.take(error);
    ASSERT_TRUE(held);

    Taker first(p.pool, true);
    ASSERT_TRUE(waitUntil([&] { return p.pool.waiting() == 1; }));
    Taker second(p.pool, false);
    ASSERT_TRUE(waitUntil([&] { return p.pool.waiting() == 2; }));
    Taker third(p.pool, false);
    ASSERT_TRUE(waitUntil([&] { return p.pool.waiting() == 3; }));

    p.pool.give(std::move(held));
    ASSERT_TRUE(waitUntil([&] { return first.got() != 0; }));
    EXPECT_EQ(first.got(), 1);
    EXPECT_EQ(second.got(), 0);
    EXPECT_EQ(third.got(), 0);

    // The first gives it back and asks again straight away: the ones that
    // waited before it come first.
    first.release();
    ASSERT_TRUE(waitUntil([&] { return second.got() != 0; }));
    EXPECT_EQ(second.got(), 1);
    EXPECT_EQ(third.got(), 0);
    EXPECT_EQ(first.again(), 0);
    ASSERT_TRUE(waitUntil([&] { return p.pool.waiting() == 2; }));

    second.release();
    ASSERT_TRUE(waitUntil([&] { return third.got() != 0; }));
    EXPECT_EQ(first.again(), 0);
    third.release();
    ASSERT_TRUE(waitUntil([&] { return first.again() != 0; }));
    EXPECT_EQ(first.again(), 1);
    EXPECT_EQ(p.opened, 1);  // one connection served all of them
}

TEST(Pool, DroppedConnectionsPlaceGoesToTheNextInLineWhoOpensANewOne)
{
    OnePool p;
    std::string error;
    std::unique_ptr<Conn> broken = p.pool.take(error);
    ASSERT_TRUE(broken);
    Taker waiting(p.pool, false);
    ASSERT_TRUE(waitUntil([&] { return p.pool.waiting() == 1; }));
    p.pool.drop(std::move(broken));
    ASSERT_TRUE(waitUntil([&] { return waiting.got() != 0; }));
    EXPECT_EQ(waiting.got(), 2);
    EXPECT_EQ(p.opened, 2);
}

TEST(Pool, AThreadThatGaveUpWaitingIsNotHandedAConnection)
{
    std::atomic<int> opened{0};
    Pool<Conn> pool([&](std::string&) { return std::make_unique<Conn>(Conn{++opened}); }, 1, 20ms);
    std::string error;
    std::unique_ptr<Conn> held = pool.take(error);
    ASSERT_TRUE(held);
    EXPECT_FALSE(pool.take(error));
    EXPECT_EQ(error, "every database connection is busy");
    EXPECT_EQ(pool.waiting(), 0u);
    // Given back with nobody waiting, it is idle for the next thread.
    pool.give(std::move(held));
    std::unique_ptr<Conn> again = pool.take(error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, 1);
    // Cleared after an outage: the next take opens a new one.
    pool.give(std::move(again));
    pool.clear();
    again = pool.take(error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, 2);
}

// Many threads on a pool of two with a wait of a millisecond: waits end all
// the time, often just as a connection or the place of a dropped one is
// handed over. Whatever the interleaving, no connection is held by two
// threads at once, and once all are done every connection and every place
// is still there: the pool hands out its two at once, and has opened no more
// than the drops made it.
TEST(Pool, WaitersGivingUpAsTheyAreServedLoseNeitherConnectionNorPlace)
{
    struct Shared {
        int id;
        std::atomic<bool> held{false};
    };
    constexpr size_t kMax = 2;
    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    std::atomic<int> opened{0};
    Pool<Shared> pool([&](std::string&) { return std::make_unique<Shared>(++opened); }, kMax, 1ms);

    std::atomic<int> drops{0}, served{0}, twice{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string error;
            for (int i = 0; i < kRounds; ++i) {
                std::unique_ptr<Shared> c = pool.take(error);
                if (!c) continue;
                ++served;
                if (c->held.exchange(true)) ++twice;
                std::this_thread::sleep_for(std::chrono::microseconds((i * 7 + t) % 5 * 100));
                c->held = false;
                if ((i + t) % 10 == 0) {
                    ++drops;
                    pool.drop(std::move(c));
                } else {
                    pool.give(std::move(c));
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();

    EXPECT_EQ(twice, 0);
    EXPECT_GT(served, 0);
    EXPECT_EQ(pool.waiting(), 0u);
    std::string error;
    std::vector<std::unique_ptr<Shared>> all;
    for (size_t i = 0; i < kMax; ++i) {
        all.push_back(pool.take(error));
        ASSERT_TRUE(all.back()) << "connection " << i << ": " << error;
    }
    EXPECT_EQ(opened, drops + static_cast<int>(kMax));
}
