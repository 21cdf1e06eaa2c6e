// Development scene `--scene battle --stage N`: the campaign battle of stage N
// built by GameMain::scene(), as the upgrade screen's go button builds it,
// with its display, dialogs and tutorial layer. The mouse is the finger.
//
// With --autoplay the battle plays itself: the battle story counts as seen
// (for this run; nothing is saved for it) and, outside stage 1 whose switch
// is hidden, automatic fire is switched on as the player would.
#include "desktop/dev/DevScenes.h"
#include "desktop/dev/SandboxScene.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"

namespace dev {

kf::Ref<kf::Scene> createBattleScene()
{
    prepareDevBattle();
    const bool autoplay = devOptions().autoplay;
    Data* data = Data::getInstance();
    if (autoplay) data->battleStorySeen = 1;
    kf::Ref<kf::Scene> scene = GameMain::scene();
    if (autoplay && scene && data->stage != 1)
        for (const auto& child : scene->getChildren())
            if (auto* battle = dynamic_cast<GameMain*>(child.get()))
                battle->toAutoFire(battle->autoFireButton);
    return scene;
}

}  // namespace dev
