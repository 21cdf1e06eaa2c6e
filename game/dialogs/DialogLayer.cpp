// The dialog layer's frame: set-up, pop-in, the touch mask, the question, the
// toast and the shop's menu switch.
#include "game/dialogs/DialogLayer.h"

#include <algorithm>

#include "engine/actions/Actions.h"
#include "engine/core/Log.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/scene/Director.h"
#include "engine/ui/Menu.h"
#include "game/app/ScaleMenuItem.h"
#include "game/state/Data.h"

using namespace kf;

Ref<DialogLayer> DialogLayer::create()
{
    return makeInit<DialogLayer>();
}

bool DialogLayer::init()
{
    if (!Layer::init()) return false;
    winSize = Director::getInstance()->getWinSize();
    shopPanel = nullptr;
    setBackKeyEnabled(true);
    Ref<LayerColor> shade = LayerColor::create({0, 0, 0, 220});
    shade->setVisible(false);
    addChild(shade, 0);
    dimmer = shade.get();
    tableMode = -1;
    rankingPanel = nullptr;
    return true;
}

void DialogLayer::tableCellTouched(TableView*, TableViewCell* cell)
{
    kf::log("cell touched at index: %i", cell ? static_cast<int>(cell->getIdx()) : -1);
}

Size DialogLayer::tableCellSizeForIndex(TableView*, unsigned)
{
    if (tableMode == 0) return {384, 72};
    return {0, 0};
}

// The cells themselves are the ranking's rows (DialogRanking.cpp).

unsigned DialogLayer::numberOfCellsInTableView(TableView*)
{
    if (tableMode == 0 && rankCount > 0) return static_cast<unsigned>(rankCount);
    return 0;
}

void DialogLayer::popIn(Node* panel)
{
    panel->setScale(0);
    panel->runAction(Sequence::create(ScaleTo::create(0.3f, 1.2f), ScaleTo::create(0.1f, 0.8f),
                                      ScaleTo::create(0.05f, 1.0f)));
}

void DialogLayer::getMask(int z)
{
    // The item needs a picture for each role, so the stretched mask is made
    // twice.
    Ref<Scale9Sprite> normal = Scale9Sprite::create("mask.png");
    normal->setPreferredSize(winSize);
    Ref<Scale9Sprite> selected = Scale9Sprite::create("mask.png");
    selected->setPreferredSize(winSize);
    Ref<MenuItemSprite> item = MenuItemSprite::create(normal, selected, Callback<Object*>());
    item->setPosition(winSize.width / 2, winSize.height / 2);
    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    menu->setTouchPriority(kDialogCatcherPriority);
    menu->addChild(item);
    addChild(menu, z);
    maskMenu = menu.get();
}

namespace {
// The question frame and its text. Wrapped at 320 points from x 10, the
// text would reach the right border, and two lines centred on y 110 the
// top one; it keeps an inner margin of 10 points to both instead.
const Size kQuestionSize{330, 136};
constexpr float kQuestionTextX = 10;
constexpr float kQuestionTextY = 110;
constexpr float kQuestionMargin = 10;
constexpr int kQuestionTextTag = 0;
}  // namespace

Node* DialogLayer::questionFrame(const std::string& text)
{
    Ref<Scale9Sprite> panel = Scale9Sprite::create("duihuakuang.png");
    panel->setPreferredSize(kQuestionSize);
    panel->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(panel, 0);
    popIn(panel);

    const float wrap = kQuestionSize.width - kQuestionTextX - kQuestionMargin;
    Ref<Label> label = Label::create("", "Marker Felt", 22, {wrap, 0}, TextHAlignment::Left);
    label->setAnchorPoint({0, 0.5f});
    label->setColor(kDialogTextColor);
    panel->addChild(label, 1, kQuestionTextTag);
    setQuestionText(panel, text);
    return panel.get();
}

void DialogLayer::setQuestionText(Node* frame, const std::string& text)
{
    auto* label = frame ? dynamic_cast<Label*>(frame->getChildByTag(kQuestionTextTag)) : nullptr;
    if (!label) return;
    label->setString(text);
    const float top = kQuestionSize.height - kQuestionMargin;
    const float half = label->getContentSize().height / 2;
    label->setPosition(kQuestionTextX, std::min(kQuestionTextY, top - half));
}

void DialogLayer::doDialogWarn(const std::string& text, Object* receiver, MenuHandler okHandler,
                               MenuHandler cancelHandler)
{
    Data::getInstance()->playEffect(2);
    Node* panel = questionFrame(text);
    warnPanel = panel;

    Ref<Menu> buttons = Menu::create();
    buttons->setPosition(0, 0);
    buttons->setTouchPriority(kDialogButtonPriority);
    if (Ref<ScaleMenuItem> cancel =
            ScaleMenuItem::create(Sprite::create("quxiao.png"), menuCallback(receiver, cancelHandler))) {
        cancel->setPosition(195, 34);
        buttons->addChild(cancel);
    }
    if (Ref<ScaleMenuItem> ok =
            ScaleMenuItem::create(Sprite::create("queding2.png"), menuCallback(receiver, okHandler))) {
        ok->setPosition(285, 34);
        buttons->addChild(ok);
    }
    panel->addChild(buttons, 1, 1);

    // Touch catcher: a full-window item without pictures under the panel's
    // content; a touch outside the two buttons lands on it and does nothing.
    Ref<MenuItemImage> catcher = MenuItemImage::create("", "");
    catcher->setContentSize(winSize);
    catcher->setPosition(panel->getContentSize().width / 2, panel->getContentSize().height / 2);
    Ref<Menu> catchMenu = Menu::create();
    catchMenu->setPosition(0, 0);
    catchMenu->setTouchPriority(kDialogCatcherPriority);
    catchMenu->addChild(catcher);
    panel->addChild(catchMenu, -1);
}

void DialogLayer::doDialogWarnS(const std::string& text)
{
    Ref<Label> label = Label::create(text, "Marker Felt", 16);
    label->setColor(kDialogTextColor);
    Size ls = label->getContentSize();
    Ref<Scale9Sprite> box = Scale9Sprite::create("duihuakuang.png");
    box->setPreferredSize({ls.width + 30, ls.height + 30});
    box->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(box, 80);
    box->setOpacity(0);
    label->setPosition(box->getContentSize().width / 2, box->getContentSize().height / 2);
    box->addChild(label, 1, 0);

    box->stopAllActions();
    box->runAction(Sequence::create(FadeIn::create(0), DelayTime::create(1), FadeOut::create(1),
                                    CallFuncN::create(Callback<Node*>(this, &DialogLayer::removeS))));
    label->stopAllActions();
    label->runAction(Sequence::create(FadeIn::create(0), DelayTime::create(1), FadeOut::create(1)));
}

void DialogLayer::removeS(Node* node)
{
    if (node) node->removeFromParent(true);
}

namespace {
void setMenuEnabled(Node* node, bool on)
{
    if (auto* menu = dynamic_cast<Menu*>(node)) menu->setEnabled(on);
}

// Acts on the page on show at the time of the call: the ten coin cells' buy
// menus (tag 13 of cells 10-19) or the two chest offers' menus.
void switchShopMenus(DialogLayer& d, bool on)
{
    setMenuEnabled(d.shopMenu.get(), on);
    Node* shop = d.shopPanel.get();
    if (!shop) return;
    if (d.shopPage == 1) {
        for (int i = 0; i < 10; ++i)
            if (Node* cell = shop->getChildByTag(10 + i)) setMenuEnabled(cell->getChildByTag(13), on);
    } else if (d.shopPage == 2) {
        if (Node* one = shop->getChildByTag(100)) setMenuEnabled(one->getChildByTag(20), on);
        if (Node* ten = shop->getChildByTag(101)) setMenuEnabled(ten->getChildByTag(21), on);
    }
}
}  // namespace

void DialogLayer::enableMenus()
{
    switchShopMenus(*this, true);
}
void DialogLayer::disableMenus()
{
    switchShopMenus(*this, false);
}
