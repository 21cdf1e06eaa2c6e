// Development scene `--scene battle --stage N`: the campaign battle of stage N
// built by GameMain::scene(), as the upgrade screen's go button builds it,
// with its display, dialogs and tutorial layer. The mouse is the finger.
//
// Headless runs have no one to tap: the battle story counts as seen (for
// this run; nothing is saved for it) and, outside stage 1 whose switch is
// hidden, automatic fire is switched on as the player would, so a
// screenshot shows the battle at work.
#include <SDL.h>

#include "desktop/SandboxScene.h"
#include "engine/ui/SceneRegistry.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"

namespace {

kf::Ref<kf::Scene> createBattle()
{
    prepareDevBattle();
    const bool headless = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    Data* data = Data::getInstance();
    if (headless) data->battleStorySeen = 1;
    kf::Ref<kf::Scene> scene = GameMain::scene();
    if (headless && data->stage != 1)
        for (const auto& child : scene->getChildren())
            if (auto* battle = dynamic_cast<GameMain*>(child.get()))
                battle->toAutoFire(battle->autoFireButton);
    return scene;
}

const bool registered = [] {
    kf::SceneRegistry::getInstance()->add("battle", createBattle);
    return true;
}();

}  // namespace
