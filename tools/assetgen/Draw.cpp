/*
 * Draws vector artwork with Cairo, from single strokes and gradients up to finished buttons,
 * panels and icons. A Canvas owns the pixels and the drawing context, while the free functions
 * take a context and work on its current path. Shape helpers such as roundRect, ellipse and
 * starPath append to that path; vgrad, radial and setColor choose the paint; fillStroke and
 * strokeLine then use the path up and leave it empty. That order matters, because Cairo keeps one
 * pending path and one source per context, so a leftover path would be painted by the next fill.
 * Compound drawings are layered back to front, and icon() wraps its changes to transform and fill
 * rule in a save and restore.
 */
#include "Draw.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

// Splits 0xRRGGBB into channels scaled to 0..1, so 0xf7c636 gives 247/255, 198/255 and 54/255,
// about 0.97, 0.78 and 0.21. Opacity comes from the separate argument; bits above the low 24 are
// ignored.
Rgb hex(uint32_t v, double a)
{
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, a};
}

// Accepts exactly six hex digits in either case, with no leading '#'. Anything else, the empty
// string included, gives a default-constructed Rgb.
Rgb parseHex(const std::string& s)
{
    // This check has to come before std::stoul, which throws on text it cannot convert and would
    // accept a sign or leading blanks. Six digits cannot exceed 0xffffff, so the value also fits
    // in uint32_t.
    if (s.size() != 6 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {};
    return hex(uint32_t(std::stoul(s, nullptr, 16)));
}

namespace pal {
// These are filled in by calls to hex() during start-up. A global in another source file whose
// initialiser reads them may run first and see zeroed colours, so use them from code that runs
// after start-up.
const Rgb ink = hex(0x2b1d14), parchment = hex(0xf6e7bf), parchmentDark = hex(0xd9bf86), stone = hex(0xa9a39a),
          stoneDark = hex(0x6b645c), stoneLight = hex(0xd4cfc6), wood = hex(0xa2652e), woodDark = hex(0x6a3e1a),
          gold = hex(0xf7c636), goldDark = hex(0xb5801a), red = hex(0xe0453a), redDark = hex(0x8f1f1a),
          green = hex(0x5cc24a), greenDark = hex(0x2d7a26), blue = hex(0x3b82e0), blueDark = hex(0x1c4794),
          purple = hex(0x9a5be0), orange = hex(0xf38a1f), sky = hex(0x8fd3f5), skyDeep = hex(0x4aa3df),
          grass = hex(0x78c850), grassDark = hex(0x4f9a35), ice = hex(0xaee8ff), fire = hex(0xff7b1c),
          white = hex(0xffffff), black = hex(0x000000);
}

// Mixes the bytes in one at a time with XOR and a multiply that wraps modulo 2^64, so the order of
// characters matters and equal names give equal results on every run. An empty name returns the
// starting constant. Changing either constant changes the result for existing names.
uint64_t hashName(const std::string& s)
{
    uint64_t h = 1469598103934665603ull;
    // Reading the bytes as unsigned char keeps values above 127 from being sign-extended, which
    // would flip the upper bits of h and make the result depend on whether plain char is signed.
    for (unsigned char ch : s) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    return h;
}

// The surface starts fully transparent, so whatever is not painted stays see-through. Round joins
// and caps are set once here and then apply to later strokes on this context until something
// changes them. For a size it cannot handle Cairo returns an inert error object instead of null.
Canvas::Canvas(int w, int h) : w_(w), h_(h)
{
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cr_ = cairo_create(surface_);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

// The context holds its own reference to the surface, so the pixels are released once both
// references made in the constructor are dropped.
Canvas::~Canvas()
{
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void setColor(cairo_t* cr, const Rgb& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Strokes whatever path is pending and clears it, so a caller that also wants a fill must do that
// first with cairo_fill_preserve.
void strokeLine(cairo_t* cr, const Rgb& c, double width)
{
    setColor(cr, c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Strokes the same path twice, wide and then narrow, so the outer colour remains as a border of
// (outerWidth - innerWidth) / 2 on each side. Widths of 14 and 7 leave 3.5 visible per side. The
// first stroke must preserve the path or the second would have nothing to draw.
void strokeOutlined(cairo_t* cr, const Rgb& outer, double outerWidth, const Rgb& inner, double innerWidth)
{
    setColor(cr, outer);
    cairo_set_line_width(cr, outerWidth);
    cairo_stroke_preserve(cr);
    strokeLine(cr, inner, innerWidth);
}

// Appends a closed outline that runs clockwise on screen from the top right corner; Cairo joins
// the four arcs with the straight edges. It does not clear the path, so several boxes can be
// collected and painted together.
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // The radius may not exceed half the shorter side, or opposite corner arcs would cross. A 40
    // by 10 box asked for radius 8 gets 5 and becomes a pill. The outer max keeps the radius at
    // zero when a side is negative.
    r = std::max(0.0, std::min(r, std::min(w, h) / 2));
    // Without a fresh sub-path cairo_arc would draw a line from the previous current point to the
    // first corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Builds a unit circle under a scaled transform. The path is not part of the state that cairo_save
// keeps, so the points survive the restore while the scale does not, and a later stroke has an
// even width instead of a stretched one.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    // A zero scale is not invertible and would put the context into an error state that silences
    // all later drawing. In this case nothing is added to the path.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// Alternates between the outer radius r1 on even steps and the inner radius r2 on odd ones. Five
// points give ten corners 36 degrees apart. The quarter turn subtracted from the angle puts the
// first tip straight up when rot is 0.
void starPath(cairo_t* cr, double cx, double cy, double r1, double r2, int points, double rot)
{
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        double a = rot - M_PI / 2 + i * M_PI / points;
        double r = (i % 2 == 0) ? r1 : r2;
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// Only selects the paint; the caller still has to fill or stroke. The coordinates are read in the
// transform in force at this call, so rotate or translate first. Above y0 and below y1 the end
// colours continue unchanged.
void vgrad(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    // Cairo takes its own reference in cairo_set_source, so this drops just the one held here.
    // Leaving it out would leak a pattern per call.
    cairo_pattern_destroy(p);
}

// Selects a paint that runs from inner at (cx, cy) to outer at distance r and keeps outer beyond
// that. Callers place the centre up and to the left of a round shape to make it look lit from
// there.
void radial(cairo_t* cr, double cx, double cy, double r, const Rgb& inner, const Rgb& outer)
{
    // The lower bound keeps the two circles of the gradient from collapsing into the same point
    // when r is zero or negative.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, std::max(r, 0.01));
    cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, inner.a);
    cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, outer.a);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// Uses up the pending path in both branches. The stroke is centred on the edge, so it covers lw /
// 2 of the fill and reaches lw / 2 outside the shape. A width of zero or less means fill only.
void fillStroke(cairo_t* cr, const Rgb& fill, const Rgb& line, double lw)
{
    setColor(cr, fill);
    if (lw > 0) {
        cairo_fill_preserve(cr);
        strokeLine(cr, line, lw);
    } else {
        cairo_fill(cr);
    }
}

// Expects an empty path: cairo_arc would link an existing current point to the circle, and the
// fill would paint any pending shape too. Fading to the same colour at zero alpha keeps the tint
// constant towards the rim.
void glow(cairo_t* cr, double cx, double cy, double r, const Rgb& c)
{
    radial(cr, cx, cy, r, c, c.alpha(0));
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
}

// Fonts are looked up by family name. If one is not installed the system substitutes another,
// which changes measured widths and the resulting pictures.
static void selectFont(cairo_t* cr, Font font)
{
    switch (font) {
    case Font::Comic: cairo_select_font_face(cr, "Comic Neue", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD); break;
    case Font::Sans: cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD); break;
    case Font::Serif: cairo_select_font_face(cr, "DejaVu Serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD); break;
    }
}

// Returns the advance, which is where the next text would start, so it includes trailing spaces.
// It can differ from the ink width that text() centres on. The save and restore keep the caller's
// font and size untouched.
double textWidth(cairo_t* cr, const std::string& s, double size, Font font)
{
    cairo_save(cr);
    selectFont(cr, font);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_restore(cr);
    return e.x_advance;
}

// Centres the visible ink, not the baseline or the advance, on (cx, cy), so a label without
// descenders still sits in the middle. The outline is drawn first and the letters are filled over
// it.
void text(cairo_t* cr, const std::string& s, double cx, double cy, double size, const Rgb& fill, const Rgb& outline,
          double outlineWidth, double maxWidth, Font font)
{
    if (s.empty()) return;
    cairo_save(cr);
    selectFont(cr, font);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    // With ink 117.5 wide, an outline of 2.5 and a maxWidth of 60 the factor is 60 / 120, so the
    // font size is halved. The outline width is not scaled. A maxWidth of zero or less turns the
    // shrinking off.
    if (maxWidth > 0 && e.width + outlineWidth > maxWidth) {
        size *= maxWidth / (e.width + outlineWidth);
        cairo_set_font_size(cr, size);
        // The bearings and height belong to the old size, so they must be measured again before
        // the position is worked out.
        cairo_text_extents(cr, s.c_str(), &e);
    }
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    // The bearings are the offset from the drawing origin to the top left of the ink. Subtracting
    // them turns the wanted ink corner into the origin that cairo_move_to needs.
    double x = cx - e.width / 2 - e.x_bearing;
    double y = cy - e.height / 2 - e.y_bearing;
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, s.c_str());
    if (outlineWidth > 0) {
        setColor(cr, outline);
        // Half of the stroke lies inside the letters and is covered by the fill that follows, so
        // the width is doubled to leave outlineWidth visible outside.
        cairo_set_line_width(cr, outlineWidth * 2);
        cairo_stroke_preserve(cr);
    }
    // A light-to-base gradient gives the letters some body.
    vgrad(cr, y + e.y_bearing, y + e.y_bearing + e.height, fill.lighter(0.35), fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

void panel(cairo_t* cr, double x, double y, double w, double h, double r, const Rgb& top, const Rgb& bottom,
           const Rgb& line, double lw)
{
    // Insetting by half the line width puts the outer edge of the border exactly on the requested
    // box.
    roundRect(cr, x + lw / 2, y + lw / 2, w - lw, h - lw, r);
    vgrad(cr, y, y + h, top, bottom);
    cairo_fill_preserve(cr);
    strokeLine(cr, line, lw);
    // Inner bevel highlight.
    roundRect(cr, x + lw * 1.6, y + lw * 1.6, w - lw * 3.2, h - lw * 3.2, std::max(0.0, r - lw));
    strokeLine(cr, pal::white.alpha(0.35), std::max(1.0, lw * 0.6));
}

// Paints over the whole canvas with fixed pixel margins. For a height of 60 the body runs from y 1
// to 55 and the shadow from 4 to 59, so 4 pixels of shadow show below the body.
void button(Canvas& c, const Rgb& color, const std::string& label, double textSize)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    double r = h * 0.42;
    // Drop shadow, body, gloss.
    roundRect(cr, 2, 4, w - 4, h - 5, r);
    setColor(cr, pal::ink.alpha(0.45));
    cairo_fill(cr);
    roundRect(cr, 2, 1, w - 4, h - 6, r);
    vgrad(cr, 1, h - 5, color.lighter(0.35), color.darker(0.25));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2.5);
    // The gloss covers a little under half of the body height and fades almost to nothing at its
    // lower end, so no hard edge shows.
    roundRect(cr, 7, 4, w - 14, (h - 6) * 0.45, r * 0.7);
    vgrad(cr, 4, 4 + (h - 6) * 0.45, pal::white.alpha(0.55), pal::white.alpha(0.08));
    cairo_fill(cr);
    if (!label.empty()) {
        // A size of zero or less selects half the canvas height. The label is centred near the
        // middle of the body rather than of the canvas, since the shadow takes up the bottom rows,
        // and it shrinks when wider than the canvas less 16 pixels.
        double ts = textSize > 0 ? textSize : h * 0.5;
        text(cr, label, w / 2, (h - 5) / 2 + 1, ts, pal::white, pal::ink, 2.5, w - 16);
    }
}

// Sizes the disc by the shorter side. On a 64 pixel canvas r is 30, the shadow reaches the bottom
// edge, the body has radius 29 and the gold ring 25. The ring sits at r - 5, so the shorter side
// has to be more than 14 for its radius to be positive.
void roundButton(Canvas& c, const Rgb& color)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = std::min(c.w(), c.h()) / 2.0 - 2;
    cairo_arc(cr, cx, cy + 2, r, 0, 2 * M_PI);
    setColor(cr, pal::ink.alpha(0.45));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r - 1, 0, 2 * M_PI);
    radial(cr, cx - r * 0.3, cy - r * 0.4, r * 1.5, color.lighter(0.45), color.darker(0.35));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2.5);
    cairo_arc(cr, cx, cy, r - 5, 0, 2 * M_PI);
    strokeLine(cr, pal::gold.alpha(0.8), 2);
    ellipse(cr, cx, cy - r * 0.45, r * 0.6, r * 0.3);
    setColor(cr, pal::white.alpha(0.3));
    cairo_fill(cr);
}

// Lays courses from the top down and clips the blocks to the box. bw and bh must be positive,
// since the loops advance by them. The pattern depends on the state of rng, so the same seed and
// sizes give the same wall.
void stoneBlocks(cairo_t* cr, double x, double y, double w, double h, double bw, double bh, Rng& rng, const Rgb& base)
{
    int rows = int(std::ceil(h / bh));
    for (int row = 0; row < rows; ++row) {
        double yy = y + row * bh;
        // Odd courses start half a block to the left so the joints are staggered. With w equal to
        // three blocks an even course has three whole ones, and an odd course has a half, two
        // whole ones and a half.
        double off = (row % 2) ? bw / 2 : 0;
        for (double xx = x - off; xx < x + w; xx += bw) {
            double x0 = std::max(x, xx), x1 = std::min(x + w, xx + bw);
            double y1 = std::min(y + h, yy + bh);
            // Drops slivers left by clipping or by rounding in the row count. The skip comes
            // before the random draw, so changing this threshold also shifts the shades of the
            // blocks after it.
            if (x1 - x0 < 1 || y1 - yy < 1) continue;
            // One draw picks both direction and strength: 0.05 lightens the base by 0.05, and
            // -0.05 darkens it by the same amount.
            double t = rng.range(-0.08, 0.1);
            Rgb col = t > 0 ? base.lighter(t) : base.darker(-t);
            // The one unit inset on each side leaves the gap between neighbouring blocks.
            roundRect(cr, x0 + 1, yy + 1, x1 - x0 - 2, y1 - yy - 2, 3);
            vgrad(cr, yy, y1, col.lighter(0.12), col.darker(0.1));
            cairo_fill_preserve(cr);
            strokeLine(cr, base.darker(0.45), 1.2);
        }
    }
}

namespace {

// The darker disc is drawn slightly lower than the face, so a thin crescent stays visible below as
// the coin's edge. Line widths scale with s but never fall below 1, which keeps small coins
// readable.
void coin(cairo_t* cr, double cx, double cy, double s)
{
    double r = s * 0.45;
    cairo_arc(cr, cx, cy + s * 0.03, r, 0, 2 * M_PI);
    setColor(cr, pal::goldDark.darker(0.2));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    radial(cr, cx - r * 0.3, cy - r * 0.3, r * 1.4, hex(0xfff2a0), pal::goldDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, std::max(1.0, s * 0.05));
    cairo_arc(cr, cx, cy, r * 0.7, 0, 2 * M_PI);
    strokeLine(cr, pal::goldDark, std::max(1.0, s * 0.04));
    starPath(cr, cx, cy, r * 0.45, r * 0.2, 5);
    setColor(cr, hex(0xfff6c0));
    cairo_fill(cr);
}

// Draws a six-cornered gem, then a pale kite over its middle and a line across its widest level,
// which together read as facets. Both overlays are translucent so the tint gradient shows through.
void crystal(cairo_t* cr, double cx, double cy, double s, const Rgb& tint)
{
    Rgb c = tint;
    double w = s * 0.42, h = s * 0.48;
    cairo_move_to(cr, cx, cy - h);
    cairo_line_to(cr, cx + w, cy - h * 0.25);
    cairo_line_to(cr, cx + w * 0.6, cy + h * 0.6);
    cairo_line_to(cr, cx, cy + h);
    cairo_line_to(cr, cx - w * 0.6, cy + h * 0.6);
    cairo_line_to(cr, cx - w, cy - h * 0.25);
    cairo_close_path(cr);
    vgrad(cr, cy - h, cy + h, c.lighter(0.6), c.darker(0.3));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, std::max(1.0, s * 0.05));
    // The kite shares the top and bottom corners with the outline and bends at the same height as
    // the widest corners, so the facet edges meet the line drawn last.
    cairo_move_to(cr, cx, cy - h);
    cairo_line_to(cr, cx - w * 0.35, cy - h * 0.25);
    cairo_line_to(cr, cx, cy + h);
    cairo_line_to(cr, cx + w * 0.35, cy - h * 0.25);
    cairo_close_path(cr);
    setColor(cr, pal::white.alpha(0.35));
    cairo_fill(cr);
    cairo_move_to(cr, cx - w, cy - h * 0.25);
    cairo_line_to(cr, cx + w, cy - h * 0.25);
    strokeLine(cr, c.darker(0.4).alpha(0.6), std::max(1.0, s * 0.03));
}

// y is the reference for all parts, not the top of the drawing. Centred on 0 with s = 100 the
// chest is 90 wide, y is -21 and the box front runs from -2.4 to 41. The lid is placed above or
// across the top of that front.
void chest(cairo_t* cr, double cx, double cy, double s, bool open)
{
    double w = s * 0.9, h = s * 0.62;
    double x = cx - w / 2, y = cy - h / 2 + s * 0.1;
    double lw = std::max(1.0, s * 0.04);
    if (open) {
        // Lid thrown back, treasure glow inside.
        roundRect(cr, x + w * 0.04, y - h * 0.55, w * 0.92, h * 0.5, s * 0.08);
        fillStroke(cr, pal::wood.darker(0.15), pal::ink, lw);
        // The glow goes behind the box front, which is painted next and hides its lower half, so
        // light appears to rise from the opening.
        glow(cr, cx, y + h * 0.05, w * 0.55, hex(0xfff3a0, 0.9));
    }
    roundRect(cr, x, y + h * 0.3, w, h * 0.7, s * 0.06);
    vgrad(cr, y + h * 0.3, y + h, pal::wood.lighter(0.1), pal::woodDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, lw);
    if (open) {
        // Centres lie at 0.2, 0.35, 0.5, 0.65 and 0.8 of the width, on the upper edge of the
        // front. They are drawn after the front so that they overlap its rim, and the bands drawn
        // later cover part of the outer ones.
        for (int i = 0; i < 5; ++i) coin(cr, x + w * (0.2 + 0.15 * i), y + h * 0.3, s * 0.2);
    } else {
        cairo_move_to(cr, x, y + h * 0.35);
        cairo_curve_to(cr, x, y - h * 0.15, x + w, y - h * 0.15, x + w, y + h * 0.35);
        cairo_close_path(cr);
        vgrad(cr, y - h * 0.1, y + h * 0.35, pal::wood.lighter(0.25), pal::wood);
        cairo_fill_preserve(cr);
        setColor(cr, pal::ink);
        // No width is set here because the stroke of the box front left it at lw. A stroke with
        // another width placed in between would change the lid's outline.
        cairo_stroke(cr);
    }
    // Gold bands and lock.
    for (double fx : {0.18, 0.82}) {
        // On a closed chest the bands must climb over the lid, so they start near y. On an open
        // one they start at the rim of the front.
        cairo_rectangle(cr, x + w * fx - s * 0.05, y + (open ? h * 0.3 : 0.02 * h), s * 0.1, open ? h * 0.7 : h * 0.98);
        fillStroke(cr, pal::gold, pal::goldDark, lw * 0.6);
    }
    cairo_rectangle(cr, x, y + h * 0.3, w, s * 0.07);
    fillStroke(cr, pal::gold, pal::goldDark, lw * 0.6);
    roundRect(cr, cx - s * 0.08, y + h * 0.3, s * 0.16, s * 0.18, s * 0.03);
    fillStroke(cr, pal::gold.lighter(0.2), pal::ink, lw * 0.7);
}

}  // namespace

// Draws one symbol centred on (cx, cy), with s as its nominal size and offsets given as fractions
// of it. Some symbols ignore tint because their colours are fixed, such as the coin, chest, flame
// and wheel. Call it with an empty path, since a pending one would be painted along with the first
// part.
void icon(cairo_t* cr, Icon which, double cx, double cy, double s, const Rgb& tint)
{
    double lw = std::max(1.0, s * 0.05);
    // Several cases translate, rotate or change the fill rule and rely on the matching restore
    // after the switch to undo it. A case must therefore leave with break, not return.
    cairo_save(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (which) {
    case Icon::Coin: coin(cr, cx, cy, s); break;
    case Icon::Crystal: crystal(cr, cx, cy, s, tint); break;
    case Icon::Chest: chest(cr, cx, cy, s, false); break;
    case Icon::ChestOpen: chest(cr, cx, cy, s, true); break;
    case Icon::Heart: {
        double r = s * 0.22;
        // Starts at the bottom tip, goes up the left lobe to the notch at cy - 0.12 s and comes
        // back down the right lobe with mirrored control points. Change both halves together or
        // the heart turns lopsided.
        cairo_move_to(cr, cx, cy + s * 0.38);
        cairo_curve_to(cr, cx - s * 0.5, cy, cx - s * 0.45, cy - s * 0.38, cx - r * 0.9, cy - s * 0.33);
        cairo_curve_to(cr, cx - s * 0.12, cy - s * 0.3, cx, cy - s * 0.18, cx, cy - s * 0.12);
        cairo_curve_to(cr, cx, cy - s * 0.18, cx + s * 0.12, cy - s * 0.3, cx + r * 0.9, cy - s * 0.33);
        cairo_curve_to(cr, cx + s * 0.45, cy - s * 0.38, cx + s * 0.5, cy, cx, cy + s * 0.38);
        cairo_close_path(cr);
        radial(cr, cx - s * 0.12, cy - s * 0.15, s * 0.5, tint.lighter(0.5), tint.darker(0.25));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        break;
    }
    case Icon::Sword: {
        // With the origin moved to the centre, the sword is drawn upright and the eighth turn tips
        // its point to the upper right. The gradient is set after the rotation, so it follows the
        // blade.
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, M_PI / 4);
        cairo_move_to(cr, 0, -s * 0.46);
        cairo_line_to(cr, s * 0.08, -s * 0.36);
        cairo_line_to(cr, s * 0.08, s * 0.18);
        cairo_line_to(cr, -s * 0.08, s * 0.18);
        cairo_line_to(cr, -s * 0.08, -s * 0.36);
        cairo_close_path(cr);
        vgrad(cr, -s * 0.46, s * 0.18, pal::white, hex(0x9fb3c8));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        roundRect(cr, -s * 0.22, s * 0.17, s * 0.44, s * 0.08, s * 0.03);
        fillStroke(cr, tint, pal::ink, lw);
        roundRect(cr, -s * 0.05, s * 0.25, s * 0.1, s * 0.17, s * 0.03);
        fillStroke(cr, pal::woodDark, pal::ink, lw);
        break;
    }
    case Icon::Shield: {
        cairo_move_to(cr, cx, cy - s * 0.42);
        cairo_curve_to(cr, cx + s * 0.2, cy - s * 0.32, cx + s * 0.36, cy - s * 0.34, cx + s * 0.38, cy - s * 0.3);
        cairo_curve_to(cr, cx + s * 0.4, cy + s * 0.1, cx + s * 0.2, cy + s * 0.32, cx, cy + s * 0.44);
        cairo_curve_to(cr, cx - s * 0.2, cy + s * 0.32, cx - s * 0.4, cy + s * 0.1, cx - s * 0.38, cy - s * 0.3);
        cairo_curve_to(cr, cx - s * 0.36, cy - s * 0.34, cx - s * 0.2, cy - s * 0.32, cx, cy - s * 0.42);
        cairo_close_path(cr);
        vgrad(cr, cy - s * 0.42, cy + s * 0.44, tint.lighter(0.35), tint.darker(0.3));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        // Both arms of the cross are separate sub-paths, stroked together in one call.
        cairo_move_to(cr, cx, cy - s * 0.3);
        cairo_line_to(cr, cx, cy + s * 0.3);
        cairo_move_to(cr, cx - s * 0.25, cy - s * 0.08);
        cairo_line_to(cr, cx + s * 0.25, cy - s * 0.08);
        strokeLine(cr, pal::gold, lw * 1.4);
        break;
    }
    case Icon::Bolt: {
        cairo_move_to(cr, cx + s * 0.1, cy - s * 0.46);
        cairo_line_to(cr, cx - s * 0.26, cy + s * 0.06);
        cairo_line_to(cr, cx - s * 0.02, cy + s * 0.06);
        cairo_line_to(cr, cx - s * 0.12, cy + s * 0.46);
        cairo_line_to(cr, cx + s * 0.28, cy - s * 0.08);
        cairo_line_to(cr, cx + s * 0.04, cy - s * 0.08);
        cairo_close_path(cr);
        vgrad(cr, cy - s * 0.46, cy + s * 0.46, hex(0xfffbd0), tint);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        break;
    }
    case Icon::Flame: {
        // Builds a flame of scale k standing on a fixed base line and selects its gradient, but
        // does not paint. That lets the outer flame be filled and outlined while the smaller inner
        // one is only filled. At k = 1 the tip is at cy - 0.382 s, at 0.55 about cy - 0.03 s.
        auto flame = [&](double k, const Rgb& a, const Rgb& b) {
            double hh = s * 0.46 * k, ww = s * 0.32 * k;
            double by = cy + s * 0.4;
            cairo_move_to(cr, cx, by);
            cairo_curve_to(cr, cx - ww * 1.3, by, cx - ww * 1.1, by - hh * 0.9, cx - ww * 0.2, by - hh * 1.7);
            cairo_curve_to(cr, cx - ww * 0.1, by - hh * 1.1, cx + ww * 0.3, by - hh * 1.2, cx + ww * 0.45, by - hh * 1.5);
            cairo_curve_to(cr, cx + ww * 1.4, by - hh * 0.9, cx + ww * 1.3, by, cx, by);
            cairo_close_path(cr);
            vgrad(cr, by - hh * 1.7, by, a, b);
        };
        flame(1.0, hex(0xffd33a), hex(0xe03a10));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::redDark, lw);
        flame(0.55, hex(0xfffbd0), hex(0xffb020));
        cairo_fill(cr);
        break;
    }
    case Icon::Snowflake: {
        setColor(cr, pal::ink);
        // The first pass lays a wide dark version of all arms and the second a narrow tinted one
        // on top. Doing it arm by arm would let dark borders cut across tinted arms at the centre.
        // The path is rebuilt because cairo_stroke clears it.
        for (int pass = 0; pass < 2; ++pass) {
            cairo_set_line_width(cr, pass == 0 ? lw * 3 : lw * 1.4);
            setColor(cr, pass == 0 ? pal::blueDark : tint);
            for (int i = 0; i < 6; ++i) {
                double a = i * M_PI / 3;
                double ca = std::cos(a), sa = std::sin(a);
                cairo_move_to(cr, cx, cy);
                cairo_line_to(cr, cx + ca * s * 0.44, cy + sa * s * 0.44);
                for (double t : {0.25, 0.36}) {
                    double px = cx + ca * s * t, py = cy + sa * s * t;
                    for (double d : {-0.5, 0.5}) {
                        // Twigs leave the arm at 0.7 radians, about 40 degrees, to either side and
                        // point outwards.
                        double b = a + d * 1.4;
                        cairo_move_to(cr, px, py);
                        cairo_line_to(cr, px + std::cos(b) * s * 0.1, py + std::sin(b) * s * 0.1);
                    }
                }
            }
            cairo_stroke(cr);
        }
        break;
    }
    case Icon::Lock: {
        // The half circle and right leg form one line, and the left leg is a second one ending
        // where the arc began. The shackle is stroked before the body, which then hides the ends
        // of the legs.
        cairo_arc(cr, cx, cy - s * 0.1, s * 0.2, M_PI, 2 * M_PI);
        cairo_line_to(cr, cx + s * 0.2, cy + s * 0.02);
        cairo_move_to(cr, cx - s * 0.2, cy + s * 0.02);
        cairo_line_to(cr, cx - s * 0.2, cy - s * 0.1);
        strokeOutlined(cr, pal::ink, s * 0.14, hex(0xc9ced6), s * 0.07);
        roundRect(cr, cx - s * 0.3, cy - s * 0.04, s * 0.6, s * 0.44, s * 0.08);
        vgrad(cr, cy - s * 0.04, cy + s * 0.4, tint.lighter(0.3), tint.darker(0.3));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        cairo_arc(cr, cx, cy + s * 0.13, s * 0.06, 0, 2 * M_PI);
        cairo_rectangle(cr, cx - s * 0.025, cy + s * 0.13, s * 0.05, s * 0.13);
        setColor(cr, pal::ink);
        cairo_fill(cr);
        break;
    }
    case Icon::ArrowUp:
    case Icon::ArrowRight:
    case Icon::ArrowLeft: {
        // One upward arrow serves all three directions. In Cairo y points down, so a positive
        // quarter turn goes clockwise and takes up to right, and a negative one takes it to left.
        cairo_translate(cr, cx, cy);
        if (which == Icon::ArrowRight) cairo_rotate(cr, M_PI / 2);
        if (which == Icon::ArrowLeft) cairo_rotate(cr, -M_PI / 2);
        cairo_move_to(cr, 0, -s * 0.45);
        cairo_line_to(cr, s * 0.38, -s * 0.02);
        cairo_line_to(cr, s * 0.16, -s * 0.02);
        cairo_line_to(cr, s * 0.16, s * 0.42);
        cairo_line_to(cr, -s * 0.16, s * 0.42);
        cairo_line_to(cr, -s * 0.16, -s * 0.02);
        cairo_line_to(cr, -s * 0.38, -s * 0.02);
        cairo_close_path(cr);
        vgrad(cr, -s * 0.45, s * 0.42, tint.lighter(0.4), tint.darker(0.2));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        break;
    }
    case Icon::Hand: {
        // A pointing hand, finger up-left.
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, -0.5);
        Rgb skin = hex(0xffd9b0);
        roundRect(cr, -s * 0.09, -s * 0.46, s * 0.18, s * 0.5, s * 0.09);
        fillStroke(cr, skin, pal::ink, lw);
        // The palm overlaps the lower end of the finger and is painted after it, hiding that part
        // of the finger's outline so the two look joined.
        roundRect(cr, -s * 0.24, -s * 0.08, s * 0.5, s * 0.46, s * 0.14);
        fillStroke(cr, skin, pal::ink, lw);
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, s * (0.02 + 0.08 * i), -s * 0.06);
            cairo_line_to(cr, s * (0.02 + 0.08 * i), s * 0.1);
        }
        strokeLine(cr, pal::ink.alpha(0.6), lw * 0.7);
        roundRect(cr, -s * 0.22, s * 0.36, s * 0.46, s * 0.1, s * 0.03);
        fillStroke(cr, pal::blue, pal::ink, lw);
        break;
    }
    case Icon::Skull: {
        cairo_arc(cr, cx, cy - s * 0.06, s * 0.36, 0, 2 * M_PI);
        roundRect(cr, cx - s * 0.2, cy + s * 0.1, s * 0.4, s * 0.3, s * 0.06);
        fillStroke(cr, hex(0xf4f0e6), pal::ink, lw);
        // Filling the cranium once more without a stroke removes the upper edge of the jaw box
        // that would otherwise run across the face.
        cairo_arc(cr, cx, cy - s * 0.06, s * 0.36, 0, 2 * M_PI);
        setColor(cr, hex(0xf4f0e6));
        cairo_fill(cr);
        for (double d : {-1.0, 1.0}) {
            ellipse(cr, cx + d * s * 0.14, cy - s * 0.04, s * 0.1, s * 0.12);
            setColor(cr, pal::ink);
            cairo_fill(cr);
        }
        cairo_move_to(cr, cx, cy + s * 0.06);
        cairo_line_to(cr, cx - s * 0.05, cy + s * 0.14);
        cairo_line_to(cr, cx + s * 0.05, cy + s * 0.14);
        cairo_close_path(cr);
        // Nose and teeth reuse the ink colour left by the last eye, so a colour change placed
        // before them would affect both.
        cairo_fill(cr);
        for (int i = -1; i <= 1; ++i) {
            cairo_move_to(cr, cx + i * s * 0.08, cy + s * 0.24);
            cairo_line_to(cr, cx + i * s * 0.08, cy + s * 0.38);
        }
        cairo_set_line_width(cr, lw);
        cairo_stroke(cr);
        break;
    }
    case Icon::Hammer: {
        cairo_translate(cr, cx, cy);
        // Drawn upright and turned an eighth counterclockwise, which puts the head at the upper
        // left. The handle comes first so that the head covers its top.
        cairo_rotate(cr, -M_PI / 4);
        roundRect(cr, -s * 0.05, -s * 0.15, s * 0.1, s * 0.6, s * 0.04);
        fillStroke(cr, pal::wood, pal::ink, lw);
        roundRect(cr, -s * 0.28, -s * 0.38, s * 0.56, s * 0.24, s * 0.05);
        vgrad(cr, -s * 0.38, -s * 0.14, hex(0xe3e7ee), hex(0x7c8796));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        break;
    }
    case Icon::Play: {
        // The triangle reaches further right than left, 0.34 s against 0.22 s, because its mass
        // lies near the flat side. This puts its centroid about 0.03 s left of cx; equal reach
        // would make it look shifted.
        cairo_move_to(cr, cx - s * 0.22, cy - s * 0.32);
        cairo_line_to(cr, cx + s * 0.34, cy);
        cairo_line_to(cr, cx - s * 0.22, cy + s * 0.32);
        cairo_close_path(cr);
        fillStroke(cr, tint, pal::ink, lw);
        break;
    }
    case Icon::Pause: {
        roundRect(cr, cx - s * 0.26, cy - s * 0.3, s * 0.18, s * 0.6, s * 0.04);
        roundRect(cr, cx + s * 0.08, cy - s * 0.3, s * 0.18, s * 0.6, s * 0.04);
        fillStroke(cr, tint, pal::ink, lw);
        break;
    }
    case Icon::Home: {
        cairo_move_to(cr, cx, cy - s * 0.4);
        cairo_line_to(cr, cx + s * 0.42, cy - s * 0.02);
        cairo_line_to(cr, cx + s * 0.3, cy - s * 0.02);
        cairo_line_to(cr, cx + s * 0.3, cy + s * 0.38);
        cairo_line_to(cr, cx - s * 0.3, cy + s * 0.38);
        cairo_line_to(cr, cx - s * 0.3, cy - s * 0.02);
        cairo_line_to(cr, cx - s * 0.42, cy - s * 0.02);
        cairo_close_path(cr);
        fillStroke(cr, tint, pal::ink, lw);
        // The door's lower edge lies on the base line of the house, and it is painted last so its
        // outline stays visible.
        roundRect(cr, cx - s * 0.09, cy + s * 0.1, s * 0.18, s * 0.28, s * 0.03);
        fillStroke(cr, pal::woodDark, pal::ink, lw * 0.8);
        break;
    }
    case Icon::Trophy: {
        cairo_move_to(cr, cx - s * 0.3, cy - s * 0.38);
        cairo_line_to(cr, cx + s * 0.3, cy - s * 0.38);
        cairo_curve_to(cr, cx + s * 0.3, cy + s * 0.05, cx + s * 0.12, cy + s * 0.12, cx, cy + s * 0.12);
        cairo_curve_to(cr, cx - s * 0.12, cy + s * 0.12, cx - s * 0.3, cy + s * 0.05, cx - s * 0.3, cy - s * 0.38);
        cairo_close_path(cr);
        vgrad(cr, cy - s * 0.38, cy + s * 0.12, hex(0xfff2a0), pal::goldDark);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        for (double d : {-1.0, 1.0}) {
            // The handles are plain rings centred on the cup's sides and are stroked without a
            // fill, so the background shows through them.
            cairo_arc(cr, cx + d * s * 0.3, cy - s * 0.22, s * 0.11, 0, 2 * M_PI);
            strokeLine(cr, pal::goldDark, lw * 1.3);
        }
        // Stem and foot go into one path and overlap slightly. Both run clockwise, so the default
        // winding rule fills the overlap instead of cutting it out.
        cairo_rectangle(cr, cx - s * 0.05, cy + s * 0.12, s * 0.1, s * 0.15);
        roundRect(cr, cx - s * 0.22, cy + s * 0.26, s * 0.44, s * 0.14, s * 0.03);
        fillStroke(cr, pal::gold, pal::ink, lw);
        starPath(cr, cx, cy - s * 0.16, s * 0.12, s * 0.05, 5);
        setColor(cr, pal::white);
        cairo_fill(cr);
        break;
    }
    case Icon::Info: {
        // A maxWidth of 0 means the letter is never shrunk.
        text(cr, "i", cx, cy + s * 0.02, s * 0.8, tint, pal::ink, lw, 0, Font::Serif);
        break;
    }
    case Icon::Exclaim: {
        text(cr, "!", cx, cy + s * 0.02, s * 0.85, tint, pal::ink, lw * 1.2, 0, Font::Sans);
        break;
    }
    case Icon::Note:
    case Icon::NoteOff: {
        cairo_move_to(cr, cx - s * 0.1, cy + s * 0.25);
        cairo_line_to(cr, cx - s * 0.1, cy - s * 0.35);
        cairo_line_to(cr, cx + s * 0.28, cy - s * 0.42);
        cairo_line_to(cr, cx + s * 0.28, cy + s * 0.18);
        strokeOutlined(cr, pal::ink, s * 0.1, tint, s * 0.05);
        // The note heads come after the stems so that they cover the stems' round lower ends. Both
        // ellipses are collected first and painted with one call.
        ellipse(cr, cx - s * 0.2, cy + s * 0.26, s * 0.13, s * 0.1);
        ellipse(cr, cx + s * 0.18, cy + s * 0.19, s * 0.13, s * 0.1);
        fillStroke(cr, tint, pal::ink, lw);
        if (which == Icon::NoteOff) {
            // The crossing line is the only difference for the muted form and has to be drawn last
            // to lie over the note.
            cairo_move_to(cr, cx - s * 0.4, cy - s * 0.4);
            cairo_line_to(cr, cx + s * 0.4, cy + s * 0.4);
            strokeOutlined(cr, pal::ink, s * 0.14, pal::red, s * 0.08);
        }
        break;
    }
    case Icon::Wheel: {
        double r = s * 0.44;
        for (int i = 0; i < 8; ++i) {
            // Each sector starts at the hub and is filled without an outline. The rim is stroked
            // afterwards so that one continuous line covers the outer edges of all eight.
            cairo_move_to(cr, cx, cy);
            cairo_arc(cr, cx, cy, r, i * M_PI / 4, (i + 1) * M_PI / 4);
            cairo_close_path(cr);
            setColor(cr, i % 2 ? pal::red : pal::gold);
            cairo_fill(cr);
        }
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        strokeLine(cr, pal::ink, lw * 1.2);
        cairo_arc(cr, cx, cy, r * 0.2, 0, 2 * M_PI);
        fillStroke(cr, pal::white, pal::ink, lw);
        // The pointer straddles the rim with its tip inside, at cy - 0.32 s, and is painted after
        // the wheel to stay visible.
        cairo_move_to(cr, cx - s * 0.08, cy - r - s * 0.04);
        cairo_line_to(cr, cx + s * 0.08, cy - r - s * 0.04);
        cairo_line_to(cr, cx, cy - r + s * 0.12);
        cairo_close_path(cr);
        fillStroke(cr, pal::blue, pal::ink, lw * 0.8);
        break;
    }
    case Icon::Potion:
    case Icon::Poison:
    case Icon::Drop: {
        // Tint applies to the potion alone; poison is fixed to green and the drop to blue.
        Rgb liquid = which == Icon::Poison ? pal::green : (which == Icon::Drop ? pal::blue : tint);
        if (which == Icon::Drop) {
            cairo_move_to(cr, cx, cy - s * 0.44);
            cairo_curve_to(cr, cx + s * 0.1, cy - s * 0.2, cx + s * 0.34, cy, cx + s * 0.32, cy + s * 0.16);
            cairo_arc(cr, cx, cy + s * 0.14, s * 0.32, 0, M_PI);
            cairo_curve_to(cr, cx - s * 0.34, cy, cx - s * 0.1, cy - s * 0.2, cx, cy - s * 0.44);
            cairo_close_path(cr);
            radial(cr, cx - s * 0.1, cy, s * 0.5, liquid.lighter(0.5), liquid.darker(0.3));
            cairo_fill_preserve(cr);
            strokeLine(cr, pal::ink, lw);
            // Leaves the switch here, so the drop does not get the flask, neck and cork drawn
            // below.
            break;
        }
        cairo_arc(cr, cx, cy + s * 0.12, s * 0.3, 0, 2 * M_PI);
        radial(cr, cx - s * 0.1, cy + s * 0.05, s * 0.4, liquid.lighter(0.5), liquid.darker(0.3));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        // Neck and cork are painted after the round flask, so the neck covers the top of the
        // flask's outline and the cork covers the neck's opening.
        roundRect(cr, cx - s * 0.1, cy - s * 0.4, s * 0.2, s * 0.24, s * 0.03);
        fillStroke(cr, hex(0xd7f0ff, 0.9), pal::ink, lw);
        roundRect(cr, cx - s * 0.12, cy - s * 0.46, s * 0.24, s * 0.09, s * 0.03);
        fillStroke(cr, pal::wood, pal::ink, lw);
        ellipse(cr, cx - s * 0.12, cy + s * 0.02, s * 0.06, s * 0.1);
        setColor(cr, pal::white.alpha(0.6));
        cairo_fill(cr);
        break;
    }
    case Icon::Scroll: {
        roundRect(cr, cx - s * 0.3, cy - s * 0.32, s * 0.6, s * 0.64, s * 0.04);
        vgrad(cr, cy - s * 0.32, cy + s * 0.32, pal::parchment, pal::parchmentDark);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        for (double yy : {-0.36, 0.36}) {
            // Each roller is centred at 0.36 s and is 0.14 s high, so it covers 0.29 s to 0.43 s
            // and hides the sheet's edge at 0.32 s. It therefore has to follow the sheet.
            roundRect(cr, cx - s * 0.38, cy + yy * s - s * 0.07, s * 0.76, s * 0.14, s * 0.07);
            fillStroke(cr, pal::wood, pal::ink, lw);
        }
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, cx - s * 0.2, cy - s * 0.12 + i * s * 0.12);
            cairo_line_to(cr, cx + s * 0.2, cy - s * 0.12 + i * s * 0.12);
        }
        strokeLine(cr, pal::ink.alpha(0.5), lw * 0.7);
        break;
    }
    case Icon::Star: {
        // A five-pointed star reaches 0.47 s up but only 0.47 s * cos 36, about 0.38 s, down.
        // Moving it down by 0.03 s gives 0.44 s above and 0.41 s below, which looks centred.
        starPath(cr, cx, cy + s * 0.03, s * 0.47, s * 0.2, 5);
        radial(cr, cx, cy - s * 0.1, s * 0.5, tint.lighter(0.6), tint.darker(0.15));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        break;
    }
    case Icon::Plus:
    case Icon::Minus:
    case Icon::Cross:
    case Icon::Check: {
        // Plus is the minus bar with an upright added. All four symbols are open lines whose round
        // caps and double stroke give them body, so there is no fill.
        if (which == Icon::Plus || which == Icon::Minus) {
            if (which == Icon::Plus) {
                cairo_move_to(cr, cx, cy - s * 0.32);
                cairo_line_to(cr, cx, cy + s * 0.32);
            }
            cairo_move_to(cr, cx - s * 0.32, cy);
            cairo_line_to(cr, cx + s * 0.32, cy);
        } else if (which == Icon::Cross) {
            cairo_move_to(cr, cx - s * 0.26, cy - s * 0.26);
            cairo_line_to(cr, cx + s * 0.26, cy + s * 0.26);
            cairo_move_to(cr, cx + s * 0.26, cy - s * 0.26);
            cairo_line_to(cr, cx - s * 0.26, cy + s * 0.26);
        } else {
            cairo_move_to(cr, cx - s * 0.3, cy);
            cairo_line_to(cr, cx - s * 0.08, cy + s * 0.24);
            cairo_line_to(cr, cx + s * 0.32, cy - s * 0.26);
        }
        strokeOutlined(cr, pal::ink, s * 0.24, tint, s * 0.13);
        break;
    }
    case Icon::Bow: {
        cairo_arc(cr, cx - s * 0.35, cy, s * 0.5, -M_PI / 3, M_PI / 3);
        strokeOutlined(cr, pal::ink, s * 0.13, pal::wood, s * 0.07);
        // The string has to meet the ends of the arc. With radius 0.5 s, 60 degrees and a centre
        // at cx - 0.35 s it lies at cx - 0.1 s and reaches 0.433 s up and down. Changing the arc
        // means changing these terms too.
        double tx = cx - s * 0.35 + s * 0.5 * std::cos(M_PI / 3), ty = s * 0.5 * std::sin(M_PI / 3);
        cairo_move_to(cr, tx, cy - ty);
        cairo_line_to(cr, tx, cy + ty);
        strokeLine(cr, pal::white, lw * 0.6);
        cairo_move_to(cr, tx - s * 0.05, cy);
        cairo_line_to(cr, cx + s * 0.42, cy);
        strokeLine(cr, pal::ink, lw * 1.2);
        cairo_move_to(cr, cx + s * 0.46, cy);
        cairo_line_to(cr, cx + s * 0.32, cy - s * 0.08);
        cairo_line_to(cr, cx + s * 0.32, cy + s * 0.08);
        cairo_close_path(cr);
        fillStroke(cr, hex(0xc9ced6), pal::ink, lw * 0.6);
        break;
    }
    case Icon::Orb: {
        // The halo reaches 0.5 s and the ball 0.3 s, so only the outer part of the halo shows. It
        // must come first or it would haze the ball.
        glow(cr, cx, cy, s * 0.5, tint.alpha(0.5));
        cairo_arc(cr, cx, cy, s * 0.3, 0, 2 * M_PI);
        radial(cr, cx - s * 0.1, cy - s * 0.1, s * 0.4, pal::white, tint.darker(0.2));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        break;
    }
    case Icon::Tower: {
        cairo_rectangle(cr, cx - s * 0.22, cy - s * 0.2, s * 0.44, s * 0.6);
        vgrad(cr, cy - s * 0.2, cy + s * 0.4, pal::stoneLight, pal::stoneDark);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        for (int i = 0; i < 3; ++i) {
            // Three merlons 0.16 s wide at a pitch of 0.2 s span exactly the 0.56 s of the ledge
            // below. They stay in the path and are painted together with that ledge.
            cairo_rectangle(cr, cx - s * 0.28 + i * s * 0.2, cy - s * 0.34, s * 0.16, s * 0.16);
        }
        cairo_rectangle(cr, cx - s * 0.28, cy - s * 0.22, s * 0.56, s * 0.06);
        fillStroke(cr, pal::stone, pal::ink, lw);
        roundRect(cr, cx - s * 0.07, cy + s * 0.15, s * 0.14, s * 0.25, s * 0.06);
        fillStroke(cr, pal::woodDark, pal::ink, lw * 0.7);
        cairo_move_to(cr, cx, cy - s * 0.34);
        cairo_line_to(cr, cx, cy - s * 0.5);
        cairo_line_to(cr, cx + s * 0.18, cy - s * 0.44);
        cairo_line_to(cr, cx, cy - s * 0.4);
        setColor(cr, tint);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw * 0.6);
        break;
    }
    case Icon::Wall: {
        // A fixed seed gives the same block shades on every call, so the icon comes out identical
        // each time.
        Rng rng(7);
        stoneBlocks(cr, cx - s * 0.42, cy - s * 0.2, s * 0.84, s * 0.58, s * 0.28, s * 0.145, rng, pal::stone);
        for (int i = 0; i < 4; ++i) {
            cairo_rectangle(cr, cx - s * 0.42 + i * s * 0.24, cy - s * 0.36, s * 0.14, s * 0.16);
            fillStroke(cr, pal::stone, pal::ink, lw * 0.7);
        }
        break;
    }
    case Icon::Thorns: {
        cairo_move_to(cr, cx - s * 0.45, cy + s * 0.3);
        for (int i = 0; i < 5; ++i) {
            double x0 = cx - s * 0.45 + i * s * 0.18;
            // Even spikes peak at cy - 0.38 s and odd ones at cy - 0.24 s. Five steps of 0.18 s
            // bring the outline from cx - 0.45 s to cx + 0.45 s, where the closing line forms the
            // base that the wooden bar then covers.
            cairo_line_to(cr, x0 + s * 0.09, cy - s * 0.38 + (i % 2) * s * 0.14);
            cairo_line_to(cr, x0 + s * 0.18, cy + s * 0.3);
        }
        cairo_close_path(cr);
        vgrad(cr, cy - s * 0.38, cy + s * 0.3, hex(0xd9d2c0), pal::greenDark);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        roundRect(cr, cx - s * 0.46, cy + s * 0.26, s * 0.92, s * 0.12, s * 0.04);
        fillStroke(cr, pal::woodDark, pal::ink, lw);
        break;
    }
    case Icon::Wrench: {
        cairo_translate(cr, cx, cy);
        cairo_rotate(cr, M_PI / 4);
        roundRect(cr, -s * 0.07, -s * 0.2, s * 0.14, s * 0.62, s * 0.06);
        fillStroke(cr, hex(0xb9c2cc), pal::ink, lw);
        cairo_arc(cr, 0, -s * 0.26, s * 0.17, 0, 2 * M_PI);
        fillStroke(cr, hex(0xb9c2cc), pal::ink, lw);
        // The jaw is a dark slot painted over the round head rather than a cut-out, so it stays
        // dark on any background.
        cairo_rectangle(cr, -s * 0.06, -s * 0.46, s * 0.12, s * 0.2);
        setColor(cr, pal::ink);
        cairo_fill(cr);
        break;
    }
    case Icon::Gift: {
        roundRect(cr, cx - s * 0.36, cy - s * 0.1, s * 0.72, s * 0.48, s * 0.04);
        fillStroke(cr, tint, pal::ink, lw);
        roundRect(cr, cx - s * 0.4, cy - s * 0.24, s * 0.8, s * 0.16, s * 0.03);
        fillStroke(cr, tint.lighter(0.2), pal::ink, lw);
        // The ribbon spans lid and box in one piece, so it has to follow both. The bow loops come
        // after it.
        cairo_rectangle(cr, cx - s * 0.07, cy - s * 0.24, s * 0.14, s * 0.62);
        fillStroke(cr, pal::gold, pal::ink, lw * 0.6);
        for (double d : {-1.0, 1.0}) {
            ellipse(cr, cx + d * s * 0.13, cy - s * 0.32, s * 0.13, s * 0.08);
            fillStroke(cr, pal::gold, pal::ink, lw * 0.7);
        }
        break;
    }
    case Icon::Bag: {
        cairo_move_to(cr, cx - s * 0.12, cy - s * 0.3);
        cairo_curve_to(cr, cx - s * 0.5, cy, cx - s * 0.42, cy + s * 0.42, cx, cy + s * 0.42);
        cairo_curve_to(cr, cx + s * 0.42, cy + s * 0.42, cx + s * 0.5, cy, cx + s * 0.12, cy - s * 0.3);
        cairo_close_path(cr);
        vgrad(cr, cy - s * 0.3, cy + s * 0.42, hex(0xd9a55e), pal::woodDark);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        // This outline is left open on purpose: the fill closes it by itself, but the stroke draws
        // no line where the neck meets the sack. The gold tie then covers that join.
        cairo_move_to(cr, cx - s * 0.16, cy - s * 0.3);
        cairo_line_to(cr, cx - s * 0.22, cy - s * 0.44);
        cairo_line_to(cr, cx + s * 0.22, cy - s * 0.44);
        cairo_line_to(cr, cx + s * 0.16, cy - s * 0.3);
        fillStroke(cr, hex(0xd9a55e), pal::ink, lw);
        roundRect(cr, cx - s * 0.2, cy - s * 0.33, s * 0.4, s * 0.07, s * 0.03);
        fillStroke(cr, pal::gold, pal::ink, lw * 0.6);
        break;
    }
    case Icon::Clock: {
        cairo_arc(cr, cx, cy, s * 0.42, 0, 2 * M_PI);
        fillStroke(cr, pal::parchment, pal::ink, lw * 1.2);
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx, cy - s * 0.3);
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + s * 0.2, cy + s * 0.08);
        strokeLine(cr, pal::ink, lw * 1.2);
        break;
    }
    case Icon::Target: {
        for (int i = 0; i < 3; ++i) {
            // Radii are 0.44, 0.30 and 0.16 of s. The discs are painted from large to small
            // because each one covers the middle of the one before; the odd one is white.
            cairo_arc(cr, cx, cy, s * (0.44 - i * 0.14), 0, 2 * M_PI);
            fillStroke(cr, i % 2 ? pal::white : tint, pal::ink, lw * 0.7);
        }
        break;
    }
    case Icon::Boot: {
        cairo_move_to(cr, cx - s * 0.2, cy - s * 0.4);
        cairo_line_to(cr, cx + s * 0.08, cy - s * 0.4);
        cairo_line_to(cr, cx + s * 0.08, cy + s * 0.05);
        cairo_line_to(cr, cx + s * 0.4, cy + s * 0.18);
        cairo_line_to(cr, cx + s * 0.4, cy + s * 0.36);
        cairo_line_to(cr, cx - s * 0.22, cy + s * 0.36);
        cairo_close_path(cr);
        fillStroke(cr, tint, pal::ink, lw);
        for (double d : {-0.3, -0.15}) {
            cairo_move_to(cr, cx - s * 0.4, cy + s * d);
            cairo_line_to(cr, cx - s * 0.26, cy + s * d);
        }
        strokeLine(cr, pal::white.alpha(0.8), lw);
        break;
    }
    case Icon::Moon: {
        cairo_arc(cr, cx, cy, s * 0.4, 0, 2 * M_PI);
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, cx + s * 0.18, cy - s * 0.1, s * 0.34, 2 * M_PI, 0);
        // The fill rule would stay in force for later drawing on this context if the restore after
        // the switch did not reset it.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        radial(cr, cx - s * 0.1, cy, s * 0.5, hex(0xfffbe0), tint);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        break;
    }
    case Icon::Quake: {
        cairo_move_to(cr, cx - s * 0.45, cy + s * 0.2);
        cairo_line_to(cr, cx + s * 0.45, cy + s * 0.2);
        strokeLine(cr, pal::woodDark, s * 0.1);
        cairo_move_to(cr, cx - s * 0.05, cy + s * 0.2);
        cairo_line_to(cr, cx + s * 0.08, cy);
        cairo_line_to(cr, cx - s * 0.06, cy - s * 0.12);
        cairo_line_to(cr, cx + s * 0.06, cy - s * 0.38);
        strokeLine(cr, pal::ink, lw * 1.5);
        for (double d : {-1.0, 1.0}) {
            for (int i = 1; i <= 2; ++i) {
                // The right side sweeps from -60 to 0 degrees and the left from -180 to -120, with
                // radii 0.24 s and 0.38 s around the foot of the crack. This leaves the space
                // above the crack free.
                cairo_arc(cr, cx, cy + s * 0.2, s * 0.14 * i + s * 0.1, d > 0 ? -M_PI / 3 : -M_PI, d > 0 ? 0 : -2 * M_PI / 3);
                // Ends the current piece so that the next arc is not joined to it by a straight
                // line.
                cairo_new_sub_path(cr);
            }
        }
        strokeLine(cr, tint, lw * 1.2);
        break;
    }
    case Icon::Blade: {
        cairo_move_to(cr, cx - s * 0.42, cy + s * 0.36);
        cairo_curve_to(cr, cx - s * 0.1, cy + s * 0.1, cx + s * 0.2, cy - s * 0.2, cx + s * 0.44, cy - s * 0.42);
        cairo_curve_to(cr, cx + s * 0.1, cy - s * 0.05, cx - s * 0.12, cy + s * 0.2, cx - s * 0.42, cy + s * 0.36);
        cairo_close_path(cr);
        fillStroke(cr, tint.lighter(0.5), pal::ink, lw);
        for (int i = 0; i < 3; ++i) {
            // The three strokes are parallel, each moving 0.25 s right and 0.22 s up. Every
            // further one starts 0.05 s more to the right and 0.1 s lower.
            cairo_move_to(cr, cx - s * (0.35 - 0.05 * i), cy + s * (0.1 + 0.1 * i));
            cairo_line_to(cr, cx - s * (0.1 - 0.05 * i), cy - s * (0.12 - 0.1 * i));
        }
        strokeLine(cr, tint.alpha(0.6), lw * 0.7);
        break;
    }
    case Icon::Eye: {
        cairo_move_to(cr, cx - s * 0.45, cy);
        cairo_curve_to(cr, cx - s * 0.2, cy - s * 0.35, cx + s * 0.2, cy - s * 0.35, cx + s * 0.45, cy);
        cairo_curve_to(cr, cx + s * 0.2, cy + s * 0.35, cx - s * 0.2, cy + s * 0.35, cx - s * 0.45, cy);
        fillStroke(cr, pal::white, pal::ink, lw);
        // Iris and pupil are painted over the white in that order, each smaller than the last.
        cairo_arc(cr, cx, cy, s * 0.16, 0, 2 * M_PI);
        fillStroke(cr, tint, pal::ink, lw * 0.6);
        cairo_arc(cr, cx, cy, s * 0.07, 0, 2 * M_PI);
        setColor(cr, pal::ink);
        cairo_fill(cr);
        break;
    }
    case Icon::Gear: {
        cairo_new_sub_path(cr);
        for (int i = 0; i < 16; ++i) {
            // Sixteen steps of 22.5 degrees alternate between tooth and gap, giving eight teeth.
            // Each step adds a short edge 11.25 degrees to either side of its angle. One step's
            // end angle is the next one's start angle, so the sides of the teeth run straight out
            // from the centre.
            double a = i * M_PI / 8;
            double r = (i % 2) ? s * 0.32 : s * 0.44;
            double a0 = a - M_PI / 16, a1 = a + M_PI / 16;
            cairo_line_to(cr, cx + r * std::cos(a0), cy + r * std::sin(a0));
            cairo_line_to(cr, cx + r * std::cos(a1), cy + r * std::sin(a1));
        }
        cairo_close_path(cr);
        fillStroke(cr, tint, pal::ink, lw);
        // The hub is a dark disc painted on top, not a hole through the gear.
        cairo_arc(cr, cx, cy, s * 0.13, 0, 2 * M_PI);
        fillStroke(cr, pal::ink.lighter(0.3), pal::ink, lw * 0.5);
        break;
    }
    case Icon::Card: {
        roundRect(cr, cx - s * 0.28, cy - s * 0.4, s * 0.56, s * 0.8, s * 0.06);
        vgrad(cr, cy - s * 0.4, cy + s * 0.4, tint.lighter(0.4), tint.darker(0.3));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        starPath(cr, cx, cy, s * 0.18, s * 0.08, 5);
        setColor(cr, pal::gold);
        cairo_fill(cr);
        break;
    }
    case Icon::Medal: {
        cairo_move_to(cr, cx - s * 0.2, cy - s * 0.46);
        cairo_line_to(cr, cx - s * 0.02, cy - s * 0.05);
        cairo_line_to(cr, cx + s * 0.02, cy - s * 0.05);
        cairo_line_to(cr, cx + s * 0.2, cy - s * 0.46);
        cairo_close_path(cr);
        fillStroke(cr, pal::blue, pal::ink, lw);
        // The disc starts at cy - 0.16 s, above the ribbon's narrow end at cy - 0.05 s, so
        // painting it second hides that end.
        cairo_arc(cr, cx, cy + s * 0.14, s * 0.3, 0, 2 * M_PI);
        radial(cr, cx - s * 0.1, cy + s * 0.05, s * 0.4, tint.lighter(0.6), tint.darker(0.3));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        starPath(cr, cx, cy + s * 0.15, s * 0.16, s * 0.07, 5);
        setColor(cr, pal::white.alpha(0.85));
        cairo_fill(cr);
        break;
    }
    case Icon::Crown: {
        cairo_move_to(cr, cx - s * 0.4, cy + s * 0.28);
        cairo_line_to(cr, cx - s * 0.44, cy - s * 0.24);
        cairo_line_to(cr, cx - s * 0.2, cy);
        cairo_line_to(cr, cx, cy - s * 0.36);
        cairo_line_to(cr, cx + s * 0.2, cy);
        cairo_line_to(cr, cx + s * 0.44, cy - s * 0.24);
        cairo_line_to(cr, cx + s * 0.4, cy + s * 0.28);
        cairo_close_path(cr);
        vgrad(cr, cy - s * 0.36, cy + s * 0.28, hex(0xfff2a0), pal::goldDark);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        for (double d : {-0.22, 0.0, 0.22}) {
            cairo_arc(cr, cx + d * s, cy + s * 0.16, s * 0.05, 0, 2 * M_PI);
            // Comparing with zero is exact here because the middle offset is the literal 0.0 from
            // the list and not a computed value.
            setColor(cr, d == 0 ? pal::red : pal::blue);
            cairo_fill(cr);
        }
        break;
    }
    }
    cairo_restore(cr);
}

}  // namespace assetgen
