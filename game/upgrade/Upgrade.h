#pragma once
// The upgrade screen between battles: the loadout (tower, three spells, hero)
// with the currencies and the shop and go buttons across the top, six tabs
// down the left (attributes, spells, castle skills, towers, heroes, bag), the
// page of the selected tab in the middle and an information bar along the
// bottom with the selected item's actions.
//
// Sources: Upgrade.cpp (the scene, layout, tabs, dragging and gliding, bag
// sub-pages, loadout selector, shop, go, short messages, entering),
// UpgradeRules.cpp (the information bar, locks, red dots, upgrading,
// unlocking towers, using and selling, loadout hints), UpgradeHeroes.cpp (the
// hero page, its panel, unlocking and levelling heroes, the pop-up, the
// tutorial hooks). The rules themselves (prices, levels, bag ids) are
// itemrules (ItemRules.h).
//
// The layer pauses by running its own onExit (timers, actions and touches
// stop) and resumes with onEnter, which runs the entry checks (doPop) again;
// the dialogs and the tutorial do the same. Every purchase, use, sale and
// loadout change saves at once.
#include <cstdint>
#include <string>

#include "engine/core/Geometry.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "game/dialogs/DialogLayer.h"

class HelpUpgrade;
class MyMenu;

// The selected item of each tab, kept for the whole run of the process, so
// the screen reselects the last item of every tab each time it is built.
extern int tagItems[6];

class Upgrade : public kf::Layer, public ShopOwner {
public:
    // Tags in the layer: tabs 0 to 5, pages 10 to 15, an open selector
    // 20 + slot. In topMenu: loadout slots 0 to 4, bag arrows 10 and 11.
    static constexpr int kPageTag = 10;
    static constexpr int kSelectorTag = 20;
    static constexpr int kNextPageTag = 10;
    static constexpr int kPrevPageTag = 11;
    // In each page: its marker. In items: the level label, the lock mark,
    // the tower arrow, the red dot; in a loadout slot its hint.
    static constexpr int kMarkerTag = 1;
    static constexpr int kLevelTag = 0;
    static constexpr int kMaskTag = 4;
    static constexpr int kArrowTag = 5;
    static constexpr int kDotTag = 8;
    static constexpr int kHintTag = 4;
    static constexpr int kTabDotTag = 1;

    // The scene: this layer, a DialogLayer and the tutorial layer HelpUpgrade
    // (which knows this layer). Null when the layer cannot be built.
    static kf::Ref<kf::Scene> scene();
    static kf::Ref<Upgrade> create();
    bool init() override;

    // Entering (also every resume) runs doPop.
    void onEnter() override;
    void onBackKey() override;
    bool onTouchBegan(kf::Touch* touch) override;
    void onTouchMoved(kf::Touch* touch) override;
    void onTouchEnded(kf::Touch* touch) override;
    void onTouchCancelled(kf::Touch* touch) override;

    // ---- Layout and navigation (Upgrade.cpp) ----
    // The entry checks: the tutorial until it is done, then the daily
    // sign-in on a new day, then nothing on the first entry and the hero
    // unlock lesson on the first resume.
    void doPop();
    void callHelpUpgrade(int n);
    // Selects an item of the current tab (any page's item with that tag) and
    // shows it in the information bar; only while tapAllowed.
    void btnComeback(kf::Object* item);
    // The glide after a drag: three moves that slow down, cut at the room
    // left in the direction of motion.
    void inertiaMoveX(kf::Node* node, float v, float a, float roomRight, float roomLeft);
    void toPage(kf::Object* arrow);
    void pageBack();
    void toOpen(kf::Object* slot);
    void toSelect(kf::Object* choice);
    void toShop(kf::Object* sender);
    void shopBack() override;
    void toGo(kf::Object* sender);
    void changeBack();
    void doWarning(const std::string& text);
    void drawLine(kf::Vec2 from, kf::Vec2 to, const std::string& picture, kf::Node* parent, int z);
    // Milliseconds of a monotonic clock, for the drag speed (only
    // differences matter).
    static int64_t getCurrentTime();

    // ---- Rules and the information bar (UpgradeRules.cpp) ----
    void checkItem();
    void checkCost();
    void toUp(kf::Object* sender);
    void toUnlock(kf::Object* sender);
    void checkBag();
    void toUse(kf::Object* sender);
    void toSell(kf::Object* sender);
    void checkWarn(int itemCode);
    void boxcallHelpUpgrade(int slot, float x, float y);

    // ---- Heroes (UpgradeHeroes.cpp) ----
    void showHero(kf::Object* button);
    void hideHero(kf::Object* popup);
    void heroHelpUpgrade(int kind, int hero);
    // The hero unlock lesson, once per layer on its first resume; true when
    // one started.
    bool showUnlock();

    // The item of page `tab` with this tag, or null.
    kf::Node* pageItem(int tab, int tag) const;
    // The loadout slot (0 to 4) of topMenu, or null.
    kf::MenuItemSprite* loadoutSlot(int slot) const;

    // Members. Nodes are children of this layer (raw pointers into the tree
    // it owns); dialogLayer and helpLayer are its siblings in the scene.
    DialogLayer* dialogLayer = nullptr;
    HelpUpgrade* helpLayer = nullptr;
    kf::Size winSize;
    int currentTab = 0;
    kf::Sprite* pages[6] = {};
    MyMenu* pageMenus[6] = {};
    kf::Menu* topMenu = nullptr;
    kf::MenuItem* goButton = nullptr;
    kf::Label* coinsLabel = nullptr;
    kf::Label* crystalsLabel = nullptr;
    kf::Sprite* sidePicture = nullptr;
    kf::Label *nameLabel = nullptr, *descLabel = nullptr, *nowTitle = nullptr, *nowValue = nullptr,
              *nextTitle = nullptr, *nextValue = nullptr;
    kf::Scale9Sprite* costPanel = nullptr;
    kf::Sprite* costIcon = nullptr;
    kf::Label* costLabel = nullptr;
    kf::Label* lockTitle = nullptr;
    kf::Label* lockText = nullptr;
    kf::MenuItemSprite *upButton = nullptr, *sellButton = nullptr, *useButton = nullptr,
                       *unlockButton = nullptr;
    int openSlot = -1;
    kf::MenuItemSprite* heroPopup = nullptr;
    kf::Vec2 popupOrigin;
    bool animating = false;
    std::string today;
    kf::Scale9Sprite* warningBox = nullptr;
    kf::MenuItem* nextPageArrow = nullptr;
    kf::MenuItem* prevPageArrow = nullptr;
    kf::Vec2 touchStart, lastTouch;
    int64_t lastTime = 0;
    float velocity = 0;
    bool tapAllowed = true;
    bool popDone = false;
    bool unlockShown = false;

protected:
    Upgrade() = default;

private:
    // Layout pieces (Upgrade.cpp).
    void initTop();
    void initInfoBar();
    void initTabs();
    void initPages();
    void initItemPage(int tab);
    void initTowerPage();
    void initBagPage();
    void initWarningBox();
    // Shows tab t: side picture, tab pictures, the page.
    void showTab(int tab);
    void hideBagArrows();
    void showBagArrow();
    void closeSelector();
    // The layer's own pause and resume.
    void pauseLayer();
    float dragLimit(int tab) const;
    void refreshCurrencies();
    // The loadout slot's picture for its equipped row.
    void setSlotPicture(int slot, int row);

    // Information bar (UpgradeRules.cpp).
    void showInfo(kf::Node* item);
    void showItemInfo(int tab, int row);
    void showBagInfo(int slot);
    void clearInfo();
    void setCostIcon(const char* picture, bool cardFrame);
    // Chains nowTitle, nowValue, nextTitle and nextValue left to right,
    // shrinking them together when the line would leave the bar. With
    // nextTitleX, nextTitle starts there instead (or after nowValue, if that
    // ends further right).
    void chainValues(float nextTitleX = -1);
    // Puts descLabel 20 points right of nameLabel, as wide as the bar allows.
    void placeDescription();
    void setLevelLabel(int tab, int row);
    void addTowerArrow(kf::Node* item);
    // The level of `row` rose: the castle rule (row 1's first level gives
    // row 2 its first level), the level labels.
    void afterLevelRise(int tab, int row);
    void showHint(int slot);
    // Switches to the tab of a used item and selects it.
    void switchToItem(int tab, int row, bool popLevel);

    // Heroes (UpgradeHeroes.cpp).
    void initHeroPage();
    void initHeroPopup();
    void addCardParts(kf::Node* card, int hero, int level);
    void setStars(kf::Node* card, int level);
    void showHeroInfo(int hero);
    void checkHeroCost();
    void heroUnlock();
    void heroLevelUp();
    void useHeroCard(int hero);

    kf::Menu* popupMenu_ = nullptr;
    int trackedTouch_ = -1;
};
