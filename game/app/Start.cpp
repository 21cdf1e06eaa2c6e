// The Start menu: loading, the opening cartoon, the title and its intro, the
// buttons and the dialogs they open.
//
// Timeline of a visit (seconds from initUI): the title fades in from 1.0 to
// 3.0 and moves to the corner by 3.5, when toStart fades the buttons in
// (4.0 to 6.0); at 6.0 the first-battle lesson starts for a new player.
#include "game/app/Start.h"

#include <cstdlib>

#include "engine/actions/Actions.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/media/Armature.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/scene/Director.h"
#include "engine/ui/Menu.h"
#include "game/app/ScaleMenuItem.h"
#include "game/app/SceneFlow.h"
#include "game/dialogs/DialogLayer.h"
#include "game/net/Platform.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "game/tutorial/HelpGame.h"

using namespace kf;

namespace {

constexpr int kCartoonHintText = 38;  // messages entry of the cartoon's hint
constexpr float kSlideSeconds = 0.5f;
// Must equal the length of the title's sequence in initUI, 1.0 + 2.0 + 0.5 s; change both
// together, or toStart comes before the title has settled or leaves a gap after it.
constexpr float kIntroSeconds = 3.5f;
// The buttons fade in after this delay, over this time.
constexpr float kFadeDelay = 0.5f, kFadeSeconds = 2.0f;
// Above the title and the main menu, which initUI adds at z-order 1.
constexpr int kHelpGameZ = 100;

Ref<Sprite> picture(const char* file, Vec2 at)
{
    Ref<Sprite> s = Sprite::create(file);
    s->setPosition(at);
    return s;
}

// A transparent button at `at` in `menu`.
template <class M>
WeakRef<ScaleMenuItem> button(Menu* menu, const char* file, Vec2 at, Start* target, M handler)
{
    // The menu owns the item; the caller gets a weak reference that reads null once the item is
    // gone, which is why each use tests it first. The item stays at opacity 0 until an action
    // fades it in, so a new button also needs a line in toStart.
    Ref<ScaleMenuItem> item = ScaleMenuItem::create(Sprite::create(file), target, handler);
    item->setPosition(at);
    item->setOpacity(0);
    menu->addChild(item);
    return WeakRef<ScaleMenuItem>(item.get());
}

// A wait followed by the common two-second fade: a delay of 1.0 shows the item from 1.0 to 3.0 s
// after the action starts.
Ref<FiniteTimeAction> fadeInLater(float delay)
{
    return Sequence::create(DelayTime::create(delay), FadeIn::create(kFadeSeconds));
}

}  // namespace

// The Start layer is added first and the dialogs second, so dialogs are drawn over the menu. A
// scene without a DialogLayer is still returned: the menu then works, and openDialog logs and
// stays where it is.
Ref<Scene> Start::scene()
{
    Ref<Start> layer = Start::create();
    if (!layer) return nullptr;
    Ref<Scene> s = Scene::create();
    s->addChild(layer);
    if (Ref<DialogLayer> dialogs = DialogLayer::create()) {
        // The back key belongs to the Start layer alone.
        dialogs->setBackKeyEnabled(false);
        // Weak on the layer's side; the scene is the owner of the dialog layer.
        layer->dialogLayer = dialogs.get();
        s->addChild(dialogs);
    }
    return s;
}

// When init fails, the only reference is dropped on return and the half-built layer goes with it.
Ref<Start> Start::create()
{
    Ref<Start> layer = adoptRef(new Start());
    if (!layer->init()) return nullptr;
    return layer;
}

void Start::loadGameData()
{
    // Called for its side effect, the loading of the game state; the returned object is not needed
    // here.
    iniHelper::getInstance();
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile("b.plist");
    frames->addSpriteFramesWithFile("magic.plist");
    ArmatureDataManager* armatures = ArmatureDataManager::getInstance();
    for (int i = 1; i <= 9; ++i) armatures->addArmatureFileInfo("enemy" + std::to_string(i) + ".ExportJson");
    armatures->addArmatureFileInfo("dijing1.ExportJson");
}

// Chooses between two ways in: with the cartoon already seen, initUI runs at once; otherwise the
// cartoon is built here and initUI follows from the third tap in clickCartoon.
bool Start::init()
{
    if (!Layer::init()) return false;
    setBackKeyEnabled(true);
    // Has to come before Data is read below, since cartoonSeen and the hint's text depend on the
    // loaded state.
    loadGameData();
    visibleSize = Director::getInstance()->getVisibleSize();
    Data* data = Data::getInstance();
    data->playMusic(1);
    addChild(picture("start.jpg", {visibleSize.width / 2, visibleSize.height / 2}), 0);
    if (data->cartoonSeen == 1) {
        initUI();
        return true;
    }

    // The opening cartoon: one full-window item whose three panels slide in
    // one per tap. Its menu takes taps only while no panel is moving.
    Ref<MenuItemSprite> item =
        MenuItemSprite::create(Sprite::create("cartoonBg.jpg"), Sprite::create("cartoonBg.jpg"),
                               MenuCallback(this, &Start::clickCartoon));
    // Stretched to the window so that a tap anywhere counts, whatever the size of the background
    // picture.
    item->setContentSize(visibleSize);
    item->setPosition(visibleSize.width / 2, visibleSize.height / 2);
    struct Panel {
        const char* file;
        Vec2 anchor, at;
    };
    // Starting places, in the item's own coordinates. The first panel hangs by its top left corner
    // and slides from x -440 to 10, the second stands on its bottom centre and rises from y -254
    // to 0, the third is held by its bottom right corner and moves from x 1128 to 780. The end
    // points are in the MoveTo below and in clickCartoon.
    const Panel panels[3] = {{"cartoon1.png", {0, 1}, {-440, 480}},
                             {"cartoon2.png", {0.5f, 0}, {400, -254}},
                             {"cartoon3.png", {1, 0}, {1128, 185}}};
    for (int i = 0; i < 3; ++i) {
        Ref<Sprite> p = picture(panels[i].file, panels[i].at);
        p->setAnchorPoint(panels[i].anchor);
        item->addChild(p, 2, kCartoonPanelTags[i]);
    }
    // The first panel needs no tap. Its callback is what enables the menu, which is switched off a
    // few lines down.
    item->getChildByTag(kCartoonPanelTags[0])
        ->runAction(Sequence::create(MoveTo::create(kSlideSeconds, {10, 480}),
                                     CallFunc::create(Callback<>(this, &Start::cartoonComeBack))));
    Ref<Menu> menu = Menu::createWithItem(item);
    menu->setPosition(0, 0);
    menu->setEnabled(false);
    addChild(menu, 1);
    cartoonMenu = menu.get();
    cartoonStep = 0;
    return true;
}

// Runs at the end of each panel's slide, three times in all. The first call creates the hint, the
// later ones reuse it.
void Start::cartoonComeBack()
{
    if (Menu* menu = cartoonMenu.get()) menu->setEnabled(true);
    Label* hint = cartoonHint.get();
    if (!hint) {
        Ref<Label> label = Label::create(Data::getInstance()->messages[kCartoonHintText], "Marker Felt", 26);
        label->setPosition(visibleSize.width - 100, 60);
        addChild(label, 100);
        cartoonHint = label.get();
        hint = label.get();
    } else {
        // Ends a blink still running, so that two of them do not switch the hint's visibility
        // against each other.
        hint->stopAllActions();
    }
    hint->runAction(Blink::create(0.5f, 3));
}

void Start::clickCartoon(Object*)
{
    Menu* menu = cartoonMenu.get();
    if (!menu || cartoonStep >= 3) return;
    // Off until the panel has arrived and cartoonComeBack turns it on again. After the third tap
    // no panel moves, so it stays off while the cartoon fades.
    menu->setEnabled(false);
    ++cartoonStep;
    Node* item = menu->getChildren().empty() ? nullptr : menu->getChildren()[0].get();
    // Captures by reference, which is fine because it is only called within this function; the
    // action it starts keeps just the callback to this layer.
    auto slide = [&](int tag, Vec2 to) {
        Node* panel = item ? item->getChildByTag(tag) : nullptr;
        if (!panel) return;
        panel->runAction(Sequence::create(MoveTo::create(kSlideSeconds, to),
                                          CallFunc::create(Callback<>(this, &Start::cartoonComeBack))));
    };
    switch (cartoonStep) {
        case 1:
            slide(kCartoonPanelTags[1], {400, 0});
            break;
        case 2:
            slide(kCartoonPanelTags[2], {780, 185});
            break;
        default: {
            // The order of the sequence matters: initUI has to run before RemoveSelf, which takes
            // away the node that carries the sequence.
            if (Label* hint = cartoonHint.get()) hint->removeFromParent();
            // The faded-out cartoon has no further use: it goes once the
            // title is under way.
            menu->runAction(Sequence::create(FadeOut::create(kSlideSeconds),
                                             CallFunc::create(Callback<>(this, &Start::initUI)),
                                             RemoveSelf::create()));
            // Recorded at the tap and not after the fade, so leaving during that half second does
            // not bring the cartoon back on the next visit.
            Data* data = Data::getInstance();
            data->cartoonSeen = 1;
            data->M2F();
            break;
        }
    }
}

// Builds everything at opacity 0 except the version text. The title and the music switch fade in
// by their own actions; the other four buttons wait for toStart, which the layer's own timer
// calls.
void Start::initUI()
{
    const float w = visibleSize.width, h = visibleSize.height;
    Data* data = Data::getInstance();

    Ref<Sprite> title = picture("logo.png", {w / 2, 240});
    title->setOpacity(0);
    title->runAction(
        Sequence::create(DelayTime::create(1.0f), FadeIn::create(2.0f),
                         Spawn::create(ScaleTo::create(0.5f, 0.6f), MoveTo::create(0.5f, {140, 362.4f}))));
    addChild(title, 1);

    Ref<Menu> menu = Menu::create();
    menu->setPosition(0, 0);
    addChild(menu, 1);
    mainMenu = menu.get();

    startButton = button(menu.get(), "kaishiyouxi.png", {w / 2, 84}, this, &Start::startGame);

    Ref<MenuItemSprite> music = MenuItemSprite::create(Sprite::create("kai.png"), Sprite::create("guan.png"),
                                                       MenuCallback(this, &Start::clickMusic));
    music->setPosition(w - 36, h - 36);
    music->setOpacity(0);
    music->runAction(fadeInLater(1.0f));
    // The flag may already be off when the menu is built again, so the picture has to be matched
    // to it here; clickMusic only handles later changes.
    if (!data->musicOn) music->selected();
    menu->addChild(music);
    musicButton = music.get();

    rankingButton = button(menu.get(), "ranking.png", {33, 80}, this, &Start::toRanking);

    Ref<Label> version = Label::create("Ver:" + data->getUserVerName(), "Marker Felt", 20);
    version->setPosition(w - 50, 30);
    addChild(version, 1);

    runAction(Sequence::create(DelayTime::create(kIntroSeconds),
                               CallFunc::create(Callback<>(this, &Start::toStart))));

    rouletteButton = button(menu.get(), "zhuanlun.png", {w - 41, 240}, this, &Start::toRoulette);
    aboutButton = button(menu.get(), "about.png", {w - 36, 80}, this, &Start::toAbout);
}

// Only the start button carries a callback after its fade, since the lesson points at it; the
// other three just appear.
void Start::toStart()
{
    if (ScaleMenuItem* b = startButton.get())
        b->runAction(Sequence::create(fadeInLater(kFadeDelay),
                                      CallFunc::create(Callback<>(this, &Start::dianjiyouxi))));
    for (ScaleMenuItem* b : {rankingButton.get(), rouletteButton.get(), aboutButton.get()})
        if (b) b->runAction(fadeInLater(kFadeDelay));

    today = WallClock::format("%Y%m%d");
    Data* data = Data::getInstance();
    // The date's eight digits are compared as one number. The roulette needs stage 2 or more and
    // the lesson stage 1, so the two never open on the same visit. Opening the roulette takes the
    // layer off the stage, and the fades started above go on once it closes.
    if (data->lastSignInDate != std::atoi(today.c_str()) && data->stage >= 2) toRoulette(nullptr);
}

// Does nothing when a lesson is already shown, which the weak helpGame tells.
void Start::dianjiyouxi()
{
    if (Data::getInstance()->stage != 1 || helpGame) return;
    // Switched off first so that the buttons take no taps under the lesson. If the lesson cannot
    // be created it is switched on again, otherwise the player would be stuck.
    if (Menu* menu = mainMenu.get()) menu->setEnabled(false);
    Ref<HelpGame> help = HelpGame::create();
    if (!help) {
        if (Menu* menu = mainMenu.get()) menu->setEnabled(true);
        return;
    }
    // Set before the first step is started, because the lesson needs this layer to reach
    // helpCallBack.
    help->start = this;
    addChild(help, kHelpGameZ);
    helpGame = help.get();
    help->upgradHelpCall1();
}

void Start::helpCallBack()
{
    startGame(startButton.get());
}

void Start::startGame(Object*)
{
    // SceneFlow would refuse the second change anyway, but only after the sound had played again
    // and, at stage 1, the attributes had been updated a second time.
    if (SceneFlow::changePending()) return;
    Data* data = Data::getInstance();
    if (data->stage == 1) {
        // Has to precede toBattle, which builds the battle scene during the call and not at the
        // next frame.
        data->updateAttributeLevel();
        data->playEffect(1);
        SceneFlow::toBattle();
        return;
    }
    data->playEffect(1);
    SceneFlow::toUpgrade();
}

void Start::clickMusic(Object*)
{
    Data* data = Data::getInstance();
    MenuItemSprite* item = musicButton.get();
    data->musicOn = !data->musicOn;
    data->setSoundOn(data->musicOn);
    // The menu has just released the item; the selected picture is what
    // shows the music off.
    if (item) {
        if (data->musicOn)
            item->unselected();
        else
            item->selected();
    }
}

// The opener and the panel are pointers to members of DialogLayer, so one routine serves all three
// dialogs. The panel passed must be the one that the opener fills in, as it is the only sign that
// the dialog opened.
void Start::openDialog(DialogOpener opener, MenuHandler closeHandler, DialogPanel panel)
{
    DialogLayer* d = dialogLayer.get();
    if (!d) {
        kf::log("the start menu has no dialog layer: staying here");
        return;
    }
    onExit();
    (d->*opener)(this, closeHandler);
    // The isRunning test avoids entering the stage twice if the close handler has already run
    // inside the opener.
    if (!(d->*panel) && !isRunning()) onEnter();
}

// Works also when the panel is already gone: the weak reference is then null and only the return
// to the stage is left to do.
void Start::closeDialog(DialogPanel panel)
{
    if (DialogLayer* d = dialogLayer.get()) {
        if (Node* p = (d->*panel).get()) p->removeFromParent();
        d->*panel = nullptr;
    }
    // Skipped when the layer is already on the stage, and when the scene itself no longer runs,
    // because a child must not be entered under a scene that has left.
    if (!isRunning() && getParent() && getParent()->isRunning()) onEnter();
}

void Start::toRanking(Object*)
{
    openDialog(&DialogLayer::doDialogRanking, menuHandler(&Start::closeRanking), &DialogLayer::rankingPanel);
}

// The ranking has no dimmer; its touch mask goes with it.
void Start::closeRanking(Object*)
{
    if (DialogLayer* d = dialogLayer.get())
        if (Menu* mask = d->maskMenu.get()) mask->removeFromParent();
    closeDialog(&DialogLayer::rankingPanel);
}

void Start::toRoulette(Object*)
{
    openDialog(&DialogLayer::doDialogRoulette, menuHandler(&Start::closeRoulette),
               &DialogLayer::roulettePanel);
}

void Start::closeRoulette(Object*)
{
    // The dimmer is only hidden, as it belongs to the dialog layer and the About dialog uses it
    // too; the panel is removed for good.
    if (DialogLayer* d = dialogLayer.get(); d && d->dimmer) d->dimmer->setVisible(false);
    closeDialog(&DialogLayer::roulettePanel);
}

void Start::toAbout(Object*)
{
    openDialog(&DialogLayer::doDialogAbout, menuHandler(&Start::closeAbout), &DialogLayer::aboutPanel);
}

void Start::closeAbout(Object*)
{
    if (DialogLayer* d = dialogLayer.get(); d && d->dimmer) d->dimmer->setVisible(false);
    closeDialog(&DialogLayer::aboutPanel);
}

void Start::onBackKey()
{
    Layer::onBackKey();
    Platform::current().backButton();
}
