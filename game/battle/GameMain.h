#pragma once
// The campaign battle: the battlefield (WarLayer) plus the battle's own
// state. This file holds the whole member list of the battle scene; what is
// built so far is the battlefield, the spawn schedule (waves, formations,
// treasure carriers; GameMainWaves.cpp), the battle timer, the tower's touch
// control and the hooks the field calls (gameOver, popChest, fastIncrease,
// checkMagicState, showVictory). The display, spells, QTE, tutorial and the
// dialogs hang on these members and come with their own code.
#include <map>
#include <string>
#include <vector>

#include "engine/input/Touch.h"
#include "engine/render/Label.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Menu.h"
#include "game/battle/WarLayer.h"

class HelpLayer;
class QTELayer;

// Spell readiness shared with the tutorial: entries 0-2 slot i finished its
// cool-down, 3-5 the castle has the mana for slot i.
extern int magicState[6];

class GameMain : public WarLayer {
public:
    // The battle scene with the battle layer (the overlay layers join it as
    // their code arrives).
    static kf::Ref<kf::Scene> scene();
    static kf::Ref<GameMain> create();
    bool init() override;
    ~GameMain() override;

    // Spawn schedule (GameMainWaves.cpp).
    void initWaveInfo(int stage);
    int GetstageMonsterNum();
    void updateEnemy(float dt);
    void normalMarch(int n);
    void formMarch(int formation, int n);
    int getRandomMonsterid();
    void happyTime();
    void getMarchPostion(int lane, std::vector<int>& pos);
    // Spawns the groups of one script entry ("kind,lane,count,boss,bonus,counted|...").
    void spawnGroups(const std::string& groups);

    // Battle timer: the timer bar (every 0.1 s) and the QTE gauge charge.
    void updateTime(float dt);
    // A castle hit charges the QTE gauge by three steps.
    void fastIncrease();

    // Hooks of the field; virtual so a test scene can watch them.
    // Chest drop of a boss or treasure carrier (comes with the chests).
    virtual void popChest(Enemy* monster);
    // Defeat: the castle fell.
    virtual void gameOver();
    // Victory test, every second after the spawn phase.
    virtual void showVictory();
    // Spell buttons' readiness from the castle's mana.
    virtual void checkMagicState();

    // Chests: a tapped chest flies to the counter (openChest); clickSelf
    // collects a chest from an action callback; removeS ends the flight.
    void openChest(kf::Object* chest);
    void clickSelf(kf::Node* chest);
    void removeS(kf::Node* chest);
    // Coins paid for this battle, won or lost after the seconds it lasted.
    int stageGoldReward(bool won);
    // Puts back the loadout the tutorial stages replaced, then saves.
    void resetHelpData(int stage);
    // Starts the equipped hero's quick-time event at once.
    void doQte2();

    // Automatic fire switch (the button passes itself; may be null).
    void toAutoFire(kf::Object* sender);

    // Touch control of the tower (the spells and the QTE come on top).
    bool onTouchBegan(kf::Touch* touch) override;
    void onTouchMoved(kf::Touch* touch) override;
    void onTouchEnded(kf::Touch* touch) override;
    void onTouchCancelled(kf::Touch* touch) override;
    void onEnter() override;
    void onExit() override;

    // Number of chests lying on the field.
    int chestsOnField() const;

    bool treasureCarrierPresent = false;
    kf::Menu* chestMenu = nullptr;
    int chestsCollected = 0;
    kf::MenuItem* addManaButton = nullptr;
    int qteRetryCount = 0;
    kf::MenuItem* qteButton = nullptr;
    int stage = 1;
    kf::Menu* hudMenu = nullptr;
    bool qteRunning = false;
    bool earthquakeArmed = false;
    int stageMonsterNum = 0;
    float monsterPerSec = 0;
    std::map<int, std::string> waveMap;
    int halfSecondTicks = 0;
    float tenthSecondTicks = 0;
    int selectedSlot = -1;
    kf::Sprite* magicFormation = nullptr;
    kf::Label* chestCountLabel = nullptr;
    kf::RefVector<Enemy> qteHitList, fireHitList, iceHitList;
    kf::SpriteBatchNode* earthquakeBatch = nullptr;
    std::vector<int> touches;  // id of the one touch being tracked
    QTELayer* qteLayer = nullptr;
    float qteValue = 0;
    float qteRate = 0.003f;
    HelpLayer* helpLayer = nullptr;
    bool bladeMode = false, bladeHit = false;
    kf::WeakRef<kf::Armature> bladeTarget;
    kf::MenuItem* autoFireButton = nullptr;
    std::vector<int> savedLoadout;

protected:
    GameMain() = default;
};
