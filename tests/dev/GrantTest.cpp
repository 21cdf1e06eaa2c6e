// `keepfire --grant`: what the flag's value may say, and how it goes into the
// game state (all of it or, when it cannot, nothing).
#include <climits>

#include "desktop/dev/Grant.h"
#include "tests/game/state/StateFixture.h"

namespace {

using namespace dev;

TEST(GrantTest, ParsesCurrenciesAndItemsInAnyOrder)
{
    // A repeated currency adds up (500 + 5 = 505), while items stay a list in the order given. ID
    // 0 is a real item, not a missing one.
    Grant g;
    std::string error;
    ASSERT_TRUE(parseGrant("item=401:10,coins=500,crystals=7,coins=5,item=0:1", g, error)) << error;
    EXPECT_EQ(g.coins, 505);
    EXPECT_EQ(g.crystals, 7);
    EXPECT_EQ(g.items, (std::vector<std::pair<int, int>>{{401, 10}, {0, 1}}));
}

TEST(GrantTest, RefusesMalformedValuesSayingWhy)
{
    // `says` is only a fragment of the expected message, so the wording around it may change
    // without breaking the table.
    struct Case {
        const char* value;
        const char* says;
    };
    // 2147483648 is one more than a 32-bit int holds. A trailing or doubled comma leaves an empty
    // entry, which is refused like any other entry without KEY=VALUE.
    const Case cases[] = {
        {"", "nothing to grant"},
        {"coins", "KEY=VALUE"},
        {"coins=", "KEY=VALUE"},
        {"coins=12a", "whole number"},
        {"coins=-5", "whole number"},
        {"coins=+5", "whole number"},
        {"coins=2147483648", "whole number"},
        {"crystals=1.5", "whole number"},
        {"item=5", "item=ID:COUNT"},
        {"item=5:0", "item=ID:COUNT"},
        {"item=1000:1", "item=ID:COUNT"},
        {"item=-1:1", "item=ID:COUNT"},
        {"item=:3", "item=ID:COUNT"},
        {"gems=3", "unknown key 'gems'"},
        {"coins=5,", "KEY=VALUE"},
        {"coins=5,,item=1:1", "KEY=VALUE"},
    };
    for (const Case& c : cases) {
        Grant g;
        std::string error;
        EXPECT_FALSE(parseGrant(c.value, g, error)) << c.value;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.value << ": " << error;
    }
}

class GrantApply : public StateFixture {};

TEST_F(GrantApply, AddsToTheSaveByTheBagRule)
{
    Data* data = load();
    // A slot is {item ID, count} and {-1, 0} is an empty one; slot 0 already holds two of item
    // 401.
    data->bag.assign(42, {-1, 0});
    data->bag[0] = {401, 2};
    Grant g;
    std::string error;
    ASSERT_TRUE(parseGrant("coins=100,crystals=3,item=401:10,item=0:2", g, error));
    ASSERT_TRUE(applyGrant(g, *data, error)) << error;
    EXPECT_EQ(data->coins, 2600);
    EXPECT_EQ(data->crystals, 13);
    // Item 401 joins its existing stack, 2 + 10 = 12, and item 0 takes the first empty slot.
    EXPECT_EQ(data->bag[0], (std::vector<int>{401, 12}));
    EXPECT_EQ(data->bag[1], (std::vector<int>{0, 2}));
}

TEST_F(GrantApply, ChangesNothingWhenItDoesNotFit)
{
    Data* data = load();
    // Only the last slot is free. Item 400 alone would fit there, but then 401 has nowhere to go,
    // so the coins and item 400 must be held back too.
    data->bag.assign(42, {7, 1});
    data->bag[41] = {-1, 0};
    // Comparing the whole record's text catches a change to any saved field, not just to the coins
    // and the bag.
    const std::string before = data->saveRecordText();
    Grant g;
    std::string error;
    ASSERT_TRUE(parseGrant("coins=10,item=400:1,item=401:1", g, error));
    EXPECT_FALSE(applyGrant(g, *data, error));
    EXPECT_NE(error.find("no room for item 401"), std::string::npos) << error;
    EXPECT_EQ(data->saveRecordText(), before);

    data->bag[41] = {-1, 0};
    // Adding 6 to INT_MAX - 5 would go one past the largest int; the grant is refused and the
    // coins are neither wrapped nor clamped.
    data->coins = INT_MAX - 5;
    ASSERT_TRUE(parseGrant("coins=6", g, error));
    EXPECT_FALSE(applyGrant(g, *data, error));
    EXPECT_EQ(data->coins, INT_MAX - 5);
}

}  // namespace
