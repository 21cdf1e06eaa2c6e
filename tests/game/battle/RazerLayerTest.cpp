// The blade trail: one point per point of length, thinned from its old end
// every frame, at most 500 kept, drawn thick in the middle and thin at the
// ends, erased when the finger lifts, and never taking touches from the
// battle underneath.
#include <gtest/gtest.h>

#include "game/battle/RazerLayer.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

class RazerLayerTest : public RenderTest {
protected:
    void SetUp() override
    {
        auto root = Node::create();
        battle = RecordingLayer::create(0, true, true);
        root->addChild(battle);
        trail = RazerLayer::create();
        root->addChild(trail);
        runNode(root);
    }
    // Height of the drawn trail (non-black pixels) in the column at x.
    int thicknessAt(int x, int yFrom, int yTo)
    {
        int n = 0;
        for (int y = yFrom; y <= yTo; ++y) n += at(float(x), float(y)) != kBlack;
        return n;
    }

    Ref<RecordingLayer> battle;
    Ref<RazerLayer> trail;
};

TEST_F(RazerLayerTest, ARestingFingerLeavesNoTrail)
{
    touchBegin({400, 240});
    ASSERT_EQ(trail->trailPoints.size(), 1u);
    frame();
    EXPECT_TRUE(trail->trailPoints.empty());
    EXPECT_EQ(at(400, 240), kBlack);
    touchEnd({400, 240});
}

TEST_F(RazerLayerTest, AStrokeKeepsItsNewestFiveHundredPointsOneAPointOfLength)
{
    touchBegin({0, 240});
    touchMove({800, 240});
    // The start point, then one point per point of length from it: x = 0..799.
    ASSERT_EQ(trail->trailPoints.size(), 801u);
    EXPECT_FLOAT_EQ(trail->trailPoints[1].x, 0);
    EXPECT_FLOAT_EQ(trail->trailPoints[800].x, 799);
    frame();
    ASSERT_EQ(trail->trailPoints.size(), RazerLayer::kMaxPoints);
    EXPECT_FLOAT_EQ(trail->trailPoints.front().x, 300);
    EXPECT_FLOAT_EQ(trail->trailPoints.back().x, 799);
    // Thick in the middle of the trail, thin at its ends.
    const int middle = thicknessAt(550, 225, 255);
    EXPECT_GE(middle, 7);
    EXPECT_LE(middle, 9);
    EXPECT_LE(thicknessAt(304, 225, 255), 3);
    EXPECT_LE(thicknessAt(795, 225, 255), 3);
    EXPECT_EQ(thicknessAt(250, 225, 255), 0);

    // Each frame thins the trail by ten points from the old end.
    frame();
    EXPECT_EQ(trail->trailPoints.size(), RazerLayer::kMaxPoints - RazerLayer::kFadePerFrame);
    EXPECT_FLOAT_EQ(trail->trailPoints.front().x, 310);

    // Lifting the finger erases it at once.
    touchEnd({800, 240});
    EXPECT_TRUE(trail->trailPoints.empty());
    frame();
    EXPECT_EQ(thicknessAt(550, 225, 255), 0);
}

TEST_F(RazerLayerTest, ShortMovesAddNothingAndTheBattleStillSeesEveryTouch)
{
    touchBegin({100, 100});
    touchMove({100.5f, 100.5f});  // under one point of length
    EXPECT_EQ(trail->trailPoints.size(), 1u);
    touchMove({110.5f, 100.5f});  // from (100.5, 100.5): ten points
    EXPECT_EQ(trail->trailPoints.size(), 11u);
    touchCancel({110.5f, 100.5f});
    EXPECT_TRUE(trail->trailPoints.empty());
    // The trail does not swallow: the layer under it got the whole touch.
    EXPECT_EQ(battle->events, (std::vector<std::string>{"began", "moved", "moved", "cancelled"}));
}

}  // namespace
}  // namespace kf::test
