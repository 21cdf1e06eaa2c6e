// The moving-sprites benchmark: N textured 32 x 32 sprites moving, turning
// and fading on the 800 x 480 offscreen target. "Engine" runs them as a
// scene graph through the director (update, traversal, transforms,
// batching); "Raw" issues the same triangles straight to SDL_RenderGeometry
// in one call per frame. "Ratio" reports engine fps / raw fps of this run
// (target: at least 0.85).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"

namespace {

constexpr float kW = 800, kH = 480, kDt = 1.0f / 60;

struct Mover {
    float x, y, vx, vy, angle, spin, fade;
    int opacity;
};

std::vector<Mover> makeMovers(int n)
{
    std::mt19937 rng(42);  // visual jitter only
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<Mover> m(static_cast<size_t>(n));
    for (auto& s : m)
        s = {u(rng) * kW, u(rng) * kH, (u(rng) - 0.5f) * 200, (u(rng) - 0.5f) * 200, u(rng) * 360,
             (u(rng) - 0.5f) * 180, u(rng) > 0.5f ? 1.0f : -1.0f, 40 + int(u(rng) * 215)};
    return m;
}

// One step of motion: bounce inside the screen, turn, fade in and out.
void move(Mover& s)
{
    s.x += s.vx * kDt;
    s.y += s.vy * kDt;
    if (s.x < 0 || s.x > kW) s.vx = -s.vx;
    if (s.y < 0 || s.y > kH) s.vy = -s.vy;
    s.angle += s.spin * kDt;
    s.opacity += int(s.fade * 3);
    if (s.opacity >= 255 || s.opacity <= 30) {
        s.fade = -s.fade;
        s.opacity = std::clamp(s.opacity, 30, 255);
    }
}

kf::Ref<kf::Texture> picture()
{
    return kf::Texture::createWithPixels(32, 32, [](int x, int y) {
        return kf::Color4B{uint8_t(x * 8), uint8_t(y * 8), 200, 255};
    });
}

std::map<int, double>& engineFps()
{
    static std::map<int, double> m;
    return m;
}
std::map<int, double>& rawFps()
{
    static std::map<int, double> m;
    return m;
}

class Field : public kf::Layer {
public:
    static kf::Ref<Field> create() { return kf::makeInit<Field>(); }
    void update(float) override
    {
        for (size_t i = 0; i < movers.size(); ++i) {
            Mover& m = movers[i];
            move(m);
            kf::Sprite* s = sprites[i].get();
            s->setPosition(m.x, m.y);
            s->setRotation(m.angle);
            s->setOpacity(uint8_t(m.opacity));
        }
    }
    std::vector<Mover> movers;
    std::vector<kf::Ref<kf::Sprite>> sprites;
};

void Engine(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto renderer = kf::Renderer::createOffscreen(int(kW), int(kH));
    kf::Director* d = kf::Director::getInstance();
    d->reset();
    d->setDesignResolutionSize({kW, kH});
    d->setFrameSize({kW, kH});
    d->setRenderer(renderer.get());
    kf::Ref<kf::Texture> tex = picture();
    kf::Ref<kf::Scene> scene = kf::Scene::create();
    kf::Ref<Field> field = Field::create();
    field->movers = makeMovers(n);
    for (int i = 0; i < n; ++i) {
        kf::Ref<kf::Sprite> s = kf::Sprite::createWithTexture(tex);
        field->addChild(s);
        field->sprites.push_back(s);
    }
    field->scheduleUpdate();
    scene->addChild(field);
    d->runWithScene(scene);
    d->step(kDt);
    auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        d->step(kDt);
        ++frames;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    engineFps()[n] = double(frames) / secs;
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = renderer->context().getDrawCalls();
    d->reset();
    d->setRenderer(nullptr);
}

void Raw(benchmark::State& state)
{
    const int n = int(state.range(0));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, int(kW), int(kH), 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    kf::Ref<kf::Texture> pic = picture();
    SDL_Texture* tex = SDL_CreateTextureFromSurface(r, pic->getSurface());
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    std::vector<Mover> movers = makeMovers(n);
    std::vector<SDL_Vertex> v(size_t(n) * 4);
    std::vector<int> idx;
    idx.reserve(size_t(n) * 6);
    for (int i = 0; i < n; ++i)
        for (int k : {0, 1, 2, 2, 1, 3}) idx.push_back(i * 4 + k);
    const float cornersX[4] = {-16, 16, -16, 16}, cornersY[4] = {-16, -16, 16, 16};
    const float u[4] = {0, 1, 0, 1}, w[4] = {1, 1, 0, 0};
    auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (int i = 0; i < n; ++i) {
            Mover& m = movers[size_t(i)];
            move(m);
            float rad = m.angle * 3.14159265f / 180;
            float c = std::cos(rad), s = std::sin(rad);
            SDL_Color col{255, 255, 255, uint8_t(m.opacity)};
            for (int k = 0; k < 4; ++k) {
                // Clockwise turn, y up, then to pixels (y down).
                float x = m.x + c * cornersX[k] + s * cornersY[k];
                float y = m.y - s * cornersX[k] + c * cornersY[k];
                v[size_t(i * 4 + k)] = {{x, kH - y}, col, {u[k], w[k]}};
            }
        }
        SDL_RenderGeometry(r, tex, v.data(), int(v.size()), idx.data(), int(idx.size()));
        ++frames;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rawFps()[n] = double(frames) / secs;
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
}

void Ratio(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(n);
    double e = engineFps()[n], r = rawFps()[n];
    state.counters["engineFps"] = e;
    state.counters["rawFps"] = r;
    state.counters["ratio"] = r > 0 ? e / r : 0;
}

BENCHMARK(Raw)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Engine)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(Ratio)->Arg(1000)->Iterations(1);
BENCHMARK(Raw)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(Engine)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(Ratio)->Arg(10000)->Iterations(1);

}  // namespace
