// Animated effects: bursts, explosions, spell frames, status marks and the
// pictures of the quick-time events. Frame n of `of` advances a phase t.
#include <cmath>

#include "Recipes.h"

namespace assetgen {
namespace {

// Maps frames 1 to `of` onto 0 to 1, so frame 3 of 5 gives 0.5. A lone frame returns 1, the end of
// the animation, which also avoids dividing by zero. The result is not clamped: n outside 1 to
// `of` gives a phase outside 0 to 1.
double phase(const Entry& e)
{
    double n = e.num("n", 1), of = e.num("of", 1);
    return of <= 1 ? 1.0 : (n - 1) / (of - 1);
}

// Grows a glow with a white star on it from 40% to 100% of the half width while both turn fainter.
// At t = 1 the glow still has alpha 0.4 and the star 0.3, so the last frame is not empty.
void drawBurst(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    double t = phase(e);
    Rgb col = colorParam(e, "c", hex(0xffe27a));
    double cx = c.w() / 2.0, cy = c.h() / 2.0, R = c.w() / 2.0;
    double r = R * (0.4 + 0.6 * t);
    glow(cr, cx, cy, r, col.alpha(1 - 0.6 * t));
    starPath(cr, cx, cy, r * 0.9, r * 0.35, 8, t);
    setColor(cr, pal::white.alpha(1 - 0.7 * t));
    cairo_fill(cr);
}

void drawExplosion(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    double t = phase(e);
    double cx = c.w() / 2.0, cy = c.h() / 2.0, R = c.w() / 2.0 - 2;
    // The seed is the same for each frame, so a puff keeps its angle and relative distance while r
    // grows. Seeding by frame would make the smoke jump about.
    Rng rng(hashName("explosion"));
    // The square root makes the blast spread fast and then slow down: at t = 0.25 the radius is
    // already 0.65 R.
    double r = R * (0.3 + 0.7 * std::sqrt(t));
    // Fully opaque for the first half, then falling in a straight line to 0.1 at t = 1.
    double fade = t < 0.5 ? 1 : 1 - (t - 0.5) * 1.8;
    // Smoke puffs.
    for (int i = 0; i < 9; ++i) {
        // Each puff takes three random numbers in a fixed order: angle, distance, size. Adding or
        // removing a draw changes the puffs after it as well.
        double a = rng.range(0, 2 * M_PI), d = rng.range(0.3, 0.8) * r;
        double pr = r * rng.range(0.3, 0.45);
        // Cairo's y runs downwards, so subtracting t * 8 lets the smoke rise by up to 8 units.
        cairo_arc(cr, cx + d * std::cos(a), cy + d * std::sin(a) - t * 8, pr, 0, 2 * M_PI);
        setColor(cr, hex(0x5a4a40, 0.55 * fade));
        cairo_fill(cr);
    }
    // The fire goes over the smoke, and the pale core over the fire. The core shrinks against the
    // fire, from 0.6 r at the start to 0.18 r at t = 1.
    glow(cr, cx, cy, r, hex(0xff7b1c, 0.95 * fade));
    glow(cr, cx, cy, r * 0.6 * (1 - t * 0.7), hex(0xfff2a0, fade));
}

void drawSlowSwirl(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double cx = c.w() / 2.0, cy = c.h() / 2.0;
    for (int i = 0; i < 3; ++i) {
        // Each frame turns the three arcs by 90 degrees. They stand 120 degrees apart, so the
        // picture repeats after four frames.
        double a0 = n * M_PI / 2 + i * 2 * M_PI / 3;
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, c.w() / 2.0 - 3, c.h() / 2.0 - 3);
        cairo_arc(cr, 0, 0, 1, a0, a0 + 1.6);
        // Cairo keeps the path across a restore but drops the scale. Stroking afterwards gives an
        // oval arc with an even line width; stroking under the scale would stretch the pen too.
        cairo_restore(cr);
        strokeLine(cr, hex(0x7fd4ff, 0.85), 4);
    }
    ellipse(cr, cx, cy, c.w() / 2.0 - 10, c.h() / 2.0 - 8);
    setColor(cr, hex(0x3b82e0, 0.25));
    cairo_fill(cr);
}

// Three stars ride on an oval orbit, 120 degrees apart, moving 40 degrees per frame. After three
// frames each star has reached the place of the next, so a loop needs a multiple of three frames.
void drawStunStars(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double cx = c.w() / 2.0, cy = c.h() / 2.0;
    ellipse(cr, cx, cy, c.w() / 2.0 - 8, c.h() / 2.0 - 10);
    strokeLine(cr, hex(0xffe066, 0.5), 2);
    for (int i = 0; i < 3; ++i) {
        double a = n * 2 * M_PI / 9 + i * 2 * M_PI / 3;
        double x = cx + (c.w() / 2.0 - 10) * std::cos(a), y = cy + (c.h() / 2.0 - 10) * std::sin(a);
        // The sine is positive on the lower half of the orbit, so the size runs from 14 at the top
        // to 22 at the bottom, which makes the lower stars look nearer.
        icon(cr, Icon::Star, x, y, 18 + 4 * std::sin(a), pal::gold);
    }
}

// Only adds a closed outline to the current path; the caller sets the paint and fills it. The base
// corners stay put at height `by` while sway bends the sides and moves the tip by 1.5 times its
// value, so a sway of 16 shifts the tip by 24.
void flameShape(cairo_t* cr, double cx, double by, double w, double h, double sway)
{
    cairo_move_to(cr, cx - w / 2, by);
    cairo_curve_to(cr, cx - w * 0.6, by - h * 0.5, cx - w * 0.1 + sway, by - h * 0.6, cx + sway * 1.5, by - h);
    cairo_curve_to(cr, cx + w * 0.2 + sway, by - h * 0.6, cx + w * 0.6, by - h * 0.5, cx + w / 2, by);
    cairo_close_path(cr);
}

void drawBurnFlame(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    for (int k = 0; k < 3; ++k) {
        // The offset k * 2.0 puts the three tongues out of step, so they don't lean the same way
        // together.
        double sway = std::sin(n * 1.1 + k * 2.0) * 16;
        // Later tongues are narrower and lower: 0.5, 0.4 and 0.3 of the width, and at most 0.9,
        // 0.7 and 0.5 of the height. The sine factor moves between 0.8 and 1, so flicker only ever
        // shortens a tongue.
        double fw = w * (0.5 - k * 0.1), fh = h * (0.9 - k * 0.2) * (0.9 + 0.1 * std::sin(n + k));
        double cx = w / 2 + (k - 1) * w * 0.18;
        flameShape(cr, cx, h - 4, fw, fh, sway);
        vgrad(cr, h - fh, h, hex(0xffe14a, 0.9), hex(0xe03a10, 0.95));
        cairo_fill(cr);
    }
    // The bright core is filled last so that it lies over all three tongues, and it sways at its
    // own faster rate.
    flameShape(cr, w / 2, h - 4, w * 0.3, h * 0.5, std::sin(n * 1.7) * 8);
    vgrad(cr, h * 0.5, h, hex(0xfffbd0), hex(0xffb020));
    cairo_fill(cr);
}

// A still picture that takes nothing from the entry. The corners are fractions of the canvas and
// follow its size, but the line widths are fixed and do not.
void drawIceBlock(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    cairo_move_to(cr, w * 0.12, h * 0.12);
    cairo_line_to(cr, w * 0.7, h * 0.04);
    cairo_line_to(cr, w * 0.92, h * 0.2);
    cairo_line_to(cr, w * 0.95, h * 0.9);
    cairo_line_to(cr, w * 0.3, h * 0.97);
    cairo_line_to(cr, w * 0.05, h * 0.8);
    cairo_close_path(cr);
    vgrad(cr, 0, h, hex(0xe0f8ff, 0.75), hex(0x6fc8f0, 0.8));
    // Preserving the path lets the outline follow the same shape; a plain fill would clear it and
    // leave nothing to stroke.
    cairo_fill_preserve(cr);
    strokeLine(cr, hex(0x1c6a9a), 5);
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, w * (0.2 + i * 0.2), h * 0.15);
        cairo_line_to(cr, w * (0.3 + i * 0.2), h * 0.45);
        strokeLine(cr, pal::white.alpha(0.7), 7);
    }
}

// Builds a jagged line from y0 downwards in steps of 26, using one random number per step. Each
// offset is taken from x and not from the previous point, so the bolt never strays further than
// spread. The last step may pass y1: from 0 to 100 it ends at 104.
void boltPath(cairo_t* cr, Rng& rng, double x, double y0, double y1, double spread)
{
    cairo_move_to(cr, x, y0);
    for (double y = y0; y < y1; y += 26) cairo_line_to(cr, x + rng.range(-spread, spread), y + 26);
}

void drawLightningColumn(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    // A seed per frame gives each frame its own bolt, yet the same frame comes out alike on each
    // run.
    Rng rng(700 + n);
    double w = c.w(), h = c.h();
    // Full strength up to frame 5, then 0.65 at frame 6 and 0.3 at frame 7.
    double fade = n <= 5 ? 1.0 : 1.0 - (n - 5) * 0.35;
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.6, 0.85, 1, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 0.8, 0.95, 1, 0.45 * fade);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.6, 0.85, 1, 0);
    cairo_set_source(cr, p);
    // Paints the whole canvas. The gradient is transparent at the left and right edges, so the
    // light column has no hard border.
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so ours must be released here or it
    // would leak.
    cairo_pattern_destroy(p);
    boltPath(cr, rng, w / 2, 0, h, w * 0.3);
    strokeOutlined(cr, hex(0x8fd8ff, 0.8 * fade), 10, pal::white.alpha(fade), 3.5);
    // Odd frames get a second, thinner bolt between 20% and 70% of the height, which makes the
    // column flicker. It continues the random sequence of the main bolt, so it must be drawn after
    // it to keep both shapes.
    if (n % 2) {
        boltPath(cr, rng, w / 2, h * 0.2, h * 0.7, w * 0.4);
        strokeLine(cr, pal::white.alpha(0.7 * fade), 1.5);
    }
}

void drawImpact(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    // The length is built in: frames 1 to 7 give 0 to 1, and `of` is not read. At frame 7 the
    // white glow has reached alpha 0 and only a faint ring remains.
    double t = (n - 1) / 6.0;
    Rgb col = colorParam(e, "c", hex(0xbfe8ff));
    double cx = c.w() / 2.0, cy = c.h() / 2.0;
    ellipse(cr, cx, cy, (c.w() / 2.0 - 2) * (0.4 + 0.6 * t), (c.h() / 2.0 - 2) * (0.4 + 0.6 * t));
    strokeLine(cr, col.alpha(0.9 * (1 - t * 0.8)), 4);
    glow(cr, cx, cy, c.h() * 0.5 * (1 - t * 0.5), pal::white.alpha(1 - t));
}

void drawMoonColumn(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    // Rises by quarters to 1 at frame 4, then falls the same way: 0.75 at frame 5 and 0 at frame
    // 8. It drives the width, the brightness and the sparkles together.
    double k = n <= 4 ? n / 4.0 : 1.0 - (n - 4) / 4.0;
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.7, 0.6, 1, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 0.92, 0.88, 1, 0.85 * k);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.7, 0.6, 1, 0);
    cairo_set_source(cr, p);
    // The beam stays centred while k changes its width: 5% to 95% of the canvas at k = 1, about
    // 39% to 61% at k = 0.25. The gradient still spans the full canvas, so a narrow beam shows
    // just its bright middle.
    cairo_rectangle(cr, w * (0.5 - 0.45 * k), 0, w * 0.9 * k, h);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // A new seed per frame scatters the sparkles afresh, so they twinkle instead of standing
    // still.
    Rng rng(800 + n);
    for (int i = 0; i < 10; ++i) {
        starPath(cr, w / 2 + rng.range(-w * 0.35, w * 0.35), rng.range(0, h), 4, 1.5, 4);
        setColor(cr, pal::white.alpha(0.8 * k));
        cairo_fill(cr);
    }
}

void drawMeteor(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    // Falls from the upper left: the tail points up and left.
    cairo_move_to(cr, 4, 4);
    // These two corners lie on either side of the ball's centre at (0.62 w, 0.76 h), so the wide
    // end of the tail is covered by the glow and the ball drawn afterwards.
    cairo_line_to(cr, w * 0.75, h * 0.62);
    cairo_line_to(cr, w * 0.45, h * 0.85);
    cairo_close_path(cr);
    vgrad(cr, 0, h, hex(0xffe14a, 0), hex(0xff7b1c, 0.9));
    cairo_fill(cr);
    glow(cr, w * 0.62, h * 0.76, w * 0.36, hex(0xff9a2a, 0.9));
    cairo_arc(cr, w * 0.62, h * 0.76, w * 0.18, 0, 2 * M_PI);
    radial(cr, w * 0.58, h * 0.72, w * 0.2, pal::white, hex(0xffd33a));
    cairo_fill(cr);
}

// A long crystal pointing down: the tip is at the bottom centre, the widest part at 45% of the
// height and a short flat edge at the top. The fill goes from half-transparent white at the top to
// solid blue at the tip.
void drawIceShard(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    cairo_move_to(cr, w * 0.5, h - 2);
    cairo_line_to(cr, w * 0.85, h * 0.45);
    cairo_line_to(cr, w * 0.6, 4);
    cairo_line_to(cr, w * 0.4, 4);
    cairo_line_to(cr, w * 0.15, h * 0.45);
    cairo_close_path(cr);
    vgrad(cr, 0, h, hex(0xffffff, 0.5), hex(0x6fc8f0));
    cairo_fill_preserve(cr);
    strokeLine(cr, hex(0x1c6a9a), 2);
    cairo_move_to(cr, w * 0.5, h - 6);
    cairo_line_to(cr, w * 0.5, 8);
    strokeLine(cr, pal::white.alpha(0.8), 2);
}

void drawIceBurst(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double cx = c.w() / 2.0, cy = c.h() / 2.0, R = c.w() / 2.0 - 2;
    // Made for three frames: the radius is 0.45, 0.72 and 0.99 of R. A fourth frame would reach
    // past the canvas edge.
    double r = R * (0.45 + 0.27 * (n - 1));
    glow(cr, cx, cy, r, hex(0xbfe8ff, 0.8 - 0.2 * (n - 1)));
    for (int i = 0; i < 8; ++i) {
        // Eight shards, 45 degrees apart; the n * 0.2 term turns the whole burst a little with
        // each frame.
        double a = i * M_PI / 4 + n * 0.2;
        cairo_move_to(cr, cx + std::cos(a) * r * 0.2, cy + std::sin(a) * r * 0.2);
        cairo_line_to(cr, cx + std::cos(a + 0.12) * r, cy + std::sin(a + 0.12) * r);
        // One outer corner stops at 0.9 r, which gives each shard a slanted end instead of a
        // symmetrical one.
        cairo_line_to(cr, cx + std::cos(a - 0.12) * r * 0.9, cy + std::sin(a - 0.12) * r * 0.9);
        cairo_close_path(cr);
        setColor(cr, hex(0xe0f8ff, 1 - 0.25 * (n - 1)));
        cairo_fill_preserve(cr);
        strokeLine(cr, hex(0x3b82e0, 0.8), 1.2);
    }
}

void drawCrater(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double cx = c.w() / 2.0, cy = c.h() / 2.0;
    // Full for frames 1 and 2, then 0.72, 0.44 and 0.16 for frames 3 to 5.
    double fade = n <= 2 ? 1.0 : 1.0 - (n - 2) * 0.28;
    ellipse(cr, cx, cy, c.w() / 2.0 - 4, c.h() / 2.0 - 4);
    setColor(cr, hex(0x2b1d14, 0.7 * fade));
    cairo_fill(cr);
    ellipse(cr, cx, cy, c.w() / 2.0 - 14, c.h() / 2.0 - 12);
    // From frame 4 the glowing centre is halved on top of the general fade, so the heat dies
    // before the dark rim: its alpha at frame 4 is 0.9 * 0.44 * 0.5, about 0.2.
    radial(cr, cx, cy, c.w() / 2.0, hex(0xffb030, 0.9 * fade * (n <= 3 ? 1 : 0.5)), hex(0x8f1f1a, 0.6 * fade));
    cairo_fill(cr);
}

// The aiming circle of a spell: runes around a ring.
void drawRuneCircle(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", hex(0xff6040));
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 4;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColor(cr, col.alpha(0.18));
    cairo_fill_preserve(cr);
    strokeLine(cr, col, 4);
    cairo_arc(cr, cx, cy, r * 0.8, 0, 2 * M_PI);
    strokeLine(cr, col.lighter(0.3).alpha(0.8), 2);
    starPath(cr, cx, cy, r * 0.78, r * 0.3, 6);
    strokeLine(cr, col.lighter(0.3).alpha(0.7), 2);
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        // The dots sit at 0.9 r, midway between the outer ring at r and the inner ring at 0.8 r.
        cairo_arc(cr, cx + r * 0.9 * std::cos(a), cy + r * 0.9 * std::sin(a), 3, 0, 2 * M_PI);
        setColor(cr, pal::white.alpha(0.9));
        cairo_fill(cr);
    }
}

// A ring of light; frame n of `of` rotates its bright arc.
void drawRingGlow(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", hex(0xffe066));
    // Uses n / of and not phase(), because this animation loops. With 8 frames, frame 8 is a full
    // turn and leads straight on to frame 1; phase() would show the same angle in the first and
    // last frame. The max() prevents a division by zero.
    double t = e.num("n", 1) / std::max(1.0, e.num("of", 1));
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 6;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    strokeLine(cr, col.alpha(0.55), 6);
    double a = t * 2 * M_PI;
    cairo_arc(cr, cx, cy, r, a, a + 1.4);
    strokeLine(cr, pal::white.alpha(0.95), 5);
    cairo_arc(cr, cx, cy, r + 3, 0, 2 * M_PI);
    strokeLine(cr, col.alpha(0.3), 3);
}

void drawFlameFrame(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    double sway = std::sin(n * 0.8) * 4;
    flameShape(cr, w / 2, h - 2, w * 0.8, h * (0.95 + 0.05 * std::sin(n * 1.3)), sway);
    vgrad(cr, 0, h, hex(0xffe14a), hex(0xe03a10));
    cairo_fill(cr);
    // The inner flame takes half the sway of the outer one, so it leans with it but stays inside.
    flameShape(cr, w / 2, h - 2, w * 0.4, h * 0.55, sway * 0.5);
    setColor(cr, hex(0xfffbd0));
    cairo_fill(cr);
}

void drawBurstGlow(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", hex(0xfff3a0));
    cairo_save(cr);
    cairo_translate(cr, c.w() / 2.0, c.h() / 2.0);
    // Scales a unit circle to the canvas, so a canvas that is not square gets an oval glow
    // touching all four sides.
    cairo_scale(cr, c.w() / 2.0, c.h() / 2.0);
    glow(cr, 0, 0, 1, col.alpha(0.95));
    cairo_restore(cr);
}

void drawRays(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", hex(0xffe88a));
    // Here n is the number of rays and not a frame. With zero or less the loop is skipped, so the
    // division by n is never reached.
    int n = int(e.num("n", 12));
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0;
    cairo_save(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    // Clipping also clears the path, so the wedges below start from an empty one.
    cairo_clip(cr);
    for (int i = 0; i < n; ++i) {
        double a = i * 2 * M_PI / n;
        cairo_move_to(cr, cx, cy);
        // Each ray fills half of its slot: with 12 rays a slot is 30 degrees, with a 15-degree ray
        // and a gap of the same size.
        cairo_arc(cr, cx, cy, r, a, a + M_PI / n);
        cairo_close_path(cr);
    }
    // All wedges are filled at once with a single gradient around the centre, so they fade out
    // evenly towards the rim.
    radial(cr, cx, cy, r, col.alpha(0.95), col.alpha(0));
    cairo_fill(cr);
    cairo_restore(cr);
    glow(cr, cx, cy, r * 0.4, pal::white.alpha(0.8));
}

void drawQteIntro(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    Rgb col = colorParam(e, "c", pal::green);
    roundRect(cr, 4, 20, w - 8, h - 40, 30);
    setColor(cr, pal::ink.alpha(0.6));
    cairo_fill_preserve(cr);
    strokeLine(cr, col, 4);
    // The icons and the text have fixed x positions and sizes, while the plate and the vertical
    // centre follow the canvas. The hand comes second and overlaps the lower right of the first
    // icon.
    icon(cr, iconParam(e, "i", Icon::Blade), 100, h / 2, 130, col.lighter(0.3));
    icon(cr, Icon::Hand, 150, h / 2 + 30, 60);
    text(cr, textParam(e, "t"), 320, h / 2, 80, col.lighter(0.3), pal::ink, 5, w - 220);
}

// The 405 x 400 frame of the circle game: a faint rune plate behind the four
// tap circles.
void drawCircleFrame(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0;
    cairo_arc(cr, cx, cy, 185, 0, 2 * M_PI);
    setColor(cr, hex(0x1c2f6e, 0.35));
    cairo_fill(cr);
    // The heights are counted from the bottom, so c.up() has to turn them into cairo's downward y.
    static const double P[4][2] = {{80, 70}, {325, 80}, {80, 320}, {325, 320}};
    for (auto& p : P) {
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, p[0], c.up(p[1]));
    }
    // The four lines form one path and are stroked once. Stroked one by one, the transparent lines
    // would add up to a brighter spot where they meet.
    strokeLine(cr, hex(0x7fd4ff, 0.35), 3);
}

void drawTapCircle(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", hex(0x7fd4ff));
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 4;
    glow(cr, cx, cy, r + 3, col.alpha(0.5));
    cairo_arc(cr, cx, cy, r * 0.8, 0, 2 * M_PI);
    // The gradient's centre is moved up by 0.2 r, so the disc looks like a ball lit from above.
    radial(cr, cx, cy - r * 0.2, r, col.lighter(0.5), col.darker(0.4));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::white, 3);
    starPath(cr, cx, cy, r * 0.5, r * 0.2, 6);
    setColor(cr, pal::white.alpha(0.6));
    cairo_fill(cr);
}

// Here n is the number to print and not a frame. The glow, disc and rim have the same sizes as in
// drawTapCircle, so the two pictures line up on canvases of equal size.
void drawTapNumber(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 4;
    glow(cr, cx, cy, r + 3, hex(0xffe066, 0.6));
    cairo_arc(cr, cx, cy, r * 0.8, 0, 2 * M_PI);
    radial(cr, cx, cy - r * 0.2, r, hex(0xfff6b0), pal::orange);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::white, 3);
    text(cr, std::to_string(n), cx, cy, r * 1.1, pal::white, pal::ink, 4);
}

void drawMarker(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", hex(0xffe066));
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 4;
    for (int i = 0; i < 4; ++i) {
        // The arcs are centred on the diagonals and span 0.9 radians, about 52 degrees, which
        // leaves gaps at the top, right, bottom and left.
        double a = i * M_PI / 2 + M_PI / 4;
        cairo_arc(cr, cx, cy, r, a - 0.45, a + 0.45);
        strokeLine(cr, col, 4);
    }
}

// Rings of the circle game: glyph bands of different patterns; lit variants
// glow brighter.
void drawRuneRing(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    bool lit = e.num("lit", 0) > 0;
    Rgb col = colorParam(e, "c", hex(0x7fd4ff));
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 8;
    // The wide halo goes first so that the thin ring lies on top of it.
    if (lit) {
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        strokeLine(cr, col.alpha(0.35), 16);
    }
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    strokeLine(cr, col.alpha(lit ? 1.0 : 0.8), 3);
    cairo_arc(cr, cx, cy, r - 18, 0, 2 * M_PI);
    // No colour is set here: the inner ring uses the source left by the stroke before it, so the
    // order of the two matters.
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // n selects the ring pattern: 18 marks for n = 1, 24 for n = 2. The count is always a multiple
    // of three, so the cycle of three glyphs closes without two equal neighbours at the seam.
    int marks = 12 + n * 6;
    for (int i = 0; i < marks; ++i) {
        double a = i * 2 * M_PI / marks;
        double x = cx + (r - 9) * std::cos(a), y = cy + (r - 9) * std::sin(a);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        // Turns the local x axis outwards, so each glyph keeps the same attitude to the ring. The
        // centres lie at r - 9, halfway between the two lines.
        cairo_rotate(cr, a);
        // Adding n shifts the cycle, so rings also differ in the glyph they start with: a triangle
        // for n = 1, a dot for n = 2, a rectangle for n = 3.
        if ((i + n) % 3 == 0) {
            cairo_rectangle(cr, -3, -5, 6, 10);
        } else if ((i + n) % 3 == 1) {
            cairo_move_to(cr, 0, -6);
            cairo_line_to(cr, 5, 5);
            cairo_line_to(cr, -5, 5);
            cairo_close_path(cr);
        } else {
            cairo_arc(cr, 0, 0, 3.5, 0, 2 * M_PI);
        }
        setColor(cr, col.lighter(lit ? 0.5 : 0.2));
        cairo_fill(cr);
        cairo_restore(cr);
    }
}

void drawNineDot(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", hex(0x6b7a99));
    bool lit = e.num("lit", 0) > 0;
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 6;
    // The glow must come before the disc, which would otherwise be covered by it.
    if (lit) glow(cr, cx, cy, r + 4, col.alpha(0.7));
    cairo_arc(cr, cx, cy, r * 0.75, 0, 2 * M_PI);
    radial(cr, cx - r * 0.2, cy - r * 0.25, r, col.lighter(0.6), col.darker(0.3));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::white.alpha(0.9), 6);
}

void drawSpinRing(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", hex(0xffe066));
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 6;
    for (int i = 0; i < 3; ++i) {
        double a = i * 2 * M_PI / 3;
        // Each arc spans 1.5 radians, about 86 degrees of its 120-degree slot, so three clear gaps
        // remain.
        cairo_arc(cr, cx, cy, r, a, a + 1.5);
        strokeLine(cr, col, 7);
    }
    cairo_arc(cr, cx, cy, r - 10, 0, 2 * M_PI);
    strokeLine(cr, col.alpha(0.4), 2);
}

// The balance dial: a half-circle scale with green middle and red edges (the
// needle must stay within 45 degrees of upright).
void drawDial(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 6;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    radial(cr, cx, cy - 40, r * 1.3, pal::parchment, pal::parchmentDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::woodDark, 8);
    // Takes angles from upright, clockwise positive, and subtracts a quarter turn because cairo's
    // zero points right. a0 must be the smaller one: cairo_arc raises the end angle until it
    // passes the start, so swapped values would draw the long way round.
    auto band = [&](double a0, double a1, const Rgb& col) {
        cairo_arc(cr, cx, cy, r - 28, a0 - M_PI / 2, a1 - M_PI / 2);
        strokeLine(cr, col, 22);
    };
    double q = M_PI / 4;
    band(-q, q, pal::green);
    // The red bands run from 45 to 99 degrees on each side, starting exactly where the green ends.
    // If the allowed angle changes, q has to change with it.
    band(-q * 2.2, -q, pal::red);
    band(q, q * 2.2, pal::red);
    // Seventeen ticks, 11.25 degrees apart, from -90 to 90; those at i = -4 and 4 mark the limits
    // of the green band. They start at r - 44, just inside the band, whose inner edge is at r -
    // 39.
    for (int i = -8; i <= 8; ++i) {
        double a = i * M_PI / 16 - M_PI / 2;
        cairo_move_to(cr, cx + (r - 44) * std::cos(a), cy + (r - 44) * std::sin(a));
        cairo_line_to(cr, cx + (r - 54) * std::cos(a), cy + (r - 54) * std::sin(a));
    }
    strokeLine(cr, pal::ink, 2);
    cairo_arc(cr, cx, cy, 14, 0, 2 * M_PI);
    fillStroke(cr, pal::gold, pal::ink, 2);
}

// The needle: anchor (0.5, 0.1), so the pivot sits near its bottom.
void drawNeedle(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    // The height of the pivot, where the needle is widest and the gold pin sits. The 0.1 must
    // match the anchor, or the needle would turn about a point beside its pin.
    double py = c.up(0.1 * h);
    cairo_move_to(cr, w / 2, 2);
    cairo_line_to(cr, w / 2 + 7, py);
    cairo_line_to(cr, w / 2, h - 2);
    cairo_line_to(cr, w / 2 - 7, py);
    cairo_close_path(cr);
    vgrad(cr, 0, h, pal::red.lighter(0.3), pal::redDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 1.5);
    cairo_arc(cr, w / 2, py, 8, 0, 2 * M_PI);
    fillStroke(cr, pal::gold, pal::ink, 1.5);
}

void drawFireRain(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    if (n <= 4) {
        // A fireball falling into place.
        double y = h * (0.2 + 0.15 * n);
        cairo_move_to(cr, w / 2 - 10, y - 50);
        cairo_line_to(cr, w / 2 + 10, y - 50);
        cairo_line_to(cr, w / 2 + 12, y);
        cairo_line_to(cr, w / 2 - 12, y);
        cairo_close_path(cr);
        vgrad(cr, y - 50, y, hex(0xffe14a, 0), hex(0xff7b1c, 0.9));
        cairo_fill(cr);
        glow(cr, w / 2, y, 18, hex(0xffb030));
    } else {
        // The fireball bursts into flames that die down.
        double t = (n - 5) / 4.0;
        // Frames 5 to 9 run t from 0 to 1. The light on the ground spreads and has vanished by
        // frame 9, while the flames still show at alpha 0.4.
        ellipse(cr, w / 2, h - 8, w * (0.3 + 0.15 * t), 7);
        setColor(cr, hex(0xffd33a, 0.8 * (1 - t)));
        cairo_fill(cr);
        // The flames are drawn into a group and faded as one picture. Fading each by itself would
        // let the rear ones show through where they overlap. The push must be matched by the pop
        // below.
        cairo_push_group(cr);
        double s = w * (1.0 - 0.45 * t);
        // The centres are tied to s, so the flames sink as they shrink and stay near the ground.
        // The large middle one is drawn last, in front of the others.
        icon(cr, Icon::Flame, w / 2 - w * 0.18, h - s * 0.42 - 2, s * 0.6);
        icon(cr, Icon::Flame, w / 2 + w * 0.18, h - s * 0.42 - 2, s * 0.6);
        icon(cr, Icon::Flame, w / 2, h - s * 0.5 - 2, s * 0.85);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 1 - t * 0.6);
    }
}

void drawIceRain(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    if (n <= 3) {
        // The tip falls to 0.45, 0.65 and 0.85 of the height in frames 1 to 3, and the shard
        // trails 40 units above it.
        double y = h * (0.25 + 0.2 * n);
        cairo_move_to(cr, w / 2, y);
        cairo_line_to(cr, w / 2 + 10, y - 40);
        cairo_line_to(cr, w / 2 - 10, y - 40);
        cairo_close_path(cr);
        vgrad(cr, y - 40, y, hex(0xffffff, 0.4), hex(0x6fc8f0));
        cairo_fill(cr);
    } else {
        // Frames 4 to 7 run t from 0 to 1, which fades the spikes from full to 0.3.
        double t = (n - 4) / 3.0;
        for (int i = 0; i < 5; ++i) {
            double a = -M_PI / 2 + (i - 2) * 0.45;
            // The middle spike is the longest: 0.5 h, then 0.4 h for its neighbours and 0.3 h for
            // the outer two. Dividing by 2.0 matters, as integer division would make the
            // neighbours as long as the middle.
            double len = h * 0.5 * (0.6 + 0.4 * (1 - std::abs(i - 2) / 2.0));
            double bx = w / 2, by = h - 6;
            cairo_move_to(cr, bx - 7, by);
            cairo_line_to(cr, bx + std::cos(a) * len, by + std::sin(a) * len);
            cairo_line_to(cr, bx + 7, by);
            cairo_close_path(cr);
            setColor(cr, hex(0xe0f8ff, 1 - t * 0.7));
            cairo_fill_preserve(cr);
            strokeLine(cr, hex(0x3b82e0, 1 - t * 0.7), 1.5);
        }
    }
}

void drawQuakeCrack(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    // The cracks grow over frames 1 to 3 and then keep their size; the fade starts at frame 5 with
    // 0.6 and gives 0.2 at frame 6.
    double k = n <= 3 ? n / 3.0 : 1.0;
    double fade = n <= 4 ? 1.0 : 1.0 - (n - 4) * 0.4;
    ellipse(cr, w / 2, h / 2, w / 2 * k - 2, h / 2 * k - 2);
    setColor(cr, hex(0x6a3e1a, 0.45 * fade));
    cairo_fill(cr);
    // The fixed seed and an equal number of draws per frame keep the cracks and stones in their
    // directions, so the frames show one crack pattern growing.
    Rng rng(60);
    for (int i = 0; i < 7; ++i) {
        double a = i * 2 * M_PI / 7 + rng.range(-0.2, 0.2);
        double x = w / 2, y = h / 2;
        cairo_move_to(cr, x, y);
        for (int s = 0; s < 4; ++s) {
            // Four steps of 0.12 w reach 0.48 w at k = 1, just inside the canvas edge before the
            // jitter. The jitter is not scaled by k, so short cracks look more crooked.
            x += std::cos(a) * w * 0.12 * k + rng.range(-5, 5);
            y += std::sin(a) * h * 0.12 * k + rng.range(-4, 4);
            cairo_line_to(cr, x, y);
        }
        strokeLine(cr, pal::ink.alpha(0.9 * fade), 3.5);
    }
    for (int i = 0; i < 6; ++i) {
        double a = rng.range(0, 2 * M_PI);
        double d = w * 0.3 * k;
        // The 0.6 flattens the circle of stones to suit ground seen at an angle, and 10 * k lifts
        // them as the quake grows.
        roundRect(cr, w / 2 + std::cos(a) * d - 5, h / 2 + std::sin(a) * d * 0.6 - 10 * k, 9, 7, 2);
        setColor(cr, pal::woodDark.alpha(fade));
        cairo_fill(cr);
    }
}

void drawShockRing(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    // With a line width of 8, this inset keeps the outer ring 2 units within the left and right
    // edges; the inner ring leaves a gap of 4 between the two strokes.
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 6;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    strokeLine(cr, hex(0xfff3d0, 0.9), 8);
    cairo_arc(cr, cx, cy, r - 10, 0, 2 * M_PI);
    strokeLine(cr, hex(0xd9a55e, 0.6), 4);
}

// One piece of the frost frame along the screen edge: icicles hanging from a
// snowy band (drawn for the bottom edge; the game turns the others).
void drawIcicles(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    Rng rng(31);
    cairo_rectangle(cr, 0, h - 18, w, 18);
    vgrad(cr, h - 18, h, hex(0xe0f8ff, 0.8), hex(0xffffff, 0.95));
    cairo_fill(cr);
    for (double x = 4; x < w; x += 14) {
        // Needs a canvas at least 26 high, or the upper bound falls below 16.
        double len = rng.range(16, h - 10);
        // The base lies 2 units below the top of the band, so no seam shows between them. It is 12
        // wide at a spacing of 14, which leaves narrow gaps.
        cairo_move_to(cr, x - 6, h - 16);
        cairo_line_to(cr, x, h - 16 - len);
        cairo_line_to(cr, x + 6, h - 16);
        cairo_close_path(cr);
        vgrad(cr, h - 16 - len, h - 16, hex(0xffffff, 0.5), hex(0x9fdcf5, 0.9));
        cairo_fill(cr);
    }
}

void drawMoon(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0;
    glow(cr, cx, cy, r, hex(0xd8d0ff, 0.6));
    cairo_arc(cr, cx, cy, r * 0.6, 0, 2 * M_PI);
    radial(cr, cx - r * 0.15, cy - r * 0.15, r * 0.7, hex(0xfffef0), hex(0xd8d0b0));
    cairo_fill(cr);
    Rng rng(5);
    for (int i = 0; i < 7; ++i) {
        // Spots reach at most 0.45 r + 16 from the centre, while the disc ends at 0.6 r. At r =
        // 120 that is 70 against 72; on a canvas narrower than about 214 a spot could stick out.
        double a = rng.range(0, 2 * M_PI), d = rng.range(0, r * 0.45);
        cairo_arc(cr, cx + d * std::cos(a), cy + d * std::sin(a), rng.range(6, 16), 0, 2 * M_PI);
        setColor(cr, hex(0xb8b090, 0.45));
        cairo_fill(cr);
    }
}

void drawFirework(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    // Frames 1 to 9 give 0 to 1; the length is built in and `of` is not read.
    double t = (n - 1) / 8.0;
    double cx = c.w() / 2.0, cy = c.h() / 2.0, R = c.w() / 2.0 - 4;
    static const uint32_t cols[] = {0xff5a5a, 0xffe14a, 0x6fd8ff, 0x8fff6a, 0xff8af0};
    // The added 0.05 gives the first frame a radius of about 0.22 R instead of a single point. The
    // root makes the sparks shoot out and then slow down.
    double r = R * std::sqrt(t + 0.05);
    // Holds until t = 0.6, then falls to 0.12 in the last frame.
    double fade = t < 0.6 ? 1 : 1 - (t - 0.6) * 2.2;
    for (int i = 0; i < 16; ++i) {
        double a = i * M_PI / 8;
        Rgb col = hex(cols[i % 5], fade);
        // The sparks sag with the square of time, as under gravity. The trail starts at 0.6 r and
        // sags by 12 instead of 20, the same share, so it stays in line with its spark.
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a) + t * t * 20;
        cairo_move_to(cr, cx + r * 0.6 * std::cos(a), cy + r * 0.6 * std::sin(a) + t * t * 12);
        cairo_line_to(cr, x, y);
        strokeLine(cr, col.alpha(0.5 * fade), 2);
        starPath(cr, x, y, 5, 2, 4);
        setColor(cr, col);
        cairo_fill(cr);
    }
    // The white flash shows in frames 1 to 3, with alpha 1, 0.625 and 0.25. The limit of 0.3 ends
    // it before 1 - t * 3 turns negative.
    if (t < 0.3) glow(cr, cx, cy, R * 0.3, pal::white.alpha(1 - t * 3));
}

}  // namespace

// Registers the drawing functions under their recipe names. They live in an unnamed namespace, so
// other sources can reach them only through this table, and a new effect has to be added here as
// well.
void addEffectRecipes(RecipeTable& t)
{
    t["burst"] = drawBurst;
    t["explosion"] = drawExplosion;
    // Both names run the same function; the entry's n and `of` decide which moment is drawn, and
    // without them phase() gives the final one.
    t["explosionFrame"] = drawExplosion;
    t["slowSwirl"] = drawSlowSwirl;
    t["stunStars"] = drawStunStars;
    t["burnFlame"] = drawBurnFlame;
    t["iceBlock"] = drawIceBlock;
    t["lightningColumn"] = drawLightningColumn;
    t["impact"] = drawImpact;
    t["moonColumn"] = drawMoonColumn;
    t["meteor"] = drawMeteor;
    t["iceShard"] = drawIceShard;
    t["iceBurst"] = drawIceBurst;
    t["crater"] = drawCrater;
    t["runeCircle"] = drawRuneCircle;
    t["ringGlow"] = drawRingGlow;
    t["flameFrame"] = drawFlameFrame;
    t["burstGlow"] = drawBurstGlow;
    t["rays"] = drawRays;
    t["qteIntro"] = drawQteIntro;
    t["circleFrame"] = drawCircleFrame;
    t["tapCircle"] = drawTapCircle;
    t["tapNumber"] = drawTapNumber;
    t["marker"] = drawMarker;
    t["runeRing"] = drawRuneRing;
    t["nineDot"] = drawNineDot;
    t["spinRing"] = drawSpinRing;
    t["dial"] = drawDial;
    t["needle"] = drawNeedle;
    t["fireRain"] = drawFireRain;
    t["iceRain"] = drawIceRain;
    t["quakeCrack"] = drawQuakeCrack;
    t["shockRing"] = drawShockRing;
    t["icicles"] = drawIcicles;
    t["moon"] = drawMoon;
    t["firework"] = drawFirework;
}

}  // namespace assetgen
