// The whole screen: the design area letterboxed into outputs of other
// shapes, and the mapping of mouse points back to design points.
#include <algorithm>

#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

class LetterboxTest : public RenderTest {};

TEST_F(LetterboxTest, DesignAreaIsFittedWholeAndMousePointsMapBack)
{
    struct Case {
        int outW, outH;     // output pixels
        int winW, winH;     // window points (HiDPI: fewer than pixels)
        SDL_Rect viewport;  // expected design area in pixels
    };
    const Case cases[] = {
        {800, 480, 800, 480, {0, 0, 800, 480}},
        {1000, 480, 1000, 480, {100, 0, 800, 480}},     // bars left and right
        {1600, 1200, 1600, 1200, {0, 120, 1600, 960}},  // bars top and bottom, scale 2
        {1600, 960, 800, 480, {0, 0, 1600, 960}},       // HiDPI window of 800 x 480 points
        {2000, 960, 1000, 480, {200, 0, 1600, 960}},    // HiDPI and letterboxed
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

}  // namespace
}  // namespace kf::test
