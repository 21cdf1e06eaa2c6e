#pragma once
// The layout of "globalconfig.qel": 19 sections after the comment sections
// are dropped, each of a fixed shape and read into one game-state member.
#include <cstddef>
#include <string>
#include <vector>

#include "game/state/ConfigTable.h"

enum class SectionShape { Table, List, Pages };

struct ConfigSectionInfo {
    SectionShape shape;
    const char* member;  // the game-state member it fills
};

constexpr size_t kConfigSectionCount = 19;

// Section i (0 to 18).
const ConfigSectionInfo& configSectionInfo(size_t i);
const char* sectionShapeName(SectionShape shape);

// The sections of a cleaned configuration text, comment sections removed.
std::vector<std::string> configSections(const std::string& cleanedText);

// The readers of the three shapes, as the loader uses them. `name` labels the
// rows for the missing-field log line.
ConfigTable parseConfigTable(const std::string& section, const std::string& name, bool skipEmptyRows);
ConfigRow parseConfigList(const std::string& section, const std::string& name);
ConfigPages parseConfigPages(const std::string& section, const std::string& name);
