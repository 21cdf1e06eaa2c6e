#pragma once
// A menu for buttons on content the player drags (the upgrade screen's
// pages): a touch that ends 10 points or more away from where it began, in
// either direction, is a drag and presses nothing. It takes touches at
// priority 1, after the layer that scrolls the content beneath it.
#include "engine/ui/Menu.h"

class MyMenu : public kf::Menu {
public:
    static constexpr int kTouchPriority = 1;
    static constexpr float kDragDistance = 10;

    static kf::Ref<MyMenu> create();
    bool init() override;

    bool onTouchBegan(kf::Touch* touch) override;
    void onTouchMoved(kf::Touch* touch) override;
    void onTouchEnded(kf::Touch* touch) override;

private:
    MyMenu() = default;
    float startX_ = 0;
    float startY_ = 0;
};
