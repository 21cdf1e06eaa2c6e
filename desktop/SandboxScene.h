#pragma once
// The development battlefield: `keepfire --scene sandbox --stage N` plays the
// battle of stage N with its spawn schedule; the mouse is the finger that
// fires the tower and the A key toggles automatic fire (on at the start, so a
// headless run shows the tower at work).

// The stage the sandbox battle plays (the save's stage when never set).
void setSandboxStage(int stage);
// Adds "sandbox" to the scene registry.
void registerSandboxScene();
