#pragma once
// The quick-time-event layer of the battle scene: the equipped hero's event,
// chosen at the hand-over from the battle (GameMain::jumpToQTE -> doWarning).
//
// Three kinds are mini-games played here while the battle is paused: magic
// circles (hero 0, kind 1), the nine-dot pattern (hero 1, kind 2) and the
// balance needle (hero 2, kind 5). Two are timed battle modes: the layer
// resumes the battle and switches a mode of it on, and the player acts on the
// battlefield (blade, hero 4, kind 3; earthquake, hero 3, kind 6). Every
// event ends by resuming the battle and telling it "won"
// (GameMain::QTEBackMain) or "lost" (GameMain::QTEFailedBack).
//
// One run at a time: the delayed steps of a run are actions on this layer
// tagged kRunTag. A new hand-over first finishes what the last run still had
// pending (the blade mode's trail and label, the earthquake's labels), so a
// late step of an old run never touches the new one.
//
// Sources: QTELayer.cpp (set-up, hand-over, battle modes, reports, touch
// routing), QTELayerGames.cpp (the circles, the pattern and the balance).
#include <string>
#include <vector>

#include "engine/render/Label.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Layer.h"

class GameMain;
class RazerLayer;

class QTELayer : public kf::Layer {
public:
    // The kinds (argument of doQTE).
    static constexpr int kCircles = 1, kPattern = 2, kBlade = 3, kBalance = 5, kEarthquake = 6;
    // Posted (payload: this layer) when a hand-over starts an event and when
    // the event is first reported; runKind and runWon tell which and how.
    static constexpr const char* kEventStarted = "qte_event_started";
    static constexpr const char* kEventEnded = "qte_event_ended";
    // Action tag of a run's delayed steps on this layer.
    static constexpr int kRunTag = 0x5154;

    static kf::Ref<QTELayer> create();
    bool init() override;  // hidden until an event starts
    ~QTELayer() override;

    // The QTE kind of an equipped hero, 0 for a hero without one.
    static int kindOfHero(int hero);
    // The hero's hint text (field 13 of its heroTable row), empty when missing.
    static std::string heroHint(int hero);

    // The entry from the battle; the point (the hero button's) is not used.
    void doWarning(kf::Vec2 point);
    // Chooses the event by the equipped hero (the node is not used).
    void removeLight(kf::Node* node);
    void doQTE(int kind);
    void helpPicJian();
    void helpPicSha();
    void helppicremove(kf::Node* picture);
    // One second of the circle and pattern countdown.
    void itemOut(float dt);
    // One second of the earthquake's intro count.
    void countSelector(float dt);
    void bladeQTEend();
    void jsQTEend();
    void skQTEend();
    void finalSuccess();
    void finalFailed();
    void nineResetAll();
    void balanceScuess();
    void balanceFailed();

    // Magic circles (QTELayerGames.cpp).
    void helpshouldClick();
    void shouldClick();
    void waitClick();
    void initAllClickCircle();
    void successLight();
    void failedLight();
    // Nine-dot pattern: dot number <-> grid code (row * 10 + column), -1
    // for anything else.
    static int findId(int value);
    // Line code of two dot numbers: smaller * 10 + larger.
    static int lineCode(int dotA, int dotB);
    void nineWaitClick();
    void nineSuccess();
    void nineFailed();
    // Balance needle.
    void balanceZhen(float dt);
    void clickBalance();

    bool onTouchBegan(kf::Touch* touch) override;
    void onTouchMoved(kf::Touch* touch) override;
    void onTouchEnded(kf::Touch* touch) override;
    void onTouchCancelled(kf::Touch* touch) override;

    // The dot of tag 10..18 and the line of a line code on the board.
    kf::Sprite* dot(int tag) const;
    kf::Sprite* line(int code) const;
    // The balance needle, and the buttons (tag 10 left, 11 right).
    kf::Sprite* needle() const;

    // The battle of the scene (not owned; set by GameMain::scene()).
    GameMain* battle = nullptr;
    kf::LayerColor* backdrop = nullptr;
    kf::LabelBMFont* countdownLabel = nullptr;
    int countdown = 10;
    kf::Size winSize;
    kf::Node* board = nullptr;
    kf::Node* lineNode = nullptr;
    kf::Ref<kf::Texture> litDotTexture;
    std::vector<int> targetLines, targetDots, drawnLines, drawnDots;
    int lastDot = 0;
    kf::RefVector<kf::Sprite> outlines;
    bool ninePhase = false;
    bool nineWon = false;
    kf::Node* circleNode = nullptr;
    kf::RefVector<kf::Sprite> circles;
    std::vector<int> circleOrder;
    int nextCircle = 0;
    bool circlePhase = false;
    bool acceptTouch = false;
    kf::Label* hintLabel = nullptr;
    kf::Node* balanceNode = nullptr;
    bool balanceOn = false, pressing = false;
    double balanceElapsed = 0;
    float push = 1;
    float drift = 0.5f;
    kf::WeakRef<RazerLayer> bladeLayer;
    kf::WeakRef<kf::Label> bladeLabel;
    kf::WeakRef<kf::Label> quakeLabel;
    kf::WeakRef<kf::Label> quakeCountLabel;
    int quakeCount = 2;

    // The event of the current run (0: none) and, once reported, its result.
    int runKind = 0;
    bool runWon = false;

private:
    // Resumes the battle (its own enter handling) when it is paused.
    void resumeBattle();
    // Tells the battle the result; the first report of a run is posted.
    void report(bool won);
    // Ends what the last run still has pending: its delayed steps, the blade
    // trail and label, the earthquake's labels and modes.
    void finishPendingRun();
    // A delayed step of the current run.
    void after(float seconds, void (QTELayer::*step)());
    // An intro picture at the window centre, faded in and out, then removed.
    void addIntroPicture(const char* file, float hold);
    void startCountdown();
    void stopCountdown();
    // The end both circle paths share.
    void endMiniGame();
    // Clears the nine-dot board as a reset does: outlines gone, every dot
    // unlit, every line hidden, the stroke forgotten.
    void clearBoard();
    // The circle taps; true when a touch begin is claimed.
    bool circleTouch(kf::Vec2 world);
    void strokeBegin(kf::Vec2 world);
    void strokeMove(kf::Vec2 world);
    void strokeEnd();
    // The balance touches; `began` true for a touch that begins.
    bool balanceTouch(kf::Vec2 world, bool began);

    // The three mini-games' starts after the common start (QTELayerGames.cpp).
    void startCircles();
    void startPattern();
    void startBalance();
    // What both ends of the balance game do before reporting: the battle
    // resumed, the game stopped and put away, the layer hidden.
    void endBalance();
    void stopBalance();
    // The random walk of a new pattern into targetLines and targetDots.
    void makePattern();

    void buildBoard();
    void buildCircles();
    void buildBalance();
    kf::Node* circleFrame() const;
    kf::Sprite* litRing(int tag) const;

    bool reported_ = false;  // the current run has told the battle once
};
