// How a battle ends: chests dropped by bosses and treasure carriers and
// collected by a tap, the victory test, the defeat, the coin reward and the
// tutorial loadout put back.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/actions/Actions.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpLayer.h"

using namespace kf;

namespace {
constexpr int kMaxChests = 10;
// A defeat pays the share of the spawn phase's 60 s that the battle lasted;
// the seconds after it (while the field clears) add nothing, so a defeat
// never pays more than the victory would.
constexpr int kRewardSeconds = 60;
const Vec2 kChestCounter(165, 458);
// The drop of a new chest (a tap during the drop ends it).
constexpr int kDropTag = 1;
}  // namespace

void GameMain::popChest(Enemy* monster)
{
    if (!monster || !chestMenu) return;
    int n = 0;
    if (monster->kind == 8)
        n = 1;
    else if (monster->kind == 7)
        n = 1 + int(lrand48() % 3);
    else
        n = int(lrand48() % 2);
    const int lying = chestsOnField();
    if (chestsCollected + lying + n > kMaxChests) n = kMaxChests - chestsCollected - lying;
    if (n <= 0) return;

    // Three places side by side, kept between x = 170 and 775.
    const Vec2 at = monster->getPosition();
    float slots[3] = {at.x, at.x - 60, at.x + 60};
    float shift = 0;
    if (at.x - 60 < 170)
        shift = 170 - (at.x - 60);
    else if (at.x + 60 > 775)
        shift = -((at.x + 60) - 775);
    for (float& x : slots) x += shift;

    for (int i = 0; i < n && i < 3; ++i) {
        auto chest = MenuItemSprite::create(Sprite::create("box_gold_closed.png"),
                                            Sprite::create("box_gold_closed.png"),
                                            MenuCallback(this, &GameMain::openChest));
        chest->setScale(0);
        chest->setPosition(at);
        const Size size = chest->getContentSize();
        auto glow = Sprite::create("tavern_light_rotate_.png");
        glow->setPosition(size.width / 2, size.height / 2);
        glow->runAction(RepeatForever::create(RotateBy::create(2, 360)));
        glow->runAction(
            RepeatForever::create(Sequence::create(ScaleTo::create(1, 0.5f), ScaleTo::create(1, 1.0f))));
        chest->addChild(glow, -1);
        auto drop = Spawn::create(
            MoveBy::create(0.5f, Vec2(slots[i] - at.x, 0)),
            Sequence::create(MoveBy::create(0.2f, Vec2(0, 25)), MoveBy::create(0.3f, Vec2(0, -80))),
            ScaleTo::create(0.5f, 0.5f));
        drop->setTag(kDropTag);
        chest->runAction(drop);
        chestMenu->addChild(chest);
    }
}

void GameMain::openChest(Object* sender)
{
    auto* chest = dynamic_cast<MenuItem*>(sender);
    // A chest already on its way counts once.
    if (!chest || !chest->isEnabled()) return;
    chest->setEnabled(false);
    chest->stopActionByTag(kDropTag);
    chest->runAction(
        Sequence::create(Spawn::create(MoveTo::create(0.5f, kChestCounter), ScaleTo::create(0.5f, 0)),
                         CallFuncN::create(Callback<Node*>(this, &GameMain::removeS))));
}

void GameMain::clickSelf(Node* chest)
{
    openChest(chest);
}

void GameMain::removeS(Node* chest)
{
    chestsCollected += 1;
    if (chestCountLabel) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", chestsCollected);
        chestCountLabel->setString(text);
        chestCountLabel->stopAllActions();
        chestCountLabel->setScale(1);
        chestCountLabel->runAction(Sequence::create(ScaleTo::create(0.2f, 2), ScaleTo::create(0.2f, 1)));
    }
    if (chest) chest->removeFromParent();
}

void GameMain::showVictory()
{
    if (halfSecondTicks / 2 <= battleSeconds || !monsters.empty()) return;
    if (chestsOnField() == 0) {
        resetHelpData(stage);
        onExit();
        if (dialogLayer) dialogLayer->doDialogSuccess(this);
        return;
    }
    // The last chests fly to the counter one after another; the dialog
    // opens on a later call, once the field holds none.
    const std::vector<Ref<Node>> chests = chestMenu->getChildren();
    for (size_t i = 0; i < chests.size(); ++i)
        chests[i]->runAction(
            Sequence::create(DelayTime::create(0.2f * float(i)),
                             CallFuncN::create(Callback<Node*>(this, &GameMain::clickSelf))));
}

void GameMain::gameOver()
{
    onExit();
    if (Data::getInstance()->stage < 4 && helpLayer) helpLayer->onExit();
    if (dialogLayer) dialogLayer->doDialogGameOver(this);
}

int GameMain::stageGoldReward(bool won)
{
    int reward = 300 + 25 * stage;
    if (!won) {
        const int seconds = std::min(halfSecondTicks / 2, kRewardSeconds);
        reward = int(seconds / double(kRewardSeconds) * reward);
    }
    return reward;
}

std::vector<int> GameMain::restoredLoadout(int battleStage) const
{
    std::vector<int> equipped = Data::getInstance()->equipped;
    if (equipped.size() < 5) equipped.resize(5, -1);
    if ((battleStage == 1 || battleStage == 3) && savedLoadout.size() >= 4) {
        for (size_t i = 0; i < 4; ++i) equipped[i + 1] = savedLoadout[i];
    } else if (battleStage == 2 && savedLoadout.size() >= 4) {
        equipped[4] = savedLoadout[3];
    }
    return equipped;
}

void GameMain::resetHelpData(int battleStage)
{
    Data* data = Data::getInstance();
    data->equipped = restoredLoadout(battleStage);
    data->playerLoadout.clear();
    data->M2F();
}
