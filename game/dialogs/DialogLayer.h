#pragma once
// The popup layer that every scene carries, right above the scene's main
// layer. Every dialog of the game is a method of this layer that builds a
// panel, adds it here and keeps it in a member of its own; the dialog's
// buttons call further methods of this layer or a handler of the scene that
// opened it.
//
// Panels are children of the layer and are held weakly: a close handler that
// removes a panel ends it and the member then reads null.
//
// One source file per dialog family: DialogLayer.cpp (the frame: dimmer,
// touch mask, question, toast), DialogBattle.cpp (the battle's dialogs),
// DialogDraw.cpp (the treasure-chest draw), DialogRoulette.cpp (the daily
// roulette), DialogSignIn.cpp (the daily sign-in), DialogShop.cpp (the
// shop), DialogRanking.cpp (the ranking and the About box).
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Geometry.h"
#include "engine/scene/Layer.h"
#include "engine/ui/MenuItem.h"
#include "engine/ui/TableView.h"

namespace kf {
class Label;
class LayerColor;
class Menu;
class Sprite;
}  // namespace kf

class GameMain;

// Touch priorities of the menus that must block the scene below. Menus of
// equal priority are served in registration order, so a menu registered
// before a dialog opened would be served before the dialog's blocking menus;
// these two are served ahead of every ordinary menu (-128). The question's
// buttons come before its full-window catcher whatever the order they
// register in. A dialog that must stay usable above the touch mask registers
// its menus at kDialogButtonPriority or lower.
constexpr int kDialogCatcherPriority = kf::kMenuHandlerPriority - 1;
constexpr int kDialogButtonPriority = kf::kMenuHandlerPriority - 2;

// Text on the dialog frame ("duihuakuang.png", a light parchment): dark ink,
// so the question and the toast read on it.
constexpr kf::Color3B kDialogTextColor{60, 40, 20};

// A handler of a dialog button: a member function of the receiver taking the
// pressed item. Scenes pass theirs with menuHandler(&Scene::fn).
using MenuHandler = void (kf::Object::*)(kf::Object*);
template <class T>
MenuHandler menuHandler(void (T::*fn)(kf::Object*))
{
    static_assert(std::is_base_of_v<kf::Object, T>);
    return static_cast<MenuHandler>(fn);
}

// The button callback for a (receiver, handler) pair; one that does nothing
// when either is missing.
inline kf::MenuCallback menuCallback(kf::Object* receiver, MenuHandler handler)
{
    if (!receiver || !handler) return {};
    return kf::MenuCallback(receiver, handler);
}

// The scene layer that opens the shop (the upgrade screen) hears when the
// shop closes, after it has entered the stage again, so that it can refresh
// its figures.
class ShopOwner {
public:
    virtual void shopBack() = 0;

protected:
    ~ShopOwner() = default;
};

// Also the data source and delegate of the layer's one table view (the
// ranking list); tableMode says what it shows.
class DialogLayer : public kf::Layer, public kf::TableViewDataSource, public kf::TableViewDelegate {
public:
    static kf::Ref<DialogLayer> create();
    bool init() override;
    // The back key does nothing while only this layer would react to it.
    void onBackKey() override {}

    // Table view roles. tableMode 0 (the ranking list): rankCount cells of
    // 384 x 72; no table (-1): no cells.
    void tableCellTouched(kf::TableView* table, kf::TableViewCell* cell) override;
    kf::Size tableCellSizeForIndex(kf::TableView* table, unsigned idx) override;
    kf::Ref<kf::TableViewCell> tableCellAtIndex(kf::TableView* table, unsigned idx) override;
    unsigned numberOfCellsInTableView(kf::TableView* table) override;
    void scrollViewDidScroll(kf::TableView*) override {}
    void scrollViewDidZoom(kf::TableView*) override {}

    // Standard opening: the panel pops in (scale 0 -> 1.2 -> 0.8 -> 1.0).
    void popIn(kf::Node* panel);
    // The frame of a question (330 x 136 at the window centre, z-order 0,
    // popping in) with its text (tag 0), added to the layer; the question
    // and the quick-time-event prompt put their buttons in it.
    kf::Node* questionFrame(const std::string& text);
    // Shows `text` in a question frame's text label and places it: its left
    // edge at x 10 and its middle at y 110, moved down just enough to keep
    // an inner margin to the frame's top; it wraps before the right margin.
    void setQuestionText(kf::Node* frame, const std::string& text);

    // The touch mask at z-order z: a full-window item that claims every touch
    // (at kDialogCatcherPriority) and does nothing. Kept in maskMenu; the
    // dialog's close handler removes it.
    void getMask(int z);
    // A question with OK and cancel. Both handlers are member functions of
    // the receiver taking the pressed button; they remove warnPanel.
    void doDialogWarn(const std::string& text, kf::Object* receiver, MenuHandler okHandler,
                      MenuHandler cancelHandler);
    // A toast at the window centre that removes itself after 2 s and takes no
    // touch. Several may be on screen at once.
    void doDialogWarnS(const std::string& text);
    // Removes the node from its parent (the last step of the toast).
    void removeS(kf::Node* node);
    // The shop's menus on or off while a question or a draw covers the shop.
    void enableMenus();
    void disableMenus();

    // The treasure-chest draw (DialogDraw.cpp). mode 1: after a battle (no
    // close button; the victory buttons come up at the end); mode 2: bought
    // or sign-in chests, the close button calls handler on receiver.
    void doDialogDraw(int mode, int count, kf::Object* receiver, MenuHandler handler, bool guaranteeHero);
    void beginOpen();
    void beginOpen2();
    void beginOpen3(kf::Node* chest);
    void toOpen(kf::Object* sender);
    void removeChest(kf::Node* chest);
    // The last chest has gone: mode 1 lifts the rewards and shows the
    // victory buttons (resultMenu), mode 2 shows the close button.
    void endDraw();
    // The shop's close handler of the draw: removes it and saves.
    void boxDoBack(kf::Object* sender);

    // The battle's dialogs (DialogBattle.cpp). Each opener takes the battle,
    // which has paused itself before; the dialogs resume it, or replace the
    // scene by the Start menu, the upgrade screen or a new battle.
    void doDialogPause(GameMain* game);
    void doDialogSuccess(GameMain* game);
    void doDialogGameOver(GameMain* game);
    // Sells an early quick-time event for 2^qteRetryCount crystals.
    void doDialogQTE(GameMain* game);
    // The battle story before the first battle: each line typed out, a tap
    // after each.
    void doDialogCartoon(GameMain* game);
    // The tutorial hands the first victory's buttons back: they are enabled
    // again and the player goes to the upgrade screen.
    void endgamehelpback();

    // Leaving a battle dialog.
    void toContinue(kf::Object* sender);
    void toStart(kf::Object* sender);
    void toUp(kf::Object* sender);
    void toNext(kf::Object* sender);
    // The quick-time-event prompt's buttons.
    void OKQte(kf::Object* sender);
    void closeQte(kf::Object* sender);
    // The story: a tap anywhere, and the typing step (every 0.05 s on the
    // story label).
    void stroyPress(kf::Object* sender);
    void readStory(kf::Node* label);
    // The reward count-up (every 0.01 s on its label) and its end.
    void changeCoin(kf::Node* label);
    void changeCrystal(kf::Node* label);
    void endGameHelp();

    // The members of every dialog, in one declaration order. Each starts
    // empty (null, zero, empty); init() sets winSize, dimmer and tableMode.
    // Scenes' close handlers reach them directly.
    kf::WeakRef<kf::Node> resultPanel;
    bool won = false;
    kf::WeakRef<kf::Node> drawPanel;
    kf::WeakRef<kf::Node> signInPanel;
    kf::WeakRef<kf::Node> qtePanel;
    kf::WeakRef<kf::Node> warnPanel;
    kf::WeakRef<kf::Node> pausePanel;
    kf::WeakRef<kf::Node> cartoonPanel;
    kf::WeakRef<kf::Node> rankingPanel;
    kf::WeakRef<kf::Node> roulettePanel;
    kf::WeakRef<kf::Node> aboutPanel;
    kf::WeakRef<kf::LayerColor> dimmer;
    kf::WeakRef<kf::Menu> maskMenu;
    int tableMode = 0;
    kf::Size winSize;
    int rewardCoins = 0;
    kf::WeakRef<kf::Label> coinLabel, crystalLabel;
    kf::WeakRef<GameMain> battle;
    kf::WeakRef<kf::Menu> resultMenu;
    kf::WeakRef<kf::Menu> drawMenu;
    kf::Vec2 chestHome;
    std::vector<int> drawPool;
    int drawCount = 0, drawMode = 0;
    kf::WeakRef<kf::Object> drawReceiver;
    MenuHandler drawHandler = nullptr;
    // Each reward is saved as soon as it is granted (chests bought in the
    // shop, already paid for); otherwise the caller saves at the end.
    bool drawSavesRewards = false;
    std::string signInToday;
    int openedCount = 0, heroChest = 0;
    unsigned int storyPage = 0;
    int rankCount = 0;
    kf::WeakRef<kf::Object> rankReceiver;
    MenuHandler rankHandler = nullptr;
    std::vector<std::vector<std::string>> rankRows;
    kf::WeakRef<kf::Sprite> rouletteCursor;
    int roulettePos = 0, rouletteTarget = 0, rouletteSteps = 0;
    kf::WeakRef<kf::Menu> rouletteMenu;
    std::string rouletteToday;
    kf::WeakRef<kf::Node> shopPanel, shopOwner;
    std::vector<std::vector<std::vector<int>>> shopPrices;
    kf::WeakRef<kf::Menu> shopMenu;
    int shopPage = 0;

    // Shop (DialogShop.cpp): the upgrade screen's shop of coin packs and
    // chests. owner is the scene layer that opened it (a ShopOwner), which
    // has left the stage; the close button brings it back. Built on the
    // first call, hidden on close and shown again (on the coins page) by
    // later calls.
    void gotoShop(kf::Node* owner);
    // The two tabs (tags 11, 12) and the close button (tag 20).
    void shopChangePage(kf::Object* sender);
    // Buy buttons: a coin pack (tag 10 + cell) and the chest offers (tag 10
    // one chest, 11 ten chests). A purchase pays, grants and saves in one
    // step; a second press within kShopRebuyGap seconds buys nothing.
    void buyst(kf::Object* sender);
    void boxDo(kf::Object* sender);
    // The answers to the short-of-crystals question.
    void shopbuycyOk(kf::Object* sender);
    void shopbuycyFailed(kf::Object* sender);
    void initLeftMenus();
    void disThePage(int page);
    void backToCame();
    static constexpr double kShopRebuyGap = 0.4;
    double shopBoughtAt = -1e9;  // director time of the last purchase

    // Ranking and About (DialogRanking.cpp), over the Start menu. The close
    // button calls closeHandler on receiver.
    void doDialogRanking(kf::Object* receiver, MenuHandler closeHandler);
    void doDialogAbout(kf::Object* receiver, MenuHandler closeHandler);
    // The ranking request's answers; dropped once rankingPanel is gone. A
    // body without "|" and "," (an error page) counts as a failure, which
    // closes the dialog through the caller's handler and shows a toast.
    void onGetRankHttpRequestCompleted(const std::string& body);
    void onGetRankHttpRequestError(const std::string& error);

    // Roulette
    // The daily wheel (DialogRoulette.cpp). The close button calls
    // closeHandler on receiver; the highlight steps from actions on
    // roulettePanel, so removing the panel ends a spin.
    void doDialogRoulette(kf::Object* receiver, MenuHandler closeHandler);
    void toKSCJ(kf::Object* sender);
    void toRouletteRotate();
    void getJL();
    void removeYanHuo(kf::Node* firework);
    // The start button's caption: dialogTexts[text].
    void setRouletteCaption(int text);
    // The prize cell for a draw r from 0 to 1 (57 % coins ... 2 % hero card).
    static int roulettePrize(float r);
    // The wait after step `steps` of a spin of `target` steps: 0.1 s, then
    // longer over the last six waits (up to 0.5 s).
    static float rouletteStepDelay(int steps, int target);

    // Daily sign-in
    // DialogSignIn.cpp. The calendar of eight reward cells (tags 0 to 7 in
    // signInPanel): claimed ones stamped, the next one highlighted. today is
    // "%Y%m%d". The claim button grants the row's reward once; chests go
    // through the draw, whose close button finishes. Finishing counts the
    // sign-in (at most 7), records the date, saves and rebuilds the upgrade
    // screen; it runs once per opening.
    void doDialogSignIn(const std::string& today);
    void toSignIn(kf::Object* sender);
    void signInCloseDraw(kf::Object* sender);
    kf::WeakRef<kf::MenuItem> signInButton;
    bool signInFinished = false;
};

// The roulette's eight prize cells: x, y inside the panel, reward id, amount.
constexpr int kRouletteCells = 8;
extern const float pListR[kRouletteCells][4];
