#pragma once
// What the development battles share: the battle assets the Start menu loads,
// and the set-up the upgrade screen's go button does before a battle.

namespace dev {

// What the Start menu loads for every battle: the shared frame atlases and
// the monsters' armatures.
void loadBattleAssets();
// Loads the configuration and the save, the battle assets, sets the stage
// and the hero asked for (devOptions().stage, .hero) and rebuilds the
// effective attribute levels (as the upgrade screen's go button does).
void prepareDevBattle();

}  // namespace dev
