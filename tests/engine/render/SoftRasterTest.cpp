// The offscreen renderer's own rasteriser: which pixels a triangle covers
// (centres inside, shared edges drawn once), texture sampling, colour and
// blending, clipping, and the order of its drawing against what goes
// through SDL in the same frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/render/ClippingNode.h"
#include "engine/render/LayerColor.h"
#include "engine/render/SoftRaster.h"
#include "engine/render/Sprite.h"
#include "tests/engine/render/RenderFixture.h"

namespace kf::test {
namespace {

constexpr uint32_t rgba(int r, int g, int b, int a)
{
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}
int channel(uint32_t p, int k)
{
    return int((p >> (8 * k)) & 0xFF);
}

struct Canvas {
    int w, h;
    std::vector<uint32_t> px;
    Canvas(int width, int height, uint32_t fill) : w(width), h(height), px(size_t(width * height), fill) {}
    raster::Target target() { return target({0, 0, w, h}); }
    raster::Target target(SDL_Rect clip)
    {
        raster::Target t;
        t.pixels = px.data();
        t.width = w;
        t.height = h;
        t.pitch = w;
        t.clip = clip;
        return t;
    }
    uint32_t at(int x, int y) const { return px[size_t(y * w + x)]; }
};

// A picture of w x h texels, rows packed, with alpha to blend.
raster::Source pictureOf(const std::vector<uint32_t>& texels, int w, int h)
{
    raster::Source src;
    src.pixels = texels.data();
    src.width = w;
    src.height = h;
    src.pitch = w;
    src.opaque = false;
    return src;
}

SDL_Vertex vertex(float x, float y, SDL_Color c = {255, 255, 255, 255}, float u = 0, float v = 0)
{
    SDL_Vertex out;
    out.position = {x, y};
    out.color = c;
    out.tex_coord = {u, v};
    return out;
}

// A quad as the render context sends it: corners bottom left, bottom right,
// top left, top right, in two triangles sharing the diagonal.
void quad(Canvas& c, const SDL_Vertex (&v)[4], const raster::Source* src = nullptr)
{
    static const int kQuad[6] = {0, 1, 2, 2, 1, 3};
    raster::drawTriangles(c.target(), src, v, kQuad, 6);
}

void colourQuad(Canvas& c, const float (&corners)[4][2], SDL_Color colour)
{
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) v[i] = vertex(corners[i][0], corners[i][1], colour);
    quad(c, v);
}

TEST(SoftRasterTest, QuadsCoverTheirAreaAndBlendEachPixelOnce)
{
    // Half-transparent white over black: a pixel drawn once is 128, twice
    // would be 191, so any doubled seam on the diagonal shows.
    const SDL_Color half{255, 255, 255, 128};
    const uint32_t once = rgba(128, 128, 128, 255);
    struct Case {
        const char* name;
        float corners[4][2];
        float area;
    };
    const float c30 = std::cos(0.5236f) * 20, s30 = std::sin(0.5236f) * 20;
    const Case cases[] = {
        {"on the pixel grid", {{10, 30}, {30, 30}, {10, 10}, {30, 10}}, 400},
        {"at half pixels", {{10.5f, 30.5f}, {30.5f, 30.5f}, {10.5f, 10.5f}, {30.5f, 10.5f}}, 400},
        {"at odd fractions", {{10.3f, 29.7f}, {29.9f, 29.7f}, {10.3f, 10.2f}, {29.9f, 10.2f}}, 19.6f * 19.5f},
        {"turned 30 degrees",
         {{32, 32}, {32 + c30, 32 - s30}, {32 + s30, 32 + c30}, {32 + c30 + s30, 32 + c30 - s30}},
         400},
        {"sheared", {{10, 40}, {30, 40}, {20, 20}, {40, 20}}, 400},
    };
    for (const Case& k : cases) {
        Canvas c(80, 80, rgba(0, 0, 0, 255));
        colourQuad(c, k.corners, half);
        int covered = 0;
        for (uint32_t p : c.px) {
            ASSERT_TRUE(p == rgba(0, 0, 0, 255) || p == once) << k.name << ": pixel " << std::hex << p;
            covered += p == once;
        }
        // Pixel centres inside: the count is the area give or take the edge.
        EXPECT_NEAR(covered, k.area, 0.05f * k.area + 2) << k.name;
    }
}

TEST(SoftRasterTest, NeighbouringQuadsLeaveNoGapAndNoOverlap)
{
    // Pieces of a stretched nine-slice meet at fractional positions.
    const float cuts[] = {3.0f, 13.37f, 27.5f, 41.81f, 60.0f};
    Canvas c(64, 20, rgba(0, 0, 0, 255));
    for (int i = 0; i + 1 < 5; ++i) {
        const float x0 = cuts[i], x1 = cuts[i + 1];
        colourQuad(c, {{x0, 17.3f}, {x1, 17.3f}, {x0, 2.6f}, {x1, 2.6f}}, {255, 255, 255, 128});
    }
    for (int y = 3; y < 17; ++y)
        for (int x = 3; x < 60; ++x) EXPECT_EQ(c.at(x, y), rgba(128, 128, 128, 255)) << x << "," << y;
    EXPECT_EQ(c.at(2, 10), rgba(0, 0, 0, 255));
    EXPECT_EQ(c.at(60, 10), rgba(0, 0, 0, 255));
}

TEST(SoftRasterTest, TexelsAreSampledNearestAndFollowTheCoordinates)
{
    // 2 x 2 texture: red, green / blue, white.
    const uint32_t tex[4] = {rgba(255, 0, 0, 255), rgba(0, 255, 0, 255), rgba(0, 0, 255, 255),
                             rgba(255, 255, 255, 255)};
    raster::Source src{tex, 2, 2, 2};
    struct Case {
        const char* name;
        float u0, u1, v0, v1;           // texture coordinates at the left/right, top/bottom
        uint32_t topLeft, bottomRight;  // expected quadrants
    };
    const Case cases[] = {
        {"upright", 0, 1, 0, 1, tex[0], tex[3]},
        {"mirrored", 1, 0, 0, 1, tex[1], tex[2]},
        {"upside down", 0, 1, 1, 0, tex[2], tex[1]},
    };
    for (const Case& k : cases) {
        Canvas c(8, 8, rgba(0, 0, 0, 255));
        SDL_Vertex v[4] = {
            vertex(0, 8, {255, 255, 255, 255}, k.u0, k.v1), vertex(8, 8, {255, 255, 255, 255}, k.u1, k.v1),
            vertex(0, 0, {255, 255, 255, 255}, k.u0, k.v0), vertex(8, 0, {255, 255, 255, 255}, k.u1, k.v0)};
        quad(c, v, &src);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(c.at(x, y), k.topLeft) << k.name << " " << x << "," << y;
                EXPECT_EQ(c.at(x + 4, y + 4), k.bottomRight) << k.name << " " << x << "," << y;
            }
    }
}

TEST(SoftRasterTest, UnscaledPicturesLandTexelForPixel)
{
    // 12 x 6 texture, every texel different; one copy opaque, one with
    // alpha 128 (the copy and the blending row paths).
    std::vector<uint32_t> opaque(72), half(72);
    for (int i = 0; i < 72; ++i) {
        opaque[size_t(i)] = rgba(i * 3, 255 - i * 3, i % 7 * 30, 255);
        half[size_t(i)] = rgba(i * 3, 255 - i * 3, i % 7 * 30, 128);
    }
    for (bool isOpaque : {true, false}) {
        raster::Source src{isOpaque ? opaque.data() : half.data(), 12, 6, 12, isOpaque};
        Canvas c(20, 10, rgba(0, 0, 0, 255));
        // Placed at (3.25, 2.75): pixel centres fall on texel centres + 0.25.
        const float x0 = 3.25f, y0 = 2.75f;
        SDL_Vertex v[4] = {vertex(x0, y0 + 6, {255, 255, 255, 255}, 0, 1),
                           vertex(x0 + 12, y0 + 6, {255, 255, 255, 255}, 1, 1),
                           vertex(x0, y0, {255, 255, 255, 255}, 0, 0),
                           vertex(x0 + 12, y0, {255, 255, 255, 255}, 1, 0)};
        quad(c, v, &src);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint32_t t = opaque[size_t(y * 12 + x)];
                const uint32_t p = c.at(x + 3, y + 3);
                for (int ch = 0; ch < 3; ++ch)
                    EXPECT_NEAR(channel(p, ch), isOpaque ? channel(t, ch) : channel(t, ch) / 2, 1)
                        << (isOpaque ? "opaque " : "half ") << x << "," << y;
            }
        EXPECT_EQ(c.at(2, 5), rgba(0, 0, 0, 255));
        EXPECT_EQ(c.at(15, 5), rgba(0, 0, 0, 255));
    }
}

TEST(SoftRasterTest, ColourModulatesTheTexelAndBlendsOverTheTarget)
{
    const uint32_t texel = rgba(200, 100, 50, 255);
    raster::Source src{&texel, 1, 1, 1};
    struct Case {
        SDL_Color colour;
        uint32_t under;
        int expect[4];
    };
    const Case cases[] = {
        // Full colour, opaque: the texel itself.
        {{255, 255, 255, 255}, rgba(0, 0, 255, 255), {200, 100, 50, 255}},
        // Tinted red only: green and blue go to 0.
        {{255, 0, 0, 255}, rgba(0, 0, 255, 255), {200, 0, 0, 255}},
        // Half opacity over blue: colour halfway, alpha stays opaque.
        {{255, 255, 255, 128}, rgba(0, 0, 255, 255), {100, 50, 153, 255}},
        // Half opacity over a transparent target: alpha a + d (1 - a).
        {{255, 255, 255, 128}, rgba(0, 0, 0, 0), {100, 50, 25, 128}},
        // Fully transparent: nothing changes.
        {{255, 255, 255, 0}, rgba(9, 8, 7, 255), {9, 8, 7, 255}},
    };
    for (const Case& k : cases) {
        Canvas c(4, 4, k.under);
        SDL_Vertex v[4] = {vertex(0, 4, k.colour, 0, 1), vertex(4, 4, k.colour, 1, 1),
                           vertex(0, 0, k.colour, 0, 0), vertex(4, 0, k.colour, 1, 0)};
        quad(c, v, &src);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(channel(c.at(2, 2), ch), k.expect[ch], 1) << "channel " << ch;
    }
}

TEST(SoftRasterTest, VertexColoursAreInterpolated)
{
    Canvas c(101, 4, rgba(0, 0, 0, 255));
    const SDL_Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    SDL_Vertex v[4] = {vertex(0, 4, red), vertex(101, 4, blue), vertex(0, 0, red), vertex(101, 0, blue)};
    quad(c, v);
    EXPECT_NEAR(channel(c.at(0, 2), 0), 254, 2);
    EXPECT_NEAR(channel(c.at(50, 2), 0), 128, 3);
    EXPECT_NEAR(channel(c.at(50, 2), 2), 128, 3);
    EXPECT_NEAR(channel(c.at(100, 2), 2), 254, 2);
}

TEST(SoftRasterTest, ClipAndTargetBoundsAreNeverCrossed)
{
    const uint32_t bg = rgba(1, 2, 3, 255);
    Canvas c(40, 40, bg);
    const SDL_Rect clip{10, 12, 15, 9};
    static const int kQuad[6] = {0, 1, 2, 2, 1, 3};
    const SDL_Color red{255, 0, 0, 255};
    // Far beyond the target on every side, and a triangle with a NaN corner.
    SDL_Vertex v[4] = {vertex(-1e6f, 1e6f, red), vertex(1e6f, 1e6f, red), vertex(-1e6f, -1e6f, red),
                       vertex(1e6f, -1e6f, red)};
    raster::drawTriangles(c.target(clip), nullptr, v, kQuad, 6);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    SDL_Vertex bad[3] = {vertex(nan, 5, red), vertex(30, 30, red), vertex(5, 30, red)};
    static const int kTri[3] = {0, 1, 2};
    raster::drawTriangles(c.target(), nullptr, bad, kTri, 3);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 10 && x < 25 && y >= 12 && y < 21;
            EXPECT_EQ(c.at(x, y), inside ? rgba(255, 0, 0, 255) : bg) << x << "," << y;
        }
}

// The vector paths against the plain one: random pictures (alpha 0, 255 and
// everything between), random targets, quads turned, scaled, unscaled,
// mirrored, reaching out of the texture, tinted, faded, with vertex colours
// or none, clipped, of every row length. Every pixel must come out the same.
class VectorPathTest : public testing::TestWithParam<raster::Path> {
protected:
    void TearDown() override { raster::setPath(saved_); }
    raster::Path saved_ = raster::currentPath();
};

TEST_P(VectorPathTest, DrawsExactlyWhatThePlainPathDraws)
{
    const raster::Path path = GetParam();
    if (!raster::isPathAvailable(path)) GTEST_SKIP() << "the processor lacks this path";
    std::mt19937 rng(20240611);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto byte = [&] { return uint8_t(rng() & 0xFF); };
    auto alphaByte = [&] {
        const unsigned r = rng() % 4;
        return r == 0 ? uint8_t(0) : r == 1 ? uint8_t(255) : byte();
    };

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int tw = 1 + int(rng() % 70), th = 1 + int(rng() % 70);
        std::vector<uint32_t> texels(size_t(tw * th));
        // Patches of one alpha, as pictures have: opaque insides, clear borders.
        for (size_t i = 0; i < texels.size(); ++i) {
            const uint8_t a = (i / 5) % 3 == 0 ? alphaByte() : ((i / 5) % 3 == 1 ? 255 : 0);
            texels[i] = rgba(byte(), byte(), byte(), a);
        }
        const raster::Source src = pictureOf(texels, tw, th);

        Canvas plain(97, 61, 0), vector(97, 61, 0);
        for (auto& p : plain.px) p = rgba(byte(), byte(), byte(), alphaByte());
        vector.px = plain.px;

        for (int q = 0; q < 30; ++q) {
            // Placement: unscaled and upright, or turned and scaled, maybe mirrored.
            const float cx = uniform(-20, 117), cy = uniform(-20, 81);
            const unsigned kind = rng() % 4;
            const float angle = kind == 0 ? 0.0f : uniform(-3.2f, 3.2f);
            const float sx = kind == 0 ? float(tw) : uniform(-90, 90),
                        sy = kind == 0 ? float(th) : uniform(-90, 90);
            const float c = std::cos(angle), s = std::sin(angle);
            const float u0 = kind == 3 ? uniform(-0.5f, 0.5f) : 0, u1 = kind == 3 ? uniform(0.5f, 1.5f) : 1;
            const float corner[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
            const float uv[4][2] = {{u0, u1}, {u1, u1}, {u0, u0}, {u1, u0}};
            // Colour: white, faded white, a tint, or a colour per vertex.
            const unsigned tint = rng() % 5;
            const SDL_Color flat = tint == 0   ? SDL_Color{255, 255, 255, 255}
                                   : tint == 1 ? SDL_Color{255, 255, 255, alphaByte()}
                                               : SDL_Color{byte(), byte(), byte(), alphaByte()};
            SDL_Vertex v[4];
            for (int k = 0; k < 4; ++k) {
                const float x = corner[k][0] * sx, y = corner[k][1] * sy;
                const SDL_Color col = tint == 4 ? SDL_Color{byte(), byte(), byte(), alphaByte()} : flat;
                v[k] = vertex(cx + c * x - s * y, cy + s * x + c * y, col, uv[k][0], uv[k][1]);
            }
            // Now and then a corner far past the int range to the side: rows
            // whose ends cannot be held in an int.
            if (rng() % 8 == 0) v[rng() % 4].position.x = rng() % 2 ? 5e9f : -5e9f;
            const SDL_Rect clip =
                rng() % 3 == 0 ? SDL_Rect{int(rng() % 50), int(rng() % 30), int(rng() % 60), int(rng() % 40)}
                               : SDL_Rect{0, 0, 97, 61};
            const raster::Source* source = rng() % 6 == 0 ? nullptr : &src;
            static const int kQuad[6] = {0, 1, 2, 2, 1, 3};
            ASSERT_TRUE(raster::setPath(raster::Path::Plain));
            raster::drawTriangles(plain.target(clip), source, v, kQuad, 6);
            ASSERT_TRUE(raster::setPath(path));
            raster::drawTriangles(vector.target(clip), source, v, kQuad, 6);
        }
        for (int y = 0; y < plain.h; ++y)
            for (int x = 0; x < plain.w; ++x)
                ASSERT_EQ(vector.at(x, y), plain.at(x, y)) << "pixel " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(SoftRaster, VectorPathTest,
                         testing::Values(raster::Path::Sse2, raster::Path::Avx2, raster::Path::Avx512),
                         [](const testing::TestParamInfo<raster::Path>& info) {
                             return info.param == raster::Path::Sse2   ? std::string("Sse2")
                                    : info.param == raster::Path::Avx2 ? std::string("Avx2")
                                                                       : std::string("Avx512");
                         });

// A recorded frame drawn band by band, on one thread or several, against the
// same drawing done call after call: random quads (textured, tinted, faded,
// flat colour), clipped or not, some crossing band edges and the target's
// edges, with fills in between. Every pixel must come out the same for any
// number of drawing threads.
TEST(SoftRasterTest, RecordedFrameDrawsWhatCallAfterCallDrawsOnAnyNumberOfThreads)
{
    std::mt19937 rng(20261224);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto byte = [&] { return uint8_t(rng() & 0xFF); };
    const int tw = 23, th = 17;
    std::vector<uint32_t> texels(size_t(tw * th));
    for (auto& t : texels) t = rgba(byte(), byte(), byte(), rng() % 3 == 0 ? 255 : byte());
    const raster::Source src = pictureOf(texels, tw, th);
    static const int kQuad[6] = {0, 1, 2, 2, 1, 3};
    const int saved = raster::threads();

    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // What one frame draws, in order: quads with their clip and source,
        // and now and then a fill of the whole target.
        struct Step {
            bool fill;
            uint32_t pixel;
            SDL_Rect clip;
            const raster::Source* source;
            SDL_Vertex v[4];
        };
        const int w = 131, h = 90 + int(rng() % 60);  // rows not a whole number of bands
        std::vector<Step> steps;
        for (int q = 0; q < 60; ++q) {
            Step st{};
            st.fill = rng() % 25 == 0;
            st.pixel = rgba(byte(), byte(), byte(), byte());
            st.clip = rng() % 3 == 0
                          ? SDL_Rect{int(rng() % 80), int(rng() % 70), int(rng() % 90), int(rng() % 80)}
                          : SDL_Rect{0, 0, w, h};
            st.source = rng() % 4 == 0 ? nullptr : &src;
            const float cx = uniform(-20, float(w) + 20), cy = uniform(-20, float(h) + 20);
            const float angle = rng() % 2 ? 0.0f : uniform(-3.2f, 3.2f);
            const float sx = uniform(4, 120), sy = uniform(4, 120);
            const float c = std::cos(angle), s = std::sin(angle);
            const float corner[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
            const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
            const SDL_Color colour =
                rng() % 2 ? SDL_Color{255, 255, 255, 255} : SDL_Color{byte(), byte(), byte(), byte()};
            for (int k = 0; k < 4; ++k) {
                const float x = corner[k][0] * sx, y = corner[k][1] * sy;
                st.v[k] = vertex(cx + c * x - s * y, cy + s * x + c * y, colour, uv[k][0], uv[k][1]);
            }
            steps.push_back(st);
        }

        Canvas direct(w, h, 0);
        for (auto& p : direct.px) p = rgba(byte(), byte(), byte(), 255);
        const std::vector<uint32_t> start = direct.px;
        for (const Step& st : steps) {
            if (st.fill)
                std::fill(direct.px.begin(), direct.px.end(), st.pixel);
            else
                raster::drawTriangles(direct.target(st.clip), st.source, st.v, kQuad, 6);
        }

        for (int threads : {1, 2, 3, 4}) {
            SCOPED_TRACE(threads);
            raster::setThreads(threads);
            Canvas banded(w, h, 0);
            banded.px = start;
            raster::Frame frame;
            frame.begin(banded.target());
            for (const Step& st : steps) {
                if (st.fill)
                    frame.fill(st.pixel);
                else
                    frame.add(st.clip, st.source, st.v, kQuad, 6);
            }
            frame.finish();
            EXPECT_TRUE(frame.empty());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(banded.at(x, y), direct.at(x, y)) << "pixel " << x << "," << y;
        }
    }
    raster::setThreads(saved);
}

// The vector paths work out where rows start and end and their first texel
// several rows at a time; that must come out as the plain path's row by row
// to the last bit of the fixed-point coordinates, which a picture shows only
// now and then.
TEST(SoftRasterTest, RowsWorkedOutSeveralAtATimeMatchRowByRow)
{
    std::mt19937 rng(7031);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<uint32_t> texels(size_t(64 * 48), rgba(10, 20, 30, 128));
    const raster::Source src = pictureOf(texels, 64, 48);
    Canvas canvas(120, 90, 0);
    size_t rows = 0;
    for (int q = 0; q < 3000; ++q) {
        SCOPED_TRACE(q);
        const unsigned kind = rng() % 5;
        // Pixel-aligned placements (whole and half pixels) put rows' ends and
        // texel coordinates exactly on the boundaries where rounding shows.
        auto place = [&](float lo, float hi) {
            const float f = uniform(lo, hi);
            return kind <= 1 ? std::round(f * 2) / 2 : f;
        };
        const float cx = place(-20, 140), cy = place(-20, 110);
        const float angle = kind == 0 || kind == 2 ? 0.0f
                            : kind == 1            ? 1.5707964f * float(rng() % 4)
                                                   : uniform(-3.2f, 3.2f);
        const float sx = kind <= 1 ? float(src.width) * float(1 + rng() % 2) : uniform(-150, 150);
        const float sy = kind <= 1 ? float(src.height) * float(1 + rng() % 2) : uniform(-150, 150);
        // Texture coordinates past the texture, some far past (the fixed
        // point's limits).
        const float far = kind == 4 && rng() % 3 == 0 ? 1000.0f : 1.0f;
        const float u0 = kind == 4 ? uniform(-0.5f, 0.5f) * far : 0,
                    u1 = kind == 4 ? uniform(0.5f, 1.5f) * far : 1;
        const float corner[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
        const float uv[4][2] = {{u0, u1}, {u1, u1}, {u0, u0}, {u1, u0}};
        const float c = std::cos(angle), s = std::sin(angle);
        const SDL_Color colour = rng() % 2 ? SDL_Color{255, 255, 255, 255} : SDL_Color{200, 100, 50, 180};
        SDL_Vertex v[4];
        for (int k = 0; k < 4; ++k) {
            const float x = corner[k][0] * sx, y = corner[k][1] * sy;
            v[k] = vertex(cx + c * x - s * y, cy + s * x + c * y, colour, uv[k][0], uv[k][1]);
        }
        if (rng() % 10 == 0) v[rng() % 4].position.x = rng() % 2 ? 5e9f : -5e9f;
        const SDL_Rect clip =
            rng() % 3 == 0 ? SDL_Rect{int(rng() % 60), int(rng() % 45), int(rng() % 70), int(rng() % 50)}
                           : SDL_Rect{0, 0, canvas.w, canvas.h};
        static const int kQuad[6] = {0, 1, 2, 2, 1, 3};
        const auto byRow = raster::rowCalls(false, canvas.target(clip), &src, v, kQuad, 6);
        const auto wide = raster::rowCalls(true, canvas.target(clip), &src, v, kQuad, 6);
        ASSERT_EQ(wide.size(), byRow.size());
        for (size_t i = 0; i < byRow.size(); ++i) {
            const auto &a = byRow[i], &b = wide[i];
            ASSERT_TRUE(a == b) << "call " << i << ": row " << a.y << " x " << a.x << " n " << a.n << " kind "
                                << int(a.kind) << " " << a.a << "," << a.b << " against row " << b.y << " x "
                                << b.x << " n " << b.n << " kind " << int(b.kind) << " " << b.a << "," << b.b;
        }
        rows += byRow.size();
    }
    EXPECT_GT(rows, 50000u);
}

// A window with red and blue the other way round gets each frame copied
// over with the two swapped: every length, the last few pixels included.
TEST(SoftRasterTest, CopiesSwappingRedAndBlue)
{
    for (int n : {0, 1, 3, 4, 7, 8, 13, 800}) {
        std::vector<uint32_t> in(static_cast<size_t>(n)), out(static_cast<size_t>(n) + 1, 0xDEADBEEFu);
        for (int i = 0; i < n; ++i)
            in[size_t(i)] = rgba(i % 256, (3 * i) % 256, 255 - i % 256, (7 * i) % 256);
        raster::copySwappingRedBlue(out.data(), in.data(), n);
        for (int i = 0; i < n; ++i) {
            const uint32_t p = in[size_t(i)];
            ASSERT_EQ(out[size_t(i)], rgba(channel(p, 2), channel(p, 1), channel(p, 0), channel(p, 3)))
                << n << " pixels, pixel " << i;
        }
        EXPECT_EQ(out[size_t(n)], 0xDEADBEEFu) << "written past " << n << " pixels";
    }
}

// In a frame, what the rasteriser draws and what SDL draws (offscreen layers
// of clipping nodes) stack in the order the nodes were visited.
class DirectDrawingOrderTest : public RenderTest {};

TEST_F(DirectDrawingOrderTest, LayersDrawnBySdlStackWithDirectDrawing)
{
    writeSolid("green.png", 40, 40, kGreen);
    auto root = Node::create();
    // Red ground, then a clipping node (drawn in a layer by SDL) showing
    // blue, then a green sprite over part of it.
    auto ground = LayerColor::create({255, 0, 0, 255}, 800, 480);
    root->addChild(ground);
    auto stencil = LayerColor::create({255, 255, 255, 255}, 200, 200);
    stencil->setPosition(100, 100);
    auto clip = ClippingNode::create(stencil);
    clip->addChild(LayerColor::create({0, 0, 255, 255}, 800, 480));
    root->addChild(clip);
    auto top = Sprite::create("green.png");
    top->setPosition(300, 300);
    root->addChild(top);
    runNode(root);
    frame();
    EXPECT_TRUE(near(at(50, 50), kRed)) << at(50, 50);
    EXPECT_TRUE(near(at(150, 150), kBlue)) << at(150, 150);
    EXPECT_TRUE(near(at(300, 300), kGreen)) << at(300, 300);
    EXPECT_TRUE(near(at(290, 290), kGreen)) << at(290, 290);
    EXPECT_TRUE(near(at(400, 400), kRed)) << at(400, 400);
}

}  // namespace
}  // namespace kf::test
