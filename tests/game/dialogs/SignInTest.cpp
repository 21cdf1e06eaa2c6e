// The daily sign-in calendar: what it shows for a count of sign-ins, what
// claiming grants, and what is counted, recorded and saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "game/app/SceneFlow.h"
#include "game/state/iniHelper.h"
#include "game/upgrade/Upgrade.h"
#include "tests/game/dialogs/DialogFixture.h"
#include "tests/support/FrameCapture.h"
#include "tests/support/GeneratedAssets.h"

namespace {

using kf::Vec2;

constexpr const char* kToday = "20261223";
constexpr int kUpgradeTag = 77;

// Rows 0 to 7: field 2 the reward id, field 3 the amount, field 4 the caption.
const std::vector<std::vector<std::string>> kRows = {
    {"0", "-", "1000", "500", "Day 1"}, {"1", "-", "1001", "20", "Day 2"}, {"2", "-", "101", "3", "Day 3"},
    {"3", "-", "1002", "3", "Day 4"},   {"4", "-", "402", "1", "Day 5"},   {"5", "-", "555", "1", "Day 6"},
    {"6", "-", "1000", "800", "Day 7"}, {"7", "-", "1001", "50", "Day 8"}};

kf::Ref<kf::Scene> upgradeStandIn()
{
    kf::Ref<kf::Scene> scene = kf::Scene::create();
    scene->setTag(kUpgradeTag);
    return scene;
}

// Section 0 of a save record, split at ",".
std::vector<std::string> section0(const std::string& record)
{
    std::vector<std::string> fields;
    std::stringstream ss(record.substr(0, record.find(';')));
    for (std::string f; std::getline(ss, f, ',');) fields.push_back(f);
    return fields;
}

class SignIn : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        data->signInTable.clear();
        for (const auto& r : kRows) data->signInTable.push_back(ConfigRow(r));
        data->signInDays = 0;
        data->lastSignInDate = 19000101;
        SceneFlow::setUpgradeScene(upgradeStandIn);
    }
    void TearDown() override
    {
        SceneFlow::setUpgradeScene(nullptr);
        DialogTest::TearDown();
    }

    // Opens the calendar with `days` sign-ins taken and lets it pop in.
    void open(int days)
    {
        if (dialog->signInPanel) dialog->signInPanel->removeFromParent();
        data->signInDays = days;
        dialog->doDialogSignIn(kToday);
        advance(0.5);
    }
    kf::Node* cell(int d) const { return dialog->signInPanel->getChildByTag(d); }
    Vec2 claimPoint() const
    {
        kf::MenuItem* button = dialog->signInButton.get();
        return button->getParent()->convertToWorldSpace(button->getPosition());
    }
    std::string savedText() const
    {
        std::ifstream in(savePath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The count and date are in memory and in the record on disk.
    void expectRecorded(int days)
    {
        EXPECT_EQ(data->signInDays, days);
        EXPECT_EQ(data->lastSignInDate, 20261223);
        ASSERT_TRUE(std::filesystem::exists(savePath()));
        EXPECT_EQ(savedText(), data->saveRecordText());
        std::vector<std::string> fields = section0(savedText());
        ASSERT_GT(fields.size(), 10u);
        EXPECT_EQ(fields[9], std::to_string(days));
        EXPECT_EQ(fields[10], kToday);
    }
};

// Stamps and highlights are children of the cell at z-order 2.
struct Marks {
    bool stamp = false;
    kf::Scale9Sprite* highlight = nullptr;
};
Marks marksOf(kf::Node* cell)
{
    Marks m;
    for (auto& c : cell->getChildren()) {
        if (c->getZOrder() != 2) continue;
        if (pictureOf(c.get()) == "yilingqu.png") m.stamp = true;
        if (auto* h = dynamic_cast<kf::Scale9Sprite*>(c.get())) m.highlight = h;
    }
    return m;
}

TEST_F(SignIn, CellsShowTheirRowsClaimedOnesStampedAndTheNextHighlighted)
{
    for (int days : {0, 3, 7}) {
        SCOPED_TRACE("signInDays " + std::to_string(days));
        open(days);
        ASSERT_TRUE(dialog->signInPanel);
        EXPECT_TRUE(dialog->dimmer->isVisible());
        EXPECT_EQ(pictureOf(dialog->signInPanel.get()), "di14.png");
        for (int d = 0; d < 8; ++d) {
            ASSERT_NE(cell(d), nullptr) << d;
            Marks m = marksOf(cell(d));
            EXPECT_EQ(m.stamp, d < days) << "cell " << d;
            EXPECT_EQ(m.highlight != nullptr, d == days) << "cell " << d;
            if (m.highlight) {
                EXPECT_EQ(m.highlight->getContentSize(), (kf::Size{76, 114}));
                EXPECT_EQ(m.highlight->getPosition(), (Vec2{34, 53}));
            }
        }
    }

    // Two rows of cells, 74 apart.
    EXPECT_EQ(cell(0)->getPosition(), (Vec2{136, 235}));
    EXPECT_EQ(cell(4)->getPosition(), (Vec2{432, 235}));
    EXPECT_EQ(cell(5)->getPosition(), (Vec2{210, 123}));
    EXPECT_EQ(cell(7)->getPosition(), (Vec2{358, 123}));

    // Caption and amount are labels; the slot holds the reward without a
    // figure: coins show the bare frame, chests and unknown ids a small
    // closed chest, scrolls the frame with the scroll's picture.
    auto labelsOf = [](kf::Node* c) {
        std::vector<std::string> texts;
        for (auto& n : c->getChildren())
            if (auto* l = dynamic_cast<kf::Label*>(n.get())) texts.push_back(l->getString());
        return texts;
    };
    EXPECT_EQ(labelsOf(cell(0)), (std::vector<std::string>{"Day 1", "x500"}));
    EXPECT_EQ(labelsOf(cell(3)), (std::vector<std::string>{"Day 4", "x3"}));
    auto rewardIn = [](kf::Node* c) -> kf::Node* {
        for (auto& n : c->getChildren())
            if (pictureOf(n.get()) == "box.png" && !n->getChildren().empty())
                return n->getChildren()[0].get();
        return nullptr;
    };
    const struct {
        int d;
        const char* picture;
        float scale;
        size_t children;
    } slots[] = {{0, "coin2.png", 1, 0},
                 {1, "crystal2.png", 1, 0},
                 {2, "juanzhou.png", 1, 1},
                 {3, "box_gold_closed.png", 0.5f, 0},
                 {5, "box_gold_closed.png", 0.5f, 0}};
    for (const auto& s : slots) {
        kf::Node* reward = rewardIn(cell(s.d));
        ASSERT_NE(reward, nullptr) << "cell " << s.d;
        EXPECT_EQ(pictureOf(reward), s.picture) << "cell " << s.d;
        EXPECT_FLOAT_EQ(reward->getScale(), s.scale) << "cell " << s.d;
        EXPECT_EQ(reward->getChildrenCount(), s.children) << "cell " << s.d;
        EXPECT_EQ(reward->getPosition(), (Vec2{35, 35}));
    }
}

// What a claim with `days` sign-ins taken grants.
struct Claim {
    int days;
    int coins, crystals;
    int bagItem;  // -1: nothing enters the bag
    int daysAfter;
};

class SignInClaim : public SignIn, public ::testing::WithParamInterface<Claim> {};

TEST_P(SignInClaim, DoubleTapGrantsTheRowOnceCountsSavesAndRebuildsTheUpgradeScreen)
{
    const Claim c = GetParam();
    open(c.days);
    Vec2 at = claimPoint();
    tap(at);
    tap(at);
    dialog->toSignIn(dialog->signInButton.get());  // a late call from elsewhere
    EXPECT_EQ(data->coins, c.coins);
    EXPECT_EQ(data->crystals, c.crystals);
    EXPECT_FALSE(dialog->drawPanel) << "no further row is claimed";
    int items = 0;
    for (auto& slot : data->bag)
        if (slot[0] != -1) items += slot[1];
    EXPECT_EQ(items, c.bagItem == -1 ? 0 : 1);
    if (c.bagItem != -1) {
        EXPECT_EQ(data->bag[0], (std::vector<int>{c.bagItem, 1}));
    }
    expectRecorded(c.daysAfter);
    dialog->signInCloseDraw(nullptr);  // finishing again counts nothing
    EXPECT_EQ(data->signInDays, c.daysAfter);
    step();
    EXPECT_EQ(getRunningScene()->getTag(), kUpgradeTag);
}

INSTANTIATE_TEST_SUITE_P(Rows, SignInClaim,
                         ::testing::Values(Claim{0, 500, 0, -1, 1},   // coins
                                           Claim{1, 0, 20, -1, 2},    // crystals
                                           Claim{2, 0, 0, 101, 3},    // a scroll: one, whatever the amount
                                           Claim{4, 0, 0, 402, 5},    // a hero card
                                           Claim{5, 0, 0, 555, 6},    // an unknown id is an item
                                           Claim{7, 0, 50, -1, 7}));  // the eighth row, count stays 7

// Drawn with the asset set, the highlight frames the reward to claim and
// leaves the reward itself as it is: a wash over it made the day on offer
// look paler than the ones already claimed, as if it were switched off.
TEST_F(SignIn, TheHighlightFramesTheOfferedRewardWithoutFadingIt)
{
    kf::test::GeneratedAssets assets;
    for (int days : {0, 1, 4}) {
        SCOPED_TRACE("signInDays " + std::to_string(days));
        open(days);
        kf::Scale9Sprite* highlight = marksOf(cell(days)).highlight;
        ASSERT_NE(highlight, nullptr);
        kf::test::FrameCapture frames;
        const kf::test::Frame with = frames.capture();
        highlight->setVisible(false);
        const kf::test::Frame without = frames.capture();
        highlight->setVisible(true);

        const kf::Rect frame = kf::test::changedBox(with, without);
        EXPECT_GE(frame.size.width, 70) << "the highlight goes round the whole cell";
        EXPECT_GE(frame.size.height, 100) << "the highlight goes round the whole cell";

        // The reward's picture: the middle of the cell's slot.
        const Vec2 slot = cell(days)->convertToWorldSpace(Vec2{34, 52});
        int worst = 0;
        for (int y = int(slot.y) - 20; y < int(slot.y) + 20; ++y)
            for (int x = int(slot.x) - 20; x < int(slot.x) + 20; ++x) {
                const kf::Color4B a = with.at(x, y), b = without.at(x, y);
                worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            }
        EXPECT_LE(worst, 8) << "the highlight changes the reward's colours by up to " << worst;
    }
}

TEST_F(SignIn, ChestsOpenTheDrawAndOnlyItsCloseButtonFinishes)
{
    open(3);
    Vec2 at = claimPoint();
    tap(at);
    ASSERT_TRUE(dialog->drawPanel);
    kf::Node* draw = dialog->drawPanel.get();
    EXPECT_EQ(dialog->drawMenu->getChildrenCount(), 3u);
    EXPECT_EQ(dialog->drawMode, 2);
    EXPECT_EQ(dialog->heroChest, -1);
    tap(at);
    EXPECT_EQ(dialog->drawPanel.get(), draw) << "a second tap opens no second draw";

    // Play the draw: tap each chest once it stands at the centre.
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(advanceUntil([this] {
            auto& chests = dialog->drawMenu->getChildren();
            auto* c = chests.empty() ? nullptr : dynamic_cast<kf::MenuItem*>(chests[0].get());
            return c && c->isEnabled();
        })) << "chest "
            << k;
        tap({400, 308});
    }
    kf::Node* base = dialog->drawPanel->getChildByTag(1);
    ASSERT_TRUE(advanceUntil([&] { return base->getChildByTag(0)->isVisible(); }));
    EXPECT_EQ(data->signInDays, 3) << "nothing is counted before the close button";
    EXPECT_EQ(data->lastSignInDate, 19000101);
    EXPECT_FALSE(std::filesystem::exists(savePath()));

    advance(0.5);
    kf::Node* close = base->getChildByTag(0)->getChildren()[0].get();
    Vec2 closeAt = base->convertToWorldSpace(close->getPosition());
    tap(closeAt);
    tap(closeAt);
    expectRecorded(4);
    step();
    EXPECT_EQ(getRunningScene()->getTag(), kUpgradeTag);
}

TEST_F(SignIn, WithoutAStandInTheClaimLeadsToTheUpgradeScreenAndSavesOnce)
{
    SceneFlow::setUpgradeScene(nullptr);
    kf::Scene* here = getRunningScene();
    open(6);
    Vec2 at = claimPoint();
    tap(at);
    tap(at);
    step();
    EXPECT_NE(getRunningScene(), here);
    bool upgrade = false;
    for (auto& c : getRunningScene()->getChildren()) upgrade = upgrade || dynamic_cast<Upgrade*>(c.get());
    EXPECT_TRUE(upgrade);
    EXPECT_EQ(data->coins, 800);
    expectRecorded(7);
}

}  // namespace
