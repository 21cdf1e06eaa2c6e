/*
 * Plays whole campaigns without a window, each in a forked child process, and turns their results
 * into a table, a CSV file, a plot and an exit code. A child's Player asks a CampaignPlan what to
 * do on the upgrade screen and after a battle; a stage that is won or given up goes to the parent
 * as one line of JSON on a pipe, and an "end" line closes the campaign. The parent polls the
 * pipes, starts waiting children as others end, and collects the rows. If campaign 1 won the last
 * stage, probes then replay from its earlier saves without buying, to measure how much the
 * upgrades matter.
 */
#include "desktop/dev/Balance.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "desktop/dev/BalancePlot.h"
#include "desktop/dev/BalancePolicy.h"
#include "desktop/dev/LocalRankService.h"
#include "desktop/dev/Player.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "game/app/AppDelegate.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"
#include "game/upgrade/Upgrade.h"

namespace dev {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One instance for the whole process, made on first use. The reference is writable, so options
// have to be set before runBalance reads them.
BalanceOptions& balanceOptions()
{
    static BalanceOptions options;
    return options;
}

// Takes "N" or "N-M" with 1 <= N <= M <= 1000; "7" gives 7 to 7. On failure first and last keep
// their old values.
bool parseStageRange(const char* text, int& first, int& last)
{
    int a = 0, b = 0;
    char tail = 0;
    const bool range = std::strchr(text, '-') != nullptr;
    // The trailing %c catches leftovers: "3-9" converts two items, "3-9x" converts three and is
    // refused. "-5" converts only one, as the dash is read as a sign.
    if (range && std::sscanf(text, "%d-%d%c", &a, &b, &tail) != 2) return false;
    if (!range) {
        if (std::sscanf(text, "%d%c", &a, &tail) != 1) return false;
        b = a;
    }
    if (a < 1 || b < a || b > 1000) return false;
    first = a;
    last = b;
    return true;
}

namespace {

// ---- Rows as JSON (a campaign's process hands them to the report) ----------------

nlohmann::json rowJson(const StageRow& r)
{
    // The keys have to match those in rowOf. A key missing there or misspelt raises no error; the
    // field just arrives with its default.
    return {{"campaign", r.campaign},
            {"seed", r.seed},
            {"stage", r.stage},
            {"tries", r.tries},
            {"won", r.won},
            {"seconds", r.seconds},
            {"hpLeft", r.hpLeft},
            {"coinsEarned", r.coinsEarned},
            {"coinsHeld", r.coinsHeld},
            {"crystalsEarned", r.crystalsEarned},
            {"crystalsHeld", r.crystalsHeld},
            {"upgrades", r.upgrades},
            {"upgradeCoins", r.upgradeCoins},
            {"upgradeCrystals", r.upgradeCrystals},
            {"loadout", r.loadout},
            {"wallSeconds", r.wallSeconds}};
}

StageRow rowOf(const nlohmann::json& j)
{
    // The type of each default decides the type that is read, so seconds and shares need 0.0
    // rather than 0, which would cut off their fraction, and long fields need 0L.
    StageRow r;
    r.campaign = j.value("campaign", 0);
    r.seed = j.value("seed", 0L);
    r.stage = j.value("stage", 0);
    r.tries = j.value("tries", 0);
    r.won = j.value("won", false);
    r.seconds = j.value("seconds", 0.0);
    r.hpLeft = j.value("hpLeft", 0.0);
    r.coinsEarned = j.value("coinsEarned", 0);
    r.coinsHeld = j.value("coinsHeld", 0);
    r.crystalsEarned = j.value("crystalsEarned", 0);
    r.crystalsHeld = j.value("crystalsHeld", 0);
    r.upgrades = j.value("upgrades", 0.0);
    r.upgradeCoins = j.value("upgradeCoins", 0L);
    r.upgradeCrystals = j.value("upgradeCrystals", 0L);
    r.loadout = j.value("loadout", std::string());
    r.wallSeconds = j.value("wallSeconds", 0.0);
    return r;
}

// ---- A campaign, in its own process ------------------------------------------------

struct CampaignSetup {
    // Field order matters: runBalance and probeNeeds fill this struct by position. runBalance
    // leaves out maxTries and so gets kMaxTries, while a probe sets it.
    int campaign = 1;
    long seed = 1;
    int lastStage = 60;
    std::string policy;
    std::string dir;
    int maxTries = kMaxTries;  // a stage lost this often ends the campaign
};

// The minute past nine at which a campaign's days of play begin.
int startMinute(long seed)
{
    // Seed 1 gives 13, seed 5 gives 65 % 60 = 5. As 13 and 60 share no factor, 60 seeds in a row
    // all get different minutes.
    return int(seed * 13 % 60);
}

// Local time of `day` days after 4 March 2024, at 9 o'clock and `minute`.
int64_t morning(int64_t day, int minute)
{
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    // The day may run past the end of the month, as mktime normalises it: day 30 makes 34 March,
    // which becomes 3 April.
    tm.tm_mday = 4 + int(day);
    tm.tm_hour = 9;
    tm.tm_min = minute;
    // -1 lets mktime work out whether summer time applies on that date, so the hour stays 9 local
    // time all year.
    tm.tm_isdst = -1;
    return int64_t(std::mktime(&tm));
}

// The next morning after the local time `now`.
int64_t nextMorning(int64_t now, int minute)
{
    std::time_t t = std::time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Counts a calendar day rather than 24 hours, so a change to or from summer time does not
    // shift the hour. Play that ends at 01:00 on the 6th resumes on the 7th, not later on the 6th.
    tm.tm_mday += 1;
    tm.tm_hour = 9;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return int64_t(std::mktime(&tm));
}

// One message line to the report's process.
void sendLine(int out, const nlohmann::json& message)
{
    // dump escapes line breaks inside strings, so the one added here is the only one and marks the
    // end of the message for runWorkers. The replace handler swaps invalid UTF-8 for a substitute
    // character, where the default would throw.
    const std::string line = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    size_t done = 0;
    // write may take only part of the line, so the loop goes on from what was accepted. On an
    // error the rest of the message is dropped and the caller is not told.
    while (done < line.size()) {
        const ssize_t n = ::write(out, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}

// The decisions of one campaign, called back by the Player. A visit to the upgrade screen spends
// through the policy and may end the day; battleBegins and battleOver build up one StageRow across
// all tries at a stage. finished() turns true on a win at the last stage or beyond, or on too many
// losses, and only the losses fill failure().
class CampaignPlan : public PlayerPlan {
public:
    CampaignPlan(const CampaignSetup& setup, UpgradePolicy& policy, int out)
        : setup_(setup), policy_(policy), out_(out), minute_(startMinute(setup.seed))
    {
        // Reads the game's clock, so playCampaign builds the plan only after HeadlessGame::open
        // has been given the campaign's start time.
        dayStart_ = kf::WallClock::now();
    }

    VisitStep upgradeStep(Upgrade& screen) override
    {
        // A different screen object means a new visit. The save is copied here, ahead of the
        // visit's first policy step, so that it shows the state before buying.
        if (visit_.get() != &screen) {
            visit_ = &screen;
            policy_.visitBegins();
            keepSave();
        }
        // One action per call: the policy is asked again on later calls until it has nothing left
        // to do, and only then is the length of the day looked at. A day therefore never ends in
        // the middle of a round of purchases.
        if (policy_.step(screen)) return VisitStep::Acted;
        if (kf::WallClock::now() - dayStart_ >= kDayOfPlayMinutes * 60) {
            // The day's play is over: back to the Start menu, and the game
            // comes back the next morning.
            dayStart_ = nextMorning(kf::WallClock::now(), minute_);
            // The clock jumps forward to the new day's start, and dayStart_ holds the same moment,
            // so the next day's play is measured from zero.
            kf::WallClock::set(dayStart_);
            return VisitStep::StartMenu;
        }
        return VisitStep::GoBattle;
    }

    void battleBegins(GameMain& game) override
    {
        Data* data = Data::getInstance();
        // Only a change of stage starts a new row. A retry keeps the row, so tries, coins earned
        // and wall time cover every attempt at the stage.
        if (game.stage != row_.stage) {
            row_ = StageRow();
            row_.campaign = setup_.campaign;
            row_.seed = setup_.seed;
            row_.stage = game.stage;
            stageStarted_ = Clock::now();
        }
        row_.tries += 1;
        // Overwritten at each try, so the row that is sent describes the equipment and upgrades of
        // the deciding try, not of the first one.
        row_.loadout = loadoutText(*data);
        row_.upgrades = upgradeShare(*data);
        const UpgradeValue value = upgradeValue(*data);
        row_.upgradeCoins = value.coins;
        row_.upgradeCrystals = value.crystals;
    }

    ResultButton battleOver(const BattleSummary& s) override
    {
        Data* data = Data::getInstance();
        const bool won = s.result == "victory";
        row_.won = won;
        row_.seconds = s.seconds;
        // Percent of the castle left, such as 450 of 600 giving 75. A lost battle counts as 0,
        // which missedTargets relies on when it compares neighbours, and the check on the maximum
        // avoids a division by zero.
        row_.hpLeft = won && s.castleMaxHp > 0 ? 100.0 * s.castleHp / s.castleMaxHp : 0;
        // Added up over the tries, since a lost try can change the balance too; coinsHeld and
        // crystalsHeld below are simply the latest amounts.
        row_.coinsEarned += int(s.coinsAfter - s.coinsBefore);
        row_.crystalsEarned += int(s.crystalsAfter - s.crystalsBefore);
        row_.coinsHeld = data->coins;
        row_.crystalsHeld = data->crystals;
        row_.wallSeconds = std::chrono::duration<double>(Clock::now() - stageStarted_).count();
        int started = 0, eventsWon = 0;
        for (const auto& [kind, n] : s.started) started += n;
        for (const auto& [kind, n] : s.won) eventsWon += n;
        kf::log(
            "balance: stage %d try %d %s, castle %.0f of %.0f, hero events won %d of %d, spells %d %d %d, "
            "chests %d, %.0f s",
            row_.stage, row_.tries, won ? "won" : "lost", double(s.castleHp), double(s.castleMaxHp),
            eventsWon, started, s.spells[0], s.spells[1], s.spells[2], s.chests, s.seconds);
        // A loss with tries left sends nothing. With maxTries 3, two losses and a win make one row
        // with tries 3 and won true; a third loss sends the row as lost and ends the campaign as
        // failed.
        if (won || row_.tries >= setup_.maxTries) {
            send({{"kind", "stage"}, {"row", rowJson(row_)}});
            if (!won) {
                failure_ =
                    "stage " + std::to_string(row_.stage) + " lost " + std::to_string(row_.tries) + " times";
                finished_ = true;
            } else if (row_.stage >= setup_.lastStage) {
                finished_ = true;
            }
        }
        // Win or lose, the way on leads through the upgrade screen, so the policy can spend before
        // the next try or stage.
        return ResultButton::Upgrade;
    }

    bool finished() const override { return finished_; }
    const std::string& failure() const { return failure_; }

    void send(const nlohmann::json& message) { sendLine(out_, message); }

private:
    // The save as it is when stage N comes up first, before any purchase:
    // saves/stage-N.qel in the campaign's directory, to start other runs
    // from (--from-save).
    void keepSave()
    {
        const int stage = Data::getInstance()->stage;
        // keptStage_ only grows, so coming back to the same stage after a loss, with upgrades
        // already bought, does not replace the first copy.
        if (stage <= keptStage_) return;
        keptStage_ = stage;
        std::error_code ec;
        const fs::path saves = fs::path(setup_.dir) / "saves";
        fs::create_directories(saves, ec);
        // Errors go into ec and are ignored: a missing copy does not stop the campaign, and
        // probeNeeds skips a stage whose save does not exist.
        fs::copy_file(fs::path(setup_.dir) / "rec.qel", saves / ("stage-" + std::to_string(stage) + ".qel"),
                      fs::copy_options::overwrite_existing, ec);
    }

    CampaignSetup setup_;
    int keptStage_ = 0;
    // Borrowed from playCampaign, which declares the policy before the plan and so destroys it
    // after.
    UpgradePolicy& policy_;
    // The write end of the pipe. The plan does not close it; it closes when the process exits, and
    // that tells the parent the campaign is over.
    int out_;
    int minute_;
    int64_t dayStart_ = 0;
    kf::WeakRef<Upgrade> visit_;
    StageRow row_;
    Clock::time_point stageStarted_;
    bool finished_ = false;
    std::string failure_;
};

// Plays the campaign in this process, telling `out` as it goes; the exit code.
int playCampaign(const HeadlessHost& host, const CampaignSetup& setup, int out)
{
    std::unique_ptr<UpgradePolicy> policy = makePolicy(setup.policy);
    // Declared before the game, so it is destroyed after it and its address stays valid for as
    // long as the game exists.
    std::unique_ptr<LocalRankService> service = LocalRankService::start(LocalRankService::sampleAnswer());
    HeadlessGame game;
    std::string error;
    // The seed also sets the day: seed 1 starts on 5 March 2024 at 09:13.
    const int64_t start = morning(setup.seed, startMinute(setup.seed));
    // With an unknown policy the game is not opened at all. Both failures still send an "end"
    // line, so the parent can print the reason instead of its text for a silent exit.
    if (!policy ||
        !game.open(host, setup.dir, start, service ? service->url() : "http://127.0.0.1:9/", error)) {
        sendLine(out, {{"kind", "end"}, {"ok", false}, {"message", policy ? error : "unknown policy"}});
        return 1;
    }
    CampaignPlan plan(setup, *policy, out);
    AppDelegate::getInstance()->applicationDidFinishLaunching();
    kf::Ref<Player> player = Player::start(&plan);
    while (!plan.finished() && player->stuck().empty()) game.step();
    // A stuck player takes precedence over a lost stage. An empty text means success, both in the
    // "end" line and in the exit code.
    const std::string problem = !player->stuck().empty() ? player->stuck() : plan.failure();
    plan.send({{"kind", "end"}, {"ok", problem.empty()}, {"message", problem}});
    player->stop();
    player = nullptr;
    game.close();
    return problem.empty() ? 0 : 1;
}

// ---- The report, in the first process ----------------------------------------------

struct Worker {
    CampaignSetup setup;
    std::string name;    // as the report names it
    bool quiet = false;  // its end is reported otherwise (a probe)
    pid_t pid = -1;
    // The read end of the child's pipe; -1 before the start and after the end, which is how
    // runWorkers knows whom to poll.
    int fd = -1;
    std::string pending;  // a line not yet complete
    // Set by the "end" line, or when the process could not be started. If it is still false when
    // the pipe closes, the child died without reporting.
    bool ended = false;
    bool ok = false;
    std::string message;
};

std::string campaignDir(const std::string& out, int campaign)
{
    return (fs::path(out) / ("campaign-" + std::to_string(campaign))).string();
}

// A fresh data directory for the campaign, holding a copy of the save to
// start from (none: the game makes the default record).
bool prepareDir(const std::string& dir, const std::string& fromSave, std::string& error)
{
    std::error_code ec;
    // Everything from an earlier run is deleted first, so fromSave must not lie inside dir. The
    // probes keep to this: they copy out of campaign 1's directory into one of their own.
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot make " + dir + ": " + ec.message();
        return false;
    }
    if (!fromSave.empty() && !fs::copy_file(fromSave, fs::path(dir) / "rec.qel", ec)) {
        error = "cannot copy " + fromSave + ": " + ec.message();
        return false;
    }
    return true;
}

// Starts playCampaign in a child and leaves the read end of its pipe in w.fd. False means that no
// process was started and both pipe ends, if made, are closed.
bool spawn(const HeadlessHost& host, Worker& w, const std::string& logPath)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    // fork copies unwritten stdio buffers too; without these flushes, text still waiting would be
    // printed once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        // stdout and stderr go to the log so that the game's output does not mix with the report.
        // Results are unaffected, as they use the pipe's own descriptor.
        if (FILE* log = std::fopen(logPath.c_str(), "w")) {
            ::dup2(fileno(log), 1);
            ::dup2(fileno(log), 2);
            std::fclose(log);
        }
        const int code = playCampaign(host, w.setup, pipeFds[1]);
        // _exit skips the exit handlers and static destructors inherited from the parent, but it
        // does not flush stdio either, so that is done here or the end of the log would be lost.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(code);
    }
    ::close(pipeFds[1]);
    // The parent has closed its copy of the write end by now. Otherwise read would never report
    // the end of the pipe, and children started later would inherit the copy.
    w.pid = pid;
    w.fd = pipeFds[0];
    return true;
}

std::string fixed(double v, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

void printProgress(const StageRow& r, int campaigns)
{
    const std::string who = campaigns > 1 ? "[" + std::to_string(r.campaign) + "] " : "";
    std::printf(
        "%sstage %d: %s at try %d, %s s, castle %s %%, coins +%d (%d), crystals +%d (%d), %s  [%s s]\n",
        who.c_str(), r.stage, r.won ? "won" : "LOST", r.tries, fixed(r.seconds, 0).c_str(),
        fixed(r.hpLeft, 0).c_str(), r.coinsEarned, r.coinsHeld, r.crystalsEarned, r.crystalsHeld,
        r.loadout.c_str(), fixed(r.wallSeconds, 1).c_str());
    std::fflush(stdout);
}

// Details come from campaign 1 alone; the other campaigns show only in the two extra columns, the
// most tries and the range of castle health. A stage without any row gets no line, and one that
// only other campaigns reached gets dashes.
void printTable(const std::vector<StageRow>& rows, int campaigns, int first, int last)
{
    std::map<int, std::vector<const StageRow*>> byStage;
    for (const StageRow& r : rows)
        if (r.stage >= first && r.stage <= last) byStage[r.stage].push_back(&r);
    std::printf("\n%5s %5s %-7s %5s %5s %15s %12s %5s  %-26s", "stage", "tries", "result", "secs", "hp%",
                "coins +/held", "crys +/held", "upg%", "loadout");
    if (campaigns > 1) std::printf(" %9s %9s", "tries max", "hp% range");
    std::printf("\n");
    for (const auto& [stage, list] : byStage) {
        const StageRow* mine = nullptr;
        int triesMax = 0;
        // Both start outside 0 to 100, so the first row replaces them.
        double hpMin = 1000, hpMax = -1;
        for (const StageRow* r : list) {
            if (r->campaign == 1) mine = r;
            triesMax = std::max(triesMax, r->tries);
            hpMin = std::min(hpMin, r->hpLeft);
            hpMax = std::max(hpMax, r->hpLeft);
        }
        if (mine) {
            const std::string coins =
                "+" + std::to_string(mine->coinsEarned) + "/" + std::to_string(mine->coinsHeld);
            const std::string crystals =
                "+" + std::to_string(mine->crystalsEarned) + "/" + std::to_string(mine->crystalsHeld);
            std::printf("%5d %5d %-7s %5s %5s %15s %12s %5s  %-26s", stage, mine->tries,
                        mine->won ? "won" : "lost", fixed(mine->seconds, 0).c_str(),
                        fixed(mine->hpLeft, 0).c_str(), coins.c_str(), crystals.c_str(),
                        fixed(100 * mine->upgrades, 0).c_str(), mine->loadout.c_str());
        } else {
            std::printf("%5d %5s %-7s %5s %5s %15s %12s %5s  %-26s", stage, "-", "-", "", "", "", "", "", "");
        }
        if (campaigns > 1)
            std::printf(" %9d %9s", triesMax, (fixed(hpMin, 0) + "-" + fixed(hpMax, 0)).c_str());
        std::printf("\n");
    }
}

// Runs the workers, `jobs` at a time, handing each stage row they send to
// `onRow` as it comes; a worker that fails says why on stdout.
void runWorkers(const HeadlessHost& host, std::vector<Worker>& workers, int jobs,
                const std::function<void(const StageRow&)>& onRow)
{
    size_t next = 0;
    int running = 0;
    // Fills the free places in list order. A worker that cannot be started is marked as ended and
    // takes no place, so the next one is tried at once.
    auto startMore = [&] {
        while (running < jobs && next < workers.size()) {
            Worker& w = workers[next++];
            // The log stands beside the campaign's directory, not in it, for example
            // campaign-1.log next to campaign-1.
            if (!spawn(host, w, w.setup.dir + ".log")) {
                w.ended = true;
                w.message = "cannot start a process";
                continue;
            }
            ++running;
        }
    };
    startMore();
    while (running > 0) {
        std::vector<pollfd> fds;
        // Runs parallel to fds, so index i means the same worker in both. The pointers stay valid
        // because the workers vector is not resized during the run.
        std::vector<Worker*> who;
        for (Worker& w : workers)
            if (w.fd >= 0) {
                fds.push_back({w.fd, POLLIN, 0});
                who.push_back(&w);
            }
        // A negative result, such as an interruption by a signal, just polls again. A timeout
        // after one second returns 0 with no events set, and the loop below then skips every
        // entry.
        if (::poll(fds.data(), fds.size(), 1000) < 0) continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = *who[i];
            char buffer[4096];
            const ssize_t n = ::read(w.fd, buffer, sizeof buffer);
            if (n > 0) {
                // A read can end in the middle of a line or bring several at once. Whole lines are
                // taken off the front, and the rest waits in pending for the next read.
                w.pending.append(buffer, size_t(n));
                size_t eol;
                while ((eol = w.pending.find('\n')) != std::string::npos) {
                    // With exceptions switched off, text that is not JSON gives a discarded value;
                    // that is not an object, so the line is passed over.
                    const nlohmann::json j = nlohmann::json::parse(w.pending.substr(0, eol), nullptr, false);
                    w.pending.erase(0, eol + 1);
                    if (!j.is_object()) continue;
                    const std::string kind = j.value("kind", std::string());
                    if (kind == "stage") {
                        onRow(rowOf(j["row"]));
                    } else if (kind == "end") {
                        w.ended = true;
                        w.ok = j.value("ok", false);
                        w.message = j.value("message", std::string());
                    }
                }
                // Data may still be waiting after the child has hung up, so the pipe is closed
                // only once read returns nothing more.
                continue;
            }
            ::close(w.fd);
            w.fd = -1;
            // Collects the child so that it does not remain as a zombie. The status is not looked
            // at: success is judged by the "end" line alone.
            int status = 0;
            ::waitpid(w.pid, &status, 0);
            --running;
            if (!w.ended) w.message = "the process ended without a word (see " + w.setup.dir + ".log)";
            if (!w.ok && !w.quiet) std::printf("%s: %s\n", w.name.c_str(), w.message.c_str());
            startMore();
        }
    }
}

// Probes of campaign 1 from its saves of 5, 10, 15 and 20 stages before
// the last (NeedProbe), when it won the last stage with a policy that buys.
std::vector<NeedProbe> probeNeeds(const HeadlessHost& host, const BalanceOptions& o,
                                  const std::vector<StageRow>& rows, int jobs)
{
    std::vector<NeedProbe> probes;
    const StageRow* last = nullptr;
    for (const StageRow& r : rows)
        if (r.campaign == 1 && r.stage == o.lastStage && r.won) last = &r;
    // Without a won last stage there is nothing to compare with, and a coin value of 0 could not
    // serve as the divisor of the shares.
    if (!last || o.policy == "none" || last->upgradeCoins <= 0) return probes;
    std::vector<Worker> workers;
    for (int back = 5; back <= 20; back += 5) {
        // With 60 as the last stage the probes start at 55, 50, 45 and 40. Those before the first
        // stage of the report, or without a save, are left out.
        const int stage = o.lastStage - back;
        const fs::path save =
            fs::path(campaignDir(o.out, 1)) / "saves" / ("stage-" + std::to_string(stage) + ".qel");
        std::error_code ec;
        if (stage < o.firstStage || !fs::exists(save, ec)) continue;
        Worker w;
        // A probe holds the campaign's own standard: a stage not won within
        // three tries is a stage lost.
        w.setup = CampaignSetup{int(workers.size()) + 1,
                                o.seed,
                                o.lastStage,
                                "none",
                                (fs::path(o.out) / ("probe-" + std::to_string(stage))).string(),
                                3};
        w.name = "probe from stage " + std::to_string(stage);
        w.quiet = true;
        std::string error;
        if (!prepareDir(w.setup.dir, save.string(), error)) continue;
        workers.push_back(std::move(w));
        // reached starts at the stage before the save, so a probe that loses its very first stage
        // is reported as having lost that stage.
        probes.push_back(NeedProbe{stage, 0, stage - 1, false});
    }
    if (workers.empty()) return probes;
    runWorkers(host, workers, jobs, [&](const StageRow& r) {
        NeedProbe& p = probes[size_t(r.campaign - 1)];
        // Taken from the probe's first stage: upgrades worth 30000 coins against 60000 in the
        // winning campaign give a share of 0.5.
        if (r.stage == p.stage) p.share = double(r.upgradeCoins) / double(last->upgradeCoins);
        if (r.won) p.reached = r.stage;
        p.wonLast = p.wonLast || (r.won && r.stage == o.lastStage);
    });
    return probes;
}

}  // namespace

// The largest share that was still not enough. If 0.9 won while 0.7 and 0.5 lost, the answer is
// 0.7; if every probe won, it is 0. A probe that sent no row for its first stage keeps share 0 and
// cannot raise the result.
double neededShare(const std::vector<NeedProbe>& probes)
{
    double needed = 0;
    for (const NeedProbe& p : probes)
        if (!p.wonLast) needed = std::max(needed, p.share);
    return needed;
}

// Checks each campaign for stages not played, more than three tries, weak opening stages and
// sudden drops in castle health. One stage can add several lines, and an empty list means all
// targets are met.
std::vector<std::string> missedTargets(const std::vector<StageRow>& rows, int campaigns, int first, int last)
{
    std::vector<std::string> missed;
    std::map<int, std::map<int, const StageRow*>> byCampaign;
    // Makes an entry for every campaign, so that one which sent no rows at all is still listed as
    // not played.
    for (int c = 1; c <= campaigns; ++c) byCampaign[c];
    for (const StageRow& r : rows)
        if (r.stage >= first && r.stage <= last) byCampaign[r.campaign][r.stage] = &r;
    for (const auto& [campaign, stages] : byCampaign) {
        const std::string who = "campaign " + std::to_string(campaign) + " stage ";
        for (int s = first; s <= last; ++s) {
            auto it = stages.find(s);
            if (it == stages.end()) {
                // The campaign ended before: the rest in one line.
                missed.push_back("campaign " + std::to_string(campaign) + ": stage" +
                                 (s < last ? "s " + std::to_string(s) + "-" + std::to_string(last)
                                           : " " + std::to_string(s)) +
                                 " not played");
                break;
            }
            const StageRow& r = *it->second;
            if (!r.won || r.tries > 3)
                missed.push_back(who + std::to_string(s) + ": " + (r.won ? "won at try " : "lost after ") +
                                 std::to_string(r.tries) + (r.won ? " (more than 3)" : " tries"));
            // Exactly 80 % is not enough here. A late or narrow win on stages 1 to 3 is a miss
            // even when it is within three tries.
            if (s <= 3 && (r.tries != 1 || r.hpLeft <= 80))
                missed.push_back(who + std::to_string(s) +
                                 ": an opening stage needs a first-try win above 80 % (try " +
                                 std::to_string(r.tries) + ", " + fixed(r.hpLeft, 0) + " %)");
            // The map holds only stages from first to last, so the first and last stage have no
            // second neighbour and skip this check.
            auto before = stages.find(s - 1), after = stages.find(s + 1);
            if (before != stages.end() && after != stages.end() && s - 1 >= first && s + 1 <= last) {
                const double low = std::min(before->second->hpLeft, after->second->hpLeft);
                // Measured against the lower neighbour: between 90 and 85, a stage at 64 is a miss
                // and one at 65 is not.
                if (r.hpLeft < low - 20)
                    missed.push_back(who + std::to_string(s) + ": castle " + fixed(r.hpLeft, 0) +
                                     " % is more than 20 points below both neighbours (" +
                                     fixed(before->second->hpLeft, 0) + ", " +
                                     fixed(after->second->hpLeft, 0) + ")");
            }
        }
    }
    return missed;
}

std::string csvText(const std::vector<StageRow>& rows)
{
    // The header and the fields array below must keep the same order. Values are written without
    // quotes, so the loadout text must not contain a comma.
    std::string out =
        "campaign,seed,stage,tries,result,seconds,hp_left_pct,coins_earned,coins_held,crystals_earned,"
        "crystals_held,upgrades_pct,upgrade_coins,upgrade_crystals,loadout,wall_seconds\n";
    for (const StageRow& r : rows) {
        const std::string fields[] = {std::to_string(r.campaign),
                                      std::to_string(r.seed),
                                      std::to_string(r.stage),
                                      std::to_string(r.tries),
                                      r.won ? "won" : "lost",
                                      fixed(r.seconds, 1),
                                      fixed(r.hpLeft, 1),
                                      std::to_string(r.coinsEarned),
                                      std::to_string(r.coinsHeld),
                                      std::to_string(r.crystalsEarned),
                                      std::to_string(r.crystalsHeld),
                                      fixed(100 * r.upgrades, 1),
                                      std::to_string(r.upgradeCoins),
                                      std::to_string(r.upgradeCrystals),
                                      r.loadout,
                                      fixed(r.wallSeconds, 2)};
        // Comparing addresses picks out the first field, the only one without a comma before it.
        for (const std::string& f : fields) out += (&f == fields ? "" : ",") + f;
        out += "\n";
    }
    return out;
}

// Runs the campaigns, then the probes, then writes the report. Returns 2 when the options or
// directories are unusable, 1 when a campaign did not finish successfully, 3 when targets were
// missed or the upgrades proved not to matter enough, and 0 otherwise.
int runBalance(const HeadlessHost& host)
{
    const BalanceOptions& o = balanceOptions();
    if (o.out.empty()) {
        std::fprintf(stderr, "keepfire: --balance needs --out DIR\n");
        return 2;
    }
    // Makes a policy only to test the name, before any directory is touched; each child makes its
    // own.
    if (!makePolicy(o.policy)) {
        std::fprintf(stderr, "keepfire: unknown policy '%s'; known:", o.policy.c_str());
        for (const std::string& n : policyNames()) std::fprintf(stderr, " %s", n.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::error_code ec;
    fs::create_directories(o.out, ec);
    if (ec) {
        std::fprintf(stderr, "keepfire: cannot make %s: %s\n", o.out.c_str(), ec.message().c_str());
        return 2;
    }

    const auto started = Clock::now();
    std::vector<Worker> workers(size_t(o.campaigns));
    for (int c = 0; c < o.campaigns; ++c) {
        Worker& w = workers[size_t(c)];
        // Seeds count up from the given one: seed 7 with three campaigns plays 7, 8 and 9.
        w.setup = CampaignSetup{c + 1, o.seed + c, o.lastStage, o.policy, campaignDir(o.out, c + 1)};
        w.name = "campaign " + std::to_string(c + 1) + " (seed " + std::to_string(o.seed + c) + ")";
        std::string error;
        if (!prepareDir(w.setup.dir, o.fromSave, error)) {
            std::fprintf(stderr, "keepfire: %s\n", error.c_str());
            return 2;
        }
    }
    // hardware_concurrency may return 0 when the number is unknown; then one campaign runs at a
    // time.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int jobs = std::min(o.campaigns, cores);
    std::printf("balance: stages %d-%d, policy %s, %d campaign%s (seeds %ld-%ld), %d at a time\n",
                o.firstStage, o.lastStage, o.policy.c_str(), o.campaigns, o.campaigns > 1 ? "s" : "", o.seed,
                o.seed + o.campaigns - 1, jobs);
    std::fflush(stdout);

    std::vector<StageRow> rows;
    runWorkers(host, workers, jobs, [&](const StageRow& r) {
        if (r.stage >= o.firstStage && r.stage <= o.lastStage) printProgress(r, o.campaigns);
        // Rows outside the reported stages are not printed, but they are kept and so still reach
        // the CSV file and the plot.
        rows.push_back(r);
    });
    const std::vector<NeedProbe> probes = probeNeeds(host, o, rows, jobs);
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();

    // Rows arrive in whatever order the processes finish their stages, so they are sorted to make
    // the files independent of timing.
    std::sort(rows.begin(), rows.end(), [](const StageRow& a, const StageRow& b) {
        return a.campaign != b.campaign ? a.campaign < b.campaign : a.stage < b.stage;
    });
    printTable(rows, o.campaigns, o.firstStage, o.lastStage);

    const std::string csvPath = (fs::path(o.out) / "balance.csv").string();
    const std::string pngPath = (fs::path(o.out) / "balance.png").string();
    // Failing to write the CSV or the plot only gives a message; the exit code still tells how the
    // campaigns went.
    if (FILE* f = std::fopen(csvPath.c_str(), "w")) {
        const std::string text = csvText(rows);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    } else {
        std::fprintf(stderr, "keepfire: cannot write %s\n", csvPath.c_str());
    }
    PlotSetup plot;
    plot.title = "Keepfire balance: policy " + o.policy + ", seeds " + std::to_string(o.seed) + "-" +
                 std::to_string(o.seed + o.campaigns - 1);
    plot.firstStage = o.firstStage;
    plot.lastStage = o.lastStage;
    if (!writeBalancePlot(rows, plot, pngPath))
        std::fprintf(stderr, "keepfire: cannot write %s\n", pngPath.c_str());

    bool allPlayed = true;
    for (const Worker& w : workers) allPlayed = allPlayed && w.ok;
    const std::vector<std::string> missed = missedTargets(rows, o.campaigns, o.firstStage, o.lastStage);
    std::printf("\ntargets: %s\n", missed.empty() ? "all met" : "missed");
    for (const std::string& m : missed) std::printf("  %s\n", m.c_str());
    for (const StageRow& r : rows)
        if (r.stage == o.lastStage && r.campaign == 1)
            std::printf(
                "stage %d was won with %s %% of all upgrade levels (%ld coins and %ld crystals of them)\n",
                r.stage, fixed(100 * r.upgrades, 0).c_str(), r.upgradeCoins, r.upgradeCrystals);
    for (const NeedProbe& p : probes)
        std::printf("  from the save of stage %d (%s %% of that coin value), buying nothing: %s\n", p.stage,
                    fixed(100 * p.share, 0).c_str(),
                    p.wonLast ? ("won every stage to " + std::to_string(o.lastStage)).c_str()
                              : ("lost stage " + std::to_string(p.reached + 1)).c_str());
    // Stays true when there were no probes, so a run without them is judged by its targets alone.
    bool needsMost = true;
    if (!probes.empty()) {
        const double needed = neededShare(probes);
        // A probe that lost with at least half the coin value shows that most of the upgrades are
        // needed. If every probe won, needed is 0 and the run ends with 3.
        needsMost = needed >= 0.5;
        std::printf("stage %d needs more than %s %% of its upgrades' coin value: %s\n", o.lastStage,
                    fixed(100 * needed, 0).c_str(), needsMost ? "most of them" : "NOT most of them");
    }
    std::printf("wall time: %s s for %d campaign%s; written %s and %s\n", fixed(wall, 1).c_str(), o.campaigns,
                o.campaigns > 1 ? "s" : "", csvPath.c_str(), pngPath.c_str());
    if (!allPlayed) return 1;
    return missed.empty() && needsMost ? 0 : 3;
}

}  // namespace dev
