// The save record "rec.qel": five sections joined by ";". Section 0 holds 23
// fields joined by "," (vector fields by "|"); section 1 the bag, 2 a kept
// text, 3 and 4 kept lists of int entries.
//
// Writing replaces the file crash-safely and keeps the record it replaces as
// "rec.qel.bak". Reading a damaged record falls back to "rec.qel.bak" when
// that is whole, and otherwise takes each missing field from the default
// record; the damaged file is kept as "rec.qel.damaged".
#include <cstddef>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

namespace {

constexpr size_t kSections = 5;
constexpr size_t kFields = 23;
constexpr size_t kBagSlots = 42;
// The loadout's field of section 0 (tower, three spells, hero).
constexpr size_t kEquippedField = 8;

// Section 0 fields that hold "|"-joined ints, with the member they fill.
struct VectorField {
    size_t field;
    std::vector<int> Data::*member;
};
const VectorField kVectorFields[] = {
    {3, &Data::castleLevels}, {4, &Data::attributeLevels}, {5, &Data::magicLevels}, {6, &Data::towerLevels},
    {7, &Data::heroLevels},   {8, &Data::equipped},        {13, &Data::helpFlags},
};
// Plain int fields of section 0.
struct IntField {
    size_t field;
    int Data::*member;
};
const IntField kIntFields[] = {
    {0, &Data::stage},           {1, &Data::coins},           {2, &Data::crystals},         {9, &Data::signInDays},
    {10, &Data::lastSignInDate}, {11, &Data::battleStorySeen}, {12, &Data::upgradeHelpDone}, {14, &Data::savedReserved1},
    {16, &Data::savedReserved2}, {17, &Data::savedReserved3}, {19, &Data::cartoonSeen},     {20, &Data::rouletteFree},
    {21, &Data::rouletteDate},   {22, &Data::savedReserved4},
};

std::vector<std::string> splitText(const std::string& text, const char* sep)
{
    std::vector<std::string> out;
    iniHelper::split(text, sep, out);
    return out;
}

std::vector<int> splitInts(const std::string& text, const char* sep)
{
    std::vector<int> out;
    iniHelper::split(text, sep, out);
    return out;
}

// The record's sections after comment sections are dropped.
std::vector<std::string> sectionsOf(const std::string& text) { return iniHelper::FixVectorData(splitText(text, ";")); }

const std::vector<std::string>& defaultSections()
{
    static const std::vector<std::string> s = sectionsOf(iniHelper::defaultSaveRecord());
    return s;
}

const std::vector<std::string>& defaultFields()
{
    static const std::vector<std::string> f = splitText(defaultSections()[0], ",");
    return f;
}

// A "|"-joined list of entries (bag, kept lists).
std::vector<std::vector<int>> readEntries(const std::string& section)
{
    std::vector<std::vector<int>> entries;
    for (const auto& e : splitText(section, ",")) entries.push_back(splitInts(e, "|"));
    return entries;
}

}  // namespace

const std::string& iniHelper::defaultSaveRecord()
{
    static const std::string record =
        "1,2500,10,1|0|0|0|0,1|1|0|0|0,1|1|0|0|0|0|0|0|0|0,1|0|0|0|0|1|0|0|0|0|1|0|0|0|0|1|0|0|0|0,1|0|0|0|0|-1,"
        "0|1|-1|-1|0,0,19000101,0,0,0|0|0,-1,,0,1,1970,0,1,19000101,0;;;1|1|0,2|1|0,3|0|0,3|0|0,3|0|0,3|0|0,3|0|0,"
        "3|0|0,3|0|0;";
    return record;
}

std::vector<std::string> iniHelper::saveRecordProblems(const std::string& text)
{
    std::vector<std::string> problems;
    std::vector<std::string> sections = sectionsOf(text);
    if (sections.size() < kSections)
        problems.push_back("the record has " + std::to_string(sections.size()) + " sections, 5 are needed");
    std::vector<std::string> fields = sections.empty() ? std::vector<std::string>{} : splitText(sections[0], ",");
    if (fields.size() < kFields)
        problems.push_back("section 0 has " + std::to_string(fields.size()) + " fields, 23 are needed");
    for (const auto& v : kVectorFields) {
        if (v.field >= fields.size()) continue;
        size_t have = splitText(fields[v.field], "|").size();
        size_t need = splitText(defaultFields()[v.field], "|").size();
        if (have < need)
            problems.push_back("field " + std::to_string(v.field) + " has " + std::to_string(have) + " values, " +
                               std::to_string(need) + " are needed");
    }
    if (sections.size() > 1 && !sections[1].empty()) {
        std::vector<std::string> slots = splitText(sections[1], ",");
        for (size_t i = 0; i < slots.size(); ++i)
            if (splitText(slots[i], "|").size() < 2)
                problems.push_back("bag slot " + std::to_string(i) + " has fewer than 2 values");
    }
    return problems;
}

int iniHelper::initSaveData(const std::string& text)
{
    kf::log("init save Data");
    readSaveInto(*Data::getInstance(), text);
    return 1;
}

void iniHelper::readSaveInto(Data& d, const std::string& text)
{
    // What the record lacks is taken from the default record, so a damaged
    // record never reads out of range; a whole record reads exactly as
    // written.
    // In a damaged record an empty field counts as missing too.
    bool damaged = !saveRecordProblems(text).empty();
    std::vector<std::string> sections = sectionsOf(text);
    for (size_t i = sections.size(); i < kSections; ++i) sections.push_back(defaultSections()[i]);
    std::vector<std::string> fields = splitText(sections[0], ",");
    for (size_t i = fields.size(); i < kFields; ++i) fields.push_back(defaultFields()[i]);
    if (damaged)
        for (size_t i = 0; i < kFields; ++i)
            if (fields[i].empty() && i != 15) fields[i] = defaultFields()[i];
    // The record is read once per process; start from empty lists all the same.
    d.bag.clear();
    d.savedReservedTriples.clear();
    d.savedReservedPairs.clear();

    for (const auto& f : kIntFields) d.*f.member = string2int(fields[f.field]);
    for (const auto& v : kVectorFields) {
        std::vector<int> values = splitInts(fields[v.field], "|");
        std::vector<int> defaults = splitInts(defaultFields()[v.field], "|");
        for (size_t i = values.size(); i < defaults.size(); ++i) values.push_back(defaults[i]);
        d.*v.member = std::move(values);
    }
    d.savedReservedText1 = fields[15];
    d.savedReservedLong = string2long(fields[18]);

    if (!sections[1].empty()) {
        for (auto& slot : readEntries(sections[1])) {
            // Every slot holds (item id, count).
            if (slot.size() == 1 && slot[0] == 0) slot = {-1, 0};
            while (slot.size() < 2) slot.push_back(0);
            d.bag.push_back(std::move(slot));
        }
    }
    while (d.bag.size() < kBagSlots) d.bag.push_back({-1, 0});

    d.savedReservedText2 = sections[2];
    for (auto& e : readEntries(sections[3])) d.savedReservedTriples.push_back(std::move(e));
    if (!sections[4].empty())
        for (auto& e : readEntries(sections[4])) d.savedReservedPairs.push_back(std::move(e));
}

void iniHelper::loadSaveRecord()
{
    Data* d = Data::getInstance();
    std::string text = readSaveDataFromFile("rec.qel");
    std::vector<std::string> problems = saveRecordProblems(text);
    if (problems.empty()) {
        d->lastGoodRecord_ = text;
        initSaveData(text);
        return;
    }

    std::string what;
    for (const auto& p : problems) what += (what.empty() ? "" : "; ") + p;
    kf::log("rec.qel is damaged: %s", what.c_str());
    kf::FileUtils* fu = kf::FileUtils::getInstance();
    std::string dir = fu->getWritablePath();
    bool rawOk = false;
    std::string raw = fu->getFileData(dir + "rec.qel", true, &rawOk);
    if (rawOk && kf::FileUtils::writeFileAtomic(dir + "rec.qel.damaged", raw))
        kf::log("the damaged record is kept as rec.qel.damaged");

    bool bakOk = false;
    std::string bak = fixString(fu->getFileData(dir + "rec.qel.bak", false, &bakOk));
    if (bakOk && saveRecordProblems(bak).empty()) {
        kf::log("rec.qel.bak is whole: the game goes on from the last good record");
        d->lastGoodRecord_ = bak;
        initSaveData(bak);
        return;
    }
    kf::log("rec.qel.bak cannot be used: reading what rec.qel has, the rest from the default record");
    initSaveData(text);
}

std::string Data::saveRecordText() const
{
    std::vector<std::string> f(kFields);
    for (const auto& i : kIntFields) f[i.field] = iniHelper::int2string(this->*i.member);
    for (const auto& v : kVectorFields) f[v.field] = iniHelper::vector2string(this->*v.member, "|");
    if (!playerLoadout.empty()) f[kEquippedField] = iniHelper::vector2string(playerLoadout, "|");
    f[15] = savedReservedText1;
    f[18] = iniHelper::long2string(savedReservedLong);

    std::string record = iniHelper::vector2string(f, ",");
    record += ";" + iniHelper::vector2string(bag);
    record += ";" + savedReservedText2;
    record += ";" + iniHelper::vector2string(savedReservedTriples);
    record += ";" + iniHelper::vector2string(savedReservedPairs);
    return record;
}

bool Data::M2F()
{
    collectPlatformValues();  // a regular point on the game thread
    std::string record = saveRecordText();
    iniHelper* ini = iniHelper::getInstance();
    // The record being replaced becomes the last good one.
    if (!lastGoodRecord_.empty() && lastGoodRecord_ != record) ini->writeDataToFile("rec.qel.bak", lastGoodRecord_);
    bool ok = ini->writeDataToFile("rec.qel", record);
    if (ok) lastGoodRecord_ = record;
    return ok;
}
