// The first-battle lesson: one step, a spotlight on the Start menu's start
// button.
#include "game/tutorial/HelpGame.h"

#include "engine/actions/Actions.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Menu.h"
#include "game/app/Start.h"

using namespace kf;

namespace {
// The spotlight over the start button at (400, 84).
constexpr Vec2 kSpotAt{401, 86};
constexpr float kSpotScaleX = 2.0f, kSpotScaleY = 0.6f;
// Touches before this are not taken, so a tap already on its way when the
// lesson appears does not count.
constexpr float kClickDelay = 0.5f;
}  // namespace

Ref<HelpGame> HelpGame::create()
{
    Ref<HelpGame> layer = adoptRef(new HelpGame());
    if (!layer->init()) return nullptr;
    return layer;
}

bool HelpGame::init()
{
    if (!Layer::init()) return false;
    kit = HelpKit::install(*this);
    return true;
}

void HelpGame::upgradHelpCall1()
{
    kit.root->setVisible(true);
    kit.guide()->setVisible(false);
    kit.spotlight->setPosition(kSpotAt);
    kit.spotlight->setScale(kSpotScaleX, kSpotScaleY);
    kit.hand()->setPosition(kSpotAt);
    kit.ring()->setVisible(false);
    step = 1;
    runAction(Sequence::create(DelayTime::create(kClickDelay),
                               CallFunc::create(Callback<>(this, &HelpGame::allowClick))));
}

void HelpGame::allowClick()
{
    canClick = true;
}

bool HelpGame::onTouchBegan(Touch* touch)
{
    if (!canClick) return false;
    if (step == 1 && kit.inSpotlight(touch->getLocation())) {
        Ref<Start> owner(start.get());
        if (owner && owner->mainMenu) owner->mainMenu->setEnabled(true);
        canClick = false;
        kit.root->setVisible(false);
        if (owner) owner->helpCallBack();
    }
    return true;
}
