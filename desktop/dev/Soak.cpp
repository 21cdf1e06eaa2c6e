#include "desktop/dev/Soak.h"

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KF_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KF_SOAK_ASAN 1
#endif
#endif
#ifdef KF_SOAK_ASAN
// The sanitizer's runtime counts the heap in use (its header is not shipped
// with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "desktop/dev/BalancePolicy.h"
#include "desktop/dev/LocalRankService.h"
#include "desktop/dev/Player.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "engine/ui/Menu.h"
#include "game/app/AppDelegate.h"
#include "game/app/ScaleMenuItem.h"
#include "game/app/Start.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "game/upgrade/ItemRules.h"
#include "game/upgrade/Upgrade.h"
#include "game/upgrade/UpgradeLayout.h"

namespace dev {

namespace fs = std::filesystem;

SoakOptions& soakOptions()
{
    static SoakOptions options;
    return options;
}

namespace {

// The stages the soak cycles through (kLastStage - kFirstStage + 1 must
// have no common divisor with 37).
constexpr int kFirstStage = 1, kLastStage = 100;
// Purchases (and bag uses) the default policy makes on each visit.
constexpr int kPolicySteps = 4;
// Every this many frames one is drawn.
constexpr int kDrawEvery = 300;

// Resident memory of this process in bytes (0 when it cannot be read).
long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * sysconf(_SC_PAGESIZE);
}

// Heap memory in use (the sanitizer's allocator's count in the sanitizer
// build), in bytes: what the game itself holds, whatever the allocator keeps
// mapped besides.
long heapBytes()
{
#ifdef KF_SOAK_ASAN
    return long(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return long(m.uordblks + m.hblkhd);
#endif
}

// Memory figures, taken as the upgrade screen opens (the same scene each
// time, so samples compare).
struct Memory {
    long resident = 0, heap = 0;
};
Memory memoryNow()
{
    return Memory{residentBytes(), heapBytes()};
}

// The n-th item of the first menu among the node's children, or null.
kf::Node* menuItem(kf::Node* panel, size_t n)
{
    if (!panel) return nullptr;
    for (const auto& c : panel->getChildren())
        if (auto* menu = dynamic_cast<kf::Menu*>(c.get()))
            return n < menu->getChildren().size() ? menu->getChildren()[n].get() : nullptr;
    return nullptr;
}

// What the soak did and saw.
struct Tally {
    int victories = 0, defeats = 0, leftByPause = 0;
    int nextBattle = 0, toUpgrade = 0;
    int pauseContinue = 0, pauseHome = 0, pauseUp = 0;
    int promptPaid = 0, promptCancelled = 0;
    int draws = 0, shopCoins = 0, shopChests = 0;
    int days = 0, rankings = 0, abouts = 0;
    int selections = 0;
    std::map<int, int> heroes;
};

class SoakPlan : public PlayerPlan {
public:
    SoakPlan(int battles, UpgradePolicy& policy) : battles_(battles), policy_(policy)
    {
        // Battle 100 of 1,000; in shorter soaks late enough for every kind
        // of battle and dialog to have loaded what it keeps.
        probeAt_ = std::max(battles / 10, std::min(battles / 2, 100));
    }

    // ---- The Start menu ----

    bool startMenuIdle(Start& start, DialogLayer&) override
    {
        if (!rankingDue_ && !aboutDue_) return false;
        if (rankingDue_) {
            rankingDue_ = false;
            waited_ = 0;
            return Player::tap(start.rankingButton.get(), "the ranking button");
        }
        aboutDue_ = false;
        return Player::tap(start.aboutButton.get(), "the about button");
    }

    bool startMenuDialog(Start&, DialogLayer& dialogs) override
    {
        if (kf::Node* ranking = dialogs.rankingPanel.get()) {
            // The list first (the stand-in answers at once), then the close button.
            if (dialogs.rankCount == 0 && ++waited_ < 300) return false;
            tally_.rankings += 1;
            return Player::tap(menuItem(ranking, 0), "the ranking's close button");
        }
        if (kf::Node* about = dialogs.aboutPanel.get()) {
            tally_.abouts += 1;
            return Player::tap(menuItem(about, 0), "the about box's close button");
        }
        return false;
    }

    // ---- The upgrade screen ----

    VisitStep upgradeStep(Upgrade& screen) override
    {
        Data& data = *Data::getInstance();
        if (visit_.get() != &screen) {
            visit_ = &screen;
            policy_.visitBegins();
            policySteps_ = 0;
            shopDue_ = done() == 0 ? false : done() % 20 == 5 && shoppedAt_ != done();
            if (done() >= probeAt_ && probe_.resident == 0) probe_ = memoryNow();
            if (finishing_) {
                end_ = memoryNow();
                stopped_ = true;
            }
        }
        if (stopped_) return VisitStep::Acted;
        if (!granted_) {
            ownEverything(data);
            granted_ = true;
            return VisitStep::Acted;
        }
        if (shopDue_) {
            shopDue_ = false;
            shoppedAt_ = done();
            shopPhase_ = 0;
            screen.toShop(nullptr);
            return VisitStep::Acted;
        }
        if (policySteps_ < kPolicySteps && policy_.step(screen)) {
            ++policySteps_;
            return VisitStep::Acted;
        }
        if (equip(screen, data)) return VisitStep::Acted;

        // Every stage once in each hundred battles, in a scattered order
        // (37 and 100 have no common divisor), so that a short soak plays
        // hard stages as well as easy ones.
        data.stage = kFirstStage + (done() * 37) % (kLastStage - kFirstStage + 1);
        if (done() > 0 && done() % kBattlesPerDay == 0 && dayOf_ != done()) {
            // A day's play is over: the Start menu, the next morning.
            dayOf_ = done();
            tally_.days += 1;
            rankingDue_ = aboutDue_ = true;
            kf::WallClock::set(kf::WallClock::now() + 20 * 3600);
            return VisitStep::StartMenu;
        }
        return VisitStep::GoBattle;
    }

    bool shopStep(Upgrade&, DialogLayer& dialogs) override
    {
        kf::Node* shop = dialogs.shopPanel.get();
        kf::Node* menu = dialogs.shopMenu.get();
        if (!shop || !menu) return false;
        switch (shopPhase_++) {
            case 0: {  // the first coin pack
                kf::Node* cell = shop->getChildByTag(10);
                kf::Node* cellMenu = cell ? cell->getChildByTag(13) : nullptr;
                tally_.shopCoins += 1;
                return Player::tap(cellMenu ? cellMenu->getChildByTag(10) : nullptr, "a coin pack");
            }
            case 1:  // the chests' tab
                return Player::tap(menu->getChildByTag(12), "the shop's chests tab");
            case 2: {  // one chest: the draw opens (the player opens it and closes it)
                kf::Node* offer = shop->getChildByTag(100);
                kf::Node* offerMenu = offer ? offer->getChildByTag(20) : nullptr;
                tally_.shopChests += 1;
                return Player::tap(offerMenu ? offerMenu->getChildByTag(10) : nullptr, "a chest offer");
            }
            default:  // close
                return Player::tap(menu->getChildByTag(20), "the shop's close button");
        }
    }

    // ---- The battle ----

    void battleBegins(GameMain& game) override
    {
        ++started_;
        pauseDue_ = started_ % 10 == 3;
        promptDue_ = started_ % 7 == 2;
        Data* data = Data::getInstance();
        tally_.heroes[data->equipped.size() > 4 ? data->equipped[4] : -1] += 1;
        (void)game;
    }

    bool battleStep(GameMain& game, DialogLayer& dialogs) override
    {
        const int seconds = game.halfSecondTicks / 2;
        if (kf::Node* pause = dialogs.pausePanel.get()) {
            // Continue most times; now and then leave for the Start menu or
            // the upgrade screen, which ends the battle.
            const int pick = started_ % 50 == 13 ? 0 : started_ % 50 == 23 ? 1 : 2;
            if (!Player::tap(menuItem(pause, size_t(pick)), "a pause dialog button")) return false;
            (pick == 0 ? tally_.pauseHome : pick == 1 ? tally_.pauseUp : tally_.pauseContinue) += 1;
            if (pick != 2) battleLeft();
            return true;
        }
        if (kf::Node* prompt = dialogs.qtePanel.get()) {
            kf::Node* buttons = prompt->getChildByTag(1);
            const bool pay = (started_ / 7) % 2 == 0;
            kf::Node* ok = buttons ? buttons->getChildByTag(1) : nullptr;
            // Without the crystals only cancel is left.
            const bool paid = pay && ok && ok->isVisible();
            if (!Player::tap(buttons ? buttons->getChildByTag(paid ? 1 : 0) : nullptr,
                             "a hero prompt button"))
                return false;
            (paid ? tally_.promptPaid : tally_.promptCancelled) += 1;
            return true;
        }
        if (!game.isRunning() || !game.touches.empty() || !game.hudMenu || !game.hudMenu->isEnabled())
            return false;
        if (pauseDue_ && seconds >= 8) {
            pauseDue_ = false;
            return Player::tap(game.hudMenu->getChildByTag(GameMain::kPauseTag), "the pause button");
        }
        if (promptDue_ && seconds >= 4 && game.qteValue < 1 && !game.qteRunning) {
            promptDue_ = false;
            return Player::tap(game.qteButton, "the hero button");
        }
        return false;
    }

    ResultButton battleOver(const BattleSummary& s) override
    {
        const bool won = s.result == "victory";
        (won ? tally_.victories : tally_.defeats) += 1;
        if (won && s.chests > 0) tally_.draws += 1;
        ended();
        // Every other victory goes straight on to the next battle.
        if (won && s.stage != 1 && tally_.victories % 2 == 0 && !finishing_) {
            tally_.nextBattle += 1;
            return ResultButton::NextBattle;
        }
        tally_.toUpgrade += 1;
        return ResultButton::Upgrade;
    }

    bool finished() const override { return stopped_; }

    int done() const { return tally_.victories + tally_.defeats + tally_.leftByPause; }
    int started() const { return started_; }
    const Tally& tally() const { return tally_; }
    const Memory& probe() const { return probe_; }
    const Memory& end() const { return end_; }
    int probeAt() const { return probeAt_; }

private:
    void battleLeft()
    {
        tally_.leftByPause += 1;
        ended();
    }

    // A battle is over: memory is sampled, and after the last one the
    // player goes on to the upgrade screen (which saves) and stops there.
    void ended()
    {
        if (done() >= battles_) finishing_ = true;
    }

    // Every tower, spell and hero owned at level 1 at least, the towers
    // unlocked, the attributes and castle skills at 60 % of their highest
    // levels, and crystals for the shop and the hero prompts: the soak's own
    // start, so that the loadout can cycle through everything and the
    // battles end both ways.
    static void ownEverything(Data& data)
    {
        using namespace itemrules;
        for (int tab : {kAttributes, kCastle})
            for (int row = 0; row < rowCount(data, tab); ++row) {
                const Item it = item(data, tab, row);
                setLevel(data, tab, row, std::max(it.level, it.highest * 3 / 5));
            }
        for (int t = 0; t < rowCount(data, kTowers); ++t) {
            if (level(data, kTowers, t) < 1) setLevel(data, kTowers, t, 1);
            setTowerUnlocked(data, t);
        }
        for (int s = 1; s < rowCount(data, kSpells); ++s)
            if (level(data, kSpells, s) < 1) setLevel(data, kSpells, s, 1);
        for (int h = 0; h < 5 && h < rowCount(data, kHeroes); ++h)
            if (level(data, kHeroes, h) < 1) setLevel(data, kHeroes, h, 1);
        data.crystals += 2000;
        data.coins += 20000;
        data.M2F();
    }

    // The loadout for the next battle, through the selector: towers, each
    // slot's spells and the heroes in turn. True when it acted.
    bool equip(Upgrade& screen, Data& data)
    {
        const int k = done();
        const int wanted[5] = {k % 10, 1 + k % 3, 4 + (k / 3) % 3, 7 + (k / 9) % 3, k % 5};
        if (screen.openSlot >= 0) {
            const int slot = screen.openSlot;
            kf::Node* holder = screen.getChildByTag(Upgrade::kSelectorTag + slot);
            kf::Node* choice = nullptr;
            if (holder)
                for (const auto& c : holder->getChildren())
                    if (dynamic_cast<kf::Menu*>(c.get())) choice = c->getChildByTag(wanted[slot]);
            screen.toSelect(choice);
            tally_.selections += 1;
            return true;
        }
        for (int slot = 0; slot < 5; ++slot)
            if (size_t(slot) < data.equipped.size() && data.equipped[size_t(slot)] != wanted[slot] &&
                upgradelayout::canEquip(data, slot, wanted[slot])) {
                screen.toOpen(screen.loadoutSlot(slot));
                return true;
            }
        return false;
    }

    int battles_;
    UpgradePolicy& policy_;
    Tally tally_;
    kf::WeakRef<Upgrade> visit_;
    int policySteps_ = 0;
    bool granted_ = false;
    bool shopDue_ = false;
    int shoppedAt_ = -1;
    int shopPhase_ = 0;
    int dayOf_ = -1;
    bool rankingDue_ = false, aboutDue_ = false;
    int waited_ = 0;
    int started_ = 0;
    bool pauseDue_ = false, promptDue_ = false;
    bool finishing_ = false, stopped_ = false;
    int probeAt_ = 100;
    Memory probe_, end_;
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every entry of the queue: "<kind>[,fields],<14-digit time>".
bool wellFormedQuery(const std::string& q)
{
    const size_t comma = q.rfind(',');
    if (comma == std::string::npos || q.size() - comma - 1 != 14) return false;
    for (size_t i = comma + 1; i < q.size(); ++i)
        if (q[i] < '0' || q[i] > '9') return false;
    return true;
}

}  // namespace

int runSoak(const HeadlessHost& host, const std::string& base)
{
    const SoakOptions& o = soakOptions();
    const fs::path dir = fs::path(base.empty() ? fs::temp_directory_path().string() : base) / "keepfire-soak";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "keepfire: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
        return 2;
    }
    // The log goes to a file; the soak prints its figures.
    FILE* logFile = std::fopen((dir / "soak.log").c_str(), "w");
    kf::setLogSink([logFile](const std::string& line) {
        if (logFile) std::fprintf(logFile, "%s\n", line.c_str());
    });

    std::unique_ptr<LocalRankService> service = LocalRankService::start(LocalRankService::sampleAnswer());
    HeadlessGame game;
    std::string error;
    // Morning of a day given by the seed.
    const int64_t clock = 1709539200 + o.seed * 86400;
    if (!service || !game.open(host, dir.string(), clock, service->url(), error)) {
        std::fprintf(stderr, "keepfire: the soak cannot start: %s\n",
                     service ? error.c_str() : "no local service");
        kf::setLogSink({});
        if (logFile) std::fclose(logFile);
        return 1;
    }
    std::unique_ptr<UpgradePolicy> policy = makePolicy("default");
    SoakPlan plan(o.battles, *policy);
    const auto started = std::chrono::steady_clock::now();
    AppDelegate::getInstance()->applicationDidFinishLaunching();
    kf::Ref<Player> player = Player::start(&plan);
    long frames = 0;
    int lastShown = 0;
    while (!plan.finished() && player->stuck().empty()) {
        game.step(frames % kDrawEvery == 0);
        ++frames;
        if (plan.done() != lastShown && plan.done() % 50 == 0) {
            lastShown = plan.done();
            std::printf("soak: %d battles, %ld frames, resident %ld MiB\n", plan.done(), frames,
                        residentBytes() >> 20);
            std::fflush(stdout);
        }
    }
    player->stop();

    // The queue's last batch comes back before its figures are read.
    Data* data = Data::getInstance();
    for (int i = 0; i < 5000 && data->queriesInFlight > 0; ++i) {
        game.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::vector<std::string> failures;
    if (!player->stuck().empty()) failures.push_back(player->stuck());
    const std::string record = readFile(dir / "rec.qel");
    if (record != data->saveRecordText()) failures.push_back("the save record on disk is not the game state");
    for (const std::string& p : iniHelper::saveRecordProblems(record))
        failures.push_back("save record: " + p);
    const std::string store = readFile(dir / "query.qel");
    if (store != iniHelper::vector2string(data->pendingQueries, ";"))
        failures.push_back("the report store on disk is not the queue");
    for (const std::string& q : data->pendingQueries)
        if (!wellFormedQuery(q)) failures.push_back("a damaged report in the queue: " + q);
    // One report for the new player, one for each battle built.
    const long queued = 1 + plan.started();
    const long delivered = service->reportsReceived();
    const long waiting = long(data->pendingQueries.size());
    if (data->queriesInFlight == 0 && delivered + waiting != queued)
        failures.push_back("reports: " + std::to_string(queued) + " queued, " + std::to_string(delivered) +
                           " delivered and " + std::to_string(waiting) + " waiting");
    // Resident memory, and the heap in use besides (which no allocator's
    // own keeping hides), must be flat.
    const Memory& probe = plan.probe();
    const Memory& end = plan.end();
    auto grew = [&](const char* what, long before, long after) {
        if (before > 0 && double(after) > 1.10 * double(before))
            failures.push_back(std::string(what) + " grew from " + std::to_string(before >> 20) +
                               " MiB after battle " + std::to_string(plan.probeAt()) + " to " +
                               std::to_string(after >> 20) + " MiB");
    };
    grew("resident memory", probe.resident, end.resident);
    grew("the heap in use", probe.heap, end.heap);
    // From 50 battles on, every path comes up at least once.
    const Tally& taken = plan.tally();
    if (o.battles >= 50) {
        const std::pair<const char*, int> paths[] = {{"a victory", taken.victories},
                                                     {"a defeat", taken.defeats},
                                                     {"the next battle", taken.nextBattle},
                                                     {"a chest draw", taken.draws},
                                                     {"the pause dialog's continue", taken.pauseContinue},
                                                     {"the pause dialog's home", taken.pauseHome},
                                                     {"the pause dialog's upgrade", taken.pauseUp},
                                                     {"a paid hero prompt", taken.promptPaid},
                                                     {"a cancelled hero prompt", taken.promptCancelled},
                                                     {"a new day", taken.days},
                                                     {"the ranking", taken.rankings},
                                                     {"the About box", taken.abouts},
                                                     {"a coin pack", taken.shopCoins},
                                                     {"a bought chest", taken.shopChests}};
        for (auto [what, n] : paths)
            if (n == 0) failures.push_back(std::string("never taken: ") + what);
    }

    const Tally& t = plan.tally();
    std::printf("soak: %d battles (%d won, %d lost, %d left from the pause dialog) in %ld frames, %.0f s\n",
                plan.done(), t.victories, t.defeats, t.leftByPause, frames, wall);
    std::printf("soak: results to the upgrade screen %d, to the next battle %d; chest draws %d\n",
                t.toUpgrade, t.nextBattle, t.draws);
    std::printf("soak: pause dialog continue %d, home %d, upgrade %d; hero prompt paid %d, cancelled %d\n",
                t.pauseContinue, t.pauseHome, t.pauseUp, t.promptPaid, t.promptCancelled);
    std::printf(
        "soak: days %d (roulette and sign-in), ranking %d, About %d, shop coin packs %d, chests %d, "
        "loadout choices %d\n",
        t.days, t.rankings, t.abouts, t.shopCoins, t.shopChests, t.selections);
    std::string heroes;
    for (const auto& [hero, n] : t.heroes) heroes += " " + std::to_string(hero) + ":" + std::to_string(n);
    std::printf("soak: battles by hero%s\n", heroes.c_str());
    std::printf(
        "soak: resident memory %ld MiB after battle %d, %ld MiB at the end; heap in use %ld and %ld KiB\n",
        probe.resident >> 20, plan.probeAt(), end.resident >> 20, probe.heap >> 10, end.heap >> 10);
    std::printf("soak: reports queued %ld, delivered %ld, waiting %ld; save record %zu bytes\n", queued,
                delivered, waiting, record.size());
    for (const std::string& f : failures) std::printf("soak: %s\n", f.c_str());
    std::printf("soak: %s\n", failures.empty() ? "passed" : "FAILED");
    std::fflush(stdout);

    player = nullptr;
    game.close();
    kf::setLogSink({});
    if (logFile) std::fclose(logFile);
    return failures.empty() ? 0 : 1;
}

}  // namespace dev
