// The ranking and the About box of the Start menu. Not built yet: opening
// either logs one line and changes nothing.
#include "engine/core/Log.h"
#include "game/dialogs/DialogLayer.h"

void DialogLayer::doDialogRanking(kf::Object*, MenuHandler)
{
    kf::log("no ranking yet: staying here");
}

void DialogLayer::doDialogAbout(kf::Object*, MenuHandler)
{
    kf::log("no about box yet: staying here");
}
