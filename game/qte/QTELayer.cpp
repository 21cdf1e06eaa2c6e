// The QTE layer's frame: set-up, the hand-over and the choice by hero, the
// common start, the countdown, the blade and earthquake modes, the reports
// and the routing of touches.
#include "game/qte/QTELayer.h"

#include "engine/actions/Actions.h"
#include "engine/core/Notifications.h"
#include "engine/render/Texture.h"
#include "engine/scene/Director.h"
#include "game/battle/GameMain.h"
#include "game/battle/RazerLayer.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "game/tutorial/HelpLayer.h"

using namespace kf;

namespace {

// Tag of the intro pictures of the blade and the earthquake.
constexpr int kIntroTag = 0x5155;
const Color3B kHintColour(221, 218, 125);
const Color3B kCountColour(226, 139, 3);

// The hero in slot 4 of the equipped list, or -1 when the list is shorter. kindOfHero turns -1
// into 0, so removeLight then simply lets the battle go on.
int equippedHero()
{
    const std::vector<int>& equipped = Data::getInstance()->equipped;
    return equipped.size() > 4 ? equipped[4] : -1;
}

// The text of messages[31] with its "%d" filled in. The text comes from the
// configuration file, so it is never used as a printf format.
std::string countText(int n)
{
    const ConfigRow& messages = Data::getInstance()->messages;
    // Without a configured message the text is a bare "%d", which comes out as the number alone.
    // Only the first "%d" is replaced, and a text without one is shown unchanged.
    std::string text = messages.size() > 31 ? messages[31] : std::string("%d");
    const size_t at = text.find("%d");
    if (at == std::string::npos) return text;
    return text.replace(at, 2, iniHelper::int2string(n));
}

}  // namespace

Ref<QTELayer> QTELayer::create()
{
    return makeInit<QTELayer>();
}

QTELayer::~QTELayer() = default;

// Maps a hero to its event; 0 means there is none. removeLight switches on the same hero numbers,
// so a new hero needs a case in both places.
int QTELayer::kindOfHero(int hero)
{
    switch (hero) {
        case 0:
            return kCircles;
        case 1:
            return kPattern;
        case 2:
            return kBalance;
        case 3:
            return kEarthquake;
        case 4:
            return kBlade;
        default:
            return 0;
    }
}

// The hint is column 13 of the hero's row. A negative or unknown hero, or a row of 13 columns or
// fewer, gives an empty text, so callers can build their label without checking.
std::string QTELayer::heroHint(int hero)
{
    const ConfigTable& heroes = Data::getInstance()->heroTable;
    if (hero < 0 || size_t(hero) >= heroes.size() || heroes[size_t(hero)].size() <= 13) return {};
    return heroes[size_t(hero)][13];
}

bool QTELayer::init()
{
    if (!Layer::init()) return false;
    setVisible(false);
    winSize = Director::getInstance()->getWinSize();

    auto dim = LayerColor::create(Color4B(0, 0, 0, 220));
    backdrop = dim;
    addChild(dim);

    circles.reserve(4);
    circleOrder = {3, 0, 2, 1};

    auto count = LabelBMFont::create("10", "num3.fnt");
    count->setPosition(100, 400);
    count->setVisible(false);
    countdownLabel = count;
    addChild(count);
    countdown = 10;

    // The boards of the mini-games are built once and used again by each run, which is why the end
    // methods hide and clear them instead of removing them.
    buildBoard();
    litDotTexture = TextureCache::getInstance()->addImage("nineEn.png");
    board->setVisible(false);
    buildCircles();
    buildBalance();
    drift = 0.5f;

    setTouchPriority(0);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    return true;
}

// ---- Hand-over ---------------------------------------------------------------

void QTELayer::doWarning(Vec2)
{
    // Must come first: timed steps of an earlier run would otherwise fire in the middle of the new
    // one and end it early.
    finishPendingRun();
    Data::getInstance()->playEffect(24);
    if (board) board->setVisible(false);
    removeLight(nullptr);
}

// Starts the event of the equipped hero. Circles, pattern and balance open at once through doQTE;
// heroes 3 and 4 first show an intro picture, and timed steps then switch their battle mode on and
// off. The node argument is not used.
void QTELayer::removeLight(Node*)
{
    const int hero = equippedHero();
    runKind = kindOfHero(hero);
    runWon = false;
    if (runKind == 0) {
        // A hero without an event (a save may hold any number here): the
        // battle goes on as if nothing had been asked.
        setVisible(false);
        resumeBattle();
        if (battle) battle->qteRunning = false;
        return;
    }
    // Cleared for each run so that report posts kEventEnded once per start. runKind and runWon are
    // set before the start event goes out, so its observers can read them.
    reported_ = false;
    NotificationCenter::getInstance()->postNotification(kEventStarted, this);

    switch (hero) {
        case 0:
            doQTE(kCircles);
            break;
        case 1:
            doQTE(kPattern);
            break;
        case 2:
            doQTE(kBalance);
            break;
        case 4:
            // The picture takes 0.6 + 0.9 + 0.6 = 2.1 s, and blade mode begins at 2.0 s, as it
            // fades. jsQTEend switches the mode off at 5.1 s, after about 3.1 s; bladeQTEend
            // clears the trail and hint at 2.0 + 5.0 = 7.0 s.
            addIntroPicture("qtehua.png", 0.9f);
            after(2.0f, &QTELayer::helpPicJian);
            after(5.1f, &QTELayer::jsQTEend);
            break;
        case 3: {
            // The picture takes 0.6 + 2.8 + 0.6 = 4.0 s while the label counts down from 4. The
            // earthquake is armed at 3.9 s and disarmed by skQTEend at 7.0 s, so it stays armed
            // for about 3.1 s.
            quakeCount = 4;
            addIntroPicture("qteshawanghelp.png", 2.8f);
            after(3.9f, &QTELayer::helpPicSha);
            auto countLabel = Label::create(countText(quakeCount), "Marker Felt", 32);
            countLabel->setColor(kCountColour);
            countLabel->setPosition(winSize.width / 2, 80);
            quakeCountLabel = countLabel.get();
            addChild(countLabel);
            schedule(&QTELayer::countSelector, 1.0f, 3, 1.0f);
            auto hint = Label::create(heroHint(hero), "Marker Felt", 24);
            hint->setColor(kHintColour);
            hint->setPosition(winSize.width / 2, 150);
            quakeLabel = hint.get();
            addChild(hint);
            after(7.0f, &QTELayer::skQTEend);
            break;
        }
        default:
            break;
    }
}

// Puts the shared parts back to their starting state, then opens one kind. Blade and earthquake
// are played on the battle itself, so they resume it and hide the backdrop.
void QTELayer::doQTE(int kind)
{
    backdrop->setVisible(true);
    // Until this is set again, onTouchBegan refuses touches for the circles and the pattern.
    acceptTouch = false;
    setVisible(true);
    countdownLabel->setString("10");
    countdown = 10;
    switch (kind) {
        case kCircles:
            startCircles();
            break;
        case kPattern:
            startPattern();
            break;
        case kBalance:
            startBalance();
            break;
        case kBlade: {
            setVisible(true);
            board->setVisible(false);
            circleNode->setVisible(false);
            resumeBattle();
            backdrop->setVisible(false);
            auto trail = RazerLayer::create();
            bladeLayer = trail.get();
            addChild(trail);
            if (battle) {
                // The hit and target of an earlier blade run are cleared before the mode goes on,
                // so the battle starts this one with neither.
                battle->bladeHit = false;
                battle->bladeTarget.reset();
                battle->bladeMode = true;
            }
            auto hint = Label::create(heroHint(equippedHero()), "Marker Felt", 24);
            hint->setColor(kHintColour);
            hint->setPosition(300, 100);
            bladeLabel = hint.get();
            addChild(hint);
            after(5.0f, &QTELayer::bladeQTEend);
            break;
        }
        case kEarthquake:
            resumeBattle();
            backdrop->setVisible(false);
            if (battle) battle->earthquakeArmed = true;
            break;
        default:
            break;
    }
}

void QTELayer::helpPicJian()
{
    doQTE(kBlade);
}

void QTELayer::helpPicSha()
{
    doQTE(kEarthquake);
}

void QTELayer::helppicremove(Node* picture)
{
    if (picture) picture->removeFromParent();
}

// Shows a picture for hold + 1.2 s in all, fades included, after which it removes itself. It
// starts fully transparent so the fade-in does not begin with a flash.
void QTELayer::addIntroPicture(const char* file, float hold)
{
    auto picture = Sprite::create(file);
    picture->setPosition(winSize.width / 2, winSize.height / 2);
    picture->setOpacity(0);
    picture->runAction(Sequence::create(FadeIn::create(0.6f), DelayTime::create(hold), FadeOut::create(0.6f),
                                        CallFuncN::create(Callback<Node*>(this, &QTELayer::helppicremove))));
    addChild(picture, 0, kIntroTag);
}

// Runs a step later as an action on this layer. The tag goes on the whole sequence, so
// finishPendingRun can find and cancel each step that has not run yet.
void QTELayer::after(float seconds, void (QTELayer::*step)())
{
    auto delayed = Sequence::create(DelayTime::create(seconds), CallFunc::create(Callback<>(this, step)));
    delayed->setTag(kRunTag);
    runAction(delayed);
}

// Cancels whatever is left of an earlier run without reporting a result. Each lookup by tag yields
// one action or picture, so the loops repeat until none is left: an earthquake alone queues two
// timed steps.
void QTELayer::finishPendingRun()
{
    while (getActionByTag(kRunTag)) stopActionByTag(kRunTag);
    // The count runs on the scheduler, not as a tagged action, so stopping the actions above does
    // not reach it.
    unschedule(&QTELayer::countSelector);
    while (Node* picture = getChildByTag(kIntroTag)) picture->removeFromParent();
    // A blade trail still up is the blade's end still to come, which puts the
    // backdrop back for the next intro.
    if (bladeLayer.get()) backdrop->setVisible(true);
    for (Node* n : {static_cast<Node*>(bladeLayer.get()), static_cast<Node*>(bladeLabel.get()),
                    static_cast<Node*>(quakeLabel.get()), static_cast<Node*>(quakeCountLabel.get())})
        if (n) n->removeFromParent();
    bladeLayer.reset();
    bladeLabel.reset();
    quakeLabel.reset();
    quakeCountLabel.reset();
    // A mini-game cut short (a hand-over the battle did not wait for) takes
    // its taps, countdown and end animations with it.
    stopCountdown();
    countdownLabel->setVisible(false);
    circlePhase = ninePhase = acceptTouch = false;
    circleNode->stopAllActions();
    circleNode->setVisible(false);
    clearBoard();
    stopBalance();
    if (battle) {
        // The steps that would have switched these modes off were cancelled above, so it has to be
        // done here.
        battle->bladeMode = false;
        battle->earthquakeArmed = false;
    }
}

// ---- Countdown -----------------------------------------------------------------

void QTELayer::startCountdown()
{
    // Dropping any running timer first gives the new countdown a full first second.
    unschedule(&QTELayer::itemOut);
    schedule(&QTELayer::itemOut, 1.0f);
}

void QTELayer::stopCountdown()
{
    unschedule(&QTELayer::itemOut);
}

// One tick a second. From 10, the tenth tick reaches 0 and the mini-game is lost, ten seconds
// after the start.
void QTELayer::itemOut(float)
{
    countdown -= 1;
    countdownLabel->setString(iniHelper::int2string(countdown));
    if (countdown > 0) return;
    stopCountdown();
    finalFailed();
}

// ---- Battle modes ------------------------------------------------------------------

void QTELayer::bladeQTEend()
{
    if (Node* n = bladeLayer.get()) n->removeFromParent();
    if (Node* n = bladeLabel.get()) n->removeFromParent();
    bladeLayer.reset();
    bladeLabel.reset();
    if (battle) battle->bladeMode = false;
    // A blade run counts as won whatever was hit. jsQTEend normally reported at 5.1 s, so the end
    // event is already out and this call reaches only the battle.
    report(true);
    if (battle) battle->qteRunning = false;
    setVisible(false);
    // doQTE hid the backdrop for the blade; the next intro expects it to be visible again.
    backdrop->setVisible(true);
}

// Ends the blade for the battle but leaves the trail and hint on screen, since bladeQTEend removes
// them later.
void QTELayer::jsQTEend()
{
    if (battle) battle->bladeMode = false;
    report(true);
    if (battle) {
        battle->qteRunning = false;
        battle->qteOverHelp();
    }
}

void QTELayer::countSelector(float)
{
    quakeCount -= 1;
    Label* label = quakeCountLabel.get();
    // The label is gone after the count reaches 0 or the run is cut short; later ticks then change
    // only the number.
    if (!label) return;
    if (quakeCount > 0) {
        label->setString(countText(quakeCount));
        return;
    }
    label->removeFromParent();
    quakeCountLabel.reset();
}

void QTELayer::skQTEend()
{
    if (Node* n = quakeLabel.get()) n->removeFromParent();
    quakeLabel.reset();
    if (battle) battle->earthquakeArmed = false;
    report(true);
    if (battle) {
        battle->qteRunning = false;
        battle->qteOverHelp();
    }
}

// ---- Ends and reports -------------------------------------------------------------

void QTELayer::resumeBattle()
{
    // Only a battle still on the stage is resumed (not one being torn down).
    if (battle && !battle->isRunning() && battle->getParent() && battle->getParent()->isRunning())
        battle->onEnter();
}

// Tells the outside once per run and the battle on each call. runWon is stored before the event is
// posted, so observers see the result of this run.
void QTELayer::report(bool won)
{
    if (!reported_) {
        reported_ = true;
        runWon = won;
        NotificationCenter::getInstance()->postNotification(kEventEnded, this);
    }
    if (!battle) return;
    if (won)
        battle->QTEBackMain();
    else
        battle->QTEFailedBack();
}

// Shared by the won and the lost end. With both phases off, moves of a finger still down no longer
// reach the circles or the pattern.
void QTELayer::endMiniGame()
{
    circlePhase = ninePhase = false;
    stopCountdown();
    countdownLabel->setVisible(false);
}

void QTELayer::finalSuccess()
{
    endMiniGame();
    Data::getInstance()->playEffect(27);
    circleNode->setVisible(false);
    initAllClickCircle();
    setVisible(false);
    // The battle is resumed before it is told the result, so QTEBackMain finds it running again if
    // it is still on the stage.
    resumeBattle();
    report(true);
}

// Also reached from the countdown, which does not know which mini-game was running, so both the
// circles and the board are put away.
void QTELayer::finalFailed()
{
    endMiniGame();
    Data::getInstance()->playEffect(26);
    initAllClickCircle();
    // A pattern that timed out mid-stroke leaves nothing lit for the next one.
    clearBoard();
    circleNode->setVisible(false);
    board->setVisible(false);
    setVisible(false);
    resumeBattle();
    report(false);
}

// Ends the pattern either way: nineWon must hold the verdict before this is called, as it is what
// gets reported.
void QTELayer::nineResetAll()
{
    countdownLabel->setVisible(false);
    clearBoard();
    circlePhase = ninePhase = false;
    setVisible(false);
    resumeBattle();
    report(nineWon);
}

void QTELayer::balanceScuess()
{
    endBalance();
    report(true);
}

void QTELayer::balanceFailed()
{
    endBalance();
    report(false);
}

// ---- Touch routing ---------------------------------------------------------------

bool QTELayer::onTouchBegan(Touch* touch)
{
    const Vec2 p = touch->getLocation();
    // Balance is asked first and does not depend on acceptTouch. A touch it declines can still go
    // to the other modes; blade mode then claims every touch.
    if (balanceOn && balanceTouch(p, true)) return true;
    if (battle && battle->bladeMode) return true;
    if (!acceptTouch) return false;
    if (circlePhase) return circleTouch(p);
    if (ninePhase) {
        strokeBegin(p);
        return true;
    }
    return false;
}

void QTELayer::onTouchMoved(Touch* touch)
{
    const Vec2 p = touch->getLocation();
    if (balanceOn) balanceTouch(p, false);
    // Circles react to a finger dragged onto them as well as to a fresh tap.
    if (circlePhase)
        circleTouch(p);
    else if (ninePhase)
        strokeMove(p);
}

void QTELayer::onTouchEnded(Touch*)
{
    if (balanceOn) {
        pressing = false;
        clickBalance();
    }
    if (ninePhase) strokeEnd();
}

// A cancelled touch (the window lost focus) is not a stroke or a press.
void QTELayer::onTouchCancelled(Touch*)
{
    // Unlike onTouchEnded, this calls neither clickBalance nor strokeEnd: a half-drawn pattern is
    // wiped without being judged.
    pressing = false;
    if (ninePhase) clearBoard();
}
