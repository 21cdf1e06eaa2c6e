// The development battlefield: `keepfire --scene sandbox --stage N` plays the
// battle of stage N with its spawn schedule; the mouse is the finger that
// fires the tower and the A key toggles automatic fire (on at the start, so a
// run shows the tower at work).
#include "desktop/dev/SandboxScene.h"

#include <SDL.h>

#include "desktop/dev/DevScenes.h"
#include "engine/scene/Layer.h"
#include "game/app/Start.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"

namespace dev {

namespace {

// Watches the keyboard for the A key and switches the battle's automatic
// fire on each press.
class SandboxKeys : public kf::Node {
public:
    static kf::Ref<SandboxKeys> create(GameMain* battle)
    {
        auto keys = kf::makeInit<SandboxKeys>();
        if (keys) keys->battle_ = battle;
        return keys;
    }
    void onEnter() override
    {
        Node::onEnter();
        scheduleUpdate();
    }
    void update(float) override
    {
        int count = 0;
        const Uint8* state = SDL_GetKeyboardState(&count);
        const bool down = state && SDL_SCANCODE_A < count && state[SDL_SCANCODE_A];
        if (down && !wasDown_ && battle_.get()) battle_->toAutoFire(nullptr);
        wasDown_ = down;
    }

private:
    kf::WeakRef<GameMain> battle_;
    bool wasDown_ = false;
};

}  // namespace

void prepareDevBattle()
{
    Start::loadGameData();
    Data* data = Data::getInstance();
    if (devOptions().stage > 0) data->stage = devOptions().stage;
    if (const int hero = devOptions().hero; hero >= 0) {
        // Equipped for this run, at level 1 at least so that it strikes as
        // a hero of the player's would.
        if (data->equipped.size() <= 4) data->equipped.resize(5, -1);
        data->equipped[4] = hero;
        if (data->heroLevels.size() <= size_t(hero)) data->heroLevels.resize(size_t(hero) + 1, 0);
        if (data->heroLevels[size_t(hero)] < 1) data->heroLevels[size_t(hero)] = 1;
    }
    data->updateAttributeLevel();
}

kf::Ref<kf::Scene> createSandboxScene()
{
    prepareDevBattle();
    Data::getInstance()->battleStorySeen = 1;

    auto scene = kf::Scene::create();
    auto battle = GameMain::create();
    if (!battle) return nullptr;
    scene->addChild(battle);
    scene->addChild(SandboxKeys::create(battle));
    battle->toAutoFire(nullptr);
    return scene;
}

}  // namespace dev
