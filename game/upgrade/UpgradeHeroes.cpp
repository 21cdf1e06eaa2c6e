// The hero page of the upgrade screen: one card per hero in its three states
// (owned, locked, not available), the hero panel of the information bar,
// unlocking and levelling heroes with their cards, using a card from the bag,
// the hero pop-up and the hooks of the hero lessons.
#include <cstdio>

#include "engine/actions/Actions.h"
#include "engine/render/SpriteFrame.h"
#include "game/app/MyMenu.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "game/tutorial/HelpUpgrade.h"
#include "game/upgrade/ItemRules.h"
#include "game/upgrade/Upgrade.h"
#include "game/upgrade/UpgradeLayout.h"

using namespace kf;
using namespace itemrules;
using namespace upgradelayout;

namespace {

// Tags inside a card.
constexpr int kPortraitMenuTag = 6;
constexpr int kNamePlateTag = 7;
constexpr int kTitleTag = 4;
constexpr int kGlowTag = 5;
// Stars take the tags 20 to 24 in a card, one for each of the kStars places, so no other child of
// a card may use that range.
constexpr int kStarTag = 20;
constexpr int kStars = 5;
// Tags inside the pop-up.
constexpr int kPopupNameTag = 0;
constexpr int kPopupTextTag = 4;
// The pop-up's stars take the tags 5 to 9, clear of the name (0) and the text (4).
constexpr int kPopupStarTag = 5;
constexpr float kPopupTime = 0.5f;

// The card's title glowing: its three frames, 0.1 s each, for ever.
Ref<Action> glowForever(int hero)
{
    std::vector<Ref<Object>> frames;
    for (int k = 1; k <= 3; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "heroT%d_%d.png", hero + 1, k);
        // A frame missing from the cache is skipped, so the loop runs with the frames that exist.
        // With none at all the function returns null, and the caller then leaves the glow picture
        // still.
        if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrame(name)) frames.emplace_back(f);
    }
    if (frames.empty()) return nullptr;
    return RepeatForever::create(Animate::create(Animation::create(std::move(frames), 0.1f)));
}

// The hero index counts from 0 and must be a valid row of heroTable, as no check is made here.
// Picture names count from 1, hence the hero + 1 in the callers: hero 0 uses hero1.png.
const ConfigRow& heroRow(int hero)
{
    return Data::getInstance()->heroTable[static_cast<size_t>(hero)];
}

// Does nothing for null or for a node that is not a Sprite, so callers can pass the result of
// getChildByTag directly.
void setPicture(Node* node, const std::string& picture)
{
    if (auto* sprite = dynamic_cast<Sprite*>(node)) sprite->setTexture(picture);
}

// Replaces both states of a menu item, each with a sprite of its own. Changing just one would
// bring the old picture back when the item is pressed or released.
void setItemPictures(Node* node, const std::string& picture)
{
    if (auto* item = dynamic_cast<MenuItemSprite*>(node)) {
        item->setNormalImage(Sprite::create(picture));
        item->setSelectedImage(Sprite::create(picture));
    }
}

}  // namespace

// ---- The page -------------------------------------------------------------------

void Upgrade::initHeroPage()
{
    Data* data = Data::getInstance();
    const int heroes = rowCount(*data, kHeroes);
    for (int h = 0; h < heroes; ++h) {
        const int lvl = level(*data, kHeroes, h);
        // The level carries the state of a hero: 1 or more is owned, 0 is locked, below 0 is not
        // available.
        const char* picture = lvl >= 1 ? "kapai.png" : lvl == 0 ? "kapai_g.png" : "kapai1.png";
        Ref<MenuItemSprite> card = MenuItemSprite::create(Sprite::create(picture), Sprite::create(picture),
                                                          MenuCallback(this, &Upgrade::btnComeback));
        card->setPosition(heroCardPosition(h));
        // The card's tag is the hero's row. pageItem finds the card by it, and checkHeroCost reads
        // the hero back from it.
        pageMenus[kHeroes]->addChild(card, 0, h);
        addCardParts(card.get(), h, lvl);
    }
}

// Fills a card according to its state. A hero that is not available gets no children at all, so
// code that looks for the glow, the dot or the portrait menu has to accept null.
void Upgrade::addCardParts(Node* card, int hero, int lvl)
{
    if (lvl < 0) return;
    const bool owned = lvl >= 1;
    // The portrait sits on a page that is dragged: a drag that starts on it
    // moves the page instead of opening the pop-up.
    Ref<MyMenu> portraits = MyMenu::create();
    portraits->setPosition(0, 0);
    const std::string portrait = numbered(owned ? "hero%d.png" : "hero%d_g.png", hero + 1);
    Ref<MenuItemSprite> button = MenuItemSprite::create(Sprite::create(portrait), Sprite::create(portrait),
                                                        MenuCallback(this, &Upgrade::showHero));
    button->setPosition(101, 181);
    // The button also carries the hero's row as its tag: showHero learns from it which hero was
    // pressed, and heroUnlock finds the button by it to change its picture.
    portraits->addChild(button, 0, hero);
    // The portrait of a locked hero does not open the pop-up. heroUnlock enables this menu later.
    portraits->setEnabled(owned);
    card->addChild(portraits, 1, kPortraitMenuTag);
    card->addChild(spriteAt(owned ? "xingmingban.png" : "xingmingban_g.png", {100, 90}), 2, kNamePlateTag);
    Ref<Label> name = Label::create(heroRow(hero)[1], "Marker Felt", 18);
    name->setPosition(100, 95);
    fitWidth(name.get(), 140);
    card->addChild(name, 3);
    card->addChild(spriteAt(numbered(owned ? "heroT%d.png" : "heroT%d_g.png", hero + 1), {102, 56}), 1,
                   kTitleTag);
    // The glow lies exactly over the title, one level higher, and runs its animation even while
    // hidden. Selecting an owned hero just makes it visible.
    Ref<Sprite> glow = spriteAt(numbered("heroT%d_1.png", hero + 1), {102, 56});
    if (Ref<Action> anim = glowForever(hero)) glow->runAction(anim);
    glow->setVisible(false);
    card->addChild(glow, 2, kGlowTag);
    if (owned) setStars(card, lvl);
    Ref<Sprite> dot = spriteAt("point.png", {165, 225});
    dot->setScale(0.7f);
    // Hidden until checkHeroCost decides whether the player has enough cards.
    dot->setVisible(false);
    card->addChild(dot, 5, kDotTag);
}

// Draws the column of five stars from the top down, 22 points apart. Level 2 gives full stars at y
// 223 and 201 and empty ones at 179, 157 and 135. Each old star is removed first, so it can be
// called again after every level-up; a level above 5 simply fills them all.
void Upgrade::setStars(Node* card, int lvl)
{
    for (int k = 0; k < kStars; ++k) {
        card->removeChildByTag(kStarTag + k);
        Ref<Sprite> star = spriteAt(k < lvl ? "xingxing1.png" : "xingxing.png",
                                    {35, 223.0f - 22.0f * static_cast<float>(k)});
        star->setScale(0.8f);
        card->addChild(star, 1, kStarTag + k);
    }
}

// ---- The hero panel -------------------------------------------------------------------

void Upgrade::showHeroInfo(int hero)
{
    Data* data = Data::getInstance();
    Node* card = pageItem(kHeroes, hero);
    // Leaves before clearInfo, so the bar keeps what it showed when there is no such card.
    if (!card) return;
    clearInfo();
    // The card selected before is not known here, so the glow is switched off on every card and
    // then on again for the selected one if it is owned.
    for (const Ref<Node>& c : pageMenus[kHeroes]->getChildren())
        if (Node* glow = c->getChildByTag(kGlowTag)) glow->setVisible(false);
    const int lvl = level(*data, kHeroes, hero);
    auto* marker = dynamic_cast<Sprite*>(pages[kHeroes]->getChildByTag(kMarkerTag));
    const ConfigRow& row = heroRow(hero);
    const std::string cardPicture = numbered("heroS%d.png", hero + 1);
    // Without availability there are no values, price or button, just one line of text and the
    // marker in its other shape, 3 points higher.
    if (lvl < 0) {
        marker->setTexture("checked4.png");
        marker->setPosition(card->getPosition() + Vec2(0, 3));
        nameLabel->setString(data->upgradeTexts[5]);
    } else {
        marker->setTexture("checked3.png");
        marker->setPosition(card->getPosition());
        nameLabel->setString(row[2]);
        descLabel->setString(row[3]);
        placeDescription();
        nowTitle->setString(data->upgradeTexts[0] + row[14]);
        nextTitle->setString(data->upgradeTexts[1] + row[14]);
        const int cards = cardCount(*data, hero);
        if (lvl > 0) {
            if (Node* glow = card->getChildByTag(kGlowTag)) glow->setVisible(true);
            nowValue->setString(std::to_string(heroDamage(*data, hero, lvl)));
            nextValue->setString(std::to_string(heroDamage(*data, hero, lvl + 1)));
            if (lvl < heroHighest(*data, hero)) {
                const int price = heroLevelUpPrice(*data, hero, lvl);
                setCostIcon(cardPicture.c_str(), true);
                costLabel->setString(std::to_string(price));
                // Red means too few cards. The button stays visible all the same: heroLevelUp
                // checks the price again and answers with a warning.
                costLabel->setColor(cards < price ? Color3B::red() : Color3B::white());
                upButton->setVisible(true);
            } else {
                lockText->setString("level max");
            }
        } else {
            setCostIcon(cardPicture.c_str(), true);
            costLabel->setString(row[12]);
            costLabel->setColor(cards < heroUnlockCards(*data, hero) ? Color3B::red() : Color3B::white());
            unlockButton->setVisible(true);
        }
        // A locked hero has titles but no values set, so the second title starts at a fixed x of
        // 280. For an owned hero -1 lets it follow the current value.
        chainValues(lvl > 0 ? -1 : 280);
    }
    costPanel->setVisible(true);
    // Comes last because it may pause the layer for the hero lesson, and the panel has to be
    // complete by then. Kind 1 ignores the hero argument.
    heroHelpUpgrade(1, 0);
}

// Sets the red dot of each card whose hero can be unlocked or levelled up with the cards in the
// bag, and the dot of the heroes tab if at least one card has it. Must run again after cards or
// levels change.
void Upgrade::checkHeroCost()
{
    Data* data = Data::getInstance();
    bool any = false;
    for (const Ref<Node>& card : pageMenus[kHeroes]->getChildren()) {
        Node* dot = card->getChildByTag(kDotTag);
        // Cards of heroes that are not available have no dot and are passed over.
        if (!dot) continue;
        const int h = card->getTag();
        const int lvl = level(*data, kHeroes, h);
        // The unlock price is column 12. A level-up costs column 6 plus the level times column 7:
        // with 2 and 3 there, going up from level 2 needs 2 + 2 * 3 = 8 cards. At the highest
        // level no dot is shown.
        const ConfigRow& row = heroRow(h);
        const float cards = static_cast<float>(cardCount(*data, h));
        bool show = false;
        if (lvl == 0)
            show = cards >= iniHelper::string2float(row[12]);
        else if (lvl > 0 && lvl < heroHighest(*data, h))
            show = cards >= iniHelper::string2float(row[6]) +
                                static_cast<float>(lvl) * iniHelper::string2float(row[7]);
        dot->setVisible(show);
        any = any || show;
    }
    if (Node* tab = getChildByTag(kHeroes))
        if (Node* tabDot = tab->getChildByTag(kTabDotTag)) tabDot->setVisible(any);
}

// ---- Unlocking and levelling --------------------------------------------------------------

void Upgrade::heroUnlock()
{
    Data* data = Data::getInstance();
    const int h = tagItems[kHeroes];
    Node* card = pageItem(kHeroes, h);
    // Only a hero not owned yet is unlocked (the tutorial presses the button
    // directly).
    if (!card || level(*data, kHeroes, h) != 0) return;
    const int need = heroUnlockCards(*data, h);
    // Refused before anything is taken, so a failed unlock leaves bag, level and card as they
    // were.
    if (cardCount(*data, h) < need) {
        doWarning(data->upgradeTexts[11] + data->upgradeTexts[14]);
        return;
    }
    data->playEffect(4);
    // An unlock that costs nothing leaves the bag alone and needs no slot holding this hero's
    // card.
    if (need > 0) takeFromSlot(data->bag, cardSlot(*data, h), need);
    checkBag();
    // The first level comes from the table rules and need not be 1; the stars below are drawn for
    // the same value.
    const int unlocked = heroUnlockLevel(*data, h);
    setLevel(*data, kHeroes, h, unlocked);
    // Saved after both the payment and the new level, so this save holds the two together.
    data->M2F();

    // The card turns into an owned one in place.
    setItemPictures(card, "kapai.png");
    setPicture(card->getChildByTag(kTitleTag), numbered("heroT%d.png", h + 1));
    if (Node* glow = card->getChildByTag(kGlowTag)) glow->setVisible(true);
    if (auto* portraits = dynamic_cast<Menu*>(card->getChildByTag(kPortraitMenuTag))) {
        setItemPictures(portraits->getChildByTag(h), numbered("hero%d.png", h + 1));
        portraits->setEnabled(true);
    }
    setPicture(card->getChildByTag(kNamePlateTag), "xingmingban.png");
    setStars(card, unlocked);

    // btnComeback ignores its call while tapAllowed is false, which a drag can leave behind. This
    // selection comes from code, so it is allowed first; it rebuilds the panel for the new level.
    tapAllowed = true;
    btnComeback(card);
    checkCost();
    checkWarn(kCardIdBase + h);
}

// Raises the selected hero by one level and pays with its cards. A locked hero is ignored
// silently, while the highest level and too few cards each give a warning and change nothing.
void Upgrade::heroLevelUp()
{
    Data* data = Data::getInstance();
    const int h = tagItems[kHeroes];
    Node* card = pageItem(kHeroes, h);
    const int lvl = level(*data, kHeroes, h);
    if (!card || lvl < 1) return;
    if (lvl >= heroHighest(*data, h)) {
        doWarning(data->upgradeTexts[15]);
        return;
    }
    // The price depends on the level being left, so it is worked out before setLevel.
    const int price = heroLevelUpPrice(*data, h, lvl);
    if (cardCount(*data, h) < price) {
        doWarning(data->upgradeTexts[11] + data->upgradeTexts[14]);
        return;
    }
    if (price > 0) takeFromSlot(data->bag, cardSlot(*data, h), price);
    checkBag();
    data->playEffect(6);
    setLevel(*data, kHeroes, h, lvl + 1);
    setStars(card, lvl + 1);
    data->M2F();
    tapAllowed = true;
    btnComeback(card);
    checkCost();
    checkWarn(kCardIdBase + h);
}

// Uses a hero card from the bag: it unlocks a locked hero or raises an owned one by a level, then
// moves to the heroes tab with that hero selected.
void Upgrade::useHeroCard(int hero)
{
    Data* data = Data::getInstance();
    // The bag is still on screen, but the shared unlock and level-up code works on the current tab
    // and its selected item, so both are pointed at the hero for the time of the call.
    currentTab = kHeroes;
    tagItems[kHeroes] = hero;
    // Read once before the change, so one use of a card leads to an unlock or a level-up, not to
    // both.
    const int lvl = level(*data, kHeroes, hero);
    if (lvl >= heroHighest(*data, hero)) {
        doWarning(data->upgradeTexts[15]);
        currentTab = kBag;
        return;
    }
    // The unlock or level-up pays its own cards; a refused one pays none.
    if (lvl == 0)
        toUnlock(nullptr);
    else if (lvl > 0)
        toUp(nullptr);
    // Set back to the page really shown before switchToItem makes the visible change of tab.
    currentTab = kBag;
    data->M2F();
    switchToItem(kHeroes, hero, false);
    checkWarn(kCardIdBase + hero);
    checkCost();
}

// ---- The pop-up --------------------------------------------------------------------

void Upgrade::initHeroPopup()
{
    Ref<MenuItemSprite> popup = MenuItemSprite::create(
        Sprite::create("heroB1.jpg"), Sprite::create("heroB1.jpg"), MenuCallback(this, &Upgrade::hideHero));
    // Closed means scale 0. showHero grows it from the card, and the position set here is replaced
    // at each opening.
    popup->setScale(0);
    popup->setPosition(winSize.width / 2, winSize.height / 2);
    Ref<Sprite> backing = spriteAt("wenzibeijing.png", {240, 0});
    backing->setAnchorPoint({0.5f, 0});
    popup->addChild(backing, 1);
    popup->addChild(spriteAt("heroN1.png", {70, 128}), 2, kPopupNameTag);
    Ref<Label> text = Label::create("", "Marker Felt", 16, {405, 0}, TextHAlignment::Left);
    // Anchored at its top left corner, so longer text grows downwards from y 98.
    text->setAnchorPoint({0, 1});
    text->setPosition(38, 98);
    text->setColor(kDialogTextColor);
    popup->addChild(text, 2, kPopupTextTag);
    for (int k = 0; k < kStars; ++k)
        popup->addChild(spriteAt("xingxingB.png", {54, 745.0f - 52.0f * static_cast<float>(k)}), 1,
                        kPopupStarTag + k);
    heroPopup = popup.get();

    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    menu->addChild(popup);
    // Closed (scale 0) it takes no touches.
    menu->setVisible(false);
    popupMenu_ = menu.get();
    addChild(menu, 99);
}

// Opens the pop-up by letting it fly from the hero's card to the middle of the screen. The click
// sound plays even when the press is then ignored because a flight is under way.
void Upgrade::showHero(Object* sender)
{
    Data* data = Data::getInstance();
    data->playEffect(1);
    auto* button = dynamic_cast<Node*>(sender);
    if (animating || !button) return;
    const int h = button->getTag();
    Node* card = pageItem(kHeroes, h);
    if (!card) return;
    animating = true;
    // The top menu and the layer's touches are off during the flight; changeBack is called when it
    // ends.
    topMenu->setEnabled(false);
    setTouchEnabled(false);
    // The card's position is relative to its page, which dragging shifts sideways, so the page's x
    // is added: a card at 300 on a page at -120 starts at 180. hideHero flies back to this stored
    // point.
    popupOrigin = card->getPosition() + Vec2(pages[kHeroes]->getPositionX(), 48);
    setItemPictures(heroPopup, numbered("heroB%d.jpg", h + 1));
    heroPopup->setPosition(popupOrigin);
    setPicture(heroPopup->getChildByTag(kPopupNameTag), numbered("heroN%d.png", h + 1));
    const ConfigRow& row = heroRow(h);
    if (auto* text = dynamic_cast<Label*>(heroPopup->getChildByTag(kPopupTextTag))) {
        text->setString(row[10]);
        fitBox(text, 405, 96);
    }
    // These stars come from column 9 of the hero's row and not from the player's level, unlike
    // those on the card.
    const int stars = iniHelper::string2int(row[9]);
    for (int k = 0; k < kStars; ++k)
        setPicture(heroPopup->getChildByTag(kPopupStarTag + k),
                   k < stars ? "xingxingB1.png" : "xingxingB.png");
    popupMenu_->setVisible(true);
    // Growing, turning and moving run together for half a second, and changeBack follows once all
    // three are done.
    heroPopup->runAction(
        Sequence::create(Spawn::create(ScaleTo::create(kPopupTime, 1.0f), RotateTo::create(kPopupTime, -90),
                                       MoveTo::create(kPopupTime, {winSize.width / 2, winSize.height / 2})),
                         CallFunc::create(Callback<>(this, &Upgrade::changeBack))));
}

void Upgrade::hideHero(Object*)
{
    Data::getInstance()->playEffect(1);
    // A press while the pop-up is still opening is dropped, so two flights never run on it at
    // once.
    if (animating) return;
    animating = true;
    topMenu->setEnabled(false);
    setTouchEnabled(false);
    heroPopup->runAction(
        Sequence::create(Spawn::create(ScaleTo::create(kPopupTime, 0), RotateTo::create(kPopupTime, 0),
                                       MoveTo::create(kPopupTime, popupOrigin)),
                         CallFunc::create(Callback<>(this, &Upgrade::changeBack))));
}

// ---- Lessons ----------------------------------------------------------------------

void Upgrade::heroHelpUpgrade(int kind, int hero)
{
    Data* data = Data::getInstance();
    // Without a tutorial layer no lesson starts and no flag changes.
    if (!helpLayer) return;
    if (kind == 1) {
        // A nonzero flag 1 means the hero lesson is done. A list too short to hold it counts as
        // not done.
        if (data->helpFlags.size() > 1 && data->helpFlags[1] != 0) return;
        if (helpLayer->lockPhase == 0) {
            pauseLayer();
            helpLayer->heroHelpCall();
        } else {
            // The hero lesson would cut into the unlock lesson: skipped for good.
            data->helpFlags.resize(std::max<size_t>(data->helpFlags.size(), 3), 0);
            // The resize above makes sure this index exists and never shortens a longer list.
            data->helpFlags[1] = 1;
            data->M2F();
        }
    } else if (kind == 2) {
        pauseLayer();
        helpLayer->heroLockCall(hero);
    }
}

// Looks for a card of a locked hero in the bag, in slot order, and starts the lesson for the first
// one found.
bool Upgrade::showUnlock()
{
    if (unlockShown) return false;
    // Set before the checks below, so the first call uses up this layer's chance even when no
    // lesson starts.
    unlockShown = true;
    Data* data = Data::getInstance();
    if (data->helpFlags.size() > 2 && data->helpFlags[2] != 0) return false;
    for (size_t i = 0; i < data->bag.size(); ++i) {
        const int id = slotId(*data, static_cast<int>(i));
        // A card's id is kCardIdBase plus the hero's row: kCardIdBase + 2 gives hero 2. Hero 0 is
        // left out by the range that follows.
        const int hero = id - kCardIdBase;
        // Only the card of a hero still locked leads to its unlock lesson.
        if (hero >= 1 && hero <= 3 && level(*data, kHeroes, hero) == 0) {
            heroHelpUpgrade(2, hero);
            return true;
        }
    }
    return false;
}
