// Whole battles, simulated headless with automatic fire at fixed 1/60 s
// frames, at stages 1, 30 and 100. Reports simulated seconds per wall second
// ("sim_per_wall"), how long the battles lasted, and the resident memory
// growth over the battles after a warm-up ("rss_growth_kb", and the bytes
// the allocator has handed out, "heap_growth_kb": steady state, so both
// should stay near zero). The Drawn variant also draws every frame into
// an 800 x 480 offscreen target.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/media/Armature.h"
#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture.h"
#include "engine/scene/Director.h"
#include "game/battle/Castle.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

namespace {

// Battles end at defeat, at victory (spawn phase over and the field clear) or
// after this many simulated seconds.
constexpr double kMaxBattleSeconds = 150;
// Memory growth is measured from the end of this battle to the last one: the
// first battles still raise the allocator's high-water mark.
constexpr long kWarmUpBattles = 40;

long residentKb()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Bytes the allocator has handed out and not got back.
long heapInUseKb()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

void loadGameOnce()
{
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    kf::setLogSink([](const std::string&) {});
    auto* files = kf::FileUtils::getInstance();
    files->setSearchPaths({KF_GENERATED_ASSETS, KF_SOURCE_ASSETS});
    char dir[] = "/tmp/kf-bench-XXXXXX";
    files->setWritablePath(std::string(mkdtemp(dir)) + "/data");
    iniHelper::getInstance();
    kf::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("b.plist");
    kf::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("magic.plist");
    auto* store = kf::ArmatureDataManager::getInstance();
    for (int i = 1; i <= 9; ++i) store->addArmatureFileInfo("enemy" + std::to_string(i) + ".ExportJson");
    store->addArmatureFileInfo("dijing1.ExportJson");
    // Each battle draws one of four backgrounds (800 x 480, 1.5 MB each) that
    // the texture cache then keeps: load them all up front so that filling
    // the cache does not look like growth.
    for (int i = 1; i <= 4; ++i) kf::TextureCache::getInstance()->addImage("gameBg" + std::to_string(i) + ".jpg");
}

// One battle; returns the simulated seconds.
double playBattle(int stage, long seed, kf::Renderer* renderer)
{
    kf::Director* director = kf::Director::getInstance();
    director->reset();
    director->setRenderer(renderer);
    Data* data = Data::getInstance();
    data->stage = stage;
    data->updateAttributeLevel();
    srand48(seed);
    // The wall clock runs with the simulated time from a start fixed by the
    // seed: the game reseeds from it, so each battle replays exactly.
    kf::WallClock::set(1700000000 + seed);
    auto scene = kf::Scene::create();
    auto battle = GameMain::create();
    GameMain* b = battle.get();
    scene->addChild(battle);
    director->runWithScene(scene);
    b->toAutoFire(nullptr);
    const float dt = 1.0f / 60;
    double t = 0;
    while (t < kMaxBattleSeconds) {
        director->step(dt);
        kf::WallClock::advance(dt);
        t += dt;
        if (b->castle->hasDestroy) break;
        if (t > b->battleSeconds + 1 && b->monsters.empty()) break;
    }
    director->reset();
    director->setRenderer(nullptr);
    kf::WallClock::reset();
    // The audio engine records every effect request (for tests); forget the
    // record so it does not count as battle memory.
    kf::Audio::getInstance()->reset();
    return t;
}

void runBattles(benchmark::State& state, kf::Renderer* renderer)
{
    loadGameOnce();
    const int stage = int(state.range(0));
    double simulated = 0, wall = 0;
    long battles = 0;
    long rssAfterWarmUp = 0, rssLast = 0, heapAfterWarmUp = 0, heapLast = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        simulated += playBattle(stage, 1000 + battles, renderer);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++battles;
        rssLast = residentKb();
        heapLast = heapInUseKb();
        if (battles == kWarmUpBattles) {
            rssAfterWarmUp = rssLast;
            heapAfterWarmUp = heapLast;
        }
        if (std::getenv("KF_BENCH_TRACE"))
            std::fprintf(stderr, "battle %ld: %ld kB resident, %ld kB heap in use\n", battles, rssLast, heapLast);
    }
    state.counters["sim_per_wall"] = wall > 0 ? simulated / wall : 0;
    state.counters["battle_s"] = battles ? simulated / double(battles) : 0;
    state.counters["battles"] = double(battles);
    if (battles > kWarmUpBattles) {
        state.counters["rss_growth_kb"] = double(rssLast - rssAfterWarmUp);
        state.counters["heap_growth_kb"] = double(heapLast - heapAfterWarmUp);
    }
}

void BM_Battle(benchmark::State& state) { runBattles(state, nullptr); }

void BM_BattleDrawn(benchmark::State& state)
{
    static std::unique_ptr<kf::Renderer> renderer = kf::Renderer::createOffscreen(800, 480);
    if (!renderer) {
        state.SkipWithError("no offscreen renderer");
        return;
    }
    runBattles(state, renderer.get());
}

}  // namespace

BENCHMARK(BM_Battle)->Arg(1)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_BattleDrawn)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(2);
