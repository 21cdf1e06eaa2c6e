#pragma once
// Where things stand on the upgrade screen: the loadout slots, tabs, page
// items and their connecting lines, the loadout selector, the bag's slots and
// the hero cards, in window (page) coordinates, plus the colours and widths
// of the information bar.
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/render/Sprite.h"

class Data;
namespace kf {
class Label;
}

namespace upgradelayout {

constexpr int kLoadoutSlots = 5;
constexpr int kTowerItems = 10;
constexpr int kBagSlotsPerPage = 21;
// Tag of the picture inside a loadout slot and a selector choice.
constexpr int kSlotPictureTag = 5;
// The top edge of the selector's panel.
constexpr float kSelectorTop = 412;

constexpr kf::Color3B kBarGreen{0, 255, 0};
constexpr kf::Color3B kBarCaption{255, 251, 143};
constexpr float kDescriptionWidth = 320;
constexpr float kLockTextWidth = 130;
// The information bar's text runs from x 140 to its right edge.
constexpr float kBarTextLeft = 140;
constexpr float kBarTextRight = 562;
// The widest an item's name may be beside its picture.
constexpr float kItemNameWidth = 106;

kf::Vec2 loadoutSlotPosition(int slot);
kf::Vec2 tabPosition(int tab);
kf::Vec2 towerItemPosition(int tower);
kf::Vec2 bagSlotPosition(int slot);
kf::Vec2 heroCardPosition(int hero);

struct PageLine {
    kf::Vec2 from, to;
};
struct PageLayout {
    std::vector<kf::Vec2> items;  // by row
    std::vector<PageLine> lines;
};
// Tabs 0 to 2 (attributes, spells, castle skills).
const PageLayout& itemPageLayout(int tab);

// The picture of `row` in loadout slot `slot`'s kind (tower, spell, hero),
// or "" when there is no such row.
std::string loadoutPicture(const Data& data, int slot, int row);
// The row may go into the slot: it exists and is owned (level 1 or more).
bool canEquip(const Data& data, int slot, int row);

struct SelectorChoice {
    int row;
    kf::Vec2 at;
};
struct SelectorLayout {
    float panelX = 0;
    kf::Size panelSize;
    std::vector<SelectorChoice> choices;
};
// The selector of a loadout slot: the tower slot offers the ten towers in
// two columns, a spell slot the three spells of its group, the hero slot one
// choice per hero, five to a column.
SelectorLayout selectorLayout(const Data& data, int slot);

// A sprite of the picture at `at`.
kf::Ref<kf::Sprite> spriteAt(const std::string& picture, kf::Vec2 at);
// printf(format, n) for a numbered picture name ("hero%d.png", 3).
std::string numbered(const char* format, int n);

// Shrinks a one-line label (keeping its font) so it is at most `width`
// points wide.
void fitWidth(kf::Label* label, float width);
// Lays a wrapped label out `width` wide and shrinks it, re-wrapping, until
// it is at most `height` points tall (down to 60 %).
void fitBox(kf::Label* label, float width, float height);

}  // namespace upgradelayout
