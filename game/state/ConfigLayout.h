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

// Bounds of a configuration file, checked before anything is split: far
// beyond any real one, and small enough that reading one costs little memory.
constexpr size_t kConfigMaxBytes = 16u << 20;
constexpr size_t kConfigMaxSections = 1000;   // comment sections included
constexpr size_t kConfigMaxRows = 10000;      // rows (or pages) of one section
constexpr size_t kConfigMaxFields = 1000;     // fields of one row ("," and "@")
constexpr size_t kConfigMaxPieces = 1000000;  // sections, rows and fields of the file

// Empty when the cleaned text is within the bounds above; otherwise the
// first bound it passes. One pass, no allocation.
std::string configSizeProblem(const std::string& cleanedText);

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
