#pragma once
// The upgrade-screen tutorial, top layer of the upgrade scene. The screen is
// darkened except for a spotlight over the control to press, with a pulsing
// hand, a turning ring and the guide's speech (the spotlight kit, HelpKit).
//
// The main course runs on a player's visits until its last step has been
// shown (`upgradeHelpDone`): the tower tab, tower 5, the upgrade button, the
// first loadout slot, the tower choice in its selector and the go button.
// Three short lessons run the first time they apply, each until its flag in
// `helpFlags` is saved: equipping a newly won item (0), the hero page (1) and
// unlocking a hero whose cards are in the bag (2).
//
// The upgrade screen pauses itself and calls an entry point; the tutorial
// then does for the player what the touched control would do, by calling
// the screen's own operations (resume, the touch begin, btnComeback, toUp,
// toOpen, toUnlock, toGo) and pausing it again between steps. Each resume
// runs the screen's entry checks: while the course is not done they restart
// it at step 1, after which the touch handler goes straight on with its next
// step. A step's touch is taken only once its click flag is set, a moment
// after it shows. In the course every touch is swallowed and only one inside
// the spotlight acts; in a lesson a touch elsewhere is passed on.
//
// Everything a step leaves pending (its click flag, the moves of the unlock
// lesson) is an action on this layer's own nodes: the next step stops it, and
// it stops with the scene.
#include <optional>

#include "engine/scene/Layer.h"
#include "game/tutorial/HelpKit.h"

class Upgrade;

class HelpUpgrade : public kf::Layer {
public:
    static kf::Ref<HelpUpgrade> create();
    bool init() override;

    // Entry points; the upgrade screen has paused itself before each.
    void upgradHelpCall1();                        // the main course, step 1
    void boxhelpCall(int slot, float x, float y);  // equipping a new item in loadout slot `slot` at (x, y)
    void heroHelpCall();                           // the hero page
    void heroLockCall(int hero);                   // unlocking hero 1, 2 or 3

    // Touch priority 0; what it claims is swallowed.
    bool onTouchBegan(kf::Touch* touch) override;
    // While a course step or lesson holds the screen paused, the back key
    // does what the screen's would: back to the Start menu.
    void onBackKey() override;

    // Where a player who follows the tutorial touches now: the point the
    // hand shows (in the hero lesson, whose hand is hidden, the middle of the
    // screen). Empty while no step takes a touch.
    std::optional<kf::Vec2> touchWanted() const;

    // The upgrade screen of the scene (not owned; set by Upgrade::scene()).
    Upgrade* upgrade = nullptr;
    HelpKit kit;
    // A step of the course, or a lesson, takes the next touch.
    bool mainClick = false;
    bool boxClick = false, heroClick = false, lockClick = false;
    // Phase of the hero-unlock lesson, 1 to 3; 0 while it does not run.
    int lockPhase = 0;
    int mainStep = 0;  // step of the course on show, 1 to 6
    int lockHero = 0;  // the hero of the unlock lesson
    int boxSlot = 0;   // the loadout slot of the item lesson

private:
    HelpUpgrade() = default;

    enum class Showing { Course, Item, Hero, Unlock };

    void upgradHelpCall2();
    void upgradHelpCall3();
    void upgradHelpCall4();
    void upgradHelpCall5();
    void upgradHelpCall6();
    // Step 6's spotlight is up: the course counts as done.
    void upgradHelpCall6Delay1();
    void heroLockCall1();
    void heroLockCall2();
    // The moves of phases 2 and 3 have brought their pictures in place.
    void heroLockCall1Shown();
    void heroLockCall2Shown();
    void dialogSethuonvP(HelpKit::Side side);

    // A new step: what the last one left pending stops, every click flag is
    // cleared and the root shows.
    void beginStep(Showing what);
    // The course's steps 1 to 6.
    void showMainStep(int step);
    // Sets the click flag `flag` after `delay` seconds.
    void clickAfter(float delay, void (HelpUpgrade::*flagOn)());
    void mainClickOn() { mainClick = true; }
    void boxClickOn() { boxClick = true; }
    void heroClickOn() { heroClick = true; }
    void lockClickOn() { lockClick = true; }

    void mainTouch(kf::Touch* touch);
    void boxTouch();
    void heroTouch();
    void lockTouch(kf::Touch* touch);

    // The screen's enter and leave handling (its resume runs its entry
    // checks), only while this scene is on the stage.
    void resumeScreen();
    void pauseScreen();
    void passTouchOn(kf::Touch* touch);
    void hideRoot();
    static void saveHelpFlag(int flag);
};
