// The scene changes of the battle's dialogs, with their factories.
#include "game/app/SceneFlow.h"

#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "game/app/Start.h"
#include "game/battle/GameMain.h"
#include "game/upgrade/Upgrade.h"

using namespace kf;

namespace {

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

// Builds with `factory` and hands the scene to the director. `failed` is the
// line for a factory that yields nothing.
bool change(const SceneFlow::Factory& factory, const char* failed)
{
    if (SceneFlow::changePending()) {
        kf::log("a new screen is already on its way");
        return false;
    }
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

bool SceneFlow::toStartMenu()
{
    static const Factory start = [] { return Start::scene(); };
    return change(flow().start ? flow().start : start, "the start menu could not be built");
}

bool SceneFlow::toUpgrade()
{
    static const Factory upgrade = [] { return Upgrade::scene(); };
    return change(flow().upgrade ? flow().upgrade : upgrade, "the upgrade screen could not be built");
}

bool SceneFlow::toBattle()
{
    static const Factory battle = [] { return GameMain::scene(); };
    return change(flow().battle ? flow().battle : battle, "the battle could not be built");
}
