// The game state singleton and the attribute levels the battle uses.
#include "game/state/Data.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/core/Log.h"
#include "game/net/Platform.h"
#include "game/state/iniHelper.h"

Data* Data::instance_ = nullptr;

void Data::createInstance()
{
    instance_ = new Data();
    instance_->initData();
}

void Data::resetForTests()
{
    iniHelper::flushWrites();  // nothing of the old state lands in a later test's files
    Data* old = instance_;
    instance_ = nullptr;
    if (old) old->release();
}

Data::~Data() = default;

void Data::initData()
{
    musicOn = true;
    queriesInFlight = 0;
    rearmQuest();
    ensureQuestTimer();
}

namespace {

int saturated(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, 0, INT_MAX));
}

// Sums of two values each within int's range fit in a long long.
long long sumOf(int value, long long amount)
{
    if (amount > INT_MAX) amount = INT_MAX;
    if (amount < -static_cast<long long>(INT_MAX)) amount = -static_cast<long long>(INT_MAX);
    return value + amount;
}

}  // namespace

void Data::addCoins(long long amount)
{
    coins = saturated(sumOf(coins, amount));
}

void Data::addCrystals(long long amount)
{
    crystals = saturated(sumOf(crystals, amount));
}

void Data::turnSavingOff(const std::string& reason, bool store)
{
    if (store) storeWritable_ = false;
    if (!recordWritable_) return;  // said already
    recordWritable_ = false;
    savingOffReason_ = reason;
    kf::log("saving is off: %s", reason.c_str());
    Platform::current().showMessage(reason);
}

void Data::updateAttributeLevel()
{
    attributeLevelsEffective = attributeLevels;
    if (equipped.empty()) return;
    int t = equipped[0];
    if (t < 0 || static_cast<size_t>(t) >= towerLevels.size()) return;
    int levels = towerLevels[static_cast<size_t>(t)];
    const ConfigRow& tower = towerTable[static_cast<size_t>(t)];
    for (int i = 0; i < levels; ++i) {
        const std::string& bonus = tower[9 + static_cast<size_t>(i)];
        if (bonus.empty()) continue;
        std::vector<int> pair;
        iniHelper::split(bonus, "-", pair);
        if (pair.size() < 2) continue;
        int a = pair[0], b = pair[1];
        // A bonus for an attribute the player's levels do not cover has no
        // slot to go to.
        if (a < 0 || static_cast<size_t>(a) >= attributeLevelsEffective.size()) continue;
        int cap = iniHelper::string2int(attributeTable[static_cast<size_t>(a)][6]);
        int& level = attributeLevelsEffective[static_cast<size_t>(a)];
        long long sum = static_cast<long long>(level) + b;
        if (sum > cap) sum = cap;
        if (sum < INT_MIN) sum = INT_MIN;
        level = static_cast<int>(sum);
    }
}
