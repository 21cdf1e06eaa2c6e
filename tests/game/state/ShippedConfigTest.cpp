// The shipped configuration: it passes the checker, the checker catches what
// the game could not read, and the content is balanced as the rules need.
#include <cstdio>
#include <sstream>

#include "game/state/ConfigCheck.h"
#include "tests/game/state/StateFixture.h"

namespace {

const std::string kShipped = std::string(KF_SOURCE_ASSETS) + "/globalconfig.qel";

int num(const std::string& s)
{
    return iniHelper::string2int(s);
}
float real(const std::string& s)
{
    return iniHelper::string2float(s);
}

}  // namespace

class ShippedConfig : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        shipped = readFile(kShipped);
        ASSERT_FALSE(shipped.empty());
    }
    // Checks `text` as a file; returns the exit code, output in `out`.
    int check(const std::string& text)
    {
        writeConfig(text);
        std::ostringstream o;
        int rc = runConfigCheck(dir_ + "/globalconfig.qel", o);
        out = o.str();
        return rc;
    }
    Data* loadShipped()
    {
        writeConfig(shipped);
        return load();
    }
    // `shipped` with the first occurrence of `from` replaced.
    std::string with(const std::string& from, const std::string& to) const
    {
        std::string s = shipped;
        size_t p = s.find(from);
        EXPECT_NE(p, std::string::npos) << from;
        if (p != std::string::npos) s.replace(p, from.size(), to);
        return s;
    }
    // The whole row of a table in `shipped` that starts with `prefix` (up to
    // its "|" or ";"), so that cases keep working whatever values the
    // balancing gives the row.
    std::string row(const std::string& prefix) const
    {
        size_t p = shipped.find(prefix);
        EXPECT_NE(p, std::string::npos) << prefix;
        if (p == std::string::npos) return prefix;
        return shipped.substr(p, shipped.find_first_of("|;", p) - p);
    }
    // Its first `n` fields.
    std::string rowFields(const std::string& prefix, size_t n) const
    {
        std::string r = row(prefix);
        size_t end = 0;
        for (size_t f = 0; f < n && end != std::string::npos; ++f) end = r.find(',', end + (f > 0 ? 1 : 0));
        return end == std::string::npos ? r : r.substr(0, end);
    }
    // That row with field `field` replaced by `value`.
    std::string rowWithField(const std::string& prefix, size_t field, const std::string& value) const
    {
        std::string r = row(prefix);
        size_t start = 0;
        for (size_t f = 0; f < field && start != std::string::npos; ++f) {
            start = r.find(',', start);
            if (start != std::string::npos) ++start;
        }
        EXPECT_NE(start, std::string::npos) << prefix;
        if (start == std::string::npos) return r;
        return r.substr(0, start) + value + r.substr(std::min(r.size(), r.find(',', start)));
    }
    std::string shipped, out;
};

TEST_F(ShippedConfig, PassesTheChecker)
{
    EXPECT_EQ(check(shipped), 0) << out;
    EXPECT_NE(out.find("section 0 (monsterTable): table, 9 rows"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 3), "ok\n");
    EXPECT_TRUE(iniHelper::getInstance()->configStatus().usable);
}

TEST_F(ShippedConfig, CheckerReportsWhatTheGameCannotRead)
{
    struct Case {
        std::string text;
        const char* problem;
    };
    const Case cases[] = {
        {with(row("3,Fire Drake,"), rowFields("3,Fire Drake,", 5)),
         "section 0 (monsterTable) row 3 has 5 fields, the game reads 8"},
        {with(row("4,Bone Knight,"), rowWithField("4,Bone Knight,", 6, "lots")),
         "section 0 (monsterTable) row 4 field 6 \"lots\" is not a number"},
        {with(row("0,Apprentice Orb,"), rowWithField("0,Apprentice Orb,", 9, "x-1")),
         "section 5 (towerTable) row 0 field 9 \"x-1\" is not an index-amount pair"},
        {with("Pick this tower.", "Pick this|tower."), "section 9 (messages) entry 12 holds a separator"},
        {with("itself.,\nTap to continue;", "itself.;"),
         "section 9 (messages) has 38 entries, the game reads 39"},
        {with("30@1,270@10", "30@1"), "section 7 (shopTable) page 2 has 1 goods, the game reads 2"},
        {with("10@5000@0", "10@5000"), "section 7 (shopTable) page 1 good 0 has 2 fields, the game reads 3"},
        {with("7,day8,1002,3,Every day", "7,day8,1002"), "section 8 (signInTable) row 7 has 3 fields"},
        // An eleventh tower would read its level from tower 0's unlock flag.
        {with("Five bolts that bite like a dragon,0-3,4-2,1-2,2-2,3-1,2;",
              "Five bolts that bite like a dragon,0-3,4-2,1-2,2-2,3-1,2|\n10,Extra,1,1,1,1,5,0,x,,,,,,2;"),
         "section 5 (towerTable) has 11 rows, the save record keeps levels for 10"},
        // Cut after section 13's ";": the empty rest counts as one more section.
        {shipped.substr(0, shipped.find("#14 dialogTexts")), "has 15 sections, the game needs 19"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check(c.text), 1) << c.problem;
        EXPECT_NE(out.find(c.problem), std::string::npos) << c.problem << "\n" << out;
        EXPECT_EQ(out.find("\nok\n"), std::string::npos);
    }
    std::ostringstream o;
    EXPECT_EQ(runConfigCheck(dir_ + "/missing.qel", o), 1);
    EXPECT_NE(o.str().find("cannot be read"), std::string::npos);
}

// The game starts with what "--check-config" accepts and nothing else: a
// missing, short, damaged or oversized file is refused with a message that
// names the file and the first problems.
TEST_F(ShippedConfig, StartupRefusesWhatTheCheckerRejects)
{
    kf::FileUtils::getInstance()->setSearchPaths({dir_});
    EXPECT_NE(configStartupProblem("globalconfig.qel").find("globalconfig.qel is missing"),
              std::string::npos);
    struct Case {
        std::string text;
        const char* problem;
    };
    const Case cases[] = {
        {shipped.substr(0, shipped.find(";\n#10 not read")),
         "globalconfig.qel has 10 sections, the game needs 19"},
        {with(row("4,Bone Knight,"), rowWithField("4,Bone Knight,", 6, "lots")),
         "section 0 (monsterTable) row 4 field 6 \"lots\" is not a number"},
        {with("itself.,\nTap to continue;", "itself.;"),
         "section 9 (messages) has 38 entries, the game reads 39"},
        {std::string((16u << 20) + 1, ';'), "cannot be used: it has more than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        writeConfig(c.text);
        std::string p = configStartupProblem("globalconfig.qel");
        EXPECT_NE(p.find(dir_ + "/globalconfig.qel"), std::string::npos) << p;
        EXPECT_NE(p.find(c.problem), std::string::npos) << p;
    }
    writeConfig(shipped);
    EXPECT_EQ(configStartupProblem("globalconfig.qel"), "");
    kf::FileUtils::getInstance()->setSearchPaths({});
}

TEST_F(ShippedConfig, TextsTheGameFormatsHoldOneNumber)
{
    Data* d = loadShipped();
    for (const std::string* t : {&d->messages[31], &d->dialogTexts[9]}) {
        EXPECT_NE(t->find("%d"), std::string::npos) << *t;
        EXPECT_EQ(t->find('%'), t->rfind('%')) << *t;
    }
    // No other text is a format.
    for (const ConfigRow* list :
         {&d->messages, &d->upgradeTexts, &d->dialogTexts, &d->storyTexts, &d->aboutTexts})
        for (size_t i = 0; i < list->size(); ++i)
            if (&(*list)[i] != &d->messages[31] && &(*list)[i] != &d->dialogTexts[9]) {
                EXPECT_EQ((*list)[i].find('%'), std::string::npos) << (*list)[i];
            }
    EXPECT_GE(d->storyTexts.size(), 5u);
    EXPECT_LE(d->storyTexts.size(), 8u);
    EXPECT_EQ(d->aboutTexts.size(), 6u);
    EXPECT_FALSE(d->heroTable[0][1].empty());  // the story's speaker
}

TEST_F(ShippedConfig, SlowStaysBelowTheLimitAtEveryLevel)
{
    Data* d = loadShipped();
    const ConfigRow& slow = d->attributeTable[4];
    int top = num(slow[6]);
    float atTop = real(slow[2]) + (top - 1) * real(slow[3]);
    EXPECT_LT(atTop + 30, 100);
    // Tower bonuses cannot lift an attribute past its highest level.
    d->attributeLevels = {top, top, top, top, top};
    for (int t = 0; t < 10; ++t) {
        d->equipped = {t, 1, -1, -1, 0};
        d->towerLevels.assign(20, 5);
        d->updateAttributeLevel();
        for (int a = 0; a < 5; ++a)
            EXPECT_LE(d->attributeLevelsEffective[static_cast<size_t>(a)],
                      num(d->attributeTable[static_cast<size_t>(a)][6]));
    }
}

TEST_F(ShippedConfig, EveryPrerequisiteCanBeMet)
{
    Data* d = loadShipped();
    struct Page {
        const ConfigTable* table;
        size_t prereqField, topField;
    };
    for (Page p : {Page{&d->attributeTable, 7, 6}, Page{&d->castleTable, 7, 6}, Page{&d->magicTable, 9, 8}}) {
        for (size_t r = 0; r < p.table->size(); ++r) {
            const std::string& req = (*p.table)[r][p.prereqField];
            if (req.empty()) continue;
            std::vector<std::string> pairs;
            iniHelper::split(req, "@", pairs);
            for (const auto& pair : pairs) {
                std::vector<int> al;
                iniHelper::split(pair, "-", al);
                ASSERT_EQ(al.size(), 2u) << req;
                ASSERT_LT(static_cast<size_t>(al[0]), p.table->size()) << req;
                EXPECT_NE(static_cast<size_t>(al[0]), r) << req;
                EXPECT_LE(al[1], num((*p.table)[static_cast<size_t>(al[0])][p.topField])) << req;
            }
        }
    }
}

TEST_F(ShippedConfig, TowersFormTwoChainsAndSpellsMatchTheirSlots)
{
    Data* d = loadShipped();
    ASSERT_GE(d->towerTable.size(), 10u);
    for (size_t t = 0; t < 10; ++t) {
        const ConfigRow& row = d->towerTable[t];
        EXPECT_EQ(num(row[14]), t < 5 ? 1 : 2) << t;
        EXPECT_LE(num(row[6]), 5) << t;  // bonus steps are fields 9 to 13
        EXPECT_GE(num(row[2]), 1) << t;
        EXPECT_LE(num(row[2]), t < 5 ? 10 : 5) << t;  // a fan has at most five arrows
        for (size_t f = 9; f < 14; ++f) {
            std::vector<int> pair;
            iniHelper::split(row[f], "-", pair);
            if (row[f].empty()) continue;
            EXPECT_LT(pair[0], 5) << t << " field " << f;
            EXPECT_GT(pair[1], 0) << t << " field " << f;
        }
        if (t != 4 && t != 9) {
            EXPECT_GT(num(row[7]), 0) << "tower " << t << " can be unlocked early";
        }
    }
    // The burn divides the fire damage by its tick count.
    for (size_t r = 1; r <= 3; ++r) EXPECT_GT(num(d->magicTable[r][4]), 0) << r;
    for (size_t r = 1; r <= 9; ++r) {
        EXPECT_GT(num(d->magicTable[r][11]), 0) << r;
        EXPECT_GT(num(d->magicTable[r][12]), 0) << r;
        // Every spell can be cast from the smallest mana pool.
        EXPECT_LE(num(d->magicTable[r][11]), num(d->magicTable[0][2])) << r;
    }
    ASSERT_EQ(d->heroTable.size(), 6u);
    for (size_t h = 1; h < 5; ++h) EXPECT_GT(num(d->heroTable[h][12]), 0) << h;
    ASSERT_GE(d->signInTable.size(), 8u);
    for (size_t r = 0; r < 8; ++r) {
        int id = num(d->signInTable[r][2]);
        EXPECT_TRUE(id == 1000 || id == 1001 || id == 1002 || (id >= 400 && id < 405)) << r;
        EXPECT_GT(num(d->signInTable[r][3]), 0) << r;
    }
}

// The first stages are easy and each stage asks a little more: with the
// default record the first stage's monsters fall in a few shots and the walls
// outlast them, and monster hit points rise with the stage.
TEST_F(ShippedConfig, FirstStagesAreEasyAndStagesGrowHarder)
{
    Data* d = loadShipped();
    float shot = num(d->attributeTable[0][2]);  // attribute level 1
    int walls = num(d->castleTable[0][2]);
    // Stage 1 sends about 70 monsters of kinds 0 to 2 in 60 s (its script
    // and the random fill). The first tower fires once a second at attack
    // speed 0 and its bolt hits two monsters: it must kill half again as fast.
    int hits = num(d->towerTable[0][2]);
    for (size_t kind = 0; kind < 3; ++kind) {
        const ConfigRow& m = d->monsterTable[kind];
        int shotsToKill = (num(m[6]) + static_cast<int>(shot) - 1) / static_cast<int>(shot);
        EXPECT_LE(shotsToKill, 3) << "kind " << kind << " at stage 1";
        if (kind == 0) {
            EXPECT_GE(static_cast<float>(hits) / shotsToKill, 1.5f * 70 / 60);
        }
        // One monster at the walls for the whole battle leaves them standing.
        EXPECT_LT(num(m[5]) / std::max(1.0f, real(m[3])) * 60, walls) << kind;
    }
    for (size_t kind = 0; kind < 7; ++kind) EXPECT_GT(num(d->monsterTable[kind][7]), 0) << kind;
    // Hit points grow faster than a player who buys one damage level every
    // second stage, but slower than one who buys a level every stage.
    const ConfigRow& goblin = d->monsterTable[0];
    float step = num(d->attributeTable[0][3]);
    for (int stage : {5, 10, 20}) {
        float hp = num(goblin[6]) + num(goblin[7]) * (stage - 1);
        EXPECT_GT(hp / (shot + step * (stage / 2)), num(goblin[6]) / shot) << stage;
        EXPECT_LT(hp / (shot + step * stage), 3) << stage;
    }
    // The reward of the first victory (325 coins) and the starting coins
    // buy the first upgrades.
    EXPECT_LE(num(d->attributeTable[0][4]), 2500 + 325);
    EXPECT_LE(num(d->towerTable[0][3]), 2500);
}
