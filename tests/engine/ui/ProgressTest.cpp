// Progress indicators: which part of the picture a bar or a radial shows.
#include <cmath>

#include "engine/ui/ProgressActions.h"
#include "engine/ui/ProgressTimer.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

class ProgressTest : public RenderTest {
protected:
    // The picture is 100 wide, so one percent of a horizontal bar is one unit of width.
    void SetUp() override { writeSolid("bar.png", 100, 40, kGreen); }
    // With the anchor at the lower left corner the picture covers x from 100 to 200 and y from 100
    // to 140; a bar growing from the left ends at x = 100 + percent.
    Ref<ProgressTimer> make(ProgressTimer::Type type, float percent)
    {
        Ref<ProgressTimer> p = ProgressTimer::create(Sprite::create("bar.png"));
        p->setType(type);
        p->setPercentage(percent);
        p->setAnchorPoint({0, 0});
        p->setPosition(100, 100);
        return p;
    }
    bool lit(float x, float y) { return near(at(x, y), kGreen); }
};

// Along an axis with rate 1 the shown part starts at midpoint * (1 - share) and is as long as the
// share; with rate 0 the axis is shown in full. From the right at 25 percent: 1 * 0.75 = 0.75, up
// to 1. From the middle at 50 percent: 0.5 * 0.5 = 0.25, up to 0.75.
TEST_F(ProgressTest, BarShowsItsShareFromTheChosenEnd)
{
    struct Case {
        Vec2 midpoint, rate;
        float percent;
        Rect shown;  // unit rectangle expected
    };
    const Case cases[] = {
        {{0, 1}, {1, 0}, 50, {0, 0, 0.5f, 1}},       // from the left
        {{1, 1}, {1, 0}, 25, {0.75f, 0, 0.25f, 1}},  // from the right
        {{0, 0}, {0, 1}, 30, {0, 0, 1, 0.3f}},       // from the bottom up
        {{0, 1}, {0, 1}, 40, {0, 0.6f, 1, 0.4f}},    // from the top down
        {{0.5f, 0.5f}, {1, 0}, 50, {0.25f, 0, 0.5f, 1}},  // from the middle outwards
        {{0, 1}, {1, 0}, 0, {0, 0, 0, 1}},
        {{0, 1}, {1, 0}, 100, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        Ref<ProgressTimer> p = make(ProgressTimer::Type::Bar, c.percent);
        p->setMidpoint(c.midpoint);
        p->setBarChangeRate(c.rate);
        Rect r = p->barRect();
        EXPECT_NEAR(r.minX(), c.shown.minX(), 1e-4) << c.percent;
        EXPECT_NEAR(r.maxX(), c.shown.maxX(), 1e-4) << c.percent;
        EXPECT_NEAR(r.minY(), c.shown.minY(), 1e-4) << c.percent;
        EXPECT_NEAR(r.maxY(), c.shown.maxY(), 1e-4) << c.percent;
    }
}

// The edge lies at x = 150. The samples stay 2 units away from it, so the result does not hang on
// how the edge pixel is drawn.
TEST_F(ProgressTest, HalfBarCoversHalfThePicture)
{
    Ref<ProgressTimer> p = make(ProgressTimer::Type::Bar, 50);
    p->setMidpoint({0, 1});
    p->setBarChangeRate({1, 0});
    runNode(p);
    frame();
    EXPECT_TRUE(lit(101, 120));
    EXPECT_TRUE(lit(148, 120));
    EXPECT_FALSE(lit(152, 120));
    EXPECT_FALSE(lit(198, 120));
    p->setPercentage(150);  // clamped
    EXPECT_EQ(p->getPercentage(), 100);
    // Drawn again to show that a change on a node already on stage reaches the picture, not just
    // the stored value.
    frame();
    EXPECT_TRUE(lit(198, 120));
}

TEST_F(ProgressTest, RadialSweepsClockwiseFromTwelveOrBackwards)
{
    writeSolid("round.png", 100, 100, kGreen);
    Ref<ProgressTimer> p = ProgressTimer::create(Sprite::create("round.png"));
    p->setAnchorPoint({0, 0});
    p->setPosition(100, 100);
    // No type or midpoint is set: the test relies on a new timer being a radial around the centre.
    p->setPercentage(25);
    runNode(p);
    frame();
    // Centre (150, 150): a quarter clockwise from 12 o'clock is the top-right quadrant.
    EXPECT_TRUE(lit(170, 180));
    // This point is about 64 from the centre, beyond the half width of 50: the sweep cuts the
    // whole square, not a circle inside it.
    EXPECT_TRUE(lit(195, 195));  // the corner is reached
    EXPECT_FALSE(lit(130, 180));
    EXPECT_FALSE(lit(170, 120));
    p->setReverseDirection(true);
    frame();
    EXPECT_TRUE(lit(130, 180));
    EXPECT_TRUE(lit(105, 195));
    EXPECT_FALSE(lit(170, 180));
    p->setReverseDirection(false);
    // 62.5 percent of 360 is 225 degrees, the bottom-left diagonal. Clockwise from the top, (130,
    // 110) lies at about 207 degrees and is covered; (110, 130) lies at about 243 and is not.
    p->setPercentage(62.5f);  // through 12 to 7:30
    frame();
    EXPECT_TRUE(lit(170, 120));
    EXPECT_TRUE(lit(130, 110));  // bottom-left, below the diagonal
    EXPECT_FALSE(lit(110, 130)); // above it
    EXPECT_FALSE(lit(130, 180));
}

// One of five seconds takes 100 down to 80. Values on the way are compared with a tolerance, but a
// finished action must land exactly on its target. ProgressTo starts from the current value, here
// the 0 left by the first action, so half of its second gives 25.
TEST_F(ProgressTest, ProgressActionsRunThePercentage)
{
    Ref<ProgressTimer> p = make(ProgressTimer::Type::Bar, 0);
    runNode(p);
    p->runAction(ProgressFromTo::create(5.0f, 100, 0));
    advance(1.0);
    EXPECT_NEAR(p->getPercentage(), 80, 0.5f);
    advance(4.0);
    EXPECT_EQ(p->getPercentage(), 0);
    p->runAction(ProgressTo::create(1.0f, 50));
    advance(0.5);
    EXPECT_NEAR(p->getPercentage(), 25, 0.5f);
    advance(0.5);
    EXPECT_EQ(p->getPercentage(), 50);
}

}  // namespace
}  // namespace kf::test
