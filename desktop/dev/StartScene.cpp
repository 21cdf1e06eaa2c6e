// Development scene `--scene start`: the Start menu without the splash. With
// --stage N (2 or more) it plays for a returning player of stage N who has
// seen the cartoon (set in the game state, not saved by the scene itself; a
// roulette spin that saves keeps it), so the roulette opens by itself unless
// the save signed in today.
//
// And the autoplay of the real start (`--scene game --autoplay`): a driver
// that taps as a new player would, so that a headless run goes from the
// splash through the cartoon, the title and the first-battle lesson into the
// first battle and past its story.
#include "desktop/dev/DevScenes.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"
#include "engine/ui/Menu.h"
#include "game/app/Start.h"
#include "game/dialogs/DialogLayer.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpGame.h"

namespace dev {

kf::Ref<kf::Scene> createStartScene()
{
    Start::loadGameData();
    Data* data = Data::getInstance();
    if (devOptions().stage > 0) data->stage = devOptions().stage;
    if (data->stage >= 2) data->cartoonSeen = 1;
    return Start::scene();
}

namespace {

// Taps where a player would, once what it waits for has been on screen for
// a moment (so each step stays long enough to be seen and screenshotted).
class StartAutoplay : public kf::Node {
public:
    static kf::Ref<StartAutoplay> create() { return kf::makeInit<StartAutoplay>(); }

    void update(float dt) override
    {
        kf::Scene* scene = kf::Director::getInstance()->getRunningScene();
        Start* start = scene ? childOf<Start>(scene) : nullptr;
        DialogLayer* dialogs = scene ? childOf<DialogLayer>(scene) : nullptr;
        kf::Node* target = nullptr;
        kf::Vec2 at{400, 240};
        float pause = 1.0f;
        if (start && start->cartoonMenu && start->cartoonMenu->isEnabled()) {
            target = start->cartoonMenu.get();
        } else if (start && start->helpGame && start->helpGame->canClick) {
            target = start->helpGame.get();
            at = {400, 84};
        } else if (!start && dialogs && dialogs->cartoonPanel) {
            target = dialogs->cartoonPanel.get();  // the battle's story: a tap a second
        }
        if (target != waitingOn_) {
            waitingOn_ = target;
            waited_ = 0;
        }
        if (!target) return;
        waited_ += dt;
        if (waited_ < pause) return;
        waited_ = 0;
        kf::TouchDispatcher* touch = kf::Director::getInstance()->getTouchDispatcher();
        touch->touchBegan(0, at);
        touch->touchEnded(0, at);
    }

private:
    template <class T>
    static T* childOf(kf::Node* scene)
    {
        for (auto& c : scene->getChildren())
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }

    kf::Node* waitingOn_ = nullptr;  // compared only, never followed
    float waited_ = 0;
};

}  // namespace

kf::Ref<kf::Node> autoplayGameStart()
{
    kf::Ref<StartAutoplay> driver = StartAutoplay::create();
    kf::Director::getInstance()->getScheduler()->scheduleUpdate(driver.get(), false);
    return driver;
}

}  // namespace dev
