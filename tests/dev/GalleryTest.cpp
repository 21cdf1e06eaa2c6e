// The widget gallery of the development scenes, checked where its widgets'
// faults would show: nine-slice corners, the spotlight, a half bar and a
// turned sprite.
#include <algorithm>

#include "desktop/dev/Gallery.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

using namespace dev;

// Each test starts from a gallery frame that SetUp has already drawn, so the test bodies only read
// pixels through `at` and compare them with the layout constants in `gallery`.
class GalleryTest : public RenderTest {
protected:
    void SetUp() override
    {
        // The scene has to be running before time is advanced, and the frame is drawn last so that
        // the pixels read are those of the scene half a second in.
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
    auto red = [&](float x, float y) {
        Color4B c = at(x, y);
        return c.r > 180 && c.g < 80 && c.b < 80;
    };
    // Each entry is the low x, low y end of a corner square, so the squares at the far sides start
    // `k` before the panel's edge.
    for (Vec2 corner : {Vec2(x0, y0), Vec2(x1 - k, y0), Vec2(x0, y1 - k), Vec2(x1 - k, y1 - k)}) {
        EXPECT_TRUE(red(corner.x + 1, corner.y + 1)) << corner.x << "," << corner.y;
        // A corner drawn too small fails here, near its inner end; one that was stretched fails
        // below, where 2 past `k` must no longer be red.
        EXPECT_TRUE(red(corner.x + k - 2, corner.y + k - 2)) << corner.x << "," << corner.y;
    }
    EXPECT_FALSE(red(x0 + k + 2, y0 + 2));
    EXPECT_FALSE(red(x0 + 2, y0 + k + 2));
}

TEST_F(GalleryTest, SpotlightIsClearInsideAndDarkOutside)
{
    using namespace gallery;
    // The strongest channel counts, so "dark" means that red, green and blue are all low.
    auto brightness = [&](float x, float y) {
        Color4B c = at(x, y);
        return std::max({c.r, c.g, c.b});
    };
    for (float dx : {-30.f, 0.f, 30.f}) EXPECT_GT(brightness(kSpotCentre.x + dx, kSpotCentre.y), 240) << dx;
    // The middle point is only 8 beyond the radius, which catches a hole drawn too large; the
    // others sit near opposite corners of the panel.
    for (Vec2 p : {Vec2(kSpotPanel.minX() + 10, kSpotPanel.minY() + 10),
                   Vec2(kSpotCentre.x + kSpotRadius + 8, kSpotCentre.y),
                   Vec2(kSpotPanel.maxX() - 10, kSpotPanel.maxY() - 10)})
        EXPECT_LT(brightness(p.x, p.y), 80) << p.x << "," << p.y;
}

TEST_F(GalleryTest, HalfBarCoversHalfItsPicture)
{
    using namespace gallery;
    const float left = kBarCentre.x - kBarSize.width / 2;
    auto green = [&](float x) {
        Color4B c = at(x, kBarCentre.y);
        return c.g > 150 && c.r < 120;
    };
    EXPECT_TRUE(green(left + 10));
    // The bar's end is pinned to within 2 either side of the middle.
    EXPECT_TRUE(green(left + kBarSize.width / 2 - 2));
    EXPECT_FALSE(green(left + kBarSize.width / 2 + 2));
    EXPECT_FALSE(green(left + kBarSize.width - 10));
}

TEST_F(GalleryTest, TurnedSpriteStaysInsideItsBoundingBox)
{
    using namespace gallery;
    // A 64-square turned 30 degrees reaches (cos 30 + sin 30) * 32 = 43.7
    // from its centre along the axes' directions, not further.
    auto orange = [&](float x, float y) {
        Color4B c = at(x, y);
        return c.r > 200 && c.g > 100 && c.g < 190 && c.b < 90;
    };
    EXPECT_TRUE(orange(kRotatedCentre.x + 10, kRotatedCentre.y - 10));
    // 46 is just past the 43.7 reach worked out above, so a sprite drawn too large shows here.
    EXPECT_FALSE(orange(kRotatedCentre.x + 46, kRotatedCentre.y));
    EXPECT_FALSE(orange(kRotatedCentre.x, kRotatedCentre.y + 46));
    // The unturned square's corner lies outside the turned one.
    EXPECT_FALSE(orange(kRotatedCentre.x + 30, kRotatedCentre.y + 30));
}

}  // namespace
}  // namespace kf::test
