// --stats' figures from known frame times.
#include <gtest/gtest.h>

#include "desktop/FrameStats.h"

namespace {

// Feeds known frame times through add and checks the computed figures, then the report text built
// from the same counts.
TEST(FrameStatsTest, FiguresOfKnownFrames)
{
    FrameStats stats;
    EXPECT_EQ(stats.figures().frames, 0u);
    // 200 frames: 1 ms to 200 ms in a shuffled order, the worst the 17th.
    for (int i = 0; i < 200; ++i) {
        // Since 199 is prime, i * 37 modulo 199 takes each remainder once for i = 0 to 198. The
        // overrides put 200 at i = 16, the 17th frame, and 17 at i = 199, where the formula would
        // wrap round to 1.
        const int ms = i == 16 ? 200 : i == 199 ? 17 : 1 + (i * 37) % 199;
        stats.add(ms / 1000.0, ms / 2000.0);
    }
    const FrameStats::Figures f = stats.figures();
    EXPECT_EQ(f.frames, 200u);
    EXPECT_NEAR(f.worstMs, 200, 1e-3);
    EXPECT_EQ(f.worstFrame, 17u);
    EXPECT_NEAR(f.medianMs, 100, 1e-3);
    EXPECT_NEAR(f.p99Ms, 198, 1e-3);
    EXPECT_EQ(f.slow, 200u - 16);  // 17 ms and above miss the 16.7 ms frame
    EXPECT_EQ(f.hung, 0u);
    EXPECT_NEAR(f.cpuWorstMs, 100, 1e-3);

    // One millisecond over the 700 ms limit, so hung goes from 0 to 1, slow from 184 to 185, and
    // frame 201 becomes the worst.
    stats.add(0.701, 0.7);
    EXPECT_EQ(stats.figures().hung, 1u);
    stats.sceneShown("Logo", 0.0123);
    stats.sceneShown("Start", 0.0987);
    const std::string report = stats.report("software");
    EXPECT_EQ(report.rfind("stats: renderer software, 201 frames; frame time ms median ", 0), 0u) << report;
    EXPECT_NE(report.find("worst 701.000 (frame 201); over 16.7 ms 185, over 700 ms 1;"), std::string::npos)
        << report;
    EXPECT_NE(report.find("\nstats: first frames: Logo 12.3 ms, Start 98.7 ms"), std::string::npos) << report;
    EXPECT_NE(report.find("; cpu "), std::string::npos) << report;
    EXPECT_GT(FrameStats::peakMemoryKb(), 0);
}

}  // namespace
