// The battlefield: backgrounds, the castle with its overlays, cracks and side
// towers, the big tower (orb and crossbow kinds), bullets and spell icons.
#include <cmath>

#include "Recipes.h"

namespace assetgen {

void drawSpell(cairo_t* cr, int n, double cx, double cy, double s)
{
    // Row 0 is the mana pool; rows 1-3 fire, 4-6 ice, 7-9 lightning, with one,
    // three or many strikes.
    int row = n - 1;
    if (row <= 0) {
        icon(cr, Icon::Potion, cx, cy, s * 0.9, pal::blue);
        return;
    }
    int element = (row - 1) / 3, level = (row - 1) % 3;
    Icon ic = element == 0 ? Icon::Flame : element == 1 ? Icon::Snowflake : Icon::Bolt;
    Rgb tint = element == 0 ? pal::fire : element == 1 ? pal::ice : hex(0xffe14a);
    if (level == 0) {
        icon(cr, ic, cx, cy, s * 0.8, tint);
    } else if (level == 1) {
        icon(cr, ic, cx - s * 0.2, cy + s * 0.12, s * 0.48, tint);
        icon(cr, ic, cx + s * 0.2, cy + s * 0.12, s * 0.48, tint);
        icon(cr, ic, cx, cy - s * 0.16, s * 0.52, tint);
    } else {
        for (int i = 0; i < 6; ++i) {
            double a = i * M_PI / 3;
            icon(cr, ic, cx + std::cos(a) * s * 0.26, cy + std::sin(a) * s * 0.26, s * 0.32, tint);
        }
        icon(cr, ic, cx, cy, s * 0.4, tint);
    }
}

namespace {

Rgb spellBack(int n)
{
    int row = n - 1;
    if (row <= 0) return hex(0x2a3f8a);
    int element = (row - 1) / 3;
    return element == 0 ? hex(0x8a2a14) : element == 1 ? hex(0x1d5a8a) : hex(0x5a3a8a);
}

void drawSpellIcon(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double s = std::min(c.w(), c.h());
    Rgb bg = spellBack(n);
    if (e.num("round", 0) > 0) {
        cairo_arc(cr, s / 2, s / 2, s / 2 - 1, 0, 2 * M_PI);
    } else {
        roundRect(cr, 2, 2, s - 4, s - 4, 10);
    }
    radial(cr, s / 2, s * 0.4, s * 0.7, bg.lighter(0.35), bg.darker(0.4));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2);
    drawSpell(cr, n, s / 2, s / 2, s * 0.9);
}

const char* fieldPalette(int n, int part)
{
    // sky top, sky bottom, grass light, grass dark, path
    static const char* pals[4][5] = {{"5fb6ef", "c9ecff", "86cf5a", "4f9a35", "d8c08a"},
                                     {"f0a05a", "ffe0a8", "c8b84a", "8a7a2a", "d8b07a"},
                                     {"8fa8d8", "e0e8f8", "e8f2f8", "a8c0d0", "c8d0d8"},
                                     {"3a2a5a", "c87a8a", "5a8a4a", "2d5a26", "a89070"}};
    return pals[(n - 1) % 4][part];
}

// The battlefield: sky strip at the top, a wide meadow where the lanes run
// (y 130..400), trees on the horizon, a dirt path and scattered details.
void drawField(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    Rng rng(hashName(e.name));
    auto col = [&](int part) { return parseHex(fieldPalette(n, part)); };
    double horizon = 60;
    vgrad(cr, 0, horizon + 10, col(0), col(1));
    cairo_paint(cr);
    // Distant hills.
    for (int layer = 0; layer < 2; ++layer) {
        cairo_move_to(cr, 0, horizon + 10);
        for (double x = 0; x <= w + 40; x += 40) cairo_line_to(cr, x, horizon - 4 - layer * 6 + rng.range(-8, 8));
        cairo_line_to(cr, w, horizon + 10);
        cairo_close_path(cr);
        setColor(cr, col(3).darker(0.2 - layer * 0.1).alpha(0.8));
        cairo_fill(cr);
    }
    vgrad(cr, horizon, h, col(2), col(3));
    cairo_rectangle(cr, 0, horizon, w, h - horizon);
    cairo_fill(cr);
    // Tree line on the horizon.
    for (double x = 10; x < w; x += rng.range(26, 48)) {
        double r = rng.range(12, 20);
        cairo_arc(cr, x, horizon + 2, r, 0, 2 * M_PI);
        setColor(cr, col(3).darker(0.35));
        cairo_fill(cr);
        cairo_arc(cr, x - r * 0.3, horizon - r * 0.2, r * 0.6, 0, 2 * M_PI);
        setColor(cr, col(3).darker(0.15));
        cairo_fill(cr);
    }
    // Lane stripes: alternating mown bands make the lanes readable.
    for (int lane = 0; lane < 7; ++lane) {
        double y = c.up(400 - 45 * lane);
        cairo_rectangle(cr, 0, y - 22, w, 44);
        setColor(cr, (lane % 2 ? pal::white : pal::black).alpha(0.04));
        cairo_fill(cr);
    }
    // A dirt road in front of the castle.
    cairo_move_to(cr, 0, h * 0.55);
    cairo_curve_to(cr, w * 0.3, h * 0.5, w * 0.6, h * 0.65, w, h * 0.58);
    strokeLine(cr, col(4).alpha(0.55), 46);
    // Grass tufts, flowers and stones.
    for (int i = 0; i < 220; ++i) {
        double x = rng.range(0, w), y = rng.range(horizon + 10, h);
        double k = 0.5 + (y - horizon) / h;
        int kind = int(rng.range(0, 10));
        if (kind < 6) {
            for (int j = -1; j <= 1; ++j) {
                cairo_move_to(cr, x + j * 2 * k, y);
                cairo_line_to(cr, x + j * 4 * k, y - 7 * k);
            }
            strokeLine(cr, col(3).darker(0.2), 1.4);
        } else if (kind < 8) {
            cairo_arc(cr, x, y, 2.2 * k, 0, 2 * M_PI);
            static const uint32_t fl[] = {0xffffff, 0xffe14a, 0xff7aa8, 0xb58aff};
            setColor(cr, hex(fl[int(rng.range(0, 4))]));
            cairo_fill(cr);
        } else {
            ellipse(cr, x, y, 5 * k, 3 * k);
            setColor(cr, pal::stone.darker(0.1));
            cairo_fill_preserve(cr);
            strokeLine(cr, pal::stoneDark, 1);
        }
    }
    // Soft shade along the left edge where the castle stands.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 220, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.25);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
}

// The castle wall at the left edge, full height; battlements face the field on
// the right. The big tower stands in front of it at (57, 240), the side towers
// at (106, 140) and (102, 411).
void drawCastle(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    Rng rng(hashName(e.name));
    // Back keep (darker) and the main wall.
    stoneBlocks(cr, 0, 0, 70, h, 36, 22, rng, pal::stoneDark.lighter(0.1));
    cairo_rectangle(cr, 18, 0, 104, h);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_new_path(cr);
    stoneBlocks(cr, 20, 0, 100, h, 34, 20, rng, pal::stone);
    // Battlements along the right edge.
    for (double y = 6; y < h - 10; y += 34) {
        roundRect(cr, 116, y, 26, 22, 3);
        vgrad(cr, y, y + 22, pal::stoneLight, pal::stone);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::stoneDark.darker(0.3), 1.5);
    }
    cairo_rectangle(cr, 110, 0, 8, h);
    vgrad(cr, 0, h, pal::stoneLight, pal::stoneDark);
    cairo_fill(cr);
    // Arrow slits and torches.
    for (double y : {60.0, 180.0, 300.0, 420.0}) {
        roundRect(cr, 44, y - 14, 8, 28, 4);
        setColor(cr, pal::ink);
        cairo_fill(cr);
        glow(cr, 86, y, 14, hex(0xffb030, 0.6));
        icon(cr, Icon::Flame, 86, y - 4, 12);
    }
    // Banners.
    for (double y : {110.0, 360.0}) {
        cairo_move_to(cr, 28, y);
        cairo_line_to(cr, 52, y);
        cairo_line_to(cr, 52, y + 44);
        cairo_line_to(cr, 40, y + 36);
        cairo_line_to(cr, 28, y + 44);
        cairo_close_path(cr);
        fillStroke(cr, pal::blue, pal::ink, 1.5);
        icon(cr, Icon::Flame, 40, y + 18, 14);
    }
    // Shade at the left so it blends into the screen edge.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 30, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.45);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, 30, h);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    (void)w;
}

// Upgrade overlays, drawn over the castle: layer 0 plates the wall, layer 1
// adds trims, flags and a crest; bronze, silver and gold for levels 2 to 4.
void drawCastleOverlay(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int level = int(e.num("level", 2));
    int layer = int(e.num("layer", 0));
    static const uint32_t metals[] = {0xc98a4a, 0xd0d8e0, 0xf7c636};
    Rgb metal = hex(metals[(level - 2) % 3]);
    double h = c.h();
    if (layer == 0) {
        // Metal bands across the wall.
        for (double y = 40; y < h; y += 80) {
            cairo_rectangle(cr, 20, y, 96, 7);
            vgrad(cr, y, y + 7, metal.lighter(0.4), metal.darker(0.3));
            cairo_fill_preserve(cr);
            strokeLine(cr, pal::ink.alpha(0.7), 1);
            for (double x = 26; x < 116; x += 18) {
                cairo_arc(cr, x, y + 3.5, 1.8, 0, 2 * M_PI);
                setColor(cr, metal.lighter(0.6));
                cairo_fill(cr);
            }
        }
    } else {
        // Caps on the battlements and a crest with level stars.
        for (double y = 6; y < h - 10; y += 34) {
            cairo_move_to(cr, 114, y + 2);
            cairo_line_to(cr, 129, y - 6);
            cairo_line_to(cr, 144, y + 2);
            cairo_close_path(cr);
            fillStroke(cr, metal, pal::ink, 1.2);
        }
        double cy = h / 2 + 60;
        icon(cr, Icon::Shield, 84, cy, 44, metal);
        for (int i = 0; i < level - 1; ++i) {
            starPath(cr, 74 + i * 10 - (level - 2) * 0, cy + 30, 5, 2, 5);
            fillStroke(cr, pal::gold, pal::ink, 0.8);
        }
        for (double y : {14.0, h - 40}) {
            cairo_move_to(cr, 60, y);
            cairo_line_to(cr, 60, y + 30);
            strokeLine(cr, pal::ink, 2);
            cairo_move_to(cr, 61, y);
            cairo_line_to(cr, 84, y + 6);
            cairo_line_to(cr, 61, y + 13);
            cairo_close_path(cr);
            fillStroke(cr, level == 4 ? pal::red : pal::blue, pal::ink, 1);
        }
    }
}

// Cracks over the castle picture: more and wider with each step.
void drawRift(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    Rng rng(9000 + n);
    double h = c.h();
    for (int i = 0; i < n * 3; ++i) {
        Rng crack(1000 + i);  // the same cracks grow from one step to the next
        double x = crack.range(30, 115), y = crack.range(20, h - 20);
        double width = 1.5 + n * 0.6;
        cairo_move_to(cr, x, y);
        for (int k = 0; k < 5 + n; ++k) {
            x += crack.range(-12, 12);
            y += crack.range(-16, 16);
            cairo_line_to(cr, x, y);
        }
        strokeLine(cr, pal::ink.alpha(0.85), width);
    }
    // Fallen chunks and soot at the heavier steps.
    for (int i = 0; i < (n - 1) * 4; ++i) {
        double x = rng.range(30, 115), y = rng.range(20, h - 20);
        ellipse(cr, x, y, rng.range(6, 14), rng.range(4, 9));
        setColor(cr, pal::ink.alpha(0.35));
        cairo_fill(cr);
    }
}

void drawSideTower(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    Rng rng(hashName(e.name));
    Rgb roof = n == 1 ? pal::red : n == 2 ? pal::blue : pal::purple;
    stoneBlocks(cr, 8, 22, w - 16, h - 24, 12, 9, rng, pal::stone);
    for (int i = 0; i < 3; ++i) {
        cairo_rectangle(cr, 5 + i * 15, 14, 10, 10);
        fillStroke(cr, pal::stoneLight, pal::ink, 1);
    }
    cairo_move_to(cr, 4, 16);
    cairo_line_to(cr, w / 2, 0.5);
    cairo_line_to(cr, w - 4, 16);
    cairo_close_path(cr);
    fillStroke(cr, roof, pal::ink, 1.5);
    roundRect(cr, w / 2 - 4, 34, 8, 16, 4);
    setColor(cr, pal::ink);
    cairo_fill(cr);
    if (n > 1) glow(cr, w / 2, 42, 10, hex(0x6fd8ff, 0.8));
}

void drawOrb(Canvas& c, const Entry& e)
{
    double s = std::min(c.w(), c.h());
    icon(c.cr(), Icon::Orb, c.w() / 2.0, c.h() / 2.0, s, colorParam(e, "c", hex(0x6fd8ff)));
}

// Thorns in front of the wall: a vertical band of spiky brambles.
void drawThorns(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    Rng rng(77 + n);
    cairo_move_to(cr, 6, 0);
    for (double y = 0; y < h; y += 12) cairo_curve_to(cr, 14, y + 3, 2, y + 8, 8, y + 12);
    strokeLine(cr, pal::greenDark.darker(0.2), 5);
    for (double y = 6; y < h - 6; y += (n == 1 ? 22 : 14)) {
        double len = rng.range(14, w - 6) * (n == 1 ? 0.8 : 1.0);
        cairo_move_to(cr, 8, y - 4);
        cairo_line_to(cr, 8 + len, y + rng.range(-3, 3));
        cairo_line_to(cr, 8, y + 4);
        cairo_close_path(cr);
        vgrad(cr, y - 4, y + 4, hex(0xe8e0c8), hex(0x9a8a6a));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, 1);
    }
    if (n > 1)
        for (double y = 20; y < h; y += 60) {
            cairo_arc(cr, 10, y, 4, 0, 2 * M_PI);
            setColor(cr, pal::red);
            cairo_fill(cr);
        }
}

Rgb towerTier(int n)
{
    static const uint32_t tiers[] = {0x8a8f99, 0x5cc24a, 0x3b82e0, 0x9a5be0, 0xf7c636};
    return hex(tiers[(n - 1) % 5]);
}

// A stone pedestal tower (112 x 112); the ball sits on it at (56, 56).
void towerBase(Canvas& c, int n)
{
    cairo_t* cr = c.cr();
    Rng rng(500 + n);
    Rgb trim = towerTier(n);
    double w = c.w(), h = c.h();
    ellipse(cr, w / 2, h - 8, 44, 8);
    setColor(cr, pal::ink.alpha(0.35));
    cairo_fill(cr);
    // Body from y 60 (cairo) down to the base.
    cairo_move_to(cr, 26, 58);
    cairo_line_to(cr, 86, 58);
    cairo_line_to(cr, 94, h - 8);
    cairo_line_to(cr, 18, h - 8);
    cairo_close_path(cr);
    cairo_save(cr);
    cairo_clip_preserve(cr);
    cairo_new_path(cr);
    stoneBlocks(cr, 14, 56, 84, h - 62, 20, 12, rng, pal::stone);
    cairo_restore(cr);
    cairo_move_to(cr, 26, 58);
    cairo_line_to(cr, 86, 58);
    cairo_line_to(cr, 94, h - 8);
    cairo_line_to(cr, 18, h - 8);
    cairo_close_path(cr);
    strokeLine(cr, pal::ink, 2);
    // Crown ring where the ball rests, in the tier's colour.
    roundRect(cr, 20, 60, 72, 12, 5);
    vgrad(cr, 60, 72, trim.lighter(0.4), trim.darker(0.3));
    cairo_fill_preserve(cr);
    setColor(cr, pal::ink);
    cairo_stroke(cr);
    for (int i = 0; i < (n - 1) % 5 + 1; ++i) {
        starPath(cr, 56 - ((n - 1) % 5) * 6 + i * 12, h - 22, 4.5, 2, 5);
        fillStroke(cr, pal::gold, pal::ink, 0.8);
    }
}

void drawOrbTower(Canvas& c, const Entry& e)
{
    int n = int(e.num("n", 1));
    towerBase(c, n);
    cairo_t* cr = c.cr();
    // Claws that hold the ball (the ball itself is its own picture).
    for (double side : {-1.0, 1.0}) {
        cairo_move_to(cr, 56 + side * 26, 62);
        cairo_curve_to(cr, 56 + side * 34, 48, 56 + side * 30, 40, 56 + side * 20, 36);
        strokeOutlined(cr, pal::ink, 7, towerTier(n).lighter(0.2), 4);
    }
}

void drawBowBody(Canvas& c, const Entry& e)
{
    int n = int(e.num("n", 1));
    towerBase(c, n);
    cairo_t* cr = c.cr();
    // The crossbow stock pointing right; the arms pivot at (32, 68) and
    // (32, 44) in the picture's bottom-left coordinates.
    double y = c.up(56);
    roundRect(cr, 20, y - 6, 80, 12, 4);
    vgrad(cr, y - 6, y + 6, pal::wood.lighter(0.2), pal::woodDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2);
    roundRect(cr, 26, c.up(70), 12, 28, 4);
    fillStroke(cr, towerTier(n), pal::ink, 1.5);
    cairo_move_to(cr, 100, y);
    cairo_line_to(cr, 90, y - 5);
    cairo_line_to(cr, 90, y + 5);
    cairo_close_path(cr);
    fillStroke(cr, hex(0xc9ced6), pal::ink, 1);
}

// One bow limb; its pivot is at (0.286, 0.607) of the picture, and the limb
// curves up and back from there. The lower limb is the same picture flipped.
void drawBowArm(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    double px = 0.286 * w, py = c.up(0.607 * h);
    cairo_move_to(cr, px, py);
    cairo_curve_to(cr, px + 14, py - 6, px + 34, py - 14, w - 4, 4);
    strokeOutlined(cr, pal::ink, 9, n > 5 ? towerTier(n) : pal::wood, 5);
    cairo_arc(cr, px, py, 5, 0, 2 * M_PI);
    fillStroke(cr, pal::gold, pal::ink, 1.5);
}

void drawBowString(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    cairo_move_to(cr, c.w() / 2.0, 2);
    cairo_line_to(cr, c.w() / 2.0 - 5, c.h() / 2.0);
    cairo_line_to(cr, c.w() / 2.0, c.h() - 2);
    strokeLine(cr, pal::white.alpha(0.9), 1.8);
}

void drawLightBall(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0;
    glow(cr, cx, cy, c.w() / 2.0, hex(0x9fe8ff, 0.9));
    glow(cr, cx, cy, c.w() / 4.0, pal::white);
}

// Electric arcs around the orb; each frame a different jagged pattern.
void drawArcs(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    Rng rng(300 + n);
    double cx = c.w() / 2.0, cy = c.h() / 2.0;
    for (int k = 0; k < 4; ++k) {
        double a = rng.range(0, 2 * M_PI);
        double r = 8;
        cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        for (int i = 0; i < 6; ++i) {
            r += 5;
            a += rng.range(-0.5, 0.5);
            cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        }
        strokeOutlined(cr, hex(0x6fd8ff, 0.6), 4, pal::white, 1.5);
    }
}

void drawBossRing(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0;
    ellipse(cr, cx, cy, c.w() / 2.0 - 3, c.h() / 2.0 - 3);
    setColor(cr, pal::red.alpha(0.25));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::red, 3);
    ellipse(cr, cx, cy, c.w() / 2.0 - 10, c.h() / 2.0 - 8);
    strokeLine(cr, hex(0xff9a8a, 0.8), 1.5);
}

// The chain bolt: anchored at its left end and drawn at half width.
void drawChainBolt(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    Rng rng(40 + n);
    double w = c.w(), h = c.h();
    glow(cr, w - 14, h / 2, 13, hex(0x9fe8ff, 0.9));
    cairo_move_to(cr, 2, h / 2);
    for (double x = 8; x < w - 10; x += 8) cairo_line_to(cr, x, h / 2 + rng.range(-h * 0.35, h * 0.35));
    cairo_line_to(cr, w - 10, h / 2);
    strokeOutlined(cr, hex(0x6fd8ff, 0.7), 5, pal::white, 2);
    glow(cr, w - 12, h / 2, 7, pal::white);
}

void drawShuriken(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0;
    starPath(cr, cx, cy, c.w() / 2.0 - 1, 4, 4, 0.3);
    vgrad(cr, 0, c.h(), pal::white, hex(0x8a9aab));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 1.3);
    cairo_arc(cr, cx, cy, 2.5, 0, 2 * M_PI);
    setColor(cr, pal::ink);
    cairo_fill(cr);
}

void drawStoneShot(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double r = c.w() / 2.0 - 1;
    cairo_arc(cr, r + 1, r + 1, r, 0, 2 * M_PI);
    radial(cr, r * 0.7, r * 0.7, r * 1.5, pal::stoneLight, pal::stoneDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 1.3);
}

void drawFireShot(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0;
    glow(cr, cx, cy, c.w() / 2.0, hex(0xff7b1c, 0.9));
    cairo_arc(cr, cx, cy, c.w() / 4.0, 0, 2 * M_PI);
    radial(cr, cx, cy, c.w() / 4.0, pal::white, hex(0xffd33a));
    cairo_fill(cr);
}

}  // namespace

void addBattleRecipes(RecipeTable& t)
{
    t["spellIcon"] = drawSpellIcon;
    t["field"] = drawField;
    t["castle"] = drawCastle;
    t["castleOverlay"] = drawCastleOverlay;
    t["rift"] = drawRift;
    t["sideTower"] = drawSideTower;
    t["orb"] = drawOrb;
    t["thorns"] = drawThorns;
    t["orbTower"] = drawOrbTower;
    t["bowBody"] = drawBowBody;
    t["bowArm"] = drawBowArm;
    t["bowString"] = drawBowString;
    t["lightBall"] = drawLightBall;
    t["arcs"] = drawArcs;
    t["bossRing"] = drawBossRing;
    t["chainBolt"] = drawChainBolt;
    t["shuriken"] = drawShuriken;
    t["stoneShot"] = drawStoneShot;
    t["fireShot"] = drawFireShot;
}

}  // namespace assetgen
