// The treasure-chest draw: a row of closed chests; one at a time moves to the
// centre and shakes, the player taps it, it opens and its reward flies to the
// place where the chest stood.
//
// Steps: doDialogDraw (chests appear 0.2 s apart) -> beginOpen (the base
// pops, the glow waits) -> beginOpen2 (next chest to the centre) ->
// beginOpen3 (it can be tapped) -> toOpen (reward drawn, granted, flying) ->
// removeChest -> beginOpen2 ... -> the end of the draw (mode 1: the victory
// buttons; mode 2: the close button). Only the chest at the centre is enabled.
#include <cstdlib>

#include "engine/actions/Actions.h"
#include "engine/core/Clock.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Menu.h"
#include "game/app/ScaleMenuItem.h"
#include "game/dialogs/DialogLayer.h"
#include "game/dialogs/Reward.h"
#include "game/state/Data.h"

using namespace kf;

namespace {
// Tags in the draw panel.
constexpr int kGlowTag = 0;
constexpr int kBaseTag = 1;
// Rewards take tags 10, 11, 12 and so on in the order they are opened, clear of the glow's 0 and
// the base's 1; endDraw finds them again by counting up from here.
constexpr int kFirstRewardTag = 10;
// Tag of the close menu inside the base.
constexpr int kCloseMenuTag = 0;

// Height of the stage (base, glow, the chest being opened) at the window's
// horizontal centre.
constexpr float kStageY = 308;
}  // namespace

// Resets the state of the draw, builds the row of hidden chests and lets timed actions carry it
// on. Since drawSavesRewards is cleared here, a caller that wants each reward saved at once has to
// set it after this call.
void DialogLayer::doDialogDraw(int mode, int count, Object* receiver, MenuHandler handler, bool guaranteeHero)
{
    drawMode = mode;
    drawCount = count;
    drawReceiver = receiver;
    drawHandler = handler;
    drawSavesRewards = false;
    heroChest = -1;
    // The pick is a chest tag from 0 to 9, which toOpen compares with the tapped chest. Without
    // the guarantee heroChest stays -1, which matches no chest because the tags start at 0.
    if (guaranteeHero) heroChest = static_cast<int>(lrand48() % 10);
    openedCount = 0;

    Ref<Sprite> panel = Sprite::create();
    panel->setContentSize(winSize);
    panel->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(panel, 10);
    drawPanel = panel.get();
    Ref<Menu> chests = Menu::create();
    chests->setPosition(0, 0);
    panel->addChild(chests, 5);
    drawMenu = chests.get();

    // Built once per draw, so all chests of the row take their rewards from the same pool.
    drawPool = makeDrawPool(static_cast<int>(Data::getInstance()->heroTable.size()));

    for (int i = 0; i < count; ++i) {
        Ref<MenuItemImage> chest = MenuItemImage::create("box_gold_closed.png", "box_gold_closed.png",
                                                         Callback<Object*>(this, &DialogLayer::toOpen));
        chest->setScale(0.5f);
        chest->setVisible(false);
        // Stays disabled until beginOpen3, so a tap on a chest still waiting in the row opens
        // nothing.
        chest->setEnabled(false);
        chest->setPosition(drawChestPosition(i, count, winSize.width));
        chests->addChild(chest, 1, i);
        // Chest i shows after 0.2 * i seconds: the first at once, the tenth after 1.8 s.
        std::vector<Ref<FiniteTimeAction>> appear = {DelayTime::create(0.2f * static_cast<float>(i)),
                                                     Show::create()};
        // Only the last chest carries the call, so the stage is built once, after the whole row is
        // on show.
        if (i == count - 1) appear.push_back(CallFunc::create(Callback<>(this, &DialogLayer::beginOpen)));
        chest->runAction(Sequence::create(appear));
    }
    // Nothing to show: go straight to the stage, which ends the draw.
    if (count <= 0) beginOpen();

    if (mode == 2) {
        Ref<Sprite> strip = Sprite::create("xiaobeijing.png");
        strip->setPosition(winSize.width / 2, 85);
        strip->setScaleY(3.5f);
        panel->addChild(strip, 4);
    }
}

void DialogLayer::beginOpen()
{
    Node* panel = drawPanel.get();
    if (!panel) return;
    Ref<Sprite> base = Sprite::create("diban.png");
    base->setPosition(winSize.width / 2, kStageY);
    panel->addChild(base, 3, kBaseTag);
    Ref<Sprite> title = Sprite::create("shenqibx.png");
    title->setPosition(base->getContentSize().width / 2, 288);
    base->addChild(title);
    // The title is a child of the base and so pops in with it. The three scalings take 0.4 s and
    // the pause 0.2 s, so beginOpen2 runs 0.6 s from here.
    base->setScale(0);
    base->runAction(Sequence::create(ScaleTo::create(0.2f, 1.2f), ScaleTo::create(0.1f, 0.8f),
                                     ScaleTo::create(0.1f, 1.0f), DelayTime::create(0.2f),
                                     CallFunc::create(Callback<>(this, &DialogLayer::beginOpen2))));

    Ref<Sprite> glow = Sprite::create("tavern_light_rotate_.png");
    glow->setPosition(winSize.width / 2, kStageY);
    glow->setScale(0);
    // Z-order 4 puts the glow over the base (3) but behind the chests (5) and the rewards (6). It
    // stays at scale 0 until beginOpen2 grows it.
    panel->addChild(glow, 4, kGlowTag);
    glow->runAction(RepeatForever::create(RotateBy::create(2, 180)));

    if (drawMode == 2) {
        Ref<Menu> closeMenu = Menu::create();
        closeMenu->setPosition(0, 0);
        if (Ref<ScaleMenuItem> close = ScaleMenuItem::create(Sprite::create("shopClose.png"),
                                                             menuCallback(drawReceiver.get(), drawHandler))) {
            close->setPosition(250, 290);
            closeMenu->addChild(close);
        }
        // Hidden until endDraw, so that the draw can't be closed while chests are left.
        closeMenu->setVisible(false);
        base->addChild(closeMenu, 0, kCloseMenuTag);
    }
}

void DialogLayer::beginOpen2()
{
    Menu* chests = drawMenu.get();
    Node* panel = drawPanel.get();
    if (!chests || !panel) return;
    // Reached with an empty row only when the draw began without chests; removeChest checks for
    // the last one itself.
    if (chests->getChildren().empty()) {
        endDraw();
        return;
    }
    Node* chest = chests->getChildren().front();
    // Must be read before the move below starts: toOpen sends the reward to this place.
    chestHome = chest->getPosition();
    chest->runAction(Sequence::create(
        Spawn::create(MoveTo::create(0.5f, {winSize.width / 2, kStageY}), ScaleTo::create(0.5f, 1.0f)),
        CallFuncN::create(Callback<Node*>(this, &DialogLayer::beginOpen3))));
    // Runs beside the move: after each second of rest the chest shakes for 0.3 s. It never ends by
    // itself; toOpen stops it.
    chest->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(1), RotateTo::create(0.05f, -15), RotateTo::create(0.1f, 15),
                         RotateTo::create(0.1f, -15), RotateTo::create(0.05f, 0))));
    // The 0.5 s wait matches the chest's move, so the glow opens once the chest has arrived.
    if (Node* glow = panel->getChildByTag(kGlowTag))
        glow->runAction(Sequence::create(DelayTime::create(0.5f), ScaleTo::create(0.2f, 1)));
}

void DialogLayer::beginOpen3(Node* chest)
{
    if (auto* item = dynamic_cast<MenuItem*>(chest)) item->setEnabled(true);
}

void DialogLayer::toOpen(Object* sender)
{
    auto* chest = dynamic_cast<MenuItemImage*>(sender);
    Node* panel = drawPanel.get();
    if (!chest || !panel) return;
    Data* data = Data::getInstance();
    data->playEffect(9);
    // Disabled first, so that a second tap during the 0.5 s shrink can't grant another reward.
    chest->setEnabled(false);
    chest->stopAllActions();
    // The shake may have been stopped in mid-swing, up to 15 degrees off, so the chest is set
    // upright again.
    chest->setRotation(0);
    chest->setNormalImage(Sprite::create("box_gold_open.png"));
    chest->setSelectedImage(Sprite::create("box_gold_open.png"));
    Ref<Sprite> light = Sprite::create("box_gold_ligh.png");
    Size cs = chest->getContentSize();
    light->setPosition(cs.width / 2 + 7, cs.height / 2 + 20);
    chest->addChild(light);

    srand48(WallClock::seed());
    int heroRows = static_cast<int>(data->heroTable.size());
    int reward = drawChestReward(drawPool, chest->getTag() == heroChest, heroRows);
    int amount = drawRewardAmount(reward);
    // Granted at the tap, before the animation, so the reward doesn't depend on the flight
    // reaching its end.
    grantReward(*data, reward, amount);
    if (drawSavesRewards) data->M2F();

    Vec2 from = chest->getPosition();
    Ref<Node> picture = makeRewardPicture(reward, amount);
    picture->setPosition(from);
    picture->setScale(0);
    panel->addChild(picture, 6, kFirstRewardTag + openedCount);
    ++openedCount;
    // Out of the chest and down onto the chest's place in the row, spinning.
    picture->runAction(Sequence::create(MoveBy::create(0.15f, {0, 50}),
                                        MoveBy::create(0.35f, {0, chestHome.y - from.y - 50})));
    // Runs together with the vertical sequence above, and both last 0.5 s. The vertical steps add
    // up to chestHome.y - from.y: from 308 to a home at 100, for instance, it is +50 and then
    // -258, a net -208. The 720 degrees are two full turns, so the picture lands upright.
    picture->runAction(Spawn::create(MoveBy::create(0.5f, {chestHome.x - from.x, 0}),
                                     ScaleTo::create(0.5f, 1), RotateBy::create(0.5f, 720)));

    if (Node* glow = panel->getChildByTag(kGlowTag)) glow->runAction(ScaleTo::create(0.5f, 0));
    // The shrink lasts as long as the reward's flight, so the next chest sets off only when the
    // reward has landed.
    chest->runAction(Sequence::create(ScaleTo::create(0.5f, 0),
                                      CallFuncN::create(Callback<Node*>(this, &DialogLayer::removeChest))));
}

void DialogLayer::removeChest(Node* chest)
{
    Menu* chests = drawMenu.get();
    if (!chests) return;
    chests->removeChild(chest, true);
    if (!chests->getChildren().empty())
        beginOpen2();
    else
        endDraw();
}

// In mode 1 the base shrinks away while the reward pictures stay in the panel, raised by 55; in
// mode 2 the base has to stay, since it holds the close menu.
void DialogLayer::endDraw()
{
    Node* panel = drawPanel.get();
    if (!panel) return;
    Node* base = panel->getChildByTag(kBaseTag);
    if (drawMode == 1) {
        if (base) base->runAction(ScaleTo::create(0.2f, 0));
        for (int i = 0; i < openedCount; ++i)
            if (Node* picture = panel->getChildByTag(kFirstRewardTag + i))
                picture->runAction(MoveBy::create(0.2f, {0, 55}));
        if (Menu* buttons = resultMenu.get()) buttons->setVisible(true);
    } else if (base) {
        if (Node* closeMenu = base->getChildByTag(kCloseMenuTag)) closeMenu->setVisible(true);
    }
}

void DialogLayer::boxDoBack(Object*)
{
    Data* data = Data::getInstance();
    data->playEffect(1);
    // The chests, the stage and the reward pictures are all inside the panel and go with it.
    if (Node* panel = drawPanel.get()) panel->removeFromParent(true);
    enableMenus();
    // Writes out the rewards that toOpen granted without saving when drawSavesRewards was off.
    data->M2F();
}
