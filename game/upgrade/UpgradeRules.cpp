// The upgrade screen's rules at work: the information bar of tabs 0 to 3 and
// the bag, locks, red dots, upgrading, the early tower unlock, the bag's
// pictures, using and selling, and the loadout hints.
#include <algorithm>
#include <cstdio>

#include "engine/actions/Actions.h"
#include "engine/render/LabelBMFont.h"
#include "game/app/MyMenu.h"
#include "game/app/ScaleMenuItem.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpUpgrade.h"
#include "game/upgrade/ItemRules.h"
#include "game/upgrade/Upgrade.h"
#include "game/upgrade/UpgradeLayout.h"

using namespace kf;
using namespace itemrules;
using namespace upgradelayout;

namespace {

// The text of upgradeTexts entry i.
const std::string& text(int i)
{
    // The highest index used below is 16, so the list must hold at least 17 entries.
    return Data::getInstance()->upgradeTexts[static_cast<size_t>(i)];
}

float shownWidth(const Node* n)
{
    // Content size leaves the scale out, so a label shrunk by fitWidth needs this product to tell
    // where its text ends.
    return n->getContentSize().width * n->getScaleX();
}

// Swaps a button's picture, keeping the pressed picture 10 % larger.
void setButtonPicture(MenuItemSprite* button, const std::string& picture)
{
    auto* normal = dynamic_cast<Sprite*>(button->getNormalImage());
    // The texture's name tells whether the picture is already on the button; if so, both sprites
    // are kept instead of being built again.
    if (normal && normal->getTexture() && normal->getTexture()->getName() == picture) return;
    Ref<Sprite> pressed = Sprite::create(picture);
    pressed->setScale(1.1f);
    button->setNormalImage(Sprite::create(picture));
    button->setSelectedImage(pressed);
}

int helpFlag(const Data& data, size_t i)
{
    // A flag missing from a short list reads as 0, which boxcallHelpUpgrade takes as leave to show
    // its help.
    return i < data.helpFlags.size() ? data.helpFlags[i] : 0;
}

}  // namespace

// ---- Information bar -------------------------------------------------------------

void Upgrade::clearInfo()
{
    // Undoes whatever the previous item left behind: texts, the scales set by the fit functions,
    // moved labels, the red price and the hidden price box. Anything new that a show method
    // changes must be reset here too, or it leaks into the next item.
    for (Label* label :
         {nameLabel, descLabel, nowTitle, nowValue, nextTitle, nextValue, costLabel, lockText}) {
        label->setString("");
        label->setScale(1);
    }
    nextTitle->setPosition(280, 40);
    lockText->setPositionX(640);
    lockText->setDimensions({kLockTextWidth, 0});
    costLabel->setColor(Color3B::white());
    lockTitle->setString("");
    setCostIcon(nullptr, false);
    costPanel->setVisible(true);
    // showItemInfo later reads the unlock button's visibility to place the lock text, so it has to
    // start out hidden.
    for (MenuItemSprite* b : {upButton, sellButton, useButton, unlockButton}) b->setVisible(false);
}

void Upgrade::setCostIcon(const char* picture, bool cardFrame)
{
    // A null picture hides the icon and returns before the texture is touched. The frame is the
    // icon's child with tag 0 and must exist in either case.
    costIcon->setVisible(picture != nullptr);
    Node* frame = costIcon->getChildByTag(0);
    frame->setVisible(cardFrame);
    if (!picture) return;
    costIcon->setTexture(picture);
    // Read after the texture change, because the new picture may differ in size and the frame has
    // to sit at its centre.
    Size s = costIcon->getContentSize();
    frame->setPosition(s.width / 2, s.height / 2);
}

void Upgrade::placeDescription()
{
    // A long name keeps room for the description beside it.
    fitWidth(nameLabel, 200);
    // The name is at most 200 wide by now, so the description gets at least 205. A name 80 wide
    // puts the description 100 right of the name's x with 325 to wrap in; an empty name leaves it
    // the full 405.
    const float nameWidth = shownWidth(nameLabel);
    descLabel->setPositionX(nameLabel->getPositionX() + nameWidth + 20);
    fitBox(descLabel, 405 - nameWidth, 30);
}

void Upgrade::chainValues(float nextTitleX)
{
    Label* labels[4] = {nowTitle, nowValue, nextTitle, nextValue};
    for (Label* l : labels) l->setScale(1);
    float widths[4];
    for (int i = 0; i < 4; ++i) widths[i] = labels[i]->getContentSize().width;
    const float left = nowTitle->getPositionX();
    // A caption placed under the description never starts inside the value
    // before it (an item without a name has its description at the far left).
    if (nextTitleX >= 0) nextTitleX = std::max(nextTitleX, left + widths[0] + widths[1] + 20);
    // A negative nextTitleX means the second caption simply follows the first value after a gap of
    // 20; otherwise it is the x where that caption should stand.
    const bool chained = nextTitleX < 0;
    const float end = chained ? left + widths[0] + widths[1] + 20 + widths[2] + widths[3]
                              : std::max(left + widths[0] + widths[1], nextTitleX + widths[2] + widths[3]);
    // Everything shrinks towards left, gap included, so the row ends at the bar's right edge. With
    // left 140 and chained widths 150, 90, 150 and 90, the end is 640, the scale is 422 / 500 =
    // 0.844 and the last value ends at 562.
    const float scale = end > kBarTextRight ? (kBarTextRight - left) / (end - left) : 1.0f;
    for (Label* l : labels) l->setScale(scale);
    nowValue->setPositionX(left + widths[0] * scale);
    // The distance from left is scaled rather than the x itself, so a placed caption keeps its
    // spacing to the first pair when the row shrinks.
    nextTitle->setPositionX(chained ? nowValue->getPositionX() + (widths[1] + 20) * scale
                                    : left + (nextTitleX - left) * scale);
    nextValue->setPositionX(nextTitle->getPositionX() + widths[2] * scale);
}

void Upgrade::showInfo(Node* item)
{
    const int tab = currentTab;
    // The tag is the row on item pages and the slot number in the bag. Items added to a page menu
    // must carry it, as checkItem and checkCost read it the same way.
    const int row = item->getTag();
    if (tab == kHeroes) {
        showHeroInfo(row);
        return;
    }
    if (Node* marker = pages[tab]->getChildByTag(kMarkerTag)) marker->setPosition(item->getPosition());
    if (tab == kBag)
        showBagInfo(row);
    else
        showItemInfo(tab, row);
}

void Upgrade::showItemInfo(int tab, int row)
{
    Data* data = Data::getInstance();
    clearInfo();
    const Item it = itemrules::item(*data, tab, row);
    // The bar was cleared first, so a row that does not exist leaves it blank instead of showing
    // the previous item.
    if (!it.exists) return;
    nameLabel->setString(it.name);
    descLabel->setString(it.description);
    placeDescription();
    if (tab == kAttributes || tab == kCastle) {
        nowTitle->setString(text(0) + it.unit);
        nextTitle->setString(text(1) + it.unit);
        nowValue->setString(valueText(*data, tab, row, it.level));
        // Also asked for at the highest level, so valueText has to cope with one level beyond it.
        nextValue->setString(valueText(*data, tab, row, it.level + 1));
        chainValues();
    } else if (tab == kSpells) {
        nowTitle->setString(it.extraLine);
        fitWidth(nowTitle, kBarTextRight - kBarTextLeft);
    } else {
        nowTitle->setString(towerBonusText(*data, row, it.level));
        fitWidth(nowTitle, kBarTextRight - kBarTextLeft);
    }

    // The three outcomes exclude each other: a locked item shows its conditions, a finished one
    // the maximum text, and only the remaining ones a price and the upgrade button.
    if (it.locked) {
        lockTitle->setString(text(2));
        std::string lines;
        if (tab == kTowers) {
            // A tower waits for the one before it to reach level 3, the same level checkItem
            // tests. If that number changes, both places must change.
            const ConfigRow* before = rowOf(*data, kTowers, row - 1);
            lines = (before ? (*before)[1] : std::string()) + text(3) + ".3";
            if (offersEarlyUnlock(row)) {
                lines += "\n" + text(4) + std::to_string(earlyUnlockPrice(*data, row));
                unlockButton->setVisible(true);
            }
        } else {
            // One line per requirement, naming the needed row of the same tab and its level; a row
            // that cannot be found leaves just the level.
            for (auto [a, l] : it.requirements) {
                const ConfigRow* need = rowOf(*data, tab, a);
                if (!lines.empty()) lines += "\n";
                lines += (need ? (*need)[1] : std::string()) + " " + text(3) + "." + std::to_string(l);
            }
        }
        lockText->setString(lines);
    } else if (atHighest(it)) {
        lockText->setString("level max");
    } else {
        setCostIcon(it.currency == Currency::Crystals ? "crystal.png" : "coin.png", false);
        costLabel->setString(std::to_string(it.price));
        // The upgrade button appears even when the price is red; pressing it then makes toUp show
        // a warning and charge nothing.
        costLabel->setColor(affordable(*data, it) ? Color3B::white() : Color3B::red());
        upButton->setVisible(true);
    }
    // The unlock button covers the right of the price box: the lines keep
    // to its left.
    const bool besideButton = unlockButton->isVisible();
    lockText->setPositionX(besideButton ? 631 : 640);
    fitBox(lockText, besideButton ? 110 : kLockTextWidth, 44);
}

void Upgrade::showBagInfo(int slot)
{
    Data* data = Data::getInstance();
    clearInfo();
    const int id = slotId(*data, slot);
    // An empty slot has nothing to sell or use, so the bar stays blank and the price box goes too.
    // toSell relies on this after the last piece is sold.
    if (id < 0) {
        costPanel->setVisible(false);
        return;
    }
    const BagItem bi = bagItem(*data, id);
    // An item with a negative tab has no row: it gets no name and no use button, but can still be
    // sold.
    const ConfigRow* row = bi.tab >= 0 ? rowOf(*data, bi.tab, bi.row) : nullptr;
    const std::string name = row ? (*row)[1] : std::string();
    if (row) {
        const bool card = bi.tab == kHeroes;
        nameLabel->setString(name + text(card ? 11 : 6));
        descLabel->setString(name + text(card ? 12 : 7));
    }
    placeDescription();
    nowTitle->setString(text(8));
    nowValue->setString(std::to_string(slotCount(*data, slot)));
    nextTitle->setString(text(9));
    nextValue->setString("100" + text(10));
    chainValues(descLabel->getPositionX());
    costPanel->setVisible(false);
    sellButton->setVisible(true);
    if (row) {
        // Heroes have a highest level of their own, so the general item test is not used for them.
        // A full target changes only the button's picture; the button stays visible, and toUse
        // does the refusing.
        const bool full = bi.tab == kHeroes ? level(*data, kHeroes, bi.row) >= heroHighest(*data, bi.row)
                                            : atHighest(itemrules::item(*data, bi.tab, bi.row));
        setButtonPicture(useButton, full ? "btnUse_g.png" : "btnUse.png");
        useButton->setVisible(true);
    }
}

// ---- Locks and red dots ---------------------------------------------------------------

void Upgrade::setLevelLabel(int tab, int row)
{
    Node* item = pageItem(tab, row);
    auto* label = item ? dynamic_cast<LabelBMFont*>(item->getChildByTag(kLevelTag)) : nullptr;
    if (!label) return;
    const int lvl = level(*Data::getInstance(), tab, row);
    // Level 0 is shown as no number at all, not as 0.
    label->setString(lvl > 0 ? std::to_string(lvl) : "");
}

void Upgrade::addTowerArrow(Node* item)
{
    // A tower carries at most one arrow, so calling this again for the same item is harmless.
    if (!item || item->getChildByTag(kArrowTag)) return;
    const Vec2 home(35, 20);
    Ref<Sprite> arrow = spriteAt("arrowG.png", home);
    // MoveBy is relative, so the instant MoveTo brings the arrow home before the two-second wait.
    // Without it each three-second round would start 30 points higher than the last.
    arrow->runAction(RepeatForever::create(
        Sequence::create(Spawn::create(MoveBy::create(1.0f, {0, 30}), FadeOut::create(1.0f)),
                         MoveTo::create(0, home), DelayTime::create(2.0f))));
    item->addChild(arrow, 2, kArrowTag);
}

void Upgrade::checkItem()
{
    Data* data = Data::getInstance();
    for (int tab : {kAttributes, kSpells, kCastle}) {
        for (const Ref<Node>& node : pageMenus[tab]->getChildren()) {
            const Item it = itemrules::item(*data, tab, node->getTag());
            // The mask is the screen's record of the lock. Comparing it with the rules finds only
            // items whose state has changed, so the sound plays once when a lock opens and not on
            // later checks. Only the node's own children change, which leaves the loop over the
            // menu's children valid.
            Node* mask = node->getChildByTag(kMaskTag);
            if (it.locked && !mask) {
                node->addChild(spriteAt("upMask.png", {90, 32}), 4, kMaskTag);
            } else if (!it.locked && mask) {
                node->removeChild(mask);
                data->playEffect(4);
            }
        }
    }
    for (const Ref<Node>& node : pageMenus[kTowers]->getChildren()) {
        const int t = node->getTag();
        // Chain heads are left out, so t - 1 is asked only for towers that have one before them.
        // The unlocked flag set here keeps a tower open even when the level test no longer
        // matches.
        if (!isChainHead(t) && (level(*data, kTowers, t - 1) == 3 || towerUnlocked(*data, t))) {
            setTowerUnlocked(*data, t);
            // The mask is present only the first time round, so the arrow is added once, at the
            // moment the tower opens.
            if (Node* mask = node->getChildByTag(kMaskTag)) {
                node->removeChild(mask);
                addTowerArrow(node.get());
            }
        }
        // The arrow stays through the tower's upgrades and goes once the highest level is reached.
        if (Node* arrow = node->getChildByTag(kArrowTag);
            arrow && atHighest(itemrules::item(*data, kTowers, t))) {
            node->removeChild(arrow);
            data->playEffect(4);
        }
    }
}

void Upgrade::checkCost()
{
    Data* data = Data::getInstance();
    for (int tab : {kAttributes, kSpells, kCastle, kTowers}) {
        bool any = false;
        for (const Ref<Node>& node : pageMenus[tab]->getChildren()) {
            const Item it = itemrules::item(*data, tab, node->getTag());
            // Level and lock limits count as well as money, so this has to run after any change to
            // levels, locks, coins or crystals.
            const bool dot = canRise(it) && affordable(*data, it);
            if (Node* d = node->getChildByTag(kDotTag)) d->setVisible(dot);
            any = any || dot;
        }
        // The tab button is this screen's child tagged with the tab number; its dot shows when at
        // least one item on the page has one.
        if (Node* tabDot = getChildByTag(tab) ? getChildByTag(tab)->getChildByTag(kTabDotTag) : nullptr)
            tabDot->setVisible(any);
    }
    checkHeroCost();
}

// ---- Upgrading and the early tower unlock ---------------------------------------------

void Upgrade::afterLevelRise(int tab, int row)
{
    // Both toUp and toUse call this after setLevel and before M2F, so the level granted below is
    // already in place when M2F runs.
    Data* data = Data::getInstance();
    setLevelLabel(tab, row);
    // The first side tower comes with the first level of its power.
    if (tab == kCastle && row == 1 && level(*data, kCastle, 1) == 1 && level(*data, kCastle, 2) < 1 &&
        setLevel(*data, kCastle, 2, 1))
        setLevelLabel(kCastle, 2);
}

void Upgrade::toUp(Object*)
{
    if (currentTab == kHeroes) {
        heroLevelUp();
        return;
    }
    if (currentTab < kAttributes || currentTab > kTowers) return;
    Data* data = Data::getInstance();
    const int tab = currentTab;
    const int row = tagItems[tab];
    // A copy from before the upgrade. Its price and currency are still used after setLevel, when
    // asking again could give the next level's price.
    const Item it = itemrules::item(*data, tab, row);
    if (!it.exists) return;
    // The button is hidden for these, but the tutorial presses it directly.
    if (atHighest(it)) {
        doWarning(text(15));
        return;
    }
    if (it.locked) {
        doWarning(text(16));
        return;
    }
    if (!affordable(*data, it)) {
        doWarning(text(it.currency == Currency::Crystals ? 13 : 10) + text(14));
        return;
    }
    // The level is raised before anything is paid, so a refused change costs nothing.
    if (!setLevel(*data, tab, row, it.level + 1)) return;
    data->playEffect(5);
    (it.currency == Currency::Crystals ? data->crystals : data->coins) -= it.price;
    refreshCurrencies();
    afterLevelRise(tab, row);
    data->M2F();
    // The new level may meet other items' requirements, so locks are updated before checkCost
    // decides which dots to show.
    checkItem();
    tapAllowed = true;
    btnComeback(pageItem(tab, row));
    // The tab and row packed into one number, such as 304 for tab 3, row 4; checkWarn takes it
    // apart again.
    const int code = tab * 100 + row;
    data->sendCollection(6, it.currency == Currency::Crystals ? "2" : "1", std::to_string(code),
                         std::to_string(it.price));
    checkCost();
    checkWarn(code);
}

void Upgrade::toUnlock(Object*)
{
    Data* data = Data::getInstance();
    data->playEffect(1);
    if (currentTab == kHeroes) {
        heroUnlock();
        return;
    }
    if (currentTab != kTowers) return;
    const int t = tagItems[kTowers];
    // An unknown tower, one already open or one without an early offer is ignored without a
    // warning; only a lack of crystals gets one.
    if (!rowOf(*data, kTowers, t) || towerUnlocked(*data, t) || !offersEarlyUnlock(t)) return;
    const int price = earlyUnlockPrice(*data, t);
    if (data->crystals < price) {
        doWarning(text(13) + text(14));
        return;
    }
    data->playEffect(4);
    // Payment and unlocking both come before M2F, so it never runs with only one of them done.
    data->crystals -= price;
    refreshCurrencies();
    setTowerUnlocked(*data, t);
    data->M2F();
    Node* item = pageItem(kTowers, t);
    // checkItem is not called on this path, so the mask and arrow are handled here.
    if (item) {
        item->removeChildByTag(kMaskTag);
        addTowerArrow(item);
    }
    tapAllowed = true;
    btnComeback(item);
    checkCost();
    // The same code toUp builds, with 3 as the tower tab. checkWarn reacts only if the tower's
    // level is exactly 1.
    checkWarn(300 + t);
}

// ---- The bag ----------------------------------------------------------------------

void Upgrade::checkBag()
{
    Data* data = Data::getInstance();
    for (int i = 0; i < kBagSlots; ++i) {
        Node* slot = pageItem(kBag, i);
        if (!slot) continue;
        // Each slot is rebuilt from nothing: tag 0 is the picture, 4 its frame and 5 the count.
        // The inner loop also clears several children sharing a tag.
        for (int tag : {0, 4, 5})
            while (slot->getChildByTag(tag)) slot->removeChildByTag(tag);
        const int id = slotId(*data, i);
        if (id < 0) continue;
        const BagItem bi = bagItem(*data, id);
        char name[32];
        if (bi.tab == kHeroes) {
            std::snprintf(name, sizeof name, "heroS%d.png", bi.row + 1);
            slot->addChild(spriteAt(name, {35, 35}), 1, 0);
            Ref<Sprite> frame = spriteAt("frame_blu.png", {35, 35});
            Ref<Sprite> badge = spriteAt("soulstone_ico.png", {13, 39});
            badge->setScale(0.4f);
            frame->addChild(badge);
            slot->addChild(frame, 2, 4);
        } else if (bi.tab >= 0) {
            // Rows count from 0 and picture numbers from 1, so attribute row 0 uses
            // attribute1.png. Items with a negative tab skip both branches and show just their
            // count.
            const char* format = bi.tab == kAttributes ? "attribute%d.png"
                                 : bi.tab == kSpells   ? "magic%d.png"
                                                       : "castleSkill%d.png";
            std::snprintf(name, sizeof name, format, bi.row + 1);
            Ref<Sprite> picture = spriteAt(name, {35, 40});
            picture->setScale(0.6f);
            slot->addChild(picture, 1, 0);
            slot->addChild(spriteAt("juanzhou.png", {35, 35}), 2, 4);
        }
        Ref<LabelBMFont> count = LabelBMFont::create(std::to_string(slotCount(*data, i)), "num1.fnt");
        count->setPosition(48, 18);
        slot->addChild(count, 3, 5);
    }
}

void Upgrade::switchToItem(int tab, int row, bool popLevel)
{
    // The tab and row are stored before showTab, and they are also what toUp reads, so the next
    // press of the upgrade button acts on this item.
    currentTab = tab;
    tagItems[tab] = row;
    showTab(tab);
    tapAllowed = true;
    Node* item = pageItem(tab, row);
    btnComeback(item);
    if (popLevel) {
        // The pop waits half a second, grows the number to 1.5 and returns it to 1, so the label
        // ends at its normal size.
        if (Node* label = item ? item->getChildByTag(kLevelTag) : nullptr)
            label->runAction(Sequence::create(DelayTime::create(0.5f), ScaleTo::create(0.2f, 1.5f),
                                              ScaleTo::create(0.2f, 1.0f)));
        Data::getInstance()->playEffect(5);
    }
    hideBagArrows();
}

void Upgrade::toUse(Object*)
{
    Data* data = Data::getInstance();
    data->playEffect(1);
    if (currentTab != kBag) return;
    const int slot = tagItems[kBag];
    const int id = slotId(*data, slot);
    if (id < 0) return;
    const BagItem bi = bagItem(*data, id);
    if (bi.tab == kHeroes) {
        useHeroCard(bi.row);
        return;
    }
    // Items with no use on this screen do nothing.
    if (bi.tab < 0) return;
    const Item target = itemrules::item(*data, bi.tab, bi.row);
    if (target.locked) {
        doWarning(text(16));
        return;
    }
    if (atHighest(target)) {
        doWarning(text(15));
        return;
    }
    // If the level cannot be set, the method ends before takeFromSlot and the item stays in the
    // bag. No coins or crystals are charged on this path.
    if (!setLevel(*data, bi.tab, bi.row, target.level + 1)) return;
    afterLevelRise(bi.tab, bi.row);
    checkItem();
    // Must be read before the piece is taken: a count of 1 now means the slot is about to become
    // empty.
    const bool emptied = slotCount(*data, slot) == 1;
    takeFromSlot(data->bag, slot, 1);
    checkBag();
    if (emptied) showBagInfo(slot);
    data->M2F();
    switchToItem(bi.tab, bi.row, true);
    // The bag id serves directly as the tab * 100 + row code. The call comes after the switch, so
    // the hint appears with the item's own page in front.
    checkWarn(id);
    checkCost();
}

void Upgrade::toSell(Object*)
{
    Data* data = Data::getInstance();
    data->playEffect(1);
    if (currentTab != kBag) return;
    const int slot = tagItems[kBag];
    // When nothing could be taken, no coins are paid.
    if (!takeFromSlot(data->bag, slot, 1)) return;
    // Must match the 100 that showBagInfo displays as the selling price.
    data->coins += 100;
    refreshCurrencies();
    checkBag();
    // Shows the lowered count, or clears the bar if that was the last piece.
    showBagInfo(slot);
    data->M2F();
    // The coins (and, for a hero card, the cards) changed what is affordable.
    checkCost();
}

// ---- Loadout hints ------------------------------------------------------------------

void Upgrade::showHint(int slot)
{
    if (MenuItemSprite* box = loadoutSlot(slot))
        if (Node* hint = box->getChildByTag(kHintTag)) hint->setVisible(true);
}

void Upgrade::checkWarn(int code)
{
    Data* data = Data::getInstance();
    if (code < 0) return;
    // Code 304 splits into tab 3 and row 4, which works only while rows stay below 100.
    const int tab = code / 100;
    const int row = code % 100;
    if (tab == kTowers && rowOf(*data, kTowers, row)) {
        // Only the first level calls for a hint; later upgrades of the same tower pass silently.
        if (level(*data, kTowers, row) != 1) return;
        showHint(0);
        boxcallHelpUpgrade(0, loadoutSlotPosition(0).x, loadoutSlotPosition(0).y);
    } else if (tab == kSpells && row >= 1 && rowOf(*data, kSpells, row)) {
        if (level(*data, kSpells, row) != 1) return;
        // The first frost and the first lightning spell go straight into
        // their slots (and are saved there).
        const int direct = row == 4 ? 2 : row == 7 ? 3 : -1;
        // A slot beyond the equipped list is not written; the spell then gets the ordinary hint
        // instead.
        if (direct > 0 && direct < static_cast<int>(data->equipped.size())) {
            data->equipped[static_cast<size_t>(direct)] = row;
            setSlotPicture(direct, row);
            data->M2F();
            return;
        }
        // Integer division finds the group: row 5 gives 4 / 3 + 1 = slot 2, in line with the rows
        // canEquip accepts there.
        const int slot = (row - 1) / 3 + 1;
        showHint(slot);
        boxcallHelpUpgrade(slot, loadoutSlotPosition(slot).x, loadoutSlotPosition(slot).y);
    } else if (tab == kHeroes && rowOf(*data, kHeroes, row)) {
        // A hero's first level is its own unlock level, which need not be 1. Heroes get the hint
        // but no help box.
        if (level(*data, kHeroes, row) == heroUnlockLevel(*data, row)) showHint(4);
    }
}

void Upgrade::boxcallHelpUpgrade(int slot, float x, float y)
{
    // Once flag 0 is set, or without a help layer, nothing happens and the screen is not paused.
    if (!helpLayer || helpFlag(*Data::getInstance(), 0) != 0) return;
    pauseLayer();
    helpLayer->boxhelpCall(slot, x, y);
}
