#pragma once
// A player for the campaign battle: `keepfire --scene battle --autoplay`, and
// any program that wants a battle fought (a balance report, a soak) attaches
// one to a battle scene built by GameMain::scene().
//
// It acts only as a player's finger does: through the touch dispatcher, at the
// places where the buttons, chests, circles and dots are on the screen, one
// touch at a time. What it knows it reads off the scene as a player sees it
// (the spell buttons' ready glow, the hero button's light, the numbers shown
// on the circles, the lines of the pattern, the needle's angle, where the
// monsters walk).
//
// What it does, once a frame:
//  - switches automatic fire on (outside stage 1, whose switch is hidden);
//  - drags a ready spell onto the densest group of monsters;
//  - taps the chests lying on the field;
//  - presses the hero button when its light shows (the gauge is full);
//  - plays the event: the circles tapped in the order shown, the pattern
//    traced in one stroke, the needle kept upright with the two buttons,
//    swipes across monsters in blade mode, taps on the densest group in
//    earthquake mode.
// While a lesson shows over the paused battle it follows the lesson's hand
// as a new player would: after a look, a tap on the ring (or on the hand,
// or on the hero light the lesson shows; anywhere on the field when the
// lesson only speaks), or, when the hand moves back and forth, a drag from
// the ring to where the hand goes. Without automatic fire (the first
// battle) it holds the finger on the monster nearest the castle. A spell it
// cannot aim (no aiming circle came up) is left alone for a while. It
// leaves dialogs alone.
#include <deque>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"

class GameMain;
class QTELayer;
class DialogLayer;
class HelpLayer;

namespace dev {

class Autoplay : public kf::Node {
public:
    // The touch id the bot's finger uses (the mouse is 0).
    static constexpr int kFinger = 7;

    // Adds a bot to a battle scene; null when the scene has no battle.
    static Autoplay* attach(kf::Scene* scene);

    static kf::Ref<Autoplay> create();
    void onEnter() override;
    void onExit() override;
    void update(float dt) override;

    kf::WeakRef<GameMain> battle;
    kf::WeakRef<QTELayer> qte;
    kf::WeakRef<DialogLayer> dialogs;
    kf::WeakRef<HelpLayer> lesson;

    // Where the densest group of monsters on screen is, and how many are
    // within `radius` of it; count 0 when none is on screen.
    struct Group {
        kf::Vec2 centre;
        int count = 0;
    };
    static Group densestGroup(const GameMain* battle, float radius);

private:
    enum class Phase { Begin, Move, End };
    struct Step {
        Phase phase;
        kf::Vec2 at;
        int waitFrames;  // frames to wait after this step
    };

    void tap(kf::Vec2 at, int waitFrames = 2);
    // Begin at the first point, move through the rest `movesPerLeg` moves a
    // leg, one move a frame, end at the last.
    void stroke(const std::vector<kf::Vec2>& points, int movesPerLeg);
    // Runs the next step of the gesture under way; false when there is none.
    bool playGesture();
    void touch(Phase phase, kf::Vec2 at);

    // Looks at what the event shows (the circles' numbers, the pattern).
    void watchEvent();
    // Plays the event's turn; true when the event has the finger's attention.
    bool playEvent();
    void playBattle();
    // Follows the lesson on show; true while one holds the battle.
    bool followLesson();
    // Holds the finger on the monster nearest the castle for a moment.
    void holdFire();

    std::deque<Step> gesture_;
    int wait_ = 0;
    bool fingerDown_ = false;
    kf::Vec2 fingerAt_;

    // The circles' order as shown (-1: not seen yet) and how many were tapped.
    int circleSeen_[4] = {-1, -1, -1, -1};
    int circlesTapped_ = 0;
    bool circleTurn_ = false;
    // The pattern shown (dot numbers in path order) and whether it was traced.
    std::vector<int> pattern_;
    bool patternTraced_ = false;
    float lastNeedle_ = 0;
    int quakeWait_ = 0;
    bool autoFireAsked_ = false;
    // Frames the current lesson step has been looked at, and where its hand
    // was seen farthest from where it started.
    int lessonFrames_ = 0;
    kf::Vec2 handFirst_, handFar_;
    // A spell drag is under way; frames to leave the spells alone.
    bool spellDrag_ = false;
    int spellRest_ = 0;
};

}  // namespace dev
