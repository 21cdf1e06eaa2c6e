/*
 * Answers questions about upgrade items by joining two sources: the text rows of the configuration
 * tables and the levels, bag and currencies of the game state. Table reads go through rowOf and
 * level reads through level, which check the index first, so what is built on them falls back to
 * 0, an empty text or a default item when a row is absent. item gathers one row and its level into
 * a record, and canRise, atHighest and affordable judge that record. The record is a snapshot:
 * after setLevel, setTowerUnlocked or takeFromSlot it has to be built again.
 */
#include "game/upgrade/ItemRules.h"

#include <cmath>
#include <cstdio>

#include "game/state/Data.h"
#include "game/state/iniHelper.h"

namespace itemrules {

namespace {

// Where each of tabs 0 to 3 keeps its fields.
struct Fields {
    int description;
    int unit;  // -1: none
    int highest;
    int priceBase;  // the price per level follows it
    int currency;   // -1: fixed
    Currency fixed;
    int requirements;  // -1: none
    int extraLine;     // -1: none
};
// The rows stand in the order of Tab, because item and priceOfLevel index this array with the tab
// number. Spells, for instance, keep the description in field 10, the price in 6 and its step per
// level in 7, cost crystals whatever the row says, and have no unit. Where a currency field is
// given, the fixed currency beside it is not read.
constexpr Fields kFields[4] = {
    {8, 9, 6, 4, -1, Currency::Coins, 7, -1},       // attributes
    {10, -1, 8, 6, -1, Currency::Crystals, 9, 13},  // spells
    {8, 10, 6, 4, 9, Currency::Unknown, 7, -1},     // castle skills
    {8, -1, 6, 3, 5, Currency::Unknown, -1, -1},    // towers
};
// The same vector holds tower levels and unlock flags: tower 3 has its level at entry 3 and its
// flag at entry 13. Tower indexes therefore have to stop at 9.
constexpr int kTowerCount = 10;
constexpr int kTowerFlagBase = 10;
// First of a run of fields, one for each level step: step 1 is in field 9, step 2 in field 10.
constexpr int kTowerBonusField = 9;
constexpr int kEarlyUnlockField = 7;
constexpr int kEarlyUnlockCrystals = 80;

// The field number is not checked here, so a caller may ask only for columns that its table has.
int field(const ConfigRow& row, size_t f)
{
    return iniHelper::string2int(row[f]);
}

// D is deduced as Data or const Data, so one switch gives setLevel a writable vector and level a
// read-only one. The bag tab has no levels and gives null.
template <class D>
auto levelsOf(D& data, int tab) -> decltype(&data.attributeLevels)
{
    switch (tab) {
        case kAttributes:
            return &data.attributeLevels;
        case kSpells:
            return &data.magicLevels;
        case kCastle:
            return &data.castleLevels;
        case kTowers:
            return &data.towerLevels;
        case kHeroes:
            return &data.heroLevels;
        default:
            return nullptr;
    }
}

Currency currencyOf(int code)
{
    return code == 1 ? Currency::Coins : code == 2 ? Currency::Crystals : Currency::Unknown;
}

}  // namespace

// "1-3@2-5" gives (1, 3) and (2, 5). As "-" is the separator, neither number of a pair can be
// negative.
std::vector<std::pair<int, int>> parsePairs(const std::string& text)
{
    std::vector<std::pair<int, int>> out;
    if (text.empty()) return out;
    std::vector<std::string> pairs;
    iniHelper::split(text, "@", pairs);
    for (const std::string& p : pairs) {
        std::vector<std::string> parts;
        iniHelper::split(p, "-", parts);
        if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) continue;
        out.emplace_back(iniHelper::string2int(parts[0]), iniHelper::string2int(parts[1]));
    }
    return out;
}

const ConfigTable& table(const Data& data, int tab)
{
    switch (tab) {
        case kAttributes:
            return data.attributeTable;
        case kSpells:
            return data.magicTable;
        case kCastle:
            return data.castleTable;
        case kTowers:
            return data.towerTable;
        default:
            return data.heroTable;
    }
}

int rowCount(const Data& data, int tab)
{
    // table answers an unknown tab with the hero table, so the range is tested first; otherwise
    // the bag tab would seem to have the heroes' rows.
    if (tab < kAttributes || tab > kHeroes) return 0;
    int n = static_cast<int>(table(data, tab).size());
    return tab == kTowers ? std::min(n, kTowerCount) : n;
}

const ConfigRow* rowOf(const Data& data, int tab, int row)
{
    if (row < 0 || row >= rowCount(data, tab)) return nullptr;
    return &table(data, tab)[static_cast<size_t>(row)];
}

int level(const Data& data, int tab, int row)
{
    const std::vector<int>* levels = levelsOf(data, tab);
    const int missing = tab == kHeroes ? -1 : 0;
    if (!levels || row < 0 || row >= static_cast<int>(levels->size())) return missing;
    // Entries from 10 on are unlock flags. Without this test, index 12 would return the flag of
    // tower 2 as a level.
    if (tab == kTowers && row >= kTowerCount) return 0;
    return (*levels)[static_cast<size_t>(row)];
}

// The value is stored as given and is not compared with the item's highest level; that check
// belongs to the caller, through canRise.
bool setLevel(Data& data, int tab, int row, int value)
{
    std::vector<int>* levels = levelsOf(data, tab);
    if (!levels || row < 0 || row >= static_cast<int>(levels->size())) return false;
    if (tab == kTowers && row >= kTowerCount) return false;
    (*levels)[static_cast<size_t>(row)] = value;
    return true;
}

bool isChainHead(int tower)
{
    return tower == 0 || tower == 5;
}

bool towerUnlocked(const Data& data, int tower)
{
    if (isChainHead(tower)) return true;
    size_t flag = static_cast<size_t>(kTowerFlagBase + tower);
    // The sign test keeps a negative index from landing on a level: -3 would look at entry 7, the
    // level of tower 7.
    return tower >= 0 && flag < data.towerLevels.size() && data.towerLevels[flag] == 1;
}

void setTowerUnlocked(Data& data, int tower)
{
    size_t flag = static_cast<size_t>(kTowerFlagBase + tower);
    if (tower >= 0 && tower < kTowerCount && flag < data.towerLevels.size()) data.towerLevels[flag] = 1;
}

// Judges the place in the chain alone. Whether the tower is still locked is a separate question
// for towerUnlocked.
bool offersEarlyUnlock(int tower)
{
    return !isChainHead(tower) && tower != 4 && tower != 9;
}

// A 3 in the field makes 240 crystals. A missing tower gives 0 as well, so 0 alone does not tell
// that the unlock is free.
int earlyUnlockPrice(const Data& data, int tower)
{
    const ConfigRow* row = rowOf(data, kTowers, tower);
    return row ? field(*row, kEarlyUnlockField) * kEarlyUnlockCrystals : 0;
}

Item item(const Data& data, int tab, int row)
{
    Item it;
    // kFields has rows for tabs 0 to 3 only, so the tab is tested before it is used as an index
    // there.
    const ConfigRow* r = tab >= kAttributes && tab <= kTowers ? rowOf(data, tab, row) : nullptr;
    if (!r) return it;
    const Fields& f = kFields[tab];
    it.exists = true;
    it.name = (*r)[1];
    it.description = (*r)[static_cast<size_t>(f.description)];
    it.level = level(data, tab, row);
    it.highest = field(*r, static_cast<size_t>(f.highest));
    it.price = priceOfLevel(data, tab, row, it.level);
    it.currency = f.currency < 0 ? f.fixed : currencyOf(field(*r, static_cast<size_t>(f.currency)));
    if (f.unit >= 0) it.unit = (*r)[static_cast<size_t>(f.unit)];
    if (f.extraLine >= 0) it.extraLine = (*r)[static_cast<size_t>(f.extraLine)];
    if (tab == kTowers) {
        it.locked = !towerUnlocked(data, row);
    } else {
        it.requirements = parsePairs((*r)[static_cast<size_t>(f.requirements)]);
        // Prerequisites name rows of the same tab, and one unmet pair is enough to lock. With
        // "2-5", row 2 at level 4 locks the item and at level 5 does not; an empty list leaves it
        // unlocked.
        for (auto [a, l] : it.requirements)
            if (level(data, tab, a) < l) it.locked = true;
    }
    return it;
}

int priceOfLevel(const Data& data, int tab, int row, int from)
{
    const ConfigRow* r = tab >= kAttributes && tab <= kTowers ? rowOf(data, tab, row) : nullptr;
    if (!r) return 0;
    const Fields& f = kFields[tab];
    // With a base of 100 and a step of 50, the first level costs 100 (from 0) and the third 200
    // (from 2). The highest level is not considered, so a price comes back there too.
    return field(*r, static_cast<size_t>(f.priceBase)) +
           from * field(*r, static_cast<size_t>(f.priceBase + 1));
}

// A default item has 0 for both numbers and so counts as at its highest.
bool atHighest(const Item& item)
{
    return item.level >= item.highest;
}

bool canRise(const Item& item)
{
    return item.exists && !item.locked && !atHighest(item);
}

bool affordable(const Data& data, const Item& item)
{
    // The -1 marks an unknown currency and fails the first comparison below, so such an item stays
    // out of reach even at a price of 0.
    double have = item.currency == Currency::Coins      ? data.coins
                  : item.currency == Currency::Crystals ? data.crystals
                                                        : -1;
    return have >= 0 && have >= static_cast<double>(item.price);
}

std::string numberText(double value)
{
    char buf[32];
    // A value within a millionth of a whole number prints as that number, which hides the rounding
    // left by adding decimal steps.
    if (std::fabs(value - std::round(value)) < 1e-6) {
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(std::llround(value)));
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.2f", value);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // Stripping zeros can leave a bare point: 2.001 becomes "2.00", then "2." and here "2", while
    // 1.5 ends as "1.5" one step earlier.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string valueText(const Data& data, int tab, int row, int lvl)
{
    const ConfigRow* r = tab == kAttributes || tab == kCastle ? rowOf(data, tab, row) : nullptr;
    if (!r) return "";
    std::string text;
    if (lvl <= 0) {
        text = "0";
    } else {
        // The battle reads these fields as decimals, so the bar shows what
        // the battle will apply.
        double base = iniHelper::string2float((*r)[2]);
        double step = iniHelper::string2float((*r)[3]);
        // Level 1 is the base itself: base 10 and step 2.5 give 10 at level 1 and 15 at level 3.
        text = numberText(base + step * static_cast<double>(lvl - 1));
    }
    if (tab == kAttributes && (row == 2 || row == 4)) text += "%";
    return text;
}

std::string towerBonusText(const Data& data, int tower, int lvl)
{
    const ConfigRow* r = rowOf(data, kTowers, tower);
    if (!r) return "";
    // The cap keeps the loop inside the bonus fields: level 3 of a tower with 5 levels reads
    // fields 9, 10 and 11.
    const int steps = std::min(lvl, field(*r, static_cast<size_t>(kFields[kTowers].highest)));
    std::string text;
    for (int k = 0; k < steps; ++k) {
        const std::string& bonus = (*r)[static_cast<size_t>(kTowerBonusField + k)];
        std::vector<std::pair<int, int>> pair = parsePairs(bonus);
        // A step whose field is empty or holds several pairs adds nothing. The comma below is
        // written only after earlier text, so a skipped step leaves no stray comma.
        if (pair.size() != 1) continue;
        const ConfigRow* attr = rowOf(data, kAttributes, pair[0].first);
        if (!attr) continue;
        if (!text.empty()) text += ",";
        text += (*attr)[1] + " +" + std::to_string(pair[0].second);
    }
    return text;
}

BagItem bagItem(const Data& data, int id)
{
    // Integer division turns -1 into kind 0 with row -1, which the row test further down would let
    // through, so empty ids are turned away first.
    if (id < 0) return {};
    const int kind = id / 100;
    // Id 205 is castle row 5, and 402 the card of hero 2.
    const int row = id % 100;
    int tab = -1;
    switch (kind) {
        case 0:
            tab = kAttributes;
            break;
        case 1:
            tab = kSpells;
            break;
        case 2:
            tab = kCastle;
            break;
        case 4:
            tab = kHeroes;
            break;
        default:
            return {};
    }
    if (row >= rowCount(data, tab)) return {};
    // A hero card needs its hero's level too.
    if (tab == kHeroes && row >= static_cast<int>(data.heroLevels.size())) return {};
    return {tab, row};
}

int slotId(const Data& data, int slot)
{
    if (slot < 0 || slot >= static_cast<int>(data.bag.size())) return -1;
    const std::vector<int>& s = data.bag[static_cast<size_t>(slot)];
    return s.size() >= 2 && s[1] > 0 ? s[0] : -1;
}

int slotCount(const Data& data, int slot)
{
    // An id of 0 or more also proves that the slot exists and has both entries, so the read below
    // needs no checks of its own.
    if (slotId(data, slot) < 0) return 0;
    return data.bag[static_cast<size_t>(slot)][1];
}

// Unlike slotId this ignores the count, so a slot whose cards have run out is still found;
// cardCount then reports 0.
int cardSlot(const Data& data, int hero)
{
    const int id = kCardIdBase + hero;
    for (size_t i = 0; i < data.bag.size(); ++i) {
        const std::vector<int>& s = data.bag[i];
        if (s.size() >= 2 && s[0] == id) return static_cast<int>(i);
    }
    return -1;
}

int cardCount(const Data& data, int hero)
{
    int slot = cardSlot(data, hero);
    return slot < 0 ? 0 : std::max(0, data.bag[static_cast<size_t>(slot)][1]);
}

bool takeFromSlot(std::vector<std::vector<int>>& bag, int slot, int count)
{
    if (slot < 0 || slot >= static_cast<int>(bag.size()) || count < 1) return false;
    std::vector<int>& s = bag[static_cast<size_t>(slot)];
    if (s.size() < 2 || s[0] < 0 || s[1] < count) return false;
    s[1] -= count;
    if (s[1] == 0) {
        // s refers into the bag and must not be used once the slot is erased. Erasing one slot and
        // appending one keeps the number of slots unchanged.
        bag.erase(bag.begin() + slot);
        bag.push_back({-1, 0});
    }
    return true;
}

// Counted from level 1: base 50 and step 10 give 50 at level 1 and 70 at level 3.
int heroDamage(const Data& data, int hero, int lvl)
{
    const ConfigRow* r = rowOf(data, kHeroes, hero);
    return r ? field(*r, 4) + field(*r, 5) * (lvl - 1) : 0;
}

// Here the step is multiplied by the level itself, not by the level less one: 100 and 20 make 120
// at level 1.
int heroLevelUpPrice(const Data& data, int hero, int lvl)
{
    const ConfigRow* r = rowOf(data, kHeroes, hero);
    return r ? field(*r, 6) + lvl * field(*r, 7) : 0;
}

int heroHighest(const Data& data, int hero)
{
    const ConfigRow* r = rowOf(data, kHeroes, hero);
    return r ? field(*r, 8) : 0;
}

int heroUnlockLevel(const Data& data, int hero)
{
    const ConfigRow* r = rowOf(data, kHeroes, hero);
    return r ? field(*r, 11) : 0;
}

int heroUnlockCards(const Data& data, int hero)
{
    const ConfigRow* r = rowOf(data, kHeroes, hero);
    return r ? field(*r, 12) : 0;
}

}  // namespace itemrules
