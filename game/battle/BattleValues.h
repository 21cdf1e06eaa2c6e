#pragma once
// Level-dependent values of the configuration tables, read where the battle
// needs them: base + (level - 1) x step, with base and step in two adjacent
// fields of one row. Integer tables convert both fields as integers.
#include <string>

#include "game/state/ConfigTable.h"
#include "game/state/iniHelper.h"

namespace battlevalues {

inline int intField(const ConfigRow& row, size_t field) { return iniHelper::string2int(row[field]); }
inline float floatField(const ConfigRow& row, size_t field) { return iniHelper::string2float(row[field]); }

inline int levelInt(const ConfigRow& row, size_t baseField, int level)
{
    return intField(row, baseField) + (level - 1) * intField(row, baseField + 1);
}
inline float levelFloat(const ConfigRow& row, size_t baseField, int level)
{
    return floatField(row, baseField) + float(level - 1) * floatField(row, baseField + 1);
}

// An entry of a level vector, 0 when the vector is short.
inline int levelAt(const std::vector<int>& levels, size_t i) { return i < levels.size() ? levels[i] : 0; }

}  // namespace battlevalues
