// The desktop program's figures, from its own --stats: start-up to the
// splash's first frame and to the Start menu's first frame (headless and in a
// window), the peak memory in a window, a battle session in a window, and a
// stage 30 full wave in a window drawn by our rasteriser (--renderer
// software, the castle held so that every monster of the stage comes): its
// peak memory (target under 70 MB) and its processor time as a share of one
// core at 60 frames a second (target under 15 %).
// Windows need an X server: each window run gets its own Xvfb (xvfb-run);
// without xvfb-run those figures are skipped and say so.
//
// Environment: KF_BENCH_SESSION_SECONDS (default 600) is the length of the
// battle session, played as battles of stage 30 fought by the bot, two
// minutes each, one process after another.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/service/Subprocess.h"

namespace {

struct Figures {
    bool ok = false;
    double splashMs = 0, startMs = 0;
    double medianMs = 0, p99Ms = 0, worstMs = 0;
    long frames = 0, slow = 0, hung = 0, peakKb = 0;
    double cpuSeconds = 0;  // the whole process's
};

// Reads the two lines --stats prints.
Figures parseStats(const std::string& out)
{
    Figures f;
    const size_t at = out.find("stats: renderer ");
    if (at == std::string::npos) return f;
    f.ok = std::sscanf(
               out.c_str() + at,
               "stats: renderer %*s %ld frames; frame time ms median %lf, p99 %lf, worst %lf (frame %*d); "
               "over 16.7 ms %ld, over 700 ms %ld;",
               &f.frames, &f.medianMs, &f.p99Ms, &f.worstMs, &f.slow, &f.hung) == 6;
    if (const size_t cpu = out.find("; cpu "); cpu != std::string::npos)
        f.cpuSeconds = std::atof(out.c_str() + cpu + 6);
    if (const size_t peak = out.find("peak memory "); peak != std::string::npos)
        f.peakKb = std::atol(out.c_str() + peak + 12);
    if (const size_t logo = out.find("first frames: Logo "); logo != std::string::npos)
        f.splashMs = std::atof(out.c_str() + logo + 19);
    if (const size_t start = out.find(", Start "); start != std::string::npos)
        f.startMs = std::atof(out.c_str() + start + 8);
    return f;
}

std::string scratch()
{
    char tmpl[] = "/tmp/kf_bench_desktop_XXXXXX";
    return ::mkdtemp(tmpl) ? std::string(tmpl) : std::string("/tmp");
}

bool haveXvfb()
{
    return ::access("/usr/bin/xvfb-run", X_OK) == 0;
}

// One run of the game with --stats in a fresh data directory; in a window
// under its own Xvfb unless headless.
Figures runGame(const std::string& dir, bool headless, const std::vector<std::string>& args,
                double seconds = 600)
{
    std::string out;
    kfstest::runCommand({"/bin/rm", "-rf", dir + "/data"}, out, 30);
    std::vector<std::string> argv;
    if (!headless) argv = {"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1280x800x24"};
    argv.push_back(KEEPFIRE_BINARY);
    if (headless) argv.push_back("--headless");
    argv.insert(argv.end(), {"--stats", "--data-dir", dir + "/data"});
    argv.insert(argv.end(), args.begin(), args.end());
    const int code = kfstest::runCommand(argv, out, seconds);
    Figures f = parseStats(out);
    if (code != 0 || !f.ok) {
        std::printf("   a run failed (exit %d):\n%s\n", code, out.c_str());
        f.ok = false;
    }
    return f;
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char* verdict(double value, double target)
{
    return value <= target ? "within" : "MISSED";
}

// The start-up: a tap once the splash's first frame is drawn, so the Start
// menu is built next; medians of `runs` runs.
void startUp(const std::string& dir, const std::string& script, bool headless, int runs,
             const std::vector<std::string>& extra, const char* what)
{
    std::vector<double> splash, start, peak;
    for (int i = 0; i < runs; ++i) {
        std::vector<std::string> args = {"--frames", "30", "--input", script};
        args.insert(args.end(), extra.begin(), extra.end());
        const Figures f = runGame(dir, headless, args);
        if (!f.ok) return;
        splash.push_back(f.splashMs);
        start.push_back(f.startMs);
        peak.push_back(double(f.peakKb) / 1024);
    }
    const double s = median(splash), m = median(start), p = median(peak);
    const double splashTarget = headless ? 25 : 60;
    std::printf(
        "start-up %s, median of %d runs: splash's first frame %.1f ms (%s %.0f ms); Start menu's first "
        "frame %.1f ms (%s 150 ms); peak memory %.1f MB",
        what, runs, s, verdict(s, splashTarget), splashTarget, m, verdict(m, 150), p);
    if (headless)
        std::printf("\n");
    else
        std::printf(" (%s 70 MB)\n", verdict(p, 70));
    std::fflush(stdout);
}

void session(const std::string& dir, double seconds, const char* what)
{
    const long battleFrames = 7200;  // two minutes a battle
    long frames = 0, slow = 0, hung = 0, peakKb = 0;
    double p99 = 0, worst = 0;
    int battles = 0;
    for (double played = 0; played < seconds; played += double(battleFrames) / 60, ++battles) {
        const Figures f = runGame(dir, false,
                                  {"--scene", "battle", "--stage", "30", "--autoplay", "--seed",
                                   std::to_string(battles), "--frames", std::to_string(battleFrames)},
                                  double(battleFrames) / 60 * 3 + 60);
        if (!f.ok) return;
        frames += f.frames;
        slow += f.slow;
        hung += f.hung;
        p99 = std::max(p99, f.p99Ms);
        worst = std::max(worst, f.worstMs);
        peakKb = std::max(peakKb, f.peakKb);
        std::printf(
            "   battle %d: %ld frames, median %.3f ms, p99 %.3f ms, worst %.3f ms, over 16.7 ms %ld, "
            "over 700 ms %ld, peak memory %.1f MB\n",
            battles + 1, f.frames, f.medianMs, f.p99Ms, f.worstMs, f.slow, f.hung, double(f.peakKb) / 1024);
        std::fflush(stdout);
    }
    std::printf(
        "battle session %s, %d battles of stage 30, %ld frames (%.0f s): p99 frame time %.3f ms at most "
        "(%s 16.7 ms), worst %.3f ms, frames over 16.7 ms %ld, over 700 ms %ld (%s 0), peak memory %.1f MB\n",
        what, battles, frames, double(frames) / 60, p99, verdict(p99, 1000.0 / 60), worst, slow, hung,
        hung == 0 ? "within" : "MISSED", double(peakKb) / 1024);
    std::fflush(stdout);
}

// The stage 30 full wave in a window, medians of `runs` runs: 62 s of
// battle (the spawn phase and the victory check after it) fought by the bot
// with the castle held.
void fullWave(const std::string& dir, int runs)
{
    const long frames = 62 * 60;
    std::vector<double> share, peak, p99;
    for (int i = 0; i < runs; ++i) {
        const Figures f =
            runGame(dir, false,
                    {"--scene", "battle", "--stage", "30", "--autoplay", "--hold-castle", "--seed",
                     std::to_string(i), "--frames", std::to_string(frames), "--renderer", "software"},
                    double(frames) / 60 * 3 + 60);
        if (!f.ok) return;
        share.push_back(100 * f.cpuSeconds / (double(f.frames) / 60));
        peak.push_back(double(f.peakKb) / 1024);
        p99.push_back(f.p99Ms);
    }
    const double c = median(share), p = median(peak);
    std::printf(
        "stage 30 full wave in a window (--renderer software, castle held), median of %d runs: processor "
        "time %.1f %% of one core at 60 frames a second (%s 15 %%), peak memory %.1f MB (%s 70 MB), p99 "
        "frame time %.3f ms\n",
        runs, c, verdict(c, 15), p, verdict(p, 70), median(p99));
    std::fflush(stdout);
}

}  // namespace

int main()
{
    const std::string dir = scratch();
    const std::string script = dir + "/tap.txt";
    if (std::FILE* f = std::fopen(script.c_str(), "w")) {
        std::fputs("# a tap after the splash's first frame, so the Start menu comes next\n1 tap 400 240\n",
                   f);
        std::fclose(f);
    }
    double sessionSeconds = 600;
    if (const char* s = std::getenv("KF_BENCH_SESSION_SECONDS")) sessionSeconds = std::atof(s);

    startUp(dir, script, true, 20, {}, "headless");
    if (!haveXvfb()) {
        std::printf("window figures skipped: no xvfb-run (apt-get install xvfb)\n");
    } else {
        // The window's renderer as the program chooses it (--renderer auto:
        // our rasteriser where the only OpenGL is a software one, as under
        // Xvfb), and SDL's accelerated renderer asked for (--renderer gpu:
        // Mesa's llvmpipe under Xvfb).
        startUp(dir, script, false, 10, {}, "in a window (--renderer auto)");
        startUp(dir, script, false, 10, {"--renderer", "gpu"}, "in a window (--renderer gpu)");
        fullWave(dir, 3);
        if (sessionSeconds > 0) session(dir, sessionSeconds, "in a window (--renderer auto)");
    }
    std::string out;
    kfstest::runCommand({"/bin/rm", "-rf", dir}, out, 30);
    return 0;
}
