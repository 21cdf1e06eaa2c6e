// The upgrade screen's shop, played through touches: what each page shows,
// what a purchase takes, grants and saves, the question when crystals are
// short, and what the owner screen sees when the shop closes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/ui/Menu.h"
#include "tests/game/dialogs/DialogFixture.h"
#include "tests/support/FrameCapture.h"
#include "tests/support/GeneratedAssets.h"

namespace {

using kf::Vec2;

// Drives the shop through the dialog: a test opens it with openShop, then either taps points that
// the helpers work out from child tags or compares captured frames. Results are read from the
// dialog's fields, the shared Data object, the list of played effects and the save file. SetUp
// installs three coin packs and two chest offers, and a test that needs other goods replaces
// data->shopTable before openShop. Effects pile up until takeEffects drains them, so the unwanted
// ones are dropped before an expectEffects.
constexpr Vec2 kDrawCentre{400, 308};

// The upgrade screen as the shop sees it: it leaves the stage while the
// shop is open, and its crystal figure is refreshed by shopBack.
class OwnerScreen : public kf::Layer, public ShopOwner {
public:
    static kf::Ref<OwnerScreen> create() { return kf::makeInit<OwnerScreen>(); }
    bool init() override
    {
        if (!Layer::init()) return false;
        crystals = kf::Label::create("", "Marker Felt", 16);
        addChild(crystals);
        showCrystals();
        return true;
    }
    void shopBack() override
    {
        ++shopBacks;
        // Sampled during the call, because after closing isRunning() would be true whichever of
        // the two steps came first.
        runningAtShopBack = isRunning();
        showCrystals();
    }
    // The label is a snapshot of the balance: it stays stale after a purchase until this runs
    // again, and the closing test relies on that.
    void showCrystals() { crystals->setString(std::to_string(Data::getInstance()->crystals)); }

    kf::Ref<kf::Label> crystals;
    int shopBacks = 0;
    bool runningAtShopBack = false;
};

// Goods of the coins page: price, coins, recommended flag.
std::vector<ConfigRow> coinGoods(int n)
{
    // Fields are strings, as in a config row. For i = 1 the row is {"25", "6000", "1"}, the one
    // recommended pack.
    std::vector<ConfigRow> goods;
    for (int i = 0; i < n; ++i)
        goods.push_back(
            ConfigRow{std::to_string(10 + 15 * i), std::to_string(5000 + 1000 * i), i == 1 ? "1" : "0"});
    return goods;
}

class Shop : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        setGoods(3);
        // Texts not named below are "-", so a label built from a wrong index shows a dash instead
        // of a plausible word.
        std::vector<std::string> words(17, "-");
        words[10] = " coins";  // as shipped: the word also follows numbers directly
        words[13] = "Crystals";
        data->upgradeTexts = ConfigRow(words);
        std::vector<std::string> messages(5, "-");
        messages[4] = "Not enough crystals.";
        data->messages = ConfigRow(messages);
        owner = OwnerScreen::create();
        // The owner is a sibling of the dialog, so it can leave the stage while the dialog keeps
        // running.
        dialog->getParent()->addChild(owner, 1);
    }
    void TearDown() override
    {
        // The fixture's own reference goes first, so that it does not keep the layer alive past
        // the base teardown.
        owner = nullptr;
        DialogTest::TearDown();
    }

    // Replaces the whole table. Page 0 is a filler that keeps the indices equal to shopPage: 1 for
    // coins, 2 for chests, whose rows are price and number of chests.
    void setGoods(int n)
    {
        ConfigPages pages;
        pages.push_back(ConfigPage{ConfigRow{"0", "0", "0"}});
        pages.push_back(ConfigPage(coinGoods(n)));
        pages.push_back(ConfigPage{ConfigRow{"30", "1"}, ConfigRow{"270", "10"}});
        data->shopTable = pages;
    }

    // As Upgrade::toShop does: the shop opens, the screen leaves the stage.
    void openShop()
    {
        dialog->gotoShop(owner.get());
        // gotoShop is only handed the owner, so the test takes it off the stage itself; closing
        // the shop must then bring it back.
        owner->onExit();
        step();
    }

    // Cells carry tags 10 to 19, so tag 20 on the panel would be an eleventh cell.
    kf::Node* cell(int i) const { return dialog->shopPanel->getChildByTag(10 + i); }
    // Tag 100 is the single chest and 101 the ten chests.
    kf::Node* offer(int tag) const { return dialog->shopPanel->getChildByTag(tag); }
    // A node's position is in its parent's space, so the parent does the conversion, not the node.
    static Vec2 worldOf(kf::Node* n) { return n->getParent()->convertToWorldSpace(n->getPosition()); }
    // Each cell holds its own menu under tag 13, and the button inside repeats the cell's tag: for
    // i = 4 the path is 14, 13, 14.
    Vec2 buyButton(int i) const { return worldOf(cell(i)->getChildByTag(13)->getChildByTag(10 + i)); }
    // For ten chests the path of tags is 101, 21, 11; for one it is 100, 20, 10.
    Vec2 chestButton(bool ten) const
    {
        kf::Node* o = offer(ten ? 101 : 100);
        return worldOf(o->getChildByTag(ten ? 21 : 20)->getChildByTag(ten ? 11 : 10));
    }
    // Tabs are 11 for coins and 12 for chests; 20 is the close button in the same menu.
    Vec2 tab(int tag) const { return worldOf(dialog->shopMenu->getChildByTag(tag)); }
    std::string tabPicture(int tag) const
    {
        auto* item = dynamic_cast<kf::MenuItemSprite*>(dialog->shopMenu->getChildByTag(tag));
        return item ? pictureOf(item->getNormalImage()) : "";
    }
    std::string label(kf::Node* parent, int tag) const
    {
        auto* l = dynamic_cast<kf::Label*>(parent->getChildByTag(tag));
        return l ? l->getString() : "<none>";
    }
    // The question's buttons, once it has popped in.
    Vec2 questionButton(bool ok)
    {
        advance(0.5);
        kf::Node* buttons = dialog->warnPanel->getChildByTag(1);
        // The buttons are told apart by child order alone: 0 cancels, 1 is OK.
        return worldOf(buttons->getChildren()[ok ? 1 : 0].get());
    }
    bool menusEnabled(int page) const
    {
        bool on = dialog->shopMenu->isEnabled();
        auto enabled = [](kf::Node* n) { return dynamic_cast<kf::Menu*>(n)->isEnabled(); };
        // All ten cells count, hidden ones too, since a cell's menu has its enabled state whether
        // or not the cell is on show.
        if (page == 1)
            for (int i = 0; i < 10; ++i) on = on && enabled(cell(i)->getChildByTag(13));
        else
            on = on && enabled(offer(100)->getChildByTag(20)) && enabled(offer(101)->getChildByTag(21));
        return on;
    }
    // Not the negation of menusEnabled: when some menus are on and others off, both return false,
    // so a half-switched shop fails either check.
    bool menusDisabled(int page) const
    {
        bool off = !dialog->shopMenu->isEnabled();
        auto disabled = [](kf::Node* n) { return !dynamic_cast<kf::Menu*>(n)->isEnabled(); };
        if (page == 1)
            for (int i = 0; i < 10; ++i) off = off && disabled(cell(i)->getChildByTag(13));
        else
            off = off && disabled(offer(100)->getChildByTag(20)) && disabled(offer(101)->getChildByTag(21));
        return off;
    }
    std::string savedText() const
    {
        // Binary mode avoids newline translation, so the text can be compared byte for byte with
        // the record in memory.
        std::ifstream in(savePath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool savedAsInMemory() const
    {
        // The record is built anew from memory at each call, so a change made after the last save
        // makes this false.
        return std::filesystem::exists(savePath()) && savedText() == data->saveRecordText();
    }

    // Exactly sound effect n was played since the last check.
    void expectEffects(int n)
    {
        // The whole list is compared, so a second effect fails the check just as a missing one
        // does.
        std::vector<std::string> played = takeEffects();
        EXPECT_EQ(played, std::vector<std::string>{effectFile(n)});
    }

    kf::Ref<OwnerScreen> owner;
};

TEST_F(Shop, CoinsPageShowsOneCellPerGoodAndTheTabsSwitchPages)
{
    openShop();
    ASSERT_TRUE(dialog->shopPanel);
    expectEffects(8);
    EXPECT_FALSE(dialog->dimmer->isVisible()) << "the shop covers the window itself";
    EXPECT_EQ(dialog->shopPage, 1);
    EXPECT_EQ(dialog->shopPrices[1],
              (std::vector<std::vector<int>>{{10, 5000, 0}, {25, 6000, 1}, {40, 7000, 0}}));
    EXPECT_EQ(dialog->shopPrices[2], (std::vector<std::vector<int>>{{30, 1}, {270, 10}}));

    for (int i = 0; i < 10; ++i) EXPECT_EQ(cell(i)->isVisible(), i < 3) << "cell " << i;
    EXPECT_EQ(cell(0)->getPosition(), Vec2(173, 310));
    // Five cells to a row: 173 + 4 * 137 = 721, and cell 5 starts the second row 200 lower.
    EXPECT_EQ(cell(4)->getPosition(), Vec2(721, 310));
    EXPECT_EQ(cell(5)->getPosition(), Vec2(173, 110));
    EXPECT_EQ(label(cell(1), 10), "6000 coins");
    EXPECT_EQ(label(cell(1), 12), "Crystals 25");
    EXPECT_EQ(pictureOf(cell(0)->getChildByTag(11)), "jinbi1.png");
    EXPECT_EQ(pictureOf(cell(2)->getChildByTag(11)), "jinbi3.png");
    EXPECT_FALSE(cell(0)->getChildByTag(20)->isVisible());
    EXPECT_TRUE(cell(1)->getChildByTag(20)->isVisible()) << "the recommended badge";
    EXPECT_FALSE(offer(100)->isVisible());
    EXPECT_FALSE(offer(101)->isVisible());
    EXPECT_EQ(tabPicture(11), "shopJbEn.png");
    EXPECT_EQ(tabPicture(12), "shopBxDis.png");

    // A hidden cell's button takes no touch.
    data->crystals = 1000;
    // 1000 crystals would pay for any pack, so an unchanged balance means that the tap was
    // ignored, not that the purchase was refused.
    tap(buyButton(4));
    EXPECT_EQ(data->crystals, 1000);

    tap(tab(12));
    // Also shows that the tap on the hidden cell made no sound, as nothing drained the effects in
    // between.
    expectEffects(3);
    EXPECT_EQ(dialog->shopPage, 2);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(cell(i)->isVisible()) << "cell " << i;
    EXPECT_TRUE(offer(100)->isVisible());
    EXPECT_TRUE(offer(101)->isVisible());
    EXPECT_EQ(tabPicture(11), "shopJbDis.png");
    EXPECT_EQ(tabPicture(12), "shopBxEn.png");
    tap(buyButton(0));
    EXPECT_EQ(data->crystals, 1000) << "the coin packs are not on show";

    tap(tab(11));
    EXPECT_EQ(dialog->shopPage, 1);
    EXPECT_TRUE(cell(0)->isVisible());
    EXPECT_EQ(tabPicture(11), "shopJbEn.png");
    EXPECT_EQ(tabPicture(12), "shopBxDis.png");
}

TEST_F(Shop, TenGoodsFillEveryCellAndThePilesStopGrowingAtSeven)
{
    // Two goods more than there are cells; the surplus must be left out. The picture number is the
    // index plus one, held at 7 from cell 6 on.
    setGoods(12);
    openShop();
    const char* piles[10] = {"jinbi1.png", "jinbi2.png", "jinbi3.png", "jinbi4.png", "jinbi5.png",
                             "jinbi6.png", "jinbi7.png", "jinbi7.png", "jinbi7.png", "jinbi7.png"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(cell(i)->isVisible()) << "cell " << i;
        EXPECT_EQ(pictureOf(cell(i)->getChildByTag(11)), piles[i]) << "cell " << i;
    }
    EXPECT_EQ(cell(9)->getPosition(), Vec2(721, 110));
    EXPECT_EQ(dialog->shopPanel->getChildByTag(20), nullptr) << "at most ten cells";
}

TEST_F(Shop, ExactPriceBuysOnceLeavingNoCrystalsAndSavesAtOnce)
{
    data->crystals = 25;
    data->coins = 100;
    openShop();
    takeEffects();
    // Empties the log so that the count below covers this test's purchases only.
    clearLog();
    Vec2 at = buyButton(1);
    tap(at);
    tap(at);  // a double tap
    // The third tap comes a step later and must still be swallowed, so the guard has to outlast a
    // single step.
    step();
    tap(at);
    EXPECT_EQ(data->crystals, 0);
    EXPECT_EQ(data->coins, 6100);
    EXPECT_TRUE(savedAsInMemory());
    expectEffects(7);
    EXPECT_EQ(logCount("the mode is 7, the id is coins, message 1,flag 25"), 1u);
    // With 0 crystals left, a second attempt at 25 would have raised the question, so its absence
    // shows that the tap was dropped earlier.
    EXPECT_FALSE(dialog->warnPanel) << "the second tap was no purchase attempt";

    // A deliberate second purchase a moment later goes through.
    data->crystals = 25;
    // Half a second is enough for the guard to lapse. The coins then go from 6100 to 12100.
    advance(0.5);
    tap(at);
    EXPECT_EQ(data->crystals, 0);
    EXPECT_EQ(data->coins, 12100);
    EXPECT_TRUE(savedAsInMemory());
}

TEST_F(Shop, OneCrystalShortAsksAndChangesNothingUntilAnswered)
{
    data->crystals = 24;
    data->coins = 100;
    openShop();
    takeEffects();
    tap(buyButton(1));
    ASSERT_TRUE(dialog->warnPanel);
    auto* text = dynamic_cast<kf::Label*>(dialog->warnPanel->getChildByTag(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "Not enough crystals.");
    expectEffects(2);
    EXPECT_EQ(data->crystals, 24);
    EXPECT_EQ(data->coins, 100);
    // A refused purchase must not write the record at all, so no file may exist, not even one with
    // unchanged figures.
    EXPECT_FALSE(std::filesystem::exists(savePath()));
    EXPECT_TRUE(menusDisabled(1));

    // Cancel: the question goes, the menus come back, the page stays.
    tap(questionButton(false));
    EXPECT_FALSE(dialog->warnPanel);
    EXPECT_TRUE(menusEnabled(1));
    EXPECT_EQ(dialog->shopPage, 1);

    // Short for ten chests on the chests page; OK leads to the coins page.
    tap(tab(12));
    // Ten chests cost 270 against 24 crystals, so the question comes up from the other page.
    tap(chestButton(true));
    ASSERT_TRUE(dialog->warnPanel);
    EXPECT_TRUE(menusDisabled(2));
    EXPECT_FALSE(dialog->drawPanel);
    tap(questionButton(true));
    EXPECT_FALSE(dialog->warnPanel);
    EXPECT_EQ(dialog->shopPage, 1);
    EXPECT_EQ(tabPicture(11), "shopJbEn.png");
    EXPECT_EQ(tabPicture(12), "shopBxDis.png");
    EXPECT_TRUE(cell(0)->isVisible());
    EXPECT_FALSE(offer(101)->isVisible());
    EXPECT_TRUE(menusEnabled(1));
    // The question was raised on the chests page, so its menus must be enabled again even though
    // OK has moved on to the coins page.
    EXPECT_TRUE(menusEnabled(2));
    EXPECT_EQ(data->crystals, 24);
    EXPECT_FALSE(std::filesystem::exists(savePath()));
}

TEST_F(Shop, ClosingResumesTheOwnerWhoseCrystalFigureThenUpdates)
{
    data->crystals = 25;
    // SetUp filled the label before this balance was set, so it needs a refresh to start from
    // "25".
    owner->showCrystals();
    openShop();
    EXPECT_FALSE(owner->isRunning());
    tap(buyButton(1));
    EXPECT_EQ(owner->crystals->getString(), "25") << "the screen shows the old figure until the shop closes";
    takeEffects();
    tap(tab(20));
    expectEffects(3);
    EXPECT_FALSE(dialog->shopPanel->isVisible());
    EXPECT_TRUE(owner->isRunning());
    EXPECT_EQ(owner->shopBacks, 1);
    EXPECT_TRUE(owner->runningAtShopBack) << "the screen enters the stage before it refreshes";
    EXPECT_EQ(owner->crystals->getString(), "0");
    // A hidden shop takes no touches.
    data->crystals = 25;
    // The balance is back at exactly the pack's price, so a tap that got through would show as 0.
    tap(buyButton(1));
    EXPECT_EQ(data->crystals, 25);
}

TEST_F(Shop, ReopeningShowsTheSameShopOnTheCoinsPage)
{
    openShop();
    kf::Node* shop = dialog->shopPanel.get();
    // Leaves the chests page selected, so that reopening has something to reset.
    tap(tab(12));
    ASSERT_EQ(dialog->shopPage, 2);
    tap(tab(20));
    // Drops the sounds of the tab and the close button, leaving just the opening one for the check
    // below.
    takeEffects();
    openShop();
    EXPECT_EQ(dialog->shopPanel.get(), shop) << "built once";
    expectEffects(8);
    EXPECT_TRUE(shop->isVisible());
    EXPECT_EQ(dialog->shopPage, 1);
    EXPECT_EQ(tabPicture(11), "shopJbEn.png");
    EXPECT_EQ(tabPicture(12), "shopBxDis.png");
    EXPECT_TRUE(cell(0)->isVisible());
    EXPECT_FALSE(offer(100)->isVisible());
    EXPECT_FALSE(offer(101)->isVisible());
}

TEST_F(Shop, TenChestsArePaidAndSavedBeforeTheFirstOpensAndEachRewardIsSaved)
{
    data->crystals = 300;
    openShop();
    tap(tab(12));
    takeEffects();
    Vec2 at = chestButton(true);
    tap(at);
    tap(at);  // a double tap opens one draw
    ASSERT_TRUE(dialog->drawPanel);
    // 300 - 270 = 30: the full price is taken up front, while openedCount is still 0.
    EXPECT_EQ(data->crystals, 30);
    EXPECT_TRUE(savedAsInMemory()) << "paid and saved before any chest opens";
    EXPECT_EQ(dialog->openedCount, 0);
    EXPECT_EQ(dialog->drawMenu->getChildrenCount(), 10u);
    EXPECT_EQ(dialog->drawMode, 2);
    EXPECT_GE(dialog->heroChest, 0);
    expectEffects(1);
    EXPECT_TRUE(menusDisabled(2));

    // Each reward is on disk as soon as it is granted.
    int64_t second = kf::test::kDefaultWallClock;
    for (int k = 0; k < 10; ++k) {
        // The first child of drawMenu is taken as the next chest. It is tapped only once enabled,
        // and an empty list counts as not ready yet.
        ASSERT_TRUE(advanceUntil([this] {
            auto& chests = dialog->drawMenu->getChildren();
            auto* c = chests.empty() ? nullptr : dynamic_cast<kf::MenuItem*>(chests[0].get());
            return c && c->isEnabled();
        })) << "chest "
            << k;
        // Each chest opens three seconds later on the wall clock than the one before: the first at
        // the default plus 3, the tenth at plus 30.
        setWallClock(second += 3);
        std::string before = data->saveRecordText();
        tap(kDrawCentre);
        ASSERT_EQ(dialog->openedCount, k + 1);
        // Comparing whole records catches a reward of whatever kind, without knowing what the
        // chest held.
        EXPECT_NE(data->saveRecordText(), before) << "chest " << k << " granted something";
        EXPECT_TRUE(savedAsInMemory()) << "chest " << k;
    }

    // The draw's close button: the draw goes and the shop's menus come back.
    kf::Node* base = dialog->drawPanel->getChildByTag(1);
    // The close button's menu is shown once the draw has finished, so its visibility marks the
    // end.
    ASSERT_TRUE(advanceUntil([&] { return base->getChildByTag(0)->isVisible(); }));
    advance(0.5);
    kf::Node* close = base->getChildByTag(0)->getChildren()[0].get();
    // The position is converted through base and not through the button's own menu, which relies
    // on that menu sitting at base's origin.
    tap(base->convertToWorldSpace(close->getPosition()));
    EXPECT_FALSE(dialog->drawPanel);
    EXPECT_TRUE(menusEnabled(2));
    EXPECT_TRUE(savedAsInMemory());
}

// Drawn with the asset set, every pile of coins stands between its pack's
// name above and its price below, touching neither: the big piles' chest
// and crystal reached up into the name.
TEST_F(Shop, EveryPileLeavesTheNameAndThePriceClear)
{
    // Set up before openShop, so that the shop is built from the generated pictures.
    kf::test::GeneratedAssets assets;
    data->shopTable.clear();
    ConfigPages pages;
    pages.push_back(ConfigPage{ConfigRow{"0", "0", "0"}});
    ConfigPage coins;
    // Seven packs cover every pile picture, since the piles stop growing at the seventh.
    for (int i = 0; i < 7; ++i) coins.push_back(ConfigRow{"500", "380000", "0"});  // the widest name
    pages.push_back(coins);
    pages.push_back(ConfigPage{ConfigRow{"30", "1"}, ConfigRow{"270", "10"}});
    data->shopTable = pages;
    kf::test::FrameCapture frames;
    openShop();
    advance(0.5);
    const kf::test::Frame all = frames.capture();
    // Finds the box a node draws by hiding it and comparing with the full frame. The node is shown
    // again before returning, because each later measurement uses the same full frame.
    auto drawnBy = [&](kf::Node* node) {
        node->setVisible(false);
        const kf::Rect box = kf::test::changedBox(all, frames.capture());
        node->setVisible(true);
        return box;
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        const kf::Rect pile = drawnBy(cell(i)->getChildByTag(11));
        const kf::Rect name = drawnBy(cell(i)->getChildByTag(10));
        const kf::Rect price = drawnBy(cell(i)->getChildByTag(12));
        // A node that draws nothing gives an empty box, which could pass the overlap checks
        // without proving anything.
        ASSERT_GT(pile.size.width, 0);
        ASSERT_GT(name.size.width, 0);
        ASSERT_GT(price.size.width, 0);
        EXPECT_FALSE(pile.intersectsRect(name))
            << "pile up to y " << pile.maxY() << ", name from y " << name.minY();
        EXPECT_FALSE(pile.intersectsRect(price))
            << "pile down to y " << pile.minY() << ", price up to y " << price.maxY();
    }
}

}  // namespace

// The "recommended" badge sits in the cell's corner clear of the pack's name:
// the pixels the badge draws and those the name draws do not meet (drawn
// with the generated pictures, where a wider badge once hid the first digit).
TEST_F(Shop, TheRecommendedBadgeLeavesThePacksNameReadable)
{
    kf::test::GeneratedAssets assets;
    ConfigPages pages;
    pages.push_back(ConfigPage{ConfigRow{"0", "0", "0"}});
    pages.push_back(ConfigPage{ConfigRow{"10", "5000", "0"},
                               ConfigRow{"25", "140000", "1"}});  // a wide name under a badge
    pages.push_back(ConfigPage{ConfigRow{"30", "1"}, ConfigRow{"270", "10"}});
    data->shopTable = pages;
    kf::test::FrameCapture frames;
    openShop();
    advance(0.5);
    kf::Node* badge = cell(1)->getChildByTag(20);
    kf::Node* name = cell(1)->getChildByTag(10);
    // Hiding a badge that was already invisible would change no pixels, and there would be no box
    // to measure.
    ASSERT_TRUE(badge->isVisible());
    const kf::test::Frame all = frames.capture();
    badge->setVisible(false);
    const kf::Rect badgeBox = kf::test::changedBox(all, frames.capture());
    // The badge must be back before the name is hidden, or its pixels would be counted in the
    // name's box.
    badge->setVisible(true);
    name->setVisible(false);
    const kf::Rect nameBox = kf::test::changedBox(all, frames.capture());
    name->setVisible(true);
    ASSERT_GT(badgeBox.size.width, 0);
    ASSERT_GT(nameBox.size.width, 0);
    EXPECT_FALSE(badgeBox.intersectsRect(nameBox)) << "badge x " << badgeBox.minX() << "-" << badgeBox.maxX()
                                                   << ", name x " << nameBox.minX() << "-" << nameBox.maxX();
}
