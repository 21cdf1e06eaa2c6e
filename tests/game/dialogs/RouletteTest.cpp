// The daily roulette played through: what a spin costs, where the highlight
// runs and stops, what the prize adds to the game state and when it is saved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/ui/Menu.h"
#include "tests/game/dialogs/DialogFixture.h"
#include "tests/support/FrameCapture.h"
#include "tests/support/GeneratedAssets.h"

namespace {

using kf::Vec2;

// Plays the roulette through its dialog: open() builds the wheel, toKSCJ() starts a spin, and the
// tests step frames until the highlight has stopped and the menu is back. The draw is predictable
// because opening seeds the generator from the wall clock, which the tests control, so
// expectedPrizes() can work out the same prizes beforehand. That helper reseeds the shared
// generator itself and therefore has to run before open(). The fixture's other helpers read the
// dialog's nodes, the bag and the save file, so that screen, game state and saved record can be
// compared.
constexpr int kToday = 20240615;

// The prize cells of the first n spins after the generator was seeded with
// `seed`: each spin scales one value to 0..1 in single precision and compares
// it with the thresholds.
std::vector<int> expectedPrizes(long seed, int n)
{
    srand48(seed);
    std::vector<int> prizes;
    for (int i = 0; i < n; ++i) {
        float r = static_cast<float>(lrand48()) * (1.0f / 2147483648.0f);
        double d = r;
        const double bounds[] = {0.57, 0.65, 0.73, 0.81, 0.86, 0.94, 0.98};
        int prize = 7;
        // Walking down from the highest bound leaves the smallest k whose bound covers d. For 0.60
        // the bounds 6 to 1 hold and 0.57 does not, so the prize is 1; above 0.98 none holds and 7
        // stays.
        for (int k = 6; k >= 0; --k)
            if (d <= bounds[k]) prize = k;
        prizes.push_back(prize);
    }
    return prizes;
}

class Roulette : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        setLocalTime(2024, 6, 15, 12);
        std::vector<std::string> texts(17, "");
        texts[14] = "free spin";
        texts[15] = "spin for 2000";
        texts[16] = "not enough coins";
        data->dialogTexts = ConfigRow(texts);
        closer = ButtonLog::create();
        // Plays the part of the wheel's owner: closing is its job, so it detaches the panel and
        // hides the dimmer. The null test allows for a call after the panel has gone.
        closer->then = [this](kf::Object*) {
            if (dialog->roulettePanel) dialog->roulettePanel->removeFromParent();
            dialog->dimmer->setVisible(false);
        };
    }

    void open() { dialog->doDialogRoulette(closer.get(), menuHandler(&ButtonLog::onOk)); }

    std::string caption() const
    {
        // Button and caption both carry tag 0, one inside the menu and one inside the button. A
        // broken link in that chain yields the fallback text, so a comparison fails instead of
        // following a null pointer.
        kf::Node* start = dialog->rouletteMenu ? dialog->rouletteMenu->getChildByTag(0) : nullptr;
        auto* label = dynamic_cast<kf::Label*>(start ? start->getChildByTag(0) : nullptr);
        return label ? label->getString() : "<none>";
    }
    bool menuShown() const { return dialog->rouletteMenu && dialog->rouletteMenu->isVisible(); }
    Vec2 cursorAt() const
    {
        return dialog->rouletteCursor ? dialog->rouletteCursor->getPosition() : Vec2{-1, -1};
    }
    // Columns 0 and 1 of pListR are the cell's position; the tests below also read column 2 as the
    // prize id and column 3 as its amount.
    static Vec2 cell(int i) { return {pListR[i][0], pListR[i][1]}; }

    // The cells the highlight stands on, one entry per move, and the frames
    // between moves, until the menu is back (or 20 s have passed).
    struct Run {
        std::vector<int> cells;
        std::vector<int> gaps;
        bool finished = false;
    };
    // Steps one frame at a time and records a move when the highlight's position changes. Call it
    // after a spin has hidden the menu: with the menu showing it returns at once, finished but
    // with no cells. The limit of 1200 frames ends a spin that hangs and leaves finished false.
    Run spinToEnd()
    {
        Run run;
        Vec2 last = cursorAt();
        int since = 0;
        for (int f = 0; f < 20 * 60 && !menuShown(); ++f) {
            step();
            ++since;
            Vec2 now = cursorAt();
            if (now.x == last.x && now.y == last.y) continue;
            // Positions are compared exactly, so a highlight caught between two cells is recorded
            // as -1.
            int at = -1;
            for (int i = 0; i < kRouletteCells; ++i)
                if (cell(i).x == now.x && cell(i).y == now.y) at = i;
            run.cells.push_back(at);
            run.gaps.push_back(since);
            since = 0;
            last = now;
        }
        run.finished = menuShown();
        return run;
    }

    bool toastShown(const std::string& text) const
    {
        for (auto& child : dialog->getChildren()) {
            auto* label = dynamic_cast<kf::Label*>(child->getChildByTag(0));
            if (child->getZOrder() == 80 && label && label->getString() == text) return true;
        }
        return false;
    }
    bool saved() const { return std::filesystem::exists(savePath()); }
    std::string savedText() const
    {
        std::ifstream in(savePath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int bagCount(int id) const
    {
        for (auto& slot : data->bag)
            if (slot.size() >= 2 && slot[0] == id) return slot[1];
        return 0;
    }

    // open() hands the dialog a bare pointer to this object, so the fixture holds a reference that
    // keeps it alive for the whole test.
    kf::Ref<ButtonLog> closer;
};

TEST_F(Roulette, OpeningShowsTheWheelWithTheHighlightOnTheFirstCell)
{
    data->rouletteDate = 19000101;
    open();
    ASSERT_TRUE(dialog->roulettePanel);
    EXPECT_TRUE(dialog->dimmer->isVisible());
    EXPECT_EQ(pictureOf(dialog->roulettePanel.get()), "di14.png");
    for (int i = 0; i < kRouletteCells; ++i) {
        kf::Node* box = dialog->roulettePanel->getChildByTag(i);
        ASSERT_NE(box, nullptr) << i;
        EXPECT_EQ(pictureOf(box), "box.png");
        EXPECT_EQ(box->getPosition(), cell(i)) << i;
        EXPECT_EQ(box->getChildren().size(), 1u) << "the prize picture in cell " << i;
    }
    EXPECT_EQ(pictureOf(dialog->rouletteCursor.get()), "dianji.png");
    EXPECT_EQ(cursorAt(), cell(0));
    EXPECT_EQ(dialog->roulettePos, 0);
    EXPECT_EQ(dialog->rouletteToday, "20240615");
    EXPECT_EQ(caption(), "free spin");

    // The close button calls the owner's handler.
    advance(0.5);
    kf::Node* close = dialog->rouletteMenu->getChildren().front().get();
    tap(close->getParent()->convertToWorldSpace(close->getPosition()));
    EXPECT_EQ(closer->ok, 1);
    EXPECT_FALSE(dialog->roulettePanel);
}

TEST_F(Roulette, FirstSpinIsFreeRunsThreeTurnsAndWinsTheSpellScroll)
{
    ASSERT_EQ(data->rouletteFree, 1);
    data->rouletteDate = 19000101;
    data->coins = 2500;
    open();
    dialog->toKSCJ(nullptr);
    EXPECT_EQ(data->coins, 2500) << "the first spin is free";
    EXPECT_FALSE(menuShown());
    // Cell 4 is drawn, and three full turns of 8 cells are added: 4 + 24 = 28 steps from cell 0,
    // and 28 % 8 = 4.
    EXPECT_EQ(dialog->rouletteTarget, 4 + 24);

    Run run = spinToEnd();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.cells.size(), 28u);
    for (size_t i = 0; i < run.cells.size(); ++i) EXPECT_EQ(run.cells[i], static_cast<int>((i + 1) % 8)) << i;
    // 0.1 s before the first move and between the early ones; the last six
    // waits grow from 1/6 s to 1/2 s.
    for (size_t i = 0; i < 22; ++i) EXPECT_EQ(run.gaps[i], 6) << i;
    // The waits in frames at 60 per second: 1/6 s is 10 and 1/2 s is 30, each wait 4 frames longer
    // than the last. A step may fall one frame early or late, hence the tolerance of 1.
    const int slow[6] = {10, 14, 18, 22, 26, 30};
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(run.gaps[22 + i], slow[i], 1) << i;
    EXPECT_EQ(dialog->roulettePos, 4);
    EXPECT_EQ(cursorAt(), cell(4));

    EXPECT_EQ(bagCount(106), 1);
    EXPECT_EQ(data->coins, 2500);
    EXPECT_EQ(data->rouletteFree, 0);
    EXPECT_EQ(data->rouletteDate, kToday);
    ASSERT_TRUE(saved());
    // A full match means that nothing the record covers has changed since it was written.
    EXPECT_EQ(savedText(), data->saveRecordText());
    EXPECT_EQ(caption(), "spin for 2000");
    EXPECT_EQ(closer->ok, 0);
}

TEST_F(Roulette, PrizeShowsAFireworkAndIsGrantedWhenItEnds)
{
    data->rouletteFree = 0;
    data->rouletteDate = 19000101;
    open();
    dialog->rouletteTarget = 1;  // one step onto cell 1 (an attribute scroll)
    // Starting the rotation directly skips the draw and the price. The single step ends the spin
    // within this call, so the prize node can be looked up without advancing a frame.
    dialog->toRouletteRotate();
    kf::Node* prize = nullptr;
    for (auto& child : dialog->roulettePanel->getChildren())
        if (child->getZOrder() == 4) prize = child.get();
    ASSERT_NE(prize, nullptr);
    EXPECT_EQ(prize->getScale(), 0.0f);
    kf::Node* firework = nullptr;
    for (auto& child : prize->getChildren())
        if (child->getZOrder() == -1) firework = child.get();
    ASSERT_NE(firework, nullptr);
    EXPECT_FALSE(firework->isVisible());
    EXPECT_EQ(pictureOf(firework), "yanhuo1.png");

    advance(0.25);
    EXPECT_EQ(prize->getScale(), 1.0f);
    EXPECT_TRUE(firework->isVisible());
    advance(0.5);
    EXPECT_NE(pictureOf(firework), "yanhuo1.png") << "the firework plays its frames";
    EXPECT_EQ(bagCount(2), 0) << "granted only when the firework ends";
    EXPECT_FALSE(saved());
    // By now 0.25 + 0.5 + 0.65 = 1.4 s have passed since the prize appeared, enough for the
    // firework to end and for the prize to be granted and saved.
    advance(0.65);
    EXPECT_EQ(bagCount(2), 1);
    EXPECT_TRUE(menuShown());
    EXPECT_TRUE(saved());
    for (auto& child : dialog->roulettePanel->getChildren())
        EXPECT_NE(child->getZOrder(), 4) << "prize removed";
}

TEST_F(Roulette, PaidSpinNeedsTwoThousandCoinsAndSavesThemWithThePrize)
{
    data->rouletteFree = 0;
    data->rouletteDate = kToday;
    data->coins = 1999;
    // The refused spin draws nothing: the paid one takes the first value.
    const int prize = expectedPrizes(static_cast<long>(kf::WallClock::now()), 1)[0];
    open();
    EXPECT_EQ(caption(), "spin for 2000");
    dialog->toKSCJ(nullptr);
    EXPECT_TRUE(toastShown("not enough coins"));
    EXPECT_EQ(data->coins, 1999);
    EXPECT_TRUE(menuShown());
    EXPECT_EQ(dialog->rouletteTarget, 0);
    // A running spin would have moved the highlight after 0.1 s, so a whole second without
    // movement proves the refusal.
    advance(1);
    EXPECT_EQ(cursorAt(), cell(0)) << "no spin";
    EXPECT_FALSE(saved());

    data->coins = 2000;
    dialog->toKSCJ(nullptr);
    EXPECT_EQ(data->coins, 0);
    EXPECT_EQ(dialog->rouletteTarget, prize + 24);
    advance(0.5);
    EXPECT_FALSE(saved()) << "paid coins are saved at the end of the spin";
    ASSERT_TRUE(spinToEnd().finished);
    EXPECT_EQ(dialog->roulettePos, prize);
    int coinsWon = pListR[prize][2] == 1000 ? static_cast<int>(pListR[prize][3]) : 0;
    EXPECT_EQ(data->coins, coinsWon);
    EXPECT_EQ(savedText(), data->saveRecordText());
}

TEST_F(Roulette, SeededSpinsStopOnTheDrawnCellAndGrantIt)
{
    // Consecutive seconds give different draws; each spin starts where the
    // last one stopped.
    data->rouletteFree = 0;
    // With no free spin left, the old date alone must bring one back on opening.
    data->rouletteDate = 19000101;
    data->coins = 0;
    int64_t second = kf::test::kDefaultWallClock;
    int coins = 0, crystals = 0;
    std::vector<int> items(8, 0);
    // Adding 86400 seconds moves to the next day, which renews the free spin and changes the seed.
    for (int spin = 0; spin < 6; ++spin, second += 86400) {
        setWallClock(second);
        // Opening reseeds with the second: the day's two spins take its
        // first two values.
        const std::vector<int> prizes = expectedPrizes(static_cast<long>(second), 2);
        if (dialog->roulettePanel) dialog->roulettePanel->removeFromParent();
        open();
        EXPECT_EQ(caption(), "free spin") << "a new day: " << spin;
        data->coins += 2000;  // a second spin the same day
        coins += 2000;
        for (int again = 0; again < 2; ++again) {
            const int from = dialog->roulettePos;
            const int prize = prizes[static_cast<size_t>(again)];
            dialog->toKSCJ(nullptr);
            if (again == 1) coins -= 2000;
            // The target counts steps from the present cell: from cell 4 to prize 1 it is 1 - 4 +
            // 24 = 21, and (4 + 21) % 8 = 1. A negative difference only shortens the three turns.
            EXPECT_EQ(dialog->rouletteTarget, prize - from + 24);
            ASSERT_TRUE(spinToEnd().finished);
            EXPECT_EQ(dialog->roulettePos, prize);
            int id = static_cast<int>(pListR[prize][2]);
            if (id == 1000)
                coins += static_cast<int>(pListR[prize][3]);
            else if (id == 1001)
                crystals += static_cast<int>(pListR[prize][3]);
            else
                ++items[static_cast<size_t>(prize)];
        }
    }
    EXPECT_EQ(data->coins, coins);
    EXPECT_EQ(data->crystals, crystals);
    for (int i = 0; i < kRouletteCells; ++i) {
        int id = static_cast<int>(pListR[i][2]);
        if (id != 1000 && id != 1001) {
            // The tally is kept by cell and the bag by id, so this comparison relies on no two
            // cells sharing an item id.
            EXPECT_EQ(bagCount(id), items[static_cast<size_t>(i)]) << i;
        }
    }
}

TEST(RouletteRules, DrawThresholdsAndSlowingSteps)
{
    struct Case {
        float r;
        int prize;
    };
    // The draw is single precision and the bounds double: the float nearest
    // 0.57 or 0.65 lies below its bound, the one nearest 0.81, 0.86 or 0.98
    // above it and goes to the next cell.
    const Case cases[] = {{0.0f, 0},    {0.57f, 0}, {0.5701f, 1}, {0.65f, 1}, {0.7299f, 2},
                          {0.8099f, 3}, {0.81f, 4}, {0.8599f, 4}, {0.86f, 5}, {0.93f, 5},
                          {0.9799f, 6}, {0.98f, 7}, {0.99999f, 7}};
    for (const Case& c : cases) EXPECT_EQ(DialogLayer::roulettePrize(c.r), c.prize) << c.r;

    // A spin of 28 steps: 0.1 s up to step 21, then 1/6 s ... 1/2 s.
    EXPECT_FLOAT_EQ(DialogLayer::rouletteStepDelay(1, 28), 0.1f);
    // The first argument is the step just taken and the result is the wait before the next one.
    // Step 21 is the last quick one; from 22 on the wait grows by 1/15 s, so step 24 gives 1/6 +
    // 2/15 = 0.3 s.
    EXPECT_FLOAT_EQ(DialogLayer::rouletteStepDelay(21, 28), 0.1f);
    EXPECT_NEAR(DialogLayer::rouletteStepDelay(22, 28), 0.1667f, 1e-3);
    EXPECT_NEAR(DialogLayer::rouletteStepDelay(24, 28), 0.3f, 1e-3);
    EXPECT_NEAR(DialogLayer::rouletteStepDelay(27, 28), 0.5f, 1e-3);
}

}  // namespace

// Drawn with the asset set, the start button's caption is whole: no prize
// cell and no highlight lies over it or under it, wherever the highlight is.
class RouletteDrawn : public Roulette {
protected:
    kf::test::GeneratedAssets assets_;
};

TEST_F(RouletteDrawn, CaptionIsWholeWhereverTheHighlightStands)
{
    for (const char* text : {"Free spin", "Spin for 2000 coins"}) {
        SCOPED_TRACE(text);
        std::vector<std::string> texts(17, "");
        texts[14] = texts[15] = text;
        data->dialogTexts = ConfigRow(texts);
        open();
        advance(0.5);  // popped in
        kf::Node* start = dialog->rouletteMenu->getChildByTag(0);
        ASSERT_NE(start, nullptr);
        kf::Node* label = start->getChildByTag(0);
        ASSERT_NE(label, nullptr);

        kf::test::FrameCapture frames;
        kf::Rect first;
        for (int at = 0; at < kRouletteCells; ++at) {
            SCOPED_TRACE("highlight on cell " + std::to_string(at));
            dialog->rouletteCursor->setPosition(cell(at));
            label->setVisible(true);
            // The caption's extent is found by drawing the same scene with and without it and
            // boxing the pixels that differ, so nothing else may change between the two captures.
            // Parts hidden under another picture would not differ and could shrink the box.
            kf::test::Frame with = frames.capture();
            label->setVisible(false);
            const kf::Rect drawn = kf::test::changedBox(with, frames.capture());
            label->setVisible(true);
            // An undrawn caption would leave no real box to compare, and the overlap checks below
            // could then pass for the wrong reason.
            ASSERT_GT(drawn.size.width, 40) << "the caption draws";
            if (at == 0) first = drawn;
            EXPECT_EQ(drawn, first) << "nothing covers any of it";
            std::vector<kf::Node*> others = {dialog->rouletteCursor.get(), start};
            for (int i = 0; i < kRouletteCells; ++i)
                others.push_back(dialog->roulettePanel->getChildByTag(i));
            for (kf::Node* other : others) {
                const kf::Rect box = windowBox(other);
                EXPECT_FALSE(drawn.intersectsRect(box))
                    << "caption " << drawn.minX() << "," << drawn.minY() << " to " << drawn.maxX() << ","
                    << drawn.maxY() << " meets " << pictureOf(other) << " at " << box.minX() << ","
                    << box.minY() << " to " << box.maxX() << "," << box.maxY();
            }
        }
        dialog->roulettePanel->removeFromParent();
    }
}
