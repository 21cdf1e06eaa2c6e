#pragma once
// The summary of one campaign battle (`keepfire --scene battle --report
// FILE`), watched from inside the battle scene and written as JSON when the
// program ends. The fields (README, "Battle report"):
//
//   stage, hero                  the stage played and the equipped hero
//   result                       "victory", "defeat" or "none" (still on)
//   seconds                      simulated seconds the scene ran
//   castle.hp, castle.maxHp      the castle's hit points left and maximum
//   events.started/won/lost.K    hero events by kind K: "circles",
//                                "pattern", "blade", "balance", "earthquake"
//   spells.fire/ice/lightning    spells cast from slots 0, 1 and 2
//   chests                       chests collected
//   coins.before/after, crystals.before/after   the purse around the battle
#include <map>
#include <string>

#include "engine/scene/Layer.h"

class GameMain;
class DialogLayer;

namespace dev {

struct BattleSummary {
    int stage = 0;
    int hero = -1;
    std::string result = "none";
    double seconds = 0;
    float castleHp = 0, castleMaxHp = 0;
    std::map<int, int> started, won, lost;  // by QTE kind
    int spells[3] = {0, 0, 0};              // by slot: fire, ice, lightning
    int chests = 0;
    long coinsBefore = 0, coinsAfter = 0;
    long crystalsBefore = 0, crystalsAfter = 0;
};

// The JSON text of a summary (two-space indented).
std::string reportText(const BattleSummary& summary);

// Watches a battle scene and keeps its summary up to date every frame.
class BattleReport : public kf::Node {
public:
    // Adds a report to a battle scene; null when the scene has no battle.
    static BattleReport* attach(kf::Scene* scene);
    static kf::Ref<BattleReport> create();
    ~BattleReport() override;
    void onEnter() override;
    void update(float dt) override;

    // What the last battle reported has shown; kept after its scene has gone.
    static const BattleSummary& last();
    // Writes last(); false (with a line on stderr) when the file cannot be
    // written or no battle was reported.
    static bool writeLast(const std::string& path);

private:
    void eventStarted(kf::Object* qteLayer);
    void eventEnded(kf::Object* qteLayer);
    void watch();

    kf::WeakRef<GameMain> battle_;
    kf::WeakRef<DialogLayer> dialogs_;
    int lastMagic_[3] = {0, 0, 0};
};

}  // namespace dev
