// The three spell slots (fire, ice, lightning): readiness, aiming, casting,
// the damage ticks, and the mana refill for a crystal.
#include <cstdio>

#include "engine/actions/Actions.h"
#include "engine/core/Log.h"
#include "engine/render/SpriteFrame.h"
#include "engine/ui/ProgressActions.h"
#include "game/battle/BattleFx.h"
#include "game/battle/BattleValues.h"
#include "game/battle/Castle.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpLayer.h"

using namespace kf;
using battlevalues::intField;

namespace {

// Children of a spell button, by tag.
constexpr int kMaskTag = 0;
constexpr int kLowManaTag = 2;
constexpr int kGlowTag = 3;
constexpr int kCrystalTag = 4;
// Tags of the last drop of a fire or ice spell and of the lightning marker.
constexpr int kLastFireTag = 100;
constexpr int kLastIceTag = 101;
constexpr int kLightningTag = 102;
// The cool-down after a cast. The first one, at the start of the battle, is set separately in
// initUI with its own 5.
constexpr float kCoolDown = 5;

// Rows with fewer than 13 columns count as missing, because the helpers below read up to column
// 12. They turn a missing row into cost, radius or damage 0.
const ConfigRow* magicRow(int row)
{
    const ConfigTable& table = Data::getInstance()->magicTable;
    if (row < 0 || size_t(row) >= table.size() || table[size_t(row)].size() < 13) return nullptr;
    return &table[size_t(row)];
}

int manaCost(int row)
{
    const ConfigRow* r = magicRow(row);
    return r ? intField(*r, 11) : 0;
}

float radius(int row)
{
    const ConfigRow* r = magicRow(row);
    return r ? float(intField(*r, 12)) : 0;
}

float damage(int row)
{
    const ConfigRow* r = magicRow(row);
    if (!r) return 0;
    return float(
        battlevalues::levelInt(*r, 2, battlevalues::levelAt(Data::getInstance()->magicLevels, size_t(row))));
}

// Where the drops of a spell fall around p: one strike (row mod 3 = 1),
// three (2), or eighteen random ones over the field (0).
std::vector<Vec2> strikePoints(int row, Vec2 p)
{
    // Rows 1, 4 and 7 strike once, 2, 5 and 8 three times, 3, 6 and 9 eighteen times. The order
    // matters to castMagic, which lets the last point end the spell.
    switch (row % 3) {
        case 1:
            return {p};
        case 2:
            return {Vec2(p.x, p.y + 25), Vec2(p.x + 50, p.y - 25), Vec2(p.x - 50, p.y - 25)};
        default: {
            std::vector<Vec2> out;
            for (int k = 0; k < 18; ++k) {
                // The eighteen points ignore p and spread over x from 200 to 740 and y from 100 to
                // 400. They place only the pictures; the damage still uses the circle around the
                // aimed point.
                const float x = float(200 + 540 * drand48());
                const float y = float(100 + 300 * drand48());
                out.emplace_back(x, y);
            }
            return out;
        }
    }
}

// The frames printf(pattern, first..last) at `delay` s; frames missing from
// the cache are left out.
Ref<FiniteTimeAction> presentFrames(const char* pattern, int first, int last, float delay)
{
    std::vector<Ref<Object>> list;
    for (int i = first; i <= last; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, pattern, i);
        if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrame(name)) list.emplace_back(f);
    }
    // An empty animation is avoided: a delay of 0 s takes its place, so the caller's sequence
    // still has an action to run.
    if (list.empty()) return DelayTime::create(0);
    return Animate::create(Animation::create(std::move(list), delay));
}

bool alive(const Enemy* m)
{
    return m && !m->dead && m->armature;
}

}  // namespace

// Entries 0 to 2 of magicState say that a slot has cooled down, entries 3 to 5 that its mana is
// there. Slot 1 thus glows only when entries 1 and 4 are both 1. Call this after a change to mana,
// crystals or readiness.
void GameMain::checkMagicState()
{
    Data* data = Data::getInstance();
    for (int i = 0; i < 3; ++i) {
        Sprite* button = spellButton(i);
        const int row = spellRow(i);
        if (!button || row < 0) continue;
        // Without a castle no spell counts as affordable. Mana equal to the cost is enough.
        const bool enough = castle && castle->mp >= float(manaCost(row));
        magicState[i + 3] = enough ? 1 : 0;
        if (Node* low = button->getChildByTag(kLowManaTag)) low->setVisible(!enough);
        if (Node* crystal = button->getChildByTag(kCrystalTag))
            crystal->setVisible(!enough && data->crystals > 0);
        if (Node* glow = button->getChildByTag(kGlowTag))
            glow->setVisible(magicState[i] == 1 && magicState[i + 3] == 1);
    }
}

// Runs when a cool-down mask has emptied. If the mana is short at that moment the glow stays off,
// and checkMagicState turns it on once there is enough.
void GameMain::magicReady(Node* mask)
{
    Node* button = mask ? mask->getParent() : nullptr;
    if (!button) return;
    const int i = button->getTag();
    if (i < 0 || i > 2) return;
    magicState[i] = 1;
    if (magicState[i + 3] == 1)
        if (Node* glow = button->getChildByTag(kGlowTag)) glow->setVisible(true);
}

void GameMain::addMana(Object* sender)
{
    Data* data = Data::getInstance();
    // Outside the first battle a refill costs a crystal: none, no refill.
    if (stage != 1 && data->crystals < 1) return;
    data->playEffect(30);
    if (auto* button = dynamic_cast<Node*>(sender)) {
        // Each call builds a new action, so the crystal and the price label rise and remove
        // themselves independently.
        auto rise = [] {
            return Sequence::create(Spawn::create(MoveBy::create(1, Vec2(0, 50)), FadeOut::create(1)),
                                    RemoveSelf::create());
        };
        auto crystal = Sprite::create("crystal.png");
        crystal->setPosition(28, 70);
        crystal->runAction(rise());
        button->addChild(crystal, 3);
        auto price = Label::create("-1", "Marker Felt", 20);
        price->setPosition(66, 70);
        price->runAction(rise());
        button->addChild(price, 3);
    }
    // The crystal is taken and the mana filled before M2F and the display calls, so those work
    // with the new values. In stage 1 the refill is free, though the "-1" still rises.
    if (stage != 1) data->crystals -= 1;
    if (castle) castle->mp = castle->maxMp;
    data->M2F();
    if (castle) castle->updateMPShow();
    // The refill button goes off at once: the mana is full.
    checkCrystals();
}

void GameMain::checkCrystals()
{
    checkMagicState();
    if (castle) castle->checkMp();
}

// Begins aiming at touchPoint. False means the tutorial refused: the slot is deselected and the
// touches are dropped, so the finger still down does not go on aiming.
bool GameMain::checkMagic()
{
    // The first battle's tutorial lets the spells be aimed only when it
    // asks for it (steps 3 and 6, once each).
    if (stage == 1 && helpLayer && helpLayer->helpStep < 8) {
        const int step = helpLayer->helpStep;
        if (!((step == 3 || step == 6) && !helpLayer->stepTouchTaken)) {
            selectedSlot = -1;
            touches.clear();
            return false;
        }
    }
    // A circle left from an earlier aim is removed first; otherwise the member would point to the
    // new one and closeMagic could no longer reach the old.
    if (magicFormation) magicFormation->removeFromParent();
    auto circle = Sprite::create("magicFormation.png");
    circle->setPosition(touchPoint);
    magicFormation = circle;
    addChild(circle, 6);
    schedule(&GameMain::checkMagicEnemy, 0.05f);
    return true;
}

// Previews the targets twenty times a second, since both the aim and the monsters move. Those
// within the radius, edge included, turn red; the others get their own colour back, green when
// poisoned.
void GameMain::checkMagicEnemy(float)
{
    const float r = radius(spellRow(selectedSlot));
    for (size_t i = 0; i < monsters.size(); ++i) {
        Enemy* m = monsters[i];
        if (!alive(m)) continue;
        if (m->getPosition().distance(touchPoint) <= r)
            m->armature->setColor(Color3B{255, 0, 0});
        else
            m->armature->setColor(m->poisoned ? Color3B{0, 255, 0} : Color3B{255, 255, 255});
    }
}

void GameMain::untintMonsters()
{
    for (size_t i = 0; i < monsters.size(); ++i) {
        Enemy* m = monsters[i];
        if (alive(m)) m->armature->setColor(m->poisoned ? Color3B{0, 255, 0} : Color3B{255, 255, 255});
    }
}

void GameMain::closeMagic()
{
    selectedSlot = -1;
    if (magicFormation) {
        magicFormation->removeFromParent();
        magicFormation = nullptr;
    }
    // The preview is stopped as well as the colours restored, because a further tick would tint
    // monsters again after the aim has ended.
    unschedule(&GameMain::checkMagicEnemy);
    untintMonsters();
}

// Pays for the spell, restarts its cool-down and launches it. The damage comes later through
// fireAttack, iceAttack or doMagicComeback, so what they need is copied out of the aim before
// closeMagic ends it.
void GameMain::castMagic(int slot)
{
    Data* data = Data::getInstance();
    Sprite* button = spellButton(slot);
    const int row = spellRow(slot);
    if (!button || row < 0) return;

    if (Node* mask = button->getChildByTag(kMaskTag))
        mask->runAction(Sequence::create(ProgressFromTo::create(kCoolDown, 100, 0),
                                         CallFuncN::create(Callback<Node*>(this, &GameMain::magicReady))));
    // Readiness is cleared and the mana taken before checkMagicState, which then puts out this
    // button's glow and marks other slots that have become too dear.
    magicState[slot] = 0;
    // The mana was tested when the touch began.
    if (castle) castle->mp -= float(manaCost(row));
    checkMagicState();
    if (castle) {
        castle->updateMPShow();
        castle->checkMp();
    }

    const std::vector<Vec2> points = strikePoints(row, touchPoint);
    const auto comeback = [this] {
        return CallFuncN::create(Callback<Node*>(this, &GameMain::doMagicComeback));
    };
    if (slot == 0 || slot == 1) {
        const bool fire = slot == 0;
        data->playEffect(fire ? 17 : 20);
        (fire ? fireTarget : iceTarget) = touchPoint;
        (fire ? fireHitList : iceHitList).clear();
        for (size_t k = 0; k < points.size(); ++k) {
            const Vec2 p = points[k];
            auto drop = Sprite::createWithSpriteFrameName(fire ? "fire.png" : "ice.png");
            // Each drop starts 800 to the left of and 800 above its point and falls diagonally in
            // 0.2 s.
            drop->setPosition(p.x - 800, p.y + 800);
            drop->setRotation(-25);
            std::vector<Ref<FiniteTimeAction>> landing = {fire ? presentFrames("fire%d.png", 1, 6, 0.12f)
                                                               : presentFrames("ice%d.png", 1, 3, 0.12f)};
            if (fire) landing.push_back(CallFuncN::create(Callback<Node*>(this, &GameMain::wakeng)));
            const bool last = k + 1 == points.size();
            // Only the last drop ends the spell. Drops start 0.1 s apart, so the last of eighteen
            // leaves at 1.7 s and lands at 1.9 s; until then the half-second ticks go on.
            if (last) {
                drop->setTag(fire ? kLastFireTag : kLastIceTag);
                landing.push_back(comeback());
            }
            drop->runAction(Sequence::create(DelayTime::create(0.1f * float(k)), MoveTo::create(0.2f, p),
                                             RotateTo::create(0, 0), Spawn::create(std::move(landing)),
                                             RemoveSelf::create()));
            if (magicBatch) magicBatch->addChild(drop);
        }
        if (fire)
            schedule(&GameMain::fireAttack, 0.5f);
        else
            schedule(&GameMain::iceAttack, 0.5f);
    } else {
        // The sound follows the number of strikes: one gives 21, three give 23 and eighteen give
        // 38.
        data->playEffect(20 + int(points.size()));
        lightningTarget = touchPoint;
        auto marker = Sprite::createWithSpriteFrameName("lightning1.png");
        marker->setPosition(points.front());
        marker->setVisible(false);
        // The hidden marker has no flight to wait for. Its action calls doMagicComeback at once,
        // which knows the lightning by the marker's tag, and then removes it.
        marker->runAction(Sequence::create(comeback(), RemoveSelf::create()));
        if (magicBatch) magicBatch->addChild(marker, 1, kLightningTag);
    }
    closeMagic();
}

// Leaves a crater where a fire drop lands. It is called after the drop's move has finished, so the
// drop's position is the point of impact.
void GameMain::wakeng(Node* drop)
{
    if (!drop || !magicBatch) return;
    auto crater = Sprite::createWithSpriteFrameName("huokeng1.png");
    crater->setPosition(drop->getPosition());
    crater->runAction(Sequence::create(battlefx::frames("huokeng%d.png", 1, 5, 0.12f), RemoveSelf::create()));
    magicBatch->addChild(crater);
}

namespace {
// One damage tick of a falling spell: every live monster on screen within the
// spell's circle that it has not hit yet.
void spellTick(GameMain* battle, RefVector<Enemy>& hit, Vec2 target, int slot, int damageKind)
{
    const int row = battle->spellRow(slot);
    if (row < 0) return;
    const float r = radius(row);
    const float dmg = damage(row);
    // A snapshot again, because UnderAttack may change the monster list while the loop runs.
    std::vector<Ref<Enemy>> now = battle->monsters.snapshot();
    for (Ref<Enemy>& m : now) {
        if (!alive(m.get()) || hit.contains(m.get())) continue;
        const Vec2 p = m->getPosition();
        // A monster off screen or outside the circle is not recorded, so it can still be hit by a
        // later tick of the same cast if it walks in.
        if (p.x > battle->winSize.width || p.distance(target) > r) continue;
        hit.pushBack(m);
        m->UnderAttack(dmg, damageKind);
    }
}
}  // namespace

void GameMain::fireAttack(float)
{
    spellTick(this, fireHitList, fireTarget, 0, 0);
}

void GameMain::iceAttack(float)
{
    spellTick(this, iceHitList, iceTarget, 1, 1);
}

// Ends a spell when its last drop lands, with the tag telling which one it is.
void GameMain::doMagicComeback(Node* drop)
{
    if (!drop) return;
    switch (drop->getTag()) {
        case kLastFireTag:
            unschedule(&GameMain::fireAttack);
            // The closing tick strikes what the scheduled ones missed. A single drop lands after
            // 0.2 s, before the first tick at 0.5 s, so this call deals all of its damage. The hit
            // list prevents a second hit after longer spells.
            fireAttack(0);
            break;
        case kLastIceTag:
            unschedule(&GameMain::iceAttack);
            iceAttack(0);
            break;
        case kLightningTag: {
            // Every monster in the circle, once: a list of its own.
            RefVector<Enemy> struck;
            spellTick(this, struck, lightningTarget, 2, 2);
            break;
        }
        default:
            break;
    }
}
