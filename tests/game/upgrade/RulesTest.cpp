// The upgrade rules as the player meets them: the information bar, red dots,
// buying, the tower chains and their early unlock, the castle-skill rule,
// spells that go straight into a slot, using and selling bag items, and
// refusals that change nothing.
#include <functional>

#include "tests/game/upgrade/UpgradeFixture.h"

namespace {

using kf::Vec2;
using namespace itemrules;

// Shared checks for the tests below. All three helpers read nodes through `up`, so open() must
// have run before they are called.
class Rules : public UpgradeTest {
protected:
    // The value line's four labels in a row, none over another, within the bar.
    void expectValueLineFits()
    {
        // The labels are listed in reading order. Each one's right edge is its x plus its scaled
        // width, and that becomes the least x allowed for the next, with 0.01 of slack for
        // rounding. After the loop x is the right edge of the last label, which is what the bar
        // limit is checked against.
        kf::Label* labels[4] = {up->nowTitle, up->nowValue, up->nextTitle, up->nextValue};
        float x = labels[0]->getPositionX();
        for (kf::Label* l : labels) {
            EXPECT_GE(l->getPositionX() + 0.01f, x);
            x = l->getPositionX() + l->getContentSize().width * l->getScaleX();
        }
        EXPECT_LE(x, upgradelayout::kBarTextRight + 0.5f);
    }
    // The dot is read as a child that exists whether or not it is lit; only its visibility
    // changes. A row built without a dot would crash here rather than return false.
    bool dotShown(int tab, int row) const
    {
        return up->pageItem(tab, row)->getChildByTag(Upgrade::kDotTag)->isVisible();
    }
    bool tabDotShown(int tab) const
    {
        return up->getChildByTag(tab)->getChildByTag(Upgrade::kTabDotTag)->isVisible();
    }
};

TEST_F(Rules, TheBarShowsValuesWithTheirUnitsAndAnAttributeAtLevelZero)
{
    // Rows 0 and 1 stand at level 1 and the rest at 0, so one open screen covers both a normal
    // step (20, then 20 + 6 = 26) and the first purchase, where the next value is the bare base
    // without any per-level gain.
    data->attributeLevels = {1, 1, 0, 0, 0};
    open();
    const ConfigTable& t = data->attributeTable;
    struct Case {
        int row;
        std::string now, next;
    };
    // Row 0 at level 1: base 20, +6 a level; rows 2 (a percentage) and 3 at
    // level 0: "0" and the base as written.
    for (const Case& c : {Case{0, "20", "26"}, Case{2, "0%", t[2][2] + "%"}, Case{3, "0", t[3][2]}}) {
        SCOPED_TRACE(c.row);
        select(kAttributes, c.row);
        EXPECT_EQ(text(up->nameLabel), t[static_cast<size_t>(c.row)][1]);
        EXPECT_EQ(text(up->descLabel), t[static_cast<size_t>(c.row)][8]);
        EXPECT_EQ(text(up->nowTitle), texts(0) + t[static_cast<size_t>(c.row)][9]);
        EXPECT_EQ(text(up->nextTitle), texts(1) + t[static_cast<size_t>(c.row)][9]);
        EXPECT_EQ(text(up->nowValue), c.now);
        EXPECT_EQ(text(up->nextValue), c.next);
        expectValueLineFits();
        // The description has to begin to the right of the name, whose width differs from row to
        // row.
        EXPECT_GT(up->descLabel->getPositionX(),
                  up->nameLabel->getPositionX() +
                      up->nameLabel->getContentSize().width * up->nameLabel->getScaleX());
    }
}

TEST_F(Rules, ThePriceIsInTheItemsCurrencyAndRedWhenShort)
{
    // 349 coins is one short of the price of 350, while 5 crystals is exactly the price of the
    // spell. Together they pin the comparison: having just the price counts as enough and the
    // label stays white.
    data->coins = 349;
    data->crystals = 5;
    open();
    select(kAttributes, 0);  // 200 + 1 x 150 coins
    EXPECT_EQ(text(up->costLabel), "350");
    EXPECT_EQ(pictureOf(up->costIcon), "coin.png");
    EXPECT_EQ(up->costLabel->getColor(), kf::Color3B::red());
    // Being short of money only turns the price red; the button stays, and pressing it gives the
    // refusal message. It is a lock or the highest level that hides it.
    EXPECT_TRUE(up->upButton->isVisible());
    select(kSpells, 1);  // Fireball at level 1: 3 + 1 x 2 crystals
    EXPECT_EQ(text(up->costLabel), "5");
    EXPECT_EQ(pictureOf(up->costIcon), "crystal.png");
    EXPECT_EQ(up->costLabel->getColor(), kf::Color3B::white());
    // A spell has no number to compare, so its text from field 13 takes the title's place and the
    // value stays empty.
    EXPECT_EQ(text(up->nowTitle), data->magicTable[1][13]);
    EXPECT_EQ(text(up->nowValue), "");
    select(kCastle, 3);  // thorns: crystals (field 9 = 2), locked
    EXPECT_FALSE(up->upButton->isVisible());
}

TEST_F(Rules, ALockedItemListsWhatItNeedsAndAMaxedOneSaysSo)
{
    // Arrow Power at 20 already meets its half of row 3's condition, but Quick Hands at 1 is below
    // 2, so the row stays locked. The lock text must still list both needs, the met one included.
    // The same 20 serves as the maxed case further down.
    data->attributeLevels = {20, 1, 0, 0, 0};
    open();
    select(kAttributes, 3);  // needs Arrow Power 4 and Quick Hands 2
    EXPECT_EQ(text(up->lockTitle), texts(2));
    EXPECT_EQ(text(up->lockText), data->attributeTable[0][1] + " " + texts(3) + ".4\n" +
                                      data->attributeTable[1][1] + " " + texts(3) + ".2");
    EXPECT_FALSE(up->upButton->isVisible());
    EXPECT_FALSE(up->costIcon->isVisible());
    EXPECT_EQ(text(up->costLabel), "");
    // The mask is a child that is present only while the item is locked. Unlocking removes it,
    // which is why other tests look for a null child and not for an invisible one.
    EXPECT_NE(up->pageItem(kAttributes, 3)->getChildByTag(Upgrade::kMaskTag), nullptr);
    select(kAttributes, 0);  // at its highest level, 20
    // The maxed notice reuses the lock text label, so the lock title above it has to be emptied or
    // the two would read as one message.
    EXPECT_EQ(text(up->lockText), "level max");
    EXPECT_EQ(text(up->lockTitle), "");
    EXPECT_FALSE(up->upButton->isVisible());
    EXPECT_EQ(text(up->costLabel), "");
}

TEST_F(Rules, RedDotsMarkWhatCanBeBoughtNow)
{
    struct Case {
        int coins;
        bool arrowPower;  // 350 coins
        bool walls;       // 300 + 200 = 500 coins
    };
    // The three amounts sit on the edges of the two prices: 349 buys neither, 350 buys just Arrow
    // Power, 500 buys either. A tab's dot has to follow the dots of its rows.
    for (const Case c : {Case{349, false, false}, Case{350, true, false}, Case{500, true, true}}) {
        SCOPED_TRACE(c.coins);
        data->coins = c.coins;
        data->crystals = 0;
        // Dots are checked on a newly built scene for each amount, because the coins are changed
        // directly in the data and not through a purchase.
        open();
        EXPECT_EQ(dotShown(kAttributes, 0), c.arrowPower);
        EXPECT_EQ(tabDotShown(kAttributes), c.arrowPower);
        EXPECT_EQ(dotShown(kCastle, 0), c.walls);
        EXPECT_EQ(tabDotShown(kCastle), c.walls);
        // A lock keeps the dot off however many coins there are, and having no crystals keeps it
        // off for an unlocked spell.
        EXPECT_FALSE(dotShown(kAttributes, 1)) << "locked";
        EXPECT_FALSE(dotShown(kSpells, 1)) << "no crystals";
        EXPECT_FALSE(tabDotShown(kSpells));
    }
}

TEST_F(Rules, BuyingPaysRaisesSavesReportsAndUnlocksWhatDependsOnIt)
{
    open();
    select(kAttributes, 0);
    // Opening and selecting make sounds and log lines of their own. Both are emptied here so that
    // the checks below see just what the purchase caused, and played.front() is really the
    // purchase's first sound.
    takeEffects();
    clearLog();
    tapNode(up->upButton);
    EXPECT_EQ(data->coins, 2500 - 350);
    EXPECT_EQ(data->attributeLevels[0], 2);
    EXPECT_EQ(text(up->coinsLabel), "2150");
    EXPECT_EQ(levelText(up->pageItem(kAttributes, 0)), "2");
    // Quick Hands needs Arrow Power 2: its lock goes, with the unlock sound.
    EXPECT_EQ(up->pageItem(kAttributes, 1)->getChildByTag(Upgrade::kMaskTag), nullptr);
    std::vector<std::string> played = takeEffects();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.front(), sound(5));
    EXPECT_NE(std::find(played.begin(), played.end(), sound(4)), played.end());
    EXPECT_TRUE(logContains("the mode is 6, the id is 1, message 0,flag 350"));
    // An assertion and not an expectation, since the field checks that follow have nothing to
    // parse when no record was written.
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedInt(kSavedCoins), 2150);
    EXPECT_EQ(savedField(kSavedAttributes)[0], 2);
    // The price follows the new level: 200 + 2 x 150 = 500, where the purchase itself cost 200 + 1
    // x 150 = 350.
    EXPECT_EQ(text(up->costLabel), "500") << "the bar shows the next price";

    // The same path with the other currency. The log line changes with it: id 2 in place of 1 for
    // crystals, message 101 for row 1 of the spells (100 + row), and the 5 crystals paid as the
    // flag.
    select(kSpells, 1);  // crystals
    tapNode(up->upButton);
    EXPECT_EQ(data->crystals, 5);
    EXPECT_EQ(savedInt(kSavedCrystals), 5);
    EXPECT_EQ(savedField(kSavedMagic)[1], 2);
    EXPECT_TRUE(logContains("the mode is 6, the id is 2, message 101,flag 5"));
}

TEST_F(Rules, ATowerAtLevelThreeUnlocksTheNextForGood)
{
    data->coins = 100000;
    // towerLevels holds levels in entries 0 to 9 and unlock flags in entries 10 to 19, so tower 1
    // has its level in [1] and its flag in [11]. Tower 0 starts one level below the 3 that opens
    // its neighbour.
    data->towerLevels[0] = 2;
    open();
    // This pointer is used across both purchases, so the card must be updated in place; a page
    // rebuilt on unlocking would leave it dangling.
    kf::Node* next = up->pageItem(kTowers, 1);
    ASSERT_NE(next->getChildByTag(Upgrade::kMaskTag), nullptr);
    EXPECT_EQ(next->getChildByTag(Upgrade::kArrowTag), nullptr);
    select(kTowers, 0);
    tapNode(up->upButton);
    EXPECT_EQ(data->towerLevels[0], 3);
    EXPECT_EQ(next->getChildByTag(Upgrade::kMaskTag), nullptr);
    // The arrow marks a tower that is unlocked and can still rise, so it appears in the same step
    // that removes the mask.
    EXPECT_NE(next->getChildByTag(Upgrade::kArrowTag), nullptr);
    EXPECT_EQ(data->towerLevels[11], 1);
    // Only the direct neighbour opens. Tower 2 waits for tower 1 to reach level 3 itself.
    EXPECT_NE(up->pageItem(kTowers, 2)->getChildByTag(Upgrade::kMaskTag), nullptr);
    const ConfigTable& t = data->attributeTable;
    // A tower lists one bonus for each level reached, joined by commas: three at level 3, and five
    // at level 5 in the next test.
    EXPECT_EQ(text(up->nowTitle), t[0][1] + " +1," + t[1][1] + " +1," + t[0][1] + " +1");

    tapNode(up->upButton);  // level 4: tower 1 stays unlocked, and is saved so
    EXPECT_EQ(data->towerLevels[0], 4);
    EXPECT_EQ(next->getChildByTag(Upgrade::kMaskTag), nullptr);
    EXPECT_EQ(savedField(kSavedTowers)[11], 1);
    select(kTowers, 1);
    EXPECT_TRUE(up->upButton->isVisible());
    // Unlocking sets the flag but leaves the level at 0, so the price is the table's base entry as
    // written, with no per-level part.
    EXPECT_EQ(text(up->costLabel), data->towerTable[1][3]) << "level 0 until its first upgrade";
}

TEST_F(Rules, AMaxedTowerListsItsFiveBonusesAndLosesItsArrow)
{
    // Level 5 is a tower's highest. Tower 5, the start of the second chain, is unlocked and below
    // that level, so it still has its arrow and shows that the loss is limited to the maxed tower.
    data->towerLevels[0] = 5;
    open();
    EXPECT_EQ(up->pageItem(kTowers, 0)->getChildByTag(Upgrade::kArrowTag), nullptr);
    EXPECT_NE(up->pageItem(kTowers, 5)->getChildByTag(Upgrade::kArrowTag), nullptr);
    select(kTowers, 0);
    EXPECT_EQ(text(up->lockText), "level max");
    // The bonuses are counted by their commas, so this holds only while no attribute name contains
    // one.
    std::vector<std::string> bonuses = split(text(up->nowTitle), ',');
    EXPECT_EQ(bonuses.size(), 5u);
}

TEST_F(Rules, ALockedTowerCanBeUnlockedEarlyForCrystals)
{
    // One crystal below the price of 80. The first press must therefore be refused, with the flag
    // in [11] still 0 and no record written.
    data->crystals = 79;
    open();
    select(kTowers, 1);  // factor 1: 80 crystals
    EXPECT_TRUE(up->unlockButton->isVisible());
    EXPECT_EQ(text(up->lockText), data->towerTable[0][1] + texts(3) + ".3\n" + texts(4) + "80");
    tapNode(up->unlockButton);
    EXPECT_EQ(warning(), texts(13) + texts(14));
    EXPECT_EQ(data->towerLevels[11], 0);
    EXPECT_FALSE(saved());

    // The crystals are changed while the screen is open and the item stays selected, so the second
    // press must read the amount afresh: 100 - 80 = 20.
    data->crystals = 100;
    tapNode(up->unlockButton);
    EXPECT_EQ(data->crystals, 20);
    EXPECT_EQ(data->towerLevels[11], 1);
    // Paying opens the tower without giving it a level. The first level still has to be bought,
    // which is why the unlock button gives way to the upgrade button below.
    EXPECT_EQ(data->towerLevels[1], 0);
    EXPECT_EQ(text(up->crystalsLabel), "20");
    EXPECT_EQ(up->pageItem(kTowers, 1)->getChildByTag(Upgrade::kMaskTag), nullptr);
    EXPECT_NE(up->pageItem(kTowers, 1)->getChildByTag(Upgrade::kArrowTag), nullptr);
    EXPECT_FALSE(up->unlockButton->isVisible());
    EXPECT_TRUE(up->upButton->isVisible());
    ASSERT_TRUE(saved());
    EXPECT_EQ(savedInt(kSavedCrystals), 20);
    EXPECT_EQ(savedField(kSavedTowers)[11], 1);

    // The last tower of a chain has no early unlock.
    select(kTowers, 4);
    EXPECT_FALSE(up->unlockButton->isVisible());
    EXPECT_EQ(text(up->lockText), data->towerTable[3][1] + texts(3) + ".3");
}

TEST_F(Rules, TheFirstSideTowerComesWithTheFirstLevelOfItsPower)
{
    data->coins = 100000;
    // Row 1 can be bought from level 0 and row 2 is still locked, so the purchase below is the one
    // that crosses from 0 to 1.
    data->castleLevels = {2, 0, 0, 0, 0};
    open();
    ASSERT_NE(up->pageItem(kCastle, 2)->getChildByTag(Upgrade::kMaskTag), nullptr);
    select(kCastle, 1);
    tapNode(up->upButton);
    // One purchase changes two entries: the bought row 1, and row 2 which is granted level 1 with
    // it. Both must be in the record too.
    EXPECT_EQ(data->castleLevels, (std::vector<int>{2, 1, 1, 0, 0}));
    EXPECT_EQ(levelText(up->pageItem(kCastle, 2)), "1");
    EXPECT_EQ(up->pageItem(kCastle, 2)->getChildByTag(Upgrade::kMaskTag), nullptr);
    EXPECT_EQ(savedField(kSavedCastle), (std::vector<int>{2, 1, 1, 0, 0}));
    // The second level of row 1 must not grant row 2 again; it stays at 1.
    tapNode(up->upButton);
    EXPECT_EQ(data->castleLevels, (std::vector<int>{2, 2, 1, 0, 0}));
}

// Learning spell 4 or 7 puts it straight into its slot (and the record on
// disk has it there); the others only make their slot blink.
TEST_F(Rules, ALearntSpellGoesIntoAFreeSlotOrOnlyHints)
{
    struct Case {
        int spell;
        int needLevel;  // of its prerequisite, set before
        int slot;
        bool direct;
    };
    for (const Case c :
         {Case{4, 2, 2, true}, Case{7, 2, 3, true}, Case{2, 3, 1, false}, Case{5, 3, 2, false}}) {
        SCOPED_TRACE(c.spell);
        data->crystals = 1000;
        data->magicLevels = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        // A slot holding -1 is empty. Slots 2 and 3 are free here, yet spell 5 only hints at slot
        // 2, so a free slot alone does not place a spell.
        data->equipped = {0, 1, -1, -1, 0};
        // Field 9 of a spell's row lists the levels it needs of other spells as pairs of row and
        // level. Raising those rows to at least that much unlocks the spell, so that the tap below
        // is a purchase and not a refusal.
        for (auto [row, lvl] : parsePairs(data->magicTable[static_cast<size_t>(c.spell)][9]))
            data->magicLevels[static_cast<size_t>(row)] = std::max(lvl, c.needLevel);
        // Without this the record of the previous case could be read as the result of this one.
        std::filesystem::remove(savePath());
        open();
        select(kSpells, c.spell);
        tapNode(up->upButton);
        ASSERT_EQ(data->magicLevels[static_cast<size_t>(c.spell)], 1);
        std::string slotPicture =
            pictureOf(up->loadoutSlot(c.slot)->getChildByTag(upgradelayout::kSlotPictureTag));
        if (c.direct) {
            EXPECT_EQ(data->equipped[static_cast<size_t>(c.slot)], c.spell);
            EXPECT_EQ(savedField(kSavedEquipped)[static_cast<size_t>(c.slot)], c.spell);
            // Picture numbers start at 1 and spell rows at 0, so spell 4 is shown by magic5.png.
            EXPECT_EQ(slotPicture, "magic" + std::to_string(c.spell + 1) + ".png");
            EXPECT_FALSE(hint(c.slot)->isVisible());
        } else {
            // The record must still hold the loadout set above: the hint suggests a slot but
            // leaves the choice to the player.
            EXPECT_EQ(savedField(kSavedEquipped), (std::vector<int>{0, 1, -1, -1, 0}));
            EXPECT_TRUE(hint(c.slot)->isVisible());
        }
    }
}

TEST_F(Rules, AHintStartsTheItemLessonOnceItsFlagIsClear)
{
    // The fixture sets all the flags to 1, which keeps lessons away from the other tests. Clearing
    // the first one lets the hint for slot 0 start its lesson.
    data->helpFlags = {0, 1, 1};
    data->coins = 100000;
    data->towerLevels[16] = 1;  // tower 6 unlocked at level 0
    open();
    select(kTowers, 6);
    tapNode(up->upButton);
    EXPECT_TRUE(hint(0)->isVisible());
    EXPECT_TRUE(help->kit.root->isVisible()) << "the item lesson";
    EXPECT_EQ(help->boxSlot, 0);
    EXPECT_FALSE(up->isRunning()) << "paused for the lesson";
}

TEST_F(Rules, SellingTheLastItemOfASlotMovesTheLaterSlotsForward)
{
    // A slot is a pair of item id and count. Ids below 100 are attribute rows, 100 and up spell
    // rows, 400 and up heroes, so 102 is spell 2 and 402 is hero 2. The item sold is id 0 in slot
    // 2, of which there is one.
    setBag({{101, 2}, {1, 1}, {0, 1}, {102, 3}, {402, 5}});
    open();
    select(kBag, 2);
    // For a bag item the value line is put to another use: the count stands where the present
    // value would be, and the sale price where the next one would.
    EXPECT_EQ(text(up->nameLabel), data->attributeTable[0][1] + texts(6));
    EXPECT_EQ(text(up->nowValue), "1");
    EXPECT_EQ(text(up->nextValue), "100" + texts(10));
    EXPECT_TRUE(up->sellButton->isVisible());
    EXPECT_FALSE(up->costPanel->isVisible());
    tapNode(up->sellButton);
    EXPECT_EQ(data->coins, 2600);
    EXPECT_EQ(text(up->coinsLabel), "2600");
    // The bag keeps its 42 slots. The emptied slot is closed by moving the later ones up, and the
    // tail is filled with {-1, 0}.
    ASSERT_EQ(data->bag.size(), 42u);
    EXPECT_EQ(data->bag[2], (std::vector<int>{102, 3}));
    EXPECT_EQ(data->bag[3], (std::vector<int>{402, 5}));
    EXPECT_EQ(data->bag[4], (std::vector<int>{-1, 0}));
    EXPECT_EQ(data->bag[41], (std::vector<int>{-1, 0}));
    EXPECT_EQ(savedBag(), data->bag);
    EXPECT_EQ(savedInt(kSavedCoins), 2600);
    // The bar and the pictures show what is in the slot now.
    EXPECT_EQ(text(up->nameLabel), data->magicTable[2][1] + texts(6));
    EXPECT_EQ(pictureOf(up->pageItem(kBag, 3)->getChildByTag(0)), "heroS3.png");
    EXPECT_EQ(up->pageItem(kBag, 4)->getChildByTag(0), nullptr);
    // One of several: the count drops.
    select(kBag, 0);
    tapNode(up->sellButton);
    EXPECT_EQ(data->bag[0], (std::vector<int>{101, 1}));
    EXPECT_EQ(text(up->nowValue), "1");
}

TEST_F(Rules, AScrollGivesALevelAndLeadsToItsItem)
{
    setBag({{0, 1}, {1, 2}});
    open();
    select(kBag, 0);
    EXPECT_EQ(pictureOf(up->useButton->getNormalImage()), "btnUse.png");
    takeEffects();
    tapNode(up->useButton);
    EXPECT_EQ(data->attributeLevels[0], 2);
    // Using the only scroll empties slot 0, and the two of id 1 move into it just as after a sale.
    EXPECT_EQ(data->bag[0], (std::vector<int>{1, 2}));
    // The screen leaves the bag for the page of the raised attribute and selects its row, so
    // tagItems must be set along with the tab.
    EXPECT_EQ(up->currentTab, kAttributes);
    EXPECT_TRUE(up->pages[kAttributes]->isVisible());
    EXPECT_FALSE(up->pages[kBag]->isVisible());
    EXPECT_EQ(tagItems[kAttributes], 0);
    EXPECT_EQ(levelText(up->pageItem(kAttributes, 0)), "2");
    EXPECT_EQ(up->pageItem(kAttributes, 1)->getChildByTag(Upgrade::kMaskTag), nullptr);
    std::vector<std::string> played = takeEffects();
    EXPECT_NE(std::find(played.begin(), played.end(), sound(5)), played.end());
    EXPECT_EQ(savedField(kSavedAttributes)[0], 2);
    EXPECT_EQ(savedBag(), data->bag);
    EXPECT_EQ(data->coins, 2500) << "free";
}

TEST_F(Rules, AScrollForAMaxedOrLockedTargetIsRefusedAndKept)
{
    // Attribute 0 is at its highest level, and attribute 4 is locked because Quick Hands is at 1.
    // The two scrolls reach the two different refusals.
    data->attributeLevels = {20, 1, 0, 0, 0};
    setBag({{0, 1}, {4, 1}});
    open();
    select(kBag, 0);
    EXPECT_EQ(pictureOf(up->useButton->getNormalImage()), "btnUse_g.png");
    // The grey picture does not disable the button: the press still arrives and is answered with a
    // message. For the locked target the button even looks normal, and the refusal comes only on
    // pressing.
    tapNode(up->useButton);
    EXPECT_EQ(warning(), texts(15));
    select(kBag, 1);  // Frost needs Quick Hands 3
    EXPECT_EQ(pictureOf(up->useButton->getNormalImage()), "btnUse.png");
    tapNode(up->useButton);
    EXPECT_EQ(warning(), texts(16));
    EXPECT_EQ(data->bag[0], (std::vector<int>{0, 1}));
    EXPECT_EQ(data->bag[1], (std::vector<int>{4, 1}));
    EXPECT_EQ(data->attributeLevels, (std::vector<int>{20, 1, 0, 0, 0}));
    EXPECT_EQ(up->currentTab, kBag);
    EXPECT_FALSE(saved());
}

TEST_F(Rules, ASpellScrollThatTeachesSpellFourPutsItIntoItsSlotOnDisk)
{
    // Spell 1 at level 2 opens spell 4, so the scroll is accepted and not refused as locked.
    data->magicLevels = {1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    setBag({{104, 1}});
    open();
    select(kBag, 0);
    tapNode(up->useButton);
    EXPECT_EQ(data->magicLevels[4], 1);
    EXPECT_EQ(data->equipped[2], 4);
    // The slot has to be filled before the record is written, or the disk would have the new level
    // but the old loadout.
    EXPECT_EQ(savedField(kSavedEquipped)[2], 4);
    EXPECT_EQ(savedField(kSavedMagic)[4], 1);
    EXPECT_EQ(up->currentTab, kSpells);
}

// Ids of a kind past its table (and ids of no kind) are items with no use:
// nothing indexes a table or a level by them.
TEST_F(Rules, BagItemsWithNoUseShowNoNameOrUseAndCanBeSold)
{
    // Id 7 is past the five attributes, 150 would be spell row 50 of ten, and 406 would be hero
    // entry 6 where heroLevels ends at 5.
    setBag({{7, 1}, {150, 1}, {406, 2}, {350, 1}, {999, 1}});
    open();
    for (int slot = 0; slot < 5; ++slot) {
        SCOPED_TRACE(slot);
        select(kBag, slot);
        EXPECT_EQ(text(up->nameLabel), "");
        // Without a name the price caption still follows the count.
        expectValueLineFits();
        EXPECT_FALSE(up->useButton->isVisible());
        EXPECT_TRUE(up->sellButton->isVisible());
        EXPECT_EQ(up->pageItem(kBag, slot)->getChildByTag(0), nullptr) << "no picture";
        // The hidden button cannot be tapped, so the handler is called directly to show that it
        // refuses by itself, without leaving the bag.
        up->toUse(nullptr);
        EXPECT_EQ(up->currentTab, kBag);
    }
    // Checked before the sale below, which does write a record.
    EXPECT_FALSE(saved());
    EXPECT_EQ(data->heroLevels, (std::vector<int>{1, 0, 0, 0, 0, -1}));
    select(kBag, 2);
    // The sale needs no table row: the item brings the same 100 coins and its count drops from 2
    // to 1.
    tapNode(up->sellButton);
    EXPECT_EQ(data->coins, 2600);
    EXPECT_EQ(data->bag[2], (std::vector<int>{406, 1}));
}

// Each refusal shows its message and leaves the game state and the record
// alone; the tutorial presses upgrade directly, so an item at its highest
// level is refused too.
TEST_F(Rules, RefusalsChangeAndSaveNothing)
{
    // One refusal. setUp makes the single change that causes it, on top of the common state set in
    // the loop, and shortOf is read only when message is -1.
    struct Case {
        const char* what;
        std::function<void(Data&)> setUp;
        int tab, row;
        std::function<void(Upgrade&)> press;
        int message;  // upgradeTexts entry of the message (-1: the "short" ones)
        std::string shortOf;
    };
    auto upPress = [](Upgrade& u) { u.toUp(nullptr); };
    const Case cases[] = {
        {"coins short", [](Data& d) { d.coins = 0; }, kAttributes, 0, upPress, -1, "coins"},
        {"crystals short", [](Data& d) { d.crystals = 0; }, kSpells, 1, upPress, -1, "crystals"},
        {"attribute at its highest", [](Data& d) { d.attributeLevels[0] = 20; }, kAttributes, 0, upPress, 15,
         ""},
        {"spell at its highest", [](Data& d) { d.magicLevels[1] = 10; }, kSpells, 1, upPress, 15, ""},
        {"castle at its highest", [](Data& d) { d.castleLevels[0] = 20; }, kCastle, 0, upPress, 15, ""},
        {"tower at its highest", [](Data& d) { d.towerLevels[0] = 5; }, kTowers, 0, upPress, 15, ""},
        {"locked attribute", [](Data&) {}, kAttributes, 2, upPress, 16, ""},
        {"locked tower", [](Data&) {}, kTowers, 2, upPress, 16, ""},
        {"hero at its highest",
         [](Data& d) {
             d.heroLevels[0] = 10;
             // 500 of item 400 rule out a shortage, so the level alone must be the reason for the
             // refusal. Writing to bag[0] relies on setBag having made the slots first.
             d.bag[0] = {400, 500};
         },
         kHeroes, 0, upPress, 15, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything a case may alter is put back, as the data object outlives the loop pass.
        // Money is plentiful so that only the two "short" cases can fail for lack of it.
        data->coins = 100000;
        data->crystals = 100000;
        data->attributeLevels = {1, 1, 0, 0, 0};
        data->magicLevels = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        data->castleLevels = {1, 0, 0, 0, 0};
        data->towerLevels.assign(20, 0);
        // The first tower of each chain gets level 1 (entries 0 and 5) and its unlock flag (10 and
        // 15).
        for (int i : {0, 5, 10, 15}) data->towerLevels[static_cast<size_t>(i)] = 1;
        data->heroLevels = {1, 0, 0, 0, 0, -1};
        setBag({});
        c.setUp(*data);
        // Taken after setUp, so the comparison below covers the press alone.
        const std::string before = data->saveRecordText();
        open();
        tapTab(c.tab);
        // The selection is written directly, so the press acts on this row without a tap on the
        // item.
        up->currentTab = c.tab;
        tagItems[c.tab] = c.row;
        c.press(*up);
        const std::string expected = c.message >= 0         ? texts(c.message)
                                     : c.shortOf == "coins" ? texts(10) + texts(14)
                                                            : texts(13) + texts(14);
        EXPECT_EQ(warning(), expected);
        EXPECT_EQ(data->saveRecordText(), before);
        // No case removes the save file, so a record written by an earlier case would show here as
        // well.
        EXPECT_FALSE(saved());
    }
}

}  // namespace
