#pragma once
// The balance report: `keepfire --balance --stages A-B --out DIR` plays the
// campaign from a fresh save (or --from-save FILE) with the Player, the
// battle bot and an upgrade policy (BalancePolicy.h), headless and as fast
// as the machine allows, and reports per stage how it went.
//
// A campaign is one process with one game thread: its stages follow from
// its save, so they are played in order, a lost stage retried after the
// next visit of the upgrade screen. Several campaigns (--campaigns N, seeds
// S to S + N - 1) run side by side on the machine's cores, each from its own
// copy of the save in DIR/campaign-K/ with its log in DIR/campaign-K.log;
// the table shows the first and the spread of the others.
//
// The seed sets the day and hour the campaign's clock starts at, and so
// every draw of the game's random generator (it is reseeded from the clock).
// A day of play lasts kDayOfPlayMinutes of simulated time: then the player
// leaves to the Start menu and comes back the next morning, where the
// roulette and the sign-in wait.
//
// Output: a progress line per stage while it runs, then the table, the
// targets (every stage won within 3 tries, hit points left falling smoothly,
// stages 1 to 3 won at the first try with more than 80 %, the last stage
// needing most of the upgrades: NeedProbe), and in DIR "balance.csv" and
// "balance.png" (BalancePlot.h).
#include <string>
#include <vector>

#include "desktop/dev/HeadlessGame.h"

namespace dev {

struct BalanceOptions {
    bool run = false;  // --balance
    int firstStage = 1, lastStage = 60;
    long seed = 1;
    std::string policy = "default";
    std::string out;
    int campaigns = 4;
    std::string fromSave;
};
BalanceOptions& balanceOptions();

// "A-B" with 1 <= A <= B <= 1000, or one stage "A".
bool parseStageRange(const char* text, int& first, int& last);

// One stage of a campaign, as the report shows it.
struct StageRow {
    int campaign = 1;
    long seed = 0;
    int stage = 0;
    int tries = 0;
    bool won = false;
    double seconds = 0;  // simulated seconds of the winning (or last) try
    double hpLeft = 0;   // castle hit points left, percent (0 after a defeat)
    int coinsEarned = 0, coinsHeld = 0;
    int crystalsEarned = 0, crystalsHeld = 0;
    double upgrades = 0;                         // share of all upgrade levels owned, 0 to 1
    long upgradeCoins = 0, upgradeCrystals = 0;  // what those levels cost
    std::string loadout;
    double wallSeconds = 0;  // machine time the stage took
};

// The targets the configuration is tuned to, checked on the rows of stages
// first..last of campaigns 1 to `campaigns`: each line names a stage that
// misses one (or was not played); empty when all are met. The last stage's
// need of upgrades (NeedProbe) is checked apart.
std::vector<std::string> missedTargets(const std::vector<StageRow>& rows, int campaigns, int first, int last);

// CSV with a header line, one line per row.
std::string csvText(const std::vector<StageRow>& rows);

// How much of its upgrades the last stage needs: campaign 1 played again
// from its saves of earlier stages with the policy "none" (nothing bought,
// used or equipped any more); a stage not won within 3 tries ends a probe. Each probe starts at `stage` holding
// `share` of the coin value of the upgrades campaign 1 held when it won the
// last stage, and gets as far as `reached` (the last stage when it won it).
struct NeedProbe {
    int stage = 0;
    double share = 0;
    int reached = 0;
    bool wonLast = false;
};
// The largest share held by a probe that lost before the end (0 when
// none did): the last stage needs more than that.
double neededShare(const std::vector<NeedProbe>& probes);

constexpr int kMaxTries = 10;
constexpr int kDayOfPlayMinutes = 20;

// Runs the report; the process's exit code: 0 every campaign played every
// stage and the targets are met, 3 they are not, 1 a campaign lost a stage
// kMaxTries times or got stuck, 2 bad options.
int runBalance(const HeadlessHost& host);

}  // namespace dev
