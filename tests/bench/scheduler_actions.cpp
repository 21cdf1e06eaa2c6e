// Per-frame cost of the scheduler and the action system: 10,000 nodes, each
// running RepeatForever(Sequence(MoveBy, ScaleBy, CallFunc)) and a repeating
// timer, stepped at 1/60 s. Counts heap allocations per frame through a
// replaced global operator new (steady state must be zero).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/actions/Actions.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scheduler.h"

namespace {
std::atomic<long> g_allocations{0};
}

// GCC pairs the replaced new and delete wrongly once they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n)
{
    return operator new(n);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

class Unit : public kf::Node {
public:
    static kf::Ref<Unit> create() { return kf::makeInit<Unit>(); }
    void tick(float) { ++ticks; }
    void arrived() { ++arrivals; }
    long ticks = 0;
    long arrivals = 0;
};

// range(0): nodes; range(1): 3 = actions and timers, 1 = actions only,
// 2 = timers only (to tell the two costs apart).
void SchedulerAndActions(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool withActions = state.range(1) & 1;
    const bool withTimers = state.range(1) & 2;
    kf::Director* d = kf::Director::getInstance();
    d->reset();
    kf::Ref<kf::Scene> scene = kf::Scene::create();
    d->runWithScene(scene);
    std::vector<Unit*> units;
    for (int i = 0; i < count; ++i) {
        kf::Ref<Unit> u = Unit::create();
        u->setPosition(static_cast<float>(i % 800), static_cast<float>(i % 480));
        // Durations differ per node so rounds end on different frames.
        const float t = 0.2f + static_cast<float>(i % 7) * 0.05f;
        if (withActions)
            u->runAction(kf::RepeatForever::create(
                kf::Sequence::create(kf::MoveBy::create(t, {10, 0}), kf::ScaleBy::create(t, 1.0f),
                                     kf::CallFunc::create(kf::Callback<>(u.get(), &Unit::arrived)))));
        if (withTimers) u->schedule(&Unit::tick, 0.1f + static_cast<float>(i % 5) * 0.05f);
        units.push_back(u.get());
        scene->addChild(u);
    }
    // Warm up: every round and timer has come round at least once.
    for (int i = 0; i < 120; ++i) d->step(1.0f / 60);

    const long before = g_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        d->step(1.0f / 60);
        ++frames;
    }
    const long allocations = g_allocations.load() - before;

    long ticks = 0, arrivals = 0;
    for (Unit* u : units) {
        ticks += u->ticks;
        arrivals += u->arrivals;
    }
    benchmark::DoNotOptimize(ticks);
    state.counters["nodes"] = count;
    state.counters["allocs_per_frame"] =
        frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0;
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(count) * static_cast<double>(frames),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["callbacks_per_frame"] =
        static_cast<double>(ticks + arrivals) / static_cast<double>(frames + 120);
    d->reset();
}

BENCHMARK(SchedulerAndActions)
    ->ArgNames({"nodes", "parts"})
    ->Args({10000, 3})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
