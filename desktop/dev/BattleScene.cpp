// Development scene `--scene battle --stage N`: the campaign battle of stage N
// built by GameMain::scene(), as the upgrade screen's go button builds it,
// with its display, dialogs and tutorial layer. The mouse is the finger.
// `--hero H` equips hero H for the battle (stages 1 to 3 play the tutorial's
// hero whatever is asked).
//
// With --autoplay the battle plays itself (Autoplay.h): the battle story
// counts as seen (for this run; nothing is saved for it) and a bot fights as
// a player would. With --report FILE a BattleReport watches the battle and
// the program writes its summary when it ends.
#include "desktop/dev/Autoplay.h"
#include "desktop/dev/BattleReport.h"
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
    if (!scene) return scene;
    if (!devOptions().report.empty()) BattleReport::attach(scene);
    if (autoplay) Autoplay::attach(scene);
    return scene;
}

}  // namespace dev
