// The configuration reader and checker: any text loads without a crash, and
// reading any place of any table afterwards is safe (missing places read
// empty).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "game/state/ConfigCheck.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "tests/fuzz/FuzzLoader.h"

namespace {

iniHelper* loader() { return fuzzLoader("/tmp/keepfire-fuzz-config"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    loader();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::ostringstream out;
    int rc = checkConfigText(text, "fuzz", out);
    if (rc != 0 && rc != 1) __builtin_trap();

    Data::resetForTests();
    loader()->initGlobalData(iniHelper::fixString(text));
    Data* d = Data::getInstance();
    // Probe a few places chosen by the input, in range or not.
    for (size_t i = 0; i + 1 < size && i < 16; i += 2) {
        size_t r = data[i] % 24, f = data[i + 1] % 24;
        const ConfigTable* tables[] = {&d->monsterTable, &d->attributeTable, &d->castleTable, &d->magicTable,
                                       &d->towerTable,   &d->heroTable,      &d->signInTable};
        for (const ConfigTable* t : tables) (void)iniHelper::string2int((*t)[r][f]);
        (void)d->shopTable[r % 4][f % 12][r % 3];
        (void)d->messages[r * 2 + f];
    }
    // The tower bonuses of the equipped tower, for any levels.
    d->attributeLevels = {1, 1, 0, 0, 0};
    d->equipped = {data[0] % 22 - 1, 1, -1, -1, 0};
    d->towerLevels.assign(20, size % 9);
    d->updateAttributeLevel();
    return 0;
}
