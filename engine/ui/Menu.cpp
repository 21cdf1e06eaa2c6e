/*
 * Turns touches into presses of the child items. tracking_ says that a touch is claimed, and
 * selected_ holds the item now under it, which may be none. onTouchBegan sets both, onTouchMoved
 * swaps the item, and onTouchEnded and onTouchCancelled clear both.
 */
#include "engine/ui/Menu.h"

#include "engine/scene/Director.h"

namespace kf {

Ref<Menu> Menu::create() { return makeInit<Menu>(); }

Ref<Menu> Menu::create(std::initializer_list<Ref<MenuItem>> items)
{
    Ref<Menu> m = create();
    if (m)
        for (auto& i : items)
            if (i) m->addChild(i);
    return m;
}

Ref<Menu> Menu::createWithItem(Ref<MenuItem> item) { return create({std::move(item)}); }

bool Menu::init()
{
    if (!Layer::init()) return false;
    Size win = Director::getInstance()->getWinSize();
    setPosition(win.width / 2, win.height / 2);
    setTouchPriority(kMenuHandlerPriority);
    setSwallowsTouches(true);
    setTouchEnabled(true);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

MenuItem* Menu::itemForTouch(Touch* touch) const
{
    const Vec2 p = touch->getLocation();
    // Walks from the back of the list, so where items overlap the later child wins.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(it->get());
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        Vec2 local = item->convertToNodeSpace(p);
        Size s = item->getContentSize();
        if (Rect(0, 0, s.width, s.height).containsPoint(local)) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch)
{
    // A second finger is refused while one touch is tracked.
    if (tracking_ || !enabled_ || !visible_) return false;
    // visible_ covers only this node; a hidden ancestor hides the menu too.
    for (Node* n = parent_; n; n = n->getParent())
        if (!n->isVisible()) return false;
    MenuItem* item = itemForTouch(touch);
    if (!item) return false;
    tracking_ = true;
    selected_ = item;
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch)
{
    if (!tracking_) return;
    MenuItem* item = itemForTouch(touch);
    // Also covers a finger that stays off the items, where both sides are null.
    if (item == selected_.get()) return;
    if (selected_) selected_->unselected();
    selected_ = item;
    if (selected_) selected_->selected();
}

void Menu::onTouchEnded(Touch* touch)
{
    if (!tracking_) return;
    // State is cleared before activate, so a callback that makes the menu exit finds no press left
    // to cancel.
    tracking_ = false;
    Ref<MenuItem> item = std::move(selected_);
    selected_ = nullptr;
    if (!item) return;
    item->unselected();
    // Only the item the finger is lifted over (the release may come without
    // a move to where it happens).
    if (touch && itemForTouch(touch) != item.get()) return;
    item->activate();
}

void Menu::onTouchCancelled(Touch*)
{
    if (!tracking_) return;
    tracking_ = false;
    if (selected_) selected_->unselected();
    selected_ = nullptr;
}

void Menu::onExit()
{
    // Releases a held item, so it is not still pressed when the menu enters again.
    onTouchCancelled(nullptr);
    Layer::onExit();
}

}  // namespace kf
