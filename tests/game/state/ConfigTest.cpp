// The configuration reader, its status and the safe reads of missing fields.
#include <algorithm>
#include <sstream>

#include "game/state/ConfigCheck.h"
#include "tests/game/state/StateFixture.h"

// Writes small configuration files, loads them through Data and checks the tables, status and log
// lines that come out. A text first has to keep within the size bounds, is then split into
// sections, rows and fields, and is judged usable or not by the same rules as the checker, so
// tables can be filled although the status says unusable. Data and iniHelper keep their contents
// between loads, so a test that loads again resets both before it writes the next file.
class Config : public StateFixture {};

TEST_F(Config, SectionsFillTheirMembersInTheirShapes)
{
    // The index is the section's number. Sections left empty still hold their place, so the ones
    // after them do not shift.
    std::vector<std::string> s(19);
    s[0] = "|a,1,2|b,3,|";
    s[1] = "x,y||z";
    s[2] = "t0,t1,t2";
    s[7] = "p0g0@1|p1g0@1@2,p1g1@3|";
    s[9] = "m0,m1";
    s[18] = "a0,a1,a2,a3,a4,a5";
    writeConfig(configText(s));
    Data* d = load();
    // Section 0 skips empty rows; other tables keep them as one empty field.
    ASSERT_EQ(d->monsterTable.size(), 2u);
    // "b,3," ends with a separator, so an empty third field follows the 3.
    EXPECT_EQ(d->monsterTable[1], (ConfigRow{"b", "3", ""}));
    ASSERT_EQ(d->attributeTable.size(), 3u);
    EXPECT_EQ(d->attributeTable[1], (ConfigRow{""}));
    EXPECT_EQ(d->upgradeTexts, (ConfigRow{"t0", "t1", "t2"}));
    // The shop text nests three deep: "|" parts the outer entries, "," the rows in them and "@"
    // the fields of a row. The closing "|" adds an empty third entry.
    ASSERT_EQ(d->shopTable.size(), 3u);
    EXPECT_EQ(d->shopTable[1].size(), 2u);
    EXPECT_EQ(d->shopTable[1][0], (ConfigRow{"p1g0", "1", "2"}));
    EXPECT_EQ(d->shopTable[1][1], (ConfigRow{"p1g1", "3"}));
    EXPECT_EQ(d->messages[1], "m1");
    EXPECT_EQ(d->aboutTexts.size(), 6u);
    EXPECT_TRUE(logged("init global Data111111"));
}

TEST_F(Config, CommentsAndLineBreaksChangeNothing)
{
    std::vector<std::string> s(19);
    s[0] = "m,1,2|n,3,4";
    s[9] = "hello world,bye";
    // Every section needs at least one character, because the commented copy below takes
    // substr(1), which throws on an empty string.
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].empty()) s[i] = "e" + std::to_string(i) + ",x";
    std::string plain = configText(s);
    writeConfig(plain);
    Data* d = load();
    // The tables are copied out because Data is reset before the second load.
    ConfigTable monsters = d->monsterTable;
    ConfigRow messages = d->messages;
    ConfigRow last = d->aboutTexts;

    Data::resetForTests();
    iniHelper::resetForTests();
    std::string commented = "\xEF\xBB\xBF#header: nineteen sections\r\n;";
    for (size_t i = 0; i < 19; ++i) {
        const std::string& body = s[i];
        // The line break after the first character falls inside a field, so "hello world" is cut
        // after its h and has to come back whole. The comment takes up a section's place and must
        // be dropped without renumbering the sections behind it.
        commented +=
            "#section " + std::to_string(i) + ";\n" + body.substr(0, 1) + "\r\n" + body.substr(1) + ";\n";
    }
    writeConfig(commented);
    d = load();
    EXPECT_EQ(d->monsterTable, monsters);
    EXPECT_EQ(d->messages, messages);
    EXPECT_EQ(d->aboutTexts, last);
}

// Usable means what "--check-config" accepts: nineteen sections are not
// enough when the rows the game reads are missing.
TEST_F(Config, UsableOnlyWhenTheCheckerAcceptsIt)
{
    Data* d = load();  // no file
    const ConfigStatus& st = iniHelper::getInstance()->configStatus();
    EXPECT_FALSE(st.usable);
    EXPECT_EQ(st.problem, "the file is missing, empty or too large");
    EXPECT_NE(st.file.find("globalconfig.qel"), std::string::npos);
    EXPECT_TRUE(logged("wo  kao haishi  mei you wenjian "));
    EXPECT_TRUE(d->monsterTable.empty());

    struct Case {
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"a,1;b,2;c;#comment;d;", "has 5 sections, the game needs 19"},
        {configText({"m,1,2"}), "section 0 (monsterTable) has 1 rows, the game reads 9"},
    };
    for (const auto& c : cases) {
        Data::resetForTests();
        iniHelper::resetForTests();
        writeConfig(c.text);
        load();
        const ConfigStatus& s = iniHelper::getInstance()->configStatus();
        EXPECT_FALSE(s.usable) << c.text;
        // Unusable does not mean unread: in both cases the first section has been split into its
        // single row.
        EXPECT_EQ(Data::getInstance()->monsterTable.size(), 1u) << c.text;
        // The status names the checker's first problem; the checker has them all.
        std::vector<std::string> checker = configProblems(c.text, iniHelper::configFileName());
        // checker[0] is read next, so an empty list has to end the test here.
        ASSERT_FALSE(checker.empty());
        EXPECT_EQ(s.problem, checker[0]);
        EXPECT_TRUE(std::any_of(checker.begin(), checker.end(), [&](const std::string& p) {
            return p.find(c.problem) != std::string::npos;
        })) << c.problem;
    }
}

// Files past the bounds are refused before anything is split: no tables,
// and the bound named.
TEST_F(Config, FilesPastTheirBoundsAreNotSplit)
{
    struct Case {
        std::string text;
        const char* problem;
    };
    // The "a" and 1000 times ",x" make 1001 fields, one past the limit; the tall section reaches
    // 10001 rows in the same way.
    std::string wideRow = "a";
    for (int i = 0; i < 1000; ++i) wideRow += ",x";
    std::string tallSection = "a";
    for (int i = 0; i < 10000; ++i) tallSection += "|x";
    // Each section within its bound, the whole file not.
    std::string manyRows;
    // 5000 separators make 5001 empty rows, within a section's 10000, but 200 * 5001 = 1000200
    // rows go past the limit of 1000000 for the whole file.
    for (int i = 0; i < 200; ++i) manyRows += std::string(5000, '|') + ";";
    const Case cases[] = {
        {std::string(2000000, ';'), "the file has more than 1000 sections"},
        {configText({wideRow}), "section 0 (counting comments) row 0 has more than 1000 fields"},
        {configText({"m", tallSection}), "section 1 (counting comments) has more than 10000 rows"},
        {manyRows, "the file has more than 1000000 sections, rows and fields"},
    };
    for (const auto& c : cases) {
        Data::resetForTests();
        iniHelper::resetForTests();
        writeConfig(c.text);
        Data* d = load();
        const ConfigStatus& st = iniHelper::getInstance()->configStatus();
        EXPECT_FALSE(st.usable);
        EXPECT_EQ(st.problem, c.problem);
        EXPECT_TRUE(d->monsterTable.empty()) << c.problem;
        EXPECT_TRUE(d->attributeTable.empty()) << c.problem;
        std::ostringstream out;
        // The exact output shows that the bound is the only problem printed: a refused text gets
        // no further checks of its rows.
        EXPECT_EQ(checkConfigText(c.text, "f.qel", out), 1);
        EXPECT_EQ(out.str(), std::string("f.qel: ") + c.problem + "\n");
    }

    // Larger than 16 MiB: not even read.
    Data::resetForTests();
    iniHelper::resetForTests();
    // 16u << 20 is 16777216, so this is the smallest size that is refused.
    writeConfig(std::string((16u << 20) + 1, 'x'));
    logLines_.clear();
    load();
    EXPECT_FALSE(iniHelper::getInstance()->configStatus().usable);
    EXPECT_TRUE(logged("has more than 16777216 bytes: not read"));
    std::ostringstream out;
    // This entry takes a path and not a text, so the size bound has to hold on its way of reading
    // the file too.
    EXPECT_EQ(runConfigCheck(dir_ + "/globalconfig.qel", out), 1);
    EXPECT_NE(out.str().find("the file has more than 16777216 bytes"), std::string::npos);
}

TEST_F(Config, MissingFieldsReadEmptyAndAreLoggedOnce)
{
    std::vector<std::string> s(19);
    s[0] = "m,1,2";
    writeConfig(configText(s));
    Data* d = load();
    // Emptied after the load, so that the count below sees only messages from the reads that
    // follow.
    logLines_.clear();
    // A read past the end gives an empty field or row. The same field is read three times here,
    // yet only one message may be logged for it.
    EXPECT_EQ(d->monsterTable[0][7], "");
    EXPECT_EQ(iniHelper::string2int(d->monsterTable[0][7]), 0);
    EXPECT_EQ(d->monsterTable[0][7], "");
    EXPECT_EQ(d->monsterTable[5][1], "");
    // This is the largest index there is, which a -1 turns into when it is used as one; the range
    // check has to hold for it as well.
    EXPECT_EQ(d->monsterTable[static_cast<size_t>(-1)].size(), 0u);
    EXPECT_EQ(d->messages[38], "");
    // The empty result can itself be indexed, so a chain of missing levels still ends in an empty
    // string.
    EXPECT_EQ(d->shopTable[2][3][1], "");
    EXPECT_EQ(
        std::count_if(logLines_.begin(), logLines_.end(),
                      [](const std::string& l) { return l.find("monsterTable row 0") != std::string::npos; }),
        1);
    EXPECT_TRUE(logged("configuration has no entry 38 in messages"));
    EXPECT_TRUE(logged("configuration has no entry 5 in monsterTable"));
}
