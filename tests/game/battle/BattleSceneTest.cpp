// The battle scene on top of the field: the display and its tutorial
// locks, the touch control of the spells, the spells themselves, chests,
// the end of the battle, the rewards, the tutorial loadouts and the start
// report.
#include <algorithm>
#include <filesystem>

#include "engine/core/Clock.h"
#include "engine/media/Audio.h"
#include "engine/render/Label.h"
#include "engine/ui/ProgressTimer.h"
#include "game/dialogs/DialogLayer.h"
#include "game/tutorial/HelpLayer.h"
#include "tests/game/battle/BattleFixture.h"

using kf::Vec2;

namespace {

// A spell row: damage base and step, burn ticks / freeze base, mana cost,
// radius (the fields the battle reads).
ConfigRow spellRow(int damage, int step, int cost, int radius)
{
    // The battle reads these columns by position: damage at 2, its step per level at 3, the mana
    // cost at 11 and the radius at 12. A value moved to another column changes what every test
    // below casts.
    return {"spell", "0",    std::to_string(damage), std::to_string(step),  "0", "0", "3", "2", "10",
            "",      "text", std::to_string(cost),   std::to_string(radius)};
}

// Equals the base of the "mana" row, which SetUp keeps at level 1. Change both together.
constexpr float kMaxMana = 200;
constexpr float kMonsterHp = 140;  // stage 5: 100 + 4 x 10

// The first seed whose first lrand48() % mod is `want`: what a test seeds to
// make the next draw come out as it needs.
long seedFor(long mod, long want)
{
    // The loop ends only on a match, so `want` must lie between 0 and mod - 1. The search itself
    // uses up the draw it looked for, so callers pass the result to srand48() again to restart the
    // sequence just before the code under test draws.
    for (long s = 1;; ++s) {
        srand48(s);
        if (lrand48() % mod == want) return s;
    }
}

}  // namespace

// Runs a stage 5 battle with one fire, one frost and one lightning spell equipped and drives it
// mostly by touches, as a player would. Tests write battle fields directly only to reach a state
// quickly. Data outlives a single battle, so tests that loop over cases set or restore what they
// changed before the next start().
class BattleSceneTest : public BattleTest {
protected:
    void SetUp() override
    {
        // Must come first: it resets Data and fills the default tables, which the lines below then
        // replace.
        BattleTest::SetUp();
        Data* d = Data::getInstance();
        d->stage = 5;
        // With the story not yet seen, a stage 5 battle pauses as soon as it starts, and no test
        // here could advance it.
        d->battleStorySeen = 1;
        // Mana 200 that does not flow back by itself, so costs read exactly.
        d->magicTable = {{"mana", "0", "200", "50", "0", "0"},
                         spellRow(60, 15, 60, 80),    // 1 fireball
                         spellRow(50, 10, 90, 120),   // 2 three fires
                         spellRow(45, 10, 150, 250),  // 3 rain of fire
                         spellRow(30, 5, 70, 80),     // 4 frost
                         spellRow(25, 5, 100, 120),   // 5
                         spellRow(20, 5, 160, 250),   // 6
                         spellRow(90, 20, 80, 60),    // 7 lightning
                         spellRow(90, 20, 110, 60),   // 8 three bolts
                         spellRow(90, 20, 170, 60)};  // 9 storm
        // Entry k is the level of spell row k. Fire is at level 2, so its damage is 60 + 15 = 75;
        // the spells at level 1 do their base damage.
        d->magicLevels = {1, 2, 1, 1, 1, 1, 1, 1, 1, 1};
        // Spell slot s holds the row in entry s + 1, so slots 0, 1 and 2 are fire (1), frost (4)
        // and lightning (7). The last entry belongs to the hero, and -1 in a spell entry means an
        // empty slot.
        d->equipped = {0, 1, 4, 7, 0};
        d->heroTable.assign(6, ConfigRow{"hero", "hero", "", "", "10", "2"});
        d->heroLevels = {1, 1, 1, 1, 1, 1};
        // Buttons are found by their pictures' size.
        addPicture("pause.png", 60, 60);
        addPicture("shizixing.png", 94, 94);
        addPicture("zddg.png", 120, 60);
        addPicture("zddg1.png", 120, 60);
        addPicture("kuang.png", 100, 100);
        addPicture("box_gold_closed.png", 80, 64);
    }

    // Centres of the spell buttons: x is 553, 653 and 753 for slots 0, 1 and 2.
    static Vec2 slotPos(int slot) { return Vec2(553 + 100 * float(slot), 47); }
    // Waits out the first cool-down of every spell.
    void readySpells() { advance(5.05); }
    void cast(int slot, Vec2 at)
    {
        // The touch on the button starts the aiming, the move carries the circle to the target,
        // and the release casts. If the touch is refused, nothing is cast, so call readySpells()
        // first.
        touchBegin(slotPos(slot));
        touchMove(at);
        touchEnd(at);
    }
    Enemy* heldMonster(Vec2 at, int kind = 0)
    {
        // spawn() cuts the coordinates to whole numbers and lets the monster walk; hold() then
        // stops it and sets the exact point, so distances to it can be tested to the pixel.
        Enemy* m = spawn(kind, at.x, at.y);
        hold(m, at);
        return m;
    }
    // The children of a spell button are told apart by tag: 2 is the low-mana sign, 3 the ready
    // glow, 4 the crystal mark.
    kf::Node* glow(int slot) const { return battle->spellButton(slot)->getChildByTag(3); }
    std::string savePath() const { return kf::FileUtils::getInstance()->getWritablePath() + "rec.qel"; }

    // The real scene (battle, QTE, dialog and tutorial layers).
    GameMain* startScene()
    {
        // This builds a plain GameMain, not a TestBattle, so `battle` stays null and nothing is
        // counted. Use the returned pointer, and only until endScene().
        kf::Scene* s = runScene(GameMain::scene());
        for (const auto& c : s->getChildren())
            if (auto* g = dynamic_cast<GameMain*>(c.get())) return g;
        // Reached only if the scene has no battle among its direct children; callers assert on it.
        return nullptr;
    }
};

TEST_F(BattleSceneTest, StageOneHidesAutoFireAndLocksTheDisplayUntilTheTutorialFreesIt)
{
    Data* d = Data::getInstance();
    d->stage = 1;
    // The second argument keeps the tutorial's loadout instead of putting the test's own back.
    start(false, true);
    EXPECT_FALSE(battle->autoFireButton->isVisible());
    EXPECT_FALSE(battle->hudMenu->isEnabled());

    // The refill button does not react: the touch reaches the field.
    battle->castle->mp = 0;
    // The mana was written directly, so the refill button has to be brought up to date by hand.
    // With the mana at 0, only the locked menu can then keep the button from working.
    battle->castle->checkMp();
    tap(Vec2(47, 47));
    EXPECT_FLOAT_EQ(battle->castle->mp, 0);
    EXPECT_TRUE(battle->touches.empty());

    battle->helpClickEnable();
    tap(Vec2(34, 480 - 34));  // pause stays off
    EXPECT_TRUE(battle->isRunning());
    const int crystals = d->crystals;
    tap(Vec2(47, 47));  // the refill now works, and costs nothing in stage 1
    EXPECT_FLOAT_EQ(battle->castle->mp, battle->castle->maxMp);
    EXPECT_EQ(d->crystals, crystals);
}

TEST_F(BattleSceneTest, SpellTouchThatCannotAimIsRefusedAndFiresNothing)
{
    struct Case {
        const char* what;
        int slot;
        bool cooled;
        float mana;
        int crystals;
    };
    // Each case fails for one reason only. The first two have full mana and five crystals, so a
    // crystal spent there would show; the last is cooled down but has neither mana nor a crystal
    // to buy it with.
    const Case cases[] = {
        {"cooling down", 0, false, kMaxMana, 5},
        {"empty slot", 2, true, kMaxMana, 5},
        {"no mana, no crystal", 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        Data::getInstance()->crystals = c.crystals;
        // Slot 2 reads entry 3 of the loadout. It must be emptied before start(), which builds the
        // buttons.
        if (c.slot == 2) Data::getInstance()->equipped[3] = -1;
        start();
        if (c.cooled) readySpells();
        battle->castle->mp = c.mana;
        battle->checkMagicState();

        touchBegin(slotPos(c.slot));
        EXPECT_FALSE(battle->touching) << c.what;
        EXPECT_EQ(battle->magicFormation, nullptr) << c.what;
        EXPECT_EQ(battle->selectedSlot, -1) << c.what;
        EXPECT_EQ(Data::getInstance()->crystals, c.crystals) << c.what;
        // The finger is still down during this second: a refused spell touch must not turn into a
        // shot of the tower.
        advance(1);
        EXPECT_TRUE(battle->bullets.empty()) << c.what;
        touchEnd(slotPos(c.slot));
        // The refused touch is forgotten: the next one fires.
        touchBegin(Vec2(400, 300));
        EXPECT_TRUE(battle->touching) << c.what;
        touchEnd(Vec2(400, 300));
        endScene();
        // Puts back the entry emptied for slot 2, since the loadout carries over into the next
        // case.
        Data::getInstance()->equipped = {0, 1, 4, 7, 0};
    }
}

TEST_F(BattleSceneTest, FirstBattleAimsSpellsOnlyWhenItsTutorialAsks)
{
    struct Case {
        int helpStep;
        bool touchTaken;
        bool aims;
    };
    // Steps 3 and 6 allow aiming until their touch has been taken. Steps 0, 5 and 7 refuse it, and
    // step 8 allows it even with the touch taken.
    const Case cases[] = {{0, false, false}, {3, false, true}, {3, true, false},  {5, false, false},
                          {6, false, true},  {6, true, false}, {7, false, false}, {8, true, true}};
    Data::getInstance()->stage = 1;
    Data::getInstance()->magicLevels = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    start(false, true);
    readySpells();  // no tutorial yet: its first lesson would pause the battle
    auto help = HelpLayer::create();
    // The layer is only linked, not added to the scene, so it does not run its own lessons and the
    // step stays where each case puts it.
    battle->helpLayer = help.get();
    for (const Case& c : cases) {
        help->helpStep = c.helpStep;
        help->stepTouchTaken = c.touchTaken;
        touchBegin(slotPos(0));
        EXPECT_EQ(battle->magicFormation != nullptr, c.aims) << c.helpStep << " " << c.touchTaken;
        EXPECT_EQ(battle->selectedSlot, c.aims ? 0 : -1) << c.helpStep;
        // The field keeps the touch only when it starts an aim; a refused one leaves no trace.
        EXPECT_EQ(battle->touches.empty(), !c.aims) << c.helpStep;
        EXPECT_FALSE(battle->touching) << c.helpStep;
        // A cancelled touch drops the aimed spell without casting it, so the next case finds slot
        // 0 cooled down and the mana still full.
        touchCancel(slotPos(0));
    }
    // The local reference ends with this test, so the battle's link to the layer is cut first.
    battle->helpLayer = nullptr;
}

TEST_F(BattleSceneTest, SpellWithoutManaSpendsACrystalAndAimsInTheSameTouch)
{
    Data::getInstance()->crystals = 2;
    start();
    readySpells();
    // 10 is below the 60 that the fireball costs, so the touch has to buy a refill before it can
    // aim.
    battle->castle->mp = 10;
    battle->checkMagicState();
    EXPECT_TRUE(battle->spellButton(0)->getChildByTag(4)->isVisible());  // the crystal mark
    touchBegin(slotPos(0));
    EXPECT_EQ(Data::getInstance()->crystals, 1);
    // Still the full 200: the 60 for the spell are taken when the finger lifts, not when aiming
    // starts.
    EXPECT_FLOAT_EQ(battle->castle->mp, kMaxMana);
    ASSERT_NE(battle->magicFormation, nullptr);
    EXPECT_EQ(battle->selectedSlot, 0);
    EXPECT_TRUE(std::filesystem::exists(savePath()));  // the refill saves
}

TEST_F(BattleSceneTest, SpellButtonsShowLowManaTheCrystalOfferAndTheReadyGlow)
{
    struct Case {
        const char* what;
        bool cooled;
        float mana;  // slot 0 costs 60
        int crystals;
        bool low, crystal, glow;
    };
    // The cost itself is enough: at 60 the spell is ready, at 59 it is short. The crystal mark
    // needs both too little mana and a crystal to spend, while the glow needs both enough mana and
    // a finished cool-down.
    const Case cases[] = {
        {"ready", true, 60, 3, false, false, true},
        {"short of mana", true, 59, 3, true, true, false},
        {"short of mana, no crystal", true, 59, 0, true, false, false},
        {"cooling down", false, kMaxMana, 3, false, false, false},
        {"cooling down, short of mana", false, 0, 3, true, true, false},
    };
    for (const Case& c : cases) {
        Data::getInstance()->crystals = c.crystals;
        start();
        if (c.cooled) readySpells();
        battle->castle->mp = c.mana;
        // Writing mp does not refresh the buttons; this call does.
        battle->checkMagicState();
        kf::Sprite* button = battle->spellButton(0);
        // magicState keeps the cool-down flags of the three slots in entries 0 to 2 and the mana
        // flag of slot 0 in entry 3, where 1 means ready or enough.
        EXPECT_EQ(magicState[3], c.low ? 0 : 1) << c.what;
        EXPECT_EQ(button->getChildByTag(2)->isVisible(), c.low) << c.what;
        EXPECT_EQ(button->getChildByTag(4)->isVisible(), c.crystal) << c.what;
        EXPECT_EQ(glow(0)->isVisible(), c.glow) << c.what;
        endScene();
    }
}

TEST_F(BattleSceneTest, RefillButtonFillsTheManaForACrystalAndShowsWhatItCost)
{
    Data* d = Data::getInstance();
    d->stage = 5;
    d->crystals = 3;
    start();
    battle->castle->mp = 20;
    battle->castle->checkMp();
    ASSERT_TRUE(battle->addManaButton->isEnabled());
    const size_t before = battle->addManaButton->getChildrenCount();
    tap(Vec2(47, 47));
    EXPECT_FLOAT_EQ(battle->castle->mp, kMaxMana);
    EXPECT_EQ(d->crystals, 2);
    EXPECT_TRUE(std::filesystem::exists(savePath()));
    EXPECT_EQ(magicState[3], 1);
    EXPECT_FALSE(battle->spellButton(0)->getChildByTag(2)->isVisible());
    // The price rises from the button and goes.
    ASSERT_EQ(battle->addManaButton->getChildrenCount(), before + 2);
    // Holding references keeps the two nodes alive after the button drops them, so their final
    // height can still be read below.
    std::vector<kf::Ref<kf::Node>> price(battle->addManaButton->getChildren().end() - 2,
                                         battle->addManaButton->getChildren().end());
    auto* minus = dynamic_cast<kf::Label*>(price[1].get());
    ASSERT_NE(minus, nullptr);
    EXPECT_EQ(minus->getString(), "-1");
    EXPECT_EQ(price[0]->getPosition(), Vec2(28, 70));
    EXPECT_EQ(price[1]->getPosition(), Vec2(66, 70));
    // The price climbs from y 70 to 120 in about a second and is then removed from the button.
    advance(1.05);
    EXPECT_EQ(battle->addManaButton->getChildrenCount(), before);
    EXPECT_NEAR(price[0]->getPositionY(), 120, 0.01);
    EXPECT_NEAR(price[1]->getPositionY(), 120, 0.01);
    // Full mana: nothing more to refill.
    EXPECT_FALSE(battle->addManaButton->isEnabled());
}

TEST_F(BattleSceneTest, RefillWithoutACrystalIsFreeInTheFirstBattleAndRefusedElsewhere)
{
    struct Case {
        int stage;
        bool refills;
    };
    for (const Case c : {Case{5, false}, Case{1, true}}) {
        SCOPED_TRACE("stage " + std::to_string(c.stage));
        Data* d = Data::getInstance();
        d->stage = c.stage;
        d->crystals = 0;
        start();
        // Removes whatever was saved earlier, so a file found below can come only from this
        // refill.
        std::filesystem::remove(savePath());
        battle->castle->mp = 20;
        const size_t children = battle->addManaButton->getChildrenCount();
        kf::Audio::getInstance()->reset();
        // Called directly rather than by a tap, so the refusal tested is the one in addMana() and
        // not a disabled button.
        battle->addMana(battle->addManaButton);
        EXPECT_EQ(d->crystals, 0) << "never below zero";
        EXPECT_FLOAT_EQ(battle->castle->mp, c.refills ? battle->castle->maxMp : 20);
        EXPECT_EQ(std::filesystem::exists(savePath()), c.refills);
        EXPECT_EQ(battle->addManaButton->getChildrenCount(), children + (c.refills ? 2 : 0))
            << "the price rises only when paid";
        EXPECT_EQ(kf::Audio::getInstance()->getEffectsStarted().size(), c.refills ? 1u : 0u);
        kf::Audio::getInstance()->reset();
        endScene();
    }
}

TEST_F(BattleSceneTest, DraggingAnAimedSpellOutOfTheWindowCancelsIt)
{
    start();
    readySpells();
    Enemy* m = heldMonster(Vec2(300, 200));
    // One point past each side of the 800 x 480 window. At the right, the bottom and the top the
    // border value itself (800, 0 and 480) already counts as outside.
    const Vec2 outside[] = {Vec2(-1, 200), Vec2(800, 200), Vec2(300, 0), Vec2(300, 480)};
    for (Vec2 out : outside) {
        const size_t drops = battle->magicBatch->getChildrenCount();
        touchBegin(slotPos(0));
        touchMove(Vec2(300, 200));
        ASSERT_NE(battle->magicFormation, nullptr);
        EXPECT_EQ(battle->magicFormation->getPosition(), Vec2(300, 200));
        // The monsters under the circle are coloured as time advances, not by the move itself.
        advance(0.1);
        EXPECT_EQ(m->armature->getColor(), kf::Color3B(255, 0, 0));  // inside the circle
        // The spell is given up at this move, before the finger lifts, and the red monster turns
        // white again at once: no time passes before the checks.
        touchMove(out);
        EXPECT_EQ(battle->magicFormation, nullptr) << out.x << "," << out.y;
        EXPECT_EQ(m->armature->getColor(), kf::Color3B(255, 255, 255));
        touchEnd(out);
        // Half a second is long enough for a fireball to land, so a cast made by mistake would
        // show in the monster's health.
        advance(0.5);
        EXPECT_FLOAT_EQ(battle->castle->mp, kMaxMana);
        EXPECT_EQ(magicState[0], 1);
        EXPECT_EQ(battle->magicBatch->getChildrenCount(), drops);
        EXPECT_FLOAT_EQ(m->hp, kMonsterHp);
    }
}

TEST_F(BattleSceneTest, LiftingTheFingerEndsFireAfterTheShotUnlessAutoFireIsOn)
{
    // With a million in place of 100, the one monster outlives all the fire below. If it died, the
    // tower would lose its target and the counts would drop for the wrong reason.
    Data::getInstance()->monsterTable.at(0) = ConfigRow{"m0", "0", "100", "1", "0", "10", "1000000", "10"};
    start();
    heldMonster(Vec2(600, 300));  // automatic fire aims at monsters on screen
    touchBegin(Vec2(400, 300));
    EXPECT_GT(countLaunches(1.2), 0);
    touchEnd(Vec2(400, 300));
    // These launches are not checked, but the call matters: it lets the last cycle finish, so that
    // the next count starts from a quiet tower.
    countLaunches(1.0);  // the cycle under way ends
    EXPECT_EQ(countLaunches(2.0), 0);
    EXPECT_FALSE(battle->tower->busy);

    tap(Vec2(310, 47));  // the auto-fire switch
    ASSERT_TRUE(battle->autoFire);
    EXPECT_TRUE(battle->autoFireButton->getChildByTag(0)->isVisible());
    // No finger is on the field here: the switch alone keeps the tower firing.
    EXPECT_GE(countLaunches(2.0), 2);
    touchBegin(Vec2(400, 300));
    touchEnd(Vec2(400, 300));
    EXPECT_GE(countLaunches(2.0), 2);  // lifting a finger does not stop it

    tap(Vec2(310, 47));
    EXPECT_FALSE(battle->autoFire);
    EXPECT_FALSE(battle->autoFireButton->getChildByTag(0)->isVisible());
    countLaunches(1.0);
    EXPECT_EQ(countLaunches(2.0), 0);
}

TEST_F(BattleSceneTest, EachSpellHitsItsCircleOnceCostsItsManaAndCoolsDownFiveSeconds)
{
    struct Case {
        int slot;
        float damage;  // level-dependent: fire is at level 2
        float cost;
        float radius;
    };
    // Fire at level 2 does 60 + 15 = 75; frost and lightning at level 1 do their base 30 and 90.
    const Case cases[] = {{0, 75, 60, 80}, {1, 30, 70, 80}, {2, 90, 80, 60}};
    for (const Case& c : cases) {
        start();
        readySpells();
        Enemy* inside = heldMonster(Vec2(400, 240));
        // The border belongs to the circle, and the distance runs to the monster's position, not
        // to its body. For the fireball at x 400 with radius 80, a monster at 480 is hit and one
        // at 482 is spared.
        Enemy* edge = heldMonster(Vec2(400 + c.radius, 240));
        Enemy* outside = heldMonster(Vec2(400 + c.radius + 2, 240));
        cast(c.slot, Vec2(400, 240));
        EXPECT_EQ(magicState[c.slot], 0) << c.slot;
        EXPECT_FALSE(glow(c.slot)->isVisible()) << c.slot;
        EXPECT_FLOAT_EQ(battle->castle->mp, kMaxMana - c.cost) << c.slot;
        advance(2.0);
        EXPECT_FLOAT_EQ(inside->hp, kMonsterHp - c.damage) << c.slot;
        EXPECT_FLOAT_EQ(edge->hp, kMonsterHp - c.damage) << c.slot;
        EXPECT_FLOAT_EQ(outside->hp, kMonsterHp) << c.slot;
        EXPECT_EQ(battle->magicFormation, nullptr);
        // Brings the time since the cast to 4.9 s, and the next step to 5.1 s, on either side of
        // the five-second cool-down.
        advance(2.9);
        EXPECT_EQ(magicState[c.slot], 0) << c.slot;
        advance(0.2);
        EXPECT_EQ(magicState[c.slot], 1) << c.slot;
        // The glow also needs mana. What is left (140, 130 or 120) still covers a second cast of
        // the same spell.
        EXPECT_TRUE(glow(c.slot)->isVisible()) << c.slot;
        endScene();
    }
}

TEST_F(BattleSceneTest, RainOfFireFallsForOnePointNineSecondsAndHitsEachMonsterOnce)
{
    // Puts the rain of fire into slot 0. Row 3 is at level 1, so a hit takes the base 45.
    Data::getInstance()->equipped[1] = 3;
    start();
    readySpells();
    Enemy* early = heldMonster(Vec2(400, 240));
    // About 372 from the centre: 300 across and 220 up.
    Enemy* late = heldMonster(Vec2(700, 460));  // outside the 250 circle at first
    cast(0, Vec2(400, 240));
    const float hit = 45;
    advance(0.45);
    EXPECT_FLOAT_EQ(early->hp, kMonsterHp);
    advance(0.1);  // the first tick at 0.5 s
    EXPECT_FLOAT_EQ(early->hp, kMonsterHp - hit);
    // Now 100 from the centre. The rain tests the monsters again while it falls, so a latecomer is
    // hit as well.
    late->armature->setPosition(500, 240);  // walks in while the rain falls
    advance(0.5);
    EXPECT_FLOAT_EQ(late->hp, kMonsterHp - hit);
    advance(0.8);  // 1.85 s: the last drop is still falling
    // The checks at 1.85 s and 1.95 s enclose the end of the rain at 1.9 s.
    EXPECT_TRUE(battle->isScheduled(&GameMain::fireAttack));
    advance(0.1);
    EXPECT_FALSE(battle->isScheduled(&GameMain::fireAttack));
    advance(1.0);
    // Each monster has lost 45 once, 140 to 95, although the rain went on after its hit.
    EXPECT_FLOAT_EQ(early->hp, kMonsterHp - hit);
    EXPECT_FLOAT_EQ(late->hp, kMonsterHp - hit);
}

TEST_F(BattleSceneTest, CastSpendsTheManaTestedWhenTheTouchBegan)
{
    start();
    readySpells();
    Enemy* m = heldMonster(Vec2(400, 240));
    touchBegin(slotPos(0));
    ASSERT_NE(battle->magicFormation, nullptr);
    battle->castle->mp = 20;  // spent elsewhere while the spell is aimed
    touchMove(Vec2(400, 240));
    touchEnd(Vec2(400, 240));
    // The mana goes below zero, to -40. The release neither tests the cost again nor stops at 0,
    // because the touch was accepted when there was enough.
    EXPECT_FLOAT_EQ(battle->castle->mp, 20 - 60);
    EXPECT_EQ(magicState[0], 0);
    advance(0.5);
    EXPECT_FLOAT_EQ(m->hp, kMonsterHp - 75);
}

TEST_F(BattleSceneTest, DropsFallFromTheUpperLeftOntoTheSpellsPattern)
{
    struct Case {
        int slot, row;
        bool rain;
        std::vector<Vec2> points;  // around the finger at (400, 240); none for the rain
    };
    // A single drop falls on the finger. Three fall 25 above it and 25 below it at 50 to either
    // side; fire and ice share this pattern.
    const Case cases[] = {
        {0, 1, false, {Vec2(400, 240)}},
        {0, 2, false, {Vec2(400, 265), Vec2(450, 215), Vec2(350, 215)}},
        {1, 5, false, {Vec2(400, 265), Vec2(450, 215), Vec2(350, 215)}},
        {0, 3, true, {}},
    };
    for (const Case& c : cases) {
        Data::getInstance()->equipped[size_t(c.slot) + 1] = c.row;
        start();
        readySpells();
        std::vector<Vec2> points = c.points;
        if (c.rain) {
            // Eighteen points over the field, x drawn before y.
            srand48(77);
            for (int k = 0; k < 18; ++k) {
                // x is drawn in a statement of its own because C++ does not fix the order in which
                // arguments are evaluated. Two draws inside one call could swap x and y.
                const double x = 200 + 540 * drand48();
                points.emplace_back(float(x), float(100 + 300 * drand48()));
            }
        }
        touchBegin(slotPos(c.slot));
        touchMove(Vec2(400, 240));
        // Same seed as for the expected points, set right before the release so that no draw made
        // during the aiming can shift the sequence.
        srand48(77);
        touchEnd(Vec2(400, 240));
        const auto& drops = battle->magicBatch->getChildren();
        ASSERT_EQ(drops.size(), points.size()) << c.row;
        for (size_t k = 0; k < points.size(); ++k) {
            // A drop starts 800 to the left of its landing point and 800 above it: the single
            // fireball aimed at (400, 240) starts at (-400, 1040).
            EXPECT_NEAR(drops[k]->getPositionX(), points[k].x - 800, 0.01) << c.row << " #" << k;
            EXPECT_NEAR(drops[k]->getPositionY(), points[k].y + 800, 0.01) << c.row << " #" << k;
            EXPECT_FLOAT_EQ(drops[k]->getRotation(), -25) << c.row;
        }
        // The last drop carries 100 plus the slot number as its tag.
        EXPECT_EQ(drops.back()->getTag(), c.slot == 0 ? 100 : 101) << c.row;
        // The first drop lands on its point upright.
        const std::vector<kf::Ref<kf::Node>> falling(drops.begin(), drops.end());
        // The copies above keep the drops alive once they leave the batch, and later tell them
        // from nodes added since.
        const kf::Ref<kf::Node> first = falling.front();
        advance(0.25);
        EXPECT_NEAR(first->getPositionX(), points[0].x, 0.01) << c.row;
        EXPECT_NEAR(first->getPositionY(), points[0].y, 0.01) << c.row;
        EXPECT_FLOAT_EQ(first->getRotation(), 0) << c.row;
        // Fire leaves a crater where a drop lands; ice leaves none.
        size_t craters = 0;
        // A crater is a node that was not among the drops and lies exactly on the first landing
        // point.
        for (const auto& n : battle->magicBatch->getChildren())
            if (std::find(falling.begin(), falling.end(), n) == falling.end() &&
                n->getPosition() == points[0])
                ++craters;
        EXPECT_EQ(craters, c.slot == 0 ? 1u : 0u) << c.row;
        endScene();
        Data::getInstance()->equipped = {0, 1, 4, 7, 0};
    }
}

TEST_F(BattleSceneTest, ChestDropIsCappedAtTenPerBattle)
{
    struct Case {
        int collected, lying, kind, draw;  // draw: the drop before the cap
        int dropped;
    };
    // Collected, lying and newly dropped chests together never pass ten: with 9 collected, a draw
    // of three gives one; with 8 collected and 1 lying, also one.
    const Case cases[] = {
        {9, 0, 7, 3, 1}, {10, 0, 7, 3, 0}, {8, 1, 7, 3, 1}, {0, 0, 7, 2, 2},
        {0, 0, 8, 1, 1}, {0, 0, 0, 1, 1},  {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        start();
        battle->chestsCollected = c.collected;
        // The qualified call runs the real drop; the override in TestBattle only counts. This
        // chest is dropped before the seed is set, so it cannot use up the draw that the case
        // depends on.
        if (c.lying > 0) battle->GameMain::popChest(heldMonster(Vec2(300, 240), 8));  // one chest
        Enemy* m = heldMonster(Vec2(400, 240), c.kind);
        ASSERT_EQ(battle->chestsOnField(), c.lying);
        // Kind 7 drops one chest plus a draw from 0 to 2, hence draw - 1. Kind 0 drops the draw
        // itself, 0 or 1, and kind 8 needs no seed for its single chest.
        if (c.kind == 7) srand48(seedFor(3, c.draw - 1));
        if (c.kind == 0) srand48(seedFor(2, c.draw));
        battle->GameMain::popChest(m);
        EXPECT_EQ(battle->chestsOnField() - c.lying, c.dropped) << c.collected << " kind " << c.kind;
        endScene();
    }
}

TEST_F(BattleSceneTest, ChestsLandInThreePlacesKeptOnTheField)
{
    struct Case {
        int kind;
        float x;
        std::vector<float> landing;
    };
    // Positions 100 and 200 both land at 230, and 740 is brought back to 715. Further chests land
    // 60 to the left and right of the first, wherever that one was moved.
    const Case cases[] = {
        {0, 200, {230}},  // a boss near the castle: shifted right by 30
        {0, 740, {715}},
        {7, 400, {400, 340, 460}},
        {7, 100, {230, 170, 290}},
    };
    for (const Case& c : cases) {
        start();
        Enemy* m = heldMonster(Vec2(c.x, 300), c.kind);
        // Forces the largest drop: three chests for kind 7, one for kind 0.
        srand48(c.kind == 7 ? seedFor(3, 2) : seedFor(2, 1));
        battle->GameMain::popChest(m);
        ASSERT_EQ(battle->chestsOnField(), int(c.landing.size()));
        EXPECT_FLOAT_EQ(battle->chestMenu->getChildren()[0]->getScale(), 0);
        // By now the chests have grown from nothing to half size and lie 55 below the monster's
        // position.
        advance(0.55);
        for (size_t i = 0; i < c.landing.size(); ++i) {
            kf::Node* chest = battle->chestMenu->getChildren()[i].get();
            EXPECT_NEAR(chest->getPositionX(), c.landing[i], 0.01) << c.x << " #" << i;
            EXPECT_NEAR(chest->getPositionY(), 300 - 55, 0.01);
            EXPECT_FLOAT_EQ(chest->getScale(), 0.5f);
        }
        endScene();
    }
}

TEST_F(BattleSceneTest, TappedChestFliesToTheCounterAndCountsOnce)
{
    start();
    Enemy* m = heldMonster(Vec2(400, 300), 8);
    battle->GameMain::popChest(m);
    advance(0.6);
    kf::Node* chest = battle->chestMenu->getChildren()[0].get();
    tap(chest->getPosition());
    advance(0.1);
    // The chest is still a child of the menu while it flies, so it can be reached a second time.
    // The counter must still end at 1.
    battle->clickSelf(chest);  // collected again while on its way (the victory does this)
    advance(0.5);
    EXPECT_EQ(battle->chestsOnField(), 0);
    EXPECT_EQ(battle->chestsCollected, 1);
    EXPECT_EQ(battle->chestCountLabel->getString(), "1");
}

TEST_F(BattleSceneTest, VictoryWaitsForTheLastMonsterAndTheLastChests)
{
    // The spawn schedule has to run here, since the victory is tested along with it.
    start(true);
    // A battle started alone has no dialog layer, so one is linked by hand and placed beside the
    // battle, where pausing the battle does not hide the result.
    auto dialogs = DialogLayer::create();
    battle->dialogLayer = dialogs.get();
    battle->getParent()->addChild(dialogs);
    // Two ticks make a second, so 120 ticks are 60 s.
    battle->halfSecondTicks = 120;  // second 60 is over
    Enemy* carrier = heldMonster(Vec2(500, 240), 7);
    // A draw of 1 makes kind 7 drop 1 + 1 = 2 chests.
    srand48(seedFor(3, 1));
    battle->GameMain::popChest(carrier);
    ASSERT_EQ(battle->chestsOnField(), 2);
    advance(3);
    EXPECT_TRUE(battle->isRunning());  // the carrier still runs around
    EXPECT_EQ(battle->chestsOnField(), 2);

    carrier->removeSelf();
    advance(1.0);  // the next test sends the chests to the counter
    EXPECT_TRUE(battle->isRunning());
    // Nothing is saved while the chests are still on their way.
    EXPECT_FALSE(std::filesystem::exists(savePath()));
    advance(1.2);
    EXPECT_EQ(battle->chestsCollected, 2);
    EXPECT_FALSE(battle->isRunning());  // paused for the victory dialog
    EXPECT_TRUE(std::filesystem::exists(savePath()));
    EXPECT_NE(dialogs->resultPanel.get(), nullptr);
    EXPECT_TRUE(dialogs->won);
}

TEST_F(BattleSceneTest, DefeatPausesTheBattleAndBelowStageFourTheTutorialToo)
{
    for (int stage : {2, 4}) {
        Data::getInstance()->stage = stage;
        GameMain* game = startScene();
        ASSERT_NE(game, nullptr);
        // Short enough to come before the first lesson (5 s in stage 2, 1 s in stage 4), so it is
        // the defeat and not a lesson that pauses the battle.
        advance(0.5);
        game->gameOver();
        EXPECT_FALSE(game->isRunning());
        EXPECT_EQ(game->helpLayer->isRunning(), stage >= 4) << stage;
        ASSERT_NE(game->dialogLayer, nullptr);
        EXPECT_NE(game->dialogLayer->resultPanel.get(), nullptr);
        EXPECT_FALSE(game->dialogLayer->won);
        endScene();
    }
}

TEST_F(BattleSceneTest, CoinRewardForAWonOrLostBattle)
{
    struct Case {
        int stage;
        bool won;
        int halfSeconds;
        int coins;
    };
    // The full rewards fit 300 + 25 x stage: 400 for stage 4, 1050 for stage 30. A defeat pays the
    // share of the 60 s survived, with half seconds cut off first: 61 ticks count as 30 s, and 182
    // ticks (91 s) count as 60.
    const Case cases[] = {
        {4, false, 60, 200},                       // lost after 30 s: int(30 / 60 x 400)
        {4, false, 61, 200},                       // whole seconds only
        {4, true, 60, 400},     {1, false, 1, 0},  // lost in the first second
        {30, false, 119, 1032},                    // int(59 / 60 x 1050)
        {30, true, 0, 1050},
        // The seconds after the spawn phase add nothing: a defeat pays at
        // most what the victory would.
        {5, false, 120, 425},
        {5, false, 182, 425},
    };
    for (const Case& c : cases) {
        Data::getInstance()->stage = c.stage;
        start();
        battle->halfSecondTicks = c.halfSeconds;
        EXPECT_EQ(battle->stageGoldReward(c.won), c.coins) << c.stage << " " << c.halfSeconds;
        endScene();
    }
}

TEST_F(BattleSceneTest, TutorialStagesPlayTheirLoadoutAndGiveThePlayersBack)
{
    struct Case {
        int stage;
        std::vector<int> during, after;
    };
    const std::vector<int> own = {1, 2, 5, 8, 3};
    // Stage 1 gives the whole loadout back, hero entry included. Stage 2 ends with the loadout it
    // was played with, stage 3 keeps the player's spells but sets the hero entry to 0, and stage 5
    // leaves everything as it is, even the 9 written below.
    const Case cases[] = {
        {1, {1, 3, 6, 9, 4}, {1, 2, 5, 8, 3}},
        {2, {5, 1, -1, -1, 1}, {5, 1, -1, -1, 1}},
        {3, {1, 2, 5, 8, 2}, {1, 2, 5, 8, 0}},
        {5, {1, 2, 5, 8, 3}, {1, 2, 5, 8, 9}},  // only saves
    };
    for (const Case& c : cases) {
        Data* d = Data::getInstance();
        d->stage = c.stage;
        d->equipped = own;
        start(false, true);
        EXPECT_EQ(d->equipped, c.during) << c.stage;
        d->equipped[4] = 9;  // whatever the hero entry holds by the end
        std::filesystem::remove(savePath());
        battle->resetHelpData(c.stage);
        EXPECT_EQ(d->equipped, c.after) << c.stage;
        EXPECT_TRUE(std::filesystem::exists(savePath())) << c.stage;
        endScene();
    }
}

TEST_F(BattleSceneTest, StartIsReportedToTheServiceAndThePlatform)
{
    Data* d = Data::getInstance();
    d->stage = 7;
    d->pendingQueries.clear();
    start();
    ASSERT_FALSE(d->pendingQueries.empty());
    // The report holds a 2, the stage and the start time as 14 digits, separated by commas.
    EXPECT_EQ(d->pendingQueries.back(), "2,7," + kf::WallClock::format("%Y%m%d%H%M%S"));
    EXPECT_TRUE(logContains("the mode is 5, the id is 1, message 7,flag 0"));
}

TEST_F(BattleSceneTest, TutorialStagesPauseForTheirFirstLessonAndTheStoryPausesAtOnce)
{
    struct Case {
        int stage;
        int storySeen;
        double pausedAt;  // seconds; 0: at once; -1: not within 35 s
    };
    const Case cases[] = {{1, 1, 4}, {2, 1, 5}, {3, 1, 30}, {4, 1, 1}, {5, 1, -1}, {5, 0, 0}};
    for (const Case& c : cases) {
        Data* d = Data::getInstance();
        d->stage = c.stage;
        d->battleStorySeen = c.storySeen;
        // The spawn schedule runs in the real scene. A castle this strong cannot fall within 35 s,
        // so a defeat cannot pause the battle in place of a lesson.
        d->castleTable.at(0) = ConfigRow{"castle", "0", "100000000", "0"};
        GameMain* game = startScene();
        ASSERT_NE(game, nullptr);
        if (c.pausedAt == 0) {
            EXPECT_FALSE(game->isRunning());
        } else if (c.pausedAt < 0) {
            advance(35);
            EXPECT_TRUE(game->isRunning());
        } else {
            // Still running 0.1 s before the lesson is due and paused 0.05 s after: for stage 1,
            // the checks fall at 3.9 s and 4.05 s.
            advance(c.pausedAt - 0.1);
            EXPECT_TRUE(game->isRunning()) << c.stage;
            advance(0.15);
            EXPECT_FALSE(game->isRunning()) << c.stage;
        }
        endScene();
    }
}

TEST_F(BattleSceneTest, PauseForgetsTheFingerOnTheFieldAndAnAimedSpell)
{
    start();
    readySpells();
    touchBegin(Vec2(400, 300));
    // Leaving and entering by hand does to the layer what a pause and its end do, with no touch
    // end in between.
    battle->onExit();  // a tutorial lesson or a dialog pauses the battle
    battle->onEnter();
    EXPECT_FALSE(battle->touching);
    countLaunches(1.0);
    EXPECT_EQ(countLaunches(2.0), 0);  // the lifted finger never reached the paused layer

    touchBegin(slotPos(0));  // a new touch is taken
    ASSERT_NE(battle->magicFormation, nullptr);
    battle->onExit();
    battle->onEnter();
    EXPECT_EQ(battle->magicFormation, nullptr);
    EXPECT_EQ(battle->selectedSlot, -1);
    // A spell dropped by the pause costs nothing.
    EXPECT_FLOAT_EQ(battle->castle->mp, kMaxMana);
}

TEST_F(BattleSceneTest, HeroGaugeFillsInThirtyThreePointFourSecondsAndCastleHitsSpeedItUp)
{
    start();
    kf::Node* light = battle->qteButton->getChildByTag(4);
    auto* mask = dynamic_cast<kf::ProgressTimer*>(battle->qteButton->getChildByTag(0));
    ASSERT_NE(mask, nullptr);
    advance(10.05);
    // The mask shows what is still missing. The times fit a gain of 0.003 every 0.1 s: 100 steps
    // make 0.3, so 70 percent stays covered; 333 steps make 0.999, so the 334th, at 33.4 s, fills
    // the gauge.
    EXPECT_NEAR(mask->getPercentage(), 70, 0.01);
    advance(23.2);  // 33.25 s
    EXPECT_FALSE(light->isVisible());
    advance(0.2);
    EXPECT_TRUE(light->isVisible());
    EXPECT_FLOAT_EQ(battle->qteValue, 1);

    // The gauge is spent by the hero button, not while a finger holds the field.
    touchBegin(Vec2(400, 300));
    battle->doQte(nullptr);
    EXPECT_FLOAT_EQ(battle->qteValue, 1);
    touchEnd(Vec2(400, 300));
    battle->doQte(nullptr);
    EXPECT_FLOAT_EQ(battle->qteValue, 0);
    EXPECT_FALSE(light->isVisible());

    // Just short of full, so that one castle hit takes the gauge to 1 or beyond. The next step
    // brings it back to exactly 1.
    battle->qteValue = 0.995f;
    battle->fastIncrease();  // full at once, before the next step clamps it
    EXPECT_GE(battle->qteValue, 1.0f);
    advance(0.1);
    EXPECT_FLOAT_EQ(battle->qteValue, 1);
}

TEST_F(BattleSceneTest, PauseButtonOpensThePauseDialogOnlyWithNoFingerOnTheField)
{
    GameMain* game = startScene();
    ASSERT_NE(game, nullptr);
    const Vec2 pause(34, 480 - 34);
    // Finger 0 stays on the field while finger 1 taps the pause button.
    touchBegin(Vec2(400, 300), 0);
    tap(pause, 1);
    EXPECT_TRUE(game->isRunning());
    EXPECT_EQ(game->dialogLayer->pausePanel.get(), nullptr);
    touchEnd(Vec2(400, 300), 0);
    tap(pause);
    EXPECT_FALSE(game->isRunning());
    EXPECT_NE(game->dialogLayer->pausePanel.get(), nullptr);
}

TEST_F(BattleSceneTest, LightningStrikesAlikeInEveryPatternAndOnlyItsSoundDiffers)
{
    kf::Audio* audio = kf::Audio::getInstance();
    const std::pair<int, int> cases[] = {{7, 21}, {8, 23}, {9, 38}};  // row, sound effect
    for (auto [row, effect] : cases) {
        audio->clearEffectsStarted();
        // Played once only to learn which sound file the effect number stands for; the battle's
        // sounds are then searched for that name.
        Data::getInstance()->playEffect(effect);
        const std::string sound = audio->getEffectsStarted().back();

        Data::getInstance()->equipped[3] = row;
        start();
        readySpells();
        Enemy* m = heldMonster(Vec2(400, 240));
        // Drops the sounds of the start, so that only the cast can supply the expected one.
        audio->clearEffectsStarted();
        cast(2, Vec2(400, 240));
        // Lightning has no fall to wait for: the damage is there within 0.05 s.
        advance(0.05);
        EXPECT_FLOAT_EQ(m->hp, kMonsterHp - 90) << row;
        const std::vector<std::string> started = audio->getEffectsStarted();
        EXPECT_TRUE(std::count(started.begin(), started.end(), sound) > 0) << "row " << row << ": " << sound;
        endScene();
    }
}

TEST_F(BattleSceneTest, EarthquakeAndBladeTouchesStrikeWithTheHero)
{
    Data::getInstance()->equipped[4] = 3;
    start();
    ASSERT_NE(battle->earthquakeBatch, nullptr);
    // Exactly 150 from the touch and still struck, while the one at 151 is not: the border belongs
    // to the circle.
    Enemy* near = heldMonster(Vec2(550, 240));
    Enemy* far = heldMonster(Vec2(400, 391));  // 151 from the touch
    // Set by hand, so the test needs neither a full gauge nor the hero's button.
    battle->earthquakeArmed = true;
    touchBegin(Vec2(400, 240));
    EXPECT_FLOAT_EQ(near->hp, kMonsterHp - 10);  // 150 away: struck
    EXPECT_FLOAT_EQ(far->hp, kMonsterHp);
    EXPECT_TRUE(battle->touches.empty());  // the touch is not kept
    EXPECT_FALSE(battle->touching);
    touchEnd(Vec2(400, 240));
    battle->earthquakeArmed = false;

    // The blade strikes a monster once as the finger enters it.
    battle->bladeMode = true;
    touchBegin(Vec2(300, 100));
    touchMove(Vec2(550, 240));
    // Still inside the same monster: bladeHit, set by the first strike, holds back a second one.
    // The health goes from 130 to 120 and no lower.
    touchMove(Vec2(552, 242));
    EXPECT_FLOAT_EQ(near->hp, kMonsterHp - 20);
    EXPECT_TRUE(battle->bladeHit);
    // Moving off the monster clears bladeHit, which is what lets the next entry strike again, from
    // 120 to 110.
    touchMove(Vec2(700, 100));
    EXPECT_FALSE(battle->bladeHit);
    touchMove(Vec2(550, 240));
    EXPECT_FLOAT_EQ(near->hp, kMonsterHp - 30);
    touchEnd(Vec2(550, 240));
    EXPECT_TRUE(battle->bullets.empty());  // the tower never fired
}
