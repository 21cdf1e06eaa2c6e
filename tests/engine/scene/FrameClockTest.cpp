// The step of a frame paced by the display: the time since the previous
// frame, never negative, never above kMaxFrameStep.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/scene/FrameClock.h"

namespace kf {
namespace {

TEST(FrameClockTest, StepsAreTheTimeSinceThePreviousFrameClamped)
{
    struct Case {
        double elapsed;
        float step;
    };
    const Case cases[] = {
        {1.0 / 60, 1.0f / 60},
        {1.0 / 120, 1.0f / 120},
        {0.05, 0.05f},
        {0.051, 0.05f},
        {3600, 0.05f},
        {0, 0},
        {-0.5, 0},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0.05f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(clampFrameStep(c.elapsed), c.step) << c.elapsed;
        FrameClock clock;
        EXPECT_EQ(clock.next(100), 0) << "the first frame";
        EXPECT_FLOAT_EQ(clock.next(100 + c.elapsed), c.step) << c.elapsed;
    }
}

TEST(FrameClockTest, RestartMakesTheNextFrameAFirstOne)
{
    FrameClock clock;
    clock.next(10);
    EXPECT_FLOAT_EQ(clock.next(10.02), 0.02f);
    clock.restart();
    EXPECT_EQ(clock.next(500), 0);  // the time away does not count
    EXPECT_FLOAT_EQ(clock.next(500.01), 0.01f);
    // A clock that went backwards steps nothing and counts on from there.
    EXPECT_EQ(clock.next(499), 0);
    EXPECT_FLOAT_EQ(clock.next(499.03), 0.03f);
}

}  // namespace
}  // namespace kf
