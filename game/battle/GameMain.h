#pragma once
// The campaign battle: the battlefield (WarLayer) plus the display, the touch
// control of the tower and the spells, the QTE gauge, the tutorial timers of
// the first stages, chests and the end of the battle. Sources:
// GameMain.cpp (creation, timer, touches, buttons, tutorial hooks),
// GameMainHud.cpp (the display), GameMainSpells.cpp (spells and mana refill),
// GameMainEnd.cpp (chests, victory, defeat, rewards), GameMainWaves.cpp
// (the spawn schedule), GameMainHero.cpp (the hand-over to the hero's event
// and what a won event does).
//
// The layer pauses by running its own onExit (timers, actions and touches
// stop) and resumes with onEnter; the dialogs and the tutorial do the same.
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
    // Tag of the pause button in hudMenu.
    static constexpr int kPauseTag = 129;

    // The battle scene: this layer, the hidden QTE layer, the dialog layer
    // and the tutorial layer, in that order, each knowing the battle. Null
    // when the battle layer cannot be built.
    static kf::Ref<kf::Scene> scene();
    static kf::Ref<GameMain> create();
    bool init() override;
    ~GameMain() override;

    // The display: buttons, counters and the three spell buttons
    // (GameMainHud.cpp).
    void initUI();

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

    // Battle timer: the timer bar and the QTE gauge (every 0.1 s).
    void updateTime(float dt);
    // A castle hit charges the QTE gauge by three steps.
    void fastIncrease();

    // Hooks of the field; virtual so a test scene can watch them.
    // Chest drop of a boss or treasure carrier (GameMainEnd.cpp).
    virtual void popChest(Enemy* monster);
    // Defeat: the castle fell.
    virtual void gameOver();
    // Victory test, every second after the spawn phase.
    virtual void showVictory();
    // Spell buttons' readiness from the castle's mana (GameMainSpells.cpp).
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
    // The game state's `equipped` as resetHelpData(stage) leaves it.
    std::vector<int> restoredLoadout(int stage) const;

    // Spells (GameMainSpells.cpp).
    void magicReady(kf::Node* mask);
    // Mana refill for a crystal (free in stage 1; without a crystal to pay
    // it does nothing); sender: the button that asked.
    void addMana(kf::Object* sender);
    // After crystals were paid: the refill button and the spell buttons'
    // crystal marks show what the purse allows now.
    void checkCrystals();
    // Starts aiming the selected spell; false when the touch is refused.
    bool checkMagic();
    void checkMagicEnemy(float dt);
    void closeMagic();
    void fireAttack(float dt);
    void iceAttack(float dt);
    void doMagicComeback(kf::Node* drop);
    void wakeng(kf::Node* drop);

    // Buttons.
    void pauseGame(kf::Object* sender);
    // Automatic fire switch (the button passes itself; may be null).
    void toAutoFire(kf::Object* sender);
    // The hero button: starts the QTE when the gauge is full, else offers it.
    void doQte(kf::Object* sender);
    // Starts the equipped hero's quick-time event at once.
    void doQte2();

    // The hero's side of the quick-time event (GameMainHero.cpp): the
    // hand-over to the QTE layer, the won effects (fire, ice, moon), the
    // banners and the tutorial's turn after an event.
    void jumpToQTE();
    void QTEBackMain();
    void QTEFailedBack();
    // Fire and ice: each monster on screen struck once per effect.
    void qteAttack(float dt);
    void qteOver(kf::Node* effect);
    // Moon: one random monster on screen struck every 0.5 s, ten at most.
    void qteAttack2(float dt);
    void qteOver2(kf::Node* effect);
    void removeQte(kf::Node* effect);
    void showIceScreenFrame();
    void qteOverHelp();

    // Tutorial hooks, run by the tutorial timers of stages 1 to 4.
    void enterHelper();
    void enterHelper2();
    void enterHelper22();
    // The display menu reacts again, all but the pause button.
    void helpClickEnable();
    // Action callback: removes the node.
    void removeSelf(kf::Node* node);

    // Touch control: tower fire, spell aiming, earthquake and blade touches.
    bool onTouchBegan(kf::Touch* touch) override;
    void onTouchMoved(kf::Touch* touch) override;
    void onTouchEnded(kf::Touch* touch) override;
    void onTouchCancelled(kf::Touch* touch) override;
    // Entering shows the battle story the first time; leaving (also the
    // pause) cancels an aimed spell and forgets the touch.
    void onEnter() override;
    void onExit() override;

    // Number of chests lying on the field.
    int chestsOnField() const;
    // The spell button of slot 0-2 (tag i, z 7), or null.
    kf::Sprite* spellButton(int slot) const;
    // The magic table row in spell slot 0-2, -1 for an empty slot.
    int spellRow(int slot) const;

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
    kf::RefVector<Enemy> fireHitList, iceHitList;
    // Monsters the current fire or ice effect has struck; weak, so a monster
    // that leaves the battle is not kept.
    std::vector<kf::WeakRef<Enemy>> qteHitList;
    int moonStrikes = 0;
    kf::WeakRef<kf::Node> moonMask;
    kf::WeakRef<kf::SpriteBatchNode> iceBatch;
    kf::WeakRef<kf::SpriteBatchNode> iceFrame;
    kf::WeakRef<kf::Sprite> qteWonBanner, qteFailedBanner;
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
    // Casts the spell of the selected slot at touchPoint.
    void castMagic(int slot);
    // Hero 3: an earthquake at the point; hero 4: the blade at the finger.
    void earthquake(kf::Vec2 at);
    void bladeStrike(kf::Vec2 at);
    // The equipped hero's strike damage.
    float heroDamage() const;
    // Fire (hero 0) or ice (hero 1): 64 drops over the field, then qteOver.
    void rainEffect(bool fire);
    // Shows a banner (created on first use) and hides the other one.
    void showBanner(kf::WeakRef<kf::Sprite>& banner, const char* picture, kf::WeakRef<kf::Sprite>& other);
    // Every live monster tinted white, or green when poisoned.
    void untintMonsters();

    GameMain() = default;
};
