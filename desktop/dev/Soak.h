#pragma once
// The soak: `keepfire --soak N` plays N battles in a row in this one process,
// headless, with the Player and its battle bot, from a fresh save in a
// directory of its own, and then checks that the process held up:
//
//  - stages cycle 1 to 100 (set before each battle, each stage once in a
//    hundred battles, in a scattered order), and so do the towers,
//    the spells of each slot and the heroes (equipped through the loadout
//    selector; the soak owns them all from its first visit on);
//  - every dialog's main path is taken in turn: victory to the upgrade
//    screen and to the next battle, defeat, the chest draws, the pause
//    dialog's three buttons, the hero prompt paid and cancelled, the battle
//    story, the shop (a coin pack, a chest), the sign-in and the roulette of
//    each new day (every kBattlesPerDay battles), the ranking and the About
//    box of the Start menu, and the upgrade screen's purchases (from 50
//    battles on, a path never taken fails the soak);
//  - at the end: the save record on disk reads back whole and equals the
//    game state, the report queue's store holds exactly the queue, and what
//    the stand-in service took plus what waits adds up to what was queued;
//  - memory flat, both the resident memory and the heap in use (taken as the
//    upgrade screen opens): after the last battle within 10 % of what it was
//    after battle 100 (after battle N / 10 for more than 1,000 battles, and
//    after battle N / 2 for fewer than 200, so that the caches of every kind
//    of battle and dialog are filled before it).
//
// Every 300th frame is drawn (into an offscreen picture), so the drawing code
// runs too. The game's log goes to "soak.log" in the soak's directory. The
// last lines printed are the figures and "soak: passed" or "soak: FAILED"
// with the reasons; the exit code is 0 only when it passed. Run it in the
// sanitizer build (`make soak`) to have leaks and memory faults reported.
#include <string>

#include "desktop/dev/HeadlessGame.h"

namespace dev {

struct SoakOptions {
    int battles = 0;  // --soak N; 0: no soak
    long seed = 1;
};
SoakOptions& soakOptions();

constexpr int kBattlesPerDay = 25;

// Runs the soak in `dir`/keepfire-soak (the system's temporary directory
// when `dir` is empty); the exit code.
int runSoak(const HeadlessHost& host, const std::string& dir);

}  // namespace dev
