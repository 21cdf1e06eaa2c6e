// The splash layer. Both ways out go through SceneFlow; the first one wins,
// because the splash scene leaving the stage stops the logo's pending delay.
#include "game/app/Logo.h"

#include "engine/actions/Actions.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Director.h"
#include "engine/ui/Menu.h"
#include "game/app/SceneFlow.h"

using namespace kf;

namespace {
constexpr float kSplashSeconds = 3.0f;
}

Ref<Scene> Logo::scene()
{
    Ref<Scene> s = Scene::create();
    if (Ref<Logo> layer = Logo::create()) s->addChild(layer);
    return s;
}

Ref<Logo> Logo::create()
{
    Ref<Logo> layer = adoptRef(new Logo());
    if (!layer->init()) return nullptr;
    return layer;
}

bool Logo::init()
{
    if (!Layer::init()) return false;
    visibleSize = Director::getInstance()->getVisibleSize();
    const Vec2 centre(visibleSize.width / 2, visibleSize.height / 2);

    addChild(LayerColor::create(Color4B{255, 255, 255, 255}));

    // A missing picture shows the placeholder; the splash moves on either way.
    Ref<Sprite> logo = Sprite::create("splashLogo.png");
    Node* timed = this;
    if (logo) {
        logo->setPosition(centre);
        timed = logo.get();
        addChild(logo, 1);
    }
    timed->runAction(Sequence::create(DelayTime::create(kSplashSeconds),
                                      CallFunc::create(Callback<>(this, &Logo::autoGo))));

    Ref<MenuItem> tapAnywhere = MenuItem::create(MenuCallback(this, &Logo::go));
    tapAnywhere->setContentSize(visibleSize);
    tapAnywhere->setPosition(centre);
    Ref<Menu> menu = Menu::createWithItem(tapAnywhere);
    menu->setPosition(0, 0);
    addChild(menu, 0);
    return true;
}

void Logo::autoGo()
{
    SceneFlow::toStartMenu();
}

void Logo::go(Object*)
{
    SceneFlow::toStartMenu();
}
