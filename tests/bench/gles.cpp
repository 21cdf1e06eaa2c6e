// The OpenGL ES 2 device against the other ways of drawing a frame, on the
// same scenes: "offscreen" (our rasteriser into a picture in memory),
// "sdl" (SDL's renderer on a hidden window, what the desktop program opens
// by default) and "gles" (the device, on an EGL pbuffer; linear sampling as
// on Android). "none" steps the same frames undrawn, for reference. On a
// machine without a graphics card SDL's renderer and the device both draw
// with Mesa's llvmpipe; the label says what drew.
//
// Sprites/KIND/N: the moving-sprites scene (tests/bench/MovingSprites.h), N
//   sprites, 800 x 480.
// Battle/KIND/W/H: a battle of stage 30 with the tower firing by itself,
//   from 20 s in (monsters of several kinds on the field), drawn at the
//   design size (800 x 480) and at a phone's 1280 x 720.
// Each frame is one director step (update, timers, drawing) and waits until
// the frame is drawn (GL works behind the calls). Reported: "ms_per_frame"
// (wall time) and "cpu_ms_per_frame" (the processor time of the whole
// process, llvmpipe's drawing threads included: less disturbed by a busy
// machine than the wall time, and what a frame costs in work).
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/gles/GlesDevice.h"
#include "engine/scene/Director.h"
#include "game/app/Start.h"
#include "game/battle/Castle.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"
#include "tests/bench/MovingSprites.h"
#include "tests/gles/EglSurface.h"
#include "tests/support/GameFiles.h"

namespace {

enum Kind { kNone, kOffscreen, kSdl, kGles };

// Where frames are drawn, and how to wait for one to be done.
class Output {
public:
    Output(Kind kind, int width, int height) : kind_(kind)
    {
        switch (kind) {
            case kNone:
                label_ = "none";
                break;
            case kOffscreen:
                renderer_ = kf::Renderer::createOffscreen(width, height);
                label_ = "offscreen";
                break;
            case kSdl:
                setenv("SDL_VIDEODRIVER", "offscreen", 0);
                if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) break;
                window_ = SDL_CreateWindow("bench", 0, 0, width, height, SDL_WINDOW_HIDDEN);
                if (window_) renderer_ = kf::Renderer::createForWindow(window_);
                if (renderer_) {
                    SDL_RendererInfo info{};
                    SDL_GetRendererInfo(renderer_->sdl(), &info);
                    label_ = std::string("sdl ") + (info.name ? info.name : "?") + glName();
                }
                break;
            case kGles:
                if (!kf::test::EglSurface::makeCurrent(width, height)) break;
                renderer_ = kf::Renderer::createWithDevice(kf::GlesDevice::create(width, height));
                if (renderer_) label_ = "gles" + glName();
                break;
        }
        kf::Director* d = kf::Director::getInstance();
        d->setFrameSize(kf::Size(float(width), float(height)));
        d->setRenderer(renderer_.get());
    }
    ~Output()
    {
        kf::Director::getInstance()->setRenderer(nullptr);
        renderer_.reset();
        if (window_) SDL_DestroyWindow(window_);
    }
    bool ok() const { return kind_ == kNone || renderer_; }
    kf::Renderer* renderer() const { return renderer_.get(); }
    const std::string& label() const { return label_; }
    // Waits until what was drawn is in the output's pixels.
    void finish()
    {
        if (kind_ == kGles) {
            glFinish();
        } else if (kind_ == kSdl) {
            uint32_t px = 0;
            SDL_Rect one{0, 0, 1, 1};
            SDL_RenderReadPixels(renderer_->sdl(), &one, SDL_PIXELFORMAT_RGBA32, &px, 4);
        }
    }

private:
    static std::string glName()
    {
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        return name ? std::string(" (") + name + ")" : "";
    }
    Kind kind_;
    std::string label_ = "unavailable";
    SDL_Window* window_ = nullptr;
    std::unique_ptr<kf::Renderer> renderer_;
};

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The frames measured, in wall and process time.
class Meter {
public:
    // One frame: a director step, drawn to the end.
    void frame(Output& out)
    {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = processCpuSeconds();
        kf::Director::getInstance()->step(bench::kDt);
        out.finish();
        wall_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu_ += processCpuSeconds() - c0;
        ++frames_;
    }
    void report(benchmark::State& state, const Output& out) const
    {
        state.SetLabel(out.label());
        const double n = frames_ ? double(frames_) : 1;
        state.counters["ms_per_frame"] = 1000 * wall_ / n;
        state.counters["cpu_ms_per_frame"] = 1000 * cpu_ / n;
        if (out.renderer()) state.counters["draw_calls"] = out.renderer()->context().getDrawCalls();
    }

private:
    double wall_ = 0, cpu_ = 0;
    long frames_ = 0;
};

void Sprites(benchmark::State& state)
{
    kf::Director* d = kf::Director::getInstance();
    d->reset();
    Output out(Kind(state.range(0)), int(bench::kW), int(bench::kH));
    if (!out.ok()) return state.SkipWithError(("cannot draw with " + out.label()).c_str());
    d->runWithScene(bench::movingSprites(int(state.range(1))));
    d->step(bench::kDt);
    out.finish();
    Meter meter;
    for (auto _ : state) meter.frame(out);
    meter.report(state, out);
    d->reset();
}

// The game's files, loaded once for the process and kept to its end (the
// game state they fill is not taken down at exit).
void loadGame()
{
    static kf::test::GameFiles* files = nullptr;
    if (files) return;
    kf::setLogSink([](const std::string&) {});
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    files = new kf::test::GameFiles("kf-bench-gles");
    Start::loadGameData();
}

constexpr int kStage = 30;
constexpr double kWarmUpSeconds = 20;

// A new battle of stage 30, replayed exactly (the same seed and clock),
// stepped undrawn to 20 s in. Returns its layer.
GameMain* startBattle()
{
    kf::Director* d = kf::Director::getInstance();
    kf::SceneRenderer* renderer = d->getRenderer();
    d->reset();
    Data* data = Data::getInstance();
    data->stage = kStage;
    data->battleStorySeen = 1;
    data->updateAttributeLevel();
    srand48(30);
    kf::WallClock::set(1700000030);
    kf::Ref<kf::Scene> scene = kf::Scene::create();
    kf::Ref<GameMain> battle = GameMain::create();
    GameMain* b = battle.get();
    scene->addChild(battle);
    d->runWithScene(scene);
    b->toAutoFire(nullptr);
    for (double t = 0; t < kWarmUpSeconds; t += bench::kDt) d->step(bench::kDt);
    d->setRenderer(renderer);
    return b;
}

void Battle(benchmark::State& state)
{
    loadGame();
    const int width = int(state.range(1)), height = int(state.range(2));
    kf::Director::getInstance()->reset();
    Output out(Kind(state.range(0)), width, height);
    if (!out.ok()) return state.SkipWithError(("cannot draw with " + out.label()).c_str());
    GameMain* battle = startBattle();
    Meter meter;
    for (auto _ : state) {
        if (battle->castle->hasDestroy || battle->monsters.empty()) {
            state.PauseTiming();
            battle = startBattle();
            state.ResumeTiming();
        }
        meter.frame(out);
        kf::WallClock::advance(bench::kDt);
    }
    meter.report(state, out);
    kf::Director::getInstance()->reset();
    kf::WallClock::reset();
}

BENCHMARK(Sprites)
    ->ArgNames({"kind", "n"})
    ->ArgsProduct({{kNone, kOffscreen, kSdl, kGles}, {1000, 10000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Battle)
    ->ArgNames({"kind", "w", "h"})
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (auto [w, h] : {std::pair{800, 480}, std::pair{1280, 720}})
            for (int kind : {kNone, kOffscreen, kSdl, kGles}) b->Args({kind, w, h});
    })
    ->Unit(benchmark::kMillisecond);

}  // namespace
