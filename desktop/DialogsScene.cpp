// Development scene `--scene dialogs`: the dialog layer's pieces to look at
// and play. It opens a question; OK opens a ten-chest draw in mode 2 with the
// guaranteed hero chest and a toast; cancel shows a toast and asks again. The
// draw's close button saves as the shop's close handler does, then the
// question comes back for another round.
//
// Headless runs (no video subsystem) have no one to tap: they answer OK after
// 1.5 s and open each chest as soon as it can be opened, so a screenshot shows
// rewards landing.
#include <SDL.h>

#include <string>

#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/scene/Director.h"
#include "engine/ui/Menu.h"
#include "engine/ui/SceneRegistry.h"
#include "game/dialogs/DialogLayer.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

namespace {

class DialogsStage : public kf::Layer {
public:
    static kf::Ref<DialogsStage> create() { return kf::makeInit<DialogsStage>(); }

    bool init() override
    {
        if (!Layer::init()) return false;
        iniHelper::getInstance();  // configuration and save record, as the Start menu loads them
        kf::Size win = kf::Director::getInstance()->getWinSize();
        addChild(kf::LayerColor::create({40, 52, 70, 255}), 0);
        // Top left, clear of the draw's base at the centre.
        title_ = kf::Label::create("", "Marker Felt", 20);
        title_->setHorizontalAlignment(kf::TextHAlignment::Left);
        title_->setAnchorPoint({0, 1});
        title_->setPosition(12, win.height - 12);
        addChild(title_, 1);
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
        if (headless_) scheduleOnce(&DialogsStage::autoAnswer, 1.5f);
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
        if (headless_) schedule(&DialogsStage::autoOpen, 0.1f);
    }

    // Headless: opens the chest at the centre once it is enabled, as a tap does.
    void autoOpen(float)
    {
        kf::Node* chests = dialog_ ? dialog_->drawMenu.get() : nullptr;
        if (!chests || chests->getChildren().empty()) {
            unschedule(&DialogsStage::autoOpen);
            return;
        }
        auto* chest = dynamic_cast<kf::MenuItem*>(chests->getChildren().front().get());
        if (chest && chest->isEnabled()) dialog_->toOpen(chest);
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
        title_->setString("coins " + std::to_string(data->coins) + "\ncrystals " + std::to_string(data->crystals) +
                          "\nitems in the bag " + std::to_string(items));
    }

    const bool headless_ = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    kf::WeakRef<DialogLayer> dialog_;
    kf::Ref<kf::Label> title_;
};

kf::Ref<kf::Scene> createDialogsScene()
{
    kf::Ref<kf::Scene> scene = kf::Scene::create();
    kf::Ref<DialogsStage> stage = DialogsStage::create();
    kf::Ref<DialogLayer> dialog = DialogLayer::create();
    if (!scene || !stage || !dialog) return nullptr;
    scene->addChild(stage, 0);
    scene->addChild(dialog, 1);
    stage->start(dialog.get());
    return scene;
}

const bool registered = [] {
    kf::SceneRegistry::getInstance()->add("dialogs", createDialogsScene);
    return true;
}();

}  // namespace
