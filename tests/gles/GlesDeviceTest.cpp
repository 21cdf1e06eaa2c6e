// The OpenGL ES 2 device against the offscreen renderer: the same scenes
// drawn by both, pixel for pixel, at the design size and at screen sizes
// that scale and letterbox it; a battle of stage 30; and what is the
// device's alone (a lost context, textures of pictures that die, no context).
#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/render/ClippingNode.h"
#include "engine/render/DrawPrimitives.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/render/gles/GlesDevice.h"
#include "engine/ui/TableView.h"
#include "game/app/Start.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"
#include "tests/engine/render/RenderFixture.h"
#include "tests/gles/EglSurface.h"
#include "tests/support/GameFiles.h"

namespace kf::test {
namespace {

// How far two pictures are apart: per pixel the largest channel difference.
struct Difference {
    int largest = 0;
    long over = 0;  // pixels differing by more than the tolerance
    long pixels = 0;
    double mean = 0;  // mean channel difference
    int firstX = -1, firstY = -1;
};

Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int width, int tolerance)
{
    Difference d;
    d.pixels = long(a.size() / 4);
    double sum = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        int worst = 0;
        for (int k = 0; k < 4; ++k) {
            const int delta = std::abs(int(a[i + size_t(k)]) - int(b[i + size_t(k)]));
            worst = std::max(worst, delta);
            sum += delta;
        }
        d.largest = std::max(d.largest, worst);
        if (worst > tolerance) {
            if (d.over++ == 0) {
                d.firstX = int(i / 4) % width;
                d.firstY = int(i / 4) / width;
            }
        }
    }
    d.mean = d.pixels ? sum / double(d.pixels * 4) : 0;
    return d;
}

std::ostream& operator<<(std::ostream& os, const Difference& d)
{
    return os << d.over << " of " << d.pixels << " pixels differ (largest " << d.largest << ", mean "
              << d.mean << ", first at " << d.firstX << "," << d.firstY << ")";
}

// With KF_GLES_SHOTS=DIR set, both pictures of each comparison are written
// there as PNG (name-soft.png, name-gles.png) to look at.
void keepShots(const std::string& name, const std::vector<uint8_t>& soft, const std::vector<uint8_t>& gl,
               int w, int h)
{
    const char* dir = std::getenv("KF_GLES_SHOTS");
    if (!dir) return;
    // And where they differ: brighter the more.
    std::vector<uint8_t> diff(soft.size(), 255);
    for (size_t i = 0; i + 3 < soft.size() && i + 3 < gl.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            diff[i + k] = uint8_t(std::min(255, 8 * std::abs(int(soft[i + k]) - int(gl[i + k]))));
    for (auto [suffix, px] : {std::pair{"-soft.png", &soft}, std::pair{"-gles.png", &gl},
                              std::pair{"-diff.png", static_cast<const std::vector<uint8_t>*>(&diff)}}) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(px->data()), w, h, 32, w * 4,
                                                            SDL_PIXELFORMAT_RGBA32);
        std::string file = std::string(dir) + "/" + name + suffix;
        for (char& c : file)
            if (c == ' ') c = '_';
        if (s) IMG_SavePNG(s, file.c_str());
        SDL_FreeSurface(s);
    }
}

// The offscreen renderer of RenderTest, and a GLES device on an EGL pbuffer
// of the same size beside it.
class GlesTest : public RenderTest {
protected:
    GlesTest()
    {
        static bool said = false;
        if (!said && EglSurface::makeCurrent(8, 8)) {
            said = true;
            std::printf("OpenGL ES through EGL's %s platform\n", EglSurface::platform().c_str());
        }
    }
    ~GlesTest() override { gles_.reset(); }

    // Both renderers at w x h pixels; the director's frame size follows.
    void useSize(int w, int h, bool smooth = false)
    {
        gles_.reset();
        useRenderer(w, h);
        ASSERT_TRUE(EglSurface::makeCurrent(w, h)) << EglSurface::problem();
        std::unique_ptr<GlesDevice> device = GlesDevice::create(w, h);
        ASSERT_TRUE(device);
        device->setSmoothTextures(smooth);
        gles_ = Renderer::createWithDevice(std::move(device));
        ASSERT_TRUE(gles_);
    }

    // The whole output (RGBA, rows top down) of the running scene drawn by
    // the offscreen renderer and by the device.
    std::vector<uint8_t> drawOffscreen()
    {
        renderer_->render(getRunningScene());
        Size size = renderer_->getOutputSize();
        std::vector<uint8_t> px(size_t(size.width * size.height * 4));
        SDL_RenderReadPixels(renderer_->sdl(), nullptr, SDL_PIXELFORMAT_RGBA32, px.data(),
                             int(size.width) * 4);
        return px;
    }
    std::vector<uint8_t> drawGles() { return drawGles(*gles_); }
    static std::vector<uint8_t> drawGles(Renderer& r)
    {
        r.render(Director::getInstance()->getRunningScene());
        Size size = r.getOutputSize();
        std::vector<uint8_t> px(size_t(size.width * size.height * 4));
        EXPECT_TRUE(r.device()->readPixels({0, 0, int(size.width), int(size.height)}, px.data(),
                                           int(size.width) * 4));
        return px;
    }
    Difference drawBoth(int tolerance, const std::string& name = "")
    {
        std::vector<uint8_t> soft = drawOffscreen();
        std::vector<uint8_t> gl = drawGles();
        const Size size = renderer_->getOutputSize();
        if (!name.empty()) keepShots(name, soft, gl, int(size.width), int(size.height));
        return compare(soft, gl, int(size.width), tolerance);
    }

    std::unique_ptr<Renderer> gles_;
};

// ---- the same scenes, both renderers ----

class SameScene : public GlesTest {
protected:
    void SetUp() override
    {
        // 48 x 48: 16-pixel red corners, green edges, blue centre.
        writePicture("frame.png", 48, 48, [](int x, int y) {
            bool cx = x < 16 || x >= 32, cy = y < 16 || y >= 32;
            return cx && cy ? kRed : (cx || cy) ? kGreen : kBlue;
        });
        // A gradient with an alpha ramp: any sampling or blending slip shows.
        writePicture("ramp.png", 64, 40, [](int x, int y) {
            return Color4B{uint8_t(x * 4), uint8_t(y * 6), uint8_t(255 - x * 3), uint8_t(60 + x * 3)};
        });
        writePicture("disc.png", 60, 60, [](int x, int y) {
            float dx = float(x) - 29.5f, dy = float(y) - 29.5f;
            return dx * dx + dy * dy <= 400 ? kWhite : Color4B{255, 255, 255, 0};
        });
        writeSolid("bright.png", 200, 200, {250, 250, 100, 255});
    }

    Ref<Scene> nineSlice()
    {
        Ref<Scene> scene = Scene::create();
        Ref<Scale9Sprite> box = Scale9Sprite::create("frame.png");
        box->setPreferredSize({203.3f, 101.7f});
        box->setAnchorPoint({0, 0});
        box->setPosition(100.4f, 100.6f);
        scene->addChild(box);
        Ref<Scale9Sprite> small = Scale9Sprite::create("frame.png", Rect(8, 8, 32, 32));
        small->setPreferredSize({20, 60});
        small->setPosition(500, 300);
        small->setOpacity(150);
        scene->addChild(small);
        return scene;
    }
    Ref<Scene> sprites()
    {
        Ref<Scene> scene = Scene::create();
        Ref<LayerColor> ground = LayerColor::create({40, 90, 160, 255}, 800, 480);
        scene->addChild(ground);
        const float turns[] = {0, 30, 90, 135, 200};
        for (int i = 0; i < 5; ++i) {
            Ref<Sprite> s = Sprite::create("ramp.png");
            s->setPosition(90 + 150 * float(i), 300);
            s->setRotation(turns[i]);
            s->setScale(1 + 0.3f * float(i));
            s->setFlipX(i % 2 == 1);
            scene->addChild(s);
            Ref<Sprite> t = Sprite::create("ramp.png");
            t->setPosition(90 + 150 * float(i), 120);
            t->setColor({255, uint8_t(100 + 30 * i), 80});
            t->setOpacity(uint8_t(60 + 45 * i));
            t->setFlipY(i % 2 == 0);
            scene->addChild(t);
        }
        Ref<LayerColor> veil = LayerColor::create({255, 255, 255, 90}, 300, 200);
        veil->setPosition(250, 150);
        scene->addChild(veil);
        return scene;
    }
    Ref<Scene> labels()
    {
        Ref<Scene> scene = Scene::create();
        Ref<Label> title = Label::create("Keepfire 123", "Marker Felt", 40);
        title->setPosition(400, 380);
        title->setColor({255, 220, 80});
        scene->addChild(title);
        Ref<Label> box = Label::create("A longer text that wraps between its words in a box", "Marker Felt",
                                       22, Size(300, 0), TextHAlignment::Left);
        box->setPosition(250, 220);
        scene->addChild(box);
        Ref<Label> wide = Label::create("\xe5\x9f\x8e\xe5\xa0\xa1 castle", "Arial", 18);
        wide->setPosition(600, 100);
        wide->setRotation(-12);
        scene->addChild(wide);
        return scene;
    }
    Ref<Scene> clipping()
    {
        Ref<Scene> scene = Scene::create();
        scene->addChild(LayerColor::create({250, 250, 100, 255}, 800, 480));
        Ref<Sprite> bright = Sprite::create("bright.png");
        bright->setPosition(200, 240);
        bright->setColor({120, 250, 250});
        scene->addChild(bright);
        // A spotlight (inverted, alpha cut), a plain cut and a whole-rectangle
        // one, each cutting the content of the one before where they meet.
        struct Cut {
            Vec2 at;
            bool inverted;
            float threshold;
            float discScale, contentSize;
        };
        for (const Cut& c : {Cut{{200, 240}, true, 0.01f, 1, 120}, Cut{{440, 240}, false, 0.01f, 2, 120},
                             Cut{{520, 250}, true, 1, 1, 240}}) {
            Ref<Sprite> disc = Sprite::create("disc.png");
            disc->setPosition(c.at);
            disc->setScale(c.discScale);
            Ref<ClippingNode> clip = ClippingNode::create(disc);
            clip->setInverted(c.inverted);
            clip->setAlphaThreshold(c.threshold);
            Ref<LayerColor> dark = LayerColor::create({0, 0, 0, 200}, c.contentSize, c.contentSize);
            dark->setPosition(c.at.x - c.contentSize / 2, c.at.y - c.contentSize / 2);
            clip->addChild(dark);
            scene->addChild(clip, 1);
        }
        return scene;
    }
    // Two masks, one inside the other, and table views' clips inside both
    // and low on the screen.
    Ref<Scene> nested()
    {
        Ref<Scene> scene = Scene::create();
        Ref<Sprite> outerDisc = Sprite::create("disc.png");
        outerDisc->setScale(4);
        outerDisc->setPosition(400, 240);
        Ref<ClippingNode> outer = ClippingNode::create(outerDisc);
        outer->setAlphaThreshold(0.5f);
        scene->addChild(outer);
        Ref<Sprite> ramp = Sprite::create("ramp.png");
        ramp->setScale(6);
        ramp->setPosition(400, 240);
        outer->addChild(ramp);
        Ref<Sprite> innerDisc = Sprite::create("disc.png");
        innerDisc->setScale(2);
        innerDisc->setPosition(450, 260);
        Ref<ClippingNode> inner = ClippingNode::create(innerDisc);
        inner->setInverted(true);
        inner->setAlphaThreshold(0.5f);
        outer->addChild(inner);
        Ref<LayerColor> dark = LayerColor::create({0, 30, 0, 220}, 400, 300);
        dark->setPosition(200, 90);
        inner->addChild(dark);
        Ref<LayerColor> band = LayerColor::create({250, 40, 40, 255}, 500, 40);
        band->setPosition(-100, 40);  // wider than the view: cut at its sides
        Ref<TableView> table = TableView::create(nullptr, Size(150, 120));
        table->setPosition(330, 180);
        table->addChild(band);
        outer->addChild(table);
        Ref<TableView> low = TableView::create(nullptr, Size(150, 60));
        low->setPosition(60, 30);
        Ref<LayerColor> lowBand = LayerColor::create({40, 40, 250, 255}, 300, 30);
        lowBand->setPosition(-50, 20);
        low->addChild(lowBand);
        scene->addChild(low);
        return scene;
    }
    // One batch far over the 65536 vertices a GLES 2 index reaches.
    Ref<Scene> crowd()
    {
        Ref<Scene> scene = Scene::create();
        Ref<Texture> tex = TextureCache::getInstance()->addImage("ramp.png");
        for (int i = 0; i < 20000; ++i) {
            Ref<Sprite> s = Sprite::createWithTexture(tex);
            s->setPosition(float((i * 37) % 800), float((i * 53) % 480));
            s->setScale(0.3f);
            s->setRotation(float(i % 360));
            scene->addChild(s);
        }
        return scene;
    }
    // Dots and lines of the drawing primitives (the blade trail's).
    class Strokes : public Node {
    public:
        static Ref<Strokes> create() { return makeInit<Strokes>(); }
        void draw(RenderContext& ctx, const Transform& world) override
        {
            for (int i = 0; i < 40; ++i) {
                drawColor4B(ctx, uint8_t(i * 6), 200, uint8_t(255 - i * 6), uint8_t(120 + i * 3));
                drawDot(ctx, world, {float(40 + i * 18), 240 + 120 * std::sin(float(i) / 5)},
                        2 + float(i % 7));
                pointSize(ctx, 1 + float(i % 4));
                drawLine(ctx, world, {float(40 + i * 18), 80}, {float(60 + i * 17), 160 + float(i % 5) * 9});
            }
        }
    };
    Ref<Scene> strokes()
    {
        Ref<Scene> scene = Scene::create();
        scene->addChild(Strokes::create());
        return scene;
    }

    struct Case {
        const char* name;
        Ref<Scene> (SameScene::*build)();
    };
    static constexpr Case kCases[] = {
        {"nine-slice", &SameScene::nineSlice}, {"sprites", &SameScene::sprites},
        {"labels", &SameScene::labels},        {"clipping", &SameScene::clipping},
        {"nested masks", &SameScene::nested},  {"20000 sprites", &SameScene::crowd},
        {"strokes", &SameScene::strokes},
    };
    // Output sizes: the design size, a phone's 16:9 (scaled 1.5, bars left
    // and right) and a taller one (scaled 1.25, bars above and below).
    static constexpr SDL_Point kSizes[] = {{800, 480}, {1280, 720}, {1000, 700}};
};

// Sampled nearest, as the offscreen renderer does, the device draws the same
// pictures. Where a pixel centre falls exactly on a texel's or a triangle's
// edge the two may take different sides (an upright label at a half-pixel
// position shows it along every glyph), and the offscreen renderer's masks
// go through SDL's layers, which round colours a little: so a few pixels
// differ, and most by a step or two.
TEST_F(SameScene, NearestSamplingMatchesTheOffscreenRenderer)
{
    for (SDL_Point size : kSizes) {
        useSize(size.x, size.y);
        for (const Case& c : kCases) {
            runScene((this->*c.build)());
            Difference d = drawBoth(16, std::string(c.name) + "-" + std::to_string(size.x) + "-nearest");
            EXPECT_LE(d.over, d.pixels / 400) << c.name << " at " << size.x << "x" << size.y << ": " << d;
            EXPECT_LT(d.mean, 0.4) << c.name << " at " << size.x << "x" << size.y << ": " << d;
        }
    }
}

// Linear sampling (the device's default) blends neighbouring texels where
// pictures are scaled, turned or cut into pieces; elsewhere the pictures are
// the same.
TEST_F(SameScene, LinearSamplingStaysCloseToTheOffscreenRenderer)
{
    for (SDL_Point size : kSizes) {
        useSize(size.x, size.y, true);
        for (const Case& c : kCases) {
            runScene((this->*c.build)());
            Difference d = drawBoth(32, std::string(c.name) + "-" + std::to_string(size.x) + "-linear");
            EXPECT_LE(d.over, d.pixels / 100) << c.name << " at " << size.x << "x" << size.y << ": " << d;
            EXPECT_LT(d.mean, 1.0) << c.name << " at " << size.x << "x" << size.y << ": " << d;
        }
    }
}

// ---- a battle ----

template <class T>
T* childOf(Node* scene)
{
    for (auto& c : scene->getChildren())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

// Twelve seconds into a battle of stage 30 with the tower firing by itself:
// the field, monsters of several kinds in their poses, bullets, the controls
// and their labels; drawn at the design size (nearest) and on a phone's
// 1280 x 720 (linear, as the device draws by default).
TEST_F(GlesTest, BattleOfStage30LooksTheSameThroughOpenGlEs)
{
    GameFiles files("kf-gles-battle");
    Start::loadGameData();
    Data* data = Data::getInstance();
    data->stage = 30;
    data->battleStorySeen = 1;
    data->updateAttributeLevel();
    useSize(800, 480);
    Ref<Scene> scene = GameMain::scene();
    ASSERT_TRUE(scene);
    runScene(scene);
    GameMain* battle = childOf<GameMain>(scene.get());
    ASSERT_NE(battle, nullptr);
    battle->toAutoFire(nullptr);
    Director::getInstance()->setRenderer(nullptr);  // stepped undrawn, drawn by both below
    advance(12.0);
    ASSERT_FALSE(battle->monsters.empty());

    // Outlines of the many pictures at half-pixel positions are ties (see
    // above), and linear sampling softens every outline of the scaled
    // pictures.
    Difference d = drawBoth(16, "battle-30-800-nearest");
    EXPECT_LE(d.over, d.pixels / 200) << d;
    EXPECT_LT(d.mean, 0.4) << d;
    useSize(1280, 720, true);
    d = drawBoth(32, "battle-30-1280-linear");
    EXPECT_LE(d.over, d.pixels / 25) << d;
    EXPECT_LT(d.mean, 3.0) << d;
    endScene();  // while the game state still exists
}

// ---- the device's own ----

TEST_F(GlesTest, NoCurrentContextGivesNoDeviceAndSaysWhy)
{
    EglSurface::releaseCurrent();
    EXPECT_EQ(GlesDevice::create(800, 480), nullptr);
    EXPECT_TRUE(logContains("no OpenGL ES context is current")) << testing::PrintToString(logLines());
    ASSERT_TRUE(EglSurface::makeCurrent(800, 480));
    EXPECT_NE(GlesDevice::create(800, 480), nullptr);
}

// Android drops the context in the background; the pictures keep their
// pixels and a device on the new context draws the same frame.
TEST_F(GlesTest, ANewContextDrawsTheSamePictureAgain)
{
    writePicture("ramp.png", 64, 40, [](int x, int y) {
        return Color4B{uint8_t(x * 4), uint8_t(y * 6), 90, uint8_t(100 + x * 2)};
    });
    useSize(800, 480);
    Ref<Sprite> s = Sprite::create("ramp.png");
    s->setPosition(300, 200);
    s->setRotation(20);
    s->setScale(3);
    runNode(s);
    std::vector<uint8_t> before = drawGles();

    static_cast<GlesDevice*>(gles_->device())->abandon();
    gles_.reset();
    EglSurface::loseContext();
    ASSERT_TRUE(EglSurface::makeCurrent(800, 480));
    gles_ = Renderer::createWithDevice(GlesDevice::create(800, 480));
    ASSERT_TRUE(gles_);
    static_cast<GlesDevice*>(gles_->device())->setSmoothTextures(false);
    std::vector<uint8_t> after = drawGles();
    Difference d = compare(before, after, 800, 0);
    EXPECT_EQ(d.over, 0) << d;
    EXPECT_GT(std::count(after.begin(), after.end(), uint8_t(0)), 0);
}

// A picture's texture lives as long as the picture and the device: the
// frame after the picture dies deletes it, and so does the device's end.
TEST_F(GlesTest, TexturesGoWithTheirPicturesAndTheirDevice)
{
    useSize(800, 480);
    auto solid = [](Color4B c) { return Texture::createWithPixels(16, 16, [c](int, int) { return c; }); };
    Ref<Texture> dies = solid(kRed), stays = solid(kGreen);
    Ref<Scene> scene = Scene::create();
    Ref<Sprite> a = Sprite::createWithTexture(dies), b = Sprite::createWithTexture(stays);
    a->setPosition(100, 100);
    b->setPosition(200, 100);
    scene->addChild(a);
    scene->addChild(b);
    runScene(scene);
    drawGles();
    const GLuint diesName = dies->deviceTexture(gles_->context());
    const GLuint staysName = stays->deviceTexture(gles_->context());
    ASSERT_NE(diesName, 0u);
    ASSERT_NE(staysName, 0u);
    EXPECT_TRUE(glIsTexture(diesName));

    a->removeFromParent();
    a = nullptr;
    dies = nullptr;
    EXPECT_TRUE(glIsTexture(diesName));  // deleted on the device's thread, at its next frame
    drawGles();
    EXPECT_FALSE(glIsTexture(diesName));
    EXPECT_TRUE(glIsTexture(staysName));

    gles_.reset();
    EXPECT_FALSE(glIsTexture(staysName));
    // A new device on the same context uploads the picture again.
    gles_ = Renderer::createWithDevice(GlesDevice::create(800, 480));
    std::vector<uint8_t> px = drawGles();
    const size_t at = (size_t(480 - 100) * 800 + 200) * 4;
    EXPECT_EQ(px[at + 1], 255) << int(px[at]) << "," << int(px[at + 1]) << "," << int(px[at + 2]);
    EXPECT_NE(stays->deviceTexture(gles_->context()), 0u);
}

TEST_F(GlesTest, PicturesTooLargeForTheDeviceAreSkippedAndSaidOnce)
{
    useSize(800, 480);
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    Ref<Texture> huge = Texture::createWithPixels(
        int(most) + 1, 2, [](int, int) { return kRed; }, "huge.png");
    ASSERT_TRUE(huge);
    Ref<Scene> scene = Scene::create();
    Ref<Sprite> big = Sprite::createWithTexture(huge);
    big->setScale(0.01f);
    big->setPosition(400, 240);
    scene->addChild(big);
    Ref<LayerColor> after = LayerColor::create(kBlue, 100, 100);
    scene->addChild(after);
    runScene(scene);
    std::vector<uint8_t> px = drawGles();
    drawGles();
    EXPECT_EQ(logCount("picture \"huge.png\""), 1u) << testing::PrintToString(logLines());
    const size_t at = (size_t(480 - 50) * 800 + 50) * 4;
    EXPECT_EQ(px[at + 2], 255);  // what comes after is drawn
}

// Masks nest one stencil bit a level: the ninth of an 8-bit buffer shows
// its content unmasked, and says so once.
TEST_F(GlesTest, MasksDeeperThanTheStencilBitsShowUnmaskedAndSaySoOnce)
{
    useSize(800, 480);
    Ref<Scene> scene = Scene::create();
    Node* parent = scene.get();
    for (int level = 0; level < 9; ++level) {
        Ref<LayerColor> square = LayerColor::create(kWhite, 400 - 20 * float(level), 400 - 20 * float(level));
        square->setPosition(10 * float(level), 10 * float(level));
        Ref<ClippingNode> clip = ClippingNode::create(square);
        parent->addChild(clip);
        parent = clip.get();
    }
    Ref<LayerColor> content = LayerColor::create(kRed, 800, 480);
    parent->addChild(content);
    runScene(scene);
    std::vector<uint8_t> px = drawGles();
    drawGles();
    EXPECT_EQ(logCount("clipping nodes nested deeper than 8"), 1u) << testing::PrintToString(logLines());
    auto red = [&](int x, int y) { return px[(size_t(480 - 1 - y) * 800 + size_t(x)) * 4] == 255; };
    EXPECT_TRUE(red(75, 75));    // inside all eight squares that mask
    EXPECT_FALSE(red(65, 75));   // outside the eighth (70 .. 330)
    EXPECT_TRUE(red(325, 325));  // the ninth (80 .. 320) does not cut
}

}  // namespace
}  // namespace kf::test
