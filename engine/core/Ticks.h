#pragma once
// Game time in integer ticks. Timers and actions count ticks, not float
// seconds, so that a fixed frame step adds up exactly: 1/60 s is 10000 ticks,
// 0.1 s is 60000, and six 1/60 s frames are exactly one 0.1 s delay. A tick is
// 1/600000 s: every multiple of 1/60, 1/30, 1/120 and 1/24 s and every time
// with up to four decimals is a whole number of ticks.
#include <cmath>
#include <cstdint>

namespace kf {

using Ticks = int64_t;
constexpr Ticks kTicksPerSecond = 600000;

inline Ticks toTicks(double seconds)
{
    if (!(seconds > 0)) return 0;  // negative and NaN durations count as zero
    return static_cast<Ticks>(std::llround(seconds * static_cast<double>(kTicksPerSecond)));
}

inline double ticksToSeconds(Ticks t)
{
    return static_cast<double>(t) / static_cast<double>(kTicksPerSecond);
}

}  // namespace kf
