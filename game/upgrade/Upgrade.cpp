// The upgrade screen: the scene, its layout, the tabs and pages, dragging and
// gliding, the bag's two sub-pages, the loadout selector, the shop and go
// buttons, short messages and what happens when the screen is entered.
#include "game/upgrade/Upgrade.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "engine/actions/Actions.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/render/LabelBMFont.h"
#include "engine/scene/Director.h"
#include "game/app/MyMenu.h"
#include "game/app/ScaleMenuItem.h"
#include "game/app/SceneFlow.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "game/tutorial/HelpUpgrade.h"
#include "game/upgrade/ItemRules.h"
#include "game/upgrade/UpgradeLayout.h"

using namespace kf;
using namespace itemrules;
using namespace upgradelayout;

// The selected tag of each tab, indexed by tab. It lives outside the class, so a newly made screen
// starts with the selections of the one before. For the bag it is a slot number, which also
// decides the sub-page on show.
int tagItems[6] = {0, 0, 0, 0, 0, 0};

namespace {

// The drag area: a touch that begins here may drag the page and select.
constexpr Rect kDragArea(123, 12, 650, 382);
// In points per second squared. At the highest velocity of 3000 a glide would last 3000 / 5000 =
// 0.6 s and cover 900 points, before the page's limit cuts it.
constexpr float kGlideDeceleration = 5000;
constexpr float kMaxVelocity = 3000;
// A swipe on the bag flips the sub-page when it is longer than this.
constexpr float kBagSwipe = 5;
// A full flip of 800 points takes half a second at this speed.
constexpr float kBagSlideSpeed = 1600;  // points per second
constexpr float kBagSubPage = 800;
// Glide and slide carry different tags so that a new touch can stop the one without ending the
// other.
constexpr int kGlideTag = 0x61696465;
constexpr int kSlideTag = 0x736c6964;
// The room for a currency figure: from x 512 to just inside its box's right
// edge (536 + 125 / 2).
constexpr float kPurseWidth = 84;

// The drag limit K of each page (tab 3 does not move).
constexpr float kDragLimits[kTabCount] = {110, 345, 110, 0, 535, kBagSubPage};

// Fades out and back in, a second each, for ever.
Ref<Action> blinkForever()
{
    return RepeatForever::create(Sequence::create(FadeOut::create(1.0f), FadeIn::create(1.0f)));
}

// The default anchor is the middle of the left edge, so the position is where the text starts and
// longer text grows to the right. Centred texts pass {0.5, 0.5}.
Ref<Label> makeLabel(const std::string& text, float size, Vec2 at, Vec2 anchor = {0, 0.5f})
{
    Ref<Label> label = Label::create(text, "Marker Felt", size);
    label->setAnchorPoint(anchor);
    label->setPosition(at);
    return label;
}

}  // namespace

// ---- The scene --------------------------------------------------------------

Ref<Scene> Upgrade::scene()
{
    Ref<Upgrade> layer = Upgrade::create();
    if (!layer) return nullptr;
    Ref<Scene> s = Scene::create();
    Ref<DialogLayer> dialogs = DialogLayer::create();
    Ref<HelpUpgrade> help = HelpUpgrade::create();
    // The layers reach each other through plain pointers, while the scene they are added to owns
    // them. Dialogs and tutorial may be null when their creation failed, which is why the screen
    // tests these pointers before use.
    layer->dialogLayer = dialogs.get();
    layer->helpLayer = help.get();
    if (help) help->upgrade = layer.get();
    s->addChild(layer);
    if (dialogs) s->addChild(dialogs);
    if (help) s->addChild(help);
    return s;
}

Ref<Upgrade> Upgrade::create()
{
    Ref<Upgrade> layer = adoptRef(new Upgrade());
    if (!layer->init()) return nullptr;
    return layer;
}

bool Upgrade::init()
{
    if (!Layer::init()) return false;
    Data* data = Data::getInstance();
    setBackKeyEnabled(true);
    setTouchPriority(0);
    // A drag and a tap on an item start with the same touch, so the layer claims it without
    // keeping it from the items. tapAllowed then tells btnComeback whether the tap counts.
    setSwallowsTouches(false);
    setTouchEnabled(true);
    openSlot = -1;
    animating = popDone = unlockShown = false;
    // Year, month and day as eight digits, taken when the screen is made; doPop compares them as a
    // number with the day of the last sign-in.
    today = WallClock::format("%Y%m%d");
    winSize = Director::getInstance()->getWinSize();
    // Each entry is looked up as the tag of an item on its page, and items are tagged from 0 on.
    for (int& item : tagItems) item = std::max(item, 0);

    addChild(spriteAt("bg.jpg", {winSize.width / 2, winSize.height / 2}), 0);
    Ref<Sprite> title = Sprite::create("taitou.png");
    title->setPosition(400, winSize.height - title->getContentSize().height / 2);
    addChild(title, 1);
    Ref<Sprite> stageIcon = spriteAt("guanka.png", {35, 442});
    stageIcon->setScale(1.2f);
    addChild(stageIcon, 2);
    addChild(spriteAt("di2.png", {100, 442}), 2);
    addChild(makeLabel(std::to_string(data->stage), 25, {100, 442}, {0.5f, 0.5f}), 3);

    // Creates topMenu, to which initInfoBar and the page arrows add their buttons, so it has to
    // run before both.
    initTop();

    // The frames: the page area shows between the two side frames.
    Ref<Sprite> left = Sprite::create("leftBg.png");
    Ref<Sprite> centre = Sprite::create("centerBg.png");
    Ref<Sprite> right = Sprite::create("rightBg.png");
    // x grows by the width of each frame, which sets the three pictures edge to edge. The pages
    // are at z 2, so they are drawn over the centre at 1 and under the side frames at 3.
    float x = 0;
    for (auto [frame, z] : {std::pair{left.get(), 3}, {centre.get(), 1}, {right.get(), 3}}) {
        frame->setAnchorPoint({0, 0});
        frame->setPosition(x, 0);
        x += frame->getContentSize().width;
    }
    addChild(left, 3);
    addChild(centre, 1);
    addChild(right, 3);

    initInfoBar();
    currentTab = 0;
    Ref<Sprite> side = Sprite::create("left1.png");
    side->setAnchorPoint({0, 0});
    side->setPosition(0, 0);
    sidePicture = side.get();
    addChild(side, 4);
    initTabs();
    initPages();

    // The bag's page arrows, hidden until the bag tab shows.
    for (int tag : {kNextPageTag, kPrevPageTag}) {
        Ref<ScaleMenuItem> arrow = ScaleMenuItem::create(
            Sprite::create(tag == kNextPageTag ? "page1.png" : "page2.png"), this, &Upgrade::toPage);
        arrow->setPosition(tag == kNextPageTag ? Vec2(743, 240) : Vec2(147, 240));
        arrow->runAction(blinkForever());
        arrow->setVisible(false);
        topMenu->addChild(arrow, 0, tag);
        (tag == kNextPageTag ? nextPageArrow : prevPageArrow) = arrow.get();
    }

    checkBag();
    checkItem();
    // btnComeback returns early unless this is set. Selecting the stored item comes after the bar
    // and the pages are built, because it looks the item up on its page and shows its information.
    // A stored tag with no item on the page selects nothing.
    tapAllowed = true;
    btnComeback(pageItem(kAttributes, tagItems[kAttributes]));
    checkCost();
    initHeroPopup();
    initWarningBox();
    log("upgrade screen for stage %d", data->stage);
    return true;
}

void Upgrade::initTop()
{
    Data* data = Data::getInstance();
    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    topMenu = menu.get();
    addChild(menu, 5);

    Ref<Scale9Sprite> frame = Scale9Sprite::create("di.png");
    frame->setPreferredSize({322, 70});
    frame->setPosition(300, 442);
    addChild(frame, 2);
    for (int slot = 0; slot < kLoadoutSlots; ++slot) {
        Ref<ScaleMenuItem> box = ScaleMenuItem::create(Sprite::create("box.png"), this, &Upgrade::toOpen);
        box->setPosition(loadoutSlotPosition(slot));
        Ref<Sprite> hint = spriteAt("warn.png", {35, 35});
        hint->runAction(blinkForever());
        hint->setVisible(false);
        box->addChild(hint, 2, kHintTag);
        // The slot number is the tag by which loadoutSlot finds the box again and from which
        // toOpen learns which slot was pressed.
        menu->addChild(box, 0, slot);
        int row =
            slot < static_cast<int>(data->equipped.size()) ? data->equipped[static_cast<size_t>(slot)] : -1;
        // setSlotPicture looks the box up in topMenu, so the box has to be added first. An
        // equipped list shorter than the row of slots passes -1 here.
        setSlotPicture(slot, row);
    }

    // The currencies.
    for (int k = 0; k < 2; ++k) {
        const float y = k == 0 ? 460 : 424;
        Ref<Scale9Sprite> box = Scale9Sprite::create("di.png");
        box->setPreferredSize({125, 35});
        box->setPosition(536, y);
        addChild(box, 2);
        Ref<Sprite> icon = spriteAt(k == 0 ? "coin.png" : "crystal.png", {492, y});
        icon->setScale(0.85f);
        addChild(icon, 3);
        Ref<Label> label = makeLabel("", 25, {512, y});
        (k == 0 ? coinsLabel : crystalsLabel) = label.get();
        addChild(label, 3);
    }
    // Writes into both labels made by the loop above, which start out empty.
    refreshCurrencies();

    Ref<ScaleMenuItem> shop = ScaleMenuItem::create(Sprite::create("shop.png"), this, &Upgrade::toShop);
    shop->setPosition(620, 442);
    menu->addChild(shop);
    Ref<ScaleMenuItem> go = ScaleMenuItem::create(Sprite::create("go.png"), this, &Upgrade::toGo);
    go->setPosition(730, 442);
    goButton = go.get();
    menu->addChild(go);
}

void Upgrade::initInfoBar()
{
    Ref<Scale9Sprite> bar = Scale9Sprite::create("di3.png");
    bar->setPreferredSize({436, 66});
    bar->setPosition(347, 55);
    addChild(bar, 2);
    addChild(spriteAt("fengexian.png", {350, 55}), 3);

    // Makes an empty text and keeps a plain pointer to it in the member; being a child of the
    // layer is what keeps the label alive.
    auto addText = [this](Label*& member, float size, Vec2 at, Color3B color) {
        Ref<Label> label = makeLabel("", size, at);
        label->setColor(color);
        member = label.get();
        addChild(label, 4);
    };
    addText(nameLabel, 22, {140, 70}, kBarGreen);
    addText(descLabel, 14, {230, 72}, Color3B::white());
    // A fixed width with height 0 wraps the description at that width and leaves the number of
    // lines to the text.
    descLabel->setDimensions({kDescriptionWidth, 0});
    descLabel->setHorizontalAlignment(TextHAlignment::Left);
    addText(nowTitle, 20, {140, 40}, kBarCaption);
    addText(nextTitle, 20, {280, 40}, kBarCaption);
    addText(nowValue, 18, {230, 38}, kBarGreen);
    addText(nextValue, 18, {370, 38}, kBarGreen);

    Ref<Scale9Sprite> panel = Scale9Sprite::create("di3.png");
    panel->setPreferredSize({130, 66});
    panel->setPosition(640, 55);
    costPanel = panel.get();
    addChild(panel, 2);
    Ref<Sprite> icon = spriteAt("coin.png", {605, 55});
    icon->setScale(0.8f);
    Ref<Sprite> cardFrame = Sprite::create("frame_blu.png");
    Ref<Sprite> badge = spriteAt("soulstone_ico.png", {13, 39});
    badge->setScale(0.4f);
    cardFrame->addChild(badge);
    cardFrame->setVisible(false);
    // As a child of the icon, the card frame takes over its place and its scale of 0.8, so the
    // badge inside is drawn at 0.4 x 0.8 = 0.32. It is found again by tag 0 and stays hidden until
    // a card is to be shown.
    icon->addChild(cardFrame, 1, 0);
    costIcon = icon.get();
    addChild(icon, 3);
    addText(costLabel, 20, {630, 55}, Color3B::white());

    Data* data = Data::getInstance();
    Ref<Label> title = makeLabel(data->upgradeTexts[2], 20, {640, 75}, {0.5f, 0.5f});
    lockTitle = title.get();
    addChild(title, 4);
    Ref<Label> lock = Label::create("", "Marker Felt", 16, {kLockTextWidth, 0}, TextHAlignment::Center);
    lock->setColor(Color3B::red());
    lock->setPosition(640, 46);
    lockText = lock.get();
    addChild(lock, 4);

    struct Button {
        const char* picture;
        void (Upgrade::*handler)(Object*);
        Vec2 at;
        MenuItemSprite** member;
    };
    // All four start hidden. Three of them sit within 15 points of each other at the right end
    // (715, 725 and 730), so they share one place and are meant to show one at a time.
    const Button buttons[] = {{"btnUp.png", &Upgrade::toUp, {725, 55}, &upButton},
                              {"btnSell.png", &Upgrade::toSell, {625, 55}, &sellButton},
                              {"btnUse.png", &Upgrade::toUse, {715, 55}, &useButton},
                              {"btnUnlock.png", &Upgrade::toUnlock, {730, 55}, &unlockButton}};
    for (const Button& b : buttons) {
        Ref<ScaleMenuItem> item = ScaleMenuItem::create(Sprite::create(b.picture), this, b.handler);
        item->setPosition(b.at);
        item->setVisible(false);
        *b.member = item.get();
        topMenu->addChild(item);
    }
}

void Upgrade::initTabs()
{
    for (int t = 0; t < kTabCount; ++t) {
        Ref<Sprite> tab = spriteAt("uptag.png", tabPosition(t));
        Size s = tab->getContentSize();
        char name[24];
        // File numbers start at 1 and "_g" marks a tab that is not selected: tab 0 gets tag1.png
        // and tab 3 gets tag4_g.png.
        std::snprintf(name, sizeof name, t == 0 ? "tag%d.png" : "tag%d_g.png", t + 1);
        tab->addChild(spriteAt(name, {s.width / 2, s.height / 2 - 2}), 0, 0);
        // The bag tab gets no dot, so code that looks for kTabDotTag has to expect null there.
        if (t != kBag) {
            Ref<Sprite> dot = spriteAt("point.png", {75, 40});
            dot->setScale(0.7f);
            dot->setVisible(false);
            tab->addChild(dot, 1, kTabDotTag);
        }
        // onTouchBegan and showTab find the tabs as the layer's children 0 to 5, so no other
        // direct child may use these tags.
        addChild(tab, 4, t);
    }
}

void Upgrade::initPages()
{
    static const char* const kMarkers[kTabCount] = {"checked.png",  "checked.png",  "checked.png",
                                                    "checked2.png", "checked3.png", "checked2.png"};
    for (int t = 0; t < kTabCount; ++t) {
        // An empty picture the size of the window serves as the page. Dragging moves this one
        // node, and its menu, items and marker go with it. Page 0 starts visible, to match
        // currentTab.
        Ref<Sprite> page = Sprite::create();
        page->setContentSize(winSize);
        page->setAnchorPoint({0, 0});
        page->setPosition(0, 0);
        page->setVisible(t == 0);
        Ref<MyMenu> menu = MyMenu::create();
        menu->setPosition(0, 0);
        page->addChild(menu, 2);
        page->addChild(Sprite::create(kMarkers[t]), 3, kMarkerTag);
        pages[t] = page.get();
        pageMenus[t] = menu.get();
        addChild(page, 2, kPageTag + t);
    }
    initItemPage(kAttributes);
    initItemPage(kSpells);
    initItemPage(kCastle);
    initTowerPage();
    initHeroPage();
    initBagPage();
}

void Upgrade::initItemPage(int tab)
{
    Data* data = Data::getInstance();
    const PageLayout& layout = itemPageLayout(tab);
    for (const PageLine& line : layout.lines) drawLine(line.from, line.to, "line.png", pages[tab], 1);
    // Stops at the shorter of layout and table: rows without a position are left out, and rowOf
    // below cannot return null.
    const int rows = std::min(static_cast<int>(layout.items.size()), rowCount(*data, tab));
    for (int r = 0; r < rows; ++r) {
        Ref<Scale9Sprite> frame = Scale9Sprite::create("di3.png");
        frame->setPreferredSize({180, 64});
        Ref<MenuItemSprite> item =
            MenuItemSprite::create(frame, nullptr, MenuCallback(this, &Upgrade::btnComeback));
        item->setPosition(layout.items[static_cast<size_t>(r)]);
        item->addChild(spriteAt("box.png", {32, 32}), 1);
        char name[32];
        const char* format = tab == kAttributes ? "attribute%d.png"
                             : tab == kSpells   ? "magic%d.png"
                                                : "castleSkill%d.png";
        std::snprintf(name, sizeof name, format, r + 1);
        item->addChild(spriteAt(name, {32, 32}), 2);
        Ref<LabelBMFont> level = LabelBMFont::create("", "num1.fnt");
        level->setPosition(48, 14);
        item->addChild(level, 3, kLevelTag);
        Ref<Label> title = makeLabel((*rowOf(*data, tab, r))[1], 25, {118, 32}, {0.5f, 0.5f});
        fitWidth(title.get(), kItemNameWidth);
        item->addChild(title, 3);
        Ref<Sprite> dot = spriteAt("point.png", {168, 50});
        dot->setScale(0.7f);
        dot->setVisible(false);
        item->addChild(dot, 5, kDotTag);
        // The row is the tag, which btnComeback stores in tagItems and pageItem looks up again.
        pageMenus[tab]->addChild(item, 0, r);
        setLevelLabel(tab, r);
    }
}

void Upgrade::initTowerPage()
{
    Data* data = Data::getInstance();
    const int rows = std::min(kTowerItems, rowCount(*data, kTowers));
    for (int t = 0; t < rows; ++t) {
        Ref<ScaleMenuItem> item =
            ScaleMenuItem::create(Sprite::create("box.png"), this, &Upgrade::btnComeback);
        item->setPosition(towerItemPosition(t));
        char name[24];
        std::snprintf(name, sizeof name, "towerM%d.png", t + 1);
        item->addChild(spriteAt(name, {35, 35}), 1);
        Ref<LabelBMFont> level = LabelBMFont::create("", "num1.fnt");
        level->setPosition(48, 18);
        item->addChild(level, 4, kLevelTag);
        // A tower shows one of three states: a mask while locked, an arrow while it can still
        // rise, and neither at its highest level.
        if (!towerUnlocked(*data, t)) {
            item->addChild(spriteAt("towerMask.png", {35, 35}), 3, kMaskTag);
        } else if (!atHighest(itemrules::item(*data, kTowers, t))) {
            addTowerArrow(item.get());
        }
        Ref<Sprite> dot = spriteAt("point.png", {52, 52});
        dot->setScale(0.7f);
        dot->setVisible(false);
        item->addChild(dot, 5, kDotTag);
        pageMenus[kTowers]->addChild(item, 0, t);
        setLevelLabel(kTowers, t);
    }
}

void Upgrade::initBagPage()
{
    Sprite* page = pages[kBag];
    for (int k = 0; k < 2; ++k) {
        // The two halves lie side by side on one page, centred at 445 and 1245. Moving the page to
        // -800 brings the second to where the first was.
        const float x = 445 + kBagSubPage * static_cast<float>(k);
        page->addChild(spriteAt("di4.png", {x, 228}), 1);
        page->addChild(spriteAt("di5.png", {x, 110}), 2);
        Ref<LabelBMFont> number = LabelBMFont::create(std::to_string(k + 1), "num1.fnt");
        number->setPosition(x, 111);
        page->addChild(number, 3);
    }
    for (int i = 0; i < kBagSlots; ++i) {
        Ref<ScaleMenuItem> slot =
            ScaleMenuItem::create(Sprite::create("box.png"), this, &Upgrade::btnComeback);
        slot->setPosition(bagSlotPosition(i));
        pageMenus[kBag]->addChild(slot, 0, i);
    }
    // The sub-page of the slot last selected.
    tagItems[kBag] = std::min(tagItems[kBag], kBagSlots - 1);
    // The page jumps there without a slide, so that it agrees with showBagArrow, which goes by the
    // selected slot and not by the page's position.
    if (tagItems[kBag] >= kBagSlotsPerPage) page->setPositionX(-kBagSubPage);
}

void Upgrade::initWarningBox()
{
    Ref<Scale9Sprite> box = Scale9Sprite::create("duihuakuang.png");
    box->setPreferredSize({330, 70});
    // Box and text both start transparent and are faded by separate actions in doWarning.
    box->setOpacity(0);
    box->setPosition(winSize.width / 2, winSize.height / 2);
    Ref<Label> text = Label::create("", "Marker Felt", 22, {310, 0}, TextHAlignment::Center);
    text->setColor(kDialogTextColor);
    text->setOpacity(0);
    text->setPosition(165, 35);
    box->addChild(text, 0, 0);
    warningBox = box.get();
    addChild(box, 10);
}

// ---- Entering and leaving -------------------------------------------------------

void Upgrade::onEnter()
{
    // A touch held while the screen was left may never report its end here. Its id would then make
    // onTouchBegan refuse every later drag.
    trackedTouch_ = -1;
    Layer::onEnter();
    // Comes after the base class has entered, because doPop may pause the layer at once and
    // pauseLayer acts only on a running one.
    doPop();
}

// Runs the leave handling although the layer stays in the scene. onEnter is the way back, and it
// runs doPop again. Pausing twice has no further effect, because the second call finds the layer
// not running.
void Upgrade::pauseLayer()
{
    trackedTouch_ = -1;
    if (isRunning()) onExit();
}

// Each entry goes through these checks in order and stops at the first that applies. What it opens
// resumes the screen later, which enters here again and gets one check further: the course, the
// sign-in, the first plain entry, then the unlocks.
void Upgrade::doPop()
{
    Data* data = Data::getInstance();
    if (data->upgradeHelpDone != 1) {
        // The tutorial resumes the screen; without one there is nobody to.
        if (!helpLayer) return;
        pauseLayer();
        callHelpUpgrade(1);
        return;
    }
    if (data->lastSignInDate != iniHelper::string2int(today)) {
        if (!dialogLayer) return;
        // The screen is paused before the dialog is called, so a resume from the dialog finds it
        // stopped. The sign-in has to record today's date before that resume, or this same check
        // would open it again.
        pauseLayer();
        dialogLayer->doDialogSignIn(today);
        return;
    }
    // The first entry that gets this far only sets the mark, and showUnlock waits for the next
    // one, for example after the shop has closed.
    if (!popDone) {
        popDone = true;
        return;
    }
    showUnlock();
}

void Upgrade::callHelpUpgrade(int n)
{
    if (helpLayer && n == 1) helpLayer->upgradHelpCall1();
}

void Upgrade::toShop(Object*)
{
    Data::getInstance()->playEffect(1);
    if (!dialogLayer) return;
    dialogLayer->gotoShop(this);
    // The shop resumes the screen when it closes; a shop that did not open
    // leaves the screen as it is.
    if (dialogLayer->shopPanel) pauseLayer();
}

void Upgrade::shopBack()
{
    refreshCurrencies();
    checkCost();
    // A touch outside the drag area leaves this false, and the reselection below would then do
    // nothing. The item is selected again so that its information is shown with the state the shop
    // left behind.
    tapAllowed = true;
    btnComeback(pageItem(currentTab, tagItems[currentTab]));
    checkBag();
}

void Upgrade::toGo(Object*)
{
    // A second tap while the battle is on its way does nothing.
    if (SceneFlow::changePending()) return;
    Data* data = Data::getInstance();
    data->playEffect(1);
    data->updateAttributeLevel();
    SceneFlow::toBattle();
}

void Upgrade::onBackKey()
{
    SceneFlow::toStartMenu();
}

// ---- Tabs and items -----------------------------------------------------------

void Upgrade::showTab(int tab)
{
    currentTab = tab;
    char name[24];
    std::snprintf(name, sizeof name, "left%d.png", tab + 1);
    sidePicture->setTexture(name);
    for (int t = 0; t < kTabCount; ++t) {
        // A missing tab passes null through the cast and is skipped.
        if (auto* label =
                dynamic_cast<Sprite*>(getChildByTag(t) ? getChildByTag(t)->getChildByTag(0) : nullptr)) {
            std::snprintf(name, sizeof name, t == tab ? "tag%d.png" : "tag%d_g.png", t + 1);
            label->setTexture(name);
        }
        pages[t]->setVisible(t == tab);
    }
}

void Upgrade::hideBagArrows()
{
    nextPageArrow->setVisible(false);
    prevPageArrow->setVisible(false);
}

void Upgrade::showBagArrow()
{
    // One arrow shows at a time, chosen by the selected slot. onTouchEnded relies on this: the
    // visible arrow tells which way a swipe may flip.
    const bool first = tagItems[kBag] < kBagSlotsPerPage;
    nextPageArrow->setVisible(first);
    prevPageArrow->setVisible(!first);
}

// Null for a bad tab, a page not built yet or a tag without an item. Callers hand the result
// straight to btnComeback, which ignores null.
Node* Upgrade::pageItem(int tab, int tag) const
{
    if (tab < 0 || tab >= kTabCount || !pageMenus[tab]) return nullptr;
    return pageMenus[tab]->getChildByTag(tag);
}

MenuItemSprite* Upgrade::loadoutSlot(int slot) const
{
    return topMenu ? dynamic_cast<MenuItemSprite*>(topMenu->getChildByTag(slot)) : nullptr;
}

void Upgrade::btnComeback(Object* sender)
{
    // The sound comes before the tests, so a tap that is refused is still heard.
    Data::getInstance()->playEffect(1);
    if (!tapAllowed) return;
    auto* item = dynamic_cast<Node*>(sender);
    if (!item) return;
    // The tag names the item on the current page (the tutorial hands in
    // items of other pages).
    Node* own = pageItem(currentTab, item->getTag());
    if (!own) return;
    // Remembered for each tab, so coming back to the tab selects the same item again.
    tagItems[currentTab] = own->getTag();
    showInfo(own);
}

void Upgrade::refreshCurrencies()
{
    Data* data = Data::getInstance();
    // fitWidth works on the text the label holds, so both strings are set before it is called.
    coinsLabel->setString(std::to_string(data->coins));
    crystalsLabel->setString(std::to_string(data->crystals));
    // A long figure shrinks to stay in its box, clear of the shop button.
    fitWidth(coinsLabel, kPurseWidth);
    fitWidth(crystalsLabel, kPurseWidth);
}

// ---- Touches: tabs, dragging, gliding -----------------------------------------

float Upgrade::dragLimit(int tab) const
{
    return tab >= 0 && tab < kTabCount ? kDragLimits[tab] : 0;
}

bool Upgrade::onTouchBegan(Touch* touch)
{
    const Vec2 p = touch->getLocation();
    // Done before any test of the position, so each touch that reaches this layer closes an open
    // selector, wherever it lands.
    closeSelector();
    int hit = -1;
    for (int t = 0; t < kTabCount; ++t)
        if (Node* tab = getChildByTag(t); tab && tab->getBoundingBox().containsPoint(p)) hit = t;
    if (hit >= 0) {
        Data::getInstance()->playEffect(3);
        // The tab is switched first because btnComeback looks for the item on the current page.
        // All of this has to precede the drag area test, which may clear tapAllowed and return.
        showTab(hit);
        tapAllowed = true;
        btnComeback(pageItem(hit, tagItems[hit]));
        hideBagArrows();
        if (hit == kBag) showBagArrow();
    }
    if (!kDragArea.containsPoint(p)) {
        tapAllowed = false;
        return false;
    }
    // One finger drags at a time; a second one changes nothing.
    if (trackedTouch_ >= 0) return false;
    trackedTouch_ = touch->getId();
    touchStart = lastTouch = p;
    lastTime = getCurrentTime();
    // A touch that lifts without moving keeps this 0, and inertiaMoveX then starts no glide.
    velocity = 0;
    // Touching a gliding page catches it. The other pages are stopped as well, since the tab may
    // have changed while one was moving. The towers do not move, and the bag slides under its own
    // tag.
    for (int t : {kAttributes, kSpells, kCastle, kHeroes}) pages[t]->stopActionByTag(kGlideTag);
    tapAllowed = true;
    return true;
}

void Upgrade::onTouchMoved(Touch* touch)
{
    if (touch->getId() != trackedTouch_ || currentTab == kTowers) return;
    Node* page = pages[currentTab];
    const Vec2 p = touch->getLocation();
    const float limit = dragLimit(currentTab);
    const float dx = p.x - lastTouch.x;
    const float x = page->getPositionX();
    if ((x <= -limit || x + dx <= -limit) && dx < 0) {
        // With a limit of 110, a page at -100 dragged by -20 stops at -110. lastTouch keeps the
        // last point that moved the page freely, so a finger that overshot has to come back past
        // that point before the page follows again.
        page->setPositionX(-limit);
        return;
    }
    if ((x >= 0 || x + dx >= 0) && dx > 0) {
        page->setPositionX(0);
        return;
    }
    page->setPositionX(x + dx);
    const int64_t now = getCurrentTime();
    // Milliseconds to seconds: 12 points in 16 ms make 750 points per second. Two events in the
    // same millisecond would divide by zero, so 1000 in the direction of the move is used for them
    // instead.
    const double dt = static_cast<double>(now - lastTime) / 1000.0;
    if (dt > 0)
        velocity = static_cast<float>(dx / dt);
    else
        velocity = dx == 0 ? 0.0f : std::copysign(1000.0f, dx);
    velocity = std::clamp(velocity, -kMaxVelocity, kMaxVelocity);
    lastTouch = p;
    lastTime = now;
}

void Upgrade::onTouchEnded(Touch* touch)
{
    if (touch->getId() != trackedTouch_) return;
    trackedTouch_ = -1;
    const float endX = touch->getLocation().x;
    if (currentTab == kBag) {
        // Positive for a swipe to the left, which asks for the next sub-page.
        const float swipe = touchStart.x - endX;
        if (swipe > kBagSwipe && nextPageArrow->isVisible()) {
            toPage(nextPageArrow);
        } else if (swipe < -kBagSwipe && prevPageArrow->isVisible()) {
            toPage(prevPageArrow);
        } else {
            // No flip: the sub-page goes back to its place.
            Node* page = pages[kBag];
            const float home = tagItems[kBag] < kBagSlotsPerPage ? 0 : -kBagSubPage;
            // A slide already running is left to finish. The way back keeps the usual speed, so a
            // page dragged 80 points off returns in 0.05 s.
            if (page->getPositionX() != home && !page->getActionByTag(kSlideTag)) {
                Ref<Action> back =
                    MoveTo::create(std::fabs(home - page->getPositionX()) / kBagSlideSpeed, {home, 0});
                back->setTag(kSlideTag);
                page->runAction(back);
            }
        }
        return;
    }
    if (currentTab == kTowers) return;
    Node* page = pages[currentTab];
    const float x = page->getPositionX();
    // The last two values are the room to each side: at x = -30 with a limit of 110 the page can
    // still go 30 points right and 80 left.
    inertiaMoveX(page, velocity, kGlideDeceleration, -x, x + dragLimit(currentTab));
}

// A cancelled touch has to release trackedTouch_ too, and a bag page left between its two places
// still has to settle.
void Upgrade::onTouchCancelled(Touch* touch)
{
    onTouchEnded(touch);
}

// Imitates slowing down evenly: the time is |v| / a and the way v x t / 2, cut into three equal
// parts lasting t/6, t/3 and t/2. For v = 1500 and a = 5000 that is 0.3 s and 225 points: 75 each
// in 0.05, 0.1 and 0.15 s. When the room is shorter, the parts are cut at the page's limit.
void Upgrade::inertiaMoveX(Node* node, float v, float a, float roomRight, float roomLeft)
{
    // Written as a negation so that a NaN is refused along with zero and negative values, before
    // the division.
    if (!node || v == 0 || !(a > 0)) return;
    const float t = std::fabs(v) / a;
    const float d = v * t / 2;
    const float q = d / 3;
    const float step = std::fabs(q);
    const float sign = v > 0 ? 1.0f : -1.0f;
    const float room = std::max(0.0f, v > 0 ? roomRight : roomLeft);
    std::vector<Ref<FiniteTimeAction>> moves;
    auto move = [&moves](float dx, float duration) { moves.push_back(MoveBy::create(duration, {dx, 0})); };
    if (room >= std::fabs(d)) {
        move(q, t / 6);
        move(q, t / 3);
        move(q, t / 2);
    } else if (room > 2 * step) {
        const float rest = room - 2 * step;
        move(q, t / 6);
        move(q, t / 3);
        move(sign * rest, t / 2 * rest / step);
    } else if (room > step) {
        // The last part is shortened in way and time alike, so its speed stays the same and the
        // page stops at the edge. In the example, 100 points of room give 75 in 0.05 s and then 25
        // in 0.033 s.
        const float rest = room - step;
        move(q, t / 6);
        move(sign * rest, t / 3 * rest / step);
    } else {
        move(sign * room, t / 6 * room / step);
    }
    Ref<Action> glide = Sequence::create(std::move(moves));
    glide->setTag(kGlideTag);
    // MoveBy is relative, so two glides at once would add up and carry the page past its limit.
    // The old one is stopped before the new one starts because both have the same tag.
    node->stopActionByTag(kGlideTag);
    node->runAction(glide);
}

int64_t Upgrade::getCurrentTime()
{
    return WallClock::steadyMillis();
}

// ---- The bag's sub-pages ------------------------------------------------------------

void Upgrade::toPage(Object* sender)
{
    auto* arrow = dynamic_cast<Node*>(sender);
    if (!arrow) return;
    Data::getInstance()->playEffect(3);
    arrow->setVisible(false);
    trackedTouch_ = -1;
    // Touches and the top menu stay off during the slide and are turned on again by pageBack at
    // its end. A slide started here therefore has to run to its end.
    setTouchEnabled(false);
    topMenu->setEnabled(false);
    const bool next = arrow == nextPageArrow;
    // The flip selects the first slot of the new sub-page. It is stored before the slide because
    // pageBack and showBagArrow read it.
    tagItems[kBag] = next ? kBagSlotsPerPage : 0;
    const float target = next ? -kBagSubPage : 0;
    Node* page = pages[kBag];
    page->stopActionByTag(kSlideTag);
    // The time follows the distance still to go: a page already dragged 200 points takes 600 /
    // 1600 = 0.375 s.
    Ref<Action> slide = Sequence::create(
        MoveTo::create(std::fabs(target - page->getPositionX()) / kBagSlideSpeed, {target, 0}),
        CallFunc::create(Callback<>(this, &Upgrade::pageBack)));
    slide->setTag(kSlideTag);
    page->runAction(slide);
}

// Ends what toPage began. The tracked touch is forgotten before touches return, and tapAllowed is
// set because btnComeback would otherwise refuse the new selection.
void Upgrade::pageBack()
{
    trackedTouch_ = -1;
    setTouchEnabled(true);
    topMenu->setEnabled(true);
    if (currentTab == kBag) showBagArrow();
    tapAllowed = true;
    btnComeback(pageItem(kBag, tagItems[kBag]));
}

// ---- The loadout selector -----------------------------------------------------------

void Upgrade::setSlotPicture(int slot, int row)
{
    MenuItemSprite* box = loadoutSlot(slot);
    if (!box) return;
    // The old picture goes first, or the two would lie on top of each other under one tag. This
    // changes the picture alone; the equipped row is set by toSelect.
    box->removeChildByTag(kSlotPictureTag);
    std::string picture = loadoutPicture(*Data::getInstance(), slot, row);
    box->addChild(spriteAt(picture.empty() ? "lock2.png" : picture, {35, 35}), 1, kSlotPictureTag);
}

// Tries the tag of every slot and does not rely on openSlot, so it can be called when nothing is
// open. Removing the holder takes the panel and its menu along.
void Upgrade::closeSelector()
{
    for (int s = 0; s < kLoadoutSlots; ++s)
        if (Node* open = getChildByTag(kSelectorTag + s)) open->removeFromParent();
    openSlot = -1;
}

void Upgrade::toOpen(Object* sender)
{
    auto* box = dynamic_cast<Node*>(sender);
    if (!box) return;
    Data* data = Data::getInstance();
    data->playEffect(1);
    closeSelector();
    const int slot = box->getTag();
    if (slot < 0 || slot >= kLoadoutSlots) return;
    // Set after closeSelector, which resets it to -1; toSelect reads it to learn which slot the
    // choice is for.
    openSlot = slot;
    if (Node* hint = box->getChildByTag(kHintTag)) hint->setVisible(false);

    Ref<Node> holder = Node::create();
    holder->setContentSize(winSize);
    holder->setAnchorPoint({0.5f, 0.5f});
    holder->setPosition(winSize.width / 2, winSize.height / 2);
    addChild(holder, 4, kSelectorTag + slot);
    const SelectorLayout layout = selectorLayout(*data, slot);
    Ref<Scale9Sprite> panel = Scale9Sprite::create("di7.png");
    panel->setAnchorPoint({0.5f, 1.0f});
    panel->setPreferredSize(layout.panelSize);
    panel->setPosition(layout.panelX, kSelectorTop);
    holder->addChild(panel, 0);
    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    holder->addChild(menu, 1);
    for (const SelectorChoice& choice : layout.choices) {
        Ref<ScaleMenuItem> item = ScaleMenuItem::create(Sprite::create("box.png"), this, &Upgrade::toSelect);
        item->setPosition(choice.at);
        // A choice the player cannot equip is drawn as a lock but still reacts to a tap, which is
        // why toSelect asks canEquip again.
        const bool owned = canEquip(*data, slot, choice.row);
        item->addChild(spriteAt(owned ? loadoutPicture(*data, slot, choice.row) : "lock2.png", {35, 35}), 1,
                       kSlotPictureTag);
        menu->addChild(item, 0, choice.row);
    }
}

void Upgrade::toSelect(Object* sender)
{
    auto* choice = dynamic_cast<Node*>(sender);
    Data* data = Data::getInstance();
    data->playEffect(1);
    // Copied before closeSelector clears it. With no selector open it is -1 and the choice is
    // ignored.
    const int slot = openSlot;
    if (choice && slot >= 0 && slot < static_cast<int>(data->equipped.size())) {
        const int row = choice->getTag();
        if (canEquip(*data, slot, row)) {
            data->equipped[static_cast<size_t>(slot)] = row;
            setSlotPicture(slot, row);
        }
    }
    // This removes the tapped item with its menu, so choice is not used afterwards. M2F is called
    // even when nothing was equipped.
    closeSelector();
    data->M2F();
}

// ---- Short messages and lines -------------------------------------------------------

void Upgrade::doWarning(const std::string& text)
{
    Data::getInstance()->playEffect(2);
    auto* label = static_cast<Label*>(warningBox->getChildByTag(0));
    label->setString(text);
    for (Node* n : {static_cast<Node*>(warningBox), static_cast<Node*>(label)}) {
        // A message still on show is cut off, so the new one gets its full second before a second
        // of fading. Box and text get the same actions to stay in step.
        n->stopAllActions();
        n->runAction(Sequence::create(FadeIn::create(0), DelayTime::create(1.0f), FadeOut::create(1.0f)));
    }
}

// Stretches one picture between two points: centred on the middle, scaled to the distance and
// turned. From (0, 0) to (30, 40) a picture 10 wide sits at (15, 20) with scale 5. The angle is
// negated because node rotation runs clockwise while atan2 runs counter-clockwise.
void Upgrade::drawLine(Vec2 from, Vec2 to, const std::string& picture, Node* parent, int z)
{
    if (!parent) return;
    Ref<Sprite> line = Sprite::create(picture);
    const Vec2 d = to - from;
    const float width = line->getContentSize().width;
    line->setPosition((from + to) / 2);
    if (width > 0) line->setScaleX(d.length() / width);
    line->setRotation(-std::atan2(d.y, d.x) * 180.0f / std::numbers::pi_v<float>);
    parent->addChild(line, z);
}

// Gives the controls back after an animation that had turned them off. The tracked touch is
// cleared because its end may have passed unnoticed meanwhile, and a stale id would block
// dragging.
void Upgrade::changeBack()
{
    animating = false;
    topMenu->setEnabled(true);
    trackedTouch_ = -1;
    setTouchEnabled(true);
    // A closed pop-up (scale 0) takes no touches.
    if (popupMenu_) popupMenu_->setVisible(heroPopup->getScale() > 0);
}
