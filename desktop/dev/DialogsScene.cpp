// Development scene `--scene dialogs`: the dialog layer's pieces to look at
// and play. It opens a question; OK opens a ten-chest draw in mode 2 with the
// guaranteed hero chest and a toast; cancel shows a toast and asks again. The
// draw's close button saves as the shop's close handler does, then the
// question comes back for another round.
//
// With --autoplay the scene answers OK after 1.5 s and opens each chest as
// soon as it can be opened, so a run shows rewards landing.
//
// The battle's dialogs over a real battle of the save's stage (or --stage N):
// `--scene dialogs-pause`, `dialogs-victory` (three chests collected),
// `dialogs-victory-nochest`, `dialogs-defeat` (after 30 s), `dialogs-qte`,
// `dialogs-story`. The battle pauses and the dialog opens after 0.5 s; its
// buttons work as in the game (a new battle, the Start menu and the upgrade
// screen as far as the game has them).
//
// `--scene dialogs-roulette`: the daily roulette over a plain layer, opened
// as the Start menu opens it; its close button does what the Start menu's
// does and the wheel comes back 2 s later. With --autoplay the start button
// is pressed once 1 s after it opens.
//
// `--scene dialogs-signin`: the daily sign-in calendar for today over a plain
// layer, with the save's count of sign-ins. Claiming saves and asks for the
// upgrade screen; the top left shows
// the purse and the count. With --autoplay the claim is made after 3 s.
//
// `--scene dialogs-shop`: the shop over a stand-in for the upgrade screen (a
// plain layer with the purse and a SHOP button that opens the shop again).
// The shop opens after 0.2 s; closing it logs "shop closed: coins C,
// crystals K". With --autoplay (which first tops the crystals up to 40) the
// run buys coin pack 1 at 2 s, shows the chests tab at 3 s, asks for ten
// chests at 4.5 s (too few crystals: the question), answers cancel at 6 s,
// buys one chest at 6.5 s, opens it, closes the draw 1 s after its close
// button shows and the shop 1 s after that.
//
// `--scene dialogs-ranking`: the ranking over a plain layer, as the Start
// menu opens it. Without --service the answer comes from a stand-in service
// on 127.0.0.1 (25 rows; the player, at the save's stage, is below the top
// 20). When the list is in, "ranking shows N rows" is logged. With
// --autoplay the list scrolls to its end 1.5 s later and the dialog closes
// 2 s after that; it opens again 2 s after every close.
//
// `--scene dialogs-about`: the About box over a plain layer; with --autoplay
// it closes after 3 s ("about box closed") and opens again 2 s later.
#include <initializer_list>
#include <memory>
#include <string>

#include "desktop/dev/DevScenes.h"
#include "desktop/dev/LocalRankService.h"
#include "desktop/dev/SandboxScene.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/scene/Director.h"
#include "engine/ui/Menu.h"
#include "engine/ui/TableView.h"
#include "game/app/ScaleMenuItem.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/net/httpHelper.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

namespace dev {

namespace {

// Opens the chest at the centre of a draw once it can be opened, as a tap
// does. False when the draw has no chest left.
bool openCentreChest(DialogLayer* dialog)
{
    kf::Node* chests = dialog ? dialog->drawMenu.get() : nullptr;
    if (!chests || chests->getChildren().empty()) return false;
    auto* chest = dynamic_cast<kf::MenuItem*>(chests->getChildren().front().get());
    if (chest && chest->isEnabled()) dialog->toOpen(chest);
    return true;
}

// The plain backdrop of a stage over which a dialog plays, with a text at the
// top left (clear of the dialogs at the centre). Loads the configuration and
// save record, as the Start menu does.
kf::Ref<kf::Label> addBackdrop(kf::Layer* stage, float fontSize)
{
    iniHelper::getInstance();
    kf::Size win = kf::Director::getInstance()->getWinSize();
    stage->addChild(kf::LayerColor::create({40, 52, 70, 255}), 0);
    kf::Ref<kf::Label> text = kf::Label::create("", "Marker Felt", fontSize);
    text->setHorizontalAlignment(kf::TextHAlignment::Left);
    text->setAnchorPoint({0, 1});
    text->setPosition(12, win.height - 12);
    stage->addChild(text, 1);
    return text;
}

// A scene of the stage with a dialog layer above it; the stage starts once
// both are in.
template <class Stage>
kf::Ref<kf::Scene> stageWithDialogs()
{
    kf::Ref<kf::Scene> scene = kf::Scene::create();
    kf::Ref<Stage> stage = Stage::create();
    kf::Ref<DialogLayer> dialog = DialogLayer::create();
    if (!scene || !stage || !dialog) return nullptr;
    scene->addChild(stage, 0);
    scene->addChild(dialog, 1);
    stage->start(dialog.get());
    return scene;
}

class DialogsStage : public kf::Layer {
public:
    static kf::Ref<DialogsStage> create() { return kf::makeInit<DialogsStage>(); }

    bool init() override
    {
        if (!Layer::init()) return false;
        title_ = addBackdrop(this, 20);
        showPurse();
        return true;
    }

    void start(DialogLayer* dialog)
    {
        dialog_ = dialog;
        ask(0);
    }

private:
    void ask(float)
    {
        if (!dialog_ || dialog_->warnPanel || dialog_->drawPanel) return;
        dialog_->doDialogWarn("Open ten treasure chests? One of them holds a hero card.", this,
                              menuHandler(&DialogsStage::toOk), menuHandler(&DialogsStage::toCancel));
        if (autoplay_) scheduleOnce(&DialogsStage::autoAnswer, 1.5f);
    }

    void autoAnswer(float)
    {
        if (dialog_ && dialog_->warnPanel) toOk(nullptr);
    }

    void toOk(kf::Object*)
    {
        Data::getInstance()->playEffect(1);
        closeQuestion();
        dialog_->dimmer->setVisible(true);
        dialog_->doDialogDraw(2, 10, this, menuHandler(&DialogsStage::closeDraw), true);
        dialog_->doDialogWarnS("Tap each chest when it shakes.");
        if (autoplay_) schedule(&DialogsStage::autoOpen, 0.1f);
    }

    // Autoplay: opens the chest at the centre once it is enabled, as a tap does.
    void autoOpen(float)
    {
        if (!openCentreChest(dialog_.get())) unschedule(&DialogsStage::autoOpen);
    }

    void toCancel(kf::Object*)
    {
        Data::getInstance()->playEffect(1);
        closeQuestion();
        dialog_->doDialogWarnS("Maybe later.");
        scheduleOnce(&DialogsStage::ask, 2.5f);
    }

    void closeQuestion()
    {
        unschedule(&DialogsStage::autoAnswer);
        if (dialog_->warnPanel) dialog_->warnPanel->removeFromParent();
    }

    // What the shop's close handler does (removes the draw, saves), then
    // the scene's own part: the dimmer goes and the purse is shown.
    void closeDraw(kf::Object* sender)
    {
        dialog_->boxDoBack(sender);
        dialog_->dimmer->setVisible(false);
        showPurse();
        dialog_->doDialogWarnS("Saved.");
        scheduleOnce(&DialogsStage::ask, 2.5f);
    }

    void showPurse()
    {
        Data* data = Data::getInstance();
        int items = 0;
        for (auto& slot : data->bag)
            if (slot.size() >= 2 && slot[0] != -1) items += slot[1];
        title_->setString("coins " + std::to_string(data->coins) + "\ncrystals " +
                          std::to_string(data->crystals) + "\nitems in the bag " + std::to_string(items));
    }

    const bool autoplay_ = devOptions().autoplay;
    kf::WeakRef<DialogLayer> dialog_;
    kf::Ref<kf::Label> title_;
};

// ---- The daily sign-in ------------------------------------------------------

class SignInStage : public kf::Layer {
public:
    static kf::Ref<SignInStage> create() { return kf::makeInit<SignInStage>(); }

    bool init() override
    {
        if (!Layer::init()) return false;
        status_ = addBackdrop(this, 18);
        showStatus(0);
        schedule(&SignInStage::showStatus, 0.5f);
        return true;
    }

    void start(DialogLayer* dialog)
    {
        dialog_ = dialog;
        dialog->doDialogSignIn(kf::WallClock::format("%Y%m%d"));
        if (devOptions().autoplay) scheduleOnce(&SignInStage::autoClaim, 3);
    }

private:
    void autoClaim(float)
    {
        DialogLayer* dialog = dialog_.get();
        if (dialog && dialog->signInButton) dialog->toSignIn(dialog->signInButton.get());
    }

    void showStatus(float)
    {
        Data* data = Data::getInstance();
        status_->setString("coins " + std::to_string(data->coins) + "  crystals " +
                           std::to_string(data->crystals) + "\nsign-ins " + std::to_string(data->signInDays) +
                           "  last " + std::to_string(data->lastSignInDate));
    }

    kf::WeakRef<DialogLayer> dialog_;
    kf::Ref<kf::Label> status_;
};

// A plain backdrop standing in for the Start menu: its dialog opens at once
// and again 2 s after each close (reopenLater from the close handler).
class StartMenuStage : public kf::Layer {
public:
    bool init() override
    {
        if (!Layer::init()) return false;
        addBackdrop(this, 18);
        return true;
    }

    void start(DialogLayer* dialog)
    {
        dialog_ = dialog;
        open(0);
    }

protected:
    virtual void open(float) = 0;
    void reopenLater() { scheduleOnce(&StartMenuStage::open, 2); }

    const bool autoplay_ = devOptions().autoplay;
    kf::WeakRef<DialogLayer> dialog_;
};

// ---- The roulette ----------------------------------------------------------

class RouletteStage : public StartMenuStage {
public:
    static kf::Ref<RouletteStage> create() { return kf::makeInit<RouletteStage>(); }

private:
    void open(float) override
    {
        if (!dialog_ || dialog_->roulettePanel) return;
        dialog_->doDialogRoulette(this, menuHandler(&RouletteStage::closeRoulette));
        if (autoplay_) scheduleOnce(&RouletteStage::autoSpin, 1.0f);
    }

    void autoSpin(float)
    {
        if (dialog_ && dialog_->roulettePanel) dialog_->toKSCJ(nullptr);
    }

    // What the Start menu's close handler does to the dialog layer.
    void closeRoulette(kf::Object*)
    {
        Data::getInstance()->playEffect(1);
        if (dialog_->roulettePanel) dialog_->roulettePanel->removeFromParent();
        dialog_->dimmer->setVisible(false);
        reopenLater();
    }
};

// ---- The shop -------------------------------------------------------------

// Stands in for the upgrade screen: the purse, and a button that opens the
// shop as Upgrade::toShop does (the shop, then this layer leaves the stage).
class ShopStage : public kf::Layer, public ShopOwner {
public:
    static kf::Ref<ShopStage> create() { return kf::makeInit<ShopStage>(); }

    bool init() override
    {
        if (!Layer::init()) return false;
        purse_ = addBackdrop(this, 18);
        kf::Size win = kf::Director::getInstance()->getWinSize();
        kf::Ref<kf::Menu> menu = kf::Menu::create();
        menu->setPosition(0, 0);
        if (kf::Ref<ScaleMenuItem> shop =
                ScaleMenuItem::create(kf::Sprite::create("shop.png"), this, &ShopStage::toShop)) {
            shop->setPosition(win.width / 2, win.height / 2);
            menu->addChild(shop);
        }
        addChild(menu, 1);
        showPurse();
        return true;
    }

    void start(DialogLayer* dialog);

    void toShop(kf::Object*)
    {
        if (!dialog_) return;
        dialog_->gotoShop(this);
        onExit();
    }

    void shopBack() override
    {
        showPurse();
        Data* data = Data::getInstance();
        kf::log("shop closed: coins %d, crystals %d", data->coins, data->crystals);
    }

    DialogLayer* dialog() const { return dialog_.get(); }

private:
    void showPurse()
    {
        Data* data = Data::getInstance();
        purse_->setString("coins " + std::to_string(data->coins) + "  crystals " +
                          std::to_string(data->crystals));
    }

    kf::WeakRef<DialogLayer> dialog_;
    kf::Ref<kf::Label> purse_;
};

// Opens the shop and, with --autoplay, presses its buttons in turn (the
// stand-in is off the stage while the shop is open, so its own timers wait).
class ShopScript : public kf::Node {
public:
    static kf::Ref<ShopScript> create(ShopStage* stage)
    {
        kf::Ref<ShopScript> s = kf::makeInit<ShopScript>();
        s->stage_ = stage;
        return s;
    }

    void onEnter() override
    {
        Node::onEnter();
        schedule(&ShopScript::tick, 0.1f);
    }

private:
    // The button at the end of a path of tags below the shop panel (or the
    // shop's own menu with fromMenu).
    kf::MenuItem* button(std::initializer_list<int> tags, bool fromMenu = false) const
    {
        DialogLayer* d = stage_ ? stage_->dialog() : nullptr;
        if (!d) return nullptr;
        kf::Node* n = fromMenu ? static_cast<kf::Node*>(d->shopMenu.get()) : d->shopPanel.get();
        for (int tag : tags) n = n ? n->getChildByTag(tag) : nullptr;
        return dynamic_cast<kf::MenuItem*>(n);
    }

    static void press(kf::MenuItem* item)
    {
        if (item) item->activate();
    }

    void tick(float dt)
    {
        DialogLayer* d = stage_ ? stage_->dialog() : nullptr;
        if (!d) return;
        time_ += dt;
        switch (step_) {
            case 0:
                if (time_ < 0.2f) return;
                stage_->toShop(nullptr);
                if (!autoplay_) unschedule(&ShopScript::tick);
                break;
            case 1:
                if (time_ < 2.0f) return;
                press(button({10, 13, 10}));  // coin pack 1
                break;
            case 2:
                if (time_ < 3.0f) return;
                press(button({12}, true));  // the chests tab
                break;
            case 3:
                if (time_ < 4.5f) return;
                press(button({101, 21, 11}));  // ten chests: too few crystals
                break;
            case 4:
                if (time_ < 6.0f) return;
                d->shopbuycyFailed(nullptr);
                break;
            case 5:
                if (time_ < 6.5f) return;
                press(button({100, 20, 10}));  // one chest
                break;
            case 6: {
                if (openCentreChest(d)) return;
                kf::Node* base = d->drawPanel ? d->drawPanel->getChildByTag(1) : nullptr;
                kf::Node* close = base ? base->getChildByTag(0) : nullptr;
                if (!close || !close->isVisible()) return;
                mark_ = time_;
                break;
            }
            case 7: {
                if (time_ < mark_ + 1) return;
                kf::Node* base = d->drawPanel ? d->drawPanel->getChildByTag(1) : nullptr;
                kf::Node* close = base ? base->getChildByTag(0) : nullptr;
                if (close && !close->getChildren().empty())
                    press(dynamic_cast<kf::MenuItem*>(close->getChildren().front().get()));
                break;
            }
            case 8:
                if (time_ < mark_ + 2) return;
                press(button({20}, true));  // the close button
                unschedule(&ShopScript::tick);
                break;
            default:
                return;
        }
        ++step_;
    }

    const bool autoplay_ = devOptions().autoplay;
    kf::WeakRef<ShopStage> stage_;
    int step_ = 0;
    float time_ = 0, mark_ = 0;
};

void ShopStage::start(DialogLayer* dialog)
{
    dialog_ = dialog;
    // Enough for the autoplay run's coin pack and one chest, not for ten.
    Data* data = Data::getInstance();
    if (devOptions().autoplay && data->crystals < 40) data->crystals = 40;
    showPurse();
    if (kf::Node* scene = dialog->getParent()) scene->addChild(ShopScript::create(this));
}

// ---- The ranking and the About box ------------------------------------------

// Stands in for the Start menu: opens the ranking, and closes it as
// Start::closeRanking does.
class RankingStage : public StartMenuStage {
public:
    static kf::Ref<RankingStage> create() { return kf::makeInit<RankingStage>(); }

    bool init() override
    {
        if (!StartMenuStage::init()) return false;
        if (!devOptions().ownService) {
            service_ = LocalRankService::start(LocalRankService::sampleAnswer());
            if (service_) {
                previousUrl_ = httpHelper::getServiceUrl();
                httpHelper::setServiceUrl(service_->url());
            }
        }
        return true;
    }

    ~RankingStage() override
    {
        if (service_) httpHelper::setServiceUrl(previousUrl_);
    }

private:
    void open(float) override
    {
        if (!dialog_ || dialog_->rankingPanel) return;
        dialog_->doDialogRanking(this, menuHandler(&RankingStage::closeRanking));
        schedule(&RankingStage::watch, 0.1f);
    }

    // Waits for the list (the spinner goes when it arrives).
    void watch(float)
    {
        kf::Node* panel = dialog_ ? dialog_->rankingPanel.get() : nullptr;
        if (!panel) {
            unschedule(&RankingStage::watch);
            return;
        }
        if (dialog_->tableMode != 0 || panel->getChildByTag(0)) return;
        unschedule(&RankingStage::watch);
        kf::log("ranking shows %d rows", dialog_->rankCount);
        if (autoplay_) scheduleOnce(&RankingStage::scrollDown, 1.5f);
    }

    void scrollDown(float)
    {
        kf::Node* panel = dialog_ ? dialog_->rankingPanel.get() : nullptr;
        if (auto* table = dynamic_cast<kf::TableView*>(panel ? panel->getChildByTag(1) : nullptr))
            table->setContentOffset(table->maxContainerOffset());
        scheduleOnce(&RankingStage::autoClose, 2);
    }

    void autoClose(float)
    {
        if (dialog_ && dialog_->rankingPanel) closeRanking(nullptr);
    }

    // What the Start menu's close handler does to the dialog layer.
    void closeRanking(kf::Object*)
    {
        if (!dialog_) return;
        if (dialog_->rankingPanel) dialog_->rankingPanel->removeFromParent();
        if (dialog_->maskMenu) dialog_->maskMenu->removeFromParent();
        dialog_->rankingPanel = nullptr;
        kf::log("ranking closed");
        reopenLater();
    }

    std::unique_ptr<LocalRankService> service_;
    std::string previousUrl_;
};

class AboutStage : public StartMenuStage {
public:
    static kf::Ref<AboutStage> create() { return kf::makeInit<AboutStage>(); }

private:
    void open(float) override
    {
        if (!dialog_ || dialog_->aboutPanel) return;
        dialog_->doDialogAbout(this, menuHandler(&AboutStage::closeAbout));
        if (autoplay_) scheduleOnce(&AboutStage::autoClose, 3);
    }

    void autoClose(float)
    {
        if (dialog_ && dialog_->aboutPanel) closeAbout(nullptr);
    }

    // What the Start menu's close handler does to the dialog layer.
    void closeAbout(kf::Object*)
    {
        if (!dialog_) return;
        unschedule(&AboutStage::autoClose);
        if (dialog_->aboutPanel) dialog_->aboutPanel->removeFromParent();
        dialog_->dimmer->setVisible(false);
        kf::log("about box closed");
        reopenLater();
    }
};

// ---- The battle's dialogs -------------------------------------------------

enum class BattleDialog { Pause, Victory, VictoryNoChest, Defeat, Qte, Story };

// Sits in the battle scene and, 0.5 s in, pauses the battle and opens the
// dialog on the scene's dialog layer, as the battle itself would.
class BattleDialogOpener : public kf::Node {
public:
    static kf::Ref<BattleDialogOpener> create(BattleDialog which, GameMain* game, DialogLayer* dialog)
    {
        kf::Ref<BattleDialogOpener> o = kf::makeInit<BattleDialogOpener>();
        o->which_ = which;
        o->game_ = game;
        o->dialog_ = dialog;
        return o;
    }

    void onEnter() override
    {
        Node::onEnter();
        scheduleOnce(&BattleDialogOpener::open, 0.5f);
    }

private:
    void open(float)
    {
        GameMain* game = game_.get();
        DialogLayer* dialog = dialog_.get();
        if (!game || !dialog) return;
        // The story opens by itself when the battle enters; it is never
        // opened twice.
        if (which_ == BattleDialog::Story && dialog->cartoonPanel) return;
        if (game->isRunning()) game->onExit();
        switch (which_) {
            case BattleDialog::Pause:
                dialog->doDialogPause(game);
                break;
            case BattleDialog::Victory:
                game->chestsCollected = 3;
                dialog->doDialogSuccess(game);
                if (autoplay_) schedule(&BattleDialogOpener::autoOpen, 0.1f);
                break;
            case BattleDialog::VictoryNoChest:
                dialog->doDialogSuccess(game);
                break;
            case BattleDialog::Defeat:
                game->halfSecondTicks = 60;
                dialog->doDialogGameOver(game);
                break;
            case BattleDialog::Qte:
                dialog->doDialogQTE(game);
                break;
            case BattleDialog::Story:
                dialog->doDialogCartoon(game);
                break;
        }
    }

    void autoOpen(float)
    {
        DialogLayer* dialog = dialog_.get();
        if (dialog && dialog->drawPanel && !openCentreChest(dialog))
            unschedule(&BattleDialogOpener::autoOpen);
    }

    const bool autoplay_ = devOptions().autoplay;
    BattleDialog which_ = BattleDialog::Pause;
    kf::WeakRef<GameMain> game_;
    kf::WeakRef<DialogLayer> dialog_;
};

kf::Ref<kf::Scene> createBattleDialogScene(BattleDialog which)
{
    prepareDevBattle();
    Data::getInstance()->battleStorySeen = which == BattleDialog::Story ? 0 : 1;
    kf::Ref<kf::Scene> scene = GameMain::scene();
    GameMain* game = scene ? childOf<GameMain>(scene) : nullptr;
    DialogLayer* dialog = scene ? childOf<DialogLayer>(scene) : nullptr;
    if (!game || !dialog) return nullptr;
    scene->addChild(BattleDialogOpener::create(which, game, dialog));
    return scene;
}

}  // namespace

kf::Ref<kf::Scene> createDialogsScene(const std::string& name)
{
    if (name == "dialogs") return stageWithDialogs<DialogsStage>();
    if (name == "dialogs-roulette") return stageWithDialogs<RouletteStage>();
    if (name == "dialogs-signin") return stageWithDialogs<SignInStage>();
    if (name == "dialogs-shop") return stageWithDialogs<ShopStage>();
    if (name == "dialogs-ranking") return stageWithDialogs<RankingStage>();
    if (name == "dialogs-about") return stageWithDialogs<AboutStage>();
    const std::pair<const char*, BattleDialog> battleDialogs[] = {
        {"dialogs-pause", BattleDialog::Pause},
        {"dialogs-victory", BattleDialog::Victory},
        {"dialogs-victory-nochest", BattleDialog::VictoryNoChest},
        {"dialogs-defeat", BattleDialog::Defeat},
        {"dialogs-qte", BattleDialog::Qte},
        {"dialogs-story", BattleDialog::Story}};
    for (const auto& [dialogName, which] : battleDialogs)
        if (name == dialogName) return createBattleDialogScene(which);
    return nullptr;
}

}  // namespace dev
