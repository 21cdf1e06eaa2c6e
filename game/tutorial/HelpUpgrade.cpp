#include "game/tutorial/HelpUpgrade.h"

#include "engine/core/Log.h"

kf::Ref<HelpUpgrade> HelpUpgrade::create()
{
    return kf::makeInit<HelpUpgrade>();
}

bool HelpUpgrade::init()
{
    if (!Layer::init()) return false;
    setVisible(false);
    return true;
}

void HelpUpgrade::upgradHelpCall1()
{
    kf::log("upgrade tutorial not built yet: main course");
}

void HelpUpgrade::boxhelpCall(int slot, float, float)
{
    kf::log("upgrade tutorial not built yet: item lesson for slot %d", slot);
}

void HelpUpgrade::heroHelpCall()
{
    kf::log("upgrade tutorial not built yet: hero lesson");
}

void HelpUpgrade::heroLockCall(int hero)
{
    kf::log("upgrade tutorial not built yet: hero unlock lesson for hero %d", hero);
}
