#pragma once
// The rules behind the upgrade screen's items, read from the game state and
// its tables: levels, values, prices, locks, the bag's items and hero cards.
//
// Tabs 0 to 3 are attributes, spells, castle skills and towers, each a table
// of the configuration with a level vector of the game state; tab 4 the
// heroes; tab 5 the bag. Every index is checked: a row past its table or
// its level vector reads as a missing item (level 0, no name), never out of
// range. Only setLevel, setTowerUnlocked and takeFromSlot change the state.
#include <string>
#include <utility>
#include <vector>

#include "game/state/ConfigTable.h"

class Data;

namespace itemrules {

enum Tab { kAttributes = 0, kSpells = 1, kCastle = 2, kTowers = 3, kHeroes = 4, kBag = 5 };
constexpr int kTabCount = 6;
constexpr int kBagSlots = 42;
// Bag ids of hero cards: 400 + hero row.
constexpr int kCardIdBase = 400;

enum class Currency { Coins, Crystals, Unknown };

// Pairs "a-b" joined by "@" (prerequisites: row and level; a tower bonus:
// attribute row and amount). Empty text: none. A malformed pair is skipped.
std::vector<std::pair<int, int>> parsePairs(const std::string& field);

// The table of tabs 0 to 4 and its number of rows.
const ConfigTable& table(const Data& data, int tab);
int rowCount(const Data& data, int tab);
// Row `row` of the tab's table, or null past its end.
const ConfigRow* rowOf(const Data& data, int tab, int row);

// The level of item `row` of tabs 0 to 4 (0 when the level vector is short;
// a hero past heroLevels reads -1, not available).
int level(const Data& data, int tab, int row);
// False (nothing changed) when the row is past the level vector.
bool setLevel(Data& data, int tab, int row, int level);

// Towers: 0 to 4 and 5 to 9 are two chains headed by towers 0 and 5, which
// are never locked. The others are unlocked by their flag (towerLevels
// 10 + t).
bool isChainHead(int tower);
bool towerUnlocked(const Data& data, int tower);
void setTowerUnlocked(Data& data, int tower);
// The early unlock for crystals is offered for every locked tower but the
// last of each chain (4 and 9).
bool offersEarlyUnlock(int tower);
int earlyUnlockPrice(const Data& data, int tower);

// An item of tabs 0 to 3 as the information bar and the buttons see it.
struct Item {
    bool exists = false;  // the row is in its table
    std::string name, description;
    int level = 0;
    int highest = 0;
    int price = 0;  // of the next level
    Currency currency = Currency::Unknown;
    bool locked = false;
    // Attributes, spells and castle skills: the prerequisites (row, level),
    // all of them, met or not. Towers: none.
    std::vector<std::pair<int, int>> requirements;
    std::string unit;       // attributes and castle skills: the value caption
    std::string extraLine;  // spells: the line shown in place of values
};
Item item(const Data& data, int tab, int row);
// The price of the level that follows level `from` (tabs 0 to 3), in the
// item's currency; 0 for a missing item.
int priceOfLevel(const Data& data, int tab, int row, int from);
bool atHighest(const Item& item);
// The player has at least the price (compared in floating point, from the
// same fields); an unknown currency is never affordable.
bool affordable(const Data& data, const Item& item);
// The item can rise now: it exists, is not locked and is below its highest
// level (affordability aside).
bool canRise(const Item& item);

// Attributes and castle skills: the value at `level` (base + (level - 1) x
// step), "0" at level 0, the base field as written at level 1 of the next
// value; attribute rows 2 and 4 are percentages.
std::string valueText(const Data& data, int tab, int row, int level);
// Towers: the bonuses of level steps 1 to `level` ("Arrow Power +1,...");
// never reads past the highest level's steps.
std::string towerBonusText(const Data& data, int tower, int level);

// Bag items. tab 0, 1, 2: a scroll for that tab's row; 4: a card of hero
// row; -1: an item with no use on this screen (ids 300 to 399, ids past
// their kind's table, anything else).
struct BagItem {
    int tab = -1;
    int row = -1;
};
BagItem bagItem(const Data& data, int id);
// The item of bag slot `slot`: its id (-1 empty) and count.
int slotId(const Data& data, int slot);
int slotCount(const Data& data, int slot);

// Hero cards: the first slot holding 400 + hero (-1 none) and its count.
int cardSlot(const Data& data, int hero);
int cardCount(const Data& data, int hero);
// Takes `count` (1 or more, at most the slot's count) from the slot; at 0 the
// slot leaves the bag and an empty slot is appended, so later items move one
// slot forward. False (nothing taken) for a bad slot or count.
bool takeFromSlot(std::vector<std::vector<int>>& bag, int slot, int count);

// Heroes (heroTable fields 4 to 12).
int heroDamage(const Data& data, int hero, int level);
int heroLevelUpPrice(const Data& data, int hero, int level);
int heroHighest(const Data& data, int hero);
int heroUnlockLevel(const Data& data, int hero);
int heroUnlockCards(const Data& data, int hero);

// A number as the bar shows it: whole numbers without a point, others with
// up to two decimals.
std::string numberText(double value);

}  // namespace itemrules
