// The balance report's pieces: the stage range, the targets it checks, its
// CSV and plot, and the default upgrade policy working the real upgrade
// screen.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "desktop/dev/Balance.h"
#include "desktop/dev/BalancePlot.h"
#include "desktop/dev/BalancePolicy.h"
#include "tests/game/upgrade/UpgradeFixture.h"

using namespace itemrules;

namespace {

// Fills in what the target checks look at; a test that needs the seed, the coins or the other
// columns sets them itself.
dev::StageRow row(int campaign, int stage, int tries, double hp, bool won = true)
{
    dev::StageRow r;
    r.campaign = campaign;
    r.stage = stage;
    r.tries = tries;
    r.hpLeft = hp;
    r.won = won;
    return r;
}

// Stages first..last of campaign 1 won at the first try with these hit points.
std::vector<dev::StageRow> curve(int first, const std::vector<double>& hp)
{
    // Stage numbers count up from first: curve(4, {70, 45, 68}) gives stages 4, 5 and 6.
    std::vector<dev::StageRow> rows;
    for (size_t i = 0; i < hp.size(); ++i) rows.push_back(row(1, first + int(i), 1, hp[i]));
    return rows;
}

}  // namespace

TEST(BalanceOptions, StageRanges)
{
    struct Case {
        const char* text;
        bool ok;
        int first, last;
    };
    // A range is one number or two joined by a dash, with nothing after them. 0-3 starts too low,
    // 9-3 runs backwards and 1-1001 ends too high.
    const Case cases[] = {{"1-60", true, 1, 60}, {"7", true, 7, 7},       {"5-5", true, 5, 5},
                          {"0-3", false, 0, 0},  {"9-3", false, 0, 0},    {"1-1001", false, 0, 0},
                          {"1-", false, 0, 0},   {"-4", false, 0, 0},     {"3-4x", false, 0, 0},
                          {"", false, 0, 0},     {"1-60-7", false, 0, 0}, {"x", false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so a refused parse that still wrote to either variable shows up
        // below.
        int first = -1, last = -1;
        EXPECT_EQ(dev::parseStageRange(c.text, first, last), c.ok);
        if (c.ok) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        } else {
            EXPECT_EQ(first, -1) << "a refused range changes nothing";
        }
    }
}

TEST(BalanceTargets, ASmoothCurveWonAtTheFirstTriesMeetsThem)
{
    // Stage 5 at 62 is 18 below stage 4 and 8 below stage 6, which is within the 20 allowed. Stage
    // 4 passes at 80 %, although stage 2 is refused at 80 % in the next test: the stricter demand
    // on opening stages does not reach stage 4.
    EXPECT_TRUE(dev::missedTargets(curve(1, {100, 95, 90, 80, 62, 70, 55, 40}), 1, 1, 8).empty());
}

TEST(BalanceTargets, EachMissIsNamed)
{
    struct Case {
        const char* what;
        std::vector<dev::StageRow> rows;
        int first, last;
        std::string expected;  // a part of the one line expected
    };
    std::vector<dev::StageRow> fourTries = curve(1, {100, 95, 90, 85});
    fourTries[3].tries = 4;
    std::vector<dev::StageRow> lost = curve(1, {100, 95, 90, 0});
    // The row has used all its tries as well, but a lost stage is reported once, as lost, and not
    // a second time for taking more than three tries. As the last stage of the range it has one
    // neighbour, so its 0 % is no dip either.
    lost[3].won = false;
    lost[3].tries = dev::kMaxTries;
    std::vector<dev::StageRow> secondTry = curve(1, {100, 95, 90, 85});
    secondTry[1].tries = 2;
    // Each case breaks one target and keeps the others. In the first, 45 is 25 below 70 and 23
    // below 68. In the fifth, 80 is exactly 20 below 100 and only 10 below 90, so it is no dip. In
    // the last, stages 5 and 6 were played out of 5 to 9, which leaves 7-9.
    const Case cases[] = {
        {"a dip of more than 20 below both neighbours", curve(4, {70, 45, 68}), 4, 6, "stage 5: castle 45 %"},
        {"more than three tries", fourTries, 1, 4, "stage 4: won at try 4"},
        {"a lost stage", lost, 1, 4, "stage 4: lost after 10 tries"},
        {"an opening stage at its second try", secondTry, 1, 4, "stage 2: an opening stage"},
        {"an opening stage at 80 %", curve(1, {100, 80, 90}), 1, 3, "stage 2: an opening stage"},
        {"a campaign that ended early", curve(5, {90, 85}), 5, 9, "campaign 1: stages 7-9 not played"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> missed = dev::missedTargets(c.rows, 1, c.first, c.last);
        // Exactly one line: a second one would mean that a miss is reported twice or that another
        // target was caught up in the case.
        ASSERT_EQ(missed.size(), 1u) << (missed.empty() ? "" : missed[0] + " / " + missed.back());
        EXPECT_NE(missed[0].find(c.expected), std::string::npos) << missed[0];
    }
}

TEST(BalanceTargets, DipsCountOnlyBelowBothNeighboursWithinTheRange)
{
    // 21 below one neighbour only, and a low first and last stage (one
    // neighbour each): smooth enough.
    EXPECT_TRUE(dev::missedTargets(curve(4, {30, 80, 59, 60, 30}), 1, 4, 8).empty());
    // A stage outside the range does not make a neighbour.
    EXPECT_TRUE(dev::missedTargets(curve(4, {90, 40, 90}), 1, 5, 6).empty());
    // Every campaign is checked, and one that played nothing is named.
    std::vector<dev::StageRow> two = curve(4, {70, 60, 50});
    // Campaign 1 falls evenly and misses nothing. In campaign 2, stage 5 at 20 lies 50 below stage
    // 4 and 45 below stage 6.
    two.push_back(row(2, 4, 1, 70));
    two.push_back(row(2, 5, 1, 20));
    two.push_back(row(2, 6, 1, 65));
    // The second argument is the number of campaigns to check. Campaign 3 has no rows at all, so
    // its whole range is named as not played.
    const std::vector<std::string> missed = dev::missedTargets(two, 3, 4, 6);
    ASSERT_EQ(missed.size(), 2u);
    EXPECT_NE(missed[0].find("campaign 2 stage 5"), std::string::npos) << missed[0];
    EXPECT_NE(missed[1].find("campaign 3: stages 4-6 not played"), std::string::npos) << missed[1];
}

TEST(BalanceReport, CsvHasOneLinePerRowUnderItsHeader)
{
    dev::StageRow r = row(2, 17, 3, 41.25);
    r.seed = 9;
    r.seconds = 88.04;
    r.coinsEarned = 1350;
    r.coinsHeld = 220;
    r.crystalsEarned = 4;
    r.crystalsHeld = 12;
    r.upgrades = 0.375;
    r.upgradeCoins = 12345;
    r.upgradeCrystals = 67;
    r.loadout = "T6:1 F2:1 I4:2 L- H0:1";
    r.wallSeconds = 0.5;
    // The second row keeps the defaults, so its empty loadout leaves two commas side by side.
    // Shares are written as percentages (0.375 becomes 37.5) and seconds and hit points with one
    // decimal: 88.04 becomes 88.0, and 41.25, an exact tie, becomes 41.2.
    const std::string csv = dev::csvText({r, row(2, 18, 10, 0, false)});
    EXPECT_EQ(csv,
              "campaign,seed,stage,tries,result,seconds,hp_left_pct,coins_earned,coins_held,crystals_earned,"
              "crystals_held,upgrades_pct,upgrade_coins,upgrade_crystals,loadout,wall_seconds\n"
              "2,9,17,3,won,88.0,41.2,1350,220,4,12,37.5,12345,67,T6:1 F2:1 I4:2 L- H0:1,0.50\n"
              "2,0,18,10,lost,0.0,0.0,0,0,0,0,0.0,0,0,,0.00\n");
}

TEST(BalanceTargets, TheLastStageNeedsWhatTheProbesThatLostHeld)
{
    // Probes from 5, 10, 15 and 20 stages before the end: the last two lost.
    const std::vector<dev::NeedProbe> probes = {
        {55, 0.86, 60, true}, {50, 0.74, 60, true}, {45, 0.61, 58, false}, {40, 0.52, 49, false}};
    // The probes that lost held 0.61 and 0.52, and the larger of the two is the answer; the shares
    // of the probes that won do not count.
    EXPECT_DOUBLE_EQ(dev::neededShare(probes), 0.61);
    EXPECT_DOUBLE_EQ(dev::neededShare({{55, 0.9, 60, true}}), 0) << "every probe won: it needs none of them";
    EXPECT_DOUBLE_EQ(dev::neededShare({}), 0);
}

TEST(BalanceReport, PlotIsAPngOfTheAskedSize)
{
    const std::string path = testing::TempDir() + "balance-plot.png";
    // A picture left by an earlier run would otherwise pass the checks even if nothing were
    // written now.
    std::remove(path.c_str());
    dev::PlotSetup setup;
    setup.title = "test";
    setup.firstStage = 1;
    setup.lastStage = 12;
    setup.width = 640;
    setup.height = 320;
    std::vector<dev::StageRow> rows = curve(1, {100, 98, 95, 90, 85, 80, 78, 70, 66, 60, 55, 50});
    // The rows also hold a stage that took four tries and a second campaign with a single point,
    // so the plot has to cope with both.
    rows[5].tries = 4;
    rows.push_back(row(2, 3, 2, 70));
    ASSERT_TRUE(dev::writeBalancePlot(rows, setup, path));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size fields end at byte 24: 8 bytes of signature, 4 of chunk length, 4 of chunk type,
    // then 4 each for width and height. Checking the length first keeps the reads below inside the
    // string.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    auto be32 = [&](size_t at) {
        // PNG stores its numbers with the high byte first. Going through uint8_t keeps a byte of
        // 0x80 or more from turning negative where char is signed: 640 is stored as 00 00 02 80,
        // which is 2 * 256 + 128.
        return (unsigned(uint8_t(bytes[at])) << 24) | (unsigned(uint8_t(bytes[at + 1])) << 16) |
               (unsigned(uint8_t(bytes[at + 2])) << 8) | unsigned(uint8_t(bytes[at + 3]));
    };
    EXPECT_EQ(be32(16), 640u);
    EXPECT_EQ(be32(20), 320u);
    // The folders of this path do not exist, and the failure comes back as false.
    EXPECT_FALSE(dev::writeBalancePlot(rows, setup, testing::TempDir() + "no/such/dir/plot.png"));
}

// ---- The default policy on the upgrade screen -------------------------------------

class BalancePolicyTest : public UpgradeTest {
protected:
    // Steps the policy until it has nothing more to do (at most `limit`
    // steps, a frame between two as the player waits); the steps taken.
    int runPolicy(dev::UpgradePolicy& policy, int limit = 200)
    {
        // A visit is announced once, before its first step.
        policy.visitBegins();
        int steps = 0;
        // The limit is tested first, so a policy that never finishes cannot hang the test. The
        // call that returns false is not counted, so the result is the number of steps that did
        // something.
        while (steps < limit && policy.step(*up)) {
            ++steps;
            step();
        }
        return steps;
    }
};

TEST_F(BalancePolicyTest, BuysTheCheapestAffordableUpgradeAndSavesIt)
{
    data->coins = 900;
    data->crystals = 0;
    open();
    // Asked before the policy acts, because a purchase changes both the coins and the prices. A
    // negative tab means there is nothing to buy, so it is ruled out before the tab is used to
    // look up a level.
    const dev::Purchase first = dev::cheapestPurchase(*data);
    ASSERT_GE(first.tab, 0);
    const int before = level(*data, first.tab, first.row);
    // Nothing affordable is cheaper, whatever its tab.
    for (int tab = kAttributes; tab <= kTowers; ++tab)
        for (int r = 0; r < rowCount(*data, tab); ++r) {
            const Item it = item(*data, tab, r);
            if (canRise(it) && affordable(*data, it) && dev::raisesDamageOrDefence(*data, tab, r) &&
                it.currency == Currency::Coins) {
                EXPECT_GE(it.price, first.price) << tab << "/" << r;
            }
        }

    auto policy = dev::makePolicy("default");
    ASSERT_TRUE(policy);
    // The policy is driven by hand here, for one step, so that a single purchase can be measured;
    // runPolicy below then opens a visit of its own.
    policy->visitBegins();
    ASSERT_TRUE(policy->step(*up));
    EXPECT_EQ(level(*data, first.tab, first.row), before + 1);
    EXPECT_EQ(data->coins, 900 - first.price);
    EXPECT_EQ(up->currentTab, first.tab) << "bought on its own tab, as a player does";
    EXPECT_EQ(savedText(), data->saveRecordText()) << "the purchase is saved at once";

    runPolicy(*policy);
    EXPECT_LT(dev::cheapestPurchase(*data).tab, 0) << "it stops when nothing more is affordable";
    // Strictly less: the run has to buy at least one more thing before it stops.
    EXPECT_LT(data->coins, 900 - first.price);
    EXPECT_EQ(savedText(), data->saveRecordText());
}

TEST_F(BalancePolicyTest, UsesScrollsAndCardsAndSellsWhatCannotBeUsed)
{
    data->coins = 0;
    data->crystals = 0;
    const int highestAttribute = item(*data, kAttributes, 1).highest;
    // With this attribute at the top, the scroll with id 1 has nothing left to raise.
    data->attributeLevels[1] = highestAttribute;
    // A scroll of Arrow Power, one of Quick Hands (at its highest level), ten
    // cards of hero 1 (its unlock price) and three of hero 2 (too few).
    setBag({{0, 1}, {1, 1}, {401, heroUnlockCards(*data, 1)}, {402, 3}});
    open();
    const int arrowPower = data->attributeLevels[0];
    auto policy = dev::makePolicy("default");
    runPolicy(*policy);
    EXPECT_EQ(data->attributeLevels[0], arrowPower + 1) << "the scroll is used";
    // The coins started at 0, so the 100 come from the sale alone and are still unspent when the
    // policy stops.
    EXPECT_EQ(data->coins, 100) << "the scroll that cannot be used is sold";
    EXPECT_EQ(level(*data, kHeroes, 1), heroUnlockLevel(*data, 1)) << "the cards unlock their hero";
    EXPECT_EQ(cardCount(*data, 2), 3) << "too few cards are kept";
    // The bag closes up: the cards of hero 2 move to the first slot once the three entries before
    // them are gone, and the next slot is empty.
    EXPECT_EQ(slotId(*data, 0), 402);
    EXPECT_EQ(slotId(*data, 1), -1);
}

TEST_F(BalancePolicyTest, KeepsTheBestLoadoutEquippedThroughTheSelector)
{
    data->coins = 0;
    data->crystals = 0;
    // Tower 1 (one further along the orb chain), Fire Rain besides the
    // fireball, and hero 2 (more damage than hero 0) owned.
    data->towerLevels[1] = 1;
    // Entry 10 + n says whether tower n is unlocked, while entry n is its level, so both are set
    // for tower 1.
    data->towerLevels[11] = 1;
    data->magicLevels[2] = 1;
    data->heroLevels[2] = 1;
    // The slots are tower, fire, frost, lightning and hero, in this order, and -1 is an empty
    // slot.
    data->equipped = {0, 1, -1, -1, 0};
    open();
    EXPECT_EQ(dev::bestLoadoutRow(*data, 0), 1);
    EXPECT_EQ(dev::bestLoadoutRow(*data, 1), 2);
    EXPECT_EQ(dev::bestLoadoutRow(*data, 2), -1) << "no frost spell owned";
    EXPECT_EQ(dev::bestLoadoutRow(*data, 4), 2);
    auto policy = dev::makePolicy("default");
    const int steps = runPolicy(*policy);
    // Three slots change, the tower, the fire spell and the hero, at two steps each: six in all.
    // Frost and lightning stay empty, as no such spell is owned.
    EXPECT_EQ(data->equipped, (std::vector<int>{1, 2, -1, -1, 2}));
    EXPECT_EQ(steps, 6) << "each change is the selector opened, then a choice";
    EXPECT_EQ(up->openSlot, -1);
    EXPECT_EQ(savedField(8), data->equipped);
}

TEST_F(BalancePolicyTest, WhatRaisesDamageOrDefence)
{
    // Tower 5, fire spell 2, no frost spell, lightning spell 7 and hero 0 are equipped; the cases
    // below are judged against these.
    data->equipped = {5, 2, -1, 7, 0};
    // Spell 1 has level 3 and the equipped spell 2 only level 1, yet spell 1 counts as the weaker:
    // the level does not decide which fire spell is better.
    data->magicLevels = {1, 3, 1, 0, 0, 0, 0, 1, 0, 0};
    data->towerLevels[6] = 0;
    data->towerLevels[16] = 1;  // tower 6 unlocked, not bought
    data->towerLevels[1] = 0;
    // As tower 1 is unlocked, its refusal below comes from its chain and not from a lock.
    data->towerLevels[11] = 1;  // tower 1 (the other chain) unlocked too
    struct Case {
        int tab, row;
        bool raises;
        const char* why;
    };
    const Case cases[] = {
        {kAttributes, 4, true, "every attribute"},
        {kCastle, 3, true, "every castle skill"},
        {kSpells, 0, true, "the mana pool"},
        {kSpells, 2, true, "the equipped fire spell"},
        {kSpells, 1, false, "an owned fire spell weaker than the equipped one"},
        {kSpells, 3, true, "an unowned, stronger fire spell"},
        {kSpells, 4, true, "an unowned frost spell for the empty slot"},
        {kSpells, 8, true, "an unowned lightning spell stronger than the equipped one"},
        {kTowers, 5, true, "the equipped tower"},
        {kTowers, 6, true, "the next tower of its chain, unlocked"},
        {kTowers, 7, false, "a tower two steps along"},
        {kTowers, 1, false, "a tower of the other chain"},
        {kHeroes, 0, false, "heroes rise with cards, not here"},
    };
    for (const Case& c : cases) EXPECT_EQ(dev::raisesDamageOrDefence(*data, c.tab, c.row), c.raises) << c.why;
}

TEST_F(BalancePolicyTest, NoneChangesNothing)
{
    // There are coins to spend and a scroll to use, so a policy that wanted to act would find
    // something to do.
    data->coins = 50000;
    setBag({{0, 1}});
    open();
    const std::string before = data->saveRecordText();
    auto policy = dev::makePolicy("none");
    ASSERT_TRUE(policy);
    EXPECT_EQ(runPolicy(*policy), 0);
    EXPECT_EQ(data->saveRecordText(), before);
    // A name that is not known gives an empty pointer.
    EXPECT_FALSE(dev::makePolicy("greedy"));
}

TEST_F(BalancePolicyTest, ShareOfUpgradeLevelsTheirValueAndTheLoadoutText)
{
    open();
    // Arrow Power at level 3 cost its first three levels' prices, one by one.
    const dev::UpgradeValue before = dev::upgradeValue(*data);
    const int arrowPower = data->attributeLevels[0];
    data->attributeLevels[0] = arrowPower + 2;
    const dev::UpgradeValue after = dev::upgradeValue(*data);
    // priceOfLevel takes the level a purchase starts from, so a rise by two costs the price at the
    // old level plus the price at the one after it.
    EXPECT_EQ(after.coins - before.coins, priceOfLevel(*data, kAttributes, 0, arrowPower) +
                                              priceOfLevel(*data, kAttributes, 0, arrowPower + 1));
    EXPECT_EQ(after.crystals, before.crystals);
    data->magicLevels[1] += 1;
    // Spells are paid in crystals. The level has already gone up, so the price is that of the
    // level before.
    EXPECT_EQ(dev::upgradeValue(*data).crystals - before.crystals,
              priceOfLevel(*data, kSpells, 1, data->magicLevels[1] - 1));
    // Both levels go back to where they were, so that the share below is that of a new game.
    data->attributeLevels[0] = arrowPower;
    data->magicLevels[1] -= 1;

    const double fresh = dev::upgradeShare(*data);
    EXPECT_GT(fresh, 0);
    EXPECT_LT(fresh, 0.1);
    for (int tab = kAttributes; tab <= kTowers; ++tab)
        for (int r = 0; r < rowCount(*data, tab); ++r) setLevel(*data, tab, r, item(*data, tab, r).highest);
    EXPECT_DOUBLE_EQ(dev::upgradeShare(*data), 1.0);
    // The slots are set after the levels were raised, so the expected text takes the tower's and
    // the spells' levels from the items. Hero 2 is given its level directly. An empty slot is a
    // letter and a dash, with no level.
    data->equipped = {5, 1, -1, 7, 2};
    data->heroLevels[2] = 3;
    EXPECT_EQ(dev::loadoutText(*data), "T5:" + std::to_string(item(*data, kTowers, 5).level) +
                                           " F1:" + std::to_string(item(*data, kSpells, 1).level) +
                                           " I- L7:" + std::to_string(item(*data, kSpells, 7).level) +
                                           " H2:3");
}
