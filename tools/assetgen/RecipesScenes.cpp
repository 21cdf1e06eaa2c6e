// Whole-screen pictures (start menu, cartoon, upgrade screen) and the heroes.
#include <cmath>

#include "ArmatureGen.h"
#include "Recipes.h"

namespace assetgen {

// Colour n of the hero palette, with n counted from 1. Past the end it wraps, so 7 gives index 6 %
// 6 = 0, the first red again. It does not wrap downwards: n = 0 would give index -1, so callers
// must pass 1 or more.
Rgb heroColor(int n)
{
    static const uint32_t cols[] = {0xe0453a, 0x3b82e0, 0x9a5be0, 0xa2652e, 0x43b649, 0x6b645c};
    return hex(cols[(n - 1) % 6]);
}

// Hero n, head and shoulders: 1 fire mage, 2 ice mage, 3 moon seer, 4 earth
// giant, 5 swordmaster, 6 the unknown hero.
void drawHero(cairo_t* cr, int n, double x, double y, double w, double h, bool background)
{
    Rgb col = heroColor(n);
    cairo_save(cr);
    // The clip holds the figure inside its box. The hats need it: their tip is 2.6 heads, or 0.572
    // s, above cy. In a wide box s is 0.95 h, so the tip rises 0.543 h although cy is only 0.46 h
    // below the top.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    if (background) {
        radial(cr, x + w / 2, y + h * 0.4, std::max(w, h) * 0.8, col.lighter(0.55), col.darker(0.45));
        cairo_paint(cr);
    }
    // The shorter of the width and 95% of the height sets the scale. In a 100 x 100 box s is 95
    // and head, the vertical radius of the face, is 20.9.
    double s = std::min(w, h * 0.95);
    double cx = x + w / 2, cy = y + h * 0.46;
    double head = s * 0.22;
    Rgb skin = n == 4 ? hex(0xc98a5a) : n == 6 ? hex(0x8a8f99) : hex(0xffd9b0);
    // Shoulders / robe.
    cairo_move_to(cr, cx - s * 0.48, y + h + 2);
    cairo_curve_to(cr, cx - s * 0.45, cy + head * 1.2, cx - s * 0.2, cy + head * 0.9, cx, cy + head * 0.95);
    cairo_curve_to(cr, cx + s * 0.2, cy + head * 0.9, cx + s * 0.45, cy + head * 1.2, cx + s * 0.48, y + h + 2);
    cairo_close_path(cr);
    vgrad(cr, cy, y + h, col.lighter(0.2), col.darker(0.35));
    // The path is kept after the fill because the outline below strokes the same shape.
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, std::max(1.0, s * 0.02));
    if (n == 5 || n == 4 || n == 6) {
        // Armour plates on the shoulders.
        for (double d : {-1.0, 1.0}) {
            // d is -1 for the left side and 1 for the right; the same mirroring is used below for
            // the eyes, cheeks and horns.
            ellipse(cr, cx + d * s * 0.3, cy + head * 1.45, s * 0.14, s * 0.08);
            fillStroke(cr, n == 4 ? pal::stone : hex(0xc9d2dc), pal::ink, std::max(1.0, s * 0.015));
        }
    }
    // Hair behind the head.
    Rgb hair = n == 1 ? hex(0xff7b1c) : n == 2 ? hex(0xe8f4ff) : n == 3 ? hex(0x3a2a6a) : n == 4 ? hex(0x5a3a1a)
                                                                                            : hex(0x2b1d14);
    // Long hair for the first three heroes. It must come before the face, which covers its middle
    // and leaves the hair showing round the head and down to 1.3 heads below cy.
    if (n <= 3) {
        cairo_move_to(cr, cx - head * 1.15, cy + head * 1.3);
        cairo_curve_to(cr, cx - head * 1.5, cy - head * 0.5, cx - head * 0.6, cy - head * 1.4, cx, cy - head * 1.2);
        cairo_curve_to(cr, cx + head * 0.6, cy - head * 1.4, cx + head * 1.5, cy - head * 0.5, cx + head * 1.15,
                       cy + head * 1.3);
        cairo_close_path(cr);
        fillStroke(cr, hair, pal::ink, std::max(1.0, s * 0.015));
    }
    // Face.
    ellipse(cr, cx, cy, head * 0.85, head);
    // The centre of the gradient is moved up and left by 0.3 head, so the light on the face seems
    // to come from that side.
    radial(cr, cx - head * 0.3, cy - head * 0.3, head * 1.5, skin.lighter(0.25), skin.darker(0.15));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, std::max(1.0, s * 0.015));
    // Eyes and mouth.
    for (double d : {-1.0, 1.0}) {
        ellipse(cr, cx + d * head * 0.35, cy - head * 0.05, head * 0.13, head * 0.17);
        setColor(cr, n == 6 ? pal::red : pal::ink);
        cairo_fill(cr);
        // The white glint is moved by +0.04 head for both eyes, not mirrored with d, so both eyes
        // catch the light on the same side.
        cairo_arc(cr, cx + d * head * 0.35 + head * 0.04, cy - head * 0.1, head * 0.05, 0, 2 * M_PI);
        setColor(cr, pal::white);
        cairo_fill(cr);
    }
    // Angles grow clockwise here because y points down, so an arc from 0.2 to pi - 0.2 is the
    // lower part of the circle: a smile. Its lowest point is 0.35 + 0.25 = 0.6 head below cy.
    cairo_arc(cr, cx, cy + head * 0.35, head * 0.25, 0.2, M_PI - 0.2);
    strokeLine(cr, pal::redDark, std::max(1.0, s * 0.015));
    if (n != 6) {
        for (double d : {-1.0, 1.0}) {
            cairo_arc(cr, cx + d * head * 0.55, cy + head * 0.3, head * 0.12, 0, 2 * M_PI);
            setColor(cr, hex(0xff8a8a, 0.5));
            cairo_fill(cr);
        }
    }
    // Headgear by hero.
    double lw = std::max(1.0, s * 0.018);
    // n is not wrapped here as it is in heroColor. A number above 6 takes the default branch, so 7
    // would wear the hood over a robe in the colour of hero 1.
    switch (n) {
    case 1:  // pointed witch hat with a flame
    case 2:
        cairo_move_to(cr, cx - head * 1.3, cy - head * 0.6);
        cairo_line_to(cr, cx + head * 1.3, cy - head * 0.6);
        cairo_line_to(cr, cx + head * 0.2, cy - head * 2.6);
        cairo_close_path(cr);
        fillStroke(cr, n == 1 ? hex(0x8f1f1a) : hex(0x1c4794), pal::ink, lw);
        // The brim is drawn after the cone so that it covers the cone's straight lower edge, which
        // lies at the same height.
        ellipse(cr, cx, cy - head * 0.6, head * 1.45, head * 0.25);
        fillStroke(cr, n == 1 ? pal::red : pal::blue, pal::ink, lw);
        icon(cr, n == 1 ? Icon::Flame : Icon::Snowflake, cx + head * 0.1, cy - head * 1.6, head * 0.8,
             n == 1 ? pal::fire : pal::ice);
        break;
    case 3:  // circlet with a moon
        // The arc runs over the top of the head, from 1.1 pi to 1.9 pi. Its highest point is 0.2 +
        // 0.95 = 1.15 heads above cy, which is where the moon is centred; move one and the other
        // must follow.
        cairo_arc(cr, cx, cy - head * 0.2, head * 0.95, M_PI * 1.1, M_PI * 1.9);
        strokeLine(cr, pal::gold, lw * 2);
        icon(cr, Icon::Moon, cx, cy - head * 1.15, head * 0.7, hex(0xe8e0ff));
        break;
    case 4:  // horned helmet and beard
        // The upper half circle; closing the path draws the straight rim of the helmet.
        cairo_arc(cr, cx, cy - head * 0.25, head * 0.95, M_PI, 2 * M_PI);
        cairo_close_path(cr);
        fillStroke(cr, pal::stone, pal::ink, lw);
        for (double d : {-1.0, 1.0}) {
            cairo_move_to(cr, cx + d * head * 0.8, cy - head * 0.5);
            cairo_curve_to(cr, cx + d * head * 1.5, cy - head * 0.8, cx + d * head * 1.6, cy - head * 1.5,
                           cx + d * head * 1.3, cy - head * 1.9);
            cairo_curve_to(cr, cx + d * head * 1.2, cy - head * 1.3, cx + d * head * 1.0, cy - head * 1.0,
                           cx + d * head * 0.6, cy - head * 0.8);
            // The horn's path is left open. The fill closes it by itself, but the stroke draws no
            // line across the root, so the horn seems to grow out of the helmet.
            fillStroke(cr, hex(0xf4f0e6), pal::ink, lw);
        }
        // Two curves between the same end points form the beard. In the middle it reaches from 0.5
        // to 1.25 heads below cy, so it also hides the lowest part of the smile.
        cairo_move_to(cr, cx - head * 0.7, cy + head * 0.2);
        cairo_curve_to(cr, cx - head * 0.6, cy + head * 1.6, cx + head * 0.6, cy + head * 1.6, cx + head * 0.7,
                       cy + head * 0.2);
        cairo_curve_to(cr, cx + head * 0.3, cy + head * 0.6, cx - head * 0.3, cy + head * 0.6, cx - head * 0.7,
                       cy + head * 0.2);
        fillStroke(cr, hex(0x8a5a2a), pal::ink, lw);
        break;
    case 5:  // headband and spiky hair, a sword over the shoulder
        // Five triangles, 0.35 head apart and 0.4 head wide at the foot, so neighbours overlap a
        // little. They are gathered into one path and filled once; filling each in turn would
        // paint over part of the previous outline.
        for (int i = -2; i <= 2; ++i) {
            cairo_move_to(cr, cx + i * head * 0.35 - head * 0.2, cy - head * 0.6);
            cairo_line_to(cr, cx + i * head * 0.45, cy - head * 1.5);
            cairo_line_to(cr, cx + i * head * 0.35 + head * 0.2, cy - head * 0.6);
        }
        fillStroke(cr, hair, pal::ink, lw);
        // The band covers 0.65 to 0.4 head above cy and so hides the open feet of the spikes at
        // 0.6.
        roundRect(cr, cx - head * 0.9, cy - head * 0.65, head * 1.8, head * 0.25, head * 0.1);
        fillStroke(cr, pal::red, pal::ink, lw);
        icon(cr, Icon::Sword, cx + s * 0.33, cy + head * 0.5, s * 0.5);
        break;
    default:  // hooded unknown
        // The arc goes a little past the half circle on both sides before the straight lines widen
        // it to the shoulders. The fill is 90% opaque, so the face and its eyes show only faintly
        // through it.
        cairo_arc(cr, cx, cy, head * 1.2, M_PI * 0.9, M_PI * 2.1);
        cairo_line_to(cr, cx + head * 1.3, cy + head * 1.2);
        cairo_line_to(cr, cx - head * 1.3, cy + head * 1.2);
        cairo_close_path(cr);
        setColor(cr, hex(0x2b2b33, 0.9));
        cairo_fill(cr);
        text(cr, "?", cx, cy, head * 1.3, pal::stoneLight, pal::ink, 2);
        break;
    }
    cairo_restore(cr);
}

namespace {

// The style chooses the cut-out: "small" is a round picture with a gold ring, "bust" has no
// background, and a missing or unknown style gives the rounded portrait.
void drawHeroPicture(Canvas& c, const Entry& e)
{
    int n = int(e.num("n", 1));
    std::string style = e.get("style", "portrait");
    cairo_t* cr = c.cr();
    if (style == "small") {
        cairo_arc(cr, c.w() / 2.0, c.h() / 2.0, c.w() / 2.0 - 1, 0, 2 * M_PI);
        cairo_clip(cr);
        drawHero(cr, n, 0, 0, c.w(), c.h(), true);
        // The ring is centred on radius w / 2 - 1.5 and is 2.5 wide, so it reaches past the clip
        // circle at w / 2 - 1. Without this reset its outer edge would be cut away.
        cairo_reset_clip(cr);
        cairo_arc(cr, c.w() / 2.0, c.h() / 2.0, c.w() / 2.0 - 1.5, 0, 2 * M_PI);
        strokeLine(cr, pal::gold, 2.5);
    } else if (style == "bust") {
        drawHero(cr, n, 0, 0, c.w(), c.h(), false);
    } else {
        roundRect(cr, 2, 2, c.w() - 4, c.h() - 4, 12);
        cairo_save(cr);
        cairo_clip_preserve(cr);
        drawHero(cr, n, 0, 0, c.w(), c.h(), true);
        cairo_restore(cr);
        strokeLine(cr, pal::ink, 3);
    }
}

// The hero's large picture is stored portrait (480 x 800) and shown turned a
// quarter anticlockwise, so the scene is drawn turned a quarter clockwise.
void drawHeroBig(Canvas& c, const Entry& e)
{
    int n = int(e.num("n", 1));
    cairo_t* cr = c.cr();
    double W = c.h(), H = c.w();  // the landscape scene: 800 x 480
    cairo_save(cr);
    // Move first, then turn: a scene point (X, Y) lands at (c.w() - Y, X). The scene's top left
    // goes to the top right (480, 0), and its bottom right (800, 480) to the bottom left (0, 800).
    // Swapping the two calls would put the scene elsewhere.
    cairo_translate(cr, c.w(), 0);
    cairo_rotate(cr, M_PI / 2);
    Rgb col = heroColor(n);
    radial(cr, W * 0.35, H * 0.4, W * 0.8, col.lighter(0.6), col.darker(0.5));
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_fill(cr);
    glow(cr, W * 0.32, H * 0.45, H * 0.6, pal::white.alpha(0.35));
    // In scene units the box is 480 x 441.6, so drawHero works with s = 419.5 and head = 92.3.
    drawHero(cr, n, W * 0.02, H * 0.08, W * 0.6, H * 0.92, false);
    roundRect(cr, 6, 6, W - 12, H - 12, 24);
    strokeLine(cr, pal::gold, 8);
    cairo_restore(cr);
}

// Paints the whole canvas down to horizon with sky, then clouds, then three rows of hills from far
// to near. The caller's rng is used up by two numbers for each cloud, so anything it draws
// afterwards depends on the number of clouds.
void skyAndHills(Canvas& c, Rng& rng, const Rgb& top, const Rgb& bottom, double horizon)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    vgrad(cr, 0, horizon, top, bottom);
    cairo_paint(cr);
    for (int i = 0; i < 5; ++i) {
        double x = rng.range(0, w), y = rng.range(30, horizon * 0.6);
        // A cloud is four overlapping circles 22 apart; the second and fourth are larger (24
        // against 18) and 6 lower. It spreads from x - 18 to x + 90 and may run off the right
        // edge.
        for (int k = 0; k < 4; ++k) {
            cairo_arc(cr, x + k * 22, y + (k % 2) * 6, 18 + (k % 2) * 6, 0, 2 * M_PI);
            setColor(cr, pal::white.alpha(0.8));
            cairo_fill(cr);
        }
    }
    for (int layer = 0; layer < 3; ++layer) {
        cairo_move_to(cr, 0, h);
        double base = horizon + layer * 40;
        // The crest is sampled every 20 units. The width should be a multiple of 20, as with 800,
        // so that the last sample falls on the right edge; otherwise the closing line slants from
        // the last sample to the corner.
        for (double x = 0; x <= w; x += 20)
            cairo_line_to(cr, x, base - 40 * std::sin(x / (140 + layer * 60) + layer) - 20);
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        // Nearer rows are lighter: the darkening is 0.35, 0.20 and then 0.05.
        setColor(cr, pal::grass.darker(0.35 - layer * 0.15));
        cairo_fill(cr);
    }
}

// x is the left end of the wall and base its foot. The towers and their roofs reach beyond the
// wall, so the whole shape takes x - 0.14 s to x + 1.14 s and rises 1.1 s above base. The parts
// are added in the same turning direction, so cairo's default winding rule fills their overlaps
// solid.
void castleSilhouette(cairo_t* cr, double x, double base, double s, const Rgb& col)
{
    cairo_rectangle(cr, x, base - s * 0.5, s, s * 0.5);
    for (double tx : {x - s * 0.1, x + s * 0.85}) {
        cairo_rectangle(cr, tx, base - s * 0.85, s * 0.25, s * 0.85);
        cairo_move_to(cr, tx - s * 0.04, base - s * 0.85);
        cairo_line_to(cr, tx + s * 0.125, base - s * 1.1);
        cairo_line_to(cr, tx + s * 0.29, base - s * 0.85);
        cairo_close_path(cr);
    }
    cairo_rectangle(cr, x + s * 0.35, base - s * 0.75, s * 0.3, s * 0.75);
    setColor(cr, col);
    cairo_fill(cr);
    // The six battlements are 0.1 s wide and 0.18 s apart: 5 * 0.18 + 0.1 = 1, so the last one
    // ends exactly at the end of the wall.
    for (int i = 0; i < 6; ++i) cairo_rectangle(cr, x + i * s * 0.18, base - s * 0.58, s * 0.1, s * 0.08);
    setColor(cr, col);
    cairo_fill(cr);
}

// Uses fixed coordinates, so the castle, windows, flag and grass go together and do not follow the
// size of the canvas. The seed comes from the entry's name, so renaming the entry moves the
// clouds.
void drawStartBg(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rng rng(hashName(e.name));
    skyAndHills(c, rng, pal::skyDeep, hex(0xffe8b0), 330);
    castleSilhouette(cr, 520, 360, 200, hex(0x6b645c));
    // The lighter castle is slightly smaller and lies over the darker one, which stays visible as
    // a rim.
    castleSilhouette(cr, 530, 362, 180, hex(0x8a8378));
    for (double x : {540.0, 610.0, 680.0}) {
        glow(cr, x, 300, 12, hex(0xffb030, 0.8));
    }
    // Flag on the keep.
    cairo_move_to(cr, 620, 226);
    cairo_line_to(cr, 620, 190);
    strokeLine(cr, pal::ink, 3);
    cairo_move_to(cr, 621, 190);
    cairo_line_to(cr, 650, 198);
    cairo_line_to(cr, 621, 206);
    cairo_close_path(cr);
    fillStroke(cr, pal::red, pal::ink, 1.5);
    vgrad(cr, 380, 480, pal::grass, pal::grassDark);
    cairo_rectangle(cr, 0, 400, c.w(), 80);
    cairo_fill(cr);
}

void drawCartoonBg(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    radial(cr, c.w() / 2.0, c.h() / 2.0, c.w() * 0.7, pal::parchment, pal::parchmentDark.darker(0.2));
    cairo_paint(cr);
    // A fixed seed, unlike the other scenes, so the specks do not depend on the entry's name.
    Rng rng(21);
    for (int i = 0; i < 300; ++i) {
        cairo_arc(cr, rng.range(0, c.w()), rng.range(0, c.h()), rng.range(0.5, 2), 0, 2 * M_PI);
        setColor(cr, pal::woodDark.alpha(0.15));
        cairo_fill(cr);
    }
}

// The three opening panels: the peaceful castle, the horde coming, the call
// to defend it.
void drawCartoon(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    Rng rng(hashName(e.name));
    cairo_save(cr);
    roundRect(cr, 4, 4, w - 8, h - 8, 8);
    cairo_clip(cr);
    if (n == 1) {
        vgrad(cr, 0, h, pal::sky, hex(0xfff0c0));
        cairo_paint(cr);
        vgrad(cr, h * 0.7, h, pal::grass, pal::grassDark);
        cairo_rectangle(cr, 0, h * 0.7, w, h * 0.3);
        cairo_fill(cr);
        // The foot at 0.75 h is below the grass line at 0.7 h, so the castle stands in the meadow
        // and not on its edge.
        castleSilhouette(cr, w * 0.35, h * 0.75, h * 0.55, pal::stone);
        icon(cr, Icon::Flame, w * 0.5, h * 0.18, 40);
        text(cr, "The Keepfire burns...", w * 0.5, h * 0.9, 22, pal::white, pal::ink, 3, w - 20);
    } else if (n == 2) {
        // The horde marches over the hill towards the castle on the left.
        vgrad(cr, 0, h, hex(0x5a3a5a), hex(0xe08a5a));
        cairo_paint(cr);
        cairo_move_to(cr, 0, h);
        cairo_curve_to(cr, w * 0.3, h * 0.55, w * 0.7, h * 0.5, w, h * 0.62);
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        setColor(cr, hex(0x3d5a2a));
        cairo_fill(cr);
        castleSilhouette(cr, 14, h * 0.8, h * 0.5, hex(0x4a4440));
        for (int i = 0; i < 11; ++i) {
            double s = rng.range(34, 48);
            // Monsters 0 to 5 fill the six columns of the upper row and 6 to 10 the first five of
            // the lower one. For example i = 7 gives column 1, the lower row and monster kind 1
            // again, since 7 % 7 is 0.
            double x = w * 0.28 + (i % 6) * w * 0.12 + rng.range(-6, 6);
            double y = h * (i < 6 ? 0.55 : 0.72) + rng.range(-6, 6) - s / 2;
            drawMonsterHead(cr, 1 + i % 7, x, y, s, s);
        }
        text(cr, "...but monsters come!", w * 0.58, h * 0.16, 24, hex(0xffc0a0), pal::ink, 3, w * 0.8);    } else {
        // The heroes answer the call.
        radial(cr, w / 2, h / 2, w, hex(0xfff0a0), pal::orange);
        cairo_paint(cr);
        drawHero(cr, 2, w * 0.02, h * 0.22, w * 0.4, h * 0.6, false);
        drawHero(cr, 5, w * 0.58, h * 0.22, w * 0.4, h * 0.6, false);
        // Hero 1 comes last and takes 0.22 w to 0.78 w, so he stands in front of the other two,
        // whose boxes end at 0.42 w and begin at 0.58 w.
        drawHero(cr, 1, w * 0.22, h * 0.1, w * 0.56, h * 0.72, false);
        text(cr, "Defend the castle!", w * 0.5, h * 0.88, 26, pal::white, pal::ink, 3, w - 20);
    }
    cairo_restore(cr);
    // The outline is built again because cairo_clip used up the first path. Stroked under the
    // clip, the line would lose its outer half.
    roundRect(cr, 4, 4, w - 8, h - 8, 8);
    strokeLine(cr, pal::ink, 6);
}

void drawUpgradeBg(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rng rng(hashName(e.name));
    stoneBlocks(cr, 0, 0, c.w(), c.h(), 60, 34, rng, pal::stoneDark);
    // A vignette: clear in the middle and half black towards the edges, painted over the stone.
    radial(cr, c.w() / 2.0, c.h() / 2.0, c.w() * 0.6, pal::black.alpha(0), pal::black.alpha(0.5));
    cairo_paint(cr);
}

}  // namespace

// The drawing functions above are local to this source, so a new scene becomes reachable only by
// an assignment here. The key is the recipe's name, and assigning the same key again replaces the
// earlier function.
void addSceneRecipes(RecipeTable& t)
{
    t["hero"] = drawHeroPicture;
    t["heroBig"] = drawHeroBig;
    t["startBg"] = drawStartBg;
    t["cartoonBg"] = drawCartoonBg;
    t["cartoon"] = drawCartoon;
    t["upgradeBg"] = drawUpgradeBg;
}

const RecipeTable& recipes()
{
    // Built once, on the first call, and then shared; the reference stays valid after the call.
    // Should two groups use the same key, the one added later wins, so the scenes take precedence
    // over the three groups before them.
    static const RecipeTable table = [] {
        RecipeTable t;
        addUiRecipes(t);
        addBattleRecipes(t);
        addEffectRecipes(t);
        addSceneRecipes(t);
        return t;
    }();
    return table;
}

}  // namespace assetgen
