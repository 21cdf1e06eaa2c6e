// The moving-sprites benchmark: N textured 32 x 32 sprites moving, turning
// and fading on the 800 x 480 offscreen target. "Engine" runs them as a
// scene graph through the director (update, traversal, transforms,
// batching); "Raw" issues the same triangles straight to SDL_RenderGeometry
// in one call per frame. "Ratio" takes frames of both in turn and reports
// engine fps / raw fps (target: at least 0.85).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "tests/bench/MovingSprites.h"

namespace {

using namespace bench;

// The scene-graph run: N sprites under a layer whose update moves them; a
// frame is one director step (update, traversal, drawing).
class EngineRun {
public:
    explicit EngineRun(int n) : renderer_(kf::Renderer::createOffscreen(int(kW), int(kH)))
    {
        kf::Director* d = kf::Director::getInstance();
        d->reset();
        d->setDesignResolutionSize({kW, kH});
        d->setFrameSize({kW, kH});
        d->setRenderer(renderer_.get());
        d->runWithScene(movingSprites(n));
        d->step(kDt);
    }
    ~EngineRun()
    {
        kf::Director::getInstance()->reset();
        kf::Director::getInstance()->setRenderer(nullptr);
    }
    void frame() { kf::Director::getInstance()->step(kDt); }
    int drawCalls() const { return renderer_->context().getDrawCalls(); }

private:
    std::unique_ptr<kf::Renderer> renderer_;
};

// The same motion and triangles straight to SDL: one SDL_RenderGeometry
// call per frame.
class RawRun {
public:
    explicit RawRun(int n) : movers_(makeMovers(n)), v_(static_cast<size_t>(n) * 4)
    {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, int(kW), int(kH), 32, SDL_PIXELFORMAT_RGBA32);
        r_ = SDL_CreateSoftwareRenderer(surface_);
        pic_ = picture();
        tex_ = SDL_CreateTextureFromSurface(r_, pic_->getSurface());
        SDL_SetTextureBlendMode(tex_, SDL_BLENDMODE_BLEND);
        idx_.reserve(static_cast<size_t>(n) * 6);
        for (int i = 0; i < n; ++i)
            for (int k : {0, 1, 2, 2, 1, 3}) idx_.push_back(i * 4 + k);
    }
    ~RawRun()
    {
        SDL_DestroyTexture(tex_);
        SDL_DestroyRenderer(r_);
        SDL_FreeSurface(surface_);
    }
    void frame()
    {
        static const float cx[4] = {-16, 16, -16, 16}, cy[4] = {-16, -16, 16, 16};
        static const float u[4] = {0, 1, 0, 1}, w[4] = {1, 1, 0, 0};
        SDL_SetRenderDrawColor(r_, 0, 0, 0, 255);
        SDL_RenderClear(r_);
        for (size_t i = 0; i < movers_.size(); ++i) {
            Mover& m = movers_[i];
            move(m);
            float rad = m.angle * 3.14159265f / 180;
            float c = std::cos(rad), s = std::sin(rad);
            SDL_Color col{255, 255, 255, uint8_t(m.opacity)};
            for (int k = 0; k < 4; ++k) {
                // Clockwise turn, y up, then to pixels (y down).
                float x = m.x + c * cx[k] + s * cy[k];
                float y = m.y - s * cx[k] + c * cy[k];
                v_[i * 4 + size_t(k)] = {{x, kH - y}, col, {u[k], w[k]}};
            }
        }
        SDL_RenderGeometry(r_, tex_, v_.data(), int(v_.size()), idx_.data(), int(idx_.size()));
    }

private:
    std::vector<Mover> movers_;
    std::vector<SDL_Vertex> v_;
    std::vector<int> idx_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* r_ = nullptr;
    kf::Ref<kf::Texture> pic_;
    SDL_Texture* tex_ = nullptr;
};

void Engine(benchmark::State& state)
{
    EngineRun run(int(state.range(0)));
    for (auto _ : state) run.frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = run.drawCalls();
}

void Raw(benchmark::State& state)
{
    RawRun run(int(state.range(0)));
    for (auto _ : state) run.frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Engine and raw frames taken in turn, so a machine busy with other work
// slows both alike; reports both rates and their ratio.
void Ratio(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int frames = n >= 10000 ? 20 : 150;
    EngineRun engine(n);
    RawRun raw(n);
    double engineSecs = 0, rawSecs = 0;
    for (auto _ : state) {
        for (int i = 0; i < frames; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            engine.frame();
            auto t1 = std::chrono::steady_clock::now();
            raw.frame();
            auto t2 = std::chrono::steady_clock::now();
            engineSecs += std::chrono::duration<double>(t1 - t0).count();
            rawSecs += std::chrono::duration<double>(t2 - t1).count();
        }
    }
    const double total = double(frames) * double(state.iterations());
    state.counters["engineFps"] = total / engineSecs;
    state.counters["rawFps"] = total / rawSecs;
    state.counters["ratio"] = rawSecs / engineSecs;
}

BENCHMARK(Raw)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Engine)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratio)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
