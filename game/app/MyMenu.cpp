/*
 * Tells taps from drags by comparing where a touch ends with the start stored at its press, then
 * passes it to Menu as an end or a cancel.
 */
#include "game/app/MyMenu.h"

#include <cmath>

kf::Ref<MyMenu> MyMenu::create()
{
    kf::Ref<MyMenu> menu = kf::adoptRef(new MyMenu());
    if (!menu->init()) return nullptr;
    return menu;
}

bool MyMenu::init()
{
    if (!Menu::init()) return false;
    setTouchPriority(kTouchPriority);
    setSwallowsTouches(true);
    return true;
}

bool MyMenu::onTouchBegan(kf::Touch* touch)
{
    startX_ = touch->getLocation().x;
    startY_ = touch->getLocation().y;
    return Menu::onTouchBegan(touch);
}

void MyMenu::onTouchMoved(kf::Touch* touch) { Menu::onTouchMoved(touch); }

void MyMenu::onTouchEnded(kf::Touch* touch)
{
    kf::Vec2 end = touch->getLocation();
    // Each axis is tested alone: 9 by 9 still presses, 10 along one does not.
    if (std::fabs(end.x - startX_) < kDragDistance && std::fabs(end.y - startY_) < kDragDistance) {
        Menu::onTouchEnded(touch);
        return;
    }
    // A drag: no action. The pressed button goes back to its normal picture.
    Menu::onTouchCancelled(touch);
}
