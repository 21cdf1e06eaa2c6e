#include "ArmatureGen.h"

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "Draw.h"

namespace assetgen {
namespace {

using nlohmann::json;

// A monster kind's look. All monsters face left (the way they walk).
struct Look {
    double height;  // points at scale 1 (the battle shows them at 0.75)
    double width;   // body width as a share of the height
    Rgb skin, cloth, accent;
    enum Body { Humanoid, Bomb, Chest } body = Humanoid;
    enum Head { Goblin, Orc, Skull, Imp, Ghoul, Fuse, Yeti, Treasure, Lid, Dwarf } head = Goblin;
    enum Weapon { Club, Axe, Sword, Claw, None, IceClub, Sack, Hammer } weapon = Club;
};

Look lookFor(int kind, bool worker)
{
    if (worker)
        return {70,          0.5,         hex(0xffd9b0), hex(0x3b82e0), hex(0xf7c636), Look::Humanoid,
                Look::Dwarf, Look::Hammer};
    switch (kind) {
        case 1:
            return {104,           0.44,           hex(0x7ccf4a), hex(0x8a5a2a),
                    hex(0xc9a060), Look::Humanoid, Look::Goblin,  Look::Club};
        case 2:
            return {136,           0.56,           hex(0x5f8a3a), hex(0x8f1f1a),
                    hex(0xb9c2cc), Look::Humanoid, Look::Orc,     Look::Axe};
        case 3:
            return {124,           0.36,           hex(0xf1ecdc), hex(0x4a4a5a),
                    hex(0xc9d2dc), Look::Humanoid, Look::Skull,   Look::Sword};
        case 4:
            return {118,           0.44,           hex(0xe0502a), hex(0x5a1a1a),
                    hex(0xffb020), Look::Humanoid, Look::Imp,     Look::Claw};
        case 5:
            return {126,           0.42,           hex(0x9a7ac8), hex(0x3d2a5a),
                    hex(0x8fff6a), Look::Humanoid, Look::Ghoul,   Look::Claw};
        case 6:
            return {96,         0.62,       hex(0x3a3a44), hex(0x3a3a44), hex(0xff5a2a),
                    Look::Bomb, Look::Fuse, Look::None};
        case 7:
            return {134,           0.58,           hex(0xe8f4ff), hex(0x9fd0ff),
                    hex(0x3b82e0), Look::Humanoid, Look::Yeti,    Look::IceClub};
        case 8:
            return {106,           0.46,           hex(0xd8c040),  hex(0x7a4a8a),
                    hex(0xf7c636), Look::Humanoid, Look::Treasure, Look::Sack};
        default:
            return {100,           0.66,        hex(0xa2652e), hex(0xa2652e),
                    hex(0xf7c636), Look::Chest, Look::Lid,     Look::None};
    }
}

struct Part {
    std::string name;
    int w, h;
    std::function<void(cairo_t*, double, double)> draw;  // draws into w x h
};

double lwFor(double H)
{
    return std::max(1.5, H * 0.022);
}

// The skeleton's sword rises this far (radians) from the level, forwards.
constexpr double kSwordRise = 0.7;
// Clubs and axes are held by the end of the haft and point forwards this far
// (radians) below the level from the hanging hand: carried low ahead of the
// body while walking, they come down ahead of it in the overhead swing.
constexpr double kHaftDrop = 0.8;
// ... and the arm is carried turned this far (radians) forwards.
constexpr double kCarry = 0.3;

// Draw order of the head and of the front arm; between the wind-up and the
// blow the front arm is drawn at kBehindHeadZ, over the body (3) and under
// the head.
constexpr int kHeadZ = 5, kArmFZ = 6, kBehindHeadZ = 4;

bool hafted(const Look& L)
{
    return L.weapon == Look::Club || L.weapon == Look::IceClub || L.weapon == Look::Axe;
}

// The room the front arm's picture keeps around the arm for the weapon:
// `reach` ahead of the arm (to the left), `above` and `below` the shoulder.
struct WeaponRoom {
    double reach, above, below;
};

WeaponRoom weaponRoom(const Look& L, double armLen)
{
    if (L.weapon == Look::Sword) return {armLen * 0.5, armLen * 1.3, armLen};
    if (hafted(L)) return {armLen * 1.0, armLen * 0.3, armLen * 2.0};
    if (L.weapon == Look::Hammer) return {0, armLen * 1.3, armLen};
    return {0, armLen * 0.2, armLen * 1.3};  // claws or a bare hand
}

void drawBody(cairo_t* cr, const Look& L, double w, double h)
{
    double lw = lwFor(L.height);
    if (L.body == Look::Bomb) {
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - lw, 0, 2 * M_PI);
        radial(cr, w * 0.38, h * 0.35, w * 0.6, hex(0x7a7a88), hex(0x1a1a22));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
        ellipse(cr, w * 0.36, h * 0.3, w * 0.12, h * 0.07);
        setColor(cr, pal::white.alpha(0.5));
        cairo_fill(cr);
        return;
    }
    if (L.body == Look::Chest) {
        icon(cr, Icon::Chest, w / 2, h / 2 - h * 0.05, std::min(w * 1.05, h * 1.5));
        return;
    }
    // A rounded torso with a belt.
    roundRect(cr, lw, lw, w - 2 * lw, h - 2 * lw, w * 0.35);
    vgrad(cr, 0, h, L.cloth.lighter(0.25), L.cloth.darker(0.3));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, lw);
    if (L.head == Look::Skull) {
        for (int i = 0; i < 4; ++i) {
            cairo_move_to(cr, w * 0.25, h * (0.2 + i * 0.16));
            cairo_line_to(cr, w * 0.75, h * (0.2 + i * 0.16));
        }
        strokeLine(cr, L.skin, lw * 1.6);
    } else if (L.head == Look::Yeti) {
        for (int i = 0; i < 9; ++i) {
            double x = w * (0.2 + (i % 3) * 0.3), y = h * (0.2 + (i / 3) * 0.28);
            cairo_move_to(cr, x - 4, y);
            cairo_line_to(cr, x, y + 7);
            cairo_line_to(cr, x + 4, y);
        }
        strokeLine(cr, L.accent.alpha(0.6), lw * 0.7);
    }
    cairo_rectangle(cr, lw, h * 0.72, w - 2 * lw, h * 0.1);
    fillStroke(cr, pal::woodDark, pal::ink, lw * 0.6);
    roundRect(cr, w / 2 - h * 0.07, h * 0.7, h * 0.14, h * 0.14, 2);
    fillStroke(cr, L.accent, pal::ink, lw * 0.5);
}

void drawHead(cairo_t* cr, const Look& L, double w, double h)
{
    double lw = lwFor(L.height);
    double cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - lw * 2;
    auto eyes = [&](const Rgb& col, double size, double dy) {
        for (double d : {-1.0, 0.3}) {
            ellipse(cr, cx + d * r * 0.45 - r * 0.1, cy + dy, r * size, r * size * 1.2);
            setColor(cr, col);
            cairo_fill(cr);
            cairo_arc(cr, cx + d * r * 0.45 - r * 0.16, cy + dy, r * size * 0.45, 0, 2 * M_PI);
            setColor(cr, pal::ink);
            cairo_fill(cr);
        }
    };
    switch (L.head) {
        case Look::Fuse:
            roundRect(cr, cx - r * 0.35, cy + r * 0.2, r * 0.7, r * 0.8, 3);
            fillStroke(cr, hex(0x6a6a78), pal::ink, lw);
            cairo_move_to(cr, cx, cy + r * 0.2);
            cairo_curve_to(cr, cx + r * 0.5, cy - r * 0.2, cx - r * 0.2, cy - r * 0.5, cx + r * 0.3,
                           cy - r * 0.8);
            strokeLine(cr, pal::woodDark, lw * 1.4);
            glow(cr, cx + r * 0.3, cy - r * 0.8, r * 0.4, hex(0xffd33a));
            starPath(cr, cx + r * 0.3, cy - r * 0.8, r * 0.25, r * 0.1, 6);
            setColor(cr, pal::white);
            cairo_fill(cr);
            return;
        case Look::Lid: {
            // The mimic's lid with teeth and a tongue.
            double top = cy - r * 0.6;
            cairo_move_to(cr, cx - r, cy + r * 0.4);
            cairo_curve_to(cr, cx - r, top - r * 0.3, cx + r, top - r * 0.3, cx + r, cy + r * 0.4);
            cairo_close_path(cr);
            vgrad(cr, top, cy + r * 0.4, pal::wood.lighter(0.25), pal::woodDark);
            cairo_fill_preserve(cr);
            strokeLine(cr, pal::ink, lw);
            for (int i = 0; i < 6; ++i) {
                double x = cx - r * 0.85 + i * r * 0.34;
                cairo_move_to(cr, x, cy + r * 0.4);
                cairo_line_to(cr, x + r * 0.17, cy + r * 0.8);
                cairo_line_to(cr, x + r * 0.34, cy + r * 0.4);
            }
            fillStroke(cr, pal::white, pal::ink, lw * 0.5);
            eyes(hex(0xffee55), 0.16, cy * 0 - r * 0.1);
            cairo_rectangle(cr, cx - r * 0.8, cy + r * 0.25, r * 1.6, r * 0.12);
            fillStroke(cr, pal::gold, pal::ink, lw * 0.4);
            return;
        }
        default:
            break;
    }
    // Ears, horns and hair drawn behind the face.
    if (L.head == Look::Goblin || L.head == Look::Treasure || L.head == Look::Orc) {
        for (double d : {-1.0, 1.0}) {
            cairo_move_to(cr, cx + d * r * 0.7, cy - r * 0.1);
            cairo_line_to(cr, cx + d * r * (L.head == Look::Orc ? 1.05 : 1.25), cy - r * 0.45);
            cairo_line_to(cr, cx + d * r * 0.75, cy + r * 0.25);
            cairo_close_path(cr);
            fillStroke(cr, L.skin, pal::ink, lw);
        }
    }
    if (L.head == Look::Imp || L.head == Look::Yeti) {
        for (double d : {-1.0, 1.0}) {
            cairo_move_to(cr, cx + d * r * 0.35, cy - r * 0.6);
            cairo_curve_to(cr, cx + d * r * 0.6, cy - r * 1.1, cx + d * r * 0.9, cy - r * 1.0,
                           cx + d * r * 1.0, cy - r * 0.95);
            cairo_line_to(cr, cx + d * r * 0.7, cy - r * 0.45);
            cairo_close_path(cr);
            fillStroke(cr, L.head == Look::Imp ? hex(0x3a2020) : L.accent, pal::ink, lw);
        }
    }
    double rx = r * (L.head == Look::Orc || L.head == Look::Yeti ? 0.85 : 0.75), ry = r * 0.8;
    if (L.head == Look::Skull) ry = r * 0.85;
    ellipse(cr, cx, cy, rx, ry);
    radial(cr, cx - r * 0.3, cy - r * 0.3, r * 1.4, L.skin.lighter(0.3), L.skin.darker(0.25));
    cairo_fill_preserve(cr);
    strokeLine(cr, pal::ink, lw);
    switch (L.head) {
        case Look::Skull:
            for (double d : {-1.0, 0.3}) {
                ellipse(cr, cx + d * r * 0.42 - r * 0.1, cy - r * 0.05, r * 0.2, r * 0.24);
                setColor(cr, pal::ink);
                cairo_fill(cr);
                cairo_arc(cr, cx + d * r * 0.42 - r * 0.1, cy - r * 0.05, r * 0.07, 0, 2 * M_PI);
                setColor(cr, hex(0xff4a3a));
                cairo_fill(cr);
            }
            for (int i = -2; i <= 2; ++i) {
                cairo_move_to(cr, cx + i * r * 0.12 - r * 0.1, cy + r * 0.45);
                cairo_line_to(cr, cx + i * r * 0.12 - r * 0.1, cy + r * 0.7);
            }
            strokeLine(cr, pal::ink, lw * 0.7);
            break;
        case Look::Ghoul:
            eyes(L.accent, 0.16, -r * 0.05);
            cairo_move_to(cr, cx - r * 0.5, cy + r * 0.45);
            for (int i = 0; i < 5; ++i)
                cairo_line_to(cr, cx - r * 0.5 + (i + 0.5) * r * 0.2, cy + r * (i % 2 ? 0.45 : 0.62));
            strokeLine(cr, pal::ink, lw);
            break;
        case Look::Imp:
            eyes(hex(0xffee55), 0.15, -r * 0.1);
            cairo_arc(cr, cx - r * 0.15, cy + r * 0.35, r * 0.25, 0.2, M_PI - 0.2);
            strokeLine(cr, pal::ink, lw);
            icon(cr, Icon::Flame, cx + r * 0.1, cy - r * 0.9, r * 0.9);
            break;
        case Look::Yeti:
            eyes(hex(0x3b82e0), 0.13, -r * 0.05);
            ellipse(cr, cx - r * 0.15, cy + r * 0.4, r * 0.35, r * 0.18);
            setColor(cr, hex(0x2a4a7a));
            cairo_fill(cr);
            break;
        case Look::Orc:
            eyes(hex(0xff3a2a), 0.12, -r * 0.15);
            for (double d : {-1.0, 0.5}) {
                cairo_move_to(cr, cx + d * r * 0.35 - r * 0.1, cy + r * 0.45);
                cairo_line_to(cr, cx + d * r * 0.35 - r * 0.05, cy + r * 0.15);
                cairo_line_to(cr, cx + d * r * 0.35 + r * 0.02, cy + r * 0.45);
                fillStroke(cr, pal::white, pal::ink, lw * 0.6);
            }
            cairo_rectangle(cr, cx - r * 0.6, cy - r * 0.35, r * 1.1, r * 0.1);
            setColor(cr, pal::ink.alpha(0.6));
            cairo_fill(cr);
            break;
        case Look::Dwarf:
            eyes(pal::white, 0.14, -r * 0.1);
            cairo_move_to(cr, cx - r * 0.7, cy + r * 0.1);
            cairo_curve_to(cr, cx - r * 0.6, cy + r * 1.2, cx + r * 0.5, cy + r * 1.2, cx + r * 0.6,
                           cy + r * 0.1);
            fillStroke(cr, hex(0xd08a4a), pal::ink, lw);
            cairo_arc(cr, cx, cy - r * 0.2, r * 0.8, M_PI, 2 * M_PI);
            cairo_close_path(cr);
            fillStroke(cr, pal::gold, pal::ink, lw);
            break;
        case Look::Treasure:
            eyes(pal::white, 0.16, -r * 0.05);
            cairo_arc(cr, cx - r * 0.1, cy + r * 0.35, r * 0.22, 0.2, M_PI - 0.2);
            strokeLine(cr, pal::ink, lw);
            icon(cr, Icon::Crown, cx, cy - r * 0.75, r * 0.9);
            break;
        default:  // goblin
            eyes(pal::white, 0.17, -r * 0.05);
            cairo_arc(cr, cx - r * 0.1, cy + r * 0.38, r * 0.28, 0.1, M_PI - 0.1);
            strokeLine(cr, pal::ink, lw);
            ellipse(cr, cx - r * 0.45, cy + r * 0.15, r * 0.18, r * 0.12);
            setColor(cr, L.skin.darker(0.2));
            cairo_fill(cr);
            break;
    }
}

// A limb hanging from its top (the joint is at the top centre). A leg's foot
// is sized after `footOf` (its length below the hip), so a leg that reaches
// up into the body keeps the foot of its visible length.
void drawLimb(cairo_t* cr, const Look& L, double w, double h, bool leg, bool front, double footOf = 0)
{
    double lw = lwFor(L.height);
    double f = footOf > 0 ? footOf : h;
    Rgb col = leg ? (L.body == Look::Humanoid ? L.cloth.darker(0.25) : L.skin.darker(0.2)) : L.skin;
    if (!front) col = col.darker(0.18);
    roundRect(cr, w / 2 - w * 0.3, lw, w * 0.6, h - lw * 2 - (leg ? f * 0.12 : 0), w * 0.3);
    fillStroke(cr, col, pal::ink, lw);
    if (leg) {
        roundRect(cr, w * 0.02, h - f * 0.24, w * 0.85, f * 0.22, f * 0.08);
        fillStroke(cr, pal::woodDark, pal::ink, lw);
    } else {
        cairo_arc(cr, w / 2, h - w * 0.32, w * 0.3, 0, 2 * M_PI);
        fillStroke(cr, L.skin.lighter(0.1), pal::ink, lw);
    }
}

// A club, an ice club or an axe in the hand at (hx, hy), drawn along the
// haft: x runs out from the hand, y < 0 is the side the blade faces.
void drawHafted(cairo_t* cr, const Look& L, double hx, double hy, double aw, double armLen)
{
    double lw = lwFor(L.height);
    cairo_save(cr);
    cairo_translate(cr, hx, hy);
    cairo_rotate(cr, M_PI - kHaftDrop);
    if (L.weapon == Look::Axe) {
        cairo_move_to(cr, -armLen * 0.1, 0);
        cairo_line_to(cr, armLen * 1.1, 0);
        strokeOutlined(cr, pal::ink, aw * 0.45, pal::wood, aw * 0.25);
        double bx = armLen * 0.95;
        cairo_move_to(cr, bx + armLen * 0.15, 0);
        cairo_curve_to(cr, bx + armLen * 0.35, -armLen * 0.5, bx - armLen * 0.25, -armLen * 0.55,
                       bx - armLen * 0.12, 0);
        cairo_close_path(cr);
        vgrad(cr, -armLen * 0.55, 0, hex(0xe3e7ee), hex(0x7c8796));
        cairo_fill_preserve(cr);
        strokeLine(cr, pal::ink, lw);
    } else {
        Rgb col = L.weapon == Look::Club ? pal::wood : hex(0x9fdcf5);
        cairo_move_to(cr, -armLen * 0.08, 0);
        cairo_line_to(cr, armLen * 0.75, 0);
        strokeLine(cr, pal::ink, aw * 0.55);
        ellipse(cr, armLen * 0.85, 0, armLen * 0.35, aw * 0.6);
        fillStroke(cr, col, pal::ink, lw);
    }
    cairo_restore(cr);
}

// The front arm with its weapon.
void drawWeaponArm(cairo_t* cr, const Look& L, double w, double armLen)
{
    double lw = lwFor(L.height);
    double ax = w * 0.7;  // the arm runs down the right part; the weapon reaches left
    cairo_save(cr);
    cairo_translate(cr, ax - w / 2 * 0.4, 0);
    double aw = armLen * 0.42;
    roundRect(cr, -aw / 2, lw, aw, armLen - lw * 2, aw / 2);
    fillStroke(cr, L.skin, pal::ink, lw);
    cairo_restore(cr);
    double hx = ax - w * 0.2, hy = armLen - aw * 0.5;
    switch (L.weapon) {
        case Look::Club:
        case Look::IceClub:
        case Look::Axe:
            drawHafted(cr, L, hx, hy, aw, armLen);
            break;
        case Look::Sword: {
            // Held forward, the blade rising at kSwordRise from the level: it
            // passes in front of the body and stops short of the face.
            const double ux = -std::cos(kSwordRise), uy = -std::sin(kSwordRise);  // along the blade
            const double len = armLen * 1.1;
            cairo_move_to(cr, hx, hy);
            cairo_line_to(cr, hx + ux * len, hy + uy * len);
            strokeOutlined(cr, pal::ink, aw * 0.5, hex(0xdfe6ee), aw * 0.3);
            const double gx = hx + ux * armLen * 0.12,
                         gy = hy + uy * armLen * 0.12;  // the guard, across the blade
            cairo_move_to(cr, gx + uy * aw * 0.7, gy - ux * aw * 0.7);
            cairo_line_to(cr, gx - uy * aw * 0.7, gy + ux * aw * 0.7);
            strokeOutlined(cr, pal::ink, aw * 0.35, pal::gold, aw * 0.18);
            break;
        }
        case Look::Claw:
            for (int i = -1; i <= 1; ++i) {
                cairo_move_to(cr, hx + i * aw * 0.25, hy + aw * 0.3);
                cairo_line_to(cr, hx + i * aw * 0.35 - aw * 0.5, hy + aw * 0.9);
            }
            strokeOutlined(cr, pal::ink, lw * 1.8, L.accent, lw * 0.9);
            break;
        case Look::Hammer:
            cairo_move_to(cr, hx, hy);
            cairo_line_to(cr, hx - armLen * 0.2, hy - armLen * 0.8);
            strokeOutlined(cr, pal::ink, aw * 0.45, pal::wood, aw * 0.25);
            roundRect(cr, hx - armLen * 0.2 - aw * 0.9, hy - armLen * 0.8 - aw * 0.5, aw * 1.8, aw, aw * 0.2);
            fillStroke(cr, hex(0xb9c2cc), pal::ink, lw);
            break;
        default:
            break;
    }
}

void drawSack(cairo_t* cr, const Look& L, double w, double h)
{
    drawLimb(cr, L, w * 0.4, h * 0.55, false, false);
    icon(cr, Icon::Bag, w * 0.55, h * 0.68, std::min(w, h) * 0.62);
    icon(cr, Icon::Coin, w * 0.5, h * 0.42, std::min(w, h) * 0.2);
}

json pose(double x, double y, double rot = 0, double sx = 1, double sy = 1)
{
    json j = json::object();
    if (x != 0) j["x"] = std::round(x * 100) / 100;
    if (y != 0) j["y"] = std::round(y * 100) / 100;
    if (rot != 0) j["kX"] = j["kY"] = std::round(rot * 1000) / 1000;
    if (sx != 1) j["cX"] = sx;
    if (sy != 1) j["cY"] = sy;
    return j;
}

json key(int fi, double x, double y, double rot, double sx = 1, double sy = 1, int alpha = 255, int g = 255)
{
    json j = pose(x, y, rot, sx, sy);
    j["fi"] = fi;
    if (alpha != 255 || g != 255) j["color"] = {{"a", alpha}, {"r", 255}, {"g", g}, {"b", g}};
    return j;
}

}  // namespace

void drawMonsterHead(cairo_t* cr, int kind, double x, double y, double w, double h)
{
    Look L = lookFor(kind, false);
    L.height = h * 2.5;  // line widths as on the armature
    cairo_save(cr);
    cairo_translate(cr, x, y);
    if (L.body == Look::Bomb)
        drawBody(cr, L, w, h);
    else
        drawHead(cr, L, w, h);
    cairo_restore(cr);
}

ArmatureResult makeArmature(const Entry& e)
{
    bool worker = e.num("worker", 0) > 0;
    int kind = int(e.num("kind", 1));
    Look L = lookFor(kind, worker);
    std::string name = e.name.substr(0, e.name.rfind('.'));
    ArmatureResult out;
    out.plistName = name + ".plist";
    out.textureName = name + ".png";
    double H = L.height;
    double legLen = H * (L.body == Look::Humanoid ? 0.28 : 0.2);
    double bodyH = L.body == Look::Bomb ? H * 0.6 : L.body == Look::Chest ? H * 0.5 : H * 0.38;
    double bodyW = H * L.width;
    double headD = L.body == Look::Bomb ? H * 0.3 : L.body == Look::Chest ? H * 0.36 : H * 0.36;
    double armLen = H * 0.3;
    double footY = -H / 2;
    double hipY = footY + legLen;
    double bodyY = hipY + bodyH / 2 - (L.body == Look::Humanoid ? 0 : H * 0.04);
    double headY = L.body == Look::Bomb    ? bodyH * 0.42
                   : L.body == Look::Chest ? bodyH * 0.2
                                           : bodyH * 0.5 + headD * 0.32;
    int pad = 4;
    auto part = [&](const std::string& p, double w, double h,
                    std::function<void(cairo_t*, double, double)> fn) {
        int W = int(std::ceil(w)) + 2 * pad, Hh = int(std::ceil(h)) + 2 * pad;
        auto surf = makeSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, Hh));
        cairo_t* cr = cairo_create(surf.get());
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_translate(cr, pad, pad);
        fn(cr, w, h);
        cairo_destroy(cr);
        out.parts.push_back({name + "_" + p + ".png", surf});
        return name + "_" + p + ".png";
    };
    double limbW = H * 0.16;
    std::string fBody =
        part("body", bodyW, bodyH, [&](cairo_t* cr, double w, double h) { drawBody(cr, L, w, h); });
    std::string fHead = part("head", headD * (L.body == Look::Chest ? 1.6 : 1.2), headD * 1.2,
                             [&](cairo_t* cr, double w, double h) { drawHead(cr, L, w, h); });
    // A humanoid's legs reach up into the body (drawn behind it), so the hip
    // stays closed while the body bobs, leans and lunges.
    double legTuck = L.body == Look::Humanoid ? bodyH * 0.3 : 0;
    double legPic = legLen + legTuck + 4;
    // The legs turn about the higher joint by less, so the feet step as far.
    double legSwing = legLen / (legLen + legTuck);
    std::string fLegF = part("leg", limbW * 1.3, legPic, [&](cairo_t* cr, double w, double h) {
        drawLimb(cr, L, w, h, true, true, legLen + 4);
    });
    std::string fLegB = part("leg_back", limbW * 1.3, legPic, [&](cairo_t* cr, double w, double h) {
        drawLimb(cr, L, w, h, true, false, legLen + 4);
    });
    std::string fArmB =
        L.weapon == Look::Sack
            ? part("sack", H * 0.5, H * 0.55, [&](cairo_t* cr, double w, double h) { drawSack(cr, L, w, h); })
            : part("arm_back", limbW, armLen,
                   [&](cairo_t* cr, double w, double h) { drawLimb(cr, L, w, h, false, false); });
    double armW = armLen * 1.3;
    const WeaponRoom room = weaponRoom(L, armLen);
    double reach = room.reach, wpW = armW + reach, wpH = room.above + room.below;
    std::string fArmF = part("arm", wpW, wpH, [&](cairo_t* cr, double, double) {
        cairo_translate(cr, reach, room.above);
        drawWeaponArm(cr, L, armW, armLen);
    });
    // Where the arm picture's centre sits relative to the shoulder: the arm's
    // top is at the shoulder, the picture extends above and below it for the
    // weapon and to the left by the weapon's reach.
    double armFX = -armW / 2 + armW * 0.7 - armW * 0.08 - reach / 2, armFY = room.above - wpH / 2;
    bool limbs = L.body == Look::Humanoid;
    json bones = json::array();
    auto bone = [&](const std::string& n, const std::string& parent, json p, int z, const std::string& frame,
                    json skin) {
        json b = p;
        b["name"] = n;
        if (!parent.empty()) b["parent"] = parent;
        b["z"] = z;
        if (!frame.empty()) {
            json d = {{"name", frame}, {"displayType", 0}};
            if (!skin.empty()) d["skin_data"] = json::array({skin});
            b["display_data"] = json::array({d});
        }
        bones.push_back(b);
    };
    double shoulderY = bodyH * (limbs ? 0.3 : 0.1);
    bone("root", "", pose(0, 0), 0, "", {});
    bone("body", "root", pose(0, bodyY), 3, fBody, {});
    bone("head", "body", pose(-H * 0.04, headY), kHeadZ, fHead, {});
    bone("armB", "body", pose(bodyW * 0.22, shoulderY), L.weapon == Look::Sack ? 4 : 1, fArmB,
         L.weapon == Look::Sack ? pose(H * 0.12, -H * 0.12) : pose(0, -armLen / 2));
    if (L.weapon != Look::None)
        bone("armF", "body", pose(-bodyW * 0.25, shoulderY), kArmFZ, fArmF, pose(armFX, armFY));
    bone("legB", "root", pose(bodyW * 0.18, hipY + legTuck), 0, fLegB, pose(0, -legPic / 2));
    bone("legF", "root", pose(-bodyW * 0.18, hipY + legTuck), 2, fLegF, pose(-2, -legPic / 2));

    auto timeline = [](const std::string& b, json frames) {
        return json{{"name", b}, {"frame_data", frames}};
    };
    // The front arm's draw order at a key and up to the next: behind the
    // head (between it and the body) or in front of it.
    auto behindHead = [](json k) {
        k["z"] = kBehindHeadZ;
        return k;
    };
    auto inFront = [](json k) {
        k["z"] = kArmFZ;
        return k;
    };
    json movs = json::array();
    double bob = H * 0.03;
    // walk: legs swing opposite, arms against the legs, the body bobs.
    {
        json t = json::array();
        t.push_back(timeline("legF", {key(0, 0, 0, 0.4 * legSwing), key(20, 0, 0, -0.4 * legSwing),
                                      key(40, 0, 0, 0.4 * legSwing)}));
        t.push_back(timeline("legB", {key(0, 0, 0, -0.4 * legSwing), key(20, 0, 0, 0.4 * legSwing),
                                      key(40, 0, 0, -0.4 * legSwing)}));
        t.push_back(timeline("body", {key(0, 0, 0, 0), key(10, 0, bob, -0.04), key(20, 0, 0, 0),
                                      key(30, 0, bob, -0.04), key(40, 0, 0, 0)}));
        t.push_back(timeline("armB", {key(0, 0, 0, -0.3), key(20, 0, 0, 0.3), key(40, 0, 0, -0.3)}));
        if (L.weapon != Look::None) {
            // A club or an axe is carried with the arm a little forward, its
            // head low ahead of the body.
            const double carry = hafted(L) ? kCarry : 0;
            t.push_back(timeline("armF", {key(0, 0, 0, carry + 0.25), key(20, 0, 0, carry - 0.25),
                                          key(40, 0, 0, carry + 0.25)}));
        }
        t.push_back(
            timeline("head", {key(0, 0, 0, 0), key(10, 0, 0, 0.05), key(30, 0, 0, -0.05), key(40, 0, 0, 0)}));
        movs.push_back(
            {{"name", "walk"}, {"dr", 40}, {"lp", true}, {"sc", worker ? 1.3 : 1}, {"mov_bone_data", t}});
    }
    if (!worker) {
        // attack: wind up, then strike; the movement completes on the blow.
        json t = json::array();
        if (L.weapon == Look::Sword) {
            // The sword is drawn back low and swung up in front: raised over
            // the head it would cross the face.
            t.push_back(timeline(
                "armF", {key(0, 0, 0, 0), key(22, 0, 0, -0.8), key(30, 0, 0, -0.95), key(36, 0, 0, 0.7)}));
        } else if (hafted(L)) {
            // Raised back behind the head, then brought over it and down
            // ahead of the body: the blow's turn is 0.9 less a full turn, so
            // the arm goes on turning forwards over the top rather than back
            // down under the shoulder. Drawn behind the head until the blow.
            t.push_back(
                timeline("armF", {behindHead(key(0, 0, 0, kCarry)), behindHead(key(22, 0, 0, -2.1)),
                                  behindHead(key(30, 0, 0, -2.3)), inFront(key(36, 0, 0, 0.9 - 2 * M_PI))}));
        } else if (L.weapon != Look::None) {
            // Claws or a bare hand: drawn back up behind the head, then
            // swung down and forwards from below.
            t.push_back(timeline("armF", {behindHead(key(0, 0, 0, 0)), behindHead(key(22, 0, 0, -2.1)),
                                          behindHead(key(30, 0, 0, -2.3)), inFront(key(36, 0, 0, 0.9))}));
        }
        if (L.body == Look::Bomb) {
            t.push_back(
                timeline("body", {key(0, 0, 0, 0), key(24, 0, 0, 0, 1.15, 1.15, 255, 200),
                                  key(30, 0, 0, 0, 1.0, 1.0), key(36, -H * 0.1, 0, 0, 1.5, 1.5, 255, 90)}));
        } else {
            t.push_back(timeline(
                "body", {key(0, 0, 0, 0), key(28, H * 0.03, 0, 0.12), key(36, -H * 0.06, -bob, -0.2)}));
        }
        t.push_back(timeline("head", {key(0, 0, 0, 0), key(28, 0, 0, 0.1), key(36, 0, 0, -0.15)}));
        t.push_back(timeline(
            "legF", {key(0, 0, 0, 0), key(28, 0, 0, -0.15 * legSwing), key(36, 0, 0, 0.3 * legSwing)}));
        t.push_back(timeline(
            "legB", {key(0, 0, 0, 0), key(28, 0, 0, 0.15 * legSwing), key(36, 0, 0, -0.25 * legSwing)}));
        movs.push_back({{"name", "attack"}, {"dr", 36}, {"lp", false}, {"sc", 1}, {"mov_bone_data", t}});
        // die: falls backwards, then fades out.
        json d = json::array();
        d.push_back(
            timeline("root", {key(0, 0, 0, 0, 1, 1, 255, 255), key(8, 0, bob * 2, -0.1, 1, 1, 255, 120),
                              key(22, H * 0.2, -H * 0.3, 1.45), key(30, H * 0.2, -H * 0.3, 1.45),
                              key(40, H * 0.2, -H * 0.3, 1.45, 1, 1, 0)}));
        // The arm flung back goes behind the head.
        if (L.weapon != Look::None)
            d.push_back(timeline("armF", {behindHead(key(0, 0, 0, 0)), behindHead(key(22, 0, 0, -1.2))}));
        d.push_back(timeline("legF", {key(0, 0, 0, 0), key(22, 0, 0, -0.5 * legSwing)}));
        d.push_back(timeline("head", {key(0, 0, 0, 0), key(22, 0, 0, 0.4)}));
        movs.push_back({{"name", "die"}, {"dr", 40}, {"lp", false}, {"sc", 1}, {"mov_bone_data", d}});
        // rebirth: rises from the ground glowing and stands again.
        json r = json::array();
        r.push_back(timeline("root", {key(0, H * 0.2, -H * 0.3, 1.45, 1, 1, 0),
                                      key(14, H * 0.2, -H * 0.3, 1.45, 1, 1, 255, 160),
                                      key(34, 0, bob * 3, -0.08, 1.05, 1.05, 255, 200), key(44, 0, 0, 0)}));
        if (L.weapon != Look::None)
            r.push_back(timeline("armF", {behindHead(key(0, 0, 0, -1.2)), behindHead(key(34, 0, 0, -2.4)),
                                          inFront(key(44, 0, 0, 0))}));
        r.push_back(timeline("head", {key(0, 0, 0, 0.4), key(34, 0, 0, -0.2), key(44, 0, 0, 0)}));
        movs.push_back({{"name", "rebirth"}, {"dr", 44}, {"lp", false}, {"sc", 1}, {"mov_bone_data", r}});
    } else {
        // xiuli: hammering the wall in a loop.
        json t = json::array();
        t.push_back(timeline(
            "armF", {key(0, 0, 0, -1.9), key(14, 0, 0, -2.1), key(20, 0, 0, 0.7), key(30, 0, 0, -1.9)}));
        t.push_back(timeline("body", {key(0, 0, 0, 0.05), key(20, -2, -bob, -0.12), key(30, 0, 0, 0.05)}));
        t.push_back(timeline("head", {key(0, 0, 0, 0.05), key(20, 0, 0, -0.1), key(30, 0, 0, 0.05)}));
        movs.push_back({{"name", "xiuli"}, {"dr", 30}, {"lp", true}, {"sc", 1}, {"mov_bone_data", t}});
    }
    json doc = {{"armature_data", json::array({{{"name", name}, {"bone_data", bones}}})},
                {"animation_data", json::array({{{"name", name}, {"mov_data", movs}}})},
                {"config_file_path", json::array({out.plistName})},
                {"config_png_path", json::array({out.textureName})}};
    out.json = doc.dump(1);
    return out;
}

}  // namespace assetgen
