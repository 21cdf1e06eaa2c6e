// The shop of the upgrade screen. Not built yet: opening it logs one line and
// changes nothing.
#include "engine/core/Log.h"
#include "game/dialogs/DialogLayer.h"

void DialogLayer::gotoShop(kf::Node*)
{
    kf::log("no shop yet: staying here");
}
