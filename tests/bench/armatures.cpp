// Armature animation cost: N copies of the test monster (five bones) walking
// in one batch, stepped through the director (update: tweening, posing, box,
// draw order). "Draw" also renders them to an 800 x 480 software target.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "engine/core/Log.h"
#include "engine/media/Armature.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/RenderContext.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"

namespace {

// Resets the shared director, loads the armature and sets a scene of n copies running. Returns
// null, before the scene is run, if a copy can't be created, so callers must check.
kf::Ref<kf::Scene> makeField(int n)
{
    kf::Director::getInstance()->reset();
    kf::FileUtils::getInstance()->setSearchPaths({std::string(KF_TEST_SOURCE_DIR) + "/fixtures/armature"});
    kf::ArmatureDataManager::getInstance()->addArmatureFileInfo("testmonster.ExportJson");
    auto scene = kf::Scene::create();
    auto batch = kf::BatchNode::create();
    scene->addChild(batch);
    for (int i = 0; i < n; ++i) {
        auto a = kf::Armature::create("testmonster");
        if (!a) return nullptr;
        // The remainders scatter the copies repeatably over x 40 to 759 and y 40 to 439: i = 20
        // lands at (60, 300).
        a->setPosition(float(40 + (i * 37) % 720), float(40 + (i * 53) % 400));
        a->setScale(0.75f);
        // Every third copy, from i = 0, attacks and the rest walk: 10 and 20 of 30.
        a->getAnimation()->play(i % 3 ? "walk" : "attack", 1);
        batch->addChild(a, 800 - i);
    }
    kf::Director::getInstance()->runWithScene(scene);
    return scene;
}

void Update(benchmark::State& state)
{
    auto scene = makeField(int(state.range(0)));
    if (!scene) {
        state.SkipWithError("test monster did not load");
        return;
    }
    for (auto _ : state) kf::Director::getInstance()->step(1.0f / 60);
    // Counts one item per armature per frame, so rates compare across different n.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    kf::Director::getInstance()->reset();
}
BENCHMARK(Update)->Arg(30)->Arg(100)->Arg(300);

void Draw(benchmark::State& state)
{
    auto scene = makeField(int(state.range(0)));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 800, 480, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!scene || !renderer) {
        state.SkipWithError("no scene or renderer");
        return;
    }
    {
        // This block destroys ctx before the renderer it was given is destroyed below.
        kf::RenderContext ctx(renderer);
        for (auto _ : state) {
            // The step is timed too, so subtracting Update at the same count approximates the
            // drawing cost.
            kf::Director::getInstance()->step(1.0f / 60);
            ctx.beginFrame(kf::Size(800, 480));
            scene->visit(ctx, kf::Transform());
            ctx.endFrame();
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    kf::Director::getInstance()->reset();
    // The software renderer draws into the surface, so it must go first.
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}
BENCHMARK(Draw)->Arg(30)->Arg(100);

}  // namespace
