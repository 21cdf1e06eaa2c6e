#pragma once
// The development scenes of the desktop program (`keepfire --scene NAME`):
// widget galleries, battles and dialogs to look at and play on their own.
// They live here, outside the engine and the game, and are registered from
// one table (DevScenes.cpp).
#include <string>
#include <vector>

#include "engine/input/Touch.h"
#include "engine/scene/Node.h"

namespace dev {

// What the command line asks of the development scenes.
struct DevOptions {
    // The stage the battle scenes play; 0: the save's stage.
    int stage = 0;
    // The scene plays itself: dialogs are answered, chests opened, the
    // battle fought as a player would. Without it nothing is done for the
    // player, headless or not.
    bool autoplay = false;
    // --service was given: the ranking scene asks that service instead of
    // its own stand-in.
    bool ownService = false;
    // The hero the battle scenes equip (0 to 4); -1: the save's.
    int hero = -1;
    // Where `--scene battle` writes its summary when the program ends
    // (BattleReport.h); empty: no report.
    std::string report;
    // --hold-castle: `--scene battle` restores the castle's hit points every
    // frame, so the stage's whole wave comes (for measuring a full battle).
    bool holdCastle = false;
};
DevOptions& devOptions();

struct DevScene {
    const char* name;
    const char* about;  // one line for --help
};
// Every development scene, in the order --help lists them.
const std::vector<DevScene>& devScenes();

// Adds every development scene to kf::SceneRegistry (idempotent).
void registerDevScenes();

// The real game playing itself (--scene game --autoplay): from the next
// frame on, the whole-game Player with a new player's plan, touching
// wherever the game leads (the cartoon, the lessons, every battle fought by
// the bot, the dialogs, the upgrade course, the roulette and the ranking;
// NewPlayerPlan.cpp). Runs while the caller keeps the returned node;
// release it before the director is reset.
kf::Ref<kf::Node> autoplayGameStart();
// A touch as a finger gives it: after the frame's actions and timers, where
// a touch from the platform (or an --input script) comes between frames, so
// that a run played by a bot and the same touches played again from a
// recording (--record, --input) go alike to the frame. The bots touch
// through this, never during their own update.
void touchBetweenFrames(kf::TouchPhase phase, int id, kf::Vec2 at);

// The first child of a scene that is a T (the battle scene's layers), or null.
template <class T>
T* childOf(kf::Node* scene)
{
    for (const auto& c : scene->getChildren())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

}  // namespace dev
