// Whole battles, simulated headless with automatic fire at fixed 1/60 s
// frames, at stages 1, 30, 100 and 200. Reports simulated seconds per wall
// second ("sim_per_wall"; "sim_per_cpu" counts the game thread's processor
// time instead, which a machine busy with other work disturbs less), how
// long the battles lasted, and the resident
// memory growth over the battles after a warm-up ("rss_growth_kb", and the
// bytes the allocator has handed out, "heap_growth_kb": steady state, so both
// should stay near zero). The Drawn variants also draw every frame into an
// 800 x 480 offscreen target, its bands on the rasteriser's drawing threads
// ("draw_threads"; KF_RASTER_THREADS=N to choose, KF_RASTER_PATH=plain|sse2|
// avx2|avx512 for the row code): "sim_per_process_cpu" then counts the
// processor time of every thread, the helpers' included.
//
// Battle: a new player's battle, which at the higher stages ends early when
//   the castle falls.
// FullWave: the castle is held (its hit points are restored after every
//   frame), so the whole 60-second spawn phase runs and every monster of the
//   stage comes; "spawned" counts them, "stage_monsters" is the stage's number.
//   The run ends with the spawn phase (the victory check one second later)
//   or at victory: a new player's tower does not clear the field of a late
//   stage, so the monsters would pile up at the castle for ever.
//   Targets: stage 30 at least 6,000x real time, stage 100 2,500x, stage 200
//   1,000x; drawn, stage 30 at least 40x.
// FirstBattle: the process's first battle (stage 30, castle held, nothing
//   loaded before it), simulated: its slowest frame ("slowest_frame_ms",
//   target under 2 ms) against the median frame.
// DrawFrame/N: one frame of the stage 30 full wave 30 s in, drawn again and
//   again on N threads: the drawing alone ("process_cpu_us": all threads).
// FrameCost: N monsters on the field (no spawning, no firing, the castle
//   held), the cost of one frame once they all attack; it must grow linearly
//   with N (the fitted complexity is reported).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/media/Armature.h"
#include "engine/media/Audio.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/SoftRaster.h"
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

double cpuSeconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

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

void warmUp();

// The game's data, once per process; then (unless `cold`) a warm-up battle.
void loadGameOnce(bool cold = false)
{
    static bool loaded = false, warm = false;
    if (!cold && loaded && !warm) {
        warm = true;
        warmUp();
    }
    if (loaded) return;
    loaded = true;
    warm = !cold;
    // Sound as a player has it (decoding and mixing), without a device.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // KF_RASTER_PATH=plain|sse2|avx2|avx512 draws with that row code (to compare).
    if (const char* path = std::getenv("KF_RASTER_PATH")) {
        const std::string p = path;
        kf::raster::setPath(p == "plain"    ? kf::raster::Path::Plain
                            : p == "sse2"   ? kf::raster::Path::Sse2
                            : p == "avx512" ? kf::raster::Path::Avx512
                                            : kf::raster::Path::Avx2);
    }
    // KF_RASTER_THREADS=N draws each frame's bands on N threads.
    if (const char* threads = std::getenv("KF_RASTER_THREADS")) kf::raster::setThreads(std::atoi(threads));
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
    for (int i = 1; i <= 4; ++i)
        kf::TextureCache::getInstance()->addImage("gameBg" + std::to_string(i) + ".jpg");
    if (!cold) warmUp();
}

constexpr float kDt = 1.0f / 60;

// A battle of `stage` on a fresh director, replayed exactly from `seed`.
class BattleRun {
public:
    BattleRun(int stage, long seed, kf::Renderer* renderer) : renderer_(renderer), stage_(stage)
    {
        kf::Director* director = kf::Director::getInstance();
        director->reset();
        director->setRenderer(renderer);
        Data* data = Data::getInstance();
        data->stage = stage;
        data->updateAttributeLevel();
        srand48(seed);
        // The wall clock runs with the simulated time from a start fixed by
        // the seed: the game reseeds from it, so each battle replays exactly.
        kf::WallClock::set(1700000000 + seed);
        scene_ = kf::Scene::create();
        battle_ = GameMain::create();
        scene_->addChild(battle_);
        director->runWithScene(scene_);
    }
    ~BattleRun()
    {
        kf::Director* director = kf::Director::getInstance();
        director->reset();
        director->setRenderer(nullptr);
        kf::WallClock::reset();
        // The audio engine records every effect request (for tests); forget
        // the record so it does not count as battle memory.
        kf::Audio::getInstance()->reset();
    }
    GameMain* battle() const { return battle_.get(); }
    kf::Scene* scene() const { return scene_.get(); }
    // One frame; with `holdCastle` the castle's hit points are restored
    // after it. False once the castle has fallen.
    bool frame(bool holdCastle)
    {
        kf::Director::getInstance()->step(kDt);
        kf::WallClock::advance(kDt);
        ++frames_;
        shoot();
        Castle* castle = battle_->castle;
        if (holdCastle && !castle->hasDestroy) castle->hp = castle->maxHp;
        return !castle->hasDestroy;
    }

private:
    // KF_BENCH_SHOTS=DIR: drawn battles write some frames there as PNG
    // ("stage30-frame600.png"), to compare the pictures of two builds.
    void shoot()
    {
        static const char* dir = std::getenv("KF_BENCH_SHOTS");
        if (!dir || !renderer_) return;
        for (long f : {60L, 600L, 1800L, 3000L, 3600L})
            if (frames_ == f) {
                renderer_->saveScreenshot(std::string(dir) + "/stage" + std::to_string(stage_) + "-frame" +
                                          std::to_string(f) + ".png");
            }
    }

    kf::Ref<kf::Scene> scene_;
    kf::Ref<GameMain> battle_;
    kf::Renderer* renderer_ = nullptr;
    int stage_ = 0;
    long frames_ = 0;
};

struct BattleResult {
    double seconds = 0;
    int spawned = 0;
    int stageMonsters = 0;
    bool castleFell = false;
};

// One battle with automatic fire, to its end or kMaxBattleSeconds (held:
// to the end of the spawn phase).
BattleResult playBattle(int stage, long seed, kf::Renderer* renderer, bool holdCastle)
{
    BattleRun run(stage, seed, renderer);
    GameMain* b = run.battle();
    b->toAutoFire(nullptr);
    BattleResult r;
    while (r.seconds < kMaxBattleSeconds) {
        const bool standing = run.frame(holdCastle);
        r.seconds += kDt;
        if (!standing) {
            r.castleFell = true;
            break;
        }
        if (r.seconds > b->battleSeconds + 1 && (holdCastle || b->monsters.empty())) break;
    }
    r.spawned = b->spawnedCount;
    r.stageMonsters = b->stageMonsterNum;
    return r;
}

void runBattles(benchmark::State& state, kf::Renderer* renderer, bool holdCastle)
{
    loadGameOnce();
    const int stage = int(state.range(0));
    double simulated = 0, wall = 0, cpu = 0, processCpu = 0;
    long battles = 0, spawned = 0, stageMonsters = 0;
    long rssAfterWarmUp = 0, rssLast = 0, heapAfterWarmUp = 0, heapLast = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        BattleResult r = playBattle(stage, 1000 + battles, renderer, holdCastle);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
        processCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        if (holdCastle && r.castleFell) {
            state.SkipWithError("the held castle fell");
            return;
        }
        simulated += r.seconds;
        spawned += r.spawned;
        stageMonsters += r.stageMonsters;
        ++battles;
        rssLast = residentKb();
        heapLast = heapInUseKb();
        if (battles == kWarmUpBattles) {
            rssAfterWarmUp = rssLast;
            heapAfterWarmUp = heapLast;
        }
        if (std::getenv("KF_BENCH_TRACE"))
            std::fprintf(stderr, "battle %ld: %ld kB resident, %ld kB heap in use\n", battles, rssLast,
                         heapLast);
    }
    state.counters["sim_per_wall"] = wall > 0 ? simulated / wall : 0;
    state.counters["sim_per_cpu"] = cpu > 0 ? simulated / cpu : 0;
    if (renderer) {
        // Drawn: all the processor time the frames took, the drawing threads'
        // included, and how many drew.
        state.counters["sim_per_process_cpu"] = processCpu > 0 ? simulated / processCpu : 0;
        state.counters["draw_threads"] = kf::raster::threads();
    }
    state.counters["battle_s"] = battles ? simulated / double(battles) : 0;
    state.counters["battles"] = double(battles);
    if (holdCastle && battles) {
        state.counters["spawned"] = double(spawned) / double(battles);
        state.counters["stage_monsters"] = double(stageMonsters) / double(battles);
    }
    if (battles > kWarmUpBattles) {
        state.counters["rss_growth_kb"] = double(rssLast - rssAfterWarmUp);
        state.counters["heap_growth_kb"] = double(heapLast - heapAfterWarmUp);
    }
}

kf::Renderer* offscreen()
{
    static std::unique_ptr<kf::Renderer> renderer = kf::Renderer::createOffscreen(800, 480);
    return renderer.get();
}

// The first battle of the process, simulated, with nothing of it used
// before (pictures, sounds, fonts come when the battle first asks): the
// slowest frame against the median. Must run first.
void BM_FirstBattle(benchmark::State& state)
{
    loadGameOnce(true);
    std::vector<double> frames;
    for (auto _ : state) {
        BattleRun run(int(state.range(0)), 1000, nullptr);
        run.battle()->toAutoFire(nullptr);
        for (int i = 0; i < 60 * 61; ++i) {
            const auto start = std::chrono::steady_clock::now();
            run.frame(true);
            frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    const size_t slowest = size_t(std::max_element(frames.begin(), frames.end()) - frames.begin());
    state.counters["slowest_frame_ms"] = 1000 * frames[slowest];
    state.counters["slowest_frame"] = double(slowest + 1);
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    state.counters["median_frame_us"] = 1e6 * sorted[sorted.size() / 2];
    state.counters["p999_frame_ms"] = 1000 * sorted[sorted.size() * 999 / 1000];
}

// One drawn battle of 20 s before anything is timed, so that loading what a
// battle uses the first time (pictures, fonts, sounds) is not counted.
void warmUp()
{
    BattleRun run(30, 1, offscreen());
    run.battle()->toAutoFire(nullptr);
    for (int i = 0; i < 60 * 20; ++i) run.frame(true);
}

void BM_Battle(benchmark::State& state)
{
    runBattles(state, nullptr, false);
}
void BM_FullWave(benchmark::State& state)
{
    runBattles(state, nullptr, true);
}

void BM_BattleDrawn(benchmark::State& state)
{
    if (!offscreen()) return state.SkipWithError("no offscreen renderer");
    runBattles(state, offscreen(), false);
}

void BM_FullWaveDrawn(benchmark::State& state)
{
    if (!offscreen()) return state.SkipWithError("no offscreen renderer");
    runBattles(state, offscreen(), true);
}

// N monsters of the ordinary kinds spread over the field, walked up to the
// castle; then each timed iteration is one frame.
void frameCost(benchmark::State& state, kf::Renderer* renderer)
{
    loadGameOnce();
    const int n = int(state.range(0));
    BattleRun run(30, 1000, renderer);
    GameMain* b = run.battle();
    b->unschedule(&GameMain::updateEnemy);
    // Kinds 4 (rises from death), 5 (attacks once) and the treasure carriers
    // 7 and 8 come and go; the others stay and attack.
    static const int kinds[] = {0, 1, 2, 3, 6};
    for (int i = 0; i < n; ++i) b->addEnemy(kinds[i % 5], 1, 0, 820 + (i * 7) % 60, 60 + (i * 37) % 260);
    // Long enough for the slowest kind to reach the castle.
    for (int i = 0; i < 60 * 40; ++i) run.frame(true);
    for (auto _ : state)
        if (!run.frame(true)) return state.SkipWithError("the held castle fell");
    state.counters["monsters"] = double(b->monsters.size());
    state.SetComplexityN(n);
}

// One frame of the stage 30 full wave 30 s in (78 monsters spawned, most on
// the field), drawn again and again into the offscreen target on N threads:
// the drawing alone, without the simulation.
void BM_DrawFrame(benchmark::State& state)
{
    loadGameOnce();
    kf::Renderer* renderer = offscreen();
    if (!renderer) return state.SkipWithError("no offscreen renderer");
    const int saved = kf::raster::threads();
    kf::raster::setThreads(int(state.range(0)));
    {
        BattleRun run(30, 1000, renderer);
        run.battle()->toAutoFire(nullptr);
        for (int i = 0; i < 60 * 30; ++i) run.frame(true);
        const double processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        for (auto _ : state) renderer->render(run.scene());
        state.counters["process_cpu_us"] = benchmark::Counter(
            1e6 * (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart), benchmark::Counter::kAvgIterations);
        state.counters["monsters"] = double(run.battle()->monsters.size());
    }
    kf::raster::setThreads(saved);
}

void BM_FrameCost(benchmark::State& state)
{
    frameCost(state, nullptr);
}
void BM_FrameCostDrawn(benchmark::State& state)
{
    if (!offscreen()) return state.SkipWithError("no offscreen renderer");
    frameCost(state, offscreen());
}

}  // namespace

BENCHMARK(BM_FirstBattle)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Battle)->Arg(1)->Arg(30)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_FullWave)->Arg(1)->Arg(30)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BattleDrawn)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FullWaveDrawn)
    ->Arg(1)
    ->Arg(30)
    ->Arg(100)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_DrawFrame)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameCost)
    ->RangeMultiplier(2)
    ->Range(10, 160)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameCostDrawn)
    ->RangeMultiplier(2)
    ->Range(10, 160)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);
