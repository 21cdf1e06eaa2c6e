// Buttons, frames, plates, icons and the other interface pictures.
#include <algorithm>
#include <cmath>

#include "Recipes.h"

namespace assetgen {

// An optional colour: parseHex runs only if the entry has the key, otherwise the recipe's own
// default is used.
Rgb colorParam(const Entry& e, const std::string& key, const Rgb& def)
{
    return e.has(key) ? parseHex(e.get(key)) : def;
}

// An entry writes spaces in a caption as underscores, and they are turned back here: "BUY_NOW"
// becomes "BUY NOW". A real underscore therefore cannot be shown, and one in the default text is
// replaced as well.
std::string textParam(const Entry& e, const std::string& key, const std::string& def)
{
    std::string s = e.get(key, def);
    for (char& ch : s)
        if (ch == '_') ch = ' ';
    return s;
}

// Looks a picture up by its exact name, capitals included. A missing or misspelt name gives def
// with no message, so a wrong icon in a picture may just be a typing error in the entry. A new
// Icon value can be named in an entry only after it is added to this table.
Icon iconParam(const Entry& e, const std::string& key, Icon def)
{
    static const std::map<std::string, Icon> names = {{"Coin", Icon::Coin},
                                                      {"Crystal", Icon::Crystal},
                                                      {"Chest", Icon::Chest},
                                                      {"ChestOpen", Icon::ChestOpen},
                                                      {"Heart", Icon::Heart},
                                                      {"Sword", Icon::Sword},
                                                      {"Shield", Icon::Shield},
                                                      {"Bolt", Icon::Bolt},
                                                      {"Flame", Icon::Flame},
                                                      {"Snowflake", Icon::Snowflake},
                                                      {"Lock", Icon::Lock},
                                                      {"ArrowUp", Icon::ArrowUp},
                                                      {"ArrowRight", Icon::ArrowRight},
                                                      {"ArrowLeft", Icon::ArrowLeft},
                                                      {"Hand", Icon::Hand},
                                                      {"Skull", Icon::Skull},
                                                      {"Hammer", Icon::Hammer},
                                                      {"Play", Icon::Play},
                                                      {"Home", Icon::Home},
                                                      {"Trophy", Icon::Trophy},
                                                      {"Info", Icon::Info},
                                                      {"Note", Icon::Note},
                                                      {"NoteOff", Icon::NoteOff},
                                                      {"Wheel", Icon::Wheel},
                                                      {"Potion", Icon::Potion},
                                                      {"Scroll", Icon::Scroll},
                                                      {"Star", Icon::Star},
                                                      {"Plus", Icon::Plus},
                                                      {"Minus", Icon::Minus},
                                                      {"Cross", Icon::Cross},
                                                      {"Check", Icon::Check},
                                                      {"Bow", Icon::Bow},
                                                      {"Orb", Icon::Orb},
                                                      {"Tower", Icon::Tower},
                                                      {"Wall", Icon::Wall},
                                                      {"Thorns", Icon::Thorns},
                                                      {"Wrench", Icon::Wrench},
                                                      {"Gift", Icon::Gift},
                                                      {"Bag", Icon::Bag},
                                                      {"Clock", Icon::Clock},
                                                      {"Target", Icon::Target},
                                                      {"Boot", Icon::Boot},
                                                      {"Drop", Icon::Drop},
                                                      {"Poison", Icon::Poison},
                                                      {"Moon", Icon::Moon},
                                                      {"Quake", Icon::Quake},
                                                      {"Blade", Icon::Blade},
                                                      {"Eye", Icon::Eye},
                                                      {"Pause", Icon::Pause},
                                                      {"Gear", Icon::Gear},
                                                      {"Card", Icon::Card},
                                                      {"Medal", Icon::Medal},
                                                      {"Crown", Icon::Crown},
                                                      {"Exclaim", Icon::Exclaim}};
    auto it = names.find(e.get(key));
    return it == names.end() ? def : it->second;
}

namespace {

// White four-point sparkles in the corners of a w x h frame, inset by m.
void cornerSparkles(cairo_t* cr, double w, double h, double m, double outer, double inner)
{
    // The two loops pair each x with each y, which gives the four corners. m is the distance of
    // the star's centre from the edge, so it should be no less than outer if the points are to
    // stay on the canvas.
    for (double x : {m, w - m})
        for (double y : {m, h - m}) {
            starPath(cr, x, y, outer, inner, 4);
            setColor(cr, pal::white);
            cairo_fill(cr);
        }
}

void drawButton(Canvas& c, const Entry& e)
{
    button(c, colorParam(e, "c", pal::green), textParam(e, "t"), e.num("ts", 0));
}

// The icon takes 0.56 of the shorter side, against 0.96 in drawIcon, so that the coloured button
// stays visible round it.
void drawRoundIcon(Canvas& c, const Entry& e)
{
    roundButton(c, colorParam(e, "c", pal::blue));
    double s = std::min(c.w(), c.h());
    icon(c.cr(), iconParam(e, "i", Icon::Star), c.w() / 2.0, c.h() / 2.0, s * 0.56,
         colorParam(e, "tint", pal::gold));
}

void drawIcon(Canvas& c, const Entry& e)
{
    double s = std::min(c.w(), c.h());
    icon(c.cr(), iconParam(e, "i", Icon::Star), c.w() / 2.0, c.h() / 2.0, s * 0.96,
         colorParam(e, "tint", pal::gold));
}

// A small label plate (ribbon-cornered board) with optional text.
void drawPlate(Canvas& c, const Entry& e)
{
    Rgb col = colorParam(e, "c", pal::wood);
    // The board is set in by 1 unit, half the width of its outline, so the outline stays on the
    // canvas.
    panel(c.cr(), 1, 1, c.w() - 2, c.h() - 2, c.h() * 0.35, col.lighter(0.25), col.darker(0.25), pal::ink, 2);
    std::string t = textParam(e, "t");
    text(c.cr(), t, c.w() / 2.0, c.h() / 2.0, c.h() * 0.58, pal::white, pal::ink, 2, c.w() - 10);
}

// A title banner: ribbon with folded ends and large outlined text.
void drawBanner(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    // A light colour (gold) is the lettering on a red band; any other colour
    // is the band, with gold lettering.
    Rgb col = colorParam(e, "c", pal::gold);
    // The brightness of the colour decides its role, with 0.6 as the limit. Above it the colour
    // goes to the letters, so changing c from a dark to a light one also changes the band to red.
    bool light = col.grey().r > 0.6;
    Rgb band = light ? pal::red : col;
    Rgb letters = light ? col : pal::gold.lighter(0.2);
    double by = h * 0.3, bh = h * 0.5;
    for (double side : {-1.0, 1.0}) {
        // The folded end reaches inwards to 0.14 w while the band begins at 0.1 w, so the band,
        // drawn later, hides the joint. On a canvas 100 high the end spans y 37.5 to 85 and the
        // band 30 to 80, so the end hangs out below.
        double x0 = side < 0 ? 2 : w - 2, x1 = side < 0 ? w * 0.14 : w * 0.86;
        cairo_move_to(cr, x0, by + bh * 0.15);
        cairo_line_to(cr, x1, by + bh * 0.15);
        cairo_line_to(cr, x1, by + bh * 1.1);
        cairo_line_to(cr, x0, by + bh * 1.1);
        // side * -w turns the step inwards on both ends: the notch is at 2 + 0.05 w on the left
        // and w - 2 - 0.05 w on the right.
        cairo_line_to(cr, x0 + side * -w * 0.05, by + bh * 0.62);
        cairo_close_path(cr);
        fillStroke(cr, band.darker(0.3), pal::ink, 2);
    }
    roundRect(cr, w * 0.1, by, w * 0.8, bh, 6);
    vgrad(cr, by, by + bh, band.lighter(0.2), band.darker(0.2));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2.5);
    text(cr, textParam(e, "t"), w / 2, h * 0.52, h * 0.62, letters, pal::ink, std::max(2.0, h * 0.05),
         w * 0.84);
}

// Stretchable frames: corners inside the first and last third of each axis, so
// a nine-slice keeps them crisp and stretches only the flat middle.
void drawFrame9(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    std::string style = e.get("style", "wood");
    double r = e.num("r", 16), b = e.num("b", 4);
    double w = c.w(), h = c.h();
    if (style == "wood") {
        panel(cr, 0, 0, w, h, r, pal::wood.lighter(0.15), pal::woodDark, pal::ink, b * 0.6);
        // With the defaults r = 16 and b = 4 the parchment is set in by 8.8 with a corner radius
        // of 10. The lower limit of 2 keeps the radius positive when b is large compared with r.
        roundRect(cr, b * 2.2, b * 2.2, w - b * 4.4, h - b * 4.4, std::max(2.0, r - b * 1.5));
        vgrad(cr, 0, h, pal::parchment, pal::parchmentDark);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::goldDark, 2);
        // Gold rivets in the four corners.
        for (double x : {b * 0.9 + 2, w - b * 0.9 - 2})
            for (double y : {b * 0.9 + 2, h - b * 0.9 - 2}) {
                cairo_arc(cr, x, y, std::max(1.5, b * 0.45), 0, 2 * M_PI);
                fillStroke(cr, pal::gold, pal::ink, 1);
            }
    } else if (style == "parchment") {
        panel(cr, 0, 0, w, h, r, pal::parchment, pal::parchmentDark, pal::woodDark, b * 0.7);
    } else if (style == "stone") {
        panel(cr, 0, 0, w, h, r, pal::stoneLight, pal::stoneDark, pal::ink, b * 0.8);
    } else if (style == "slate") {
        // Opaque and dark, for light text (the upgrade screen's bar and items).
        panel(cr, 0, 0, w, h, r, hex(0x3d3346), hex(0x221b29), pal::goldDark, b * 0.7);
    } else {  // dark translucent
        roundRect(cr, 1, 1, w - 2, h - 2, r);
        setColor(cr, pal::ink.alpha(0.62));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::gold.alpha(0.85), b * 0.6);
    }
}

// A translucent rounded strip (stretchable).
void drawStrip9(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", pal::ink).alpha(e.num("a", 0.5));
    // r: corner radius; small for strips that are stretched (their corners
    // stretch with them).
    double r = e.num("r", std::min(c.h() * 0.4, 20.0));
    roundRect(cr, 1, 1, c.w() - 2, c.h() - 2, r);
    setColor(cr, col);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::gold.alpha(0.6), 2);
}

// A line picture meant to be stretched along x: soft edges across its height,
// uniform along its length so any stretch looks the same.
void drawStrip(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", pal::white);
    Rgb edge = col.darker(0.3), core = col.lighter(0.6);
    // The gradient runs only down the height, so each column of the picture is the same. The stops
    // are symmetrical: clear at both edges, the darker tone at 0.2 and 0.8, and the light core in
    // the middle.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, c.h());
    cairo_pattern_add_color_stop_rgba(p, 0, col.r, col.g, col.b, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.2, edge.r, edge.g, edge.b, 0.9);
    cairo_pattern_add_color_stop_rgba(p, 0.5, core.r, core.g, core.b, 1);
    cairo_pattern_add_color_stop_rgba(p, 0.8, edge.r, edge.g, edge.b, 0.9);
    cairo_pattern_add_color_stop_rgba(p, 1, col.r, col.g, col.b, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    // cairo_set_source takes its own reference, so the one made here must be released or the
    // pattern would leak.
    cairo_pattern_destroy(p);
}

void drawDisc(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", pal::black).alpha(e.num("a", 0.6));
    // With square above 0 the whole canvas is filled with the same see-through colour, corners
    // included, and the circle is skipped.
    if (e.num("square", 0) > 0) {
        setColor(cr, col);
        cairo_paint(cr);
        return;
    }
    cairo_arc(cr, c.w() / 2.0, c.h() / 2.0, std::min(c.w(), c.h()) / 2.0 - 1, 0, 2 * M_PI);
    setColor(cr, col);
    cairo_fill(cr);
}

void drawSeparator(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    // The gold is the same at the three stops and only its opacity changes, so the line fades out
    // towards both ends.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, c.w(), 0);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.97, 0.78, 0.21, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 0.97, 0.78, 0.21, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.97, 0.78, 0.21, 0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, 0, 0, c.w(), c.h());
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void drawRibbon(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", pal::red);
    double w = c.w(), h = c.h();
    // The right end is cut to a swallow tail: its middle is drawn in to w - 10, 8 units left of
    // the two points.
    cairo_move_to(cr, 2, 2);
    cairo_line_to(cr, w - 2, 2);
    cairo_line_to(cr, w - 10, h / 2);
    cairo_line_to(cr, w - 2, h - 2);
    cairo_line_to(cr, 2, h - 2);
    cairo_close_path(cr);
    vgrad(cr, 0, h, col.lighter(0.25), col.darker(0.2));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2);
    // The text is centred on the part left of the notch: at w = 100 its middle is at 46, not at
    // 50.
    text(cr, textParam(e, "t"), (w - 8) / 2, h / 2, h * 0.55, pal::gold.lighter(0.4), pal::ink, 2, w - 16);
}

// A bookmark ribbon hanging down the left edge of the canvas, a third of its
// width, with a star: a badge for the corner of a cell that leaves the rest
// of the canvas clear for the cell's own text.
void drawBookmark(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", pal::red);
    // w is the ribbon's width here, not the canvas's. A canvas 60 wide gives 20; below 24 the
    // lower limit of 8 applies, which keeps room for the star.
    double w = std::max(8.0, c.w() / 3.0), h = c.h();
    cairo_move_to(cr, 1, 0);
    cairo_line_to(cr, w - 1, 0);
    cairo_line_to(cr, w - 1, h - 2);
    // The middle of the lower edge is 6 units higher than its two corners, which makes the notch.
    cairo_line_to(cr, w / 2, h - 8);
    cairo_line_to(cr, 1, h - 2);
    cairo_close_path(cr);
    vgrad(cr, 0, h, col.lighter(0.25), col.darker(0.2));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 1.5);
    icon(cr, Icon::Star, w / 2, h * 0.42, w * 0.8, pal::gold.lighter(0.3));
}

// The 70 x 70 reward frame (hero card frame, coin/crystal frames).
void drawItemFrame(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", pal::blue);
    double w = c.w(), h = c.h();
    roundRect(cr, 2, 2, w - 4, h - 4, 10);
    // Without an icon the ground gets opacity 0, so the frame is an open ring through which the
    // thing behind it shows. With an icon it is a dark, nearly opaque plate.
    setColor(cr, col.darker(0.6).alpha(e.has("i") ? 0.85 : 0.0));
    cairo_fill(cr);
    if (e.has("i")) {
        icon(cr, iconParam(e, "i", Icon::Coin), w / 2, h * 0.44, w * 0.55, pal::purple.lighter(0.2));
    }
    roundRect(cr, 3, 3, w - 6, h - 6, 10);
    setColor(cr, pal::ink);
    cairo_set_line_width(cr, 5);
    // One path, stroked twice: ink 5 wide, then the coloured gradient 3 wide on top, which leaves
    // an ink edge of 1 unit on each side. In the other order the ink would cover the colour.
    cairo_stroke_preserve(cr);
    vgrad(cr, 0, h, col.lighter(0.5), col.darker(0.2));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cornerSparkles(cr, w, h, 8, 5, 2);
}

void drawScrollFrame(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    // Open scroll edges at the top and bottom; the item shows through the middle.
    for (double y : {6.0, h - 6}) {
        roundRect(cr, 4, y - 6, w - 8, 12, 6);
        // The gradient follows the loop's y, so each roller is shaded over its own 12 units and
        // looks round.
        vgrad(cr, y - 6, y + 6, pal::wood.lighter(0.3), pal::woodDark);
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, 2);
    }
    cairo_rectangle(cr, 9, 12, w - 18, h - 24);
    strokeLine(cr, pal::parchmentDark, 3);
    // The rectangle is made again because the first stroke has used up the path. The thin ink line
    // then runs along the middle of the wider parchment one.
    cairo_rectangle(cr, 9, 12, w - 18, h - 24);
    strokeLine(cr, pal::ink.alpha(0.5), 1);
}

// m = the transparent margin round the visible box (slots placed closer
// together than the picture's size still show a gap between them).
void drawSlot(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    double m = e.num("m", 2), w = c.w(), h = c.h();
    roundRect(cr, m, m, w - 2 * m, h - 2 * m, 10);
    vgrad(cr, 0, h, hex(0x5a4634), hex(0x33261b));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 3);
    roundRect(cr, m + 4, m + 4, w - 2 * m - 8, h - 2 * m - 8, 7);
    strokeLine(cr, pal::goldDark.alpha(0.9), 2);
    roundRect(cr, m + 6, m + 6, w - 2 * m - 12, (h - 2 * m - 12) * 0.4, 6);
    setColor(cr, pal::white.alpha(0.08));
    cairo_fill(cr);
}

void drawSelectFrame(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", hex(0xffe066));
    double w = c.w(), h = c.h();
    // Three lines, each set in by one more unit, thinner and stronger: widths 5, 3.5 and 2 with
    // opacities 0.35, 0.65 and 0.95. Together they look like a glow that fades outwards.
    for (int i = 0; i < 3; ++i) {
        roundRect(cr, 2 + i, 2 + i, w - 4 - 2 * i, h - 4 - 2 * i, 12);
        strokeLine(cr, col.alpha(0.35 + 0.3 * i), 5 - i * 1.5);
    }
    cornerSparkles(cr, w, h, 6, 7, 2.5);
}

// A dark veil with a padlock: a locked item or tower.
// at: where the lock stands across the width (0.5 the centre), so a wide
// cover can put it over the item's picture and leave its name readable.
void drawLockCover(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    roundRect(cr, 1, 1, c.w() - 2, c.h() - 2, 10);
    setColor(cr, pal::ink.alpha(0.55));
    cairo_fill(cr);
    double s = std::min(c.w(), c.h()) * 0.6;
    // at is a fraction of the width and gives the lock's centre. On a 200 x 60 cover the lock is
    // 36 wide, so at = 0.15 centres it at 30 and it takes 12 to 48. Much smaller values would push
    // it over the edge.
    icon(cr, Icon::Lock, c.w() * e.num("at", 0.5), c.h() / 2.0, s, hex(0xc9ced6));
}

void drawRedDot(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    // The radius comes from the width alone, so the canvas must be at least as high as it is wide
    // for the whole dot to fit.
    double r = c.w() / 2.0 - 1;
    cairo_arc(cr, c.w() / 2.0, c.h() / 2.0, r, 0, 2 * M_PI);
    // Setting the gradient does not touch the path, so the circle made above is still there to be
    // filled and outlined. The bright centre lies up and to the left of the dot's own.
    radial(cr, c.w() * 0.4, c.h() * 0.35, r * 1.3, hex(0xff9a8a), pal::redDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::white, 2);
}

void drawPageArrow(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    bool right = e.get("dir") == "right";
    cairo_save(cr);
    // The arrow is described once, pointing right. For any other dir, a missing one included, x
    // becomes w - x, so the tip moves from w - 4 to 4. The gradient runs down the height and is
    // not changed by this.
    if (!right) {
        cairo_translate(cr, w, 0);
        cairo_scale(cr, -1, 1);
    }
    cairo_move_to(cr, 4, 4);
    cairo_line_to(cr, w - 4, h / 2);
    cairo_line_to(cr, 4, h - 4);
    cairo_line_to(cr, 12, h / 2);
    cairo_close_path(cr);
    vgrad(cr, 0, h, hex(0xfff2a0), pal::goldDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2.5);
    cairo_restore(cr);
}

void drawTabBase(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    roundRect(cr, 2, 2, w - 4, h - 4, 12);
    vgrad(cr, 0, h, pal::wood.lighter(0.2), pal::woodDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2.5);
}

// This table and those of tabName and tabColor are read with the same n and must keep the same
// order. n counts from 1 and wraps after 6, but must not be below 1.
Icon tabIcon(int n)
{
    static const Icon icons[] = {Icon::Sword, Icon::Flame, Icon::Wall, Icon::Tower, Icon::Crown, Icon::Bag};
    return icons[(n - 1) % 6];
}

const char* tabName(int n)
{
    static const char* names[] = {"POWER", "SPELLS", "CASTLE", "TOWERS", "HEROES", "BAG"};
    return names[(n - 1) % 6];
}

Rgb tabColor(int n)
{
    static const uint32_t cols[] = {0xe0453a, 0xf38a1f, 0x9aa3ad, 0x3b82e0, 0x9a5be0, 0x43b649};
    return hex(cols[(n - 1) % 6]);
}

// Tab label: icon and name on the tab's colour. The grey variant (tag%d_g)
// is the same picture desaturated by the generic grey=1 step.
void drawTabLabel(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    Rgb col = tabColor(n);
    roundRect(cr, 3, 3, w - 6, h - 6, 10);
    vgrad(cr, 0, h, col.lighter(0.3), col.darker(0.25));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2);
    icon(cr, tabIcon(n), 22, h / 2, h * 0.62, pal::gold);
    // The word is centred in the space right of the icon's centre. At w = 150 the middle is at 86
    // and the width passed is 104, so the text has the room from 34 to 138.
    text(cr, tabName(n), 22 + (w - 22) / 2, h / 2, h * 0.36, pal::white, pal::ink, 2, w - 46);
}

// The strip left of the tabs; a glow marks the selected tab's row.
void drawSideTab(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    double w = c.w(), h = c.h();
    Rng rng(hashName(e.name));
    stoneBlocks(cr, 0, 0, w, h, 42, 24, rng, pal::stoneDark);
    cairo_rectangle(cr, 0, 0, w, h);
    setColor(cr, tabColor(n).alpha(0.18));
    cairo_fill(cr);
    // The rows are 62 apart, and the value passed to c.up is a height above the bottom edge: 358
    // for tab 1 and 48 for tab 6. So the first tab is the topmost. The spacing has to match the
    // one used where the tabs are placed.
    double y = c.up(358 - 62 * (n - 1));
    // The ring is 66 high on rows of 62, so it reaches 2 units into the neighbouring rows.
    roundRect(cr, 1, y - 33, w - 2, 66, 14);
    strokeLine(cr, tabColor(n).lighter(0.4).alpha(0.75), 4);
    glow(cr, w - 4, y, 40, hex(0xfff3a0, 0.7));
    // Drawn last, so that the gold edge covers the right end of the ring and part of the glow.
    cairo_rectangle(cr, w - 5, 0, 5, h);
    setColor(cr, pal::goldDark);
    cairo_fill(cr);
}

void drawSidePanel(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rng rng(hashName(e.name));
    stoneBlocks(cr, 0, 0, c.w(), c.h(), 42, 24, rng, pal::stoneDark);
    bool left = e.get("side") == "left";
    // The gold edge goes on the side away from the screen's border: at the right end of a left
    // panel, at x = 0 otherwise. Anything but "left" counts as a right panel.
    cairo_rectangle(cr, left ? c.w() - 5 : 0, 0, 5, c.h());
    setColor(cr, pal::goldDark);
    cairo_fill(cr);
}

void drawPageBg(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    vgrad(cr, 0, h, hex(0x4b3a2c), hex(0x2d2219));
    cairo_paint(cr);
    // Faint wood grain.
    Rng rng(11);
    for (int i = 0; i < 40; ++i) {
        double y = rng.range(0, h);
        cairo_move_to(cr, 0, y);
        // Each line starts and ends at the same height and bends only in between, by control
        // points at most 6 units off.
        cairo_curve_to(cr, w * 0.3, y + rng.range(-6, 6), w * 0.6, y + rng.range(-6, 6), w, y);
        strokeLine(cr, pal::black.alpha(0.12), rng.range(1, 3));
    }
    roundRect(cr, 6, 6, w - 12, h - 12, 16);
    strokeLine(cr, pal::goldDark.alpha(0.5), 3);
}

void drawTitleBar(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    vgrad(cr, 0, h, pal::wood.lighter(0.2), pal::woodDark);
    cairo_rectangle(cr, 0, 0, w, h - 8);
    cairo_fill(cr);
    // The seams are gathered into one path and stroked together after the loop. That way the
    // translucent ink is laid on once.
    for (double x = 0; x < w; x += 100) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, h - 8);
    }
    strokeLine(cr, pal::ink.alpha(0.25), 2);
    cairo_rectangle(cr, 0, h - 10, w, 8);
    vgrad(cr, h - 10, h - 2, pal::gold, pal::goldDark);
    cairo_fill(cr);
    cairo_move_to(cr, 0, h - 1);
    cairo_line_to(cr, w, h - 1);
    strokeLine(cr, pal::ink, 2);
}

void drawBagPage(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    panel(cr, 0, 0, c.w(), c.h(), 20, hex(0x5a4634, 0.9), hex(0x33261b, 0.9), pal::goldDark, 3);
}

void drawHighlight(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    // A frame only: the sign-in and the roulette lay it over the reward on
    // offer, which must keep its colours.
    roundRect(cr, 3, 3, w - 6, h - 6, 12);
    strokeLine(cr, hex(0xffe066), 5);
    // The orange line lies on the outer part of the yellow one: the yellow covers 0.5 to 5.5 units
    // from the edge and the orange 0 to 2.
    roundRect(cr, 1, 1, w - 2, h - 2, 14);
    strokeLine(cr, hex(0xff9a2a, 0.7), 2);
}

void drawStamp(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 3;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColor(cr, pal::red.alpha(0.2));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::red, 3);
    icon(cr, Icon::Check, cx, cy, r * 1.3, pal::green);
}

void drawSpinner(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 5;
    for (int i = 0; i < 10; ++i) {
        // Ten dots, 36 degrees apart, starting at the right and going clockwise. They grow from
        // radius 3 to 5.25 and from opacity 0.15 to 0.915, so the ring reads as a trail with its
        // head at the last dot.
        double a = i * M_PI / 5;
        cairo_arc(cr, cx + r * std::cos(a), cy + r * std::sin(a), 3 + i * 0.25, 0, 2 * M_PI);
        setColor(cr, pal::gold.alpha(0.15 + i * 0.085));
        cairo_fill(cr);
    }
}

void drawMedal(Canvas& c, const Entry& e)
{
    static const uint32_t cols[] = {0xf7c636, 0xc9d2dc, 0xd08a4a};
    int n = int(e.num("n", 1));
    double s = std::min(c.w(), c.h());
    // Only the colour wraps after three; the number written on the medal is n itself. So 4 gives a
    // gold medal with a 4 on it.
    icon(c.cr(), Icon::Medal, c.w() / 2.0, c.h() / 2.0, s * 0.95, hex(cols[(n - 1) % 3]));
    text(c.cr(), std::to_string(n), c.w() / 2.0, c.h() / 2.0 + s * 0.14, s * 0.3, pal::white, pal::ink, 2);
}

void drawShopTab(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    bool on = e.num("on", 0) > 0;
    double w = c.w(), h = c.h();
    Rgb col = on ? pal::orange : hex(0x6b5a4a);
    roundRect(cr, 2, 2, w - 4, h - 4, 14);
    vgrad(cr, 0, h, col.lighter(0.3), col.darker(0.3));
    cairo_fill_preserve(cr);
    strokeLine(cr, on ? pal::gold : pal::ink, on ? 4 : 2.5);
    icon(cr, iconParam(e, "i", Icon::Coin), w / 2, h * 0.42, h * 0.55, pal::gold);
    // The caption depends on i being exactly "Coin", while the icon above also falls back to a
    // coin when i is missing. Entries should therefore give i explicitly so that picture and word
    // agree.
    text(cr, e.get("i") == "Coin" ? "COINS" : "CHESTS", w / 2, h * 0.82, h * 0.2,
         on ? pal::white : pal::stoneLight, pal::ink, 2, w - 10);
}

// A narrow button: an icon above a small caption on a coloured board.
void drawIconButton(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    Rgb col = colorParam(e, "c", pal::blue);
    // The shadow lies behind the board and ends 4 units lower. On a button 60 high the shadow
    // covers 4 to 59 and the board 1 to 55, so the visible part looks like the button's thickness.
    roundRect(cr, 2, 4, w - 4, h - 5, 10);
    setColor(cr, pal::ink.alpha(0.45));
    cairo_fill(cr);
    roundRect(cr, 2, 1, w - 4, h - 6, 10);
    vgrad(cr, 1, h - 5, col.lighter(0.35), col.darker(0.25));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2.5);
    icon(cr, iconParam(e, "i", Icon::Star), w / 2, h * 0.4, std::min(w * 0.85, h * 0.56), pal::gold);
    text(cr, textParam(e, "t"), w / 2, h * 0.78, h * 0.2, pal::white, pal::ink, 2, w - 6);
}

void drawShopCell(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    panel(cr, 0, 0, w, h, 14, hex(0x7a5a3e), hex(0x4a3424), pal::ink, 3);
    glow(cr, w / 2, h * 0.4, w * 0.45, hex(0xffe88a, 0.35));
}

void drawSpeech(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    roundRect(cr, 3, 3, w - 6, h - 6, 22);
    vgrad(cr, 0, h, hex(0xfffaf0), pal::parchment);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::woodDark, 4);
    roundRect(cr, 9, 9, w - 18, h - 18, 16);
    strokeLine(cr, pal::parchmentDark, 1.5);
}

void drawDownArrow(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    cairo_move_to(cr, 3, 3);
    cairo_line_to(cr, w - 3, 3);
    cairo_line_to(cr, w / 2, h - 3);
    cairo_close_path(cr);
    fillStroke(cr, pal::orange, pal::ink, 2);
}

void drawExclaim(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    roundRect(cr, w * 0.25, 2, w * 0.5, h * 0.66, w * 0.2);
    fillStroke(cr, pal::red, pal::white, 2);
    // The dot's size comes from the width and its place from the bottom edge. On a 20 x 50 canvas
    // the bar covers y 2 to 35 and the dot 39.6 to 48.4. The canvas must be clearly higher than
    // wide or the two run into each other.
    cairo_arc(cr, w / 2, h - w * 0.25 - 1, w * 0.22, 0, 2 * M_PI);
    fillStroke(cr, pal::red, pal::white, 2);
}

// The heroes' names as the shipped configuration gives them (field 1 of the
// hero table; the story shows hero 0's name beside the same portrait).
const char* heroNames[] = {"ARIA", "BORIN", "LUNA", "GROM", "KIRA", "STRANGER"};

void drawHeroCard(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    // A blank card is the same frame in greys with a question mark; the normal one leaves its
    // middle empty for a portrait to be laid over it.
    bool blank = e.num("blank", 0) > 0;
    panel(cr, 0, 0, w, h, 16, blank ? hex(0x6b645c) : hex(0x3a5fa8), blank ? hex(0x3d3934) : hex(0x1f2f5c),
          pal::ink, 3);
    roundRect(cr, 10, 10, w - 20, h - 20, 10);
    strokeLine(cr, (blank ? pal::stoneLight : pal::gold).alpha(0.8), 2);
    if (blank) text(cr, "?", w / 2, h / 2, h * 0.4, pal::stoneLight, pal::ink, 3);
}

void drawHeroName(Canvas& c, const Entry& e)
{
    int n = int(e.num("n", 1));
    // The names are in the same order as the colours of heroColor and the titles in drawHeroTitle,
    // so the three tables must be changed together. The colour is lightened to stay readable
    // against the dark outline.
    text(c.cr(), heroNames[(n - 1) % 6], c.w() / 2.0, c.h() / 2.0, c.h() * 0.7, heroColor(n).lighter(0.4),
         pal::ink, 3, c.w() - 8);
}

void drawHeroTitle(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    int n = int(e.num("n", 1));
    int glowStep = int(e.num("glow", 0));
    double w = c.w(), h = c.h();
    if (glowStep > 0) {
        roundRect(cr, 1, 1, w - 2, h - 2, h / 2);
        // A higher step is stronger and wider: step 1 has opacity 0.45 and width 3, step 3 has
        // 0.85 and 5. Step 4 would ask for 1.05, so 3 is the last step that stays within full
        // opacity.
        strokeLine(cr, hex(0xffe066, 0.25 + 0.2 * glowStep), 2 + glowStep);
        return;  // the animation frames are the glowing rim only
    }
    static const char* titles[] = {"FIRE MAGE",   "ICE MAGE",    "MOON SEER",
                                   "EARTH GIANT", "SWORDMASTER", "UNKNOWN"};
    Rgb col = heroColor(n);
    // The radius is half the plate's own height, which makes its ends half circles.
    roundRect(cr, 4, 4, w - 8, h - 8, (h - 8) / 2);
    vgrad(cr, 0, h, col.lighter(0.2), col.darker(0.3));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2);
    text(cr, titles[(n - 1) % 6], w / 2, h / 2, h * 0.45, pal::white, pal::ink, 2, w - 20);
}

void drawBarFrame(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    // The radius is half the height of the inset shape, (h - 2) / 2, so the ends are round. The
    // bar itself, drawn by drawBar, uses the full half height for the same look.
    roundRect(cr, 1, 1, c.w() - 2, c.h() - 2, c.h() / 2.0 - 1);
    setColor(cr, pal::ink.alpha(0.75));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::gold, 2);
}

void drawBar(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    Rgb col = colorParam(e, "c", pal::red);
    roundRect(cr, 0, 0, c.w(), c.h(), c.h() / 2.0);
    vgrad(cr, 0, c.h(), col.lighter(0.5), col.darker(0.2));
    cairo_fill(cr);
    // The sheen: a pale strip over the upper third, set in by 3 units at each side so that it
    // stays inside the round ends.
    roundRect(cr, 3, 1.5, c.w() - 6, c.h() * 0.35, c.h() * 0.2);
    setColor(cr, pal::white.alpha(0.45));
    cairo_fill(cr);
}

// The castle's bar frame: the HP bar (centre y 57) and MP bar (35) sit in it
// when it is at (166, 47).
void drawBarsFrame(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    roundRect(cr, 1, 1, w - 2, h - 2, 12);
    setColor(cr, pal::ink.alpha(0.7));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::gold, 2);
    // Troughs under the bars, in the frame's own coordinates.
    double ox = 166 - w / 2, oy = 47 - h / 2;
    // 85 is the left end of the HP bar and 65 its top on the screen. The trough is 1 unit larger
    // than the 160 x 16 bar on each side. On a 200 x 60 frame it begins at x = 18 and covers y 11
    // to 29, so its middle, 20, agrees with the heart's height.
    roundRect(cr, 85 - ox - 1, c.up(65 - oy) - 1, 162, 18, 9);
    // The same for the MP bar, 148 x 12, with its top at 41. Moving either bar on the screen means
    // changing these numbers and the icon's height below as well.
    roundRect(cr, 84 - ox - 1, c.up(41 - oy) - 1, 150, 14, 7);
    setColor(cr, hex(0x1a120c));
    cairo_fill(cr);
    icon(cr, Icon::Heart, 6, c.up(57 - oy), 12, pal::red);
    icon(cr, Icon::Drop, 6, c.up(35 - oy), 12, pal::blue);
}

void drawArrowhead(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    cairo_move_to(cr, w - 2, 2);
    // The tip points left; the fourth point, at w - 7, cuts a shallow notch into the back.
    cairo_line_to(cr, 3, h / 2);
    cairo_line_to(cr, w - 2, h - 2);
    cairo_line_to(cr, w - 7, h / 2);
    cairo_close_path(cr);
    fillStroke(cr, pal::gold, pal::ink, 2);
}

void drawSpellFrame(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    // The margin of 2 leaves room for the shadow, which is the same circle moved down by 2. The
    // radius follows the width, so the canvas should be square.
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 2;
    cairo_arc(cr, cx, cy + 2, r, 0, 2 * M_PI);
    setColor(cr, pal::ink.alpha(0.5));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    radial(cr, cx, cy - r * 0.3, r * 1.3, pal::stoneLight, pal::stoneDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2.5);
    cairo_arc(cr, cx, cy, r - 7, 0, 2 * M_PI);
    setColor(cr, hex(0x2a2230));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::gold, 2.5);
    for (int i = 0; i < 4; ++i) {
        double a = M_PI / 4 + i * M_PI / 2;
        // The studs sit on the diagonals at r - 3.5, the middle of the 7-unit stone ring between r
        // and the dark well at r - 7.
        cairo_arc(cr, cx + (r - 3.5) * std::cos(a), cy + (r - 3.5) * std::sin(a), 3, 0, 2 * M_PI);
        fillStroke(cr, pal::gold, pal::ink, 1);
    }
}

void drawSpellHighlight(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 4;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    strokeLine(cr, hex(0xffe066), 6);
    // The white line covers r + 1 to r + 3, the outer third of the yellow ring, which covers r - 3
    // to r + 3.
    cairo_arc(cr, cx, cy, r + 2, 0, 2 * M_PI);
    strokeLine(cr, pal::white.alpha(0.6), 2);
}

// Auto-fire switch: a flame slot on the left (the animation sits at (27, 27))
// and the word AUTO; the selected picture is lit.
void drawAutoFire(Canvas& c, const Entry& e)
{
    cairo_t* cr = c.cr();
    bool on = e.num("on", 0) > 0;
    double w = c.w(), h = c.h();
    Rgb col = on ? pal::orange : hex(0x6b5a4a);
    roundRect(cr, 2, 2, w - 4, h - 4, h / 2 - 2);
    vgrad(cr, 0, h, col.lighter(0.35), col.darker(0.3));
    cairo_fill_preserve(cr);
    strokeLine(cr, on ? pal::gold : pal::ink, on ? 3.5 : 2.5);
    // The slot is centred at h / 2, so it meets the animation's centre at (27, 27) only on a
    // picture 54 high.
    cairo_arc(cr, 27, h / 2, 20, 0, 2 * M_PI);
    setColor(cr, pal::ink.alpha(0.6));
    cairo_fill(cr);
    // Only the switched-off picture has an icon in the slot; the lit one leaves it empty for the
    // flame animation.
    if (!on) icon(cr, Icon::Target, 27, h / 2, 30, pal::red);
    text(cr, "AUTO", 27 + (w - 27) / 2, h / 2, h * 0.36, on ? pal::gold.lighter(0.4) : pal::stoneLight,
         pal::ink, 2, w - 56);
}

void drawHeroFrame(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    // Fixed numbers, not fractions of the canvas: the ring covers x 5 to 97 and its centre is 50
    // above the bottom edge. A portrait laid into it depends on this place, so resizing the canvas
    // does not resize the frame.
    double cx = 51, cy = c.up(50), r = 46;
    cairo_arc(cr, cx, cy + 2, r, 0, 2 * M_PI);
    setColor(cr, pal::ink.alpha(0.5));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    // The light centre is 20 units above the middle, so the ring is bright at the top and darker
    // gold below.
    radial(cr, cx, cy - 20, r * 1.3, hex(0xfff2a0), pal::goldDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2.5);
    cairo_arc(cr, cx, cy, r - 7, 0, 2 * M_PI);
    setColor(cr, hex(0x2a2230));
    cairo_fill(cr);
}

void drawAttributeIcon(Canvas& c, const Entry& e)
{
    // The two tables go together, one icon and one ground colour for each n, and wrap after 5. The
    // tile is a square of the shorter side placed at the top left, so a canvas that is not square
    // has empty space at the right or below.
    static const Icon icons[] = {Icon::Sword, Icon::Bow, Icon::Target, Icon::Poison, Icon::Clock};
    static const uint32_t cols[] = {0xe0453a, 0xf38a1f, 0xf7c636, 0x5cc24a, 0x3b82e0};
    int n = int(e.num("n", 1));
    cairo_t* cr = c.cr();
    double s = std::min(c.w(), c.h());
    roundRect(cr, 2, 2, s - 4, s - 4, 10);
    vgrad(cr, 0, s, hex(cols[(n - 1) % 5]).lighter(0.3), hex(cols[(n - 1) % 5]).darker(0.4));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2);
    // The fifth picture, the clock, is tinted blue instead of gold. The test uses n unwrapped, so
    // 10 would show a clock in gold.
    icon(cr, icons[(n - 1) % 5], s / 2, s / 2, s * 0.72, n == 5 ? pal::blue : pal::gold);
}

void drawCastleIcon(Canvas& c, const Entry& e)
{
    // Laid out like drawAttributeIcon, but with stone as the common ground, so only the icon tells
    // the five apart. The third, the orb, is pale blue and the others red.
    static const Icon icons[] = {Icon::Wall, Icon::Tower, Icon::Orb, Icon::Thorns, Icon::Hammer};
    int n = int(e.num("n", 1));
    cairo_t* cr = c.cr();
    double s = std::min(c.w(), c.h());
    roundRect(cr, 2, 2, s - 4, s - 4, 10);
    vgrad(cr, 0, s, pal::stoneLight, pal::stoneDark);
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, 2);
    icon(cr, icons[(n - 1) % 5], s / 2, s / 2, s * 0.74, n == 3 ? hex(0x6fd8ff) : pal::red);
}

void drawTowerIcon(Canvas& c, const Entry& e)
{
    int n = int(e.num("n", 1));
    cairo_t* cr = c.cr();
    double s = std::min(c.w(), c.h());
    // The level within the tower's kind, 0 to 4, for both halves of the list. For example n = 9 is
    // a crossbow of tier 3: it gets the gold outline, 3 wide, and four stars.
    int tier = (n - 1) % 5;
    // Rows 0 to 4 are the orb towers, rows 5 to 9 the crossbows.
    Rgb bg = n <= 5 ? hex(0x2a3a6a) : hex(0x6a4a2a);
    roundRect(cr, 2, 2, s - 4, s - 4, 10);
    vgrad(cr, 0, s, bg.lighter(0.3), bg.darker(0.3));
    cairo_fill_preserve(cr);
    strokeLine(cr, tier >= 3 ? pal::gold : pal::ink, 2 + (tier >= 3 ? 1 : 0));
    if (n <= 5)
        icon(cr, Icon::Orb, s / 2, s / 2, s * 0.8, hex(0x6fd8ff).darker(tier * 0.08));
    else
        icon(cr, Icon::Bow, s / 2, s / 2, s * 0.72);
    for (int i = 0; i <= tier; ++i) {
        // One star more than the tier, so even the lowest shows one. They start at x = 9 and are
        // 11 apart: a tier 3 tower has them at 9, 20, 31 and 42.
        starPath(cr, 9 + i * 11, s - 9, 5, 2, 5);
        fillStroke(cr, pal::gold, pal::ink, 0.8);
    }
}

void drawCoinPile(Canvas& c, const Entry& e)
{
    int n = int(e.num("n", 1));
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    Rng rng(hashName(e.name));
    // Three more coins for each larger pack: 5 for the first, 17 for the fifth, 20 for the sixth.
    int coins = 2 + n * 3;
    // The shop shows the pile between the pack's name and its price, so the
    // chest stays within the picture's height.
    if (n >= 5) icon(cr, Icon::ChestOpen, w / 2, h * 0.5, std::min(w * 0.75, h * 0.95));
    for (int i = 0; i < coins; ++i) {
        int row = 0, k = i;
        // Finds the row and place of coin i in a pile whose rows hold 6, 5, 4, 3 and 2 coins. For
        // i = 13 it takes off 6 and then 5, which leaves place 2 in row 2. The five rows hold 20
        // coins, the pile of n = 6; with a larger n the rest go on to the right in the top row.
        while (k >= 6 - row && row < 4) {
            k -= 6 - row;
            ++row;
        }
        // Centres the row, which holds 6 - row coins 13 apart. Place 2 in row 2 gives (2 - 1.5) *
        // 13 = 6.5 right of the middle. The random shift of up to 2 units keeps the pile from
        // looking too regular.
        double x = w / 2 + (k - (5 - row) / 2.0) * 13 + rng.range(-2, 2);
        double y = h - 14 - row * 9 + rng.range(-1, 1);
        icon(cr, Icon::Coin, x, y, 20);
    }
    if (n >= 3) icon(cr, Icon::Crystal, w * 0.8, h * 0.3, 22, pal::purple.lighter(0.2));
}

void drawWheelDisc(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double cx = c.w() / 2.0, cy = c.h() / 2.0, r = c.w() / 2.0 - 4;
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    setColor(cr, pal::ink);
    cairo_fill(cr);
    for (int i = 0; i < 8; ++i) {
        // Starting at the centre makes the arc a wedge: cairo joins this point to the start of the
        // arc, and closing the path leads back to it.
        cairo_move_to(cr, cx, cy);
        // Eight sectors of 45 degrees. Sector 0 goes from -112.5 to -67.5 degrees, so its middle,
        // not an edge, is at the top, and the others follow clockwise. Anything laid on the wheel
        // for sector i has to be turned by i * 45 degrees.
        cairo_arc(cr, cx, cy, r - 6, -M_PI / 2 - M_PI / 8 + i * M_PI / 4,
                  -M_PI / 2 + M_PI / 8 + i * M_PI / 4);
        cairo_close_path(cr);
        Rgb col = i % 2 ? hex(0xe0453a) : hex(0xf7c636);
        radial(cr, cx, cy, r, col.lighter(0.3), col.darker(0.15));
        cairo_fill(cr);
    }
    for (int i = 0; i < 16; ++i) {
        double a = i * M_PI / 8;
        // Sixteen lamps in the middle of the 6-unit dark rim, 22.5 degrees apart. Every odd one
        // falls on the line between two sectors.
        cairo_arc(cr, cx + (r - 3) * std::cos(a), cy + (r - 3) * std::sin(a), 2.5, 0, 2 * M_PI);
        setColor(cr, pal::white);
        cairo_fill(cr);
    }
    cairo_arc(cr, cx, cy, r * 0.32, 0, 2 * M_PI);
    fillStroke(cr, pal::gold, pal::ink, 3);
}

void drawSplash(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    // The flame and the two lines of text are placed by fractions of the height, so they keep
    // their order from top to bottom on a canvas of another size.
    icon(cr, Icon::Flame, w / 2, h * 0.34, h * 0.5);
    text(cr, "KEEPFIRE", w / 2, h * 0.72, h * 0.22, pal::orange, pal::ink, 3, w - 20);
    text(cr, "GAMES", w / 2, h * 0.9, h * 0.1, pal::stoneDark, pal::white, 1, w - 20, Font::Sans);
}

void drawLogo(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    // Scaling by half the width and half the height turns a circle of radius 1 into an ellipse
    // that just fills the canvas. The state has to be restored before the icons and text, or they
    // would be stretched and moved too.
    cairo_scale(cr, w / 2, h / 2);
    glow(cr, 0, 0, 1, hex(0xffe88a, 0.45));
    cairo_restore(cr);
    icon(cr, Icon::Shield, w / 2, h * 0.45, h * 0.9, pal::blue);
    icon(cr, Icon::Flame, w / 2, h * 0.42, h * 0.45);
    // The name is drawn after the shield and flame and lies across them; its heavy outline of 5
    // keeps the letters apart from the picture behind.
    text(cr, "KEEPFIRE", w / 2, h * 0.6, h * 0.33, pal::gold, pal::ink, 5, w - 10);
    text(cr, "CASTLE DEFENCE", w / 2, h * 0.86, h * 0.12, pal::white, pal::ink, 3, w * 0.7);
}

// The desktop program's icon (the window manager's and the menus'): the
// shield and flame of the title on a rounded dark-blue tile.
void drawAppIcon(Canvas& c, const Entry&)
{
    cairo_t* cr = c.cr();
    double w = c.w(), h = c.h();
    // The tile, its corners and its outline are fractions of the canvas, with no fixed distances,
    // so the icon keeps its look at different sizes. The margin of 0.04 is more than half the
    // outline's width of 0.02.
    panel(cr, w * 0.04, h * 0.04, w * 0.92, h * 0.92, w * 0.2, hex(0x2b4f8f), hex(0x15284a), pal::ink,
          w * 0.02);
    glow(cr, w / 2, h * 0.5, w * 0.42, hex(0xffe88a, 0.35));
    icon(cr, Icon::Shield, w / 2, h * 0.52, h * 0.78, pal::blue);
    icon(cr, Icon::Flame, w / 2, h * 0.48, h * 0.42);
}

}  // namespace

// The functions above are local to this source and are reached through these keys, so a new
// picture needs a line here as well as its function. Renaming a key breaks the entries that ask
// for it. recipes() calls this first, so a later group that uses the same key replaces the
// function set here.
void addUiRecipes(RecipeTable& t)
{
    t["button"] = drawButton;
    t["roundIcon"] = drawRoundIcon;
    t["icon"] = drawIcon;
    t["plate"] = drawPlate;
    t["banner"] = drawBanner;
    t["frame9"] = drawFrame9;
    t["strip9"] = drawStrip9;
    t["strip"] = drawStrip;
    t["disc"] = drawDisc;
    t["separator"] = drawSeparator;
    t["ribbon"] = drawRibbon;
    t["bookmark"] = drawBookmark;
    t["itemFrame"] = drawItemFrame;
    t["scrollFrame"] = drawScrollFrame;
    t["slot"] = drawSlot;
    t["selectFrame"] = drawSelectFrame;
    t["lockCover"] = drawLockCover;
    t["redDot"] = drawRedDot;
    t["pageArrow"] = drawPageArrow;
    t["tabBase"] = drawTabBase;
    t["tabLabel"] = drawTabLabel;
    t["sideTab"] = drawSideTab;
    t["sidePanel"] = drawSidePanel;
    t["pageBg"] = drawPageBg;
    t["titleBar"] = drawTitleBar;
    t["bagPage"] = drawBagPage;
    t["highlight"] = drawHighlight;
    t["stamp"] = drawStamp;
    t["spinner"] = drawSpinner;
    t["medal"] = drawMedal;
    t["shopTab"] = drawShopTab;
    t["shopCell"] = drawShopCell;
    t["iconButton"] = drawIconButton;
    t["speech"] = drawSpeech;
    t["downArrow"] = drawDownArrow;
    t["exclaim"] = drawExclaim;
    t["heroCard"] = drawHeroCard;
    t["heroName"] = drawHeroName;
    t["heroTitle"] = drawHeroTitle;
    t["barFrame"] = drawBarFrame;
    t["bar"] = drawBar;
    t["barsFrame"] = drawBarsFrame;
    t["arrowhead"] = drawArrowhead;
    t["spellFrame"] = drawSpellFrame;
    t["spellHighlight"] = drawSpellHighlight;
    t["autoFire"] = drawAutoFire;
    t["heroFrame"] = drawHeroFrame;
    t["attributeIcon"] = drawAttributeIcon;
    t["castleIcon"] = drawCastleIcon;
    t["towerIcon"] = drawTowerIcon;
    t["coinPile"] = drawCoinPile;
    t["wheelDisc"] = drawWheelDisc;
    t["splash"] = drawSplash;
    t["logo"] = drawLogo;
    t["appIcon"] = drawAppIcon;
}

}  // namespace assetgen
