// The daily sign-in: a calendar of eight reward cells, one per sign-in. The
// cells already claimed carry a stamp, the next one is highlighted, and the
// only button claims it; there is no way to close the dialog without claiming.
//
// Steps: doDialogSignIn -> toSignIn (coins, crystals or an item are granted
// at once; chests open the draw, whose close button comes back here) ->
// signInCloseDraw (count, date, save, a new upgrade screen).
#include <algorithm>

#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Menu.h"
#include "game/app/SceneFlow.h"
#include "game/app/ScaleMenuItem.h"
#include "game/dialogs/DialogLayer.h"
#include "game/dialogs/Reward.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

using namespace kf;

namespace {
// The reward of a sign-in row that opens a chest draw.
constexpr int kRewardChests = 1002;
constexpr int kSignInCells = 8;
// signInDays never goes above this: after the eighth claim the eighth
// reward is offered every day.
constexpr int kLastSignInDay = 7;

// The row offered next. A save with a count outside 0..7 reads the nearest row.
int offeredDay(const Data& data)
{
    return std::clamp(data.signInDays, 0, kLastSignInDay);
}

// Where cell d stands in the panel: five on the upper row, three below.
Vec2 cellPosition(int d)
{
    if (d < 5) return {136.0f + 74.0f * static_cast<float>(d), 235};
    return {210.0f + 74.0f * static_cast<float>(d - 5), 123};
}

// The reward inside a cell's slot: chests (and ids the game has no picture
// for) show a closed chest, everything else its reward frame without the
// amount.
Ref<Node> cellReward(int id)
{
    if (rewardKind(id) == RewardKind::Unknown) {
        Ref<Sprite> chest = Sprite::create("box_gold_closed.png");
        chest->setScale(0.5f);
        return chest;
    }
    return makeRewardPicture(id, 0, false);
}

// The cell's texts are in the dialog's dark ink, so they read on the
// parchment cell.
Ref<Sprite> makeCell(const ConfigRow& row)
{
    Ref<Sprite> cell = Sprite::create("di15.png");
    Ref<Label> caption = Label::create(row[4], "Marker Felt", 14);
    caption->setColor(kDialogTextColor);
    caption->setPosition(34, 93);
    cell->addChild(caption);
    Ref<Sprite> slot = Sprite::create("box.png");
    slot->setPosition(34, 52);
    Ref<Node> reward = cellReward(iniHelper::string2int(row[2]));
    reward->setPosition(35, 35);
    slot->addChild(reward);
    cell->addChild(slot);
    Ref<Label> amount = Label::create("x" + row[3], "Marker Felt", 16);
    amount->setColor(kDialogTextColor);
    amount->setPosition(34, 13);
    cell->addChild(amount);
    return cell;
}
}  // namespace

void DialogLayer::doDialogSignIn(const std::string& today)
{
    signInToday = today;
    signInFinished = false;
    dimmer->setVisible(true);
    Data* data = Data::getInstance();

    Ref<Sprite> panel = Sprite::create("di14.png");
    panel->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(panel, 0);
    signInPanel = panel.get();
    popIn(panel.get());
    Size ps = panel->getContentSize();
    Ref<Sprite> title = Sprite::create("denglijiangli.png");
    title->setPosition(ps.width / 2, 340);
    panel->addChild(title, 1);

    const int next = offeredDay(*data);
    for (int d = 0; d < kSignInCells; ++d) {
        Ref<Sprite> cell = makeCell(data->signInTable[static_cast<size_t>(d)]);
        cell->setPosition(cellPosition(d));
        if (d < data->signInDays) {
            Ref<Sprite> stamp = Sprite::create("yilingqu.png");
            stamp->setPosition(34, 53);
            cell->addChild(stamp, 2);
        } else if (d == next) {
            Ref<Scale9Sprite> highlight = Scale9Sprite::create("dianji.png");
            highlight->setPreferredSize({76, 114});
            highlight->setPosition(34, 53);
            cell->addChild(highlight, 2);
        }
        panel->addChild(cell, 1, d);
    }

    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    if (Ref<ScaleMenuItem> claim =
            ScaleMenuItem::create(Sprite::create("lqjl.png"), this, &DialogLayer::toSignIn)) {
        claim->setPosition(281, 40);
        menu->addChild(claim);
        signInButton = claim.get();
    }
    panel->addChild(menu);
}

void DialogLayer::toSignIn(Object*)
{
    // The button goes off at the first press, so a second tap in the same
    // moment (or while the new screen is on its way) grants nothing more.
    MenuItem* button = signInButton.get();
    if (!button || !button->isEnabled()) return;
    button->setEnabled(false);

    Data* data = Data::getInstance();
    const ConfigRow& row = data->signInTable[static_cast<size_t>(offeredDay(*data))];
    int id = iniHelper::string2int(row[2]);
    int amount = iniHelper::string2int(row[3]);
    if (id == kRewardChests) {
        doDialogDraw(2, amount, this, menuHandler(&DialogLayer::signInCloseDraw), false);
        return;
    }
    // Coins and crystals add the amount; any other id is one item in the bag.
    grantReward(*data, id, amount);
    signInCloseDraw(button);
}

void DialogLayer::signInCloseDraw(Object*)
{
    if (signInFinished) return;
    signInFinished = true;
    Data* data = Data::getInstance();
    data->signInDays = std::min(data->signInDays + 1, kLastSignInDay);
    data->lastSignInDate = iniHelper::string2int(signInToday);
    data->M2F();
    SceneFlow::toUpgrade();
}
