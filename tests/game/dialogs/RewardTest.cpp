// The reward vocabulary: chest rows, the pool, amounts and the bag rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/LabelBMFont.h"
#include "game/dialogs/Reward.h"
#include "tests/game/dialogs/DialogFixture.h"
#include "tests/support/Harness.h"

namespace {

// Checks the functions behind chest rewards one at a time: where chests stand, which ids the pool
// holds, what a chest draws, how much it pays, which bag slot takes it and how its picture is
// built. The draw tests share the process-wide lrand48() generator, so each one seeds it with
// srand48() first, which makes its outcome repeatable and independent of test order. The bag tests
// work on plain vectors of {id, count} pairs, and only the picture test sets up a stage.
struct RowCase {
    int count;
    std::vector<kf::Vec2> expected;  // relative to the window centre x
};

TEST(DrawRows, ChestsStandCentredInRowsOfFive)
{
    const float w = 800;
    // A first row of n chests starts at -70 * (n - 1) / 2, so four run from -105 to 105. Seven
    // fill the first row and put the other two at -140 and -70, because the second row starts at
    // the left edge of a full row instead of being centred.
    const std::vector<RowCase> cases = {
        {1, {{0, 118}}},
        {3, {{-70, 118}, {0, 118}, {70, 118}}},
        {4, {{-105, 118}, {-35, 118}, {35, 118}, {105, 118}}},
        {5, {{-140, 118}, {-70, 118}, {0, 118}, {70, 118}, {140, 118}}},
        {7, {{-140, 118}, {-70, 118}, {0, 118}, {70, 118}, {140, 118}, {-140, 48}, {-70, 48}}},
        {10,
         {{-140, 118},
          {-70, 118},
          {0, 118},
          {70, 118},
          {140, 118},
          {-140, 48},
          {-70, 48},
          {0, 48},
          {70, 48},
          {140, 48}}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < c.count; ++i) {
            kf::Vec2 p = drawChestPosition(i, c.count, w);
            EXPECT_FLOAT_EQ(p.x, w / 2 + c.expected[static_cast<size_t>(i)].x)
                << c.count << " chests, chest " << i;
            EXPECT_FLOAT_EQ(p.y, c.expected[static_cast<size_t>(i)].y) << c.count << " chests, chest " << i;
        }
    }
}

TEST(DrawPool, SixHeroRowsGiveTwentyEightEntriesWithCoinsOnce)
{
    std::vector<int> pool = makeDrawPool(6);
    ASSERT_EQ(pool.size(), 28u);
    // The ids come in ascending blocks: 5 + 10 + 5 + one card per hero row + 2 currencies, so 6
    // rows give 28 and 0 rows give 22. The order matters too, since a plain chest picks by index.
    std::vector<int> expected = {0, 1, 2, 3, 4};
    for (int i = 100; i <= 109; ++i) expected.push_back(i);
    for (int i = 200; i <= 204; ++i) expected.push_back(i);
    for (int i = 400; i <= 405; ++i) expected.push_back(i);
    expected.push_back(1000);
    expected.push_back(1001);
    EXPECT_EQ(pool, expected);
    EXPECT_EQ(std::count(pool.begin(), pool.end(), kRewardCoins), 1);
    EXPECT_EQ(makeDrawPool(0).size(), 22u);
}

TEST(DrawReward, HeroChestAlwaysGivesACardOfAnExistingHero)
{
    const std::vector<int> pool = makeDrawPool(6);
    srand48(12345);
    for (int i = 0; i < 2000; ++i) {
        int id = drawChestReward(pool, true, 6);
        EXPECT_GE(id, 400);
        EXPECT_LE(id, 405);
    }
}

TEST(DrawReward, PlainChestTakesThePoolEntryOfOneDraw)
{
    const std::vector<int> pool = makeDrawPool(6);
    srand48(777);
    // The raw values are recorded first and the generator is then set back to the same seed, so
    // draw i must consume exactly raw[i]. A second lrand48() call inside a draw would shift the
    // rest of the sequence.
    std::vector<long> raw;
    for (int i = 0; i < 50; ++i) raw.push_back(lrand48());
    srand48(777);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(drawChestReward(pool, false, 6), pool[static_cast<size_t>(raw[i] % 28)]);
}

TEST(DrawReward, AmountsStayInTheirRangesAndReachBothEnds)
{
    srand48(4242);
    int coinMin = 1 << 30, coinMax = 0, crystalMin = 1 << 30, crystalMax = 0;
    // Coins have 4001 possible amounts and crystals 49, so 200000 rounds give an even draw
    // practically no chance of leaving an end untouched.
    for (int i = 0; i < 200000; ++i) {
        int c = drawRewardAmount(kRewardCoins);
        coinMin = std::min(coinMin, c);
        coinMax = std::max(coinMax, c);
        int k = drawRewardAmount(kRewardCrystals);
        crystalMin = std::min(crystalMin, k);
        crystalMax = std::max(crystalMax, k);
    }
    EXPECT_EQ(coinMin, 1000);
    EXPECT_EQ(coinMax, 5000);
    EXPECT_EQ(crystalMin, 2);
    EXPECT_EQ(crystalMax, 50);
    // Items are one piece and take no draw.
    srand48(1);
    // The first value after seeding must still be the next one after the call for item 403; a
    // hidden draw would have used it up.
    long next = lrand48();
    srand48(1);
    EXPECT_EQ(drawRewardAmount(403), 1);
    EXPECT_EQ(lrand48(), next);
}

std::vector<std::vector<int>> emptyBag()
{
    return std::vector<std::vector<int>>(42, {-1, 0});
}

TEST(BagRule, FirstEmptyOrMatchingSlotInSlotOrder)
{
    // Slot 3 empty, slot 7 holds the item: the item goes to slot 3 as new.
    auto bag = emptyBag();
    // Fills the slots with ids 10 to 51, none of them 105, so only slots 3 and 7 can take the
    // item. The search stops at the first slot that fits, even if that leaves the item in two
    // slots instead of joining the older stack.
    for (int i = 0; i < 42; ++i) bag[static_cast<size_t>(i)] = {10 + i, 2};
    bag[3] = {-1, 0};
    bag[7] = {105, 4};
    ASSERT_TRUE(putIntoBag(bag, 105));
    EXPECT_EQ(bag[3], (std::vector<int>{105, 1}));
    EXPECT_EQ(bag[7], (std::vector<int>{105, 4}));

    // A match before the first empty slot counts up.
    bag = emptyBag();
    bag[0] = {2, 1};
    bag[1] = {402, 3};
    ASSERT_TRUE(putIntoBag(bag, 402));
    EXPECT_EQ(bag[1], (std::vector<int>{402, 4}));
    EXPECT_EQ(bag[2], (std::vector<int>{-1, 0}));
}

TEST(BagRule, FullBagKeepsItsContentAndLosesTheItem)
{
    auto bag = emptyBag();
    for (int i = 0; i < 42; ++i) bag[static_cast<size_t>(i)] = {i, i + 1};
    const auto before = bag;
    EXPECT_FALSE(putIntoBag(bag, 200));
    EXPECT_EQ(bag, before);
    // Malformed slots are skipped, never read past their end.
    std::vector<std::vector<int>> odd = {{}, {5}, {-1, 0}};
    // Slot 1 has the right id but no count to raise, so the item lands as new in slot 2.
    ASSERT_TRUE(putIntoBag(odd, 5));
    EXPECT_EQ(odd[2], (std::vector<int>{5, 1}));
}

}  // namespace

namespace {

kf::Node* childAtZ(kf::Node* parent, int z)
{
    for (auto& c : parent->getChildren())
        if (c->getZOrder() == z) return c.get();
    return nullptr;
}

// The reward picture by kind: the amount in "num1.fnt" for coins and
// crystals, the inner picture behind the frame for scrolls, the card picture
// and the soul-stone badge for hero cards.
TEST(RewardPicture, LayoutByKind)
{
    kf::test::Stage stage;
    struct Case {
        int id, amount;
        const char* frame;
        const char* inner;
        float innerX, innerY, innerScale;
    };
    // The number in an inner picture's name is the id's offset in its block plus one: 3 gives
    // attribute4, 105 gives magic6 and 404 gives heroS5. The currency rows leave the loop body
    // before their inner columns are read.
    for (const Case& c : std::vector<Case>{{1000, 4321, "coin2.png", "", 0, 8, 0.8f},
                                           {1001, 17, "crystal2.png", "", 0, 8, 0.8f},
                                           {3, 1, "juanzhou.png", "attribute4.png", 35, 40, 0.6f},
                                           {105, 1, "juanzhou.png", "magic6.png", 35, 40, 0.6f},
                                           {202, 1, "juanzhou.png", "castleSkill3.png", 35, 40, 0.6f},
                                           {404, 1, "frame_blu.png", "heroS5.png", 26, 26, 1.0f}}) {
        kf::Ref<kf::Node> picture = makeRewardPicture(c.id, c.amount);
        ASSERT_TRUE(picture);
        EXPECT_EQ(pictureOf(picture.get()), c.frame) << c.id;
        const float w = picture->getContentSize().width;
        if (c.id >= 1000) {
            ASSERT_EQ(picture->getChildrenCount(), 1u) << c.id;
            auto* figure = dynamic_cast<kf::LabelBMFont*>(picture->getChildren()[0].get());
            ASSERT_NE(figure, nullptr) << c.id;
            EXPECT_EQ(figure->getString(), std::to_string(c.amount));
            EXPECT_EQ(figure->getPosition(), kf::Vec2(w / 2, 8));
            EXPECT_FLOAT_EQ(figure->getScale(), 0.8f);
            continue;
        }
        kf::Node* inner = childAtZ(picture.get(), -1);
        ASSERT_NE(inner, nullptr) << c.id;
        EXPECT_EQ(pictureOf(inner), c.inner) << c.id;
        EXPECT_EQ(inner->getPosition(), kf::Vec2(c.innerX, c.innerY)) << c.id;
        EXPECT_FLOAT_EQ(inner->getScale(), c.innerScale) << c.id;
        // Currencies have already left through continue, so the test on 400 separates hero cards
        // from scrolls, which must have no child at z-order 0.
        kf::Node* badge = childAtZ(picture.get(), 0);
        if (c.id >= 400) {
            ASSERT_NE(badge, nullptr);
            EXPECT_EQ(pictureOf(badge), "soulstone_ico.png");
            EXPECT_EQ(badge->getPosition(), kf::Vec2(13, 39));
            EXPECT_FLOAT_EQ(badge->getScale(), 0.4f);
        } else {
            EXPECT_EQ(badge, nullptr) << c.id;
        }
    }
}

}  // namespace
