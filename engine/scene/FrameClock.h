#pragma once
// The step of a frame whose pace the display sets (Android's renderer thread
// draws when the screen wants a picture: 60, 90 or 120 times a second, or
// less when the device is busy): the time since the previous frame, so the
// game runs at its own speed on any screen, but never more than
// kMaxFrameStep. A longer gap (a pause of the Java VM, a stall while the
// app was being hidden) plays on as slow motion rather than a jump, and
// nothing moves further in one step than in the 0.05 s between two of the
// battle's collision passes. The desktop program steps the fixed frame
// interval instead (it paces itself), which stays within the clamp.
#include <algorithm>

namespace kf {

constexpr double kMaxFrameStep = 0.05;

// `elapsed` seconds as a frame's step: negative and NaN give 0, anything
// above kMaxFrameStep gives kMaxFrameStep.
inline float clampFrameStep(double elapsed)
{
    if (!(elapsed > 0)) return 0;
    return float(std::min(elapsed, kMaxFrameStep));
}

// Frame times in, steps out.
class FrameClock {
public:
    // The step for a frame at `seconds` on a monotonic clock: the clamped
    // time since the previous frame, 0 for the first frame after restart.
    float next(double seconds)
    {
        const float step = started_ ? clampFrameStep(seconds - last_) : 0.0f;
        started_ = true;
        last_ = seconds;
        return step;
    }
    // The next frame starts counting afresh (after a pause, a new surface).
    void restart() { started_ = false; }

private:
    bool started_ = false;
    double last_ = 0;
};

}  // namespace kf
