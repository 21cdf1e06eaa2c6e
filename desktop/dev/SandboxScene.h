#pragma once
// What the development battles share: the set-up the Start menu and the
// upgrade screen's go button do before a battle.

namespace dev {

// Loads what the Start menu loads (Start::loadGameData: the configuration,
// the save, the shared atlases and armatures), sets the stage and the hero
// asked for (devOptions().stage, .hero) and rebuilds the effective attribute
// levels (as the upgrade screen's go button does).
void prepareDevBattle();

}  // namespace dev
