// The dialog layer's frame: set-up, the question, the toast and the mask.
#include <gtest/gtest.h>

#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "tests/game/dialogs/DialogFixture.h"

namespace {

using kf::Vec2;

TEST_F(DialogTest, SetUpLeavesAHiddenDimmerAndNoTable)
{
    ASSERT_TRUE(dialog->dimmer);
    EXPECT_FALSE(dialog->dimmer->isVisible());
    EXPECT_EQ(dialog->dimmer->getOpacity(), 220);
    EXPECT_EQ(dialog->dimmer->getContentSize(), kf::Size(800, 480));
    EXPECT_EQ(dialog->winSize, kf::Size(800, 480));
    // A table mode of -1 means no list is on show. The two table callbacks must then answer zero
    // cells and a zero size, even for a null table, so they cannot depend on the table they are
    // handed.
    EXPECT_EQ(dialog->tableMode, -1);
    EXPECT_EQ(dialog->numberOfCellsInTableView(nullptr), 0u);
    EXPECT_EQ(dialog->tableCellSizeForIndex(nullptr, 0), kf::Size(0, 0));
    EXPECT_FALSE(dialog->shopPanel);
    EXPECT_FALSE(dialog->rankingPanel);
    EXPECT_FALSE(dialog->drawPanel);
    EXPECT_EQ(dialog->heroChest, 0);
    // The back key reaches the layer and changes nothing.
    size_t children = dialog->getChildrenCount();
    backKey();
    EXPECT_EQ(dialog->getChildrenCount(), children);
    EXPECT_FALSE(dialog->dimmer->isVisible());
}

class Question : public DialogTest {
protected:
    // Opens the question with a hook that removes the panel from inside whichever handler runs,
    // because ButtonLog itself only counts presses. A test that sets its own hook must do so after
    // this call, or it is overwritten here.
    void open()
    {
        dialog->doDialogWarn("Not enough crystals. Buy some?", answers.get(), menuHandler(&ButtonLog::onOk),
                             menuHandler(&ButtonLog::onCancel));
        answers->then = [this](kf::Object*) {
            if (dialog->warnPanel) dialog->warnPanel->removeFromParent();
        };
        // The pop-in takes 0.3 + 0.1 + 0.05 = 0.45 s. Tapping sooner would miss, since the buttons
        // reach their final window positions only at scale 1.
        advance(0.5);  // the pop-in is over
    }
    // Panel (330 x 136) centred in the window: buttons at (195, 34), (285, 34).
    static constexpr Vec2 kCancel{400 - 165 + 195, 240 - 68 + 34};
    // The panel's lower left corner is at (400 - 165, 240 - 68) = (235, 172), which puts Cancel at
    // (430, 206) and OK at (520, 206) in the window.
    static constexpr Vec2 kOk{400 - 165 + 285, 240 - 68 + 34};
};

TEST_F(Question, TouchesOutsideItsButtonsChangeNothingBelow)
{
    open();
    // This button covers the whole window, so a touch that leaks past the question is counted in
    // belowPresses wherever it lands.
    addLateButton();
    ASSERT_TRUE(dialog->warnPanel);
    EXPECT_FLOAT_EQ(dialog->warnPanel->getScale(), 1.0f);
    EXPECT_FALSE(dialog->dimmer->isVisible());
    auto* text = dynamic_cast<kf::Label*>(dialog->warnPanel->getChildByTag(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "Not enough crystals. Buy some?");

    // The points are the small button below, two window corners, two spots on the panel's face,
    // and (475, 206), midway between Cancel and OK.
    for (Vec2 p :
         {Vec2{60, 440}, Vec2{5, 5}, Vec2{795, 475}, Vec2{400, 280}, Vec2{300, 240}, Vec2{475, 206}}) {
        tap(p);
        drag(p, p + Vec2{40, -30});
    }
    step();
    EXPECT_EQ(belowPresses, 0);
    EXPECT_TRUE(below->events.empty());
    EXPECT_EQ(answers->ok + answers->cancel, 0);
    EXPECT_TRUE(dialog->warnPanel);

    tap(kCancel);
    EXPECT_EQ(answers->cancel, 1);
    EXPECT_EQ(answers->ok, 0);
    // Nothing assigns warnPanel here. The hook only took the panel out of its parent, and the
    // member reads as empty from then on.
    EXPECT_FALSE(dialog->warnPanel);
    // With the question gone the scene below takes touches again.
    tap({60, 440});
    // Both buttons below lie under (60, 440) and share one counter, so the value 1 also shows that
    // a single menu took the touch.
    EXPECT_EQ(belowPresses, 1);
}

TEST_F(Question, PopsInThroughTheStandardScales)
{
    // The file name has to be fetched before the question opens, because effectFile plays the
    // sound itself and clears the record on both sides of it.
    const std::string warning = effectFile(2);
    ASSERT_FALSE(warning.empty());
    dialog->doDialogWarn("?", answers.get(), menuHandler(&ButtonLog::onOk),
                         menuHandler(&ButtonLog::onCancel));
    EXPECT_EQ(takeEffects(), std::vector<std::string>{warning});
    kf::Node* panel = dialog->warnPanel.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getContentSize(), kf::Size(330, 136));
    EXPECT_FLOAT_EQ(panel->getScale(), 0.0f);
    // The scale runs from 0 to 1.2 in 0.3 s, down to 0.8 in 0.1 s and up to 1 in 0.05 s. Each
    // advance ends exactly on one of these turning points.
    advance(0.3);
    EXPECT_NEAR(panel->getScale(), 1.2f, 1e-4);
    advance(0.1);
    EXPECT_NEAR(panel->getScale(), 0.8f, 1e-4);
    advance(0.05);
    EXPECT_NEAR(panel->getScale(), 1.0f, 1e-4);
}

TEST_F(Question, OkCallsTheReceiversOkHandlerOnce)
{
    open();
    kf::Object* pressed = nullptr;
    // Replaces the hook that open() installed. It removes the panel while the button's own
    // callback is still running, as a real receiver would.
    answers->then = [&](kf::Object* sender) {
        pressed = sender;
        dialog->warnPanel->removeFromParent();
    };
    tap(kOk);
    EXPECT_EQ(answers->ok, 1);
    EXPECT_EQ(answers->cancel, 0);
    EXPECT_NE(pressed, nullptr);
    EXPECT_FALSE(dialog->warnPanel);
}

TEST_F(DialogTest, TwoToastsAtOnceBothVanishAfterTwoSeconds)
{
    const size_t before = dialog->getChildrenCount();
    dialog->doDialogWarnS("Not enough coins");
    dialog->doDialogWarnS("one\ntwo\nthree");
    ASSERT_EQ(dialog->getChildrenCount(), before + 2);
    std::vector<kf::Node*> boxes;
    // The layer gives out no handle to a toast, so toasts are recognised by their z-order, 80.
    // Children come in the order they were added, which makes boxes[1] the three-line one.
    for (auto& child : dialog->getChildren())
        if (child->getZOrder() == 80) boxes.push_back(child.get());
    ASSERT_EQ(boxes.size(), 2u);
    for (kf::Node* box : boxes) {
        auto* label = dynamic_cast<kf::Label*>(box->getChildByTag(0));
        ASSERT_NE(label, nullptr);
        // The box is sized from its text, 30 points larger each way, so a longer or taller message
        // gets a larger box.
        EXPECT_EQ(box->getContentSize().width, label->getContentSize().width + 30);
        EXPECT_EQ(box->getContentSize().height, label->getContentSize().height + 30);
        EXPECT_EQ(box->getPosition(), Vec2(400, 240));
    }
    auto* threeLines = dynamic_cast<kf::Label*>(boxes[1]->getChildByTag(0));
    EXPECT_EQ(threeLines->getLineCount(), 3);

    step();
    for (kf::Node* box : boxes) {
        EXPECT_EQ(box->getOpacity(), 255);
        EXPECT_EQ(box->getChildByTag(0)->getOpacity(), 255);
    }
    // A toast claims no touch.
    tap({400, 240});
    EXPECT_FALSE(below->events.empty());

    // The fade is checked with ranges, not exact values: slight after one second, roughly half
    // gone after one and a half. The label must fade in step with its box.
    advance(1.0);
    for (kf::Node* box : boxes) {
        EXPECT_GT(box->getOpacity(), 200);
        EXPECT_LT(box->getOpacity(), 255);
    }
    advance(0.5);
    for (kf::Node* box : boxes) {
        EXPECT_GT(box->getOpacity(), 80);
        EXPECT_LT(box->getOpacity(), 180);
        EXPECT_EQ(box->getChildByTag(0)->getOpacity(), box->getOpacity());
    }
    // After this the toasts have left the layer, so the plain pointers in boxes may dangle. Only
    // the child count is read from here on.
    advance(0.5);
    EXPECT_EQ(dialog->getChildrenCount(), before);
}

TEST_F(DialogTest, MaskSwallowsEveryTouchAtItsZOrder)
{
    dialog->getMask(9);
    addLateButton();
    ASSERT_TRUE(dialog->maskMenu);
    EXPECT_EQ(dialog->maskMenu->getZOrder(), 9);
    for (Vec2 p : {Vec2{60, 440}, Vec2{0, 0}, Vec2{400, 240}, Vec2{799, 479}}) tap(p);
    EXPECT_EQ(belowPresses, 0);
    EXPECT_TRUE(below->events.empty());
    // Removing the menu is all it takes to lift the mask: maskMenu reads as empty and the buttons
    // below work again.
    dialog->maskMenu->removeFromParent();
    EXPECT_FALSE(dialog->maskMenu);
    tap({60, 440});
    EXPECT_EQ(belowPresses, 1);
}

// The shop's menus on the page on show: the coin cells' buy menus (tag 13 of
// cells 10-19) on page 1, the chest offers' menus (tag 20 of 100, tag 21 of
// 101) on page 2, and always the tab menu.
TEST_F(DialogTest, ShopMenusSwitchOnThePageOnShow)
{
    kf::Ref<kf::Node> shop = kf::Node::create();
    dialog->addChild(shop, 0);
    dialog->shopPanel = shop.get();
    kf::Ref<kf::Menu> tabs = kf::Menu::create();
    shop->addChild(tabs);
    dialog->shopMenu = tabs.get();
    std::vector<kf::Menu*> cells, offers;
    for (int i = 0; i < 10; ++i) {
        kf::Ref<kf::Node> cell = kf::Node::create();
        kf::Ref<kf::Menu> buy = kf::Menu::create();
        cell->addChild(buy, 0, 13);
        cells.push_back(buy.get());
        shop->addChild(cell, 0, 10 + i);
    }
    for (int k = 0; k < 2; ++k) {
        kf::Ref<kf::Node> offer = kf::Node::create();
        kf::Ref<kf::Menu> buy = kf::Menu::create();
        offer->addChild(buy, 0, 20 + k);
        offers.push_back(buy.get());
        shop->addChild(offer, 0, 100 + k);
    }

    dialog->shopPage = 1;
    dialog->disableMenus();
    EXPECT_FALSE(tabs->isEnabled());
    for (kf::Menu* m : cells) EXPECT_FALSE(m->isEnabled());
    for (kf::Menu* m : offers) EXPECT_TRUE(m->isEnabled());

    // The coin cells are still disabled from the page 1 call. Enabling on page 2 must leave them
    // so, which the last loop checks.
    dialog->shopPage = 2;
    dialog->disableMenus();
    for (kf::Menu* m : offers) EXPECT_FALSE(m->isEnabled());
    dialog->enableMenus();
    EXPECT_TRUE(tabs->isEnabled());
    for (kf::Menu* m : offers) EXPECT_TRUE(m->isEnabled());
    for (kf::Menu* m : cells) EXPECT_FALSE(m->isEnabled()) << "page 1 is not on show";
}

}  // namespace
