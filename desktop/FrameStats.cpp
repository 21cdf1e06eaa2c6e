/*
 * Collects frame times and scene start times during a run and turns them into a text report. add
 * stores a frame's wall and processor time in milliseconds, in two lists that grow together.
 * figures works on sorted copies, so the lists keep the order in which frames were drawn, and
 * report formats its result with the process totals read at that moment.
 */
#include "desktop/FrameStats.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The value at quantile q of sorted values (nearest rank).
double quantile(const std::vector<float>& sorted, double q)
{
    if (sorted.empty()) return 0;
    // Adding 0.5 rounds to the nearest index: for 600 values and q 0.99, 593.01 + 0.5 is cut to
    // index 593.
    return sorted[size_t(q * double(sorted.size() - 1) + 0.5)];
}

}  // namespace

double FrameStats::sinceStart()
{
    using Clock = std::chrono::steady_clock;
    // Set once, on the first call, which therefore returns nearly zero; later calls measure from
    // there.
    static const Clock::time_point start = Clock::now();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double FrameStats::threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double FrameStats::processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long FrameStats::peakMemoryKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // kB on Linux
}

void FrameStats::add(double seconds, double cpuSeconds)
{
    frames_.push_back(float(seconds * 1000));
    cpu_.push_back(float(cpuSeconds * 1000));
}

void FrameStats::sceneShown(const std::string& scene, double at)
{
    // A session that changes scenes for hours keeps only its start-up.
    if (scenes_.size() < 16) scenes_.emplace_back(scene, at);
}

FrameStats::Figures FrameStats::figures() const
{
    Figures f;
    f.frames = frames_.size();
    // Without frames there is no worst element to dereference, so the figures stay zero.
    if (frames_.empty()) return f;
    const auto worst = std::max_element(frames_.begin(), frames_.end());
    // The earliest frame wins a tie. It is found in the unsorted list, where the position is the
    // frame number.
    f.worstFrame = size_t(worst - frames_.begin()) + 1;
    for (float ms : frames_) {
        // The counts overlap: an 800 ms frame is both slow and hung.
        if (ms > kSlowMs) ++f.slow;
        if (ms > kHangMs) ++f.hung;
    }
    std::vector<float> sorted = frames_;
    std::sort(sorted.begin(), sorted.end());
    f.medianMs = quantile(sorted, 0.5);
    f.p99Ms = quantile(sorted, 0.99);
    f.worstMs = sorted.back();
    // Not empty here, since add fills both lists.
    sorted = cpu_;
    std::sort(sorted.begin(), sorted.end());
    f.cpuMedianMs = quantile(sorted, 0.5);
    f.cpuP99Ms = quantile(sorted, 0.99);
    f.cpuWorstMs = sorted.back();
    return f;
}

std::string FrameStats::report(const std::string& renderer) const
{
    const Figures f = figures();
    char line[640];
    std::snprintf(
        line, sizeof line,
        "stats: renderer %s, %zu frames; frame time ms median %.3f, p99 %.3f, worst %.3f (frame %zu); "
        "over %.1f ms %zu, over %.0f ms %zu; game thread ms median %.3f, p99 %.3f, worst %.3f; "
        "cpu %.2f s; peak memory %ld kB",
        renderer.c_str(), f.frames, f.medianMs, f.p99Ms, f.worstMs, f.worstFrame, kSlowMs, f.slow, kHangMs,
        f.hung, f.cpuMedianMs, f.cpuP99Ms, f.cpuWorstMs, processSeconds(), peakMemoryKb());
    // Copied before the loop below reuses the buffer for each scene.
    std::string out = line;
    if (!scenes_.empty()) {
        out += "\nstats: first frames:";
        for (size_t i = 0; i < scenes_.size(); ++i) {
            std::snprintf(line, sizeof line, "%s %s %.1f ms", i ? "," : "", scenes_[i].first.c_str(),
                          scenes_[i].second * 1000);
            out += line;
        }
    }
    return out;
}
