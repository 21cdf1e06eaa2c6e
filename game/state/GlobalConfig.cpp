// The reader of "globalconfig.qel": sections at ";", comment sections ("#"
// first) dropped, then per section a table (rows "|", fields ","), a list
// (entries ",") or, for section 7, pages of goods ("|", ",", "@").
#include "engine/core/Log.h"
#include "game/state/ConfigLayout.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

// Turns the text of the configuration file into the tables, lists and pages of the game state.
// Control runs from initGlobalData to readGlobalInto, which cuts the text with configSections and
// picks a reader by section number. The parse functions build labelled containers without touching
// the game state; the append helpers then move the rows into the member. Labels carry the index of
// each row, so that a missing-field log line names the right place.
ConfigTable parseConfigTable(const std::string& section, const std::string& name, bool skipEmptyRows)
{
    ConfigTable table;
    table.setWhere(name);
    std::vector<std::string> rows;
    iniHelper::split(section, "|", rows);
    for (const auto& text : rows) {
        if (skipEmptyRows && text.empty()) continue;
        ConfigRow row;
        iniHelper::split(text, ",", row);
        // The size before push_back is the index this row gets, so the label stays right when
        // empty rows are skipped: "a||b" gives rows 0 and 1 with skipping, and rows 0 to 2
        // without.
        row.setWhere(name + " row " + std::to_string(table.size()));
        table.push_back(std::move(row));
    }
    return table;
}

ConfigRow parseConfigList(const std::string& section, const std::string& name)
{
    ConfigRow entries;
    iniHelper::split(section, ",", entries);
    entries.setWhere(name);
    return entries;
}

ConfigPages parseConfigPages(const std::string& section, const std::string& name)
{
    ConfigPages pages;
    pages.setWhere(name);
    std::vector<std::string> pageTexts;
    iniHelper::split(section, "|", pageTexts);
    // With "a@b,c@d|e@f" page 0 holds two goods of two fields and page 1 holds one; "c@d" gets the
    // label ending in "page 0 good 1".
    for (const auto& pageText : pageTexts) {
        std::string pageName = name + " page " + std::to_string(pages.size());
        ConfigPage page;
        page.setWhere(pageName);
        std::vector<std::string> goods;
        iniHelper::split(pageText, ",", goods);
        for (const auto& goodText : goods) {
            ConfigRow good;
            iniHelper::split(goodText, "@", good);
            good.setWhere(pageName + " good " + std::to_string(page.size()));
            page.push_back(std::move(good));
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

namespace {

// The members are empty before loading; rows are appended to them.
void appendTable(ConfigTable& member, const std::string& section, const char* name, bool skipEmptyRows)
{
    ConfigTable t = parseConfigTable(section, name, skipEmptyRows);
    member.setWhere(name);
    // A moved row keeps its label, numbered from 0, which fits its index only while member starts
    // empty.
    for (auto& row : t) member.push_back(std::move(row));
}

// Replaces the whole list, label included, whereas the table and page helpers append: a second
// load would repeat the table rows but not the list entries.
void readList(const std::string& section, ConfigRow& list, const char* name) { list = parseConfigList(section, name); }

void appendPages(ConfigPages& member, const std::string& section, const char* name)
{
    ConfigPages p = parseConfigPages(section, name);
    member.setWhere(name);
    for (auto& page : p) member.push_back(std::move(page));
}

}  // namespace

std::vector<std::string> configSections(const std::string& cleanedText)
{
    std::vector<std::string> sections;
    iniHelper::split(cleanedText, ";", sections);
    return iniHelper::FixVectorData(sections);
}

int iniHelper::initGlobalData(const std::string& text)
{
    readGlobalInto(*Data::getInstance(), text);
    kf::log("init global Data111111");
    return 1;
}

void iniHelper::readGlobalInto(Data& d, const std::string& text)
{
    std::vector<std::string> sections = configSections(text);
    // A short file fills the sections it has; the others stay empty (and the
    // configuration status says the file cannot be used).
    for (size_t i = 0; i < sections.size() && i < kConfigSectionCount; ++i) {
        const ConfigSectionInfo& info = configSectionInfo(i);
        const std::string& s = sections[i];
        // The number alone picks the reader and the member; info gives just the label, so changing
        // a shape in the layout table does not change how a section is read here.
        switch (i) {
        // Only this table drops empty rows; in the others an empty row keeps its place, so later
        // rows keep their numbers.
        case 0: appendTable(d.monsterTable, s, info.member, true); break;
        case 1: appendTable(d.attributeTable, s, info.member, false); break;
        case 2: readList(s, d.upgradeTexts, info.member); break;
        case 3: appendTable(d.castleTable, s, info.member, false); break;
        case 4: appendTable(d.magicTable, s, info.member, false); break;
        case 5: appendTable(d.towerTable, s, info.member, false); break;
        case 6: appendTable(d.heroTable, s, info.member, false); break;
        case 7: appendPages(d.shopTable, s, info.member); break;
        case 8: appendTable(d.signInTable, s, info.member, false); break;
        case 9: readList(s, d.messages, info.member); break;
        case 10: appendTable(d.unusedTable10, s, info.member, false); break;
        case 11: readList(s, d.unusedList11, info.member); break;
        case 12: readList(s, d.unusedList12, info.member); break;
        case 13: appendTable(d.unusedTable13, s, info.member, false); break;
        case 14: readList(s, d.dialogTexts, info.member); break;
        case 15: readList(s, d.storyTexts, info.member); break;
        case 16: readList(s, d.unusedList16, info.member); break;
        case 17: readList(s, d.unusedList17, info.member); break;
        case 18: readList(s, d.aboutTexts, info.member); break;
        default: break;
        }
    }
}
