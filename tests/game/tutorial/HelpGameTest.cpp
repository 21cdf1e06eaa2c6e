// The first-battle lesson on the Start menu: its spotlight kit, the half
// second in which it takes nothing, and the one touch it lets through.
#include "engine/render/ClippingNode.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "game/battle/GameMain.h"
#include "tests/game/app/StartFixture.h"

namespace {

using kf::Vec2;

std::string pictureOf(kf::Node* node)
{
    auto* sprite = dynamic_cast<kf::Sprite*>(node);
    return sprite && sprite->getTexture() ? sprite->getTexture()->getName() : "";
}

class FirstBattleLesson : public StartMenuTest {
protected:
    // A new player who has seen the cartoon, on the Start menu until the
    // start button has faded in and the lesson is up.
    void SetUp() override
    {
        StartMenuTest::SetUp();
        writeSave([](Data& d) { d.cartoonSeen = 1; });
        openStartMenu();
        ASSERT_TRUE(stepUntil([&] { return lesson() != nullptr; }, kButtonsIn + 0.1));
        // What the lesson does not claim falls through to this layer.
        below = kf::test::RecordingLayer::create(50, true, true);
        below->setTouchEnabled(true);
        getRunningScene()->addChild(below, -1);
    }
    void TearDown() override
    {
        StartMenuTest::TearDown();
        below = nullptr;
    }
    kf::Ref<kf::test::RecordingLayer> below;
};

TEST_F(FirstBattleLesson, DarkensAllButTheStartButtonAndPointsAtIt)
{
    HelpGame* help = lesson();
    EXPECT_EQ(help->getParent(), start());
    EXPECT_EQ(help->getZOrder(), 100);
    EXPECT_EQ(help->step, 1);
    EXPECT_FALSE(start()->mainMenu->isEnabled());
    ASSERT_TRUE(help->kit.root->isVisible());

    auto* dark = dynamic_cast<kf::ClippingNode*>(help->kit.root->getChildByTag(HelpKit::kDarkeningTag));
    ASSERT_NE(dark, nullptr);
    EXPECT_TRUE(dark->isInverted());
    EXPECT_FLOAT_EQ(dark->getAlphaThreshold(), 0.01f);
    EXPECT_EQ(dark->getStencil(), help->kit.spotlight.get());
    ASSERT_EQ(dark->getChildrenCount(), 1u);
    auto* shade = dynamic_cast<kf::LayerColor*>(dark->getChildren()[0].get());
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->getColor(), (kf::Color3B{0, 0, 0}));
    EXPECT_EQ(shade->getOpacity(), 150);
    EXPECT_EQ(shade->getContentSize(), kf::Size(800, 480));

    kf::Sprite* spot = help->kit.spotlight.get();
    EXPECT_EQ(pictureOf(spot), "maskS.png");
    EXPECT_EQ(spot->getPosition(), Vec2(401, 86));
    EXPECT_FLOAT_EQ(spot->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(spot->getScaleY(), 0.6f);

    kf::Node* hand = help->kit.hand();
    EXPECT_EQ(pictureOf(hand), "clickHand.png");
    EXPECT_EQ(hand->getZOrder(), 10);
    EXPECT_EQ(hand->getPosition(), Vec2(401, 86));
    EXPECT_FALSE(help->kit.ring()->isVisible());
    EXPECT_EQ(pictureOf(help->kit.ring()), "circleB.png");
    ASSERT_NE(help->kit.guide(), nullptr);
    EXPECT_FALSE(help->kit.guide()->isVisible());

    // The hand pulses: 1.2 after 0.8 s, back to 1.0 after 1.6 s.
    const float before = hand->getScale();
    advance(0.8);
    EXPECT_GT(hand->getScale(), before);
    EXPECT_NEAR(hand->getScale(), 1.2f, 0.02f);
    advance(0.8);
    EXPECT_NEAR(hand->getScale(), 1.0f, 0.02f);
}

TEST_F(FirstBattleLesson, TakesNoTouchForHalfASecondThenOnlyTheStartButton)
{
    // At first a touch is not claimed: it reaches what lies below and the
    // disabled menu does nothing with it.
    tap(kStartAt);
    advance(0.45);
    tap(kStartAt);
    EXPECT_EQ(below->events.size(), 4u);
    EXPECT_EQ(clicks(), 0);
    step();
    ASSERT_EQ(kind(), "start");

    advance(0.05);
    ASSERT_TRUE(lesson()->canClick);
    below->events.clear();
    // Just outside the spotlight's box (x 301 to 501, y 56 to 116), and far
    // away: swallowed, nothing happens.
    for (Vec2 miss : {Vec2(299, 86), Vec2(401, 54), Vec2(503, 86), Vec2(401, 118), kRankingAt, kRouletteAt})
        tap(miss);
    EXPECT_TRUE(below->events.empty());
    EXPECT_TRUE(lesson()->kit.root->isVisible());
    EXPECT_FALSE(start()->mainMenu->isEnabled());
    EXPECT_FALSE(dialogs()->roulettePanel);
    EXPECT_FALSE(logContains("no ranking yet"));
    EXPECT_EQ(clicks(), 0);

    // The spotlight's corner counts: the menu comes back, the lesson hides and
    // the first battle starts.
    tap({303, 58});
    EXPECT_TRUE(start()->mainMenu->isEnabled());
    EXPECT_FALSE(lesson()->canClick);
    EXPECT_FALSE(lesson()->kit.root->isVisible());
    EXPECT_EQ(clicks(), 1);
    step();
    EXPECT_EQ(kind(), "battle");
}

TEST_F(FirstBattleLesson, TheBackKeyStillReachesTheStartMenuAlone)
{
    advance(0.5);
    backKey();
    EXPECT_EQ(platform->backs, 1);
    EXPECT_TRUE(lesson()->kit.root->isVisible());
    EXPECT_EQ(lesson()->step, 1);
}

}  // namespace
