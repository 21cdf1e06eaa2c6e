/*
 * Implements menu items: a base that keeps the enabled and pressed flags and runs a callback, and
 * a variant that shows one of up to three child pictures to match those flags. Changes of flag or
 * picture end in updateImagesVisibility, which picks the picture from the current state. The image
 * variant only builds sprites from names and hands them to the same initialiser.
 */
#include "engine/ui/MenuItem.h"

#include "engine/render/Sprite.h"

namespace kf {

Ref<MenuItem> MenuItem::create() { return makeInit<MenuItem>(); }

Ref<MenuItem> MenuItem::create(MenuCallback callback)
{
    Ref<MenuItem> m = create();
    if (m) m->setCallback(std::move(callback));
    return m;
}

bool MenuItem::init()
{
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void MenuItem::activate()
{
    // A disabled item ignores activation even when called directly, not through a touch.
    if (!enabled_) return;
    Ref<MenuItem> keep(this);  // the callback may remove the item
    callback_(this);
}

void MenuItem::selected() { selected_ = true; }
void MenuItem::unselected() { selected_ = false; }
void MenuItem::setEnabled(bool on) { enabled_ = on; }

Ref<MenuItemSprite> MenuItemSprite::create(Ref<Node> normal, Ref<Node> selected, MenuCallback callback)
{
    return create(std::move(normal), std::move(selected), nullptr, std::move(callback));
}

Ref<MenuItemSprite> MenuItemSprite::create(Ref<Node> normal, Ref<Node> selected, Ref<Node> disabled,
                                           MenuCallback callback)
{
    Ref<MenuItemSprite> m = adoptRef(new MenuItemSprite());
    if (!m->initWithNormalSprite(std::move(normal), std::move(selected), std::move(disabled), std::move(callback)))
        return nullptr;
    return m;
}

bool MenuItemSprite::initWithNormalSprite(Ref<Node> normal, Ref<Node> selected, Ref<Node> disabled,
                                          MenuCallback callback)
{
    if (!MenuItem::init()) return false;
    setCallback(std::move(callback));
    // Each setter refreshes the visibility, so once the last has run at most one picture is
    // showing.
    setNormalImage(std::move(normal));
    setSelectedImage(std::move(selected));
    setDisabledImage(std::move(disabled));
    return true;
}

// Setting the same node again returns early; otherwise it would be removed with cleanup, which
// stops its actions. The old picture is removed while the slot still holds it, and the new one is
// placed with its corner on the item's origin, inside the rectangle used for touches.
void MenuItemSprite::replaceImage(Ref<Node>& slot, Ref<Node> image)
{
    if (slot == image) return;
    if (slot) removeChild(slot.get(), true);
    slot = std::move(image);
    if (slot) {
        slot->setAnchorPoint({0, 0});
        slot->setPosition(0, 0);
        addChild(slot);
    }
    updateImagesVisibility();
}

void MenuItemSprite::setNormalImage(Ref<Node> image)
{
    replaceImage(normal_, std::move(image));
    // Only the normal picture sets the size. With a normal picture of 80x40 and a selected one of
    // 90x50, the touch area stays 80x40 while pressed. A null picture leaves the last size in
    // place.
    if (normal_) setContentSize(normal_->getContentSize());
}

void MenuItemSprite::setSelectedImage(Ref<Node> image) { replaceImage(selectedImage_, std::move(image)); }
void MenuItemSprite::setDisabledImage(Ref<Node> image) { replaceImage(disabled_, std::move(image)); }

void MenuItemSprite::selected()
{
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected()
{
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool on)
{
    MenuItem::setEnabled(on);
    updateImagesVisibility();
}

// Disabled is tested before pressed. An item disabled during a press, with no disabled picture,
// falls back to the normal one although selected_ is still true.
void MenuItemSprite::updateImagesVisibility()
{
    Node* shown = normal_.get();
    if (!enabled_ && disabled_) shown = disabled_.get();
    else if (enabled_ && selected_ && selectedImage_) shown = selectedImage_.get();
    for (Node* n : {normal_.get(), selectedImage_.get(), disabled_.get()})
        if (n) n->setVisible(n == shown);
}

Ref<MenuItemImage> MenuItemImage::create(const std::string& normal, const std::string& selected,
                                         MenuCallback callback)
{
    return create(normal, selected, std::string(), std::move(callback));
}

Ref<MenuItemImage> MenuItemImage::create(const std::string& normal, const std::string& selected,
                                         const std::string& disabled, MenuCallback callback)
{
    auto picture = [](const std::string& name) -> Ref<Node> {
        // An empty name means no picture for that state, so the slot stays null and the normal
        // picture stands in.
        if (name.empty()) return nullptr;
        return Sprite::create(name);
    };
    Ref<MenuItemImage> m = adoptRef(new MenuItemImage());
    if (!m->initWithNormalSprite(picture(normal), picture(selected), picture(disabled), std::move(callback)))
        return nullptr;
    return m;
}

}  // namespace kf
