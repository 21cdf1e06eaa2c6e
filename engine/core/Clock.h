#pragma once
// The wall clock: the one source of dates and reseeding times. Tests set it.
#include <cstdint>
#include <ctime>
#include <string>

namespace kf {

class WallClock {
public:
    // Seconds since the epoch (the fixed time when set, the system's otherwise).
    static int64_t now();
    // Milliseconds since the epoch.
    static int64_t nowMillis();
    // A monotonic millisecond count for measuring intervals (drag speeds):
    // only differences mean anything. While the clock is fixed it follows
    // the fixed time, so tests drive it with set and advance.
    static int64_t steadyMillis();
    // strftime over the local time of now(): "%Y%m%d", "%Y%m%d%H%M%S" ...
    static std::string format(const char* fmt);
    // Fixes the clock at `seconds` (milliseconds = seconds * 1000 + extraMillis).
    static void set(int64_t seconds, int extraMillis = 0);
    // Moves a fixed clock forward.
    static void advance(double seconds);
    // Back to the system clock.
    static void reset();

    // What the game reseeds the C library's 48-bit generator with: the
    // clock's seconds. After setRunSeed(n) it is n plus the whole seconds
    // the clock has moved on since, so a run whose clock follows its frames
    // replays the same draws whatever time it starts at (--seed). The run
    // seed also seeds the generator at once. Kept until clearRunSeed.
    static long seed();
    static void setRunSeed(long seed);
    static void clearRunSeed();
};

}  // namespace kf
