// Nine-slice boxes and clipping nodes, checked where their faults show: a
// stretched corner, a stencil that leaks or a spotlight that is not clear.
#include "engine/actions/Actions.h"
#include "engine/render/ClippingNode.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

class NineSliceTest : public RenderTest {
protected:
    void SetUp() override
    {
        // 48 x 48: 16-pixel red corners, green edges, blue centre.
        writePicture("frame.png", 48, 48, [](int x, int y) {
            bool cx = x < 16 || x >= 32, cy = y < 16 || y >= 32;
            return cx && cy ? kRed : (cx || cy) ? kGreen : kBlue;
        });
    }
};

TEST_F(NineSliceTest, CornersKeepTheirSizeEdgesAndCentreStretch)
{
    Ref<Scale9Sprite> box = Scale9Sprite::create("frame.png");
    box->setPreferredSize({200, 100});
    box->setAnchorPoint({0, 0});
    box->setPosition(100, 100);
    EXPECT_EQ(box->getContentSize(), Size(200, 100));
    runNode(box);
    frame();
    // Each corner is exactly 16 x 16, whatever the box size.
    for (Vec2 corner : {Vec2(100, 100), Vec2(284, 100), Vec2(100, 184), Vec2(284, 184)}) {
        EXPECT_TRUE(near(at(corner.x + 1, corner.y + 1), kRed)) << corner.x << "," << corner.y;
        EXPECT_TRUE(near(at(corner.x + 15, corner.y + 15), kRed)) << corner.x << "," << corner.y;
    }
    EXPECT_TRUE(near(at(117, 108), kGreen));  // bottom edge right after the corner
    EXPECT_TRUE(near(at(108, 117), kGreen));  // left edge right above the corner
    EXPECT_TRUE(near(at(282, 108), kGreen));
    EXPECT_TRUE(near(at(200, 150), kBlue));   // centre
    EXPECT_TRUE(near(at(117, 117), kBlue));
    EXPECT_TRUE(near(at(99, 150), kBlack));   // nothing outside
    EXPECT_TRUE(near(at(301, 150), kBlack));
}

TEST_F(NineSliceTest, NoSeamBetweenPiecesAtFractionalScales)
{
    // One colour everywhere: any gap or doubly drawn line between the nine
    // pieces shows against the black ground, at screen scales that put the
    // piece edges between pixels.
    writeSolid("plain.png", 48, 48, {200, 120, 40, 160});
    for (int width : {1000, 1130, 917}) {
        useRenderer(width, width * 480 / 800);
        Ref<Scale9Sprite> box = Scale9Sprite::create("plain.png");
        box->setPreferredSize({203.3f, 101.7f});
        box->setAnchorPoint({0, 0});
        box->setPosition(100.4f, 100.6f);
        box->setScale(1.37f);
        runNode(box);
        frame();
        // The frame's pixels (at() reads output pixels): the box spans
        // design points 100.4-378.9 by 100.6-239.9.
        const float k = float(width) / 800;
        const Color4B first = at(200 * k, 160 * k);
        ASSERT_GT(first.r, 0) << width;
        for (int y = int(102 * k); y < int(238 * k); ++y)
            for (int x = int(102 * k); x < int(377 * k); ++x)
                ASSERT_EQ(at(float(x), float(y)), first) << "width " << width << " at " << x << "," << y;
    }
}

TEST_F(NineSliceTest, BoxSmallerThanItsCornersShrinksThemEvenly)
{
    Ref<Scale9Sprite> box = Scale9Sprite::create("frame.png");
    box->setPreferredSize({20, 20});
    box->setAnchorPoint({0, 0});
    box->setPosition(100, 100);
    runNode(box);
    frame();
    EXPECT_TRUE(near(at(101, 101), kRed));
    EXPECT_TRUE(near(at(118, 118), kRed));
    EXPECT_TRUE(near(at(121, 110), kBlack));
}

TEST_F(NineSliceTest, OpacityAndExplicitInsets)
{
    Ref<Scale9Sprite> box = Scale9Sprite::create("frame.png", Rect(8, 8, 32, 32));
    box->setPreferredSize({100, 100});
    box->setAnchorPoint({0, 0});
    box->setPosition(100, 100);
    box->setOpacity(0);
    runNode(box);
    frame();
    EXPECT_TRUE(near(at(104, 104), kBlack));  // fully faded
    box->setOpacity(255);
    frame();
    // Only 8 pixels of corner now; the rest of the corner picture stretches.
    EXPECT_TRUE(near(at(104, 104), kRed));
    EXPECT_TRUE(near(at(120, 104), kRed));   // picture x 8..16 is red and belongs to the stretched edge
    EXPECT_TRUE(near(at(150, 150), kBlue));
}

class ClippingTest : public RenderTest {
protected:
    void SetUp() override
    {
        // A disc of radius 20 in a 60 x 60 transparent picture.
        writePicture("disc.png", 60, 60, [](int x, int y) {
            float dx = float(x) - 29.5f, dy = float(y) - 29.5f;
            return dx * dx + dy * dy <= 400 ? kWhite : Color4B{255, 255, 255, 0};
        });
        writeSolid("bright.png", 200, 200, {250, 250, 100, 255});
    }
    // A bright panel under a dark layer clipped by the disc at (200, 200).
    ClippingNode* build(bool inverted, float threshold)
    {
        Ref<Scene> scene = Scene::create();
        Ref<Sprite> bright = Sprite::create("bright.png");
        bright->setPosition(200, 200);
        scene->addChild(bright);
        Ref<Sprite> disc = Sprite::create("disc.png");
        disc->setPosition(200, 200);
        Ref<ClippingNode> clip = ClippingNode::create(disc);
        clip->setInverted(inverted);
        clip->setAlphaThreshold(threshold);
        Ref<LayerColor> dark = LayerColor::create({0, 0, 0, 200}, 200, 200);
        dark->setPosition(100, 100);
        clip->addChild(dark);
        scene->addChild(clip, 1);
        runScene(scene);
        return clip;
    }
    bool isDark(Color4B c) { return c.r < 60 && c.g < 60; }
    bool isBright(Color4B c) { return c.r > 240 && c.g > 240; }
};

TEST_F(ClippingTest, InvertedSpotlightIsClearInsideTheStencilAndDarkOutside)
{
    build(true, 0.01f);
    frame();
    for (Vec2 p : {Vec2(200, 200), Vec2(215, 200), Vec2(200, 185)})
        EXPECT_TRUE(isBright(at(p.x, p.y))) << p.x << "," << p.y << " " << at(p.x, p.y);
    // Inside the stencil picture's rectangle but outside its disc: dark.
    for (Vec2 p : {Vec2(225, 225), Vec2(175, 175), Vec2(200, 226), Vec2(120, 120), Vec2(290, 200)})
        EXPECT_TRUE(isDark(at(p.x, p.y))) << p.x << "," << p.y << " " << at(p.x, p.y);
}

TEST_F(ClippingTest, PlainClippingShowsContentOnlyInsideTheStencil)
{
    build(false, 0.01f);
    frame();
    EXPECT_TRUE(isDark(at(200, 200))) << at(200, 200);
    EXPECT_TRUE(isBright(at(225, 225))) << at(225, 225);
    EXPECT_TRUE(isBright(at(120, 120)));
}

TEST_F(ClippingTest, ThresholdOneCountsTheStencilsWholeRectangle)
{
    build(true, 1.0f);
    frame();
    // The disc picture's transparent corners count too: clear there as well.
    EXPECT_TRUE(isBright(at(225, 225))) << at(225, 225);
    EXPECT_TRUE(isDark(at(235, 235))) << at(235, 235);  // outside the 60 x 60 picture
}

TEST_F(ClippingTest, StencilRunsItsActionsWhileTheClippingNodeRuns)
{
    ClippingNode* clip = build(true, 0.01f);
    clip->getStencil()->runAction(MoveTo::create(0.5f, {150, 150}));
    advance(0.6);
    frame();
    EXPECT_TRUE(isBright(at(150, 150)));
    EXPECT_TRUE(isDark(at(200, 200)));
    EXPECT_TRUE(clip->getStencil()->isRunning());
}

TEST_F(ClippingTest, GraphicsCardMaskingGivesTheSameSpotlight)
{
    if (!useWindowRenderer(800, 480) || !renderer_->context().supportsMasking())
        GTEST_SKIP() << "no renderer with custom blend modes here";
    for (bool inverted : {true, false}) {
        build(inverted, 0.01f);
        frame();
        EXPECT_EQ(isBright(at(200, 200)), inverted) << at(200, 200);
        EXPECT_EQ(isDark(at(225, 225)), inverted) << at(225, 225);
        EXPECT_EQ(isDark(at(120, 120)), inverted) << at(120, 120);
    }
}

}  // namespace
}  // namespace kf::test
