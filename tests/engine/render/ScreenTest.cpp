// The whole screen: the design area letterboxed into outputs of other
// shapes (and the mapping of mouse points back to design points), and the
// widget gallery checked where its widgets' faults would show.
#include <algorithm>

#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Gallery.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

class LetterboxTest : public RenderTest {};

TEST_F(LetterboxTest, DesignAreaIsFittedWholeAndMousePointsMapBack)
{
    struct Case {
        int outW, outH;      // output pixels
        int winW, winH;      // window points (HiDPI: fewer than pixels)
        SDL_Rect viewport;   // expected design area in pixels
    };
    const Case cases[] = {
        {800, 480, 800, 480, {0, 0, 800, 480}},
        {1000, 480, 1000, 480, {100, 0, 800, 480}},      // bars left and right
        {1600, 1200, 1600, 1200, {0, 120, 1600, 960}},   // bars top and bottom, scale 2
        {1600, 960, 800, 480, {0, 0, 1600, 960}},        // HiDPI window of 800 x 480 points
        {2000, 960, 1000, 480, {200, 0, 1600, 960}},     // HiDPI and letterboxed
    };
    writeSolid("dot.png", 10, 10, kRed);
    for (const Case& c : cases) {
        useRenderer(c.outW, c.outH);
        Ref<Scene> scene = Scene::create();
        scene->addChild(LayerColor::create({0, 0, 255, 255}));
        Ref<Sprite> dot = Sprite::create("dot.png");
        dot->setPosition(200, 100);
        scene->addChild(dot);
        runScene(scene);
        frame();
        SDL_Rect vp = renderer_->context().getViewport();
        EXPECT_EQ(vp.x, c.viewport.x);
        EXPECT_EQ(vp.y, c.viewport.y);
        EXPECT_EQ(vp.w, c.viewport.w);
        EXPECT_EQ(vp.h, c.viewport.h);
        // Bars are black, the design area blue.
        if (vp.x > 0) {
            EXPECT_TRUE(near(outputPixel(vp.x / 2, c.outH / 2), kBlack));
        }
        if (vp.y > 0) {
            EXPECT_TRUE(near(outputPixel(c.outW / 2, vp.y / 2), kBlack));
        }
        EXPECT_TRUE(near(outputPixel(vp.x + 2, vp.y + 2), kBlue));

        // The window point over the dot's centre maps to the dot's design point.
        float scale = float(vp.w) / 800;
        Vec2 pixel{float(vp.x) + 200 * scale, float(vp.y) + (480 - 100) * scale};
        EXPECT_TRUE(near(outputPixel(int(pixel.x), int(pixel.y)), kRed)) << c.outW << "x" << c.outH;
        Vec2 windowPoint{pixel.x * float(c.winW) / float(c.outW), pixel.y * float(c.winH) / float(c.outH)};
        Vec2 px = Renderer::windowPointToPixels(windowPoint, Size(float(c.winW), float(c.winH)),
                                                renderer_->getOutputSize());
        Vec2 design = Director::getInstance()->convertScreenToDesign(px);
        EXPECT_NEAR(design.x, 200, 0.5f) << c.outW << "x" << c.outH;
        EXPECT_NEAR(design.y, 100, 0.5f) << c.outW << "x" << c.outH;
    }
}

TEST_F(LetterboxTest, ScreenshotIsTheDesignAreaAsPng)
{
    useRenderer(1000, 700);
    runNode(LayerColor::create({0, 255, 0, 255}));
    frame();
    std::string file = (dir_ / "shot.png").string();
    ASSERT_TRUE(renderer_->saveScreenshot(file));
    SDL_Surface* s = IMG_Load(file.c_str());
    ASSERT_NE(s, nullptr);
    // 1000 x 700 shows the design area at scale 1.25: 1000 x 600, bars cut off.
    EXPECT_EQ(s->w, 1000);
    EXPECT_EQ(s->h, 600);
    const auto* p = static_cast<const uint8_t*>(s->pixels);
    EXPECT_EQ(p[1], 255);  // the top-left pixel is the layer's green, not a bar
    SDL_FreeSurface(s);
}

class GalleryTest : public RenderTest {
protected:
    void SetUp() override
    {
        runScene(createGalleryScene());
        advance(0.5);
        frame();
    }
};

TEST_F(GalleryTest, NineSliceCornersAreNotStretched)
{
    using namespace gallery;
    const float x0 = kNineCentre.x - kNineSize.width / 2, y0 = kNineCentre.y - kNineSize.height / 2;
    const float x1 = x0 + kNineSize.width, y1 = y0 + kNineSize.height;
    const float k = float(kNineCorner);
    auto red = [&](float x, float y) { Color4B c = at(x, y); return c.r > 180 && c.g < 80 && c.b < 80; };
    for (Vec2 corner : {Vec2(x0, y0), Vec2(x1 - k, y0), Vec2(x0, y1 - k), Vec2(x1 - k, y1 - k)}) {
        EXPECT_TRUE(red(corner.x + 1, corner.y + 1)) << corner.x << "," << corner.y;
        EXPECT_TRUE(red(corner.x + k - 2, corner.y + k - 2)) << corner.x << "," << corner.y;
    }
    EXPECT_FALSE(red(x0 + k + 2, y0 + 2));
    EXPECT_FALSE(red(x0 + 2, y0 + k + 2));
}

TEST_F(GalleryTest, SpotlightIsClearInsideAndDarkOutside)
{
    using namespace gallery;
    auto brightness = [&](float x, float y) { Color4B c = at(x, y); return std::max({c.r, c.g, c.b}); };
    for (float dx : {-30.f, 0.f, 30.f})
        EXPECT_GT(brightness(kSpotCentre.x + dx, kSpotCentre.y), 240) << dx;
    for (Vec2 p : {Vec2(kSpotPanel.minX() + 10, kSpotPanel.minY() + 10), Vec2(kSpotCentre.x + kSpotRadius + 8, kSpotCentre.y),
                   Vec2(kSpotPanel.maxX() - 10, kSpotPanel.maxY() - 10)})
        EXPECT_LT(brightness(p.x, p.y), 80) << p.x << "," << p.y;
}

TEST_F(GalleryTest, HalfBarCoversHalfItsPicture)
{
    using namespace gallery;
    const float left = kBarCentre.x - kBarSize.width / 2;
    auto green = [&](float x) { Color4B c = at(x, kBarCentre.y); return c.g > 150 && c.r < 120; };
    EXPECT_TRUE(green(left + 10));
    EXPECT_TRUE(green(left + kBarSize.width / 2 - 2));
    EXPECT_FALSE(green(left + kBarSize.width / 2 + 2));
    EXPECT_FALSE(green(left + kBarSize.width - 10));
}

TEST_F(GalleryTest, TurnedSpriteStaysInsideItsBoundingBox)
{
    using namespace gallery;
    // A 64-square turned 30 degrees reaches (cos 30 + sin 30) * 32 = 43.7
    // from its centre along the axes' directions, not further.
    auto orange = [&](float x, float y) { Color4B c = at(x, y); return c.r > 200 && c.g > 100 && c.g < 190 && c.b < 90; };
    EXPECT_TRUE(orange(kRotatedCentre.x + 10, kRotatedCentre.y - 10));
    EXPECT_FALSE(orange(kRotatedCentre.x + 46, kRotatedCentre.y));
    EXPECT_FALSE(orange(kRotatedCentre.x, kRotatedCentre.y + 46));
    // The unturned square's corner lies outside the turned one.
    EXPECT_FALSE(orange(kRotatedCentre.x + 30, kRotatedCentre.y + 30));
}

}  // namespace
}  // namespace kf::test
