// Section shapes of the configuration file and the log line for fields the
// file does not have.
#include "game/state/ConfigLayout.h"

#include <mutex>
#include <set>
#include <utility>

#include "engine/core/Log.h"
#include "game/state/ConfigTable.h"

namespace {

// Holds the fixed list of section shapes and labels, the check of the size bounds and the
// once-per-place log line for missing fields. A position in the array is the section number left
// after comment sections are dropped, so the order here must match the switch that fills the game
// state. The strings are labels for log lines and do not select a member.
const ConfigSectionInfo kSections[kConfigSectionCount] = {
    {SectionShape::Table, "monsterTable"}, {SectionShape::Table, "attributeTable"},
    {SectionShape::List, "upgradeTexts"},  {SectionShape::Table, "castleTable"},
    {SectionShape::Table, "magicTable"},   {SectionShape::Table, "towerTable"},
    {SectionShape::Table, "heroTable"},    {SectionShape::Pages, "shopTable"},
    {SectionShape::Table, "signInTable"},  {SectionShape::List, "messages"},
    {SectionShape::Table, "section 10"},   {SectionShape::List, "section 11"},
    {SectionShape::List, "section 12"},    {SectionShape::Table, "section 13"},
    {SectionShape::List, "dialogTexts"},   {SectionShape::List, "storyTexts"},
    {SectionShape::List, "section 16"},    {SectionShape::List, "section 17"},
    {SectionShape::List, "aboutTexts"},
};

}  // namespace

const ConfigSectionInfo& configSectionInfo(size_t i)
{
    // An index of 19 or more yields entry 0, so the returned reference is valid for any i.
    return kSections[i < kConfigSectionCount ? i : 0];
}

const char* sectionShapeName(SectionShape shape)
{
    switch (shape) {
        case SectionShape::Table:
            return "table";
        case SectionShape::List:
            return "list";
        case SectionShape::Pages:
            return "paged table";
    }
    return "table";
}

std::string configSizeProblem(const std::string& text)
{
    if (text.size() > kConfigMaxBytes)
        return "the file has more than " + std::to_string(kConfigMaxBytes) + " bytes";
    // Counts start at 1 because n separators make n + 1 pieces: "a,b|c;d" ends with pieces 4 and
    // sections 2.
    size_t sections = 1, rows = 1, fields = 1, pieces = 1;
    for (char c : text) {
        if (c != ';' && c != '|' && c != ',' && c != '@') continue;
        if (++pieces > kConfigMaxPieces)
            return "the file has more than " + std::to_string(kConfigMaxPieces) +
                   " sections, rows and fields";
        if (c == ';') {
            if (++sections > kConfigMaxSections)
                return "the file has more than " + std::to_string(kConfigMaxSections) + " sections";
            // Rows are bounded per section and fields per row, so both start again here.
            rows = fields = 1;
        } else if (c == '|') {
            if (++rows > kConfigMaxRows)
                return "section " + std::to_string(sections - 1) + " (counting comments) has more than " +
                       std::to_string(kConfigMaxRows) + " rows";
            fields = 1;
        } else if (++fields > kConfigMaxFields) {
            // Both "," and "@" count here: a shop page of 3 goods with 4 fields each has 1 + 2 + 9
            // = 12 fields.
            return "section " + std::to_string(sections - 1) + " (counting comments) row " +
                   std::to_string(rows - 1) + " has more than " + std::to_string(kConfigMaxFields) +
                   " fields";
        }
    }
    return {};
}

namespace configdetail {

void reportMissing(const std::string& where, size_t index)
{
    // Once per place: a missing field read every frame must not flood the log.
    static std::mutex mutex;
    static std::set<std::pair<std::string, size_t>> reported;
    std::lock_guard lock(mutex);
    // The insert fails when this label and index were logged before, so vectors sharing a label
    // also share one report.
    if (!reported.insert({where, index}).second) return;
    kf::log("configuration has no entry %zu in %s", index, where.c_str());
}

}  // namespace configdetail
