/*
 * Serves dates, intervals and reseeding values from either the system clock or a fixed time kept
 * in nanoseconds. set and advance switch to the fixed time, reset switches back, and the readers
 * follow whichever is in force at each call. The run seed is separate state: reset leaves it in
 * place.
 */
#include "engine/core/Clock.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace kf {

namespace {
bool g_fixed = false;
bool g_runSeeded = false;
long g_runSeed = 0;
int64_t g_runSeedFrom = 0;  // nowMillis() when the run seed was set
// The fixed time in nanoseconds, so that advancing by frame steps (1/60 s)
// keeps the fractions of a millisecond instead of dropping them each step.
int64_t g_nanos = 0;
constexpr int64_t kNanosPerMilli = 1000000;

int64_t systemMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
}  // namespace

int64_t WallClock::nowMillis()
{
    if (!g_fixed) return systemMillis();
    // Rounds down on both sides of the epoch, where plain division would round towards zero: -1 ns
    // gives -1 ms, not 0.
    return g_nanos >= 0 ? g_nanos / kNanosPerMilli : -((-g_nanos + kNanosPerMilli - 1) / kNanosPerMilli);
}

int64_t WallClock::steadyMillis()
{
    if (g_fixed) return nowMillis();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t WallClock::now()
{
    int64_t ms = nowMillis();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

std::string WallClock::format(const char* fmt)
{
    std::time_t t = static_cast<std::time_t>(now());
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[128];
    // Gives 0 when the text does not fit the buffer, and the result is then an empty string.
    size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
    return std::string(buf, n);
}

void WallClock::set(int64_t seconds, int extraMillis)
{
    g_fixed = true;
    g_nanos = (seconds * 1000 + extraMillis) * kNanosPerMilli;
}

void WallClock::advance(double seconds)
{
    if (!g_fixed) {
        g_fixed = true;
        // Freezes at the current system time, so the first advance continues from now.
        g_nanos = systemMillis() * kNanosPerMilli;
    }
    // A step of 1/60 s adds 16666667 ns, so 60 steps make a full second; whole milliseconds would
    // reach only 960.
    g_nanos += std::llround(seconds * 1e9);
}

void WallClock::reset()
{
    g_fixed = false;
}

long WallClock::seed()
{
    if (!g_runSeeded) return long(now());
    const int64_t moved = nowMillis() - g_runSeedFrom;
    // With run seed 7 set at 5000 ms, a clock at 7500 ms gives 9.
    return g_runSeed + long(moved >= 0 ? moved / 1000 : -((-moved + 999) / 1000));
}

void WallClock::setRunSeed(long seed)
{
    g_runSeeded = true;
    g_runSeed = seed;
    g_runSeedFrom = nowMillis();
    srand48(seed);
}

void WallClock::clearRunSeed()
{
    g_runSeeded = false;
}

}  // namespace kf
