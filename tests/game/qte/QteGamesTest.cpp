// The three mini-games through the player's touches: the circles' order and
// taps, the pattern's strokes, the balance needle, and the countdown that
// ends the circles and the pattern.
#include <algorithm>
#include <cstdlib>

#include "tests/game/qte/QteFixture.h"

using kf::Vec2;

// Plays the circle, pattern and balance games through synthetic touches on a running battle and
// compares the layer's state with the results gathered in won and lost. A typical test starts a
// battle for one hero, presses the hero button, steps frames until the wanted phase is reached and
// then touches circles, dots or buttons. Where the outcome depends on random draws, a test seeds
// srand48 or reads the chosen order or pattern back from the layer. Loops that open a new battle
// for each case must set game to null between them if they rely on playerTurn to start the next
// one.
class QteGames : public QteTest {
protected:
    // Starts hero `hero`'s event and waits for the player's turn.
    void playerTurn(int hero)
    {
        // A battle that is already there is kept whatever hero it was started for, so hero counts
        // only when game is null.
        if (!game) startHero(hero);
        pressHero();
        // A failed ASSERT returns from this helper alone: the failure is recorded, but the calling
        // test goes on.
        ASSERT_TRUE(stepUntil([&] { return qte->acceptTouch; }, 6));
    }
    // The order the circles were shown in: the circle showing "mfz_dot_N".
    std::vector<int> shownOrder()
    {
        // -1 marks a number that was never shown, so a missing picture fails the comparison
        // instead of passing as circle 0.
        std::vector<int> order(4, -1);
        // The predicate collects the pictures as a side effect of each check, because a number
        // need not stay on show until circlePhase begins.
        stepUntil(
            [&] {
                for (int i = 0; i < 4; ++i) {
                    const std::string p = pictureOf(qte->circles[size_t(i)]);
                    // The number starts at offset 8, the length of the prefix, and atoi stops at
                    // the first character that is no digit. Circle 3 showing number 1 sets
                    // order[0] to 3. The number has to be 1 to 4 to stay within the four entries.
                    if (p.rfind("mfz_dot_", 0) == 0) order[size_t(std::atoi(p.c_str() + 8) - 1)] = i;
                }
                return qte->circlePhase;
            },
            6);
        return order;
    }
    // The order `before` after the circle game's two random swaps from
    // srand48(seed).
    static std::vector<int> shuffled(std::vector<int> before, long seed)
    {
        // The four draws below use up the start of the sequence, so the caller has to seed again
        // with the same value before the game makes its own draws.
        srand48(seed);
        for (int k = 0; k < 2; ++k) {
            // A draw in [0, 1) becomes a digit 0 to 9 and then a place by the remainder of 4: 0.73
            // gives 7 and place 3. The order of draws matters, a before b; when both are equal the
            // swap changes nothing.
            const int a = int(drand48() * 10) % 4, b = int(drand48() * 10) % 4;
            std::swap(before[size_t(a)], before[size_t(b)]);
        }
        return before;
    }
    // Draws one unbroken stroke, with a single touch from the first dot to the lift on the last,
    // so that the whole path is judged at once. dots must not be empty, since its front and back
    // are read.
    void stroke(const std::vector<int>& dots)
    {
        touchBegin(dotAt(dots.front()));
        for (size_t i = 1; i < dots.size(); ++i) touchMove(dotAt(dots[i]));
        touchEnd(dotAt(dots.back()));
    }
};

TEST_F(QteGames, CircleOrderCarriesOverAndIsReshuffledAtEachGame)
{
    // One battle serves all three rounds, so each shuffle starts from the order the round before
    // it left behind.
    startHero(0);
    std::vector<int> order = qte->circleOrder;
    EXPECT_EQ(order, (std::vector<int>{3, 0, 2, 1}));
    for (long seed : {11L, 12L, 13L}) {
        SCOPED_TRACE(seed);
        const std::vector<int> expected = shuffled(order, seed);
        srand48(seed);
        pressHero();
        EXPECT_EQ(qte->circleOrder, expected);
        // shownOrder() also steps the scene up to circlePhase, which the taps below need.
        EXPECT_EQ(shownOrder(), expected) << "circle circleOrder[i] shows number i + 1";
        EXPECT_TRUE(qte->countdownLabel->isVisible());
        // Tapped in that order: won.
        for (int i : expected) {
            tap(circleAt(i));
            EXPECT_TRUE(qte->circles[size_t(i)]->isVisible());
        }
        EXPECT_FALSE(qte->circlePhase);
        advance(2.6);
        EXPECT_FALSE(qte->isVisible());
        EXPECT_TRUE(game->isRunning());
        order = expected;
        // The layer is hidden and the battle runs before this point, but qteRunning may still be
        // set, and the next round's press has to wait for it to clear.
        ASSERT_TRUE(stepUntil([&] { return !game->qteRunning; }, 5)) << "the fire effect ends";
    }
    // The parentheses matter: they make three copies of kCircles, one win a round, where braces
    // would make a list of 3 and kCircles.
    EXPECT_EQ(won, std::vector<int>(3, QTELayer::kCircles));
    EXPECT_TRUE(lost.empty());
}

TEST_F(QteGames, TouchingALaterCircleLosesAtOnceAndATappedOneDoesNothing)
{
    for (bool slide : {false, true}) {
        SCOPED_TRACE(slide ? "slid onto it" : "began on it");
        lost.clear();
        startHero(0);
        playerTurn(0);
        const std::vector<int>& order = qte->circleOrder;
        tap(circleAt(order[0]));
        tap(circleAt(order[0]));  // already tapped
        EXPECT_TRUE(qte->circlePhase);
        // nextCircle indexes the order, so after one good tap it is 1, and the repeated tap has
        // neither advanced it nor lost the game.
        EXPECT_EQ(qte->nextCircle, 1);
        // order[1] is due next, so order[2] is one place too early.
        const int later = order[2];
        if (slide) {
            touchBegin(Vec2(400, 240));  // between the circles: nothing
            EXPECT_TRUE(qte->circlePhase);
            touchMove(circleAt(later));
            touchEnd(circleAt(later));
        } else {
            tap(circleAt(later));
        }
        EXPECT_FALSE(qte->circlePhase);
        EXPECT_EQ(pictureOf(qte->circles[size_t(later)]), "mfz_circle_error.png");
        EXPECT_TRUE(qte->circles[size_t(later)]->isVisible());
        // The game is decided at the touch, but the report waits while the error picture shows:
        // nothing by 2.55 s, the loss by 2.65 s.
        advance(2.55);
        EXPECT_TRUE(lost.empty());
        advance(0.1);
        EXPECT_EQ(lost, std::vector<int>{QTELayer::kCircles});
        EXPECT_FALSE(game->qteRunning);
        EXPECT_TRUE(game->isRunning());
        ASSERT_TRUE(game->qteFailedBanner.get());
        endScene();
        game = nullptr;
    }
}

TEST_F(QteGames, CountdownRunOutLosesOnceAndLeavesTheBoardClear)
{
    // Hero 0 brings the circles and hero 1 the pattern; both run on the same countdown.
    for (int hero : {0, 1}) {
        SCOPED_TRACE(hero);
        lost.clear();
        playerTurn(hero);
        if (hero == 1) {
            // The finger is still tracing when the time runs out.
            touchBegin(dotAt(qte->targetDots[0]));
            touchMove(dotAt(qte->targetDots[1]));
            EXPECT_EQ(litDots(), 2);
        }
        // Time counts from the frame in which touches were accepted: the label is down to 1 after
        // 9 s and the loss comes by 10 s.
        advance(9.0);
        EXPECT_EQ(qte->countdownLabel->getString(), "1");
        EXPECT_TRUE(lost.empty());
        advance(1.0);
        EXPECT_EQ(lost, std::vector<int>{hero == 0 ? QTELayer::kCircles : QTELayer::kPattern});
        EXPECT_FALSE(qte->isVisible());
        EXPECT_FALSE(qte->countdownLabel->isVisible());
        EXPECT_FALSE(game->qteRunning);
        EXPECT_TRUE(game->isRunning());
        // The two dots lit by the unfinished stroke must go out with the loss, or they would mix
        // with the next pattern.
        EXPECT_EQ(litDots(), 0);
        EXPECT_EQ(shownLines(), 0);
        touchEnd(Vec2(300, 300));  // the late lift is not a stroke
        // 11 s is longer than a whole countdown, so a timer left running would report a second
        // loss here.
        advance(11);
        EXPECT_EQ(lost.size(), 1u);
        if (hero == 1) {
            // The next pattern shows only its own dots and lines.
            pressHero();
            advance(0.1);
            EXPECT_EQ(litDots(), int(qte->targetDots.size()));
            EXPECT_EQ(shownLines(), int(qte->targetLines.size()));
        }
        endScene();
        game = nullptr;
    }
}

TEST_F(QteGames, PatternMatchesEitherWayRoundAndNotWithOneDot)
{
    struct Case {
        const char* name;
        bool reverse, singleDot;
        bool wins;
    };
    for (const Case c : {Case{"forward", false, false, true}, Case{"reverse", true, false, true},
                         Case{"one dot", false, true, false}}) {
        SCOPED_TRACE(c.name);
        won.clear();
        lost.clear();
        playerTurn(1);
        // A copy, because it may be reversed and is still read after the layer has judged the
        // stroke.
        std::vector<int> path = qte->targetDots;
        // A path of n dots has n - 1 lines, which the counts below build on.
        ASSERT_EQ(qte->targetLines.size() + 1, path.size());
        if (c.reverse) std::reverse(path.begin(), path.end());
        if (c.singleDot)
            tap(dotAt(path[0]));
        else
            stroke(path);
        // The verdict is settled by the lift; won and lost are looked at only after the 0.8 s
        // below.
        EXPECT_EQ(qte->nineWon, c.wins);
        EXPECT_FALSE(qte->ninePhase);
        if (c.wins) {
            EXPECT_EQ(shownLines(), int(path.size() - 1));
            // A path of 6 dots has 5 lines, so 6 rings and 5 glows make 6 * 2 - 1 = 11 outlines.
            EXPECT_EQ(qte->outlines.size(), path.size() * 2 - 1) << "a ring a dot, a glow a line";
        } else {
            // The error picture sits 9 past the dot's own number: for dot 3 it is dot(12).
            EXPECT_EQ(pictureOf(qte->dot(path[0] + 9)), "nineError.png");
        }
        advance(0.8);
        EXPECT_EQ(won.size(), c.wins ? 1u : 0u);
        EXPECT_EQ(lost.size(), c.wins ? 0u : 1u);
        EXPECT_FALSE(qte->isVisible());
        EXPECT_EQ(litDots(), 0);
        EXPECT_EQ(shownLines(), 0);
        EXPECT_TRUE(qte->outlines.empty());
        endScene();
        game = nullptr;
    }
}

TEST_F(QteGames, StrokeJoinsEveryDotItCrossesAndATouchOffTheDotsIsNotJudged)
{
    playerTurn(1);
    touchBegin(Vec2(130, 130));  // no dot
    touchEnd(Vec2(130, 130));
    EXPECT_TRUE(qte->ninePhase) << "nothing lit, nothing judged";
    touchBegin(dotAt(2));
    touchMove(dotAt(7));  // between dots 4 and 5
    // A line is numbered by its two dots, 2 and 7 giving 27. A single entry in drawnLines shows
    // that passing between dots 4 and 5 joined neither of them.
    EXPECT_TRUE(qte->line(27)->isVisible());
    EXPECT_EQ(qte->drawnLines, std::vector<int>{27});
    touchMove(dotAt(2));  // lit already: nothing
    EXPECT_EQ(qte->drawnLines, std::vector<int>{27});
    touchEnd(dotAt(2));
    EXPECT_FALSE(qte->ninePhase);
}

TEST_F(QteGames, PatternHasThreeSegmentsInTheSecondBattleAndFiveElsewhere)
{
    for (int stage : {2, 5}) {
        for (long seed = 1; seed <= 6; ++seed) {
            Data::getInstance()->stage = stage;
            startHero(1);
            // Seeding after the battle has started keeps draws made during the start from shifting
            // the pattern's.
            srand48(seed);
            game->doQte2();
            const size_t want = stage == 2 ? 3 : 5;
            // The walk may come out shorter than want, so want is only the upper limit.
            EXPECT_LE(qte->targetLines.size(), want) << stage << " " << seed;
            EXPECT_GE(qte->targetLines.size(), 1u);
            // A walk over neighbouring dots that never comes back.
            std::vector<int> dots = qte->targetDots;
            std::sort(dots.begin(), dots.end());
            // Sorting has put equal dots side by side, so unique() returns the end only if no dot
            // occurs twice.
            EXPECT_EQ(std::unique(dots.begin(), dots.end()), dots.end());
            for (size_t i = 1; i < qte->targetDots.size(); ++i) {
                // findId gives a row digit and a column digit, and neighbours differ by at most 1
                // in each. Dots 1 and 5 are 11 and 22 and pass; dots 1 and 3 are 11 and 13 and
                // would fail.
                const int a = QTELayer::findId(qte->targetDots[i - 1]),
                          b = QTELayer::findId(qte->targetDots[i]);
                EXPECT_LE(std::abs(a / 10 - b / 10), 1);
                EXPECT_LE(std::abs(a % 10 - b % 10), 1);
            }
            endScene();
        }
    }
}

TEST_F(QteGames, FindIdConvertsDotNumbersAndGridCodes)
{
    // Code rc is dot (r - 1) * 3 + c, so 23 is 3 + 3 = 6. The numbers 1 to 9 convert the other
    // way; a zero, a digit past 3 in a code or a negative number gives -1.
    const std::pair<int, int> cases[] = {{1, 11}, {3, 13},  {5, 22},  {7, 31},  {9, 33}, {11, 1},  {23, 6},
                                         {33, 9}, {10, -1}, {14, -1}, {20, -1}, {0, -1}, {34, -1}, {-5, -1}};
    for (auto [in, out] : cases) EXPECT_EQ(QTELayer::findId(in), out) << in;
}

TEST_F(QteGames, BalanceIsDecidedByTheFiveSecondsBeforeTheNeedle)
{
    struct Case {
        const char* name;
        int framesEarly;  // the needle passes 45 this many frames before 5 s
        bool wins;
    };
    for (const Case c : {Case{"same frame", 0, true}, Case{"a frame earlier", 1, false}}) {
        SCOPED_TRACE(c.name);
        won.clear();
        lost.clear();
        startHero(2);
        pressHero();
        ASSERT_TRUE(qte->balanceOn);
        EXPECT_TRUE(qte->balanceNode->isVisible());
        // Held upright by hand, then let go towards the edge.
        const int last = 300 - c.framesEarly;  // 5 s is the 300th frame
        // Counting from 1 steps last - 1 frames and leaves the deciding one to the step() below:
        // frame 300 for the first case, 299 for the second.
        for (int f = 1; f < last; ++f) {
            qte->needle()->setRotation(0);
            step();
        }
        ASSERT_TRUE(qte->balanceOn);
        // At half a degree a frame, one step takes the needle from 44.8 to 45.3, past the edge. If
        // that frame is also the 300th, the elapsed time is decided first and the player wins.
        qte->needle()->setRotation(44.8f);
        qte->drift = 1;
        step();
        if (c.framesEarly > 0) {
            EXPECT_LE(qte->balanceElapsed, 5.0);
        }
        EXPECT_FALSE(qte->balanceOn);
        EXPECT_EQ(won.size(), c.wins ? 1u : 0u);
        EXPECT_EQ(lost.size(), c.wins ? 0u : 1u);
        EXPECT_FALSE(qte->isVisible());
        EXPECT_TRUE(game->isRunning());
        endScene();
        game = nullptr;
    }
}

TEST_F(QteGames, BalanceButtonsSteerTheNeedleFromTheirRelease)
{
    startHero(2);
    pressHero();
    kf::Node* left = qte->balanceNode->getChildByTag(10);
    kf::Node* right = qte->balanceNode->getChildByTag(11);
    advance(1.0);
    const float before = qte->needle()->getRotation();
    advance(0.1);
    // 0.1 s is six frames, each adding 0.5 degrees.
    EXPECT_NEAR(qte->needle()->getRotation() - before, 6 * 0.5f, 0.01f) << "drifting right";
    touchBegin(screenPos(left));
    EXPECT_TRUE(qte->pressing);
    advance(0.05);
    // Three more frames of the old drift bring the needle to about 4.5 past before; a press that
    // already steered would have taken it below 3.
    EXPECT_GT(qte->needle()->getRotation(), before + 3) << "pressing alone changes nothing";
    touchEnd(screenPos(left));
    const float released = qte->needle()->getRotation();
    advance(0.1);
    // After the release the needle turns back by 1 degree a frame, twice the speed of the first
    // drift.
    EXPECT_NEAR(qte->needle()->getRotation() - released, -6.0f, 0.01f);
    // Alternating the buttons keeps it upright to the end.
    while (qte->balanceOn) {
        const float a = qte->needle()->getRotation();
        // Each button pushes against the lean, and acting at 10 degrees leaves ample room before
        // the edge at 45.
        if (a > 10) tap(screenPos(left));
        if (a < -10) tap(screenPos(right));
        step();
    }
    // balanceOn also goes false on a loss, so the end of the loop alone proves nothing.
    EXPECT_EQ(won, std::vector<int>{QTELayer::kBalance});
}
