#pragma once
// Menu items: nodes a Menu hands touches to. An item is pressed (selected)
// while the finger is on it and activated when the finger is lifted over it;
// activation calls the item's callback with the item as the sender. A
// disabled item takes no touches.
//
// MenuItemSprite shows a normal, a selected (pressed) and a disabled picture
// node; its content size is the normal picture's. The picture setters are
// virtual so derived buttons can adjust what they are given. Colour and
// opacity of an item pass on to its pictures.
#include <string>

#include "engine/core/Callback.h"
#include "engine/scene/Node.h"

namespace kf {

using MenuCallback = Callback<Object*>;

class MenuItem : public Node {
public:
    // An item without pictures: give it a content size (a tap catcher).
    static Ref<MenuItem> create();
    static Ref<MenuItem> create(MenuCallback callback);
    bool init() override;  // anchor (0.5, 0.5), colour and opacity cascade

    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    bool isSelected() const { return selected_; }
    void setCallback(MenuCallback cb) { callback_ = std::move(cb); }
    // The item's rectangle in its parent's space.
    Rect rect() const { return getBoundingBox(); }

protected:
    MenuCallback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

class MenuItemSprite : public MenuItem {
public:
    static Ref<MenuItemSprite> create(Ref<Node> normal, Ref<Node> selected, MenuCallback callback = {});
    static Ref<MenuItemSprite> create(Ref<Node> normal, Ref<Node> selected, Ref<Node> disabled,
                                      MenuCallback callback = {});
    bool initWithNormalSprite(Ref<Node> normal, Ref<Node> selected, Ref<Node> disabled, MenuCallback callback);

    // Each replaces the picture (null removes it); the normal picture sets
    // the content size.
    virtual void setNormalImage(Ref<Node> image);
    virtual void setSelectedImage(Ref<Node> image);
    virtual void setDisabledImage(Ref<Node> image);
    Node* getNormalImage() const { return normal_.get(); }
    Node* getSelectedImage() const { return selectedImage_.get(); }
    Node* getDisabledImage() const { return disabled_.get(); }

    void selected() override;
    void unselected() override;
    void setEnabled(bool on) override;

protected:
    void replaceImage(Ref<Node>& slot, Ref<Node> image);
    void updateImagesVisibility();

    Ref<Node> normal_, selectedImage_, disabled_;
};

class MenuItemImage : public MenuItemSprite {
public:
    // Pictures by file name; an empty name leaves that picture out.
    static Ref<MenuItemImage> create(const std::string& normal, const std::string& selected,
                                     MenuCallback callback = {});
    static Ref<MenuItemImage> create(const std::string& normal, const std::string& selected,
                                     const std::string& disabled, MenuCallback callback = {});
};

}  // namespace kf
