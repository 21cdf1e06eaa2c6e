#pragma once
// The development battlefield: `keepfire --scene sandbox --stage N` plays the
// battle of stage N with its spawn schedule; the mouse is the finger that
// fires the tower and the A key toggles automatic fire (on at the start, so a
// headless run shows the tower at work).

// The stage the development battles (sandbox and battle scenes) play (the
// save's stage when never set).
void setSandboxStage(int stage);
// What the Start menu loads for every battle: the shared frame atlases and
// the monsters' armatures.
void loadBattleAssets();
// Loads the configuration and the save, the battle assets, sets the stage
// asked for and rebuilds the effective attribute levels (as the upgrade
// screen's go button does).
void prepareDevBattle();
// Adds "sandbox" to the scene registry.
void registerSandboxScene();
