// The dialogs the battle opens: pause, victory with its reward count-up,
// defeat, the prompt selling an early quick-time event, and the battle story.
//
// Every opener is called by the battle after it has paused itself (it ran its
// own exit handling); a dialog gives the battle back by running the battle's
// enter handling, or leaves it for another scene through SceneFlow.
//
// Victory: pop-in -> coins count up (changeCoin) -> crystals count up
// (changeCrystal) -> the chest draw when chests were collected (its end shows
// resultMenu) or resultMenu at once -> a button changes the scene. The
// rewards are granted when the dialog opens and saved by the button.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "engine/actions/Actions.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Menu.h"
#include "game/app/ScaleMenuItem.h"
#include "game/app/SceneFlow.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpLayer.h"

using namespace kf;

namespace {

// Tags in the quick-time-event prompt and its menu.
constexpr int kQteMenuTag = 1;
constexpr int kQteCancelTag = 0;
constexpr int kQteOkTag = 1;

// Tags in the story panel.
constexpr int kStoryLabelTag = 0;
constexpr int kStoryMenuTag = 1;
constexpr int kStoryArrowTag = 2;

// The battles whose tutorial replaced the loadout: leaving one puts it back.
constexpr int kLastTutorialStage = 3;

// Crystals of a victory, besides the coins.
constexpr int kVictoryCrystals = 2;

// Both count-ups step every 0.01 s; the story types a step every 0.05 s.
constexpr float kCountStep = 0.01f;
constexpr float kTypeStep = 0.05f;
// Bytes added per typing step: one character of a three-byte script.
constexpr size_t kTypeBytes = 3;

// An empty sprite of the window's size at the window centre: a container
// whose children are placed in window coordinates.
Ref<Sprite> windowPanel(Size win)
{
    Ref<Sprite> panel = Sprite::create();
    panel->setContentSize(win);
    panel->setPosition(win.width / 2, win.height / 2);
    return panel;
}

Ref<Sprite> picture(const char* name, Vec2 at, float scale = 1)
{
    Ref<Sprite> s = Sprite::create(name);
    s->setPosition(at);
    s->setScale(scale);
    return s;
}

// A standard button at `at` in `menu` calling fn on the dialog layer.
ScaleMenuItem* addButton(Menu* menu, const char* name, Vec2 at, DialogLayer* target,
                         void (DialogLayer::*fn)(Object*), int tag = -1)
{
    Ref<ScaleMenuItem> item = ScaleMenuItem::create(Sprite::create(name), MenuCallback(target, fn));
    if (!item) return nullptr;
    item->setPosition(at);
    menu->addChild(item, 0, tag);
    return item.get();
}

Ref<Menu> menuAtOrigin()
{
    Ref<Menu> m = Menu::create();
    m->setPosition(0, 0);
    return m;
}

int shownNumber(Node* node)
{
    auto* label = dynamic_cast<Label*>(node);
    return label ? std::atoi(label->getString().c_str()) : 0;
}

void showNumber(Node* node, int n)
{
    if (auto* label = dynamic_cast<Label*>(node)) label->setString(std::to_string(n));
}

// 2 to the power of the paid retries; beyond what any purse holds it stays
// at the largest price.
long long qtePrice(int retries)
{
    if (retries <= 0) return 1;
    if (retries >= 62) return LLONG_MAX;
    return 1LL << retries;
}

// The first `n` bytes of `line` and, when they end inside a character, the
// rest of that character (a label never shows half a character).
std::string typedPart(const std::string& line, size_t n)
{
    n = std::min(n, line.size());
    while (n < line.size() && (static_cast<unsigned char>(line[n]) & 0xC0) == 0x80) ++n;
    return line.substr(0, n);
}

// The battle's enter handling: it resumes its timers, actions and touches.
void resume(GameMain* game)
{
    if (game && !game->isRunning()) game->onEnter();
}

}  // namespace

// ---- Pause ----------------------------------------------------------------

void DialogLayer::doDialogPause(GameMain* game)
{
    battle = game;
    dimmer->setVisible(true);
    Ref<Sprite> panel = windowPanel(winSize);
    addChild(panel, 0);
    pausePanel = panel.get();
    popIn(panel);

    Ref<Scale9Sprite> frame = Scale9Sprite::create("duihuakuang.png");
    frame->setPreferredSize({340, 146});
    frame->setPosition(winSize.width / 2, winSize.height / 2);
    panel->addChild(frame, 1);

    Ref<Menu> buttons = menuAtOrigin();
    addButton(buttons, "shouye.png", {308, 240}, this, &DialogLayer::toStart);
    addButton(buttons, "fanhui.png", {400, 240}, this, &DialogLayer::toUp);
    addButton(buttons, "jixu.png", {492, 240}, this, &DialogLayer::toContinue);
    panel->addChild(buttons, 2);
}

// ---- Leaving ----------------------------------------------------------------

void DialogLayer::toContinue(Object*)
{
    Data::getInstance()->playEffect(1);
    if (Node* panel = pausePanel.get()) panel->removeFromParent(true);
    dimmer->setVisible(false);
    resume(battle.get());
}

void DialogLayer::toStart(Object*)
{
    if (SceneFlow::changePending()) return;
    GameMain* game = battle.get();
    if (game && game->stage <= kLastTutorialStage) game->resetHelpData(game->stage);
    Data::getInstance()->playEffect(1);
    SceneFlow::toStartMenu();
}

void DialogLayer::toUp(Object*)
{
    if (SceneFlow::changePending()) return;
    GameMain* game = battle.get();
    if (game && game->stage <= kLastTutorialStage) game->resetHelpData(game->stage);
    Data* data = Data::getInstance();
    data->playEffect(1);
    data->M2F();
    SceneFlow::toUpgrade();
}

void DialogLayer::toNext(Object*)
{
    if (SceneFlow::changePending()) return;
    // The new battle plays the game state's stage, raised by the victory; the
    // record is written before the battle is built.
    Data::getInstance()->M2F();
    SceneFlow::toBattle();
}

// ---- Victory and defeat -------------------------------------------------------

namespace {

// Shows the dimmer and adds the result panel (z-order 0, popping in).
Ref<Sprite> openResultPanel(DialogLayer& d)
{
    d.dimmer->setVisible(true);
    Ref<Sprite> panel = windowPanel(d.winSize);
    d.addChild(panel, 0);
    d.resultPanel = panel.get();
    d.popIn(panel);
    return panel;
}

// The parts both result dialogs share: the reward strip with its caption, the
// coin and its counting figure. Added after the title, so that the strip
// covers the victory's ray burst (both at z-order 1).
void rewardStrip(DialogLayer& d, Node* panel)
{
    const Size win = d.winSize;
    panel->addChild(picture("xiaobeijing.png", {win.width / 2, 228}), 1);
    panel->addChild(picture("jiangli.png", {284, 228}, 0.8f), 2);
    panel->addChild(picture("coin.png", {358, 228}, 0.8f), 2);
    Ref<Label> coins = Label::create("0", "Marker Felt", 24);
    coins->setAnchorPoint({0, 0.5f});
    coins->setPosition(386, 228);
    panel->addChild(coins, 2);
    d.coinLabel = coins.get();
}

// On `label`: forever {wait 0.01 s, fn(label)}.
void startCount(DialogLayer* d, Node* label, void (DialogLayer::*fn)(Node*))
{
    if (!label) return;
    label->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(kCountStep), CallFuncN::create(Callback<Node*>(d, fn)))));
}

}  // namespace

void DialogLayer::doDialogSuccess(GameMain* game)
{
    // One result per battle: its rewards are granted once.
    if (resultPanel) return;
    Data* data = Data::getInstance();
    data->playEffect(11);
    battle = game;
    won = true;
    Ref<Sprite> panel = openResultPanel(*this);

    Ref<Sprite> rays = picture("victory.png", {winSize.width / 2, 360});
    rays->runAction(RepeatForever::create(RotateBy::create(1, 180)));
    panel->addChild(rays, 1);
    panel->addChild(picture("shengli.png", {winSize.width / 2, 360}), 2);
    rewardStrip(*this, panel);
    panel->addChild(picture("crystal.png", {478, 228}, 0.8f), 2);
    Ref<Label> crystals = Label::create("0", "Marker Felt", 24);
    crystals->setAnchorPoint({0, 0.5f});
    crystals->setPosition(506, 228);
    panel->addChild(crystals, 2);
    crystalLabel = crystals.get();

    Ref<Menu> buttons = menuAtOrigin();
    addButton(buttons, "qushengji.png", {320, 48}, this, &DialogLayer::toUp);
    ScaleMenuItem* next = addButton(buttons, "xiayiguan.png", {480, 48}, this, &DialogLayer::toNext);
    // The first battle leads only to the upgrade screen (its tutorial goes on there).
    if (next && game && game->stage == 1) next->setVisible(false);
    buttons->setVisible(false);
    panel->addChild(buttons, 1);
    resultMenu = buttons.get();

    startCount(this, coinLabel.get(), &DialogLayer::changeCoin);

    rewardCoins = game ? game->stageGoldReward(true) : 0;
    data->addCoins(rewardCoins);
    data->addCrystals(kVictoryCrystals);
    if (data->stage < Data::kLastStage) data->stage += 1;
    data->sendCollection(5, "2", std::to_string(data->stage), "0");
}

void DialogLayer::doDialogGameOver(GameMain* game)
{
    if (resultPanel) return;
    battle = game;
    won = false;
    Ref<Sprite> panel = openResultPanel(*this);
    panel->addChild(picture("shibai.png", {winSize.width / 2, 360}), 2);
    rewardStrip(*this, panel);
    crystalLabel = nullptr;

    Ref<Menu> buttons = menuAtOrigin();
    addButton(buttons, "qushengji.png", {winSize.width / 2, 48}, this, &DialogLayer::toUp);
    buttons->setVisible(false);
    panel->addChild(buttons, 1);
    resultMenu = buttons.get();

    startCount(this, coinLabel.get(), &DialogLayer::changeCoin);

    Data* data = Data::getInstance();
    rewardCoins = game ? game->stageGoldReward(false) : 0;
    data->addCoins(rewardCoins);
    data->sendCollection(5, "3", std::to_string(data->stage), "0");
}

void DialogLayer::changeCoin(Node* label)
{
    const int shown = shownNumber(label);
    if (shown < rewardCoins) {
        const int step = rewardCoins <= 59 ? 1 : rewardCoins / 60;
        showNumber(label, std::min(shown + step, rewardCoins));
        return;
    }
    label->stopAllActions();
    if (!won) {
        if (Menu* buttons = resultMenu.get()) buttons->setVisible(true);
        return;
    }
    startCount(this, crystalLabel.get(), &DialogLayer::changeCrystal);
}

void DialogLayer::changeCrystal(Node* label)
{
    const int shown = shownNumber(label);
    if (shown < kVictoryCrystals) {
        showNumber(label, shown + 1);
        return;
    }
    label->stopAllActions();
    GameMain* game = battle.get();
    const int chests = game ? game->chestsCollected : 0;
    if (chests == 0) {
        if (Menu* buttons = resultMenu.get()) buttons->setVisible(true);
        endGameHelp();
        return;
    }
    // The draw shows resultMenu itself once its last chest has been opened.
    doDialogDraw(1, chests, this, nullptr, false);
}

void DialogLayer::endGameHelp()
{
    // Stage 2 now: the first battle was just won, and its tutorial points
    // at the upgrade button until it hands back with endgamehelpback.
    if (Data::getInstance()->stage != 2) return;
    GameMain* game = battle.get();
    HelpLayer* help = game ? game->helpLayer : nullptr;
    if (!help) return;
    Menu* buttons = resultMenu.get();
    if (buttons) buttons->setEnabled(false);
    help->enggamehelp();
    // A tutorial layer that stays hidden cannot take the touch that hands
    // the buttons back; the player must not be left without a way out.
    if (buttons && !help->isVisible()) buttons->setEnabled(true);
}

void DialogLayer::endgamehelpback()
{
    if (SceneFlow::changePending()) return;
    if (Menu* buttons = resultMenu.get()) buttons->setEnabled(true);
    toUp(nullptr);
}

// ---- Quick-time-event prompt --------------------------------------------------

void DialogLayer::doDialogQTE(GameMain* game)
{
    battle = game;
    dimmer->setVisible(true);
    const Data* data = Data::getInstance();
    const long long price = qtePrice(game ? game->qteRetryCount : 0);
    Node* panel = questionFrame(data->messages[0] + std::to_string(price) + data->messages[1]);
    qtePanel = panel;

    Ref<Menu> buttons = menuAtOrigin();
    if (ScaleMenuItem* cancel =
            addButton(buttons, "quxiao.png", {195, 34}, this, &DialogLayer::closeQte, kQteCancelTag))
        cancel->setDisabledImage(Sprite::create("quxiaohui.png"));
    addButton(buttons, "queding2.png", {285, 34}, this, &DialogLayer::OKQte, kQteOkTag);
    panel->addChild(buttons, 1, kQteMenuTag);
}

void DialogLayer::OKQte(Object*)
{
    GameMain* game = battle.get();
    Node* panel = qtePanel.get();
    if (!game || !panel) return;
    Data* data = Data::getInstance();
    const long long price = qtePrice(game->qteRetryCount);
    if (game->stage != 1) {
        if (data->crystals < price) {
            // Not enough crystals: the prompt says so and only cancel remains,
            // where OK stood.
            setQuestionText(panel, data->messages[2]);
            if (Node* buttons = panel->getChildByTag(kQteMenuTag)) {
                if (Node* cancel = buttons->getChildByTag(kQteCancelTag)) cancel->setPosition(285, 34);
                if (Node* ok = buttons->getChildByTag(kQteOkTag)) ok->setVisible(false);
            }
            return;
        }
        data->crystals -= static_cast<int>(price);
        data->M2F();
        // What the crystals paid for shows at once (the refill button
        // would otherwise wait for the castle's next second).
        game->checkCrystals();
    }
    // In the first battle the event is free.
    game->qteRetryCount += 1;
    panel->removeFromParent(true);
    dimmer->setVisible(false);
    resume(game);
    game->doQte2();
}

void DialogLayer::closeQte(Object*)
{
    if (Node* panel = qtePanel.get()) panel->removeFromParent(true);
    dimmer->setVisible(false);
    resume(battle.get());
}

// ---- Battle story -------------------------------------------------------------

namespace {

// On the story label: forever {wait 0.05 s, readStory(label)}.
void startTyping(DialogLayer* d, Node* label)
{
    label->stopAllActions();
    label->runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(kTypeStep), CallFuncN::create(Callback<Node*>(d, &DialogLayer::readStory)))));
}

}  // namespace

void DialogLayer::doDialogCartoon(GameMain* game)
{
    battle = game;
    const Data* data = Data::getInstance();
    Ref<Sprite> panel = picture("helpbeijing.png", {420, 187});
    addChild(panel, 0);
    cartoonPanel = panel.get();

    Ref<Sprite> speaker = Sprite::create("helphuonv.png");
    speaker->setAnchorPoint({0, 0});
    speaker->setPosition(-3, 100);
    panel->addChild(speaker, -1);

    Ref<Sprite> plate = picture("helpbiaoqian.png", {82, 130});
    Ref<Label> name = Label::create(data->heroTable[0][1], "Marker Felt", 23);
    name->setPosition(54, 28);
    plate->addChild(name);
    panel->addChild(plate, 1);

    Ref<Label> line = Label::create("", "Marker Felt", 23, {515, 0}, TextHAlignment::Left);
    line->setAnchorPoint({0, 1});
    line->setPosition(30, 113);
    line->setColor({0, 0, 0});
    panel->addChild(line, 1, kStoryLabelTag);

    // A tap anywhere on the screen: an item twice the window's size around
    // the window centre.
    Ref<MenuItem> anywhere = MenuItem::create(MenuCallback(this, &DialogLayer::stroyPress));
    anywhere->setContentSize({winSize.width * 2, winSize.height * 2});
    anywhere->setPosition(panel->convertToNodeSpace({winSize.width / 2, winSize.height / 2}));
    Ref<Menu> tapMenu = menuAtOrigin();
    tapMenu->addChild(anywhere);
    panel->addChild(tapMenu, 1, kStoryMenuTag);

    Ref<Sprite> arrow = picture("helpjiantou.png", {550, 40});
    arrow->runAction(RepeatForever::create(
        Sequence::create(MoveBy::create(0.5f, {0, -10}), MoveBy::create(0.5f, {0, 10}))));
    arrow->setVisible(false);
    panel->addChild(arrow, 1, kStoryArrowTag);

    storyPage = 0;
    startTyping(this, line);
}

void DialogLayer::readStory(Node* node)
{
    auto* label = dynamic_cast<Label*>(node);
    Node* panel = cartoonPanel.get();
    if (!label || !panel) return;
    const std::string& line = Data::getInstance()->storyTexts[storyPage];
    const size_t shown = label->getString().size();
    if (shown < line.size()) {
        label->setString(typedPart(line, shown + kTypeBytes));
        return;
    }
    label->stopAllActions();
    if (Node* arrow = panel->getChildByTag(kStoryArrowTag)) arrow->setVisible(true);
}

void DialogLayer::stroyPress(Object*)
{
    Node* panel = cartoonPanel.get();
    auto* label = panel ? dynamic_cast<Label*>(panel->getChildByTag(kStoryLabelTag)) : nullptr;
    if (!label) return;
    Data* data = Data::getInstance();
    const std::string& line = data->storyTexts[storyPage];
    if (label->getString().size() < line.size()) {
        // The whole line at once; the typing step sees it and shows the arrow.
        label->setString(line);
        return;
    }
    ++storyPage;
    if (storyPage < data->storyTexts.size()) {
        if (Node* arrow = panel->getChildByTag(kStoryArrowTag)) arrow->setVisible(false);
        label->setString("");
        startTyping(this, label);
        return;
    }
    data->battleStorySeen = 1;
    data->M2F();
    panel->removeFromParent(true);
    resume(battle.get());
}
