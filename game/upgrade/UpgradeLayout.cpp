/*
 * Turns slot, tab, row and hero numbers into positions, picture names and scales for the upgrade
 * screen. The position functions are plain arithmetic, and the page trees come from one fixed
 * table. loadoutPicture decides which slot and row pairs exist; canEquip builds on it with group
 * and level checks, while selectorLayout lists a slot's rows without looking at levels. Data is
 * read afresh on each call, and the fit functions change only the label they are given.
 */
#include "game/upgrade/UpgradeLayout.h"

#include <algorithm>
#include <cstdio>

#include "engine/render/Label.h"
#include "game/state/Data.h"
#include "game/upgrade/ItemRules.h"

namespace upgradelayout {

using kf::Vec2;

namespace {
constexpr float kChoiceStep = 70;
constexpr float kFirstChoiceY = 372;
constexpr int kChoicesPerColumn = 5;
}  // namespace

Vec2 loadoutSlotPosition(int slot)
{
    return {174.0f + 63.0f * static_cast<float>(slot), 442};
}

Vec2 tabPosition(int tab)
{
    return {57, 358.0f - 62.0f * static_cast<float>(tab)};
}

Vec2 towerItemPosition(int tower)
{
    return {250.0f + 100.0f * static_cast<float>(tower % 5), tower < 5 ? 298.0f : 178.0f};
}

Vec2 bagSlotPosition(int slot)
{
    // Slots from 21 on form a second page 800 points to the right. Slot 23 gives j = 2, so it
    // stands at x 1165, y 320.
    const int j = slot % kBagSlotsPerPage;
    const float x0 = slot < kBagSlotsPerPage ? 205 : 1005;
    return {x0 + 80.0f * static_cast<float>(j % 7), 320.0f - 80.0f * static_cast<float>(j / 7)};
}

Vec2 heroCardPosition(int hero)
{
    return {240.0f + 190.0f * static_cast<float>(hero), 240};
}

const PageLayout& itemPageLayout(int tab)
{
    // Items are indexed by row, so their order must match the row numbers. x 382.5 is halfway
    // between the columns at 265 and 500, where the vertical trunk line runs.
    static const PageLayout kPages[3] = {
        // Attributes.
        {{{265, 298}, {265, 178}, {500, 298}, {500, 178}, {735, 239}},
         {{{265, 298}, {617, 298}},
          {{265, 178}, {617, 178}},
          {{617, 298}, {617, 178}},
          {{617, 239}, {735, 239}}}},
        // Spells.
        {{{265, 239},
          {500, 329},
          {735, 329},
          {970, 329},
          {500, 239},
          {735, 239},
          {970, 239},
          {500, 149},
          {735, 149},
          {970, 149}},
         {{{265, 239}, {970, 239}},
          {{382.5f, 329}, {970, 329}},
          {{382.5f, 149}, {970, 149}},
          {{382.5f, 329}, {382.5f, 149}}}},
        // Castle skills.
        {{{265, 239}, {500, 329}, {735, 329}, {500, 239}, {500, 149}},
         {{{265, 239}, {500, 239}},
          {{382.5f, 329}, {735, 329}},
          {{382.5f, 149}, {500, 149}},
          {{382.5f, 329}, {382.5f, 149}}}},
    };
    return kPages[std::clamp(tab, 0, 2)];
}

std::string loadoutPicture(const Data& data, int slot, int row)
{
    // Rows count from 0 and pictures from 1. A slot outside 0 to 4 falls to spells here, then the
    // next check turns it away.
    const int tab = slot == 0 ? itemrules::kTowers : slot == 4 ? itemrules::kHeroes : itemrules::kSpells;
    if (slot < 0 || slot >= kLoadoutSlots || !itemrules::rowOf(data, tab, row)) return "";
    const char* format = tab == itemrules::kTowers   ? "towerM%d.png"
                         : tab == itemrules::kHeroes ? "heroS%d.png"
                                                     : "magic%d.png";
    char name[24];
    std::snprintf(name, sizeof name, format, row + 1);
    return name;
}

bool canEquip(const Data& data, int slot, int row)
{
    if (loadoutPicture(data, slot, row).empty()) return false;
    const int tab = slot == 0 ? itemrules::kTowers : slot == 4 ? itemrules::kHeroes : itemrules::kSpells;
    // Slot 1 takes rows 1 to 3, slot 2 rows 4 to 6 and slot 3 rows 7 to 9; row 0 fits no spell
    // slot.
    if (tab == itemrules::kSpells && (row < 3 * (slot - 1) + 1 || row > 3 * slot)) return false;
    return itemrules::level(data, tab, row) >= 1;
}

SelectorLayout selectorLayout(const Data& data, int slot)
{
    SelectorLayout out;
    const float x = loadoutSlotPosition(slot).x;
    auto column = [&](int first, int count, float cx) {
        for (int k = 0; k < count; ++k)
            out.choices.push_back({first + k, {cx, kFirstChoiceY - kChoiceStep * static_cast<float>(k)}});
    };
    if (slot == 0) {
        const int towers = std::min(kTowerItems, itemrules::rowCount(data, itemrules::kTowers));
        out.panelX = x;
        out.panelSize = {142, 360};
        column(0, std::min(towers, 5), 139);
        column(5, std::max(0, towers - 5), 209);
    } else if (slot >= 1 && slot <= 3) {
        out.panelX = x;
        out.panelSize = {72, 220};
        const int spells = itemrules::rowCount(data, itemrules::kSpells);
        const int first = 3 * (slot - 1) + 1;
        // With 9 spell rows, slot 3 starts at row 7 and offers two choices; a group past the end
        // offers none.
        column(first, std::clamp(spells - first, 0, 3), x);
    } else if (slot == 4) {
        // Five to a column, so every hero stays on the panel and on screen.
        const int heroes = itemrules::rowCount(data, itemrules::kHeroes);
        // Rounds up: 7 heroes give (7 + 4) / 5 = 2 columns, holding 5 and 2, centred 35 points
        // either side of x. With no heroes one empty column remains, so the panel width stays at
        // 72.
        const int columns = std::max(1, (heroes + kChoicesPerColumn - 1) / kChoicesPerColumn);
        const int rows = std::min(heroes, kChoicesPerColumn);
        out.panelX = x;
        out.panelSize = {72.0f + 70.0f * static_cast<float>(columns - 1),
                         kChoiceStep * static_cast<float>(rows) + 10};
        for (int c = 0; c < columns; ++c) {
            const float cx = x + 70.0f * (static_cast<float>(c) - static_cast<float>(columns - 1) / 2);
            column(c * kChoicesPerColumn, std::min(kChoicesPerColumn, heroes - c * kChoicesPerColumn), cx);
        }
    }
    return out;
}

kf::Ref<kf::Sprite> spriteAt(const std::string& picture, Vec2 at)
{
    kf::Ref<kf::Sprite> s = kf::Sprite::create(picture);
    s->setPosition(at);
    return s;
}

std::string numbered(const char* format, int n)
{
    char name[32];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

void fitWidth(kf::Label* label, float width)
{
    if (!label) return;
    // This width leaves the scale out, so a call after a text change starts afresh and can bring
    // the label back to full size.
    const float w = label->getContentSize().width;
    label->setScale(w > width && w > 0 ? width / w : 1.0f);
}

void fitBox(kf::Label* label, float width, float height)
{
    if (!label) return;
    for (float scale = 1.0f; scale >= 0.6f; scale -= 0.1f) {
        // The wrap width grows as the scale falls, so the drawn width holds: 130 at scale 0.8
        // wraps at 162.5. If no tried scale fits, the last one stays.
        label->setDimensions({width / scale, 0});
        label->setScale(scale);
        if (label->getContentSize().height * scale <= height) return;
    }
}

}  // namespace upgradelayout
