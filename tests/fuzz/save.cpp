// The save reader: any text reads without a crash or an out-of-range read,
// gives a game state whose record is whole, and that record reads back to
// itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "tests/fuzz/FuzzLoader.h"

namespace {

iniHelper* loader()
{
    return fuzzLoader("/tmp/keepfire-fuzz-save");
}

std::string readBack(const std::string& text)
{
    Data::resetForTests();
    loader()->initSaveData(text);
    return Data::getInstance()->saveRecordText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    loader();
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)iniHelper::saveRecordProblems(text);
    std::string record = readBack(text);
    Data* d = Data::getInstance();
    if (d->bag.size() < 42 || d->equipped.size() < 5 || d->towerLevels.size() < 20) __builtin_trap();
    // What was read stays within the ranges the rules add up in: the
    // victory's reward of 300 + 25 x stage and the money it pays.
    if (d->stage < 1 || d->stage > Data::kLastStage || d->coins < 0 || d->crystals < 0) __builtin_trap();
    int reward = 300 + 25 * d->stage;
    d->addCoins(reward);
    d->addCrystals(1);
    if (d->coins < reward && d->coins != 2147483647) __builtin_trap();
    for (const auto& slot : d->bag)
        if (slot.size() < 2) __builtin_trap();
    if (!iniHelper::saveRecordProblems(record).empty()) __builtin_trap();
    if (readBack(record) != record) __builtin_trap();
    if (record.size() > (1u << 20)) __builtin_trap();  // what is written can be read again
    return 0;
}
