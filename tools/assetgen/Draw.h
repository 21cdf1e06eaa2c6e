#pragma once
// Drawing kit of the asset generator: a cairo canvas with the game's palette,
// shapes, outlined text and a set of small icons shared by many pictures.
// Coordinates are cairo's (origin top left, y down) unless a helper says
// otherwise; `up(y)` converts the game's bottom-left coordinates.
#include <cairo.h>

#include <cstdint>
#include <string>

namespace assetgen {

struct Rgb {
    double r = 0, g = 0, b = 0, a = 1;
    Rgb() = default;
    constexpr Rgb(double r_, double g_, double b_, double a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    Rgb alpha(double a2) const { return {r, g, b, a2}; }
    Rgb lighter(double t) const { return {r + (1 - r) * t, g + (1 - g) * t, b + (1 - b) * t, a}; }
    Rgb darker(double t) const { return {r * (1 - t), g * (1 - t), b * (1 - t), a}; }
    Rgb grey() const
    {
        double l = 0.3 * r + 0.59 * g + 0.11 * b;
        return {l, l, l, a};
    }
};
Rgb hex(uint32_t rgb, double a = 1);
// Parses "rrggbb"; black on a malformed value.
Rgb parseHex(const std::string& s);

// The palette: one bright fantasy set used everywhere.
namespace pal {
extern const Rgb ink, parchment, parchmentDark, stone, stoneDark, stoneLight, wood, woodDark, gold, goldDark,
    red, redDark, green, greenDark, blue, blueDark, purple, orange, sky, skyDeep, grass, grassDark, ice, fire,
    white, black;
}

// Deterministic random numbers (xorshift), seeded per picture.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    double uniform() { return double(next() >> 11) / double(1ull << 53); }
    double range(double a, double b) { return a + (b - a) * uniform(); }

private:
    uint64_t s_;
};
uint64_t hashName(const std::string& s);

class Canvas {
public:
    Canvas(int w, int h);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int w() const { return w_; }
    int h() const { return h_; }
    double up(double y) const { return h_ - y; }

private:
    int w_, h_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

void setColor(cairo_t* cr, const Rgb& c);
// Strokes and clears the current path in one colour and width.
void strokeLine(cairo_t* cr, const Rgb& c, double width);
// A line with a dark edge: the wide outer stroke first, then the inner one on
// the same path (handles, shafts, outlined strokes).
void strokeOutlined(cairo_t* cr, const Rgb& outer, double outerWidth, const Rgb& inner, double innerWidth);
void roundRect(cairo_t* cr, double x, double y, double w, double h, double r);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
void starPath(cairo_t* cr, double cx, double cy, double r1, double r2, int points, double rot = 0);
// Vertical linear gradient as the source.
void vgrad(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom);
void radial(cairo_t* cr, double cx, double cy, double r, const Rgb& inner, const Rgb& outer);
// Fills the current path with `fill`, then strokes it with `line` of width lw
// (no stroke for lw <= 0). The path is consumed.
void fillStroke(cairo_t* cr, const Rgb& fill, const Rgb& line, double lw);
// A soft glow: a radial fade from `c` to transparent.
void glow(cairo_t* cr, double cx, double cy, double r, const Rgb& c);

enum class Font { Comic, Sans, Serif };
// Outlined text centred on (cx, cy); it is shrunk to fit maxWidth when given.
void text(cairo_t* cr, const std::string& s, double cx, double cy, double size, const Rgb& fill,
          const Rgb& outline, double outlineWidth = 3, double maxWidth = 0, Font font = Font::Comic);
// Text width at a size (for layout).
double textWidth(cairo_t* cr, const std::string& s, double size, Font font = Font::Comic);

// A framed panel: rounded body with gradient, bevel and dark outline.
void panel(cairo_t* cr, double x, double y, double w, double h, double r, const Rgb& top, const Rgb& bottom,
           const Rgb& line, double lw = 3);
// A glossy pill button with a label (the picture's whole area).
void button(Canvas& c, const Rgb& color, const std::string& label, double textSize = 0);
// A round icon button background (disc with rim).
void roundButton(Canvas& c, const Rgb& color);
// Stone-block texture over a rectangle.
void stoneBlocks(cairo_t* cr, double x, double y, double w, double h, double bw, double bh, Rng& rng,
                 const Rgb& base);

// Icons, drawn centred on (cx, cy) inside a box of size s.
enum class Icon {
    Coin, Crystal, Chest, ChestOpen, Heart, Sword, Shield, Bolt, Flame, Snowflake, Lock, ArrowUp, ArrowRight,
    ArrowLeft, Hand, Skull, Hammer, Play, Home, Trophy, Info, Note, NoteOff, Wheel, Potion, Scroll, Star, Plus,
    Minus, Cross, Check, Bow, Orb, Tower, Wall, Thorns, Wrench, Gift, Bag, Clock, Target, Boot, Drop, Poison,
    Moon, Quake, Blade, Eye, Pause, Gear, Card, Medal, Crown, Exclaim
};
void icon(cairo_t* cr, Icon which, double cx, double cy, double s, const Rgb& tint = pal::gold);

}  // namespace assetgen
