// The battle scene layer: creation, the battle timer and QTE gauge, the touch
// handlers, the buttons, entering and leaving the stage, the tutorial hooks.
#include "game/battle/GameMain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/actions/Actions.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/render/SpriteFrame.h"
#include "engine/scene/Director.h"
#include "engine/ui/ProgressTimer.h"
#include "game/battle/BattleFx.h"
#include "game/battle/BattleValues.h"
#include "game/battle/Castle.h"
#include "game/battle/Tower.h"
#include "game/dialogs/DialogLayer.h"
#include "game/qte/QTELayer.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpLayer.h"

using namespace kf;
using battlefx::call;

// A global that outlives the battle, so init writes these starting values again for each new one.
int magicState[6] = {0, 0, 0, 1, 1, 1};

namespace {
// Tags on the hero button.
constexpr int kQteMaskTag = 0;
constexpr int kQteLightTag = 4;
// Spell buttons are found within this distance of their position.
constexpr float kSpellTouchRadius = 70;
// Tag of the earthquake's shake on the layer.
constexpr int kShakeTag = 999;

// Grows the list when needed and fills the gap with -1, the empty slot. Setting index 4 in a list
// of 2 leaves entries 2 and 3 at -1.
void setEquipped(std::vector<int>& equipped, size_t i, int v)
{
    if (equipped.size() <= i) equipped.resize(i + 1, -1);
    equipped[i] = v;
}
}  // namespace

Ref<Scene> GameMain::scene()
{
    auto s = Scene::create();
    auto layer = GameMain::create();
    if (!layer) return nullptr;  // the running scene stays (logged by SceneFlow)
    auto qte = QTELayer::create();
    auto dialogs = DialogLayer::create();
    auto help = HelpLayer::create();
    // These are plain pointers; the scene's child list keeps the layers alive. A layer that could
    // not be built stays null, which is why the battle tests them before use.
    layer->qteLayer = qte;
    layer->dialogLayer = dialogs;
    layer->helpLayer = help;
    if (qte) qte->battle = layer;
    if (help) help->game = layer.get();
    s->addChild(layer);
    if (qte) s->addChild(qte);
    if (dialogs) s->addChild(dialogs);
    if (help) s->addChild(help);
    return s;
}

Ref<GameMain> GameMain::create()
{
    // The Ref owns the new object before init runs, so a failed init releases it on return.
    Ref<GameMain> layer = adoptRef(new GameMain());
    if (!layer->init()) return nullptr;
    return layer;
}

GameMain::~GameMain() = default;

bool GameMain::init()
{
    Data::getInstance()->preloadEffects();
    if (!WarLayer::init(this, 1)) return false;
    srand48(WallClock::seed());
    const int ready[6] = {0, 0, 0, 1, 1, 1};
    std::copy(ready, ready + 6, magicState);

    // The tutorial stages play with a loadout of their own; resetHelpData
    // puts savedLoadout back when the battle ends.
    Data* data = Data::getInstance();
    std::vector<int>& equipped = data->equipped;
    savedLoadout.clear();
    // Entry 0 holds equipped[1] and entry 3 holds equipped[4], the hero. Slots missing from a
    // short list are saved as -1. Slot 0 is not saved, although stage 2 overwrites it.
    for (size_t i = 1; i <= 4; ++i) savedLoadout.push_back(i < equipped.size() ? equipped[i] : -1);
    if (data->stage == 1) {
        setEquipped(equipped, 1, 3);
        setEquipped(equipped, 2, 6);
        setEquipped(equipped, 3, 9);
        setEquipped(equipped, 4, 4);
    } else if (data->stage == 2) {
        setEquipped(equipped, 0, 5);
        setEquipped(equipped, 4, 1);
        setEquipped(equipped, 1, 1);
        setEquipped(equipped, 2, -1);
        setEquipped(equipped, 3, -1);
        // Here the player's own choice is not kept: these values replace the saved ones and are
        // what the player has after the stage.
        savedLoadout = {1, -1, -1, 1};
    } else if (data->stage == 3) {
        setEquipped(equipped, 4, 2);
        savedLoadout[3] = 0;
    }
    // Whatever this battle saves (the story's end, a refill, a paid hero
    // event) keeps the loadout the player will have after it, never the
    // tutorial's: a game closed mid-battle comes back with the player's own.
    data->playerLoadout.clear();
    // Has to come after the stage branches above, since stages 2 and 3 alter savedLoadout, from
    // which the restored loadout comes.
    if (data->stage >= 1 && data->stage <= 3) data->playerLoadout = restoredLoadout(data->stage);

    setTouchEnabled(true);
    setTouchPriority(0);
    setSwallowsTouches(true);
    battleSeconds = 60;
    halfSecondTicks = 0;
    tenthSecondTicks = 0;
    stage = data->stage;
    stageMonsterNum = GetstageMonsterNum();
    // Spreads the stage's monsters over the 60 seconds of the timer: 90 monsters give 1.5 per
    // second.
    monsterPerSec = float(stageMonsterNum) / 60;
    selectedSlot = -1;
    qteRunning = earthquakeArmed = bladeMode = bladeHit = false;
    qteValue = 0;
    // Added every 0.1 s by updateTime, so an empty gauge fills in about 33 seconds if no castle
    // hit speeds it up.
    qteRate = 0.003f;
    qteHitList.clear();
    fireHitList.clear();
    iceHitList.clear();

    initWaveInfo(stage);
    auto chests = Menu::create();
    chests->setPosition(0, 0);
    chestMenu = chests;
    addChild(chests, 1);

    initUI();

    // Tests the loadout after the tutorial changes. For other heroes earthquakeBatch stays null,
    // and earthquake checks for that.
    if (equipped.size() > 4 && equipped[4] == 3) {
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("shawang.plist");
        auto batch = SpriteBatchNode::create("shawang.png", 29);
        earthquakeBatch = batch;
        addChild(batch, 0);
    }

    touches.clear();
    schedule(&GameMain::updateEnemy, 0.5f);
    schedule(&GameMain::updateTime, 0.1f);

    // The delays are actions on this layer and stand still while it is paused. They count battle
    // time, not the time spent in dialogs or lessons.
    auto after = [this](float seconds, void (GameMain::*hook)()) {
        runAction(Sequence::create(DelayTime::create(seconds), call(this, hook)));
    };
    switch (stage) {
        case 1:
            after(4, &GameMain::enterHelper);
            break;
        case 2:
            after(5, &GameMain::enterHelper22);
            after(25, &GameMain::enterHelper);
            break;
        case 3:
            after(30, &GameMain::enterHelper);
            after(58, &GameMain::enterHelper2);
            break;
        case 4:
            after(1, &GameMain::enterHelper);
            break;
        default:
            break;
    }

    char stageText[16];
    std::snprintf(stageText, sizeof stageText, "%d", stage);
    data->AddHttpQuery_save(std::string("2,") + stageText);
    data->sendCollection(5, "1", stageText, "0");
    return true;
}

void GameMain::updateTime(float)
{
    // The counter is a float, so the divisions keep their fraction: 300 steps are 30 s, 30 / 60 =
    // 0.5, and the bar stands at 50 percent.
    tenthSecondTicks += 1;
    const float f = std::min(1.0f, tenthSecondTicks / 10 / battleSeconds);
    if (timeBar) timeBar->setPercentage(100 * f);
    if (skull && timeBar && timeBar->getSprite())
        skull->setPositionX(753 - f * timeBar->getSprite()->getContentSize().width);

    qteValue += qteRate;
    Node* light = qteButton ? qteButton->getChildByTag(kQteLightTag) : nullptr;
    // fastIncrease may have pushed the value past 1; it is cut back here. The gauge also fills
    // during a running event, but the light then stays off until the event is over.
    if (qteValue >= 1) {
        qteValue = 1;
        if (!qteRunning && light && !light->isVisible()) light->setVisible(true);
    }
    // While the tutorial has not yet shown the hero, the gauge looks full.
    const int helpStep = helpLayer ? helpLayer->helpStep : 1000;
    // Without a tutorial layer the step counts as 1000, past all of these limits, so the true
    // gauge is shown.
    const bool tutorialGauge = (stage == 1 && helpStep < 9) || ((stage == 2 || stage == 3) && helpStep < 3);
    // The mask covers the part still to be charged: a value of 0.25 leaves 75 percent covered. The
    // tutorial changes the picture alone; doQte still goes by qteValue.
    if (auto* mask =
            dynamic_cast<ProgressTimer*>(qteButton ? qteButton->getChildByTag(kQteMaskTag) : nullptr))
        mask->setPercentage(tutorialGauge ? 0 : 100 - qteValue * 100);
}

// Not clamped: the next timer step does that.
void GameMain::fastIncrease()
{
    qteValue += 3 * qteRate;
}

int GameMain::chestsOnField() const
{
    return chestMenu ? int(chestMenu->getChildrenCount()) : 0;
}

void GameMain::onEnter()
{
    WarLayer::onEnter();
    // The story needs the dialog layer; a battle without one just plays.
    if (Data::getInstance()->battleStorySeen == 0 && dialogLayer) {
        // The layer is entered and paused again at once, then the story plays. It resumes through
        // onEnter, so battleStorySeen must be set by then or the story would start over.
        onExit();
        dialogLayer->doDialogCartoon(this);
    }
}

void GameMain::onExit()
{
    if (selectedSlot >= 0) closeMagic();
    // The touch is forgotten with the hold it made: its end will not reach a
    // paused layer, and the tower must not go on firing for it.
    touches.clear();
    touching = false;
    WarLayer::onExit();
}

void GameMain::pauseGame(Object*)
{
    // Ignored while a finger is down, so an aimed spell or a held shot is not cut off by the
    // button.
    if (!touches.empty()) return;
    Data::getInstance()->playEffect(1);
    onExit();
    if (dialogLayer) dialogLayer->doDialogPause(this);
}

void GameMain::toAutoFire(Object*)
{
    // Works on autoFireButton, not on the sender, so a null sender is fine. Switching on fires a
    // first shot right away.
    autoFire = !autoFire;
    if (auto* button = dynamic_cast<MenuItemSprite*>(autoFireButton)) {
        button->setNormalImage(Sprite::create(autoFire ? "zddg1.png" : "zddg.png"));
        if (Node* flames = button->getChildByTag(0)) flames->setVisible(autoFire);
    }
    if (autoFire && tower) tower->fire();
}

void GameMain::doQte(Object*)
{
    if (!touches.empty() || qteRunning) return;
    if (qteValue >= 1) {
        doQte2();
        return;
    }
    // The prompt sells the event early; without a dialog layer there is
    // nobody to ask, and the battle goes on.
    if (!dialogLayer) return;
    // Paused before the prompt opens, so the battle does not run on while the player decides.
    onExit();
    dialogLayer->doDialogQTE(this);
}

void GameMain::doQte2()
{
    // The charge is used up even when the event starts before the gauge is full: a gauge at 0.6
    // drops to 0 as well.
    qteValue = 0;
    // Set before the hand-over. It keeps doQte from starting a second event and updateTime from
    // lighting the button meanwhile.
    qteRunning = true;
    if (Node* light = qteButton ? qteButton->getChildByTag(kQteLightTag) : nullptr) light->setVisible(false);
    jumpToQTE();
}

void GameMain::enterHelper()
{
    // Without a tutorial layer nobody would resume the battle.
    if (!helpLayer) return;
    // Pausing runs the layer's onExit, so a spell being aimed is cancelled and a held touch
    // forgotten when the lesson starts.
    onExit();
    switch (stage) {
        case 1:
            helpLayer->clickThescreeen(1);
            break;
        case 2:
        case 3:
            helpLayer->help2help(stage);
            break;
        case 4:
            helpLayer->help4help();
            break;
        default:
            break;
    }
}

void GameMain::enterHelper22()
{
    if (!helpLayer) return;
    onExit();
    helpLayer->help2helpclick();
}

void GameMain::enterHelper2()
{
    // Stage 3's second lesson, 58 seconds into the battle and thus 2 seconds before the timer bar
    // is full.
    if (!helpLayer) return;
    onExit();
    helpLayer->help3help();
}

void GameMain::helpClickEnable()
{
    if (!hudMenu) return;
    // The menu is switched on as a whole first, then the pause item is switched off on its own.
    hudMenu->setEnabled(true);
    if (auto* pause = dynamic_cast<MenuItem*>(hudMenu->getChildByTag(kPauseTag))) pause->setEnabled(false);
}

void GameMain::removeSelf(Node* node)
{
    if (node) node->removeFromParent();
}

bool GameMain::onTouchBegan(Touch* touch)
{
    // One finger at a time: a second touch is refused until the first has ended, been cancelled or
    // been forgotten by onExit.
    if (!touches.empty()) return false;
    touches.push_back(touch->getId());
    touchPoint = touch->getLocation();
    if (bladeMode) return true;
    if (earthquakeArmed) {
        // The touch is used up by the strike. Returning false means no end event will come, so the
        // list is emptied here, or later touches would be refused.
        earthquake(touchPoint);
        touches.clear();
        return false;
    }

    // The lowest slot within 70 units wins if two buttons are both in reach. A touch near none of
    // them fires the tower.
    selectedSlot = -1;
    for (int i = 0; i < 3 && selectedSlot < 0; ++i)
        if (Sprite* button = spellButton(i);
            button && button->getPosition().distance(touchPoint) <= kSpellTouchRadius)
            selectedSlot = i;
    if (selectedSlot < 0) {
        touching = true;
        if (tower) tower->fire();
        return true;
    }

    const int i = selectedSlot;
    if (magicState[i + 3] == 0) Data::getInstance()->playEffect(31);
    const auto refuse = [this] {
        selectedSlot = -1;
        touches.clear();
        return false;
    };
    if (magicState[i] != 1 || magicState[i + 3] != 1) {
        // Cooling down or empty (the mana is there), or no crystal to pay
        // for a refill: nothing to aim.
        if (magicState[i + 3] == 1 || Data::getInstance()->crystals < 1) return refuse();
        // Reached when the mana is missing and there is a crystal. The slot is tested again
        // afterwards because a refill may leave it unready, for instance when it is still cooling
        // down.
        addMana(addManaButton);
        if (magicState[i] != 1 || magicState[i + 3] != 1) return refuse();
    }
    return checkMagic();
}

void GameMain::onTouchMoved(Touch* touch)
{
    if (bladeMode) {
        bladeStrike(touch->getLocation());
        return;
    }
    touchPoint = touch->getLocation();
    if (selectedSlot < 0) return;
    const bool inside =
        touchPoint.x > 0 && touchPoint.x < winSize.width && touchPoint.y > 0 && touchPoint.y < winSize.height;
    // Dragging the finger off the screen cancels the aim without casting. The edge itself counts
    // as outside.
    if (!inside)
        closeMagic();
    else if (magicFormation)
        magicFormation->setPosition(touchPoint);
}

void GameMain::onTouchEnded(Touch*)
{
    touches.clear();
    if (bladeMode) return;
    touching = false;
    if (selectedSlot >= 0) {
        // The cast has to come before closeMagic, which ends the aiming. The spell lands at the
        // last point seen by began or moved, since the end of the touch does not update
        // touchPoint.
        castMagic(selectedSlot);
        closeMagic();
    }
}

void GameMain::onTouchCancelled(Touch*)
{
    touching = false;
    touches.clear();
    // Unlike a normal end, a cancelled touch drops the aimed spell without casting it.
    if (selectedSlot >= 0) closeMagic();
}

float GameMain::heroDamage() const
{
    Data* data = Data::getInstance();
    const int hero = data->equipped.size() > 4 ? data->equipped[4] : -1;
    // An empty hero slot, a row outside the table or a row with fewer than 6 columns gives 0
    // damage instead of a read out of range.
    if (hero < 0 || size_t(hero) >= data->heroTable.size() || data->heroTable[size_t(hero)].size() < 6)
        return 0;
    const int level = battlevalues::levelAt(data->heroLevels, size_t(hero));
    return float(battlevalues::levelInt(data->heroTable[size_t(hero)], 4, level));
}

void GameMain::earthquake(Vec2 at)
{
    // Crack and ring are for show and need the batch; the damage and the shake below happen
    // without it too.
    if (earthquakeBatch) {
        if (Ref<Sprite> crack = battlefx::frameSprite("dizhen%d.png", 1)) {
            crack->setPosition(at);
            crack->runAction(
                Sequence::create(battlefx::frames("dizhen%d.png", 1, 6, 0.12f), RemoveSelf::create()));
            earthquakeBatch->addChild(crack);
        }
        if (Ref<Sprite> ring = Sprite::createWithSpriteFrameName("bowen.png")) {
            ring->setPosition(at);
            ring->runAction(Sequence::create(
                Spawn::create(ScaleTo::create(0.6f, 2.0f), FadeOut::create(0.6f)), RemoveSelf::create()));
            earthquakeBatch->addChild(ring);
        }
    }
    const float damage = heroDamage();
    RefVector<Enemy> struck;
    for (size_t i = 0; i < monsters.size(); ++i) {
        Enemy* m = monsters[i];
        // Monsters still beyond the right edge are spared; the others are hit up to and including
        // 150 units from the touch.
        if (m && !m->dead && m->armature && m->getPosition().x <= winSize.width &&
            m->getPosition().distance(at) <= 150)
            struck.pushBack(Ref<Enemy>(m));
    }
    // Striking is a second pass over a list of its own, so changes UnderAttack makes to `monsters`
    // cannot upset the search. The Refs keep the struck ones alive until the end.
    for (size_t i = 0; i < struck.size(); ++i) struck[i]->UnderAttack(damage, 7);

    auto shake = [] {
        const float d = float(5 + 15 * drand48());
        return drand48() < 0.5 ? -d : d;
    };
    const float dx = shake();
    const float dy = shake();
    // A quake still running is stopped first, wherever it has moved the layer. With dx 10 the new
    // one goes 10 right, then to 10 left, and the final MoveTo is absolute, so the layer ends at
    // its origin.
    stopActionByTag(kShakeTag);
    auto quake =
        Sequence::create(MoveBy::create(0.02f, Vec2(dx, dy)), MoveBy::create(0.02f, Vec2(-2 * dx, -2 * dy)),
                         MoveTo::create(0.02f, Vec2(0, 0)));
    quake->setTag(kShakeTag);
    runAction(quake);
}

void GameMain::bladeStrike(Vec2 at)
{
    // The finger counts as a 5 by 5 box, the monster as three quarters of its content size.
    const auto overlaps = [&](Armature* a) {
        const Size s = a->getContentSize();
        return isCollision(at, a->getPosition(), 5, 5, s.width * 0.75f, s.height * 0.75f);
    };
    if (Armature* target = bladeTarget.get()) {
        // While the finger stays on the struck monster nothing more happens, so one pass costs it
        // one hit. Once the finger has left, the same monster can be struck again.
        if (overlaps(target) && target->getPositionX() <= winSize.width) return;
        bladeHit = false;
        bladeTarget = WeakRef<Armature>();
    }
    for (size_t i = 0; i < monsters.size(); ++i) {
        // The Ref keeps the monster alive through UnderAttack, even if the strike takes it out of
        // the list.
        Ref<Enemy> m(monsters[i]);
        if (!m || m->dead || !m->armature || m->getPosition().x > winSize.width ||
            !overlaps(m->armature.get()))
            continue;
        // Noted before the strike, while the armature is known to exist. The return below limits
        // one finger movement to one monster.
        bladeTarget = m->armature.get();
        bladeHit = true;
        m->UnderAttack(heroDamage(), 7);
        return;
    }
}
