// The battle's display: the button menu (pause, mana refill, automatic fire,
// hero button with its gauge), the chest and stage counters and the three
// spell buttons.
#include <cstdio>
#include <string>

#include "engine/actions/Actions.h"
#include "engine/scene/Director.h"
#include "engine/ui/ProgressActions.h"
#include "engine/ui/ProgressTimer.h"
#include "game/app/ScaleMenuItem.h"
#include "game/battle/BattleFx.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"

using namespace kf;

namespace {

// Sixteen bytes hold any 32-bit int: the longest, -2147483648, needs eleven characters and the
// terminator.
std::string numberText(int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    return buf;
}

Ref<Sprite> pictureAt(const std::string& name, Vec2 at)
{
    auto s = Sprite::create(name);
    s->setPosition(at);
    return s;
}

// Fades out and back in, once a second, forever.
Ref<Action> blinkForever()
{
    return RepeatForever::create(Sequence::create(FadeOut::create(0.5f), FadeIn::create(0.5f)));
}

// The numbered pictures first..last at `delay` s each, forever.
Ref<Action> loopFrames(const char* pattern, int first, int last, float delay)
{
    return RepeatForever::create(battlefx::frames(pattern, first, last, delay));
}

}  // namespace

// Builds the display once from the current loadout. The hero and spell pictures are chosen here,
// so a later change to the equipped list does not alter them, although spellRow reads the list
// anew on each call.
void GameMain::initUI()
{
    Data* data = Data::getInstance();
    const Size win = Director::getInstance()->getWinSize();
    // The centre for pictures inside a round button, in the button's own coordinates. The mana
    // button's place on screen has the same numbers only by its position in the corner.
    const Vec2 inButton(47, 47);

    auto menu = Menu::create();
    menu->setPosition(0, 0);
    hudMenu = menu;
    addChild(menu, 7);
    // Disabling the menu blocks its buttons as a group in the first two stages. The stage tests
    // further down act on single buttons, so enabling the menu again does not free those.
    if (stage == 1 || stage == 2) menu->setEnabled(false);

    auto pause = ScaleMenuItem::create(Sprite::create("pause.png"), this, &GameMain::pauseGame);
    pause->setPosition(34, win.height - 34);
    menu->addChild(pause, 0, kPauseTag);

    auto mana = ScaleMenuItem::create(Sprite::create("shizixing.png"), this, &GameMain::addMana);
    mana->setPosition(47, 47);
    mana->addChild(pictureAt("crystal.png", inButton), 1);
    auto plus = pictureAt("add.png", inButton);
    plus->runAction(blinkForever());
    // The blinking runs on while the sign is hidden. Showing it takes only setVisible, which the
    // fade does not touch because it works on the opacity.
    plus->setVisible(false);
    mana->addChild(plus, 2, 0);
    mana->setEnabled(false);
    addManaButton = mana;
    menu->addChild(mana);

    auto autoFireItem = MenuItemSprite::create(Sprite::create("zddg.png"), Sprite::create("zddg1.png"),
                                               MenuCallback(this, &GameMain::toAutoFire));
    autoFireItem->setPosition(310, 47);
    auto flames = pictureAt("btnFire1.png", Vec2(27, 27));
    flames->setVisible(false);
    flames->runAction(loopFrames("btnFire%d.png", 1, 8, 0.12f));
    autoFireItem->addChild(flames, 1, 0);
    if (stage == 1) autoFireItem->setVisible(false);
    if (stage == 2) autoFireItem->setEnabled(false);
    autoFireButton = autoFireItem;
    menu->addChild(autoFireItem);

    // The hero button: portrait, the gauge mask (full while the gauge is
    // empty) and the ready light.
    auto hero = ScaleMenuItem::create(Sprite::create("kuang.png"), this, &GameMain::doQte);
    hero->setPosition(453, 50);
    const int heroIndex = data->equipped.size() > 4 ? data->equipped[4] : 0;
    char name[32];
    // Picture numbers start at 1 and hero indices at 0, so hero 2 shows heroS3.png. A list too
    // short to name a hero falls back to hero 0.
    std::snprintf(name, sizeof name, "heroS%d.png", heroIndex + 1);
    hero->addChild(pictureAt(name, Vec2(51, 50)), 1);
    const Size heroSize = hero->getContentSize();
    const Vec2 heroCentre(heroSize.width / 2, heroSize.height / 2);
    auto gauge = ProgressTimer::create(Sprite::create("qteMask.png"));
    gauge->setType(ProgressTimer::Type::Radial);
    gauge->setReverseDirection(true);
    // The mask covers the portrait at 100 and uncovers it as the percentage falls, so a battle
    // starts with an empty gauge.
    gauge->setPercentage(100);
    gauge->setPosition(heroCentre);
    hero->addChild(gauge, 2, 0);
    auto light = pictureAt("qteLight1.png", heroCentre);
    light->setVisible(false);
    light->runAction(loopFrames("qteLight%d.png", 1, 8, 0.08f));
    hero->addChild(light, 3, 4);
    if (stage == 2 || stage == 3) hero->setEnabled(false);
    qteButton = hero;
    menu->addChild(hero);

    // The icon stands at the point to which openChest sends a tapped chest (kChestCounter in
    // GameMainEnd.cpp). Move both together, or the chests fly past the counter.
    auto chestIcon = pictureAt("box_gold_closed.png", Vec2(165, 458));
    chestIcon->setScale(0.5f);
    addChild(chestIcon, 1);
    auto chestLabel = Label::create(numberText(chestsCollected), "Marker Felt", 24);
    chestLabel->setPosition(210, 458);
    chestCountLabel = chestLabel;
    addChild(chestLabel, 1);

    addChild(pictureAt("guanka.png", Vec2(388, 458)), 1);
    auto stageLabel = Label::create(numberText(stage), "Marker Felt", 24);
    // Anchored at its left edge, the number grows to the right, away from the icon, when the stage
    // reaches two digits.
    stageLabel->setAnchorPoint(Vec2(0, 0.5f));
    stageLabel->setPosition(418, 458);
    addChild(stageLabel, 1);

    // The spell buttons stand at x = 553, 653 and 753. They are children of the layer, not of the
    // menu, so disabling the menu does not affect them.
    for (int i = 0; i < 3; ++i) {
        auto button = pictureAt("shizixing.png", Vec2(553 + 100 * float(i), 47));
        const int row = spellRow(i);
        if (row < 0) {
            button->addChild(pictureAt("lock.png", inButton), 1);
        } else {
            std::snprintf(name, sizeof name, "magicC%d.png", row + 1);
            button->addChild(pictureAt(name, inButton), 1);
        }

        auto mask = ProgressTimer::create(Sprite::create("magicMask.png"));
        mask->setType(ProgressTimer::Type::Bar);
        // With the midpoint at the bottom and change in y only, the mask keeps its full width and
        // sinks from the top as the percentage runs from 100 to 0.
        mask->setMidpoint(Vec2(0, 0));
        mask->setBarChangeRate(Vec2(0, 1));
        mask->setPosition(inButton);
        button->addChild(mask, 2, 0);

        auto lowMana = pictureAt("lowmana1.png", inButton);
        const Size lowSize = lowMana->getContentSize();
        auto lowGlow = pictureAt("lowmana2.png", Vec2(lowSize.width / 2, lowSize.height / 2));
        lowGlow->runAction(blinkForever());
        lowMana->addChild(lowGlow);
        lowMana->setVisible(false);
        // GameMainSpells.cpp finds these children by tag: 0 mask, 2 low mana, 3 glow, 4 crystal. A
        // number changed here must change there too, or the lookup no longer finds its node.
        button->addChild(lowMana, 4, 2);

        auto glow = pictureAt("jinengtexiao1.png", inButton);
        glow->setScale(0.95f);
        glow->setVisible(false);
        glow->runAction(loopFrames("jinengtexiao%d.png", 1, 8, 0.12f));
        button->addChild(glow, 5, 3);

        auto crystal = pictureAt("crystal.png", Vec2(70, 70));
        crystal->setVisible(false);
        crystal->runAction(RepeatForever::create(
            Sequence::create(ScaleTo::create(0.5f, 0.8f), ScaleTo::create(0.5f, 1.0f))));
        button->addChild(crystal, 6, 4);

        // The first cool-down starts with the battle.
        if (row >= 0)
            mask->runAction(
                Sequence::create(ProgressFromTo::create(5, 100, 0),
                                 CallFuncN::create(Callback<Node*>(this, &GameMain::magicReady))));
        // The slot number is the tag: spellButton looks the button up by it, and magicReady reads
        // it back from the mask's parent.
        addChild(button, 7, i);
    }

    // This has to come after the loop, as it finds the buttons through their tags. It sets the
    // low-mana and crystal signs for the starting mana.
    checkMagicState();
}

Sprite* GameMain::spellButton(int slot) const
{
    if (slot < 0 || slot > 2) return nullptr;
    return dynamic_cast<Sprite*>(getChildByTag(slot));
}

// Slots 0 to 2 read entries 1 to 3 of the equipped list. The result is -1 for a bad slot, a short
// list or a row outside the table, and callers treat that as a locked slot.
int GameMain::spellRow(int slot) const
{
    const std::vector<int>& equipped = Data::getInstance()->equipped;
    const size_t i = size_t(slot) + 1;
    if (slot < 0 || slot > 2 || i >= equipped.size()) return -1;
    const int row = equipped[i];
    // Row 0 is not accepted as a spell: a table of ten rows allows 1 to 9.
    return row >= 1 && size_t(row) < Data::getInstance()->magicTable.size() ? row : -1;
}
