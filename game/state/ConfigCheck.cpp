// What the game reads from each section of the configuration, and the checker
// built on it.
#include "game/state/ConfigCheck.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/FileUtils.h"
#include "game/state/ConfigLayout.h"
#include "game/state/iniHelper.h"

namespace {

// A Number must be filled in. A Pair is a single "a-b" and Pairs is a run of them joined by "@";
// both of these may also be empty.
enum class FieldKind { Number, Pairs, Pair };

// A field the game converts, and how.
struct FieldRule {
    size_t field;
    FieldKind kind;
};

// What the game reads from one section: at least `rows` rows (or entries,
// or pages), each table row at least `fields` fields long. A table whose rows
// are indexed into a saved level list has at most `maxRows` rows (0: no
// limit), the length of that list.
struct SectionRule {
    // The defaults ask for nothing, so a section with an empty rule is still parsed and counted
    // but gets no complaint about its size. With fields at 0 the rows of a table are not looked at
    // one by one.
    size_t rows = 0;
    size_t fields = 0;
    std::vector<FieldRule> checked;
    size_t maxRows = 0;
};

std::vector<FieldRule> numbers(std::initializer_list<size_t> fields)
{
    std::vector<FieldRule> r;
    for (size_t f : fields) r.push_back({f, FieldKind::Number});
    return r;
}

std::vector<FieldRule> plus(std::vector<FieldRule> a, std::initializer_list<FieldRule> b)
{
    a.insert(a.end(), b);
    return a;
}

const SectionRule& ruleFor(size_t section)
{
    // monsters: 2 speed, 3 attack pause, 4 stopping distance, 5 damage, 6 hit
    // points, 7 per stage. Attributes, castle skills, spells, towers and
    // heroes: the value, price and level fields of the upgrade screen and the
    // battle. Sign-in: 2 reward id, 3 amount, 4 caption. Attributes, castle
    // skills, spells, towers and heroes have exactly as many rows as the
    // record has levels for them (towers: 10 of the 20 entries of
    // towerLevels; the other 10 are their unlock flags).
    static const SectionRule rules[kConfigSectionCount] = {
        {9, 8, numbers({2, 3, 4, 5, 6, 7})},
        {5, 10, plus(numbers({2, 3, 4, 5, 6}), {{7, FieldKind::Pairs}}), 5},
        {17, 0, {}},
        {5, 11, plus(numbers({2, 3, 4, 5, 6, 9}), {{7, FieldKind::Pairs}}), 5},
        {10, 14, plus(numbers({2, 3, 4, 5, 6, 7, 8, 11, 12}), {{9, FieldKind::Pairs}}), 10},
        {10, 15,
         plus(numbers({2, 3, 4, 5, 6, 7, 14}), {{9, FieldKind::Pair},
                                                {10, FieldKind::Pair},
                                                {11, FieldKind::Pair},
                                                {12, FieldKind::Pair},
                                                {13, FieldKind::Pair}}),
         10},
        {6, 15, numbers({4, 5, 6, 7, 8, 9, 11, 12}), 6},
        {3, 0, {}},
        {8, 5, numbers({2, 3})},
        {39, 0, {}},
        {},
        {},
        {},
        {},
        {17, 0, {}},
        {1, 0, {}},
        {},
        {},
        {6, 0, {}},
    };
    // The table is built on the first call and lives on, so callers may keep the reference. The
    // index is not checked here: it must be below kConfigSectionCount, which the loop in check
    // ensures, and the rules must stand in the order of the sections.
    return rules[section];
}

bool isNumber(const std::string& s)
{
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    // strtod alone would also take "inf", "1e3", "0x10" or a leading space, so the characters are
    // limited as well. "-0.5" passes; "1.2.3" fails because strtod stops before the second point.
    return end && *end == '\0' && s.find_first_of("0123456789") != std::string::npos &&
           s.find_first_not_of("+-.0123456789") == std::string::npos;
}

bool isInt(const std::string& s)
{
    // At least one digit must follow the optional sign, so an empty text and a lone "-" both fail.
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    return i < s.size() && s.find_first_not_of("0123456789", i) == std::string::npos;
}

// "a-b": two integers.
bool isPair(const std::string& s)
{
    // The search starts at the second character so that a leading minus is read as a sign: "-1-5"
    // splits into -1 and 5, and "3--2" into 3 and -2. "3-4-5" fails, as the rest "4-5" is not an
    // integer.
    size_t dash = s.find('-', 1);
    return dash != std::string::npos && isInt(s.substr(0, dash)) && isInt(s.substr(dash + 1));
}

// Empty, or pairs joined by "@".
bool isPairs(const std::string& s)
{
    if (s.empty()) return true;
    std::vector<std::string> pairs;
    iniHelper::split(s, "@", pairs);
    // One bad piece spoils the whole field: "1-20@3-5" passes, while "1-20@3" fails because the 3
    // has no amount.
    for (const auto& p : pairs)
        if (!isPair(p)) return false;
    return true;
}

// Problems are collected and never stop the check, so one run can report many mistakes. The
// summary line of each section goes straight to the stream, which must outlive the checker.
struct Checker {
    std::ostream& out;
    std::vector<std::string> problems;

    void problem(const std::string& p) { problems.push_back(p); }

    std::string label(size_t i) const
    {
        return "section " + std::to_string(i) + " (" + configSectionInfo(i).member + ")";
    }

    void checkRow(size_t i, const std::string& where, const ConfigRow& row, size_t fields,
                  const std::vector<FieldRule>& checked)
    {
        if (row.size() < fields)
            problem(label(i) + " " + where + " has " + std::to_string(row.size()) +
                    " fields, the game reads " + std::to_string(fields));
        for (const auto& rule : checked) {
            // A field beyond the end of the row is skipped because the length test has reported it
            // already. A monsters row with 6 fields gives one problem for its length; fields 2 to
            // 5 are still checked, 6 and 7 are not.
            if (rule.field >= row.size()) continue;
            const std::string& v = row[rule.field];
            bool good = rule.kind == FieldKind::Number ? isNumber(v)
                        : rule.kind == FieldKind::Pair ? (v.empty() || isPair(v))
                                                       : isPairs(v);
            if (!good)
                problem(label(i) + " " + where + " field " + std::to_string(rule.field) + " \"" + v +
                        "\" is not " +
                        (rule.kind == FieldKind::Number ? "a number" : "an index-amount pair"));
        }
    }

    void table(size_t i, const std::string& text)
    {
        const SectionRule& rule = ruleFor(i);
        ConfigTable t = parseConfigTable(text, configSectionInfo(i).member, i == 0);
        // The minimum starts from the first row, since starting from 0 would keep it there. An
        // empty table reports 0 to 0.
        size_t shortest = t.empty() ? 0 : t[0].size(), longest = 0;
        for (const auto& r : t) {
            shortest = std::min(shortest, r.size());
            longest = std::max(longest, r.size());
        }
        out << label(i) << ": table, " << t.size() << " rows, " << shortest << " to " << longest
            << " fields\n";
        if (t.size() < rule.rows)
            problem(label(i) + " has " + std::to_string(t.size()) + " rows, the game reads " +
                    std::to_string(rule.rows));
        // Where rows and maxRows are equal, this test and the one before it together demand an
        // exact count. Section 1 has 5 for both, so 4 rows fail above and 6 rows fail here.
        if (rule.maxRows > 0 && t.size() > rule.maxRows)
            problem(label(i) + " has " + std::to_string(t.size()) +
                    " rows, the save record keeps levels for " + std::to_string(rule.maxRows));
        // Every row present is checked, including those beyond the required number, so an extra
        // row must be well formed too.
        for (size_t r = 0; r < t.size() && rule.fields > 0; ++r)
            checkRow(i, "row " + std::to_string(r), t[r], rule.fields, rule.checked);
    }

    void list(size_t i, const std::string& text)
    {
        const SectionRule& rule = ruleFor(i);
        ConfigRow l = parseConfigList(text, configSectionInfo(i).member);
        out << label(i) << ": list, " << l.size() << " entries\n";
        if (l.size() < rule.rows)
            problem(label(i) + " has " + std::to_string(l.size()) + " entries, the game reads " +
                    std::to_string(rule.rows));
        for (size_t e = 0; e < l.size(); ++e)
            if (l[e].find('|') != std::string::npos)
                problem(label(i) + " entry " + std::to_string(e) + " holds a separator: \"" + l[e] + "\"");
    }

    void pages(size_t i, const std::string& text)
    {
        ConfigPages p = parseConfigPages(text, configSectionInfo(i).member);
        out << label(i) << ": paged table, " << p.size() << " pages (";
        for (size_t k = 0; k < p.size(); ++k) out << (k ? ", " : "") << p[k].size();
        out << " goods)\n";
        if (p.size() < 3) problem(label(i) + " has " + std::to_string(p.size()) + " pages, the game reads 3");
        // Page 1: coin packs (price, coins, recommended flag); page 2: the
        // single chest and the ten-chest pack (price, count).
        struct Page {
            // Here page is an index from 0, goods the least number of goods on that page, and
            // fields the least length of each good. Page 0 is counted in the summary but its goods
            // are not checked.
            size_t page, goods, fields;
        };
        for (Page pg : {Page{1, 1, 3}, Page{2, 2, 2}}) {
            // A page that does not exist was reported by the count of pages above, so it needs no
            // second message.
            if (pg.page >= p.size()) continue;
            const ConfigPage& page = p[pg.page];
            if (page.size() < pg.goods)
                problem(label(i) + " page " + std::to_string(pg.page) + " has " +
                        std::to_string(page.size()) + " goods, the game reads " + std::to_string(pg.goods));
            std::vector<FieldRule> checked = pg.fields == 3 ? numbers({0, 1, 2}) : numbers({0, 1});
            for (size_t g = 0; g < page.size(); ++g)
                checkRow(i, "page " + std::to_string(pg.page) + " good " + std::to_string(g), page[g],
                         pg.fields, checked);
        }
    }
};

}  // namespace

int runConfigCheck(const std::string& path, std::ostream& out)
{
    kf::FileRead r = kf::FileUtils::readFileLimited(path, kConfigMaxBytes);
    // A file over the limit gets its own message, so this status is tested before the general
    // failure. The result is 0 for a usable file and 1 for any problem, including one that cannot
    // be read.
    if (r.status == kf::FileRead::Status::TooLarge) {
        out << path << ": the file has more than " << kConfigMaxBytes << " bytes\n";
        return 1;
    }
    if (!r.ok()) {
        out << path << ": cannot be read\n";
        return 1;
    }
    return checkConfigText(r.data, path, out);
}

namespace {

// Runs the checker; the per-section lines go to `out`.
std::vector<std::string> check(const std::string& contents, const std::string& path, std::ostream& out)
{
    // Both the size limits and the split into sections work on the repaired text, not on the raw
    // contents. When a limit is broken, that single problem is the whole result and no section
    // line is printed.
    std::string text = iniHelper::fixString(contents);
    // Bounds first: nothing is split before they hold.
    if (std::string p = configSizeProblem(text); !p.empty()) return {path + ": " + p};
    std::vector<std::string> sections = configSections(text);
    Checker c{out, {}};
    // The loop stops at the shorter of the two counts. Sections beyond the known ones are ignored,
    // because they have neither an info entry nor a rule.
    for (size_t i = 0; i < sections.size() && i < kConfigSectionCount; ++i) {
        switch (configSectionInfo(i).shape) {
            case SectionShape::Table:
                c.table(i, sections[i]);
                break;
            case SectionShape::List:
                c.list(i, sections[i]);
                break;
            case SectionShape::Pages:
                c.pages(i, sections[i]);
                break;
        }
    }
    // The sections that are present have been checked by now, so their problems come first and the
    // missing ones are reported last.
    if (sections.size() < kConfigSectionCount)
        c.problem(path + " has " + std::to_string(sections.size()) + " sections, the game needs 19");
    // A member of a local object is not moved by itself on return, so without std::move the whole
    // list would be copied.
    return std::move(c.problems);
}

}  // namespace

int checkConfigText(const std::string& contents, const std::string& path, std::ostream& out)
{
    std::vector<std::string> problems = check(contents, path, out);
    if (problems.empty()) {
        out << "ok\n";
        return 0;
    }
    for (const auto& p : problems) out << p << "\n";
    return 1;
}

std::vector<std::string> configProblems(const std::string& contents, const std::string& name)
{
    // The per-section lines are written to a stream that is thrown away, which leaves the caller
    // with the problems alone.
    std::ostringstream ignored;
    return check(contents, name, ignored);
}

// An empty result means that the game can use the file; anything else is a complete message to
// show. The checks are those of the command-style checker above, so both agree on what is
// acceptable.
std::string configStartupProblem(const std::string& name)
{
    kf::FileUtils* fu = kf::FileUtils::getInstance();
    std::string path = fu->fullPathForFilename(name);
    std::string shown = path.empty() ? name : path;
    // A name that resolves to no path is not read at all. The default FileRead stands in for the
    // result, and the tests below treat it like that of a real read.
    kf::FileRead r = path.empty() ? kf::FileRead{} : kf::FileUtils::readFileLimited(path, kConfigMaxBytes);
    if (r.status == kf::FileRead::Status::TooLarge)
        return "The game's configuration file " + shown + " cannot be used: it has more than " +
               std::to_string(kConfigMaxBytes) + " bytes.";
    if (!r.ok()) return "The game's configuration file " + shown + " is missing or cannot be read.";
    std::vector<std::string> problems = configProblems(r.data, shown);
    if (problems.empty()) return {};
    // The first few are enough to find the place; the checker lists them all.
    constexpr size_t kShown = 5;
    std::string message = "The game's configuration file " + shown + " cannot be used:";
    // With 8 problems the message lists five and ends with "(and 3 more problems)"; with five or
    // fewer the closing line is left out.
    for (size_t i = 0; i < problems.size() && i < kShown; ++i) message += "\n" + problems[i];
    if (problems.size() > kShown)
        message += "\n(and " + std::to_string(problems.size() - kShown) + " more problems)";
    return message;
}
