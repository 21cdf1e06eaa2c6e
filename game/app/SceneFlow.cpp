// The scene changes of the battle's dialogs, with their factories.
#include "game/app/SceneFlow.h"

#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "game/battle/GameMain.h"
#include "game/upgrade/Upgrade.h"

using namespace kf;

namespace {

constexpr const char* kNoStartMenu = "no start menu scene yet: staying here";
constexpr const char* kNoUpgrade = "no upgrade scene yet: staying here";

struct Flow {
    SceneFlow::Factory start, upgrade, battle;
    // The scene that was running when the last change was asked for; the
    // change is pending while it still runs.
    WeakRef<Scene> leaving;
};

Flow& flow()
{
    static Flow f;
    return f;
}

// True when `factory` is there; otherwise logs `missing`.
bool registered(const SceneFlow::Factory& factory, const char* missing)
{
    if (!factory) kf::log("%s", missing);
    return static_cast<bool>(factory);
}

// Builds with `factory` and hands the scene to the director. `missing` is the
// line for a scene the game does not have yet, `failed` for a factory that
// yields nothing.
bool change(const SceneFlow::Factory& factory, const char* missing, const char* failed)
{
    if (SceneFlow::changePending()) {
        kf::log("a new screen is already on its way");
        return false;
    }
    if (!registered(factory, missing)) return false;
    Ref<Scene> next = factory();
    if (!next) {
        kf::log("%s", failed);
        return false;
    }
    Director* director = Director::getInstance();
    flow().leaving = director->getRunningScene();
    director->replaceScene(next);
    return true;
}

}  // namespace

void SceneFlow::setStartScene(Factory factory)
{
    flow().start = std::move(factory);
}

void SceneFlow::setUpgradeScene(Factory factory)
{
    flow().upgrade = std::move(factory);
}

void SceneFlow::setBattleScene(Factory factory)
{
    flow().battle = std::move(factory);
}

bool SceneFlow::changePending()
{
    Scene* leaving = flow().leaving.get();
    return leaving && leaving == Director::getInstance()->getRunningScene();
}

bool SceneFlow::hasStartMenu()
{
    return registered(flow().start, kNoStartMenu);
}

// The upgrade screen is Upgrade::scene() unless a factory was set in its place.
static const SceneFlow::Factory& upgradeFactory()
{
    static const SceneFlow::Factory upgrade = [] { return Upgrade::scene(); };
    return flow().upgrade ? flow().upgrade : upgrade;
}

bool SceneFlow::hasUpgrade()
{
    return registered(upgradeFactory(), kNoUpgrade);
}

bool SceneFlow::toStartMenu()
{
    return change(flow().start, kNoStartMenu, "the start menu could not be built");
}

bool SceneFlow::toUpgrade()
{
    return change(upgradeFactory(), kNoUpgrade, "the upgrade screen could not be built");
}

bool SceneFlow::toBattle()
{
    static const Factory battle = [] { return GameMain::scene(); };
    return change(flow().battle ? flow().battle : battle, "", "the battle could not be built");
}
