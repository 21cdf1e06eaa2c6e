// The upgrade-screen tutorial: the main course and the item, hero and
// hero-unlock lessons.
#include "game/tutorial/HelpUpgrade.h"

#include <algorithm>
#include <cstddef>

#include "engine/actions/Actions.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Menu.h"
#include "game/state/Data.h"
#include "game/upgrade/ItemRules.h"
#include "game/upgrade/Upgrade.h"
#include "game/upgrade/UpgradeLayout.h"

using namespace kf;
using Side = HelpKit::Side;

namespace {

// Tags of the actions a step leaves pending (its click flag on this layer,
// the unlock lesson's moves on the guide panel and the hand and ring).
constexpr int kStepTag = 0x68656c70;

// The course's steps: what the guide says and where the panel stands, the
// control under the spotlight and how the spotlight is stretched over it,
// and when the step takes its touch. Every step but the first comes right
// after a resume has shown step 1 again; what a step does not set itself it
// keeps from there: the spotlight's stretch over the tab (steps 3 to 6) and
// the panel on the right side (step 3, with the panel still aside).
struct MainStep {
    int speech;
    Side side;
    Vec2 panel;
    Vec2 target;
    Vec2 spotScale;
    float clicksAfter;
};
constexpr Vec2 kPanelHome{0, 0};
constexpr Vec2 kPanelAside{-130, -130};
constexpr Vec2 kTabScale{0.9f, 0.5f};
const MainStep kMainSteps[6] = {
    {11, Side::Right, kPanelHome, {57, 172}, kTabScale, 0.5f},      // the tower tab
    {12, Side::Left, kPanelAside, {250, 178}, {0.6f, 0.6f}, 1.0f},  // tower 5 on the tower page
    {13, Side::Right, kPanelAside, {725, 55}, kTabScale, 1.0f},     // the upgrade button
    {14, Side::Right, kPanelHome, {174, 442}, kTabScale, 1.0f},     // the first loadout slot
    {14, Side::Right, kPanelHome, {214, 370}, kTabScale, 1.0f},     // tower 5 in its selector
    {20, Side::Left, kPanelHome, {730, 442}, kTabScale, 1.0f},      // the go button
};
constexpr int kLastStep = 6;
constexpr int kCourseTower = 5;  // the tower the course buys and points at
constexpr int kFirstSlot = 0;

// The lessons.
constexpr int kItemSpeech = 15, kHeroSpeech = 16;
constexpr float kItemSpotScale = 0.5f;
constexpr float kLessonClicksAfter = 1.0f;
constexpr int kItemFlag = 0, kHeroFlag = 1, kUnlockFlag = 2;
// The hero-unlock lesson: the hero tab, the hero's card, the unlock button.
constexpr int kUnlockSpeech = 17;  // 18 and 19 in the later phases
constexpr Vec2 kHeroTab{57, 110};
constexpr Vec2 kHeroTabScale{0.8f, 0.6f};
constexpr float kCardSpotY = 235, kCardHandY = 240;
constexpr Vec2 kCardScale{1.6f, 2.2f};
// Hero 3's card lies off the screen until the hero page is moved left.
constexpr int kFarHero = 3;
constexpr float kFarPageX = -345;
constexpr Vec2 kUnlockButton{730, 55};
constexpr float kUnlockSpotScale = 0.5f;
constexpr float kUnlockMove = 0.8f, kUnlockEaseRate = 0.5f;
constexpr float kTabClicksAfter = 0.5f, kUnlockClicksAfter = 0.6f;

// Choice `row` of the screen's open selector of loadout slot `slot`, or null.
Node* selectorChoice(const Upgrade& screen, int slot, int row)
{
    Node* selector = screen.getChildByTag(Upgrade::kSelectorTag + slot);
    if (!selector) return nullptr;
    for (const Ref<Node>& child : selector->getChildren())
        if (dynamic_cast<Menu*>(child.get())) return child->getChildByTag(row);
    return nullptr;
}

// The middle of the screen: where a touch for "any touch" goes.
constexpr Vec2 kAnywhere{400, 240};

Ref<Action> tagged(Ref<Action> a)
{
    a->setTag(kStepTag);
    return a;
}

Ref<ActionInterval> easedMove(Vec2 to)
{
    return EaseOut::create(MoveTo::create(kUnlockMove, to), kUnlockEaseRate);
}

}  // namespace

Ref<HelpUpgrade> HelpUpgrade::create()
{
    Ref<HelpUpgrade> layer = adoptRef(new HelpUpgrade());
    if (!layer->init()) return nullptr;
    return layer;
}

bool HelpUpgrade::init()
{
    if (!Layer::init()) return false;
    kit = HelpKit::install(*this);
    return true;
}

// ---- Showing steps ------------------------------------------------------------

void HelpUpgrade::beginStep(Showing what)
{
    stopActionByTag(kStepTag);
    for (Node* n : {kit.guide(), kit.hand(), kit.ring()}) n->stopActionByTag(kStepTag);
    mainClick = boxClick = heroClick = lockClick = false;
    // Another lesson taking over ends the unlock lesson (it comes again on a
    // later visit: its flag is not set).
    if (what != Showing::Unlock) lockPhase = 0;
    kit.root->setVisible(true);
    for (Node* n : {static_cast<Node*>(kit.spotlight.get()), kit.hand(), kit.ring(), kit.guide()})
        n->setVisible(true);
}

void HelpUpgrade::clickAfter(float delay, void (HelpUpgrade::*flagOn)())
{
    runAction(tagged(Sequence::create(DelayTime::create(delay), CallFunc::create(Callback<>(this, flagOn)))));
}

void HelpUpgrade::dialogSethuonvP(Side side)
{
    kit.setGuideSide(side);
}

void HelpUpgrade::showMainStep(int step)
{
    const MainStep& s = kMainSteps[step - 1];
    beginStep(Showing::Course);
    kit.setSpeech(Data::getInstance()->messages[static_cast<size_t>(s.speech)]);
    dialogSethuonvP(s.side);
    kit.guide()->setPosition(s.panel);
    kit.pointAt(s.target);
    kit.spotlight->setVisible(false);
    kit.placeSpotlight(s.target, s.spotScale.x, s.spotScale.y);
    kit.spotlight->setVisible(true);
    mainStep = step;
    if (step == kLastStep) upgradHelpCall6Delay1();
    clickAfter(s.clicksAfter, &HelpUpgrade::mainClickOn);
}

void HelpUpgrade::upgradHelpCall1()
{
    showMainStep(1);
}
void HelpUpgrade::upgradHelpCall2()
{
    showMainStep(2);
}
void HelpUpgrade::upgradHelpCall3()
{
    showMainStep(3);
}
void HelpUpgrade::upgradHelpCall4()
{
    showMainStep(4);
}
void HelpUpgrade::upgradHelpCall5()
{
    showMainStep(5);
}
void HelpUpgrade::upgradHelpCall6()
{
    showMainStep(6);
}

void HelpUpgrade::upgradHelpCall6Delay1()
{
    // Step 6 is on show: whatever happens next, the course is done.
    Data* data = Data::getInstance();
    data->upgradeHelpDone = 1;
    data->M2F();
}

void HelpUpgrade::boxhelpCall(int slot, float x, float y)
{
    beginStep(Showing::Item);
    boxSlot = slot;
    kit.setSpeech(Data::getInstance()->messages[kItemSpeech]);
    dialogSethuonvP(Side::Right);
    kit.guide()->setPosition(kPanelHome);
    kit.placeSpotlight({x, y}, kItemSpotScale, kItemSpotScale);
    kit.pointAt({x, y});
    clickAfter(kLessonClicksAfter, &HelpUpgrade::boxClickOn);
}

void HelpUpgrade::heroHelpCall()
{
    beginStep(Showing::Hero);
    kit.setSpeech(Data::getInstance()->messages[kHeroSpeech]);
    for (Node* n : {static_cast<Node*>(kit.spotlight.get()), kit.hand(), kit.ring()}) n->setVisible(false);
    dialogSethuonvP(Side::Left);
    kit.guide()->setPosition(kPanelHome);
    clickAfter(kLessonClicksAfter, &HelpUpgrade::heroClickOn);
}

void HelpUpgrade::heroLockCall(int hero)
{
    beginStep(Showing::Unlock);
    lockPhase = 1;
    lockHero = hero;
    kit.setSpeech(Data::getInstance()->messages[kUnlockSpeech]);
    dialogSethuonvP(Side::Right);
    kit.guide()->setPosition(kPanelHome);
    kit.placeSpotlight(kHeroTab, kHeroTabScale.x, kHeroTabScale.y);
    kit.pointAt(kHeroTab);
    clickAfter(kTabClicksAfter, &HelpUpgrade::lockClickOn);
}

void HelpUpgrade::heroLockCall1()
{
    beginStep(Showing::Unlock);
    lockPhase = 2;
    kit.setSpeech(Data::getInstance()->messages[kUnlockSpeech + 1]);
    // The card must be where the spotlight is: the page may have been
    // dragged (or still glide) since the screen was built.
    const float pageX = lockHero == kFarHero ? kFarPageX : 0;
    const float x = upgradelayout::heroCardPosition(lockHero).x + pageX;
    if (upgrade && upgrade->pages[itemrules::kHeroes]) {
        upgrade->pages[itemrules::kHeroes]->stopAllActions();
        upgrade->pages[itemrules::kHeroes]->setPositionX(pageX);
    }
    kit.placeSpotlight({x, kCardSpotY}, kCardScale.x, kCardScale.y);
    kit.pointAt({x, kCardHandY});
    for (Node* n : {static_cast<Node*>(kit.spotlight.get()), kit.hand(), kit.ring()}) n->setVisible(false);
    dialogSethuonvP(Side::Left);
    kit.guide()->runAction(tagged(Sequence::create(
        easedMove(kPanelAside), CallFunc::create(Callback<>(this, &HelpUpgrade::heroLockCall1Shown)))));
    clickAfter(kUnlockClicksAfter, &HelpUpgrade::lockClickOn);
}

void HelpUpgrade::heroLockCall1Shown()
{
    for (Node* n : {static_cast<Node*>(kit.spotlight.get()), kit.hand(), kit.ring()}) n->setVisible(true);
}

void HelpUpgrade::heroLockCall2()
{
    beginStep(Showing::Unlock);
    lockPhase = 3;
    kit.setSpeech(Data::getInstance()->messages[kUnlockSpeech + 2]);
    // Where phase 2 moved it, also when its move was cut short.
    dialogSethuonvP(Side::Left);
    kit.guide()->setPosition(kPanelAside);
    kit.placeSpotlight(kUnlockButton, kUnlockSpotScale, kUnlockSpotScale);
    kit.spotlight->setVisible(false);
    kit.ring()->runAction(tagged(easedMove(kUnlockButton)));
    kit.hand()->runAction(tagged(Sequence::create(
        easedMove(kUnlockButton), CallFunc::create(Callback<>(this, &HelpUpgrade::heroLockCall2Shown)))));
    clickAfter(kUnlockClicksAfter, &HelpUpgrade::lockClickOn);
}

void HelpUpgrade::heroLockCall2Shown()
{
    kit.spotlight->setVisible(true);
}

// ---- Touches ------------------------------------------------------------------

bool HelpUpgrade::onTouchBegan(Touch* touch)
{
    if (!kit.root->isVisible()) return false;
    const bool inside = kit.inSpotlight(touch->getLocation());
    if (mainClick) {
        if (inside) mainTouch(touch);
        return true;
    }
    if (boxClick) {
        if (!inside) return false;
        boxTouch();
        return true;
    }
    if (heroClick) {
        heroTouch();
        return false;
    }
    if (lockClick) {
        if (!inside) return false;
        lockTouch(touch);
        return true;
    }
    return false;
}

void HelpUpgrade::mainTouch(Touch* touch)
{
    // The resume restarts the course at step 1 (the screen's entry check),
    // so the step is read first.
    const int step = mainStep;
    mainClick = false;
    Upgrade* screen = upgrade;
    resumeScreen();
    switch (step) {
        case 1:
            passTouchOn(touch);  // the tab switch takes it
            upgradHelpCall2();
            pauseScreen();
            break;
        case 2:
            passTouchOn(touch);
            if (screen) screen->btnComeback(screen->pageItem(itemrules::kTowers, kCourseTower));
            pauseScreen();
            upgradHelpCall3();
            break;
        case 3:
            if (screen) screen->toUp(screen->upButton);
            pauseScreen();
            upgradHelpCall4();
            break;
        case 4:
            if (screen) screen->toOpen(screen->loadoutSlot(kFirstSlot));
            pauseScreen();
            upgradHelpCall5();
            break;
        case 5:
            // The tower the hand shows goes onto the castle (the selector
            // closes and the loadout is saved).
            if (screen) screen->toSelect(selectorChoice(*screen, kFirstSlot, kCourseTower));
            pauseScreen();
            upgradHelpCall6();
            break;
        default:
            if (screen) screen->toGo(screen->goButton);
            hideRoot();
            break;
    }
}

void HelpUpgrade::boxTouch()
{
    boxClick = false;
    hideRoot();
    Upgrade* screen = upgrade;
    const int slot = boxSlot;
    // The resume may start the unlock lesson; nothing here touches the root
    // after it.
    resumeScreen();
    if (screen) screen->toOpen(screen->loadoutSlot(slot));
    saveHelpFlag(kItemFlag);
}

void HelpUpgrade::heroTouch()
{
    heroClick = false;
    hideRoot();
    resumeScreen();
    saveHelpFlag(kHeroFlag);
}

void HelpUpgrade::lockTouch(Touch* touch)
{
    lockClick = false;
    Upgrade* screen = upgrade;
    const int phase = lockPhase;
    hideRoot();
    resumeScreen();
    if (phase == 1) {
        passTouchOn(touch);  // the tab switch to the heroes
        if (screen) screen->btnComeback(screen->pageItem(itemrules::kTowers, 4));
        pauseScreen();
        heroLockCall1();
    } else if (phase == 2) {
        passTouchOn(touch);
        if (screen) screen->btnComeback(screen->pageItem(itemrules::kHeroes, lockHero));
        pauseScreen();
        heroLockCall2();
    } else {
        if (screen) screen->toUnlock(screen->unlockButton);
        saveHelpFlag(kUnlockFlag);
        lockPhase = 0;
    }
}

void HelpUpgrade::onBackKey()
{
    if (!kit.root->isVisible() || !upgrade || upgrade->isRunning()) return;
    upgrade->onBackKey();
}

std::optional<Vec2> HelpUpgrade::touchWanted() const
{
    if (!kit.root->isVisible()) return std::nullopt;
    if (heroClick) return kAnywhere;
    if (!mainClick && !boxClick && !lockClick) return std::nullopt;
    return kit.root->convertToWorldSpace(kit.hand()->getPosition());
}

// ---- The screen -------------------------------------------------------------------

void HelpUpgrade::resumeScreen()
{
    if (upgrade && isRunning() && !upgrade->isRunning()) upgrade->onEnter();
}

void HelpUpgrade::pauseScreen()
{
    if (upgrade && upgrade->isRunning()) upgrade->onExit();
}

// The screen's touch begin, called while it may be paused again (its entry
// check pauses it for the course).
void HelpUpgrade::passTouchOn(Touch* touch)
{
    if (upgrade && isRunning()) upgrade->onTouchBegan(touch);
}

void HelpUpgrade::hideRoot()
{
    kit.root->setVisible(false);
}

void HelpUpgrade::saveHelpFlag(int flag)
{
    Data* data = Data::getInstance();
    if (data->helpFlags.size() < 3) data->helpFlags.resize(3, 0);
    data->helpFlags[static_cast<size_t>(flag)] = 1;
    data->M2F();
}
