// The window's backends: the names --renderer takes, and the software
// backend, which draws with our rasteriser into a picture of the window's
// size and shows it on the window (checked under SDL's offscreen video
// driver, whose window keeps the shown pixels in memory).
#include <cstring>
#include <utility>
#include <vector>

#include "desktop/dev/Gallery.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

TEST(RendererBackendTest, NamesOfTheBackends)
{
    struct Case {
        const char* name;
        bool ok;
        RendererBackend backend;
    };
    const Case cases[] = {
        {"auto", true, RendererBackend::Auto},         {"gpu", true, RendererBackend::Gpu},
        {"software", true, RendererBackend::Software}, {"", false, RendererBackend::Gpu},
        {"GPU", false, RendererBackend::Gpu},          {"soft", false, RendererBackend::Gpu}};
    for (const Case& c : cases) {
        RendererBackend b = RendererBackend::Gpu;
        EXPECT_EQ(Renderer::parseBackend(c.name, b), c.ok) << c.name;
        EXPECT_EQ(b, c.backend) << c.name;
    }
}

class SoftwareWindowTest : public RenderTest {
protected:
    // The design area of one drawn frame of the gallery, half a second in.
    std::vector<uint32_t> drawGallery()
    {
        runScene(dev::createGalleryScene());
        advance(0.5);
        frame();
        SDL_Surface* s = renderer_->readDesignArea();
        if (!s) return {};
        std::vector<uint32_t> px(size_t(s->w * s->h));
        for (int y = 0; y < s->h; ++y)
            std::memcpy(&px[size_t(y * s->w)], static_cast<const uint8_t*>(s->pixels) + y * s->pitch,
                        size_t(s->w) * 4);
        SDL_FreeSurface(s);
        return px;
    }
    // A pixel the window shows (origin top left), as RGBA.
    Color4B shown(int x, int y) const
    {
        SDL_Surface* ws = SDL_GetWindowSurface(window_);
        if (!ws) return {0, 0, 0, 0};
        Uint32 raw = 0;
        std::memcpy(&raw,
                    static_cast<const uint8_t*>(ws->pixels) + y * ws->pitch + x * ws->format->BytesPerPixel,
                    ws->format->BytesPerPixel);
        Color4B c;
        SDL_GetRGBA(raw, ws->format, &c.r, &c.g, &c.b, &c.a);
        return c;
    }
};

TEST_F(SoftwareWindowTest, ShowsWhatTheOffscreenRendererDraws)
{
    const std::vector<uint32_t> offscreen = drawGallery();
    ASSERT_TRUE(useWindowRenderer(800, 480, RendererBackend::Software));
    EXPECT_EQ(renderer_->backend(), RendererBackend::Software);
    EXPECT_EQ(renderer_->getOutputSize(), Size(800, 480));
    const std::vector<uint32_t> window = drawGallery();
    ASSERT_EQ(window.size(), offscreen.size());
    size_t differ = 0;
    for (size_t i = 0; i < window.size(); ++i) differ += window[i] != offscreen[i];
    EXPECT_EQ(differ, 0u) << "pixels drawn differently in the window";

    // What is shown is the frame drawn.
    renderer_->present();
    for (auto [x, y] : {std::pair{10, 10}, {400, 240}, {799, 479}, {123, 321}}) {
        const Color4B want = at(float(x), float(479 - y));
        const Color4B got = shown(x, y);
        EXPECT_TRUE(got.r == want.r && got.g == want.g && got.b == want.b)
            << x << "," << y << ": shown " << got << ", drawn " << want;
    }
}

TEST_F(SoftwareWindowTest, ThePictureFollowsTheWindowsSize)
{
    ASSERT_TRUE(useWindowRenderer(800, 480, RendererBackend::Software));
    runNode(LayerColor::create({0, 255, 0, 255}));
    SDL_SetWindowSize(window_, 400, 300);
    frame();
    EXPECT_EQ(renderer_->getOutputSize(), Size(400, 300));
    // 400 x 300 shows the design area at scale 0.5: 400 x 240 with bars.
    SDL_Surface* area = renderer_->readDesignArea();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->w, 400);
    EXPECT_EQ(area->h, 240);
    SDL_FreeSurface(area);
    EXPECT_EQ(at(200, 120), (Color4B{0, 255, 0, 255}));
    renderer_->present();
    EXPECT_EQ(shown(200, 150).g, 255);
    EXPECT_EQ(shown(200, 5).g, 0);  // the bar above the design area
}

}  // namespace
}  // namespace kf::test
