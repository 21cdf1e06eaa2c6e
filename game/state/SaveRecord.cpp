// The save record "rec.qel": five sections joined by ";". Section 0 holds 23
// fields joined by "," (vector fields by "|"); section 1 the bag, 2 a kept
// text, 3 and 4 kept lists of int entries.
//
// Writing replaces the file crash-safely; before that, the last whole record
// the game read or wrote (the text it holds in memory, never a copy of a file
// it did not check) is written as "rec.qel.bak".
//
// Reading: a record is whole when it has every section and field, every
// number is a whole number of its type, and it stays within its bounds
// (1 MiB; lists of at most 1000 entries of at most 16 values; kept texts of
// at most 64 KiB). A record that is not whole is damaged: the game goes on
// from "rec.qel.bak" when that is whole, and otherwise reads what the damaged
// record has, each missing or broken value taking the default record's. The
// damaged file is kept as "rec.qel.damaged". A missing record with a whole
// backup is a returning player, not a new one. A file that exists but cannot
// be read is damage too, and the game then plays on without saving, so that
// it never replaces a file it could not read. What is read is then kept
// within sane ranges (stage, money, levels within their caps, ids within
// their tables).
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <optional>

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
constexpr size_t kMaxRecordBytes = 1u << 20;
constexpr size_t kMaxListEntries = 1000;
constexpr size_t kMaxEntryValues = 16;
constexpr size_t kMaxKeptText = 64u << 10;
// Past this many, the problems of a record are summed up in one more line.
constexpr size_t kMaxProblemsListed = 12;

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
    {0, &Data::stage},
    {1, &Data::coins},
    {2, &Data::crystals},
    {9, &Data::signInDays},
    {10, &Data::lastSignInDate},
    {11, &Data::battleStorySeen},
    {12, &Data::upgradeHelpDone},
    {14, &Data::savedReserved1},
    {16, &Data::savedReserved2},
    {17, &Data::savedReserved3},
    {19, &Data::cartoonSeen},
    {20, &Data::rouletteFree},
    {21, &Data::rouletteDate},
    {22, &Data::savedReserved4},
};
constexpr size_t kTextField = 15;
constexpr size_t kLongField = 18;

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
std::vector<std::string> sectionsOf(const std::string& text)
{
    return iniHelper::FixVectorData(splitText(text, ";"));
}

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

// Decimal digits with an optional sign, nothing else, within [lo, hi].
bool isWhole(const std::string& s, long long lo, long long hi)
{
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i == s.size() || s.size() - i > 19) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    errno = 0;
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    return errno == 0 && v >= lo && v <= hi;
}

bool isWholeInt(const std::string& s)
{
    return isWhole(s, INT_MIN, INT_MAX);
}

// The number, or `fallback` when the text is not a whole int.
int intOr(const std::string& s, int fallback)
{
    return isWholeInt(s) ? iniHelper::string2int(s) : fallback;
}

// A short, printable excerpt of a value for the log: the file's contents are
// never logged whole.
std::string excerpt(const std::string& s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (size_t i = 0; i < s.size() && i < 16; ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    out += s.size() > 16 ? "...\"" : "\"";
    return out;
}

struct Problems {
    std::vector<std::string> list;
    size_t more = 0;
    void add(std::string p)
    {
        if (list.size() < kMaxProblemsListed)
            list.push_back(std::move(p));
        else
            ++more;
    }
    std::vector<std::string> done()
    {
        if (more) list.push_back("and " + std::to_string(more) + " more problems");
        return std::move(list);
    }
};

// A "|"-joined list of ints: at least `need` and at most kMaxListEntries
// values, each a whole int.
void checkValues(Problems& p, const std::string& what, const std::string& text, size_t need, size_t most)
{
    std::vector<std::string> values = splitText(text, "|");
    if (values.size() < need)
        p.add(what + " has " + std::to_string(values.size()) + " values, " + std::to_string(need) +
              " are needed");
    if (values.size() > most)
        p.add(what + " has " + std::to_string(values.size()) + " values, at most " + std::to_string(most) +
              " are kept");
    for (size_t i = 0; i < values.size() && i < most; ++i)
        if (!isWholeInt(values[i]))
            p.add(what + " value " + std::to_string(i) + " " + excerpt(values[i]) + " is not a whole number");
}

// A list section: entries joined by ",", each of `need` to kMaxEntryValues
// values. `entry` names one entry ("bag slot"), `what` the section.
void checkEntries(Problems& p, const std::string& what, const std::string& entry, const std::string& section,
                  size_t need)
{
    if (section.empty()) return;
    std::vector<std::string> entries = splitText(section, ",");
    if (entries.size() > kMaxListEntries)
        p.add(what + " has " + std::to_string(entries.size()) + " entries, at most " +
              std::to_string(kMaxListEntries) + " are kept");
    for (size_t i = 0; i < entries.size() && i < kMaxListEntries; ++i)
        checkValues(p, entry + " " + std::to_string(i), entries[i], need, kMaxEntryValues);
}

// A list section read into entries of ints: at most kMaxListEntries entries
// of at most kMaxEntryValues values; a value that is not a whole number reads
// as 0 (these lists are kept, not used).
std::vector<std::vector<int>> readEntries(const std::string& section)
{
    std::vector<std::vector<int>> entries;
    std::vector<std::string> texts = splitText(section, ",");
    for (size_t i = 0; i < texts.size() && i < kMaxListEntries; ++i) {
        std::vector<std::string> values = splitText(texts[i], "|");
        std::vector<int> entry;
        for (size_t k = 0; k < values.size() && k < kMaxEntryValues; ++k)
            entry.push_back(intOr(values[k], 0));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Highest value of `field` in `table` row `row`; nothing when the table has
// no such row or value (no configuration: nothing to hold levels against).
std::optional<int> capOf(const ConfigTable& table, size_t row, size_t field)
{
    if (row >= table.size()) return std::nullopt;
    const ConfigRow& r = table[row];
    if (field >= r.size() || !isWholeInt(r[field])) return std::nullopt;
    return iniHelper::string2int(r[field]);
}

void clampTo(int& v, int lo, int hi)
{
    v = std::clamp(v, lo, std::max(lo, hi));
}

// Each value of `levels` within [lowest, the cap of its row], where the
// table has the row.
void clampLevels(std::vector<int>& levels, const ConfigTable& table, size_t field, int lowest, size_t rows)
{
    for (size_t i = 0; i < levels.size() && i < rows; ++i) {
        if (levels[i] < lowest) levels[i] = lowest;
        if (std::optional<int> cap = capOf(table, i, field)) clampTo(levels[i], lowest, *cap);
    }
}

// An index into `table`, or `fallback` when the table has no such row (the
// index is kept when there is no table to check it against).
int rowOr(int index, const ConfigTable& table, int first, int fallback)
{
    if (index < first) return fallback;
    if (!table.empty() && static_cast<size_t>(index) >= table.size()) return fallback;
    return index;
}

// A bag item id names a row of its kind's table: 0-99 attributes, 100-199
// spells, 200-299 castle skills, 400-499 hero cards.
bool isItemId(const Data& d, int id)
{
    if (id < 0 || id >= 500 || (id >= 300 && id < 400)) return false;
    const ConfigTable* tables[] = {&d.attributeTable, &d.magicTable, &d.castleTable, nullptr, &d.heroTable};
    const ConfigTable* t = tables[id / 100];
    return t->empty() || static_cast<size_t>(id % 100) < t->size();
}

// Keeps what was read within sane ranges, so that no rule of the game meets
// a value it cannot work with (a stage or a sum of money near INT_MAX would
// overflow the reward sums).
void clampRecord(Data& d)
{
    clampTo(d.stage, 1, Data::kLastStage);
    clampTo(d.coins, 0, INT_MAX);
    clampTo(d.crystals, 0, INT_MAX);
    clampTo(d.signInDays, 0, 7);
    for (int* flag : {&d.battleStorySeen, &d.upgradeHelpDone, &d.cartoonSeen, &d.rouletteFree})
        clampTo(*flag, 0, 1);
    for (int& flag : d.helpFlags) clampTo(flag, 0, 1);

    clampLevels(d.castleLevels, d.castleTable, 6, 0, d.castleLevels.size());
    if (!d.castleLevels.empty() && d.castleLevels[0] < 1) d.castleLevels[0] = 1;  // the castle itself
    clampLevels(d.attributeLevels, d.attributeTable, 6, 0, d.attributeLevels.size());
    clampLevels(d.magicLevels, d.magicTable, 8, 0, d.magicLevels.size());
    // towerLevels: ten levels, then the ten unlock flags.
    clampLevels(d.towerLevels, d.towerTable, 6, 0, 10);
    for (size_t i = 10; i < d.towerLevels.size(); ++i) clampTo(d.towerLevels[i], 0, 1);
    clampLevels(d.heroLevels, d.heroTable, 8, -1, d.heroLevels.size());

    std::vector<int>& e = d.equipped;
    e[0] = rowOr(e[0], d.towerTable, 0, 0);
    for (size_t i = 1; i <= 3; ++i) e[i] = e[i] == -1 ? -1 : rowOr(e[i], d.magicTable, 1, -1);
    e[4] = rowOr(e[4], d.heroTable, 0, 0);

    for (auto& slot : d.bag)
        if (!isItemId(d, slot[0]) || slot[1] < 1) slot = {-1, 0};
}

}  // namespace

const std::string& iniHelper::defaultSaveRecord()
{
    static const std::string record =
        "1,2500,10,1|0|0|0|0,1|1|0|0|0,1|1|0|0|0|0|0|0|0|0,1|0|0|0|0|1|0|0|0|0|1|0|0|0|0|1|0|0|0|0,1|0|0|0|0|"
        "-1,"
        "0|1|-1|-1|0,0,19000101,0,0,0|0|0,-1,,0,1,1970,0,1,19000101,0;;;1|1|0,2|1|0,3|0|0,3|0|0,3|0|0,3|0|0,"
        "3|0|0,"
        "3|0|0,3|0|0;";
    return record;
}

std::vector<std::string> iniHelper::saveRecordProblems(const std::string& text)
{
    Problems p;
    if (text.size() > kMaxRecordBytes)
        p.add("the record has " + std::to_string(text.size()) + " bytes, at most " +
              std::to_string(kMaxRecordBytes) + " are read");
    std::vector<std::string> sections = sectionsOf(text);
    if (sections.size() < kSections)
        p.add("the record has " + std::to_string(sections.size()) + " sections, 5 are needed");
    std::vector<std::string> fields =
        sections.empty() ? std::vector<std::string>{} : splitText(sections[0], ",");
    if (fields.size() < kFields)
        p.add("section 0 has " + std::to_string(fields.size()) + " fields, 23 are needed");
    for (const auto& f : kIntFields)
        if (f.field < fields.size() && !isWholeInt(fields[f.field]))
            p.add("field " + std::to_string(f.field) + " " + excerpt(fields[f.field]) +
                  " is not a whole number");
    if (kLongField < fields.size() && !isWhole(fields[kLongField], LONG_MIN, LONG_MAX))
        p.add("field 18 " + excerpt(fields[kLongField]) + " is not a whole number");
    if (kTextField < fields.size() && fields[kTextField].size() > kMaxKeptText)
        p.add("field 15 has " + std::to_string(fields[kTextField].size()) + " bytes, at most " +
              std::to_string(kMaxKeptText) + " are kept");
    for (const auto& v : kVectorFields) {
        if (v.field >= fields.size()) continue;
        size_t need = splitText(defaultFields()[v.field], "|").size();
        checkValues(p, "field " + std::to_string(v.field), fields[v.field], need, kMaxListEntries);
    }
    if (sections.size() > 1) checkEntries(p, "the bag", "bag slot", sections[1], 2);
    if (sections.size() > 2 && sections[2].size() > kMaxKeptText)
        p.add("section 2 has " + std::to_string(sections[2].size()) + " bytes, at most " +
              std::to_string(kMaxKeptText) + " are kept");
    if (sections.size() > 3) checkEntries(p, "section 3", "section 3 entry", sections[3], 1);
    if (sections.size() > 4) checkEntries(p, "section 4", "section 4 entry", sections[4], 1);
    return p.done();
}

int iniHelper::initSaveData(const std::string& text)
{
    kf::log("init save Data");
    readSaveInto(*Data::getInstance(), text);
    return 1;
}

void iniHelper::readSaveInto(Data& d, const std::string& text)
{
    // What the record lacks, or holds broken, is taken from the default
    // record, so a damaged record never reads out of range; a whole record
    // reads exactly as written (then held within sane ranges).
    std::vector<std::string> sections =
        sectionsOf(text.size() > kMaxRecordBytes ? text.substr(0, kMaxRecordBytes) : text);
    for (size_t i = sections.size(); i < kSections; ++i) sections.push_back(defaultSections()[i]);
    std::vector<std::string> fields = splitText(sections[0], ",");
    for (size_t i = fields.size(); i < kFields; ++i) fields.push_back(defaultFields()[i]);
    // The record is read once per process; start from empty lists all the same.
    d.bag.clear();
    d.savedReservedTriples.clear();
    d.savedReservedPairs.clear();

    for (const auto& f : kIntFields)
        d.*f.member = intOr(fields[f.field], iniHelper::string2int(defaultFields()[f.field]));
    for (const auto& v : kVectorFields) {
        std::vector<std::string> texts = splitText(fields[v.field], "|");
        std::vector<int> defaults = splitInts(defaultFields()[v.field], "|");
        std::vector<int> values;
        for (size_t i = 0; i < texts.size() && i < kMaxListEntries; ++i)
            values.push_back(intOr(texts[i], i < defaults.size() ? defaults[i] : 0));
        for (size_t i = values.size(); i < defaults.size(); ++i) values.push_back(defaults[i]);
        d.*v.member = std::move(values);
    }
    d.savedReservedText1 = fields[kTextField].substr(0, kMaxKeptText);
    d.savedReservedLong = isWhole(fields[kLongField], LONG_MIN, LONG_MAX)
                              ? string2long(fields[kLongField])
                              : string2long(defaultFields()[kLongField]);

    if (!sections[1].empty()) {
        std::vector<std::string> slots = splitText(sections[1], ",");
        for (size_t i = 0; i < slots.size() && i < kMaxListEntries; ++i) {
            // Every slot holds (item id, count); one that is broken is empty.
            std::vector<std::string> values = splitText(slots[i], "|");
            if (values.size() < 2 || values.size() > kMaxEntryValues || !isWholeInt(values[0]) ||
                !isWholeInt(values[1])) {
                d.bag.push_back({-1, 0});
                continue;
            }
            std::vector<int> slot;
            for (const auto& v : values) slot.push_back(intOr(v, 0));
            d.bag.push_back(std::move(slot));
        }
    }
    while (d.bag.size() < kBagSlots) d.bag.push_back({-1, 0});

    d.savedReservedText2 = sections[2].substr(0, kMaxKeptText);
    for (auto& e : readEntries(sections[3])) d.savedReservedTriples.push_back(std::move(e));
    if (!sections[4].empty())
        for (auto& e : readEntries(sections[4])) d.savedReservedPairs.push_back(std::move(e));
    clampRecord(d);
}

namespace {

// One of the two record files as the loader found it.
struct RecordFile {
    std::string name;
    kf::FileRead read;
    std::string text;  // cleaned
    std::vector<std::string> problems;
    bool whole() const { return read.ok() && problems.empty(); }
    bool damaged() const
    {
        return read.status == kf::FileRead::Status::TooLarge || (read.ok() && !problems.empty());
    }
};

RecordFile readRecordFile(const std::string& dir, const std::string& name)
{
    RecordFile f;
    f.name = name;
    // A record that grew past its bound is read from its first bytes: the
    // fields come first, whatever was appended after them.
    f.read = kf::FileUtils::readFileLimited(dir + name, kMaxRecordBytes, kf::FileUtils::Keep::Head);
    if (f.read.ok() || f.read.status == kf::FileRead::Status::TooLarge) {
        f.text = iniHelper::fixString(f.read.data);
        f.problems = iniHelper::saveRecordProblems(f.text);
        if (!f.read.ok())
            f.problems.insert(f.problems.begin(),
                              "the file is larger than " + std::to_string(kMaxRecordBytes) + " bytes");
    }
    f.read.data.clear();
    f.read.data.shrink_to_fit();
    return f;
}

std::string joined(const std::vector<std::string>& problems)
{
    std::string what;
    for (const auto& p : problems) what += (what.empty() ? "" : "; ") + p;
    return what;
}

// Keeps a damaged file under "<name>.damaged" before the game may replace it.
void keepDamaged(const std::string& dir, const std::string& name)
{
    if (kf::FileUtils::preserveFile(dir + name, dir + name + ".damaged", kMaxRecordBytes))
        kf::log("the damaged record is kept as %s.damaged", name.c_str());
    else
        kf::log("the damaged record %s could not be kept", name.c_str());
}

}  // namespace

void iniHelper::loadSaveRecord()
{
    using Status = kf::FileRead::Status;
    Data* d = Data::getInstance();
    std::string dir = kf::FileUtils::getInstance()->getWritablePath();
    RecordFile rec = readRecordFile(dir, "rec.qel");
    if (rec.whole()) {
        kf::log("has read content = %s", logExcerpt(rec.text).c_str());
        d->lastGoodRecord_ = rec.text;
        initSaveData(rec.text);
        return;
    }
    if (rec.damaged()) {
        kf::log("rec.qel is damaged: %s", joined(rec.problems).c_str());
        keepDamaged(dir, "rec.qel");
    } else if (rec.read.status == Status::Unreadable) {
        kf::log("rec.qel cannot be read: %s", rec.read.error.c_str());
        d->turnSavingOff("the save record " + dir + "rec.qel exists but cannot be read (" + rec.read.error +
                             "); the game goes on without saving, so that it does not replace it",
                         false);
    }

    RecordFile bak = readRecordFile(dir, "rec.qel.bak");
    if (bak.whole()) {
        kf::log("rec.qel.bak is whole: the game goes on from the last good record");
        d->lastGoodRecord_ = bak.text;
        initSaveData(bak.text);
        return;
    }
    if (bak.read.status == Status::Unreadable) {
        kf::log("rec.qel.bak cannot be read: %s", bak.read.error.c_str());
        d->turnSavingOff("the backup record " + dir + "rec.qel.bak exists but cannot be read (" +
                             bak.read.error +
                             "); the game goes on without saving, so that it does not replace it",
                         false);
    }

    if (rec.read.status == Status::Missing && bak.read.status == Status::Missing) {
        // A new player: the default record, and the first-start report.
        d->AddHttpQuery_save("1");
        initSaveData(defaultSaveRecord());
        return;
    }
    if (rec.damaged()) {
        kf::log("rec.qel.bak cannot be used: reading what rec.qel has, the rest from the default record");
        initSaveData(rec.text);
        return;
    }
    if (bak.damaged()) {
        kf::log("rec.qel.bak is damaged: %s; reading what it has, the rest from the default record",
                joined(bak.problems).c_str());
        keepDamaged(dir, "rec.qel.bak");
        initSaveData(bak.text);
        return;
    }
    // Nothing could be read: the default record, without saving.
    initSaveData(defaultSaveRecord());
}

std::string Data::saveRecordText() const
{
    std::vector<std::string> f(kFields);
    for (const auto& i : kIntFields) f[i.field] = iniHelper::int2string(this->*i.member);
    for (const auto& v : kVectorFields) f[v.field] = iniHelper::vector2string(this->*v.member, "|");
    if (!playerLoadout.empty()) f[kEquippedField] = iniHelper::vector2string(playerLoadout, "|");
    f[kTextField] = savedReservedText1;
    f[kLongField] = iniHelper::long2string(savedReservedLong);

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
    if (!recordWritable_) return false;
    std::string record = saveRecordText();
    iniHelper* ini = iniHelper::getInstance();
    // The backup is the last whole record this game read or wrote: what it
    // holds in memory, never a copy of a file it did not check.
    if (!lastGoodRecord_.empty() && lastGoodRecord_ != record)
        ini->writeDataToFile("rec.qel.bak", lastGoodRecord_);
    bool ok = ini->writeDataToFile("rec.qel", record);
    if (ok) lastGoodRecord_ = record;
    return ok;
}
