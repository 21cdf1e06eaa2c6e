/*
 * Builds two showcase scenes, one from pictures computed pixel by pixel and one from asset files.
 * For the first, registerGalleryPictures runs the pixel functions and stores the results by name
 * in the shared texture, frame and font caches; createGalleryScene then looks those names up, so
 * registration has to come before the widgets. GalleryList is that scene's main layer and also the
 * table's data source and delegate and the menu's callback target. The second scene loads its
 * atlases into the same frame cache before it asks for their frames. Stacking in both follows the
 * z-order given to addChild.
 */
#include "desktop/dev/Gallery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "desktop/dev/GalleryMedia.h"
#include "engine/actions/Actions.h"
#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/ClippingNode.h"
#include "engine/render/DrawPrimitives.h"
#include "engine/render/Label.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Menu.h"
#include "engine/ui/ProgressTimer.h"
#include "engine/ui/SceneRegistry.h"
#include "engine/ui/TableView.h"

namespace dev {

using namespace kf;

namespace {

using namespace gallery;

// The name serves twice: as the cache key that later create calls look up, and as the name given
// to the texture itself. f returns the colour of one pixel, with y counted down from the top row.
void addPicture(const std::string& name, int w, int h, const std::function<Color4B(int, int)>& f)
{
    TextureCache::getInstance()->addTexture(name, Texture::createWithPixels(w, h, f, name));
}

// A 64 x 64 tile with a dark frame and a white square in its top-left
// corner, so turns and mirrors show.
Color4B boxPixel(int x, int y)
{
    if (x < 4 || y < 4 || x >= 60 || y >= 60) return {40, 40, 60, 255};
    // The frame test above has already taken the outer four pixels, so the white square covers 4
    // to 23 both ways, 20 x 20 pixels.
    if (x < 24 && y < 24) return {255, 255, 255, 255};
    return {240, 150, 40, 255};
}

// Seven-segment digits for the bitmap font: 10 glyphs of 20 x 32 in a row.
bool segmentOn(int digit, int seg)
{
    // Letters a to f are the outer segments clockwise from the top bar, and g is the middle bar. A
    // 2 is "abged": top, upper right, middle, lower left, bottom. There are ten entries, so digit
    // must stay within 0 to 9.
    static const char* const kSegments[10] = {"abcdef", "bc",     "abged", "abgcd",   "fgbc",
                                              "afgcd",  "afgedc", "abc",   "abcdefg", "abcdfg"};
    for (const char* s = kSegments[digit]; *s; ++s)
        if (*s - 'a' == seg) return true;
    return false;
}

// Finds the digit whose cell holds x, then lights the pixel if it lies in a stroke that segmentOn
// reports for that digit. For x = 47, y = 4 the cell is 2 and lx is 7, which is inside the top
// bar; 2 has segment a, so the pixel is lit. x must be below 200, or d runs past the segment
// table.
Color4B digitPixel(int x, int y)
{
    int d = x / 20, lx = x % 20;
    auto on = [&](int seg) { return segmentOn(d, seg); };
    bool lit = false;
    bool top = y >= 2 && y < 6, mid = y >= 14 && y < 18, bot = y >= 26 && y < 30;
    bool inX = lx >= 5 && lx < 15;
    bool left = lx >= 2 && lx < 6, right = lx >= 14 && lx < 18;
    // The two ranges share rows 15 and 16, so the right-hand strokes of a 1 join without a gap,
    // although it has no middle bar.
    bool upper = y >= 3 && y < 17, lower = y >= 15 && y < 29;
    lit |= on(0) && top && inX;
    lit |= on(6) && mid && inX;
    lit |= on(3) && bot && inX;
    lit |= on(5) && left && upper;
    lit |= on(1) && right && upper;
    lit |= on(4) && left && lower;
    lit |= on(2) && right && lower;
    // Unlit pixels stay white and differ only in alpha, so smoothing at a stroke's edge blends no
    // dark colour in.
    return lit ? Color4B{255, 255, 255, 255} : Color4B{255, 255, 255, 0};
}

// The animation atlas: four 32 x 32 frames, the second stored rotated.
const char* const kAnimPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict>
<key>gallery/anim1.png</key><dict><key>frame</key><string>{{0,0},{32,32}}</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/><key>sourceColorRect</key><string>{{0,0},{32,32}}</string><key>sourceSize</key><string>{32,32}</string></dict>
<key>gallery/anim2.png</key><dict><key>frame</key><string>{{32,0},{32,32}}</string><key>offset</key><string>{0,0}</string><key>rotated</key><true/><key>sourceColorRect</key><string>{{0,0},{32,32}}</string><key>sourceSize</key><string>{32,32}</string></dict>
<key>gallery/anim3.png</key><dict><key>frame</key><string>{{64,0},{32,32}}</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/><key>sourceColorRect</key><string>{{0,0},{32,32}}</string><key>sourceSize</key><string>{32,32}</string></dict>
<key>gallery/anim4.png</key><dict><key>frame</key><string>{{96,0},{32,32}}</string><key>offset</key><string>{0,0}</string><key>rotated</key><false/><key>sourceColorRect</key><string>{{0,0},{32,32}}</string><key>sourceSize</key><string>{32,32}</string></dict>
</dict>
<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>gallery/anim.png</string></dict>
</dict></plist>)";

// Computes one pixel of the 128 x 32 atlas strip. x / 32 picks the frame and lx is the column
// inside it: x = 40 gives frame 1, column 8. The 32-pixel step has to agree with the frame
// rectangles in kAnimPlist.
Color4B animPixel(int x, int y)
{
    static const Color4B kColours[4] = {
        {230, 60, 60, 255}, {60, 200, 80, 255}, {70, 120, 240, 255}, {240, 220, 60, 255}};
    int f = x / 32, lx = x % 32;
    // A dot that walks round the frame, so the animation is seen moving.
    int cx = f == 0 ? 8 : f == 1 ? 24 : f == 2 ? 24 : 8;
    int cy = f == 0 ? 8 : f == 1 ? 8 : f == 2 ? 24 : 24;
    if (f == 1) std::swap(cx, cy);  // stored a quarter turn round
    // Compares squared distances, which needs no root. The limit of 25 is exclusive: an offset of
    // (3, 3) gives 18 and is white, (3, 4) gives 25 and keeps the frame's colour.
    if ((lx - cx) * (lx - cx) + (y - cy) * (y - cy) < 25) return {255, 255, 255, 255};
    return kColours[f];
}

// The z-order of 5 puts captions above the widgets, which use at most 2. Callers here ignore the
// returned label, as the parent keeps it alive.
Ref<Label> caption(Node* parent, const std::string& text, Vec2 at)
{
    Ref<Label> l = Label::create(text, "Marker Felt", 14);
    l->setPosition(at);
    l->setColor({220, 220, 230});
    parent->addChild(l, 5);
    return l;
}

// A node that draws a dotted curve with the drawing primitives, like the
// blade trail: thin at both ends, thick in the middle.
class DotTrail : public Node {
public:
    static Ref<DotTrail> create() { return makeInit<DotTrail>(); }
    void draw(RenderContext& ctx, const Transform& world) override
    {
        // Colour and point size are drawing state that applies to the points drawn after them. One
        // colour does for the whole curve, while the size is set again before each dot.
        drawColor4B(ctx, 255, 240, 180, 255);
        const int n = 60;
        for (int i = 0; i < n; ++i) {
            // The size falls off linearly with the distance from dot 30: dot 0 gives (1 - 30/30) *
            // 6 + 2 = 2, dot 30 gives 8, and dot 59 about 2.2. The added 2 keeps the end dots from
            // shrinking to nothing.
            float size = (1 - float(int(std::abs(i - n / 2))) / (n * 0.5f)) * 6 + 2;
            pointSize(ctx, size);
            // Dots are 2 units apart, so the curve spans 118 units. The angle reaches 59 * 0.12 =
            // 7.08, a little more than one full wave. Passing world makes the curve follow the
            // node's position.
            drawPoint(ctx, world, {float(i) * 2.0f, 12 * std::sin(float(i) * 0.12f)});
        }
    }
};

// Holds no row data of its own: what a row shows is worked out from its index. With 12 rows of
// height 40 the content is 480 high, twice the table's 240, so there is always something to
// scroll.
class GalleryList : public Layer, public TableViewDataSource, public TableViewDelegate {
public:
    static Ref<GalleryList> create() { return makeInit<GalleryList>(); }
    Size tableCellSizeForIndex(TableView*, unsigned) override { return {kTable.size.width, 40}; }
    unsigned numberOfCellsInTableView(TableView*) override { return 12; }
    Ref<TableViewCell> tableCellAtIndex(TableView*, unsigned idx) override
    {
        // Builds a new cell on each call and does not ask the table for a used one, so no text or
        // colour from another row can be left over.
        Ref<TableViewCell> cell = TableViewCell::create();
        // The background is 38 high in a 40-high row, which leaves a 2-unit gap between rows. Odd
        // and even rows get different shades.
        Ref<LayerColor> bg = LayerColor::create(
            idx % 2 ? Color4B{60, 70, 100, 255} : Color4B{80, 95, 130, 255}, kTable.size.width, 38);
        cell->addChild(bg);
        char text[32];
        std::snprintf(text, sizeof text, "row %u", idx);
        Ref<Label> l = Label::create(text, "Marker Felt", 16);
        // Anchored at the middle of its left edge, so the text starts at x = 10 whatever its
        // length, and y = 19 is half the background's height.
        l->setAnchorPoint({0, 0.5f});
        l->setPosition(10, 19);
        cell->addChild(l, 1);
        return cell;
    }
    void tableCellTouched(TableView*, TableViewCell* cell) override
    {
        kf::log("gallery: row %u touched", cell->getIdx());
    }
    void pressed(Object* sender)
    {
        // The cast is unchecked, so this may be bound only to senders that are Nodes. The tag
        // tells the items apart, as they share one callback.
        kf::log("gallery: item %d pressed", static_cast<Node*>(sender)->getTag());
    }
};

// The source picture is grey, so one picture serves for buttons of different colours through the
// tint. The tint takes the red, green and blue of fill and ignores its alpha. The label sits at
// (45, 20), half the preferred size, and must move if that size changes.
Ref<Node> button(Color4B fill, const char* text)
{
    Ref<Scale9Sprite> s = Scale9Sprite::create("gallery/button.png");
    s->setPreferredSize({90, 40});
    s->setColor({fill.r, fill.g, fill.b});
    Ref<Label> l = Label::create(text, "Marker Felt", 16);
    l->setPosition(45, 20);
    s->addChild(l, 1);
    return s;
}

}  // namespace

void registerGalleryPictures()
{
    TextureCache* tc = TextureCache::getInstance();
    // This one picture stands for the whole set: if it is cached, the rest, the animation frames
    // and the font are taken as registered too. New pictures belong below this test.
    if (tc->hasImage("gallery/box.png")) return;
    addPicture("gallery/box.png", 64, 64, boxPixel);
    addPicture("gallery/frame9.png", 48, 48, [](int x, int y) -> Color4B {
        // Each flag says whether the pixel is in an outer band on that axis, below 16 or from 32
        // on. At (10, 10) both hold, a corner; at (20, 10) only cy holds, an edge; at (20, 20)
        // neither does, the centre.
        bool cx = x < kNineCorner || x >= 48 - kNineCorner, cy = y < kNineCorner || y >= 48 - kNineCorner;
        if (cx && cy) return {220, 40, 40, 255};
        if (cx || cy) return {40, 200, 60, 255};
        return {40, 60, 220, 255};
    });
    addPicture("gallery/button.png", 24, 24, [](int x, int y) -> Color4B {
        // The distance to the nearest side, 0 on the outermost pixels, so values 0 and 1 form a
        // two-pixel rim.
        int edge = std::min(std::min(x, 23 - x), std::min(y, 23 - y));
        if (edge < 2) return {255, 255, 255, 255};
        // Darkens downwards from 222 in row 2 to 146 in row 21, inside the rim. The value stays
        // well within a byte.
        uint8_t v = uint8_t(230 - y * 4);
        return {v, v, v, 255};
    });
    addPicture("gallery/vbar.png", 24, 100, [](int x, int y) -> Color4B {
        if (x < 2 || y < 2 || x >= 22 || y >= 98) return {20, 60, 120, 255};
        return {80, 170, 255, 255};
    });
    addPicture("gallery/spot.png", 96, 96, [](int x, int y) -> Color4B {
        // With 96 pixels numbered 0 to 95 the middle falls between 47 and 48, hence 47.5.
        // kSpotRadius must stay below about 47 or the disc is cut off by the picture's sides.
        float dx = float(x) - 47.5f, dy = float(y) - 47.5f;
        return {255, 255, 255, uint8_t(dx * dx + dy * dy <= kSpotRadius * kSpotRadius ? 255 : 0)};
    });
    addPicture("gallery/checker.png", 220, 130, [](int x, int y) -> Color4B {
        // Squares alternate by the parity of column plus row: (25, 5) gives 1 + 0, near-white, and
        // (25, 25) gives 1 + 1, yellow. The picture's 220 x 130 repeats the size of kSpotPanel and
        // has to change with it.
        return ((x / 20) + (y / 20)) % 2 ? Color4B{250, 250, 250, 255} : Color4B{250, 200, 90, 255};
    });
    addPicture("gallery/bar.png", int(kBarSize.width), int(kBarSize.height), [](int x, int y) -> Color4B {
        if (x < 2 || y < 2 || x >= int(kBarSize.width) - 2 || y >= int(kBarSize.height) - 2)
            return {20, 90, 20, 255};
        return {60, 230, 60, 255};
    });
    addPicture("gallery/round.png", 64, 64, [](int x, int y) -> Color4B {
        float dx = float(x) - 31.5f, dy = float(y) - 31.5f;
        return {250, 210, 60, uint8_t(dx * dx + dy * dy <= 30 * 30 ? 255 : 0)};
    });
    Ref<Texture> anim = Texture::createWithPixels(128, 32, animPixel, "gallery/anim.png");
    tc->addTexture("gallery/anim.png", anim);
    // The finished texture is handed over with the atlas text. Frames are then found under the
    // names in that text, such as gallery/anim1.png.
    SpriteFrameCache::getInstance()->addSpriteFramesWithText(kAnimPlist, "gallery/anim.plist", anim);

    Ref<Texture> digits = Texture::createWithPixels(200, 32, digitPixel, "gallery/digits.png");
    BMFont font;
    // The font record is filled in by hand, with no .fnt text to parse, so its ok flag has to be
    // set here as well.
    font.ok = true;
    font.lineHeight = 32;
    font.pages[0] = "gallery/digits.png";
    // Digit d is cut from x = 20 * d, so a 7 takes columns 140 to 159, matching the cells
    // digitPixel draws. Only the characters 0 to 9 get glyphs.
    for (int d = 0; d < 10; ++d) font.glyphs['0' + d] = {Rect(float(d * 20), 0, 20, 32), 0, 0, 20, 0};
    // Page 0 here is the same page number as in font.pages, which ties the glyph rectangles to the
    // texture.
    LabelBMFont::addFont("gallery/digits.fnt", font, {{0, digits}});
}

Ref<Scene> createGalleryScene()
{
    // Needed first, because the sprites, bars and bitmap label below are created by picture, frame
    // or font name. Calling it again for a second scene costs only the cache lookup.
    registerGalleryPictures();
    Ref<Scene> scene = Scene::create();
    Ref<GalleryList> layer = GalleryList::create();
    scene->addChild(layer);

    // Colour layers: the backdrop, and a sized translucent panel.
    layer->addChild(LayerColor::create({30, 34, 48, 255}), -10);
    // At z -5 the panel lies between the backdrop at -10 and the sprites at 0. Colour layers are
    // placed by their lower-left corner, so this one covers x from 5 to 475.
    Ref<LayerColor> panel = LayerColor::create({255, 255, 255, 40}, 470, 130);
    panel->setPosition(5, 340);
    layer->addChild(panel, -5);
    caption(layer, "colour layers, sprites: plain, turned, mirrored, tinted, fading, animated", {240, 470});

    // Sprites.
    Ref<Sprite> plain = Sprite::create("gallery/box.png");
    plain->setPosition(50, 410);
    layer->addChild(plain);
    Ref<Sprite> turned = Sprite::create("gallery/box.png");
    turned->setPosition(kRotatedCentre);
    turned->setRotation(30);
    layer->addChild(turned);
    Ref<Sprite> mirrored = Sprite::create("gallery/box.png");
    mirrored->setPosition(250, 410);
    mirrored->setFlipX(true);
    layer->addChild(mirrored);
    Ref<Sprite> tinted = Sprite::create("gallery/box.png");
    tinted->setPosition(330, 410);
    tinted->setColor({120, 160, 255});
    tinted->setScale(0.8f);
    layer->addChild(tinted);
    Ref<Sprite> fading = Sprite::create("gallery/box.png");
    fading->setPosition(400, 410);
    fading->setOpacity(128);
    // One round takes two seconds. The first fade starts from the opacity of 128 set above, later
    // ones from the 255 at which the round ends.
    fading->runAction(
        RepeatForever::create(Sequence::create(FadeTo::create(1.0f, 40), FadeTo::create(1.0f, 255))));
    layer->addChild(fading);
    Ref<Sprite> animated = Sprite::createWithSpriteFrameName("gallery/anim1.png");
    animated->setPosition(455, 410);
    std::vector<Ref<Object>> frames;
    for (int i = 1; i <= 4; ++i) {
        std::string name = "gallery/anim" + std::to_string(i) + ".png";
        // A frame that is not in the cache is left out, so the animation would run shorter and not
        // hold an empty entry. With all four, a loop lasts 4 * 0.25 = 1 second.
        if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrame(name))
            frames.push_back(Ref<Object>(f));
    }
    animated->runAction(RepeatForever::create(Animate::create(Animation::create(frames, 0.25f))));
    layer->addChild(animated);

    // Nine-slice box with text inside.
    Ref<Scale9Sprite> nine = Scale9Sprite::create("gallery/frame9.png");
    // The 16-pixel corners keep their size, so the middle column stretches from 16 to 240 - 32 =
    // 208 and the middle row from 16 to 110 - 32 = 78.
    nine->setPreferredSize(kNineSize);
    nine->setPosition(kNineCentre);
    layer->addChild(nine);
    Ref<Label> inNine = Label::create("nine-slice 240 x 110", "Marker Felt", 18);
    // A child's position is measured from its parent's lower-left corner, so half the box size is
    // its centre.
    inNine->setPosition(kNineSize.width / 2, kNineSize.height / 2);
    nine->addChild(inNine, 1);

    // Spotlight: dark everywhere over the panel except the stencil's disc.
    Ref<Sprite> checker = Sprite::create("gallery/checker.png");
    // Anchored at its lower-left corner so that it lines up with the dark layer, which is placed
    // at the same origin.
    checker->setAnchorPoint({0, 0});
    checker->setPosition(kSpotPanel.origin);
    layer->addChild(checker);
    Ref<Sprite> spot = Sprite::create("gallery/spot.png");
    spot->setPosition(kSpotCentre);
    // The spot becomes the stencil and is not added to the layer, so its white disc is not drawn.
    // The clip node stays at the origin, which lets the stencil and the dark layer use the layer's
    // own coordinates.
    Ref<ClippingNode> clip = ClippingNode::create(spot);
    clip->setInverted(true);
    // Stencil pixels below this alpha do not count. Without the test the whole 96 x 96 square
    // would be cut out and not just the disc.
    clip->setAlphaThreshold(0.01f);
    Ref<LayerColor> dark = LayerColor::create({0, 0, 0, 200}, kSpotPanel.size.width, kSpotPanel.size.height);
    dark->setPosition(kSpotPanel.origin);
    clip->addChild(dark);
    layer->addChild(clip, 1);
    caption(layer, "clipping spotlight", {130, 180});

    // Progress: a bar at 50 %, a vertical bar, radial and reversed radial.
    Ref<ProgressTimer> bar = ProgressTimer::create(Sprite::create("gallery/bar.png"));
    bar->setType(ProgressTimer::Type::Bar);
    // The midpoint's x of 0 fixes the left edge, and the change rate lets only the width follow
    // the percentage. At 50 % the bar shows 80 of its 160 units, from x = 265 to 345.
    bar->setMidpoint({0, 1});
    bar->setBarChangeRate({1, 0});
    bar->setPercentage(50);
    bar->setPosition(kBarCentre);
    layer->addChild(bar);
    caption(layer, "bar 50 %", {kBarCentre.x, kBarCentre.y - 24});
    Ref<ProgressTimer> vbar = ProgressTimer::create(Sprite::create("gallery/vbar.png"));
    vbar->setType(ProgressTimer::Type::Bar);
    // Here the bottom edge is fixed and only the height changes, so 70 % shows the lower 70 of 100
    // units.
    vbar->setMidpoint({0, 0});
    vbar->setBarChangeRate({0, 1});
    vbar->setPercentage(70);
    vbar->setPosition(445, 290);
    layer->addChild(vbar);
    Ref<ProgressTimer> radial = ProgressTimer::create(Sprite::create("gallery/round.png"));
    radial->setPercentage(75);
    radial->setPosition(530, 270);
    layer->addChild(radial);
    Ref<ProgressTimer> reversed = ProgressTimer::create(Sprite::create("gallery/round.png"));
    // Sweeps the opposite way from the timer before it; 30 % is 108 of 360 degrees.
    reversed->setReverseDirection(true);
    reversed->setPercentage(30);
    reversed->setPosition(605, 270);
    layer->addChild(reversed);
    caption(layer, "bar 70 % up; radial 75 %, reversed 30 %", {530, 225});

    // Dots of the drawing primitives.
    Ref<DotTrail> trail = DotTrail::create();
    trail->setPosition(280, 240);
    layer->addChild(trail);

    // Text.
    Ref<Label> wrapped =
        Label::create("A wrapped label: the words go on to the next line when the line is full.",
                      "Marker Felt", 18, Size(220, 0), TextHAlignment::Left);
    // Anchored at the top left, so further lines extend downwards from y = 165. The label's height
    // of 0 leaves the number of lines open.
    wrapped->setAnchorPoint({0, 1});
    wrapped->setPosition(20, 165);
    layer->addChild(wrapped);
    Ref<Label> boxed = Label::create("centred\nin a box", "Marker Felt", 20, Size(140, 70),
                                     TextHAlignment::Center, TextVAlignment::Center);
    boxed->setPosition(330, 130);
    layer->addChild(boxed);
    layer->addChild(LayerColor::create({255, 255, 255, 30}, 140, 70), 0);
    // back() is the colour layer added one line earlier, so no other child may be added between
    // the two. Its corner (260, 95) is the text box's centre (330, 130) less half of 140 x 70.
    layer->getChildren().back()->setPosition(260, 95);
    Ref<Label> right =
        Label::create("right\naligned", "Marker Felt", 20, Size(120, 0), TextHAlignment::Right);
    right->setColor({255, 220, 120});
    right->setPosition(530, 140);
    layer->addChild(right);
    Ref<Label> chinese = Label::create("中文标签 42", "Marker Felt", 22);
    chinese->setPosition(530, 190);
    chinese->setColor({160, 255, 160});
    layer->addChild(chinese);
    Ref<LabelBMFont> digits = LabelBMFont::create("0123456789", "gallery/digits.fnt");
    digits->setPosition(480, 70);
    digits->setColor({255, 200, 80});
    layer->addChild(digits);

    // A menu: normal, pressed (held down), disabled.
    MenuCallback cb(layer.get(), &GalleryList::pressed);
    // The three items share cb and are told apart by the tags set below. Each button call makes a
    // fresh sprite, since a node can have only one parent.
    Ref<MenuItemSprite> a = MenuItemSprite::create(button({70, 90, 200, 255}, "normal"),
                                                   button({150, 170, 255, 255}, "pressed"), cb);
    Ref<MenuItemSprite> b = MenuItemSprite::create(button({70, 90, 200, 255}, "normal"),
                                                   button({150, 170, 255, 255}, "pressed"), cb);
    Ref<MenuItemSprite> c =
        MenuItemSprite::create(button({70, 90, 200, 255}, "normal"), button({150, 170, 255, 255}, "pressed"),
                               button({110, 110, 110, 255}, "disabled"), cb);
    a->setPosition(70, 40);
    a->setTag(1);
    b->setPosition(170, 40);
    b->setTag(2);
    // Puts the item into its pressed look without a touch, so a still picture shows that state.
    b->selected();
    c->setPosition(270, 40);
    c->setTag(3);
    c->setEnabled(false);
    Ref<Menu> menu = Menu::create({a, b, c});
    // Item positions are relative to the menu, so with the menu at the origin they read as layer
    // coordinates.
    menu->setPosition(0, 0);
    layer->addChild(menu);

    // A list.
    Ref<TableView> table = TableView::create(layer.get(), kTable.size);
    // The layer was given as data source at creation; touches on rows are reported through the
    // delegate, which is set separately.
    table->setDelegate(layer.get());
    table->setVerticalFillOrder(TableView::FillOrder::TopDown);
    table->setPosition(kTable.origin);
    table->setTouchPriority(-130);
    layer->addChild(table);
    caption(layer, "table view (drag)", {kTable.midX(), kTable.maxY() + 12});

    // Armatures and a sound button (engine/media).
    addMediaGallery(layer, Rect(335, 0, 310, 52));
    return scene;
}

// Takes its pictures from asset files by name and needs none of the registered gallery pictures.
// The sprites, bars and clipping are set up as in createGalleryScene, apart from their sizes and
// places.
Ref<Scene> createAssetGalleryScene()
{
    FileUtils* files = FileUtils::getInstance();
    Ref<Scene> scene = Scene::create();
    Ref<Layer> layer = Layer::create();
    scene->addChild(layer);
    layer->addChild(LayerColor::create({40, 44, 60, 255}), -10);
    caption(layer, "the asset set: nine-slice, bitmap fonts, atlas frames, animation, bars, spotlight",
            {400, 470});

    Ref<Scale9Sprite> box = Scale9Sprite::create("duihuakuang.png");
    box->setPreferredSize({330, 136});
    box->setPosition(190, 380);
    layer->addChild(box);
    Ref<Label> text =
        Label::create("城堡守卫战 Keepfire: a wrapped Marker Felt label inside the dialog frame.",
                      "Marker Felt", 22, Size(300, 0), TextHAlignment::Left);
    // Half of the frame's 330 x 136, so the text is centred in it.
    text->setPosition(165, 68);
    text->setColor({60, 40, 20});
    box->addChild(text, 1);

    for (int i = 1; i <= 4; ++i) {
        std::string fnt = "num" + std::to_string(i) + ".fnt";
        Ref<LabelBMFont> digits = LabelBMFont::create("0123456789", fnt);
        // Left-aligned after the caption and fitted into its 40-point row.
        Size ds = digits->getContentSize();
        // Takes the smallest of three factors, so the line fits both limits and is never enlarged.
        // A 400 x 50 line gives 0.76 for height and 0.75 for width, so 0.75 wins. A zero size
        // counts as 1, which avoids a division by zero.
        float fit = std::min({1.0f, ds.height > 0 ? 38 / ds.height : 1, ds.width > 0 ? 300 / ds.width : 1});
        digits->setScale(fit);
        digits->setAnchorPoint({0, 0.5f});
        digits->setPosition(480, 450 - 40 * float(i));
        layer->addChild(digits);
        caption(layer, fnt, {420, 450 - 40 * float(i)});
    }

    // The first frames of the bullet atlas, in a row.
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile("b.plist");
    // The cache finds frames by name, so the file is parsed a second time here to learn the names
    // and their order.
    AtlasInfo bullets = parseFrameAtlas(files->getStringFromFile("b.plist"), "b.plist");
    float x = 40;
    // Stops at the last frame or once the next one would start at 780 or beyond. A picture that
    // starts before that is still placed whole.
    for (size_t i = 0; i < bullets.frames.size() && x < 780; ++i) {
        Ref<Sprite> s = Sprite::createWithSpriteFrameName(bullets.frames[i].name);
        float w = s->getContentSize().width;
        float k = w > 90 ? 90 / w : 1;
        s->setScale(k);
        // x is the left edge of the next picture, while a sprite is placed by its centre. A first
        // frame 180 wide is scaled by 0.5, centred at 40 + 45 = 85, and moves x to 140.
        s->setPosition(x + w * k / 2, 250);
        layer->addChild(s);
        x += w * k + 10;
    }
    caption(layer, "b.plist", {40, 215});

    // Frame animation over the fire atlas.
    frames->addSpriteFramesWithFile("huo.plist");
    std::vector<Ref<Object>> fire;
    for (int i = 1; i <= 9; ++i)
        if (SpriteFrame* f = frames->getSpriteFrame("huo" + std::to_string(i) + ".png"))
            fire.push_back(Ref<Object>(f));
    Ref<Sprite> flame = Sprite::createWithSpriteFrameName("huo1.png");
    flame->setPosition(90, 110);
    // With no frames found there is nothing to animate, and the sprite stays still.
    if (!fire.empty())
        flame->runAction(RepeatForever::create(Animate::create(Animation::create(fire, 0.1f))));
    layer->addChild(flame);
    caption(layer, "huo.plist animation", {90, 30});

    Ref<ProgressTimer> hp = ProgressTimer::create(Sprite::create("hpProgress.png"));
    hp->setType(ProgressTimer::Type::Bar);
    hp->setMidpoint({0, 1});
    hp->setBarChangeRate({1, 0});
    hp->setPercentage(60);
    hp->setPosition(300, 120);
    layer->addChild(Sprite::create("progress.png"), 0);
    // Positions the unnamed background sprite just added, so it must come before hp is added. The
    // bar then goes above it at z 1.
    layer->getChildren().back()->setPosition(301, 110);
    layer->addChild(hp, 1);
    caption(layer, "hpProgress 60 %", {300, 80});

    Ref<Sprite> frame = Sprite::create("kuang.png");
    frame->setPosition(500, 120);
    layer->addChild(frame);
    Ref<ProgressTimer> qte = ProgressTimer::create(Sprite::create("qteMask.png"));
    qte->setReverseDirection(true);
    qte->setPercentage(40);
    qte->setPosition(500, 120);
    layer->addChild(qte, 1);
    caption(layer, "qteMask radial 40 %", {500, 50});

    Ref<Sprite> under = Sprite::create("start.jpg");
    under->setScale(0.25f);
    under->setPosition(690, 120);
    layer->addChild(under);
    Ref<Sprite> spot = Sprite::create("maskS.png");
    spot->setPosition(690, 120);
    // The stencil's scale also sets the size of the clear spot.
    spot->setScale(0.6f);
    Ref<ClippingNode> clip = ClippingNode::create(spot);
    clip->setInverted(true);
    clip->setAlphaThreshold(0.01f);
    Ref<LayerColor> dark = LayerColor::create({0, 0, 0, 150}, 200, 120);
    // The corner (590, 60) centres the 200 x 120 dark layer on (690, 120), where the picture and
    // the stencil are.
    dark->setPosition(590, 60);
    clip->addChild(dark);
    layer->addChild(clip, 2);
    caption(layer, "maskS spotlight", {690, 40});
    return scene;
}

}  // namespace dev
