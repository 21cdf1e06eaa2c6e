#pragma once
// The Start menu: the first screen the player can use. Building it loads the
// game's data (the first time in the process) and the pictures and armatures
// every battle shares; on the very first visit it plays a three-panel opening
// cartoon, then shows the title and the main buttons. A returning player who
// has not signed in today gets the daily roulette by itself; a brand-new
// player (stage 1) is shown the start button by the first-battle lesson.
//
// The scene's DialogLayer shows the roulette, ranking and About dialogs: the
// Start layer leaves the stage while one is open (its menus take no touch,
// its actions and timers stand still) and enters it again when the dialog's
// close handler runs. The back key goes to the platform side's backButton.
#include <string>

#include "engine/scene/Layer.h"
#include "game/dialogs/DialogLayer.h"

namespace kf {
class Label;
class Menu;
class MenuItemSprite;
}  // namespace kf

class HelpGame;
class ScaleMenuItem;

class Start : public kf::Layer {
public:
    // The Start menu scene: the Start layer, then its DialogLayer (whose own
    // back-key handling is off, so that the back key reaches Start alone).
    // Null when the Start layer cannot be built.
    static kf::Ref<kf::Scene> scene();
    static kf::Ref<Start> create();
    bool init() override;

    // What building the Start menu loads, on its own: the game state
    // (configuration, save and report store, once per process), the shared
    // frame atlases "b.plist" and "magic.plist" and the armatures
    // "enemy1.ExportJson" to "enemy9.ExportJson" and "dijing1.ExportJson".
    // Loaded files are kept, so a second call reads nothing again.
    static void loadGameData();

    // Opening cartoon (first visit only): a tap moves the next panel in; the
    // third hides the cartoon, records it as seen and saves.
    void clickCartoon(kf::Object* sender);
    // A panel has slid in: taps are taken again and the hint blinks.
    void cartoonComeBack();
    // The title and the buttons; 3.5 s later toStart.
    void initUI();
    // The intro is over: the buttons fade in; the roulette opens by itself
    // for a returning player who has not signed in today.
    void toStart();
    // The start button has faded in: at stage 1 the first-battle lesson.
    void dianjiyouxi();
    // The lesson's touch on the start button.
    void helpCallBack();
    // The start button: the first battle at stage 1, the upgrade screen after.
    void startGame(kf::Object* sender);
    // The music switch: music and effects both on or both off (not saved).
    void clickMusic(kf::Object* sender);
    void toRanking(kf::Object* sender);
    void closeRanking(kf::Object* sender);
    void toRoulette(kf::Object* sender);
    void closeRoulette(kf::Object* sender);
    void toAbout(kf::Object* sender);
    void closeAbout(kf::Object* sender);
    // The device's back key: the platform side decides (backButton).
    void onBackKey() override;

    // The scene's dialog layer, set by scene().
    kf::WeakRef<DialogLayer> dialogLayer;
    kf::WeakRef<kf::Menu> mainMenu;
    kf::Size visibleSize;
    kf::WeakRef<ScaleMenuItem> startButton, rankingButton, rouletteButton, aboutButton;
    // Normal picture: music on; selected picture: music off.
    kf::WeakRef<kf::MenuItemSprite> musicButton;
    // Today as "%Y%m%d", taken when the intro ends.
    std::string today;
    // Taps on the cartoon so far (0 to 3).
    int cartoonStep = 0;
    kf::WeakRef<kf::Menu> cartoonMenu;
    kf::WeakRef<kf::Label> cartoonHint;
    // The first-battle lesson while it is shown.
    kf::WeakRef<HelpGame> helpGame;

    // Tags of the cartoon's three panels on the cartoon item.
    static constexpr int kCartoonPanelTags[3] = {90, 91, 92};

private:
    Start() = default;
    // A dialog's panel member of the dialog layer.
    using DialogPanel = kf::WeakRef<kf::Node> DialogLayer::*;
    using DialogOpener = void (DialogLayer::*)(kf::Object* receiver, MenuHandler closeHandler);
    // Leaves the stage and opens the dialog with `closeHandler` as its close
    // callback. A dialog that did not open (its panel is still null) must
    // not leave the menu dead: the layer comes back at once.
    void openDialog(DialogOpener opener, MenuHandler closeHandler, DialogPanel panel);
    // Removes the dialog's panel and enters the stage again.
    void closeDialog(DialogPanel panel);
};
