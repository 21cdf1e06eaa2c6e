// The configuration reader, its status and the safe reads of missing fields.
#include "tests/game/state/StateFixture.h"

class Config : public StateFixture {};

TEST_F(Config, SectionsFillTheirMembersInTheirShapes)
{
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
    EXPECT_EQ(d->monsterTable[1], (ConfigRow{"b", "3", ""}));
    ASSERT_EQ(d->attributeTable.size(), 3u);
    EXPECT_EQ(d->attributeTable[1], (ConfigRow{""}));
    EXPECT_EQ(d->upgradeTexts, (ConfigRow{"t0", "t1", "t2"}));
    ASSERT_EQ(d->shopTable.size(), 3u);
    EXPECT_EQ(d->shopTable[1].size(), 2u);
    EXPECT_EQ(d->shopTable[1][0], (ConfigRow{"p1g0", "1", "2"}));
    EXPECT_EQ(d->shopTable[1][1], (ConfigRow{"p1g1", "3"}));
    EXPECT_EQ(d->messages[1], "m1");
    EXPECT_EQ(d->aboutTexts.size(), 6u);
    EXPECT_TRUE(iniHelper::getInstance()->configStatus().usable);
    EXPECT_TRUE(logged("init global Data111111"));
}

TEST_F(Config, CommentsAndLineBreaksChangeNothing)
{
    std::vector<std::string> s(19);
    s[0] = "m,1,2|n,3,4";
    s[9] = "hello world,bye";
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].empty()) s[i] = "e" + std::to_string(i) + ",x";
    std::string plain = configText(s);
    writeConfig(plain);
    Data* d = load();
    ConfigTable monsters = d->monsterTable;
    ConfigRow messages = d->messages;
    ConfigRow last = d->aboutTexts;

    Data::resetForTests();
    iniHelper::resetForTests();
    std::string commented = "\xEF\xBB\xBF#header: nineteen sections\r\n;";
    for (size_t i = 0; i < 19; ++i) {
        const std::string& body = s[i];
        commented += "#section " + std::to_string(i) + ";\n" + body.substr(0, 1) + "\r\n" + body.substr(1) + ";\n";
    }
    writeConfig(commented);
    d = load();
    EXPECT_EQ(d->monsterTable, monsters);
    EXPECT_EQ(d->messages, messages);
    EXPECT_EQ(d->aboutTexts, last);
}

TEST_F(Config, MissingOrShortFileIsNotUsable)
{
    Data* d = load();  // no file
    const ConfigStatus& st = iniHelper::getInstance()->configStatus();
    EXPECT_FALSE(st.usable);
    EXPECT_EQ(st.problem, "the file is missing or empty");
    EXPECT_NE(st.file.find("globalconfig.qel"), std::string::npos);
    EXPECT_TRUE(logged("wo  kao haishi  mei you wenjian "));
    EXPECT_TRUE(d->monsterTable.empty());

    Data::resetForTests();
    iniHelper::resetForTests();
    writeConfig("a,1;b,2;c;#comment;d;");
    load();
    EXPECT_FALSE(iniHelper::getInstance()->configStatus().usable);
    EXPECT_EQ(iniHelper::getInstance()->configStatus().problem, "the file has 5 sections and the game needs 19");
    EXPECT_EQ(Data::getInstance()->monsterTable[0][0], "a");
}

TEST_F(Config, MissingFieldsReadEmptyAndAreLoggedOnce)
{
    std::vector<std::string> s(19);
    s[0] = "m,1,2";
    writeConfig(configText(s));
    Data* d = load();
    logLines_.clear();
    EXPECT_EQ(d->monsterTable[0][7], "");
    EXPECT_EQ(iniHelper::string2int(d->monsterTable[0][7]), 0);
    EXPECT_EQ(d->monsterTable[0][7], "");
    EXPECT_EQ(d->monsterTable[5][1], "");
    EXPECT_EQ(d->monsterTable[static_cast<size_t>(-1)].size(), 0u);
    EXPECT_EQ(d->messages[38], "");
    EXPECT_EQ(d->shopTable[2][3][1], "");
    EXPECT_EQ(std::count_if(logLines_.begin(), logLines_.end(),
                            [](const std::string& l) { return l.find("monsterTable row 0") != std::string::npos; }),
              1);
    EXPECT_TRUE(logged("configuration has no entry 38 in messages"));
    EXPECT_TRUE(logged("configuration has no entry 5 in monsterTable"));
}
