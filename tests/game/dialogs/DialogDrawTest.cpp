// The treasure-chest draw, played through with taps: which chest can be
// opened, what each chest gives, where it lands and how the draw ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/render/LabelBMFont.h"
#include "engine/scene/Director.h"
#include "engine/ui/Menu.h"
#include "game/dialogs/Reward.h"
#include "tests/game/dialogs/DialogFixture.h"

namespace {

using kf::Vec2;

constexpr Vec2 kCentre{400, 308};

// The reward ids a plain chest can give with six heroes, in pool order.
const std::vector<int> kPool = {0,   1,   2,   3,   4,   100, 101, 102, 103, 104, 105, 106, 107,  108,
                                109, 200, 201, 202, 203, 204, 400, 401, 402, 403, 404, 405, 1000, 1001};

// What a chest opened at wall-clock second `seconds` gives, from the rules:
// the generator is reseeded with the second, then one draw picks the pool
// entry, a hero chest draws its card, coins and crystals draw their amount.
struct Expected {
    int id;
    int amount;
};
Expected expectedReward(int64_t seconds, bool heroChest)
{
    srand48(seconds);
    int id = kPool[static_cast<size_t>(lrand48() % 28)];
    if (heroChest) id = 400 + static_cast<int>(lrand48() % 6);
    int amount = 1;
    if (id == 1000) amount = 1000 + static_cast<int>(lrand48() % 4001);
    if (id == 1001) amount = 2 + static_cast<int>(lrand48() % 49);
    return {id, amount};
}

class Draw : public DialogTest {
protected:
    kf::MenuItem* chestAt(size_t i) const
    {
        auto& chests = dialog->drawMenu->getChildren();
        return i < chests.size() ? dynamic_cast<kf::MenuItem*>(chests[i].get()) : nullptr;
    }
    // Steps until the next chest stands enabled at the centre.
    bool waitForChest()
    {
        return advanceUntil([this] {
            kf::MenuItem* c = dialog->drawMenu ? chestAt(0) : nullptr;
            return c && c->isEnabled();
        });
    }
    kf::Node* closeButtonMenu() const
    {
        kf::Node* base = dialog->drawPanel ? dialog->drawPanel->getChildByTag(1) : nullptr;
        return base ? base->getChildByTag(0) : nullptr;
    }
};

TEST_F(Draw, TenChestsPlayedToTheEndGrantWhatTheyShow)
{
    srand48(99);
    const int heroChest = static_cast<int>(lrand48() % 10);
    srand48(99);
    dialog->doDialogDraw(2, 10, answers.get(), menuHandler(&ButtonLog::onOk), true);
    EXPECT_EQ(dialog->heroChest, heroChest);
    EXPECT_EQ(dialog->drawPool, kPool);
    ASSERT_TRUE(dialog->drawPanel);
    EXPECT_EQ(dialog->drawPanel->getZOrder(), 10);

    // The stage: base with its title, glow, the landing strip of mode 2.
    ASSERT_TRUE(waitForChest());
    kf::Node* panel = dialog->drawPanel.get();
    kf::Node* stageBase = panel->getChildByTag(1);
    kf::Node* glow = panel->getChildByTag(0);
    ASSERT_NE(stageBase, nullptr);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(pictureOf(stageBase), "diban.png");
    EXPECT_EQ(stageBase->getPosition(), kCentre);
    EXPECT_EQ(stageBase->getZOrder(), 3);
    EXPECT_EQ(pictureOf(glow), "tavern_light_rotate_.png");
    EXPECT_EQ(glow->getPosition(), kCentre);
    EXPECT_EQ(glow->getZOrder(), 4);
    kf::Node* title = nullptr;
    for (auto& child : stageBase->getChildren())
        if (pictureOf(child.get()) == "shenqibx.png") title = child.get();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getPosition(), Vec2(stageBase->getContentSize().width / 2, 288));
    kf::Node* strip = nullptr;
    for (auto& child : panel->getChildren())
        if (pictureOf(child.get()) == "xiaobeijing.png") strip = child.get();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->getPosition(), Vec2(400, 85));
    EXPECT_FLOAT_EQ(strip->getScaleY(), 3.5f);
    EXPECT_EQ(strip->getZOrder(), 4);
    EXPECT_EQ(closeButtonMenu()->getChildren()[0]->getPosition(), Vec2(250, 290));

    int coins = 0, crystals = 0, heroCards = 0;
    std::vector<std::vector<int>> bag(42, {-1, 0});
    int64_t second = kf::test::kDefaultWallClock;
    for (int k = 0; k < 10; ++k) {
        ASSERT_TRUE(waitForChest()) << "chest " << k;
        ASSERT_EQ(chestAt(0)->getTag(), k);
        EXPECT_EQ(chestAt(0)->getPosition(), kCentre);
        EXPECT_FALSE(closeButtonMenu()->isVisible());
        second += 3;
        setWallClock(second);
        Expected e = expectedReward(second, k == heroChest);
        tap(kCentre);
        ASSERT_EQ(dialog->openedCount, k + 1);
        if (e.id == 1000)
            coins += e.amount;
        else if (e.id == 1001)
            crystals += e.amount;
        else {
            for (auto& slot : bag)
                if (slot[0] == e.id || slot[0] == -1) {
                    slot = {e.id, slot[1] + 1};
                    break;
                }
        }
        if (e.id >= 400 && e.id < 500) ++heroCards;
        if (k == heroChest) {
            EXPECT_GE(e.id, 400) << "the hero chest gives a hero card";
        }
        EXPECT_EQ(data->coins, coins);
        EXPECT_EQ(data->crystals, crystals);
        EXPECT_EQ(data->bag, bag);

        // The picture flies to where the chest stood in the row and shows the amount.
        kf::Node* picture = dialog->drawPanel->getChildByTag(10 + k);
        ASSERT_NE(picture, nullptr);
        advance(0.5);
        Vec2 home = drawChestPosition(k, 10, 800);
        EXPECT_NEAR(picture->getPositionX(), home.x, 0.01) << "chest " << k;
        EXPECT_NEAR(picture->getPositionY(), home.y, 0.01) << "chest " << k;
        EXPECT_FLOAT_EQ(picture->getScale(), 1.0f);
        if (e.id == 1000 || e.id == 1001) {
            ASSERT_EQ(picture->getChildrenCount(), 1u);
            auto* figure = dynamic_cast<kf::LabelBMFont*>(picture->getChildren()[0].get());
            ASSERT_NE(figure, nullptr);
            EXPECT_EQ(figure->getString(), std::to_string(e.amount));
        }
    }
    EXPECT_GE(heroCards, 1);
    step();
    EXPECT_TRUE(dialog->drawMenu->getChildren().empty());
    ASSERT_NE(closeButtonMenu(), nullptr);
    EXPECT_TRUE(closeButtonMenu()->isVisible());
    // Nothing is saved by the draw itself.
    EXPECT_FALSE(std::filesystem::exists(savePath()));

    // The close button calls the caller's handler with the button.
    advance(0.5);
    kf::Node* base = dialog->drawPanel->getChildByTag(1);
    kf::Node* close = closeButtonMenu()->getChildren()[0].get();
    tap(base->convertToWorldSpace(close->getPosition()));
    EXPECT_EQ(answers->ok, 1);
}

TEST_F(Draw, ChestsOpenedSecondsApartDrawApartWhenTheClockFollowsTheFrames)
{
    // A chest reseeds from the wall clock's second. Played frame by frame
    // with the clock standing (as headless runs had it), every chest gives
    // the same; with the clock following the frames (headless runs now),
    // each gives what its own second draws.
    for (bool follows : {false, true}) {
        SCOPED_TRACE(follows ? "the clock follows the frames" : "the clock stands");
        kf::Director::getInstance()->setWallClockFollowsFrames(follows);
        setWallClock(kf::test::kDefaultWallClock);
        data->bag.assign(42, {-1, 0});
        data->coins = data->crystals = 0;
        std::vector<std::vector<int>> bag(42, {-1, 0});
        int coins = 0, crystals = 0;
        dialog->doDialogDraw(2, 10, answers.get(), menuHandler(&ButtonLog::onOk), false);
        std::vector<int> ids;
        for (int k = 0; k < 10; ++k) {
            ASSERT_TRUE(waitForChest()) << "chest " << k;
            const Expected e = expectedReward(kf::WallClock::now(), false);
            tap(kCentre);
            ASSERT_EQ(dialog->openedCount, k + 1);
            ids.push_back(e.id);
            if (e.id == 1000)
                coins += e.amount;
            else if (e.id == 1001)
                crystals += e.amount;
            else
                putIntoBag(bag, e.id);
        }
        EXPECT_EQ(data->bag, bag);
        EXPECT_EQ(data->coins, coins);
        EXPECT_EQ(data->crystals, crystals);
        const std::set<int> distinct(ids.begin(), ids.end());
        if (follows) {
            EXPECT_GE(distinct.size(), 3u);
            EXPECT_GE(kf::WallClock::now(), kf::test::kDefaultWallClock + 10) << "ten chests take seconds";
        } else {
            EXPECT_EQ(distinct.size(), 1u);
        }
        dialog->drawPanel->removeFromParent();
    }
}

TEST_F(Draw, OnlyTheChestAtTheCentreOpens)
{
    dialog->doDialogDraw(2, 7, answers.get(), menuHandler(&ButtonLog::onOk), false);
    // Seven chests: five at y 118 from x 260, two at y 48 from x 260.
    const std::vector<Vec2> rows = {{260, 118}, {330, 118}, {400, 118}, {470, 118},
                                    {540, 118}, {260, 48},  {330, 48}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(chestAt(i)->getPosition(), rows[i]);
        EXPECT_FALSE(chestAt(i)->isVisible());
    }
    advance(1.25);  // all shown, the first one on its way to the centre
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(chestAt(i)->isVisible());
    EXPECT_FALSE(chestAt(0)->isEnabled());
    tap(chestAt(0)->getPosition());  // a moving chest cannot be opened
    for (size_t i = 1; i < rows.size(); ++i) tap(rows[i]);
    EXPECT_EQ(dialog->openedCount, 0);

    ASSERT_TRUE(waitForChest());
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_FALSE(chestAt(i)->isEnabled());
        tap(rows[i]);
    }
    EXPECT_EQ(dialog->openedCount, 0);
    tap(kCentre);
    EXPECT_EQ(dialog->openedCount, 1);
    // It opens: both pictures open, upright, with the light inside it.
    auto* opened = dynamic_cast<kf::MenuItemSprite*>(chestAt(0));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(pictureOf(opened->getNormalImage()), "box_gold_open.png");
    EXPECT_EQ(pictureOf(opened->getSelectedImage()), "box_gold_open.png");
    EXPECT_FLOAT_EQ(opened->getRotation(), 0);
    kf::Node* light = nullptr;
    for (auto& child : opened->getChildren())
        if (pictureOf(child.get()) == "box_gold_ligh.png") light = child.get();
    ASSERT_NE(light, nullptr);
    const kf::Size cs = opened->getContentSize();
    EXPECT_EQ(light->getPosition(), Vec2(cs.width / 2 + 7, cs.height / 2 + 20));
    tap(kCentre);  // the opened chest is disabled
    advance(0.3);
    tap(kCentre);
    EXPECT_EQ(dialog->openedCount, 1);
    EXPECT_EQ(dialog->drawMenu->getChildren().size(), 7u);
    advance(0.3);
    EXPECT_EQ(dialog->drawMenu->getChildren().size(), 6u);
}

TEST_F(Draw, FullBagKeepsItsContentAndLosesTheDrawnItem)
{
    for (int i = 0; i < 42; ++i) data->bag[static_cast<size_t>(i)] = {300 + i, 1};
    const auto before = data->bag;
    // A second whose draw gives an item, not coins or crystals.
    int64_t second = kf::test::kDefaultWallClock;
    while (expectedReward(second, false).id >= 1000) ++second;
    Expected e = expectedReward(second, false);

    dialog->doDialogDraw(2, 1, answers.get(), menuHandler(&ButtonLog::onOk), false);
    ASSERT_TRUE(waitForChest());
    setWallClock(second);
    tap(kCentre);
    ASSERT_EQ(dialog->openedCount, 1);
    EXPECT_EQ(data->bag, before);
    EXPECT_EQ(data->coins, 0);
    EXPECT_EQ(data->crystals, 0);
    EXPECT_NE(dialog->drawPanel->getChildByTag(10), nullptr) << "the lost item " << e.id << " is still shown";
    ASSERT_TRUE(advanceUntil([this] { return closeButtonMenu() && closeButtonMenu()->isVisible(); }));
}

TEST_F(Draw, AfterABattleTheRewardsLiftAndTheVictoryButtonsShow)
{
    kf::Ref<kf::Menu> buttons = kf::Menu::create();
    buttons->setVisible(false);
    dialog->addChild(buttons, 1);
    dialog->resultMenu = buttons.get();

    dialog->doDialogDraw(1, 2, dialog, nullptr, false);
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(waitForChest());
        tap(kCentre);
        EXPECT_FALSE(buttons->isVisible());
    }
    advance(0.55);
    EXPECT_TRUE(buttons->isVisible());
    EXPECT_EQ(closeButtonMenu(), nullptr) << "no close button after a battle";
    for (auto& child : dialog->drawPanel->getChildren())
        EXPECT_NE(pictureOf(child.get()), "xiaobeijing.png") << "no landing strip after a battle";
    advance(0.25);
    for (int k = 0; k < 2; ++k) {
        kf::Node* picture = dialog->drawPanel->getChildByTag(10 + k);
        ASSERT_NE(picture, nullptr);
        EXPECT_NEAR(picture->getPositionY(), 118 + 55, 0.01);
    }
    EXPECT_FLOAT_EQ(dialog->drawPanel->getChildByTag(1)->getScale(), 0.0f);
}

TEST_F(Draw, ADrawWithoutChestsEndsAtOnce)
{
    dialog->doDialogDraw(2, 0, answers.get(), menuHandler(&ButtonLog::onOk), false);
    ASSERT_TRUE(advanceUntil([this] { return closeButtonMenu() && closeButtonMenu()->isVisible(); }, 2));
    EXPECT_EQ(dialog->openedCount, 0);
}

TEST_F(Draw, BoxDoBackRemovesTheDrawAndSaves)
{
    const std::string opening = effectFile(9), click = effectFile(1);
    ASSERT_FALSE(opening.empty());
    ASSERT_FALSE(click.empty());
    dialog->doDialogDraw(2, 1, dialog, menuHandler(&DialogLayer::boxDoBack), false);
    ASSERT_TRUE(waitForChest());
    EXPECT_TRUE(takeEffects().empty());
    tap(kCentre);
    EXPECT_EQ(takeEffects(), std::vector<std::string>{opening});
    ASSERT_TRUE(advanceUntil([this] { return closeButtonMenu() && closeButtonMenu()->isVisible(); }));
    const int coins = data->coins, crystals = data->crystals;
    advance(0.5);
    kf::Node* base = dialog->drawPanel->getChildByTag(1);
    kf::Node* close = closeButtonMenu()->getChildren()[0].get();
    tap(base->convertToWorldSpace(close->getPosition()));
    EXPECT_FALSE(dialog->drawPanel);
    // ScaleMenuItem makes no sound of its own: the one click is boxDoBack's.
    EXPECT_EQ(takeEffects(), std::vector<std::string>{click});
    ASSERT_TRUE(std::filesystem::exists(savePath()));
    // The record starts with stage, coins and crystals.
    std::string record;
    {
        std::ifstream in(savePath());
        std::getline(in, record);
    }
    EXPECT_EQ(record.rfind("1," + std::to_string(coins) + "," + std::to_string(crystals) + ",", 0), 0u)
        << record;
}

}  // namespace
