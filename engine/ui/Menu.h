#pragma once
// A menu: a layer that hands touches to its items. It registers at the menu
// priority (-128) and swallows the touches it claims, so nothing below sees
// them. A touch is claimed when it begins on an enabled, visible item of an
// enabled, visible menu; that item shows its pressed picture while the
// finger is on it (moving off releases it, moving back presses it again)
// and is activated once when the finger is lifted over it.
//
// Like the menus the game was written for, a new menu sits at the centre of
// the window with its origin there (anchor (0, 0)); item positions are
// relative to that origin. Colour and opacity pass on to the items.
#include <initializer_list>

#include "engine/scene/Layer.h"
#include "engine/ui/MenuItem.h"

namespace kf {

class Menu : public Layer {
public:
    static Ref<Menu> create();
    static Ref<Menu> create(std::initializer_list<Ref<MenuItem>> items);
    static Ref<Menu> createWithItem(Ref<MenuItem> item);
    bool init() override;

    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    // The item being pressed, if any.
    MenuItem* getSelectedItem() const { return selected_.get(); }

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void onExit() override;

protected:
    // The enabled, visible item under the touch, topmost first.
    MenuItem* itemForTouch(Touch* touch) const;

    bool enabled_ = true;
    bool tracking_ = false;
    Ref<MenuItem> selected_;
};

}  // namespace kf
