#include "game/tutorial/HelpLayer.h"

kf::Ref<HelpLayer> HelpLayer::create()
{
    return kf::makeInit<HelpLayer>();
}

bool HelpLayer::init()
{
    if (!Layer::init()) return false;
    setVisible(false);
    return true;
}

void HelpLayer::clickThescreeen(int)
{
}
void HelpLayer::help2helpclick()
{
}
void HelpLayer::help2help(int)
{
}
void HelpLayer::help3help()
{
}
void HelpLayer::help4help()
{
}
void HelpLayer::qteOverCall()
{
}
void HelpLayer::qte3OverCall()
{
}
void HelpLayer::enggamehelp()
{
}
