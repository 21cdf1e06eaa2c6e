// The battle's lessons (stages 1 to 4): the steps, what each shows, the
// touches each takes and what it does to the battle.
#include "game/tutorial/HelpLayer.h"

#include <algorithm>
#include <initializer_list>

#include "engine/actions/Actions.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Menu.h"
#include "game/battle/BattleFx.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/net/Platform.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpKit.h"

using namespace kf;

namespace {

// Delayed actions on the layer besides the pending step (kStepTag).
constexpr int kClickTag = 0x4e59;
// The delayed hiding of step 2 has its own tag because afterSeconds stops whatever carries
// kStepTag, and both timers run side by side there.
constexpr int kHideTag = 0x4e5a;
// The hand's own actions.
constexpr int kPulseTag = 1;
// Marks the blinking of step 7, so that repeated misses do not stack a second blink on the hand.
constexpr int kBlinkTag = 2;

// The usual wait before a step takes touches. Steps that call makeClickEnable directly have none,
// and step 7 waits 0.8 s.
constexpr float kClickDelay = 0.5f;
// A step that cannot show yet looks again after this.
constexpr float kRetry = 0.1f;

// `messages` entries.
constexpr int kTextHeroDid = 5;
constexpr int kTextTap = 6;
constexpr int kTextHold = 7;
constexpr int kTextDrag = 8;
constexpr int kTextRefill = 9;
constexpr int kTextHeroFull = 10;
constexpr int kTextGuideFirst = 29;
constexpr int kTextTapHero = 30;
constexpr int kTextHeroReady2 = 33;
constexpr int kTextHeroReady3 = 34;
constexpr int kTextHeroAfter2 = 35;
constexpr int kTextHeroAfter3 = 28;
constexpr int kTextLastSeconds = 36;
constexpr int kTextAutoFire = 37;

// Places the lessons point at: the battle's controls.
constexpr Vec2 kRefillAt{47, 47};
constexpr Vec2 kAutoFireAt{310, 50};
constexpr Vec2 kHeroAt{453, 47};
constexpr Vec2 kHeroLightAt{453, 50};
// Indexed by spell slot, 0 to 2, the same number spellReady takes.
constexpr Vec2 kSlotAt[3] = {{553, 47}, {653, 47}, {753, 47}};
// The hint: on the left of the field, clear of the places the hand points
// at and of the buttons, wrapped within its width. The steps that slide it
// bring it in from the left edge.
constexpr Vec2 kHintAt{320, 300};
constexpr float kHintWidth = 420;
constexpr Vec2 kHintSlideFrom{-220, 300};
constexpr Vec2 kUpgradeButtonAt{320, 53};

// Returns a reference, so the empty text for a missing entry has to be static; an index of -1 or
// past the end gives it.
const std::string& message(int i)
{
    static const std::string none;
    const std::vector<std::string>& texts = Data::getInstance()->messages;
    return i >= 0 && size_t(i) < texts.size() ? texts[size_t(i)] : none;
}

// Makes a new action at each call, as a running action belongs to one node. One beat lasts 1 s,
// growing to 1.3 and back to 1.0.
Ref<Action> pulse()
{
    Ref<Action> a =
        RepeatForever::create(Sequence::create(ScaleTo::create(0.5f, 1.3f), ScaleTo::create(0.5f, 1.0f)));
    a->setTag(kPulseTag);
    return a;
}

}  // namespace

Ref<HelpLayer> HelpLayer::create()
{
    Ref<HelpLayer> layer = adoptRef(new HelpLayer());
    if (!layer->init()) return nullptr;
    return layer;
}

// The layer takes touches from the start, but clickEnabled decides whether onTouchBegan looks at
// them. All the pictures hang under the mask, so hiding the mask hides a whole step while the
// layer and its timers go on.
bool HelpLayer::init()
{
    if (!Layer::init()) return false;
    setVisible(false);
    setBackKeyEnabled(true);
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);

    Ref<LayerColor> mask = LayerColor::create(Color4B{0, 0, 0, 80}, 800, 480);
    maskLayer = mask;
    addChild(mask);

    Ref<Sprite> handPicture = Sprite::create("clickHand.png");
    handPicture->runAction(pulse());
    mask->addChild(handPicture, 10, kHandTag);
    Ref<Sprite> ringPicture = Sprite::create("circleB.png");
    ringPicture->runAction(RepeatForever::create(RotateBy::create(0.5f, 90)));
    // Above the guide panel, which some steps show over the place pointed at.
    mask->addChild(ringPicture, 5, kRingTag);
    Ref<Label> hintLabel = Label::create("", "Marker Felt", 32, Size(kHintWidth, 0), TextHAlignment::Center);
    hintLabel->setColor(Color3B{226, 139, 3});
    mask->addChild(hintLabel, 0, kHintTag);

    mask->setVisible(false);
    return true;
}

// ---- What the steps show -----------------------------------------------------------

Node* HelpLayer::hand() const
{
    return maskLayer->getChildByTag(kHandTag);
}
Node* HelpLayer::ring() const
{
    return maskLayer->getChildByTag(kRingTag);
}
Node* HelpLayer::guide() const
{
    return maskLayer->getChildByTag(kGuideTag);
}
// Null until ensureFrame has made the frame; the guide panel and its speech are likewise absent
// until the first showGuide.
Node* HelpLayer::frame() const
{
    return maskLayer->getChildByTag(kFrameTag);
}
Label* HelpLayer::hint() const
{
    return dynamic_cast<Label*>(maskLayer->getChildByTag(kHintTag));
}
Label* HelpLayer::speech() const
{
    Node* panel = guide();
    return panel ? dynamic_cast<Label*>(panel->getChildByTag(HelpKit::kSpeechTag)) : nullptr;
}

bool HelpLayer::showing() const
{
    return isVisible() && maskLayer->isVisible();
}

// Shows both levels, as the layer itself is hidden until the first step. hideMask hides only the
// mask, so the layer stays visible between steps and showing() has to test both.
void HelpLayer::showMask()
{
    setVisible(true);
    maskLayer->setVisible(true);
}

void HelpLayer::hideMask()
{
    maskLayer->setVisible(false);
}

// Shows exactly the pictures a step names; the others are hidden.
void HelpLayer::showOnly(std::initializer_list<int> tags)
{
    // An empty list hides everything. Only pictures that already exist are touched, so steps call
    // this before they add or show further ones: showGuide makes its panel visible itself, and a
    // frame that ensureFrame creates afterwards starts visible.
    for (const Ref<Node>& child : maskLayer->getChildren())
        child->setVisible(std::find(tags.begin(), tags.end(), child->getTag()) != tags.end());
}

// Stops the battle by calling its onExit directly while it stays in its parent, so resumeBattle
// can enter it again. The running test keeps exits and enters in pairs when several steps pause in
// a row.
void HelpLayer::pauseBattle()
{
    if (GameMain* g = battle(); g && g->isRunning()) g->onExit();
}

// Enters the battle only when it is stopped and its parent is running. A battle that has been
// taken out of the scene, or whose scene is no longer on, is therefore not started again.
void HelpLayer::resumeBattle()
{
    if (GameMain* g = battle(); g && !g->isRunning() && g->getParent() && g->getParent()->isRunning())
        g->onEnter();
}

// Builds the panel on first use, already speaking entry 29. A negative text keeps the words that
// are there, so step 4, which passes -1, shows entry 29 when it is the first to open the panel.
void HelpLayer::showGuide(int text, int layout)
{
    if (!guide())
        maskLayer->addChild(HelpKit::guidePanel(HelpKit::Side::Left, kTextGuideFirst), 0, kGuideTag);
    if (text >= 0)
        if (Label* words = speech()) words->setString(message(text));
    adapterNode(layout);
    guide()->setVisible(true);
}

// Layout 2 is the tall one for longer speeches: the box is stretched to 1.5, plate, name and words
// go up by 10 and the arrow goes down by 20. Any other value restores the normal places. The x of
// 205 is the left-hand place in HelpKit and has to change together with it.
void HelpLayer::adapterNode(int layout)
{
    Node* panel = guide();
    if (!panel) return;
    const bool tall = layout == 2;
    if (Node* box = panel->getChildByTag(HelpKit::kSpeechBoxTag)) box->setScaleY(tall ? 1.5f : 1.0f);
    if (Node* plate = panel->getChildByTag(HelpKit::kNamePlateTag)) plate->setPosition(205, tall ? 258 : 248);
    if (Node* name = panel->getChildByTag(HelpKit::kNameTag)) name->setPosition(205, tall ? 265 : 255);
    if (Node* arrow = panel->getChildByTag(HelpKit::kArrowTag)) arrow->setPosition(650, tall ? 120 : 140);
    if (Node* words = speech()) words->setPosition(420, tall ? 167 : 157);
}

// Creates the frame once, under the other pictures (z-order -1). A new frame has no place yet, so
// callers set its position straight away. The mask owns it.
Sprite* HelpLayer::ensureFrame()
{
    if (auto* f = dynamic_cast<Sprite*>(frame())) return f;
    Ref<Sprite> f = Sprite::create("shizixingk.png");
    maskLayer->addChild(f, -1, kFrameTag);
    return f.get();
}

// The hand may be caught in the middle of a pulse, a drag or a blink, so every action is stopped
// and scale and opacity are put back before it is placed; otherwise it could stay enlarged or half
// faded.
void HelpLayer::pointAt(Vec2 at, bool pulsing)
{
    Node* h = hand();
    h->stopAllActions();
    h->setScale(1.0f);
    h->setOpacity(255);
    h->setPosition(at);
    if (pulsing) h->runAction(pulse());
}

void HelpLayer::ringAt(Vec2 at)
{
    ring()->setPosition(at);
}

// Starts at `from` without the pulse and then goes there and back for ever; with a leg of 0.8 s
// one round takes 1.6 s.
void HelpLayer::handBetween(Vec2 from, Vec2 to, float leg)
{
    pointAt(from, false);
    hand()->runAction(
        RepeatForever::create(Sequence::create(MoveTo::create(leg, to), MoveTo::create(leg, from))));
}

// The earlier slide is stopped before the label is set at the left, since a move still running
// would go on setting its position.
void HelpLayer::slideHint(int text)
{
    Label* words = hint();
    words->setString(message(text));
    words->stopAllActions();
    words->setPosition(kHintSlideFrom);
    words->runAction(EaseElasticOut::create(MoveTo::create(0.5f, kHintAt)));
}

void HelpLayer::showHint(int text, Vec2 at)
{
    Label* words = hint();
    words->stopAllActions();
    words->setString(message(text));
    words->setPosition(at);
}

// A frame that is missing or hidden takes no touch. Only the frame's own flag is read, not the
// mask's.
bool HelpLayer::insideFrame(Vec2 p) const
{
    Node* f = frame();
    return f && f->isVisible() && f->getBoundingBox().containsPoint(maskLayer->convertToNodeSpace(p));
}

bool HelpLayer::insideRing(Vec2 p) const
{
    Node* r = ring();
    // As with the frame, a hidden ring is no target, so a step that tests it has to list it in
    // showOnly.
    if (!r || !r->isVisible()) return false;
    // The ring turns, so its box changes; its circle does not.
    const float radius = r->getContentSize().width / 2 * r->getScaleX();
    return maskLayer->convertToNodeSpace(p).distance(r->getPosition()) <= radius;
}

// ---- Timing -------------------------------------------------------------------------

void HelpLayer::afterSeconds(float seconds, void (HelpLayer::*fn)())
{
    // One step at most is pending: scheduling a new one drops the old one. The waiting runs on
    // this layer, not on the battle, which is stopped during many of the steps.
    stopActionByTag(kStepTag);
    Ref<Action> next = Sequence::create(DelayTime::create(seconds), CallFunc::create(Callback<>(this, fn)));
    next->setTag(kStepTag);
    runAction(next);
}

void HelpLayer::clickEnableSoon(float seconds)
{
    // Off until then, whatever the last step left.
    clickEnabled = false;
    // Restarts the wait, so when two steps follow closely the clicks come on counted from the
    // later one.
    stopActionByTag(kClickTag);
    Ref<Action> enable = Sequence::create(DelayTime::create(seconds),
                                          CallFunc::create(Callback<>(this, &HelpLayer::makeClickEnable)));
    enable->setTag(kClickTag);
    runAction(enable);
}

// Notes a finger that is already down when the clicks come on. Its end then belongs to the earlier
// step, and stageOneEnded uses heldTouchId_ to keep it from finishing this one; -1 means no finger
// was down.
void HelpLayer::makeClickEnable()
{
    touchDownAtEnable = touchDown;
    heldTouchId_ = touchDown ? downTouchId_ : -1;
    stepTouchTaken = false;
    clickEnabled = true;
}

// No battle counts as over too, so callers that pass this test may use battle() without checking
// it again.
bool HelpLayer::battleOver() const
{
    const GameMain* g = battle();
    return !g || (g->dialogLayer && g->dialogLayer->resultPanel.get());
}

bool HelpLayer::dialogOpen() const
{
    const GameMain* g = battle();
    const DialogLayer* d = g ? g->dialogLayer : nullptr;
    return d && (d->pausePanel.get() || d->qtePanel.get() || d->cartoonPanel.get() || d->warnPanel.get() ||
                 d->drawPanel.get());
}

// A slot is ready when two entries three apart are both 1: slot 1 reads entries 1 and 4.
bool HelpLayer::spellReady(int slot) const
{
    return magicState[slot] == 1 && magicState[slot + 3] == 1;
}

// The gate at the head of most steps. True means show now; on false the caller must return without
// changing anything. When the battle is over nothing is scheduled and the lesson ends there;
// otherwise the same step is called again every 0.1 s until it may show. spellSlot -1 means no
// spell is waited for.
bool HelpLayer::stepMayShow(void (HelpLayer::*again)(), int spellSlot)
{
    if (battleOver()) return false;
    const GameMain* g = battle();
    const bool held = dialogOpen();
    const bool wait = held || g->qteRunning || (spellSlot >= 0 && !spellReady(spellSlot));
    if (!wait) return true;
    // The battle has to run for the awaited spell or qte to get any further, but an open dialog
    // keeps it as it is.
    if (!held) resumeBattle();
    afterSeconds(kRetry, again);
    return false;
}

// ---- Stage 1 --------------------------------------------------------------------------

void HelpLayer::clickThescreeen(int step)
{
    // Step 5 is missing here because qteOverCall starts it; 9 is set when the drag of step 8 ends,
    // and 10 by enggamehelp. Other numbers do nothing.
    switch (step) {
        case 1:
            showStep1();
            break;
        case 2:
            showStep2();
            break;
        case 3:
            showStep3();
            break;
        case 4:
            showStep4();
            break;
        case 6:
            showStep6();
            break;
        case 7:
            clickThescreeenCall3();
            break;
        case 8:
            showStep8();
            break;
        default:
            break;
    }
}

void HelpLayer::showStep1()
{
    // The step number is tested first, so a late or repeated call cannot take the lesson back. It
    // is raised only after stepMayShow agrees, because a retry has to get past this same test.
    if (helpStep >= 1 || !stepMayShow(&HelpLayer::showStep1)) return;
    helpStep = 1;
    pauseBattle();
    showMask();
    showOnly({kHandTag, kRingTag, kHintTag});
    pointAt({600, 240}, true);
    ringAt({600, 240});
    showHint(kTextTap, kHintAt);
    clickEnableSoon(kClickDelay);
}

void HelpLayer::showStep2()
{
    if (helpStep >= 2 || !stepMayShow(&HelpLayer::showStep2)) return;
    helpStep = 2;
    pauseBattle();
    showMask();
    showOnly({kHandTag, kHintTag});
    pointAt({600, 290}, false);
    showHint(kTextHold, kHintAt);
    clickEnableSoon(kClickDelay);
}

// Waits for slot 0. The ring on the slot is where the drag must begin; the moving hand only shows
// the gesture.
void HelpLayer::showStep3()
{
    if (helpStep >= 3 || !stepMayShow(&HelpLayer::showStep3, 0)) return;
    helpStep = 3;
    pauseBattle();
    showMask();
    showOnly({kHandTag, kRingTag, kHintTag});
    handBetween({550, 40}, {650, 240}, 0.7f);
    ringAt(kSlotAt[0]);
    showHint(kTextDrag, kHintAt);
    clickEnableSoon(kClickDelay);
}

void HelpLayer::showStep4()
{
    if (helpStep >= 4 || !stepMayShow(&HelpLayer::showStep4)) return;
    helpStep = 4;
    pauseBattle();
    showMask();
    // Everything is hidden before the guide, the light and the label come in. The last two exist
    // for this step alone and are removed again by the touch that ends it.
    showOnly({});
    showGuide(-1, 1);
    Ref<Sprite> light = Sprite::create("qteLight1.png");
    light->setPosition(kHeroLightAt);
    light->runAction(RepeatForever::create(battlefx::frames("qteLight%d.png", 1, 8, 0.1f)));
    maskLayer->addChild(light, 0, kHeroLightTag);
    Ref<Label> tapHero = Label::create(message(kTextTapHero), "Marker Felt", 23);
    tapHero->setPosition(330, 55);
    maskLayer->addChild(tapHero, 0, kHeroLabelTag);
    clickEnableSoon(kClickDelay);
}

// Takes the call only in step 4 and moves to 5 at once, so a second call does nothing. The
// pictures are arranged under the hidden mask and appear 0.8 s later in qteOverCalldelay.
void HelpLayer::qteOverCall()
{
    if (helpStep != 4 || battleOver()) return;
    helpStep = 5;
    ensureFrame()->setPosition(kRefillAt);
    showOnly({kFrameTag, kGuideTag});
    hideMask();
    afterSeconds(0.8f, &HelpLayer::qteOverCalldelay);
}

void HelpLayer::qteOverCalldelay()
{
    // No step number is tested here, since qteOverCall has already set 5 and a retry comes back
    // with the same number.
    if (!stepMayShow(&HelpLayer::qteOverCalldelay)) return;
    pauseBattle();
    showMask();
    showGuide(kTextHeroDid, 2);
    clickEnableSoon(kClickDelay);
}

void HelpLayer::showStep6()
{
    showSpellStep(6, &HelpLayer::showStep6);
}

// Steps 6 and 8: the ice (slot 1) and the lightning (slot 2) spell, the hand
// showing the drag up and to the left; clicks at once.
void HelpLayer::showSpellStep(int step, void (HelpLayer::*again)())
{
    // Step 6 drags from (653, 47) to (553, 347), step 8 from (753, 47) to (653, 347). The wait
    // below is for the same slot, so the spell can be cast when the step shows.
    const int slot = step == 6 ? 1 : 2;
    if (helpStep >= step || !stepMayShow(again, slot)) return;
    helpStep = step;
    pauseBattle();
    showMask();
    showOnly({kHandTag, kFrameTag, kRingTag, kHintTag});
    handBetween(kSlotAt[slot], kSlotAt[slot] + Vec2(-100, 300), 0.8f);
    ensureFrame()->setPosition(kSlotAt[slot]);
    ringAt(kSlotAt[slot]);
    slideHint(kTextDrag);
    // Clicks come on without a delay; a finger still down from before is recorded as held and does
    // not count as the drag.
    makeClickEnable();
}

// Step 7, the refill button. The frame is what the touch is tested against; the hand and the ring
// only point. The hint is left out because the guide speaks instead.
void HelpLayer::clickThescreeenCall3()
{
    if (helpStep >= 7 || !stepMayShow(&HelpLayer::clickThescreeenCall3)) return;
    pauseBattle();
    showMask();
    showOnly({kHandTag, kRingTag, kFrameTag});
    pointAt({30, 50}, true);
    ringAt(kRefillAt);
    showGuide(kTextRefill, 1);
    ensureFrame()->setPosition(kRefillAt);
    helpStep = 7;
    clickEnableSoon(0.8f);
}

void HelpLayer::showStep8()
{
    showSpellStep(8, &HelpLayer::showStep8);
}

void HelpLayer::enggamehelp()
{
    helpStep = 10;
    // Drops the pending step and the delayed hiding, which could otherwise replace these pictures
    // or hide the mask while the player is meant to press the ring.
    stopActionByTag(kStepTag);
    stopActionByTag(kHideTag);
    reorderChild(maskLayer, 1000);
    showMask();
    showOnly({kHandTag, kRingTag});
    pointAt(kUpgradeButtonAt, false);
    ringAt(kUpgradeButtonAt);
    clickEnabled = false;
    clickEnableSoon(kClickDelay);
}

void HelpLayer::hideMaskLater()
{
    hideMask();
}

// The touch id is kept only if the battle claims the touch, so later moves and the end reach the
// battle just for touches it took. stageOneBegan also reads the id to learn whether a drag was
// accepted.
void HelpLayer::passBegin(Touch* touch)
{
    GameMain* g = battle();
    if (g && g->onTouchBegan(touch)) passedTouchId_ = touch->getId();
}

void HelpLayer::passEnd(Touch* touch, bool cancelled)
{
    if (touch->getId() != passedTouchId_) return;
    // Cleared before the battle is looked up, so the id does not linger when the battle is gone.
    passedTouchId_ = -1;
    GameMain* g = battle();
    if (!g) return;
    if (cancelled)
        g->onTouchCancelled(touch);
    else
        g->onTouchEnded(touch);
}

// A guided drag the battle did not take (or that was cut short) did nothing:
// the step shows again and waits for another.
void HelpLayer::showAgain()
{
    // helpStep and clickEnabled are left alone, which is what lets the next drag count for the
    // same step.
    pauseBattle();
    showMask();
    touchInRing = false;
}

bool HelpLayer::stageOneBegan(Touch* touch)
{
    const Vec2 at = touch->getLocation();
    // The last step claims every touch, so nothing beneath reacts; only one inside the ring goes
    // on to the dialog layer, with clicks turned off first so that it happens once.
    if (helpStep == 10) {
        if (insideRing(at)) {
            GameMain* g = battle();
            clickEnabled = false;
            if (g && g->dialogLayer) g->dialogLayer->endgamehelpback();
        }
        return true;
    }
    if (touchDown && helpStep <= 3) return false;  // a second finger

    // Steps that pass the touch on and wait for its end take it as theirs.
    const auto take = [&] {
        touchDown = true;
        downTouchId_ = touch->getId();
        stepTouchId_ = touch->getId();
        // The step is stored with the touch because a timer may show the next step while the
        // finger is still down.
        stepTouchStep_ = helpStep;
    };
    // Steps 1, 2, 3, 6 and 8 claim their touch and finish when it ends. Steps 4, 5 and 7 act on
    // the press itself and return false, so no end is awaited for them.
    switch (helpStep) {
        case 1:
            take();
            tapCount = 1;
            hideMask();
            // The battle is resumed before it is given the touch, so it is running when it handles
            // it. The 4 s to step 2 count from the press, not from the release.
            resumeBattle();
            passBegin(touch);
            afterSeconds(4, &HelpLayer::showStep2);
            return true;
        case 2: {
            take();
            tapCount = 1;
            resumeBattle();
            passBegin(touch);
            // The picture stays for 2 s while the player holds, then goes; step 3 is asked for at
            // 4 s. A new press starts both waits again.
            stopActionByTag(kHideTag);
            Ref<Action> hide = Sequence::create(
                DelayTime::create(2), CallFunc::create(Callback<>(this, &HelpLayer::hideMaskLater)));
            hide->setTag(kHideTag);
            runAction(hide);
            afterSeconds(4, &HelpLayer::showStep3);
            return true;
        }
        case 3:
        case 6:
        case 8: {
            // Step 3 has no frame, so the ring is its target; steps 6 and 8 use the frame.
            const bool onTarget = helpStep == 3 ? insideRing(at) : insideFrame(at);
            if (!onTarget) {
                // A miss in steps 6 and 8 is left to whatever lies beneath. In step 3 it is
                // claimed and followed as the finger that is down, but it is not made the step's
                // touch, so its end finishes nothing.
                if (helpStep != 3) return false;
                touchDown = true;
                downTouchId_ = touch->getId();
                touchInRing = false;
                return true;
            }
            take();
            hideMask();
            resumeBattle();
            passBegin(touch);
            touchInRing = true;
            // The battle refused the touch, so no spell can come of it: its end must not finish
            // the step, and the lesson goes back on screen. It stays claimed so that its end still
            // clears touchDown.
            if (passedTouchId_ != touch->getId()) {
                stepTouchId_ = -1;
                showAgain();
            }
            return true;
        }
        case 4:
            maskLayer->removeChildByTag(kHeroLightTag);
            maskLayer->removeChildByTag(kHeroLabelTag);
            hideMask();
            resumeBattle();
            clickEnabled = false;
            // The battle is running again by now. The lesson goes on when qteOverCall is called,
            // which needs helpStep to be still 4.
            if (GameMain* g = battle()) g->doQte2();
            return false;
        case 5:
            // Takes the panel back to the normal layout, since the tall one was set for this step
            // and step 7 uses the normal one.
            adapterNode(1);
            if (Node* panel = guide()) panel->setVisible(false);
            clickEnabled = false;
            resumeBattle();
            hideMask();
            afterSeconds(4, &HelpLayer::showStep6);
            return false;
        case 7:
            if (insideFrame(at)) {
                // Each picture is hidden by itself as well as the mask; the next step turns on
                // what it needs through showOnly. The frame and the guide may be null, hence the
                // test.
                for (Node* n : {frame(), hand(), static_cast<Node*>(hint()), ring(), guide()})
                    if (n) n->setVisible(false);
                hand()->stopAllActions();
                hand()->setOpacity(255);
                hideMask();
                resumeBattle();
                clickEnabled = false;
                if (GameMain* g = battle()) g->addMana(g->addManaButton);
                afterSeconds(0.5f, &HelpLayer::showStep8);
            } else {
                // A press beside the frame does not end the step: the guide goes away and the hand
                // blinks between opacity 100 and 255 to draw the eye to the button.
                if (Node* panel = guide()) panel->setVisible(false);
                Node* h = hand();
                if (!h->getActionByTag(kBlinkTag)) {
                    Ref<Action> blink = RepeatForever::create(
                        Sequence::create(FadeTo::create(0.3f, 100), FadeTo::create(0.3f, 255)));
                    blink->setTag(kBlinkTag);
                    h->runAction(blink);
                }
            }
            return false;
        default:
            return false;
    }
}

// Runs for ends and cancellations alike. The battle is told first, then the held finger is sorted
// out, and only the step's own touch can move the lesson on.
void HelpLayer::stageOneEnded(Touch* touch, bool cancelled)
{
    const int id = touch->getId();
    if (id == downTouchId_) {
        touchDown = false;
        downTouchId_ = -1;
    }
    passEnd(touch, cancelled);

    if (id == heldTouchId_) {
        // The touch that was down when this step's clicks came on: its end
        // leaves them on.
        heldTouchId_ = -1;
        // makeClickEnable set touchDownAtEnable along with the held id, so this leaves clicks on.
        // For example, a finger pressed in step 2 and lifted 5 s later ends after step 3 has
        // opened, and step 3 goes on waiting for its drag.
        clickEnabled = touchDownAtEnable;
        touchDownAtEnable = false;
        if (helpStep == 3 && tapCount == 1) tapCount = 2;
        return;
    }
    // Rejects other fingers, and a touch begun in an earlier step: one from step 2 lifted after
    // 4.2 s finds helpStep already 3, before clicks are on, and changes nothing.
    if (id != stepTouchId_ || stepTouchStep_ != helpStep) return;
    stepTouchId_ = -1;
    switch (helpStep) {
        case 1:
        case 2:
            // The next step was scheduled at the press, so the end only counts the tap and turns
            // the clicks off until that step shows.
            ++tapCount;
            clickEnabled = false;
            break;
        case 3:
        case 6:
        case 8:
            if (cancelled) {
                // Cut short (the app went to the background): nothing was
                // cast, so the step waits for another drag.
                showAgain();
                break;
            }
            // A finished drag gives the battle 8 s before the next step is asked for. Step 8 has
            // no successor on a timer: the lesson is set to 9 and the battle is told through
            // helpClickEnable.
            clickEnabled = false;
            stepTouchTaken = true;
            if (helpStep == 3)
                afterSeconds(8, &HelpLayer::showStep4);
            else if (helpStep == 6)
                afterSeconds(8, &HelpLayer::clickThescreeenCall3);
            else {
                helpStep = 9;
                if (GameMain* g = battle()) g->helpClickEnable();
            }
            break;
        default:
            break;
    }
}

// ---- Stages 2, 3 and 4 ------------------------------------------------------------------

void HelpLayer::help2helpclick()
{
    if (!stepMayShow(&HelpLayer::help2helpclick)) return;
    // In stage 2 this number sends the next touch to the automatic-fire branch of laterStageBegan;
    // stage 3 uses the same number for help3help.
    helpStep = 5;
    pauseBattle();
    showMask();
    showOnly({kHandTag, kRingTag});
    pointAt(kAutoFireAt, true);
    ringAt(kAutoFireAt);
    clickEnableSoon(kClickDelay);
}

void HelpLayer::help2help(int stage)
{
    // A retry can only call a method without arguments, so each stage has a small wrapper that
    // passes its number back in.
    if (!stepMayShow(stage == 3 ? &HelpLayer::help2help3 : &HelpLayer::help2help2Later)) return;
    helpStep = 1;
    pauseBattle();
    showMask();
    showOnly({});
    showGuide(stage == 3 ? kTextHeroReady3 : kTextHeroReady2, 2);
    clickEnableSoon(kClickDelay);
}

void HelpLayer::help2help2Later()
{
    help2help(2);
}
void HelpLayer::help2help3()
{
    help2help(3);
}

// Called from the touch that ends step 1, when the battle is already stopped and the mask shown,
// so it only changes the pictures. Clicks stay on, without a delay.
void HelpLayer::help2help2()
{
    helpStep = 2;
    showOnly({kFrameTag, kHandTag, kRingTag, kHintTag});
    ensureFrame()->setPosition(kHeroAt);
    pointAt(kHeroAt, true);
    ringAt(kHeroAt);
    slideHint(kTextHeroFull);
    makeClickEnable();
}

// The second half of step 2, after the hero's attack. Raising qteHelpStep from 0 to 1 is what
// sends the next touch to the closing branch instead of starting the attack again. The frame is
// still where help2help2 put it.
void HelpLayer::qte3OverCall()
{
    GameMain* g = battle();
    if (!g || (g->stage != 2 && g->stage != 3) || helpStep != 2 || qteHelpStep >= 2 || battleOver()) return;
    qteHelpStep += 1;
    pauseBattle();
    showMask();
    showOnly({kFrameTag});
    showGuide(g->stage == 3 ? kTextHeroAfter3 : kTextHeroAfter2, 2);
    clickEnabled = false;
    clickEnableSoon(kClickDelay);
}

void HelpLayer::help3help()
{
    if (!stepMayShow(&HelpLayer::help3help)) return;
    helpStep = 5;
    pauseBattle();
    showMask();
    showOnly({});
    showGuide(kTextLastSeconds, 2);
    clickEnableSoon(kClickDelay);
}

// The whole lesson of stage 4 is this one step; any touch closes it, and one inside the ring also
// turns automatic fire on.
void HelpLayer::help4help()
{
    if (!stepMayShow(&HelpLayer::help4help)) return;
    helpStep = 1;
    pauseBattle();
    showMask();
    showOnly({kHandTag, kRingTag});
    pointAt(kAutoFireAt, true);
    ringAt(kAutoFireAt);
    showGuide(kTextAutoFire, 2);
    clickEnableSoon(kClickDelay);
}

// Automatic fire on (it is a switch: once on, it stays on).
static void autoFireOn(GameMain* g)
{
    if (g && !g->autoFire) g->toAutoFire(g->autoFireButton);
}

bool HelpLayer::laterStageBegan(Touch* touch)
{
    GameMain* g = battle();
    const Vec2 at = touch->getLocation();
    // onTouchBegan has made sure there is a battle. Every branch returns false, so these stages
    // act on the press and still let it through to what lies beneath. The branches are told apart
    // by stage, helpStep and qteHelpStep together.
    const int stage = g->stage;
    if (stage == 4) {
        resumeBattle();
        if (insideRing(at)) autoFireOn(g);
        hideMask();
        clickEnabled = false;
        return false;
    }
    if (helpStep == 5 && stage == 2) {
        // A press outside the ring changes nothing: the battle stays stopped and the step waits.
        if (!insideRing(at)) return false;
        resumeBattle();
        autoFireOn(g);
        hideMask();
        hand()->setVisible(false);
        if (g->autoFireButton) g->autoFireButton->setEnabled(true);
        clickEnabled = false;
        return false;
    }
    if (helpStep == 5 && stage == 3) {
        clickEnabled = false;
        g->helpClickEnable();
        hideMask();
        resumeBattle();
        return false;
    }
    if (helpStep == 1) {
        if (Node* panel = guide()) panel->setVisible(false);
        // Moves to step 2 under the same mask. The hero's button is enabled only now, when the
        // lesson points at it.
        help2help2();
        if (g->qteButton) g->qteButton->setEnabled(true);
        return false;
    }
    if (helpStep == 2 && qteHelpStep == 0) {
        // The hero must be pressed inside the frame. Clicks go off before the attack starts, so a
        // second press cannot start another; qte3OverCall turns them on again.
        if (!insideFrame(at)) return false;
        if (stage == 3) hint()->setVisible(false);
        hideMask();
        clickEnabled = false;
        g->helpClickEnable();
        g->doQte2();
        return false;
    }
    if (helpStep == 2 && qteHelpStep == 1) {
        // Both numbers go past the values tested here and in qte3OverCall, so a later call or
        // touch does not open the lesson again.
        helpStep = 3;
        qteHelpStep = 2;
        clickEnabled = false;
        g->helpClickEnable();
        hideMask();
        resumeBattle();
        return false;
    }
    return false;
}

// ---- Touches and keys -----------------------------------------------------------------------

bool HelpLayer::onTouchBegan(Touch* touch)
{
    GameMain* g = battle();
    // With clicks off the touch is not claimed and goes on to the layers beneath, which is how the
    // battle is played between steps.
    if (!clickEnabled || !g) return false;
    return g->stage == 1 ? stageOneBegan(touch) : laterStageBegan(touch);
}

void HelpLayer::onTouchMoved(Touch* touch)
{
    // Only the finger the battle claimed is passed on; moves of other touches the lesson took are
    // dropped.
    if (touch->getId() != passedTouchId_) return;
    if (GameMain* g = battle()) g->onTouchMoved(touch);
}

void HelpLayer::onTouchEnded(Touch* touch)
{
    stageOneEnded(touch, false);
}

void HelpLayer::onTouchCancelled(Touch* touch)
{
    // A cancelled drag in steps 3, 6 and 8 shows the step again, while a cancelled tap in steps 1
    // and 2 counts like a finished one.
    stageOneEnded(touch, true);
}

void HelpLayer::onBackKey()
{
    Layer::onBackKey();
    Platform::current().backButton();
}

void HelpLayer::onExit()
{
    // All three delayed actions are dropped and clicks turned off before the base class leaves, so
    // a layer that is entered again does not carry on with a half-finished step.
    stopActionByTag(kStepTag);
    stopActionByTag(kHideTag);
    stopActionByTag(kClickTag);
    clickEnabled = false;
    hideMask();
    Layer::onExit();
}
