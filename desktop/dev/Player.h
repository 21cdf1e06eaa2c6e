#pragma once
// A player for the whole game: the real game playing itself (`--scene game
// --autoplay`, NewPlayerPlan.cpp) and programs that play it for a long time
// without anyone at the screen (the balance report, the soak). Once a frame
// it looks at the running scene, whatever it is, and acts as a player would:
//
//  - the splash and the Start menu: the opening cartoon tapped through, the
//    first-battle lesson's start button, the daily roulette spun when its
//    free spin is there (the plan may decline) and closed, the start button;
//  - the upgrade screen: the daily sign-in claimed (its chests opened and the
//    draw closed), then the plan's steps (purchases, loadout) one at a time,
//    then the go button or the back key;
//  - the battle: a bot (Autoplay) and a BattleReport attached to every new
//    battle scene, the battle story tapped through, the chest draw of a
//    victory opened, and the result dialog's button the plan chooses.
//
// Buttons of the Start menu and the dialogs are pressed with touches where
// they are on the screen, given between frames as a finger's are (so that
// `--record` writes a run down that `--input` plays again alike, and each
// tap is logged as "autoplay: frame N: WHAT (stage S)", where a recording
// can be cut); the upgrade screen is worked through its own
// operations (Plan::upgradeStep). The tutorials are followed as a new player
// follows them: the Start menu's and the upgrade screen's hand by the player,
// the battle's lessons by the bot. What the player does not know how to pass
// (a lesson of a tutorial it cannot follow, a scene that stops changing) it
// reports as stuck after a while, with what it was waiting on.
#include <memory>
#include <string>

#include "desktop/dev/BattleReport.h"
#include "engine/core/Geometry.h"
#include "engine/scene/Node.h"

class GameMain;
class DialogLayer;
class Start;
class Upgrade;

namespace dev {

// What the plan wants after an upgrade-screen step.
enum class VisitStep {
    Acted,      // did one thing; ask again after a short wait
    GoBattle,   // done: the go button
    StartMenu,  // done: the back key, to the Start menu
};

// Which button of a result dialog (the defeat dialog has only the upgrade
// button; the first victory too).
enum class ResultButton { Upgrade, NextBattle };

// The decisions of whoever runs the player. Every hook runs on the game
// thread, from the player's frame step.
class PlayerPlan {
public:
    virtual ~PlayerPlan() = default;
    // The Start menu is idle (its buttons in, no dialog open): true when the
    // plan did something there itself (opened a dialog); false lets the
    // player press the start button.
    virtual bool startMenuIdle(Start&, DialogLayer&) { return false; }
    // The roulette is open and idle with its free spin there: spin it?
    virtual bool spinRoulette() { return true; }
    // A dialog of the Start menu the player does not answer itself is open
    // (the ranking, the About box): one step of the plan's; false while it
    // waits.
    virtual bool startMenuDialog(Start&, DialogLayer&) { return false; }
    // The upgrade screen is free (no dialog, no lesson): one step.
    virtual VisitStep upgradeStep(Upgrade& screen) = 0;
    // The shop is open over the upgrade screen: one step; false while it
    // waits. The player leaves the shop alone.
    virtual bool shopStep(Upgrade&, DialogLayer&) { return false; }
    // A new battle scene runs, with the bot and the report attached.
    virtual void battleBegins(GameMain&) {}
    // Once a frame while the battle is on and no result is shown: the plan's
    // own moves (the pause dialog, the hero prompt); true when it acted.
    virtual bool battleStep(GameMain&, DialogLayer&) { return false; }
    // The result dialog's buttons are up: the battle's summary, and the
    // button to press.
    virtual ResultButton battleOver(const BattleSummary& summary) = 0;
    // The plan has what it wanted: the player stops acting.
    virtual bool finished() const = 0;
    // Frames the player lets pass after each of its actions: enough for a
    // pressed button's scene change or a panel's pop-in to start; more to
    // let someone watch.
    virtual int actionGap() const { return 6; }
};

class Player : public kf::Node {
public:
    // A player driven by `plan` (not owned; it must outlive the player),
    // acting from the next frame on. Keep the returned reference while it
    // plays; stop() before the director is reset.
    static kf::Ref<Player> start(PlayerPlan* plan);
    // The same with a plan the player owns: it lives as long as the player.
    static kf::Ref<Player> start(std::unique_ptr<PlayerPlan> plan);
    void stop();
    void update(float dt) override;

    // Why the player stopped acting before the plan finished (empty while
    // it plays): "stuck in <scene>: <what it waited on>".
    const std::string& stuck() const { return stuck_; }
    // Battles whose result the player has seen.
    int battlesPlayed() const { return battles_; }

    // The player's finger (the bot's is Autoplay::kFinger, the mouse 0).
    static constexpr int kFinger = 8;
    // A tap at a point of the window, given after this frame's timers (as a
    // finger's comes between frames); `what` it is on goes into the log.
    static void tapAt(kf::Vec2 at, const char* what);
    // A tap on the middle of a node as it shows on the screen; false (no tap)
    // when it or one of its parents is hidden.
    static bool tap(const kf::Node* node, const char* what);
    // The node and every parent visible (and not scaled to nothing, as a
    // dialog is in the frame it opens).
    static bool shown(const kf::Node* node);
    // A dialog panel shown and done popping in: its buttons are where they
    // stay, where a player taps them.
    static bool settled(const kf::Node* panel);

    // Longest a scene may go on before the player gives up, in simulated
    // seconds: a battle (spawn phase, the clearing, the hero's events and
    // the dialogs) and a visit of the Start menu or the upgrade screen.
    static constexpr double kBattleLimit = 900;
    static constexpr double kVisitLimit = 300;
    // A battle paused with nothing on screen to answer (a lesson the player
    // cannot follow) is given this long.
    static constexpr double kPausedLimit = 30;

private:
    void sceneChanged(kf::Scene* scene);
    // One step in the scene; true when the player acted.
    bool playStart(kf::Scene* scene);
    bool playUpgrade(kf::Scene* scene);
    bool playBattle(kf::Scene* scene);
    // The chest draw: opens the chest waiting at the centre, and closes a
    // bought or signed-in draw at its end. True when it acted or waits on a
    // chest; false when the draw has nothing left to do.
    bool playDraw(DialogLayer& dialogs);
    void giveUp(const std::string& where, const std::string& what);
    // The battle stands still with no dialog and no hero event on screen.
    static bool pausedForNothing(kf::Scene* scene, GameMain& game);

    PlayerPlan* plan_ = nullptr;
    std::unique_ptr<PlayerPlan> ownPlan_;
    kf::Scene* scene_ = nullptr;  // compared only, never followed
    double sceneSeconds_ = 0;
    double pausedSeconds_ = 0;
    int wait_ = 0;
    int lessonFrames_ = 0;
    int battles_ = 0;
    bool resultSeen_ = false;
    ResultButton choice_ = ResultButton::Upgrade;
    bool spun_ = false;
    std::string stuck_;
};

}  // namespace dev
