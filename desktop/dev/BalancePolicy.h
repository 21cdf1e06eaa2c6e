#pragma once
// Upgrade policies of the balance report: what a player buys, uses and
// equips on the upgrade screen between battles. A policy acts through the
// screen's own operations (the tabs tapped, items selected with btnComeback,
// toUp, toUse, toSell, the loadout selector's toOpen and toSelect), one
// action per step, so every purchase pays, saves and refreshes as a
// player's does.
//
// Policies (--policy NAME):
//   default  uses every scroll whose item can rise and every hero card that
//            unlocks or levels its hero (sells what can never be used),
//            keeps the best tower, spells and hero equipped, then buys the
//            cheapest affordable upgrade that raises damage or defence,
//            coins first, then crystals, until nothing is affordable;
//   none     changes nothing (to see what the stages ask without upgrades).
#include <memory>
#include <string>
#include <vector>

class Data;
class Upgrade;

namespace dev {

class UpgradePolicy {
public:
    virtual ~UpgradePolicy() = default;
    // A new visit of the screen begins.
    virtual void visitBegins() {}
    // One action on the screen; false when the policy has nothing more to do
    // on this visit.
    virtual bool step(Upgrade& screen) = 0;
};

// Null for an unknown name.
std::unique_ptr<UpgradePolicy> makePolicy(const std::string& name);
const std::vector<std::string>& policyNames();

// What the player owns, for the report.
//
// The loadout with levels: "T<tower>:<level> F<spell>:<level> I.. L..
// H<hero>:<level>", "-" for an empty slot (fire, ice, lightning spells).
std::string loadoutText(const Data& data);
// Levels owned of attributes, spells (the mana pool included), castle
// skills and towers, as a share of all their highest levels, 0 to 1.
double upgradeShare(const Data& data);
// What the levels owned of those cost, level by level, in coins and in
// crystals (the levels a new player starts with included).
struct UpgradeValue {
    long coins = 0, crystals = 0;
};
UpgradeValue upgradeValue(const Data& data);

// The default policy's choices, on their own.
//
// The row the loadout slot (0 tower, 1 to 3 spells, 4 hero) should hold: the
// owned tower furthest along its chain (then the higher level), the owned
// spell of the slot's group with the highest row, the owned hero with the
// most damage; the equipped row when it ties; -1 when nothing is owned.
int bestLoadoutRow(const Data& data, int slot);
// An item of tabs 0 to 3 that raises damage or defence: every attribute and
// castle skill; the mana pool, the equipped spell of each group and an
// unowned spell stronger than it; the equipped tower and the next tower of
// its chain.
bool raisesDamageOrDefence(const Data& data, int tab, int row);
struct Purchase {
    int tab = -1;
    int row = -1;
    int price = 0;
};
// The cheapest affordable item that can rise and raises damage or defence,
// in coins first, then in crystals (ties: the lower tab and row); tab -1
// when there is none. `skip` lists item codes (tab x 100 + row) to leave out.
Purchase cheapestPurchase(const Data& data, const std::vector<int>& skip = {});

}  // namespace dev
