// The daily roulette: eight prize cells around a wheel. One spin a day is
// free, each further spin that day costs 2000 coins. The highlight runs three
// full turns and on to the drawn prize, slowing over its last six steps; the
// prize pops up in the middle with a firework and is granted and saved.
//
// Steps: doDialogRoulette -> toKSCJ (pay, draw) -> toRouletteRotate (one step
// each, re-armed on the panel) -> getJL (the prize pops up) -> removeYanHuo
// (end of the firework: grant, save, the menu comes back).
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/actions/Animate.h"
#include "engine/core/Clock.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture.h"
#include "engine/ui/Menu.h"
#include "game/app/ScaleMenuItem.h"
#include "game/dialogs/DialogLayer.h"
#include "game/dialogs/Reward.h"
#include "game/state/Data.h"

using namespace kf;

// x, y inside the panel, reward id, amount; clockwise from the top around
// the centre (281, 154).
const float pListR[kRouletteCells][4] = {
    {281, 244, 1000, 1000}, {364, 224, 2, 1},       {399, 154, 0, 1},    {364, 84, 1, 1},
    {281, 64, 106, 1},      {198, 84, 1000, 5000}, {163, 154, 1001, 20}, {198, 224, 404, 1},
};

namespace {
constexpr int kSpinCost = 2000;
// The prize every new player wins on the first spin.
constexpr int kFirstSpinPrize = 4;
// Tags of the start button in the menu and of its caption in the button.
constexpr int kStartTag = 0;
constexpr int kCaptionTag = 0;
// The caption stands centred above the start button: below it (8 points
// under its lower edge) a caption as long as "Spin for 2000 coins" would run
// over cells 3, 4 and 5 and under the highlight standing on them.
constexpr float kCaptionAbove = 14;

// Upper bounds of the draw for prizes 0 to 6; above the last, prize 7.
constexpr double kThresholds[kRouletteCells - 1] = {0.57, 0.65, 0.73, 0.81, 0.86, 0.94, 0.98};

Vec2 cellPosition(int i) { return {pListR[i][0], pListR[i][1]}; }
int cellReward(int i) { return static_cast<int>(pListR[i][2]); }
int cellAmount(int i) { return static_cast<int>(pListR[i][3]); }

int todayNumber(const std::string& today) { return std::atoi(today.c_str()); }
}  // namespace

int DialogLayer::roulettePrize(float r)
{
    for (int i = 0; i < kRouletteCells - 1; ++i)
        if (static_cast<double>(r) <= kThresholds[i]) return i;
    return kRouletteCells - 1;
}

float DialogLayer::rouletteStepDelay(int steps, int target)
{
    if (steps < target - 6) return 0.1f;
    return static_cast<float>(steps - target + 7) * 0.4f / 6 + 0.1f;
}

void DialogLayer::doDialogRoulette(Object* receiver, MenuHandler closeHandler)
{
    Data* data = Data::getInstance();
    dimmer->setVisible(true);
    Ref<Sprite> panel = Sprite::create("di14.png");
    panel->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(panel, 0);
    roulettePanel = panel.get();
    popIn(panel);
    Size ps = panel->getContentSize();

    Ref<Sprite> wheel = Sprite::create("dazhuanpan.png");
    wheel->setPosition(ps.width / 2, 340);
    panel->addChild(wheel, 1);
    Ref<Sprite> gift = Sprite::create("liwu.png");
    gift->setPosition(ps.width / 2, ps.height / 2 - 25);
    panel->addChild(gift, 1);

    for (int i = 0; i < kRouletteCells; ++i) {
        Ref<Sprite> cell = Sprite::create("box.png");
        cell->setPosition(cellPosition(i));
        panel->addChild(cell, 2, i);
        Ref<Node> picture = makeRewardPicture(cellReward(i), cellAmount(i));
        picture->setPosition(35, 35);
        cell->addChild(picture);
    }

    Ref<Sprite> cursor = Sprite::create("dianji.png");
    cursor->setPosition(cellPosition(0));
    panel->addChild(cursor, 3);
    rouletteCursor = cursor.get();
    roulettePos = 0;

    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    panel->addChild(menu, 2);
    rouletteMenu = menu.get();
    if (Ref<ScaleMenuItem> close =
            ScaleMenuItem::create(Sprite::create("shopClose.png"), menuCallback(receiver, closeHandler))) {
        close->setPosition(505, 329);
        close->setScale(0.8f);
        menu->addChild(close);
    }
    if (Ref<ScaleMenuItem> start = ScaleMenuItem::create(Sprite::create("kscj.png"), this, &DialogLayer::toKSCJ)) {
        start->setPosition(ps.width / 2, 140);
        Ref<Label> caption = Label::create("", "Marker Felt", 16);
        const Size button = start->getContentSize();
        caption->setPosition(button.width / 2, button.height + kCaptionAbove);
        // Dark, as the dialogs' other texts: it stands on the wheel's light centre.
        caption->setColor(kDialogTextColor);
        start->addChild(caption, 0, kCaptionTag);
        menu->addChild(start, 1, kStartTag);
    }

    srand48(WallClock::seed());
    rouletteToday = WallClock::format("%Y%m%d");
    setRouletteCaption(data->rouletteDate == todayNumber(rouletteToday) ? 15 : 14);
}

void DialogLayer::setRouletteCaption(int text)
{
    Menu* menu = rouletteMenu.get();
    Node* start = menu ? menu->getChildByTag(kStartTag) : nullptr;
    if (auto* caption = dynamic_cast<Label*>(start ? start->getChildByTag(kCaptionTag) : nullptr))
        caption->setString(Data::getInstance()->dialogTexts[static_cast<size_t>(text)]);
}

void DialogLayer::toKSCJ(Object*)
{
    Data* data = Data::getInstance();
    Node* panel = roulettePanel.get();
    if (!panel) return;
    if (data->rouletteDate == todayNumber(rouletteToday)) {
        if (data->coins < kSpinCost) {
            doDialogWarnS(data->dialogTexts[16]);
            return;
        }
        data->coins -= kSpinCost;
    }
    if (Menu* menu = rouletteMenu.get()) menu->setVisible(false);

    float r = static_cast<float>(lrand48()) * (1.0f / 2147483648.0f);
    int prize = roulettePrize(r);
    if (data->rouletteFree == 1) prize = kFirstSpinPrize;

    rouletteSteps = 0;
    rouletteTarget = prize - roulettePos + 3 * kRouletteCells;
    panel->runAction(Sequence::create(DelayTime::create(0.1f),
                                      CallFunc::create(Callback<>(this, &DialogLayer::toRouletteRotate))));
}

void DialogLayer::toRouletteRotate()
{
    Node* panel = roulettePanel.get();
    if (!panel) return;
    ++rouletteSteps;
    roulettePos = (roulettePos + 1) % kRouletteCells;
    if (Sprite* cursor = rouletteCursor.get()) cursor->setPosition(cellPosition(roulettePos));
    if (rouletteSteps >= rouletteTarget) {
        getJL();
        return;
    }
    panel->runAction(Sequence::create(DelayTime::create(rouletteStepDelay(rouletteSteps, rouletteTarget)),
                                      CallFunc::create(Callback<>(this, &DialogLayer::toRouletteRotate))));
}

void DialogLayer::getJL()
{
    Node* panel = roulettePanel.get();
    if (!panel) return;
    Size ps = panel->getContentSize();
    Ref<Node> picture = makeRewardPicture(cellReward(roulettePos), cellAmount(roulettePos));
    picture->setPosition(ps.width / 2, ps.height / 2);
    picture->setScale(0);
    panel->addChild(picture, 4);
    picture->runAction(ScaleTo::create(0.2f, 1));

    Size cs = picture->getContentSize();
    Ref<Sprite> firework = Sprite::create("yanhuo1.png");
    firework->setPosition(cs.width / 2, cs.height / 2 - 50);
    firework->setVisible(false);
    picture->addChild(firework, -1);

    std::vector<Ref<Object>> frames;
    for (int i = 1; i <= 9; ++i) {
        Ref<Texture> texture = TextureCache::getInstance()->addImage("yanhuo" + std::to_string(i) + ".png");
        Size size = texture->getContentSize();
        frames.emplace_back(SpriteFrame::create(texture, Rect(0, 0, size.width, size.height)));
    }
    firework->runAction(Sequence::create(
        DelayTime::create(0.2f), Show::create(), Animate::create(Animation::create(std::move(frames), 0.1f)),
        DelayTime::create(0.2f), CallFuncN::create(Callback<Node*>(this, &DialogLayer::removeYanHuo))));
}

void DialogLayer::removeYanHuo(Node* firework)
{
    Data* data = Data::getInstance();
    Node* panel = roulettePanel.get();
    if (!panel || !firework) return;
    // Keep the firework alive while its parent goes: this runs from its own action.
    Ref<Node> keep(firework);
    if (Node* picture = firework->getParent()) picture->removeFromParent(true);

    int id = cellReward(roulettePos);
    float amount = pListR[roulettePos][3];
    if (id == kRewardCoins)
        data->coins = static_cast<int>(static_cast<float>(data->coins) + amount);
    else if (id == kRewardCrystals)
        data->crystals = static_cast<int>(static_cast<float>(data->crystals) + amount);
    else
        grantReward(*data, id, 1);

    data->rouletteFree = 0;
    data->rouletteDate = todayNumber(rouletteToday);
    data->M2F();

    if (Menu* menu = rouletteMenu.get()) menu->setVisible(true);
    setRouletteCaption(15);
}
