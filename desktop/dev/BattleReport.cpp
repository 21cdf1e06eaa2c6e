/*
 * Follows a battle while it runs and writes its summary as JSON. attach starts a fresh summary and
 * adds a BattleReport node to the scene; from then on update polls the battle each frame, while
 * notifications count the hero events. The summary is held in a static outside the node, so last
 * and writeLast still work once the scene is gone. All reports share it, so attaching to another
 * battle discards the previous figures.
 */
#include "desktop/dev/BattleReport.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "desktop/dev/DevScenes.h"
#include "engine/core/Notifications.h"
#include "game/battle/Castle.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/qte/QTELayer.h"
#include "game/state/Data.h"

namespace dev {

namespace {

BattleSummary& lastSummary()
{
    static BattleSummary summary;
    return summary;
}
// Tells a summary that a battle has filled from the untouched default one; attach sets it and
// writeLast asks for it.
bool& reported()
{
    static bool any = false;
    return any;
}

const std::pair<int, const char*> kKinds[] = {{QTELayer::kCircles, "circles"},
                                              {QTELayer::kPattern, "pattern"},
                                              {QTELayer::kBlade, "blade"},
                                              {QTELayer::kBalance, "balance"},
                                              {QTELayer::kEarthquake, "earthquake"}};

// Kinds that did not occur are written as 0, so a reader finds the same keys in every report. A
// kind absent from kKinds is left out.
nlohmann::json byKind(const std::map<int, int>& counts)
{
    nlohmann::json out = nlohmann::json::object();
    for (auto [kind, name] : kKinds) {
        auto it = counts.find(kind);
        out[name] = it == counts.end() ? 0 : it->second;
    }
    return out;
}

}  // namespace

std::string reportText(const BattleSummary& s)
{
    nlohmann::json j;
    j["stage"] = s.stage;
    j["hero"] = s.hero;
    j["result"] = s.result;
    j["seconds"] = s.seconds;
    j["castle"] = {{"hp", s.castleHp}, {"maxHp", s.castleMaxHp}};
    j["events"] = {{"started", byKind(s.started)}, {"won", byKind(s.won)}, {"lost", byKind(s.lost)}};
    j["spells"] = {{"fire", s.spells[0]}, {"ice", s.spells[1]}, {"lightning", s.spells[2]}};
    j["chests"] = s.chests;
    j["coins"] = {{"before", s.coinsBefore}, {"after", s.coinsAfter}};
    j["crystals"] = {{"before", s.crystalsBefore}, {"after", s.crystalsAfter}};
    // The replace handler puts a substitute character for invalid UTF-8, where dump would
    // otherwise throw. Keys come out sorted by name, not in the order set above.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

kf::Ref<BattleReport> BattleReport::create()
{
    return kf::makeInit<BattleReport>();
}

BattleReport* BattleReport::attach(kf::Scene* scene)
{
    GameMain* game = scene ? childOf<GameMain>(scene) : nullptr;
    if (!game) return nullptr;
    kf::Ref<BattleReport> report = create();
    report->battle_ = game;
    report->dialogs_ = childOf<DialogLayer>(scene);
    // Starting from the current entries, the first watch sees no change and counts no cast.
    for (int i = 0; i < 3; ++i) report->lastMagic_[i] = magicState[i];

    BattleSummary& s = lastSummary();
    s = BattleSummary();
    Data* data = Data::getInstance();
    s.stage = game->stage;
    s.hero = data->equipped.size() > 4 ? data->equipped[4] : -1;
    // The before values are set only here; watch keeps moving the after values.
    s.coinsBefore = s.coinsAfter = data->coins;
    s.crystalsBefore = s.crystalsAfter = data->crystals;
    reported() = true;
    // Fills in castle, chests and purse at once, so the summary is usable even if no frame
    // follows.
    report->watch();

    auto* centre = kf::NotificationCenter::getInstance();
    centre->addObserver(report.get(), kf::Callback<kf::Object*>(report.get(), &BattleReport::eventStarted),
                        QTELayer::kEventStarted);
    centre->addObserver(report.get(), kf::Callback<kf::Object*>(report.get(), &BattleReport::eventEnded),
                        QTELayer::kEventEnded);
    // The scene now keeps the node alive; the local reference ends with this function, so the
    // returned pointer is good only while the node stays referenced elsewhere.
    scene->addChild(report);
    return report.get();
}

BattleReport::~BattleReport()
{
    // The callbacks are bound to this object and must not outlive it.
    kf::NotificationCenter::getInstance()->removeAllObservers(this);
}

const BattleSummary& BattleReport::last()
{
    return lastSummary();
}

void BattleReport::onEnter()
{
    Node::onEnter();
    scheduleUpdate();
}

void BattleReport::update(float dt)
{
    lastSummary().seconds += dt;
    watch();
}

// The purse is copied before the battle is checked, so it is followed even after the GameMain has
// gone; castle and chests then keep their last values.
void BattleReport::watch()
{
    BattleSummary& s = lastSummary();
    Data* data = Data::getInstance();
    s.coinsAfter = data->coins;
    s.crystalsAfter = data->crystals;
    GameMain* game = battle_.get();
    if (!game) return;
    if (game->castle) {
        s.castleHp = game->castle->getHp();
        s.castleMaxHp = game->castle->maxHp;
    }
    s.chests = game->chestsCollected;
    // A cast starts the slot's cool-down: its ready entry drops from 1 to 0.
    for (int i = 0; i < 3; ++i) {
        if (lastMagic_[i] == 1 && magicState[i] == 0) s.spells[i] += 1;
        lastMagic_[i] = magicState[i];
    }
    // The result is taken once, when the result panel is first seen; later frames leave it as it
    // is.
    if (DialogLayer* d = dialogs_.get(); d && d->resultPanel.get() && s.result == "none")
        s.result = d->won ? "victory" : "defeat";
}

void BattleReport::eventStarted(kf::Object* layer)
{
    // Events from a layer that belongs to another battle are not counted.
    if (auto* q = dynamic_cast<QTELayer*>(layer); q && q->battle == battle_.get())
        lastSummary().started[q->runKind] += 1;
}

void BattleReport::eventEnded(kf::Object* layer)
{
    auto* q = dynamic_cast<QTELayer*>(layer);
    if (!q || q->battle != battle_.get()) return;
    (q->runWon ? lastSummary().won : lastSummary().lost)[q->runKind] += 1;
}

bool BattleReport::writeLast(const std::string& path)
{
    if (!reported()) {
        std::fprintf(stderr, "keepfire: no battle to report in %s\n", path.c_str());
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << reportText(lastSummary());
    // Closing before the test flushes the buffer, so a write that fails only then is noticed as
    // well; a file that could not be opened also fails the test.
    out.close();
    if (!out) {
        std::fprintf(stderr, "keepfire: cannot write the battle report %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace dev
