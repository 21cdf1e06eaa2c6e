#pragma once
// The battle's lessons: the top layer of every campaign battle scene. In the
// battles of stages 1 to 4 the battle pauses itself at fixed moments and
// calls an entry point; the layer darkens the screen (maskLayer), points at
// a place with a pulsing hand and a turning ring, explains with a hint or the
// guide panel, and waits for the right touch. Most touches it takes are
// passed on to the battle, so the player fires, casts, calls the hero or
// refills the mana for real while being guided. In other battles the layer
// stays hidden and takes no touch.
//
// Stage 1: 1 tap, 2 tap (hold to fire), 3 fire spell, 4 the hero's event,
// 5 what the hero did, 6 ice spell, 7 mana refill, 8 lightning spell,
// 9 done, 10 the first victory's upgrade button. Stages 2 and 3: 5 automatic
// fire (stage 2), 1 and 2 the hero, 3 done, 5 the last seconds (stage 3).
// Stage 4: 1 automatic fire.
//
// The next step of stage 1 comes by a delayed action on this layer (tag
// kStepTag), started once per step. A step that is due while the battle
// cannot take it waits: while a dialog is open over the battle, and, for the
// spell steps, until the spell is ready; once the battle has ended (its
// result dialog is open) no step but step 10 shows. The layer's touch
// priority is below the battle's (which registers anew at each resume), so
// the lesson sees touches first.
#include <initializer_list>

#include "engine/core/Object.h"
#include "engine/scene/Layer.h"

namespace kf {
class LayerColor;
class Label;
class Sprite;
}  // namespace kf

class GameMain;

class HelpLayer : public kf::Layer {
public:
    // Children of maskLayer.
    static constexpr int kHandTag = 10;
    static constexpr int kFrameTag = 11;
    static constexpr int kGuideTag = 12;
    static constexpr int kRingTag = 13;
    static constexpr int kHintTag = 14;
    static constexpr int kHeroLightTag = 15;
    static constexpr int kHeroLabelTag = 16;
    // Served before the battle's touch handling (priority 0).
    static constexpr int kTouchPriority = -1;
    // The delayed action that brings the next step.
    static constexpr int kStepTag = 0x4e58;

    static kf::Ref<HelpLayer> create();
    bool init() override;

    // Entry points; the battle has paused itself before each.
    // Stage 1: shows step 1 (4 s after the start), and the later steps.
    void clickThescreeen(int step);
    void help2helpclick();      // stage 2, 5 s: automatic fire
    void help2help(int stage);  // stages 2 and 3, 25 s or 30 s: the hero
    void help3help();           // stage 3, 58 s: the last seconds
    void help4help();           // stage 4, 1 s: automatic fire
    void qteOverCall();         // stage 1, the first hero event has ended
    void qte3OverCall();        // stages 2 and 3, a hero event has ended
    void enggamehelp();         // the first victory's rewards are counted

    // Stage 1 step 7 (the mana refill), 8 s after step 6's cast.
    void clickThescreeenCall3();
    // Stage 1 step 5 shown, 0.8 s after the hero event ended.
    void qteOverCalldelay();
    // Stages 2 and 3, step 2: the hand on the hero button.
    void help2help2();
    // The guide panel's layout: 1 (one speech line's box) or 2 (taller).
    void adapterNode(int layout);
    // Clicks on: touchDownAtEnable = touchDown, stepTouchTaken = false.
    void makeClickEnable();

    bool onTouchBegan(kf::Touch* touch) override;
    void onTouchMoved(kf::Touch* touch) override;
    void onTouchEnded(kf::Touch* touch) override;
    void onTouchCancelled(kf::Touch* touch) override;
    // Passes the key on to the platform side.
    void onBackKey() override;
    // Leaving the stage ends the lesson on show (the scene ends, or the
    // battle was lost and paused this layer with itself).
    void onExit() override;

    // The battle of the scene (not owned; set by GameMain::scene()).
    kf::WeakRef<GameMain> game;
    kf::LayerColor* maskLayer = nullptr;
    bool clickEnabled = false;
    int helpStep = 0;
    int qteHelpStep = 0;
    int tapCount = 0;
    bool touchInRing = false;
    bool touchDown = false;
    bool touchDownAtEnable = false;
    // The guided touch of stage 1, step 3 or 6 has been handled.
    bool stepTouchTaken = false;

    // What a lesson shows, for tests and the desktop's bot: the mask is up.
    bool showing() const;
    kf::Node* hand() const;
    kf::Node* ring() const;
    kf::Node* guide() const;
    kf::Node* frame() const;

private:
    HelpLayer() = default;

    GameMain* battle() const { return game.get(); }
    kf::Label* hint() const;
    kf::Label* speech() const;
    // The mask (and the layer) shown or hidden; showOnly shows exactly the
    // pictures a step names.
    void showMask();
    void hideMask();
    void showOnly(std::initializer_list<int> tags);
    void pauseBattle();
    void resumeBattle();
    // The guide panel, built the first time it is needed, with `messages`
    // entry `text` (-1: the text it has) in `layout`.
    void showGuide(int text, int layout);
    kf::Sprite* ensureFrame();
    // Places the hand (stopping what it did), pulsing or still.
    void pointAt(kf::Vec2 at, bool pulsing);
    void ringAt(kf::Vec2 at);
    // The hand goes from `from` to `to` and back, `leg` s each way, forever.
    void handBetween(kf::Vec2 from, kf::Vec2 to, float leg);
    void showHint(int text, kf::Vec2 at);
    // The hint text slides in from the left with a spring.
    void slideHint(int text);
    bool insideFrame(kf::Vec2 p) const;
    bool insideRing(kf::Vec2 p) const;

    // Runs `fn` after `seconds` on this layer as the one pending step (an
    // earlier pending step is dropped).
    void afterSeconds(float seconds, void (HelpLayer::*fn)());
    void clickEnableSoon(float seconds);

    // Whether a due step can show now. Once the battle has ended it never
    // does; while a dialog or a hero event holds the battle, or (spell
    // steps) the spell in `spellSlot` is not ready, it is tried again
    // shortly, the battle going on meanwhile unless a dialog holds it.
    bool battleOver() const;
    bool dialogOpen() const;
    bool spellReady(int slot) const;
    bool stepMayShow(void (HelpLayer::*again)(), int spellSlot = -1);

    // Stage 1's steps.
    void showStep1();
    void showStep2();
    void showStep3();
    void showStep4();
    void showStep6();
    void showStep8();
    void showSpellStep(int step, void (HelpLayer::*again)());
    void hideMaskLater();
    // A guided drag that did nothing (the battle did not take it, or it was
    // cut short): the step shows again and waits for another.
    void showAgain();
    // The later stages' entry points as retries.
    void help2help2Later();
    void help2help3();

    bool stageOneBegan(kf::Touch* touch);
    bool laterStageBegan(kf::Touch* touch);
    void stageOneEnded(kf::Touch* touch, bool cancelled);
    // Hands a touch to the battle; its moves and end follow only when the
    // battle took it.
    void passBegin(kf::Touch* touch);
    void passEnd(kf::Touch* touch, bool cancelled);

    // The touch the layer holds (-1: none), the one the current step took
    // and the step that took it, and the one that was down when clicks were
    // last enabled.
    int downTouchId_ = -1;
    int stepTouchId_ = -1;
    int stepTouchStep_ = 0;
    int heldTouchId_ = -1;
    // The battle took the touch with this id (-1: none).
    int passedTouchId_ = -1;
};
