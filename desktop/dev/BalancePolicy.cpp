/*
 * Chooses the next action on the upgrade screen and carries it out through the screen's own
 * handlers. DefaultPolicy::step tries the bag, then the loadout, then a purchase, and returns
 * after one action, so the next step decides afresh from the Data singleton. Equipping takes two
 * steps: one opens the selector, the next picks the row kept in choice_. Actions that changed
 * nothing are remembered as refused until the next visit, which lets a visit come to an end. The
 * free functions below judge a given Data without changing it and also supply the report's loadout
 * text and upgrade figures.
 */
#include "desktop/dev/BalancePolicy.h"

#include <algorithm>
#include <cstdio>

#include "desktop/dev/Player.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "game/state/Data.h"
#include "game/upgrade/ItemRules.h"
#include "game/upgrade/Upgrade.h"
#include "game/upgrade/UpgradeLayout.h"

namespace dev {

using namespace itemrules;

namespace {

constexpr int kSpellGroups = 3;
// Tower rows form chains of five: rows 0 to 4 are the first, 5 to 9 the second, so row 7 has
// position 2 in its chain.
constexpr int kChainLength = 5;

// A slot outside the equipped list reads as -1, the same as an empty one, so callers need no size
// check.
int equippedRow(const Data& data, int slot)
{
    return slot >= 0 && size_t(slot) < data.equipped.size() ? data.equipped[size_t(slot)] : -1;
}

// Spells 1 to 9 come in three groups of three: fire, ice, lightning.
int spellGroup(int row)
{
    // Rows 4 to 6 give group 1, for example; row 0 (the mana pool) and rows past 9 give -1.
    return row >= 1 && row <= 3 * kSpellGroups ? (row - 1) / 3 : -1;
}

int chainPosition(int tower)
{
    return tower % kChainLength;
}

// What to do with the item of a bag slot.
enum class BagMove { Keep, Use, Sell };

// Only decides; step carries the move out. Sell is for items with no use left, Keep for those that
// may become usable later and for empty slots.
BagMove bagMove(const Data& data, int slot)
{
    const int id = slotId(data, slot);
    if (id < 0) return BagMove::Keep;
    const BagItem bi = bagItem(data, id);
    if (bi.tab == kHeroes) {
        const int h = bi.row;
        const int lvl = level(data, kHeroes, h);
        if (lvl < 0 || lvl >= heroHighest(data, h)) return BagMove::Sell;
        // At level 0 the cards needed are those that unlock the hero, above it those for the next
        // level. Cards are kept until the count reaches that number.
        const int need = lvl == 0 ? heroUnlockCards(data, h) : heroLevelUpPrice(data, h, lvl);
        return cardCount(data, h) >= need ? BagMove::Use : BagMove::Keep;
    }
    if (bi.tab < 0) return BagMove::Sell;
    const Item target = item(data, bi.tab, bi.row);
    if (atHighest(target)) return BagMove::Sell;
    // A scroll for a locked item waits until it is unlocked.
    return target.locked ? BagMove::Keep : BagMove::Use;
}

// Shows the tab as a player does: a tap on it, given at once, since the
// step's next operation works on that tab.
void openTab(Upgrade& screen, int tab)
{
    if (screen.currentTab == tab) return;
    kf::TouchDispatcher* touches = kf::Director::getInstance()->getTouchDispatcher();
    touches->touchBegan(Player::kFinger, upgradelayout::tabPosition(tab));
    touches->touchEnded(Player::kFinger, upgradelayout::tabPosition(tab));
}

// Selects item `row` of `tab` and presses an action of the information bar.
bool press(Upgrade& screen, int tab, int row, void (Upgrade::*action)(kf::Object*))
{
    // Callers find out whether the action worked by comparing the data before and after; the
    // return value only says that the item was found and the action called.
    openTab(screen, tab);
    if (screen.currentTab != tab) return false;
    kf::Node* item = screen.pageItem(tab, row);
    if (!item) return false;
    screen.tapAllowed = true;
    // The action is called without a sender, so this selection is what tells it which item to work
    // on.
    screen.btnComeback(item);
    (screen.*action)(nullptr);
    return true;
}

// Item codes in the order the screen's tabs and rows go.
int codeOf(int tab, int row)
{
    // Tab 2, row 7 becomes 207; codes stay distinct while rows are below 100. DefaultPolicy files
    // loadout slots under 9 in place of a tab, so slot 4 is 904.
    return tab * 100 + row;
}

// Returning false at the first step ends the visit with nothing changed.
class NoPolicy : public UpgradePolicy {
public:
    bool step(Upgrade&) override { return false; }
};

class DefaultPolicy : public UpgradePolicy {
public:
    void visitBegins() override
    {
        // A refusal holds for one visit only, since coins, cards and unlocks may differ by the
        // next.
        refused_.clear();
        choice_ = -1;
    }

    bool step(Upgrade& screen) override
    {
        Data& data = *Data::getInstance();
        // A loadout selector opened by the last step: pick the choice.
        if (screen.openSlot >= 0) return select(screen);

        // The scan starts at slot 0 in every step, because the previous action may have changed
        // what the slots hold. The bag comes before the loadout so that a hero just unlocked can
        // be equipped on the same visit.
        for (int slot = 0; slot < kBagSlots; ++slot) {
            const BagMove move = bagMove(data, slot);
            if (move == BagMove::Keep || isRefused(codeOf(kBag, slot))) continue;
            // Taken before the press, to compare with the slot's content afterwards.
            const int id = slotId(data, slot), count = slotCount(data, slot);
            press(screen, kBag, slot, move == BagMove::Use ? &Upgrade::toUse : &Upgrade::toSell);
            // A refused use (the screen changed its mind: the same item is
            // still there as often) is not tried again on this visit.
            if (slotId(data, slot) == id && slotCount(data, slot) == count)
                refused_.push_back(codeOf(kBag, slot));
            return true;
        }

        for (int slot = 0; slot < upgradelayout::kLoadoutSlots; ++slot) {
            const int best = bestLoadoutRow(data, slot);
            if (best < 0 || best == equippedRow(data, slot) || isRefused(codeOf(9, slot))) continue;
            kf::MenuItemSprite* box = screen.loadoutSlot(slot);
            if (!box) continue;
            screen.toOpen(box);
            // Kept for the next step, which sees openSlot set and hands over to select.
            choice_ = best;
            return true;
        }

        const Purchase p = cheapestPurchase(data, refused_);
        if (p.tab < 0) return false;
        const int before = level(data, p.tab, p.row);
        press(screen, p.tab, p.row, &Upgrade::toUp);
        // An unchanged level means the purchase did not go through. Without this entry the same
        // item would be the cheapest again and the steps would not end.
        if (level(data, p.tab, p.row) == before) refused_.push_back(codeOf(p.tab, p.row));
        return true;
    }

private:
    bool isRefused(int code) const
    {
        return std::find(refused_.begin(), refused_.end(), code) != refused_.end();
    }

    bool select(Upgrade& screen)
    {
        const int slot = screen.openSlot;
        kf::Node* holder = screen.getChildByTag(Upgrade::kSelectorTag + slot);
        kf::Node* choice = nullptr;
        // The choices are looked up by their tag, the item's row, and only inside children of the
        // selector that are menus.
        if (holder)
            for (const auto& c : holder->getChildren())
                if (kf::Node* item = c->getChildByTag(choice_); item && dynamic_cast<kf::Menu*>(c.get()))
                    choice = item;
        Data& data = *Data::getInstance();
        screen.toSelect(choice);
        // A slot that still does not hold the chosen row is left alone for the rest of the visit;
        // otherwise the selector would be opened again and again.
        if (equippedRow(data, slot) != choice_) refused_.push_back(codeOf(9, slot));
        choice_ = -1;
        return true;
    }

    std::vector<int> refused_;
    int choice_ = -1;
};

}  // namespace

// A name added here belongs in policyNames too; the two lists are not linked.
std::unique_ptr<UpgradePolicy> makePolicy(const std::string& name)
{
    if (name == "default") return std::make_unique<DefaultPolicy>();
    if (name == "none") return std::make_unique<NoPolicy>();
    return nullptr;
}

const std::vector<std::string>& policyNames()
{
    static const std::vector<std::string> names = {"default", "none"};
    return names;
}

int bestLoadoutRow(const Data& data, int slot)
{
    const int current = equippedRow(data, slot);
    int best = -1;
    // Takes a row that scores higher; on a tie only the equipped row replaces the best so far, so
    // equal choices cause no needless swap.
    auto better = [&](int row, auto score) {
        if (best < 0 || score(row) > score(best) || (score(row) == score(best) && row == current)) best = row;
    };
    if (slot == 0) {
        // Position outweighs level as long as levels stay below 1000: row 6 at level 1 scores
        // 1001, row 5 at level 30 only 30.
        auto score = [&](int t) { return chainPosition(t) * 1000 + level(data, kTowers, t); };
        for (int t = 0; t < rowCount(data, kTowers); ++t)
            if (level(data, kTowers, t) >= 1) better(t, score);
    } else if (slot >= 1 && slot <= kSpellGroups) {
        auto score = [](int row) { return row; };
        // Slot 1 looks at rows 1 to 3, slot 2 at 4 to 6, slot 3 at 7 to 9.
        for (int row = 3 * (slot - 1) + 1; row <= 3 * slot; ++row)
            if (rowOf(data, kSpells, row) && level(data, kSpells, row) >= 1) better(row, score);
    } else if (slot == 4) {
        auto score = [&](int h) { return heroDamage(data, h, level(data, kHeroes, h)); };
        for (int h = 0; h < rowCount(data, kHeroes); ++h)
            if (level(data, kHeroes, h) >= 1) better(h, score);
    }
    return best;
}

// Looks only at usefulness; whether the item can rise and be paid for is tested by
// cheapestPurchase.
bool raisesDamageOrDefence(const Data& data, int tab, int row)
{
    if (!rowOf(data, tab, row)) return false;
    switch (tab) {
        case kAttributes:
        case kCastle:
            return true;
        case kSpells: {
            const int group = spellGroup(row);
            if (group < 0) return row == 0;  // the mana pool
            const int equipped = equippedRow(data, group + 1);
            if (row == equipped) return true;
            // With nothing equipped in the group the row is compared with -1, so any unowned spell
            // of it counts.
            return level(data, kSpells, row) == 0 && row > equipped;
        }
        case kTowers: {
            const int equipped = equippedRow(data, 0);
            if (row == equipped) return true;
            // The position test stops at the end of a chain: after row 4 comes row 5, but that has
            // position 0 and begins another chain. After row 6, row 7 counts if it is unlocked and
            // not yet owned.
            return equipped >= 0 && row == equipped + 1 && chainPosition(row) != 0 &&
                   level(data, kTowers, row) == 0 && towerUnlocked(data, row);
        }
        default:
            return false;
    }
}

Purchase cheapestPurchase(const Data& data, const std::vector<int>& skip)
{
    Purchase best[2];  // coins, crystals
    for (int tab = kAttributes; tab <= kTowers; ++tab)
        for (int row = 0; row < rowCount(data, tab); ++row) {
            if (std::find(skip.begin(), skip.end(), codeOf(tab, row)) != skip.end()) continue;
            const Item it = item(data, tab, row);
            if (!canRise(it) || !affordable(data, it) || !raisesDamageOrDefence(data, tab, row)) continue;
            Purchase& b = best[it.currency == Currency::Coins ? 0 : 1];
            // The strict comparison keeps the earlier item at equal prices, which is the lower tab
            // and row.
            if (b.tab < 0 || it.price < b.price) b = Purchase{tab, row, it.price};
        }
    // Prices in the two currencies are not compared: a coin purchase goes first even if a crystal
    // one has the smaller number.
    return best[0].tab >= 0 ? best[0] : best[1];
}

std::string loadoutText(const Data& data)
{
    // Gives parts such as "T6:2" for tower row 6 at level 2, or "I-" for an empty ice slot.
    auto part = [&](char letter, int tab, int row) {
        char text[24];
        if (row < 0)
            std::snprintf(text, sizeof text, "%c-", letter);
        else
            std::snprintf(text, sizeof text, "%c%d:%d", letter, row, level(data, tab, row));
        return std::string(text);
    };
    return part('T', kTowers, equippedRow(data, 0)) + " " + part('F', kSpells, equippedRow(data, 1)) + " " +
           part('I', kSpells, equippedRow(data, 2)) + " " + part('L', kSpells, equippedRow(data, 3)) + " " +
           part('H', kHeroes, equippedRow(data, 4));
}

double upgradeShare(const Data& data)
{
    long owned = 0, highest = 0;
    for (int tab = kAttributes; tab <= kTowers; ++tab)
        for (int row = 0; row < rowCount(data, tab); ++row) {
            const Item it = item(data, tab, row);
            // A negative level counts as 0 and one above the highest as the highest, which keeps
            // the share within 0 to 1. The inner max keeps the upper bound from falling below 0,
            // as std::clamp requires.
            owned += std::clamp(it.level, 0, std::max(it.highest, 0));
            highest += std::max(it.highest, 0);
        }
    return highest > 0 ? double(owned) / double(highest) : 0;
}

UpgradeValue upgradeValue(const Data& data)
{
    UpgradeValue value;
    for (int tab = kAttributes; tab <= kTowers; ++tab)
        for (int row = 0; row < rowCount(data, tab); ++row) {
            const Item it = item(data, tab, row);
            long& purse = it.currency == Currency::Crystals ? value.crystals : value.coins;
            // Entry l is the price of rising from level l, so an item at level 3 adds the prices
            // of levels 0, 1 and 2.
            for (int l = 0; l < std::min(it.level, std::max(it.highest, 0)); ++l)
                purse += priceOfLevel(data, tab, row, l);
        }
    return value;
}

}  // namespace dev
