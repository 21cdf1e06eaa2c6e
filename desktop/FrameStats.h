#pragma once
// keepfire --stats: what each frame took to make, when the first frames of
// the start-up and of each scene were drawn, and the process's peak memory,
// printed when the program ends (in a window and headless alike).
//
// A frame's time runs from the start of its work (the window's events, the
// game's steps, drawing) to handing the picture to the display; the wait
// that paces frames to 60 a second is not in it. Beside it the game
// thread's processor time for the same work, which other programs on a busy
// machine do not add to, and the whole process's processor time.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class FrameStats {
public:
    // Milliseconds above which a frame missed the 60 Hz display, and above
    // which a player sees the game hang.
    static constexpr double kSlowMs = 1000.0 / 60;
    static constexpr double kHangMs = 700;

    // Seconds since the program started (the first call of this, made at
    // the top of main; the loader's few milliseconds before are not in it).
    static double sinceStart();
    // The calling thread's processor time in seconds.
    static double threadSeconds();
    // The process's peak resident memory in kB.
    static long peakMemoryKb();

    // One frame: its time and its processor time, in seconds.
    void add(double seconds, double cpuSeconds);
    // A scene named `scene` had its first frame drawn `at` seconds after the
    // start.
    void sceneShown(const std::string& scene, double at);

    struct Figures {
        size_t frames = 0;
        double medianMs = 0, p99Ms = 0, worstMs = 0;
        size_t worstFrame = 0;  // 1-based
        size_t slow = 0, hung = 0;
        double cpuMedianMs = 0, cpuP99Ms = 0, cpuWorstMs = 0;
    };
    Figures figures() const;
    // The lines --stats prints ("stats: renderer software, 600 frames; frame
    // time ms median ..."), naming the renderer that drew the frames.
    std::string report(const std::string& renderer) const;
    // The process's processor time so far, in seconds (all threads).
    static double processSeconds();

private:
    std::vector<float> frames_, cpu_;
    std::vector<std::pair<std::string, double>> scenes_;
};
