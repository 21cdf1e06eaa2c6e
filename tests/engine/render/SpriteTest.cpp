// Sprites on the offscreen target: transforms, flips, colour, draw order,
// missing pictures, textures outliving their renderer, and drawn dots.
#include <cmath>

#include "engine/render/DrawPrimitives.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

class SpriteTest : public RenderTest {
protected:
    void SetUp() override
    {
        writeSolid("red64.png", 64, 64, kRed);
        // White square in the top-left quarter, blue elsewhere: shows mirrors.
        writePicture("marked.png", 40, 40, [](int x, int y) { return x < 20 && y < 20 ? kWhite : kBlue; });
    }
};

TEST_F(SpriteTest, RotatedSpriteFillsItsTurnedSquareOnly)
{
    Ref<Sprite> s = Sprite::create("red64.png");
    s->setPosition(400, 240);
    s->setRotation(45);
    runNode(s);
    frame();

    // The bounding box of a 64-square turned 45 degrees is 64 * sqrt(2) wide.
    Rect box = s->getBoundingBox();
    EXPECT_NEAR(box.size.width, 64 * std::sqrt(2.0f), 0.5f);
    EXPECT_NEAR(box.size.height, 64 * std::sqrt(2.0f), 0.5f);
    EXPECT_NEAR(box.midX(), 400, 0.5f);

    // Filled along the diagonals out to the tips, empty at the corners of the
    // unturned square (|dx| + |dy| > 45.25 lies outside the diamond).
    for (Vec2 d : {Vec2(0, 0), Vec2(43, 0), Vec2(-43, 0), Vec2(0, 43), Vec2(0, -43), Vec2(20, 20)})
        EXPECT_TRUE(near(at(400 + d.x, 240 + d.y), kRed)) << d.x << "," << d.y << " " << at(400 + d.x, 240 + d.y);
    for (Vec2 d : {Vec2(28, 28), Vec2(-28, 28), Vec2(28, -28), Vec2(-28, -28), Vec2(48, 0)})
        EXPECT_TRUE(near(at(400 + d.x, 240 + d.y), kBlack)) << d.x << "," << d.y;
}

TEST_F(SpriteTest, AnchorScaleAndFlipPlaceThePicture)
{
    struct Case {
        bool flipX, flipY;
        Vec2 whiteAt;  // where the white quarter lands, relative to the bottom-left corner
    };
    // The sprite is 40 x 40 scaled 2: 80 x 80 from (100, 100).
    const Case cases[] = {{false, false, {20, 60}}, {true, false, {60, 60}}, {false, true, {20, 20}}, {true, true, {60, 20}}};
    for (const Case& c : cases) {
        Ref<Sprite> s = Sprite::create("marked.png");
        s->setAnchorPoint({0, 0});
        s->setPosition(100, 100);
        s->setScale(2);
        s->setFlipX(c.flipX);
        s->setFlipY(c.flipY);
        runNode(s);
        frame();
        EXPECT_TRUE(near(at(100 + c.whiteAt.x, 100 + c.whiteAt.y), kWhite)) << c.flipX << c.flipY;
        // The opposite quarter is blue.
        EXPECT_TRUE(near(at(100 + 80 - c.whiteAt.x, 100 + 80 - c.whiteAt.y), kBlue)) << c.flipX << c.flipY;
        EXPECT_TRUE(near(at(99, 99), kBlack));
        EXPECT_TRUE(near(at(181, 181), kBlack));
    }
}

TEST_F(SpriteTest, ColourTintsAndOpacityFadesThroughCascade)
{
    writeSolid("white.png", 20, 20, kWhite);
    Ref<Node> parent = Node::create();
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    Ref<Sprite> s = Sprite::create("white.png");
    s->setColor({255, 0, 0});
    s->setPosition(50, 50);
    parent->addChild(s);
    Ref<Sprite> plain = Sprite::create("white.png");
    plain->setPosition(150, 50);
    plain->setColor({0, 255, 255});
    runNode(parent);
    Director::getInstance()->getRunningScene()->addChild(plain);
    frame();
    EXPECT_TRUE(near(at(50, 50), {128, 0, 0, 255})) << at(50, 50);
    EXPECT_TRUE(near(at(150, 50), {0, 255, 255, 255})) << at(150, 50);
}

TEST_F(SpriteTest, ZOrderDrawsNegativeChildrenBelowTheParent)
{
    writeSolid("green.png", 40, 40, kGreen);
    Ref<Sprite> parent = Sprite::create("red64.png");
    parent->setPosition(200, 200);
    Ref<Sprite> below = Sprite::create("green.png");
    below->setPosition(32, 32);
    parent->addChild(below, -1);
    Ref<Sprite> above = Sprite::create("green.png");
    above->setPosition(64, 64);  // the parent's top-right corner
    parent->addChild(above, 1);
    runNode(parent);
    frame();
    EXPECT_TRUE(near(at(200, 200), kRed));           // the parent hides the child below
    EXPECT_TRUE(near(at(230, 230), kGreen));         // the child above covers the parent
    EXPECT_TRUE(near(at(245, 245), kGreen));
}

TEST_F(SpriteTest, MissingPictureIsLoggedOnceAndDrawnAsPlaceholder)
{
    Ref<Sprite> a = Sprite::create("nothing-here.png");
    Ref<Sprite> b = Sprite::create("nothing-here.png");
    EXPECT_EQ(logCount("nothing-here.png"), 1u);
    EXPECT_EQ(a->getContentSize(), Size(TextureCache::kPlaceholderSize, TextureCache::kPlaceholderSize));
    EXPECT_TRUE(a->getTexture()->isPlaceholder());
    a->setPosition(100, 100);
    runNode(a);
    frame();
    // Magenta and black squares of 8 points.
    EXPECT_TRUE(near(at(100 - 12, 100 + 12), {255, 0, 255, 255})) << at(88, 112);
    EXPECT_TRUE(near(at(100 - 4, 100 + 12), kBlack));
}

TEST_F(SpriteTest, EmptySpriteDrawsNothingUntilGivenAPicture)
{
    Ref<Sprite> s = Sprite::create();
    EXPECT_EQ(s->getContentSize(), Size());
    s->setPosition(100, 100);
    runNode(s);
    frame();
    EXPECT_TRUE(near(at(100, 100), kBlack));
    s->setTexture("red64.png");
    EXPECT_EQ(s->getContentSize(), Size(64, 64));
    frame();
    EXPECT_TRUE(near(at(100, 100), kRed));
}

TEST_F(SpriteTest, TexturesSurviveANewRenderer)
{
    Ref<Sprite> s = Sprite::create("red64.png");
    s->setPosition(100, 100);
    runNode(s);
    frame();
    EXPECT_TRUE(near(at(100, 100), kRed));
    useRenderer(800, 480);  // the old renderer and its textures are gone
    frame();
    EXPECT_TRUE(near(at(100, 100), kRed));
}

TEST_F(SpriteTest, SameTextureSpritesShareOneDrawCall)
{
    Ref<Node> root = Node::create();
    for (int i = 0; i < 50; ++i) {
        Ref<Sprite> s = Sprite::create("red64.png");
        s->setPosition(float(10 + i * 10), 100);
        root->addChild(s);
    }
    runNode(root);
    frame();
    EXPECT_EQ(renderer_->context().getDrawCalls(), 1);
}

TEST_F(SpriteTest, ColourLayerFillsItsRectangleWithOpacity)
{
    Ref<LayerColor> full = LayerColor::create({0, 0, 255, 255});
    Ref<LayerColor> sized = LayerColor::create({255, 255, 255, 128}, 100, 50);
    sized->setPosition(300, 300);
    Ref<Scene> scene = Scene::create();
    scene->addChild(full);
    scene->addChild(sized);
    runScene(scene);
    frame();
    EXPECT_TRUE(near(at(5, 5), kBlue));
    EXPECT_TRUE(near(at(795, 475), kBlue));
    EXPECT_TRUE(near(at(350, 325), {128, 128, 255, 255})) << at(350, 325);
    EXPECT_TRUE(near(at(405, 325), kBlue));
    EXPECT_TRUE(near(at(350, 355), kBlue));
}

// A node that draws dots as the blade trail does: the size given per dot,
// the colour the drawing colour of the moment.
class Dots : public Node {
public:
    static Ref<Dots> create() { return makeInit<Dots>(); }
    void draw(RenderContext& ctx, const Transform& world) override
    {
        drawColor4B(ctx, 255, 0, 0, 255);
        drawDot(ctx, world, {100, 100}, 8);
        drawColor4B(ctx, 0, 255, 0, 255);
        pointSize(ctx, 20);
        drawPoint(ctx, world, {300, 100});
    }
};

TEST_F(SpriteTest, DotsHaveTheirSizeAndTheDrawingColour)
{
    Ref<Dots> dots = Dots::create();
    dots->setPosition(50, 50);  // dots are placed in the node's space
    runNode(dots);
    frame();
    EXPECT_TRUE(near(at(150, 150), kRed));
    EXPECT_TRUE(near(at(152.5f, 150), kRed));   // inside the 8-point dot
    EXPECT_TRUE(near(at(156, 150), kBlack));    // outside it
    EXPECT_TRUE(near(at(150, 144), kBlack));
    EXPECT_TRUE(near(at(350, 150), kGreen));
    EXPECT_TRUE(near(at(358, 150), kGreen));    // inside the 20-point dot
    EXPECT_TRUE(near(at(350, 142), kGreen));
    EXPECT_TRUE(near(at(363, 150), kBlack));
    EXPECT_TRUE(near(at(357, 157), kBlack));    // round: the square's corner stays clear
}

}  // namespace
}  // namespace kf::test
