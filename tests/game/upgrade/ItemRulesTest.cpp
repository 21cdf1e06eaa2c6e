// The rules behind the items, on their own: what a bag id is, how a slot is
// emptied, prerequisite lists, and the value texts.
#include <gtest/gtest.h>

#include "game/upgrade/ItemRules.h"
#include "tests/game/state/StateFixture.h"

namespace {

using namespace itemrules;

// Replaces the loaded tables with small made-up ones, 5 attributes, 10 spells, 5 castle rows and 6
// heroes, so the expected ids and values don't depend on the shipped configuration. The base SetUp
// has to run before load().
class ItemRules : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        data = load();
        data->attributeTable.clear();
        // Column 2 is the value at level 1 and column 3 the gain per further level, here 2 and
        // 1.5.
        for (int r = 0; r < 5; ++r)
            data->attributeTable.push_back(ConfigRow{std::to_string(r), "A" + std::to_string(r), "2", "1.5",
                                                     "10", "5", "3", "", "d", "u"});
        data->magicTable.assign(10, ConfigRow{"0", "S"});
        data->castleTable.assign(5, ConfigRow{"0", "C", "2", "1.5"});
        data->heroTable.assign(6, ConfigRow{"0", "H"});
    }
    Data* data = nullptr;
};

TEST_F(ItemRules, BagIdsPastTheirKindsTableHaveNoUse)
{
    struct Case {
        int id;
        int tab, row;
    };
    // The hundreds give the kind and the rest the row: 109 is spell 9, the last of 10, and 110 is
    // already past the table. Ids from 300 to 399, from 500 up and below 0 belong to no kind.
    const Case cases[] = {{0, kAttributes, 0}, {4, kAttributes, 4}, {5, -1, -1},   {7, -1, -1},
                          {109, kSpells, 9},   {110, -1, -1},       {150, -1, -1}, {204, kCastle, 4},
                          {205, -1, -1},       {300, -1, -1},       {350, -1, -1}, {400, kHeroes, 0},
                          {405, kHeroes, 5},   {406, -1, -1},       {499, -1, -1}, {500, -1, -1},
                          {1000, -1, -1},      {-1, -1, -1}};
    for (const Case& c : cases) {
        BagItem b = bagItem(*data, c.id);
        EXPECT_EQ(b.tab, c.tab) << c.id;
        EXPECT_EQ(b.row, c.row) << c.id;
    }
    // A hero row without a level (a short heroLevels) has no use either.
    data->heroLevels.resize(3);
    // Three levels remain, for heroes 0 to 2, so row 3 is refused although the table still has it.
    EXPECT_EQ(bagItem(*data, 403).tab, -1);
    EXPECT_EQ(level(*data, kHeroes, 4), -1);
}

TEST_F(ItemRules, TakingTheLastItemOfASlotMovesTheRestForward)
{
    std::vector<std::vector<int>> bag = {{1, 2}, {2, 1}, {3, 4}, {-1, 0}};
    // A refused call must leave the bag untouched; the comparison after the first successful take
    // would show any change.
    EXPECT_FALSE(takeFromSlot(bag, 0, 3)) << "more than the slot holds";
    EXPECT_FALSE(takeFromSlot(bag, 3, 1)) << "an empty slot";
    EXPECT_FALSE(takeFromSlot(bag, 4, 1));
    EXPECT_FALSE(takeFromSlot(bag, -1, 1));
    EXPECT_FALSE(takeFromSlot(bag, 0, 0));
    EXPECT_TRUE(takeFromSlot(bag, 0, 1));
    EXPECT_EQ(bag, (std::vector<std::vector<int>>{{1, 1}, {2, 1}, {3, 4}, {-1, 0}}));
    EXPECT_TRUE(takeFromSlot(bag, 1, 1));
    EXPECT_EQ(bag, (std::vector<std::vector<int>>{{1, 1}, {3, 4}, {-1, 0}, {-1, 0}}));
    EXPECT_TRUE(takeFromSlot(bag, 1, 4));
    // The bag keeps its four slots: each one removed is made up for by an empty {-1, 0} at the
    // end.
    EXPECT_EQ(bag, (std::vector<std::vector<int>>{{1, 1}, {-1, 0}, {-1, 0}, {-1, 0}}));
}

TEST_F(ItemRules, CardsCountFromTheFirstSlotHoldingThem)
{
    data->bag = {{0, 1}, {402, 3}, {402, 9}, {-1, 0}};
    EXPECT_EQ(cardSlot(*data, 2), 1);
    // The answer is 3, not 3 + 9 = 12.
    EXPECT_EQ(cardCount(*data, 2), 3);
    EXPECT_EQ(cardSlot(*data, 1), -1);
    EXPECT_EQ(cardCount(*data, 1), 0);
}

TEST_F(ItemRules, PrerequisitesAreRowLevelPairs)
{
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(parsePairs(""), P{});
    EXPECT_EQ(parsePairs("0-2"), (P{{0, 2}}));
    EXPECT_EQ(parsePairs("0-4@1-2"), (P{{0, 4}, {1, 2}}));
    // A part that isn't a full pair is dropped, and the good pairs around it are kept.
    EXPECT_EQ(parsePairs("0-4@junk@1"), (P{{0, 4}}));
}

TEST_F(ItemRules, ValuesAreShownAsTheBattleReadsThem)
{
    // Level 0 shows 0, not the level 1 value. From there level 2 gives 2 + 1.5 = 3.5 and level 3
    // gives 2 + 2 x 1.5 = 5, with a percent sign for attribute 2.
    EXPECT_EQ(valueText(*data, kAttributes, 0, 0), "0");
    EXPECT_EQ(valueText(*data, kAttributes, 0, 1), "2");
    EXPECT_EQ(valueText(*data, kAttributes, 0, 2), "3.5");
    EXPECT_EQ(valueText(*data, kAttributes, 2, 3), "5%");
    EXPECT_EQ(valueText(*data, kCastle, 4, 3), "5");
    EXPECT_EQ(valueText(*data, kAttributes, 9, 1), "") << "no such row";
    EXPECT_EQ(numberText(2.25), "2.25");
    EXPECT_EQ(numberText(-3), "-3");
}

}  // namespace
