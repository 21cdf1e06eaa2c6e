// Development scene `--scene start`: the Start menu without the splash. With
// --stage N (2 or more) it plays for a returning player of stage N who has
// seen the cartoon (set in the game state, not saved by the scene itself; a
// roulette spin that saves keeps it), so the roulette opens by itself unless
// the save signed in today.
// (The real game playing itself, `--scene game --autoplay`, is in
// GameAutoplay.cpp.)
#include "desktop/dev/DevScenes.h"
#include "game/app/Start.h"
#include "game/state/Data.h"

namespace dev {

kf::Ref<kf::Scene> createStartScene()
{
    Start::loadGameData();
    Data* data = Data::getInstance();
    if (devOptions().stage > 0) data->stage = devOptions().stage;
    if (data->stage >= 2) data->cartoonSeen = 1;
    return Start::scene();
}

}  // namespace dev
