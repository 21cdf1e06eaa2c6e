// Development scene `--scene battle --stage N`: the campaign battle of stage N
// built by GameMain::scene(), as the upgrade screen's go button builds it,
// with its display, dialogs and tutorial layer. The mouse is the finger.
// `--hero H` equips hero H for the battle (stages 1 to 3 play the tutorial's
// hero whatever is asked).
//
// With --autoplay the battle plays itself (Autoplay.h): the battle story
// counts as seen (for this run; nothing is saved for it) and a bot fights as
// a player would. With --report FILE a BattleReport watches the battle and
// the program writes its summary when it ends. With --hold-castle the
// castle's hit points are restored every frame: it stands through the whole
// 60-second spawn phase, and every monster of the stage comes, as in the
// battle benchmark's full wave (to measure a full battle in a window).
#include "desktop/dev/Autoplay.h"
#include "desktop/dev/BattleReport.h"
#include "desktop/dev/DevScenes.h"
#include "desktop/dev/SandboxScene.h"
#include "game/battle/Castle.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"

namespace dev {

namespace {

// Restores the battle's castle to full hit points every frame.
class CastleHold : public kf::Node {
public:
    static kf::Ref<CastleHold> create() { return kf::makeInit<CastleHold>(); }
    void onEnter() override
    {
        Node::onEnter();
        scheduleUpdate();
    }
    void update(float) override
    {
        Castle* castle = battle.get() ? battle->castle : nullptr;
        if (castle && !castle->hasDestroy) castle->hp = castle->maxHp;
    }
    kf::WeakRef<GameMain> battle;
};

}  // namespace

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
    if (devOptions().holdCastle) {
        kf::Ref<CastleHold> hold = CastleHold::create();
        hold->battle = childOf<GameMain>(scene);
        scene->addChild(hold);
    }
    return scene;
}

}  // namespace dev
