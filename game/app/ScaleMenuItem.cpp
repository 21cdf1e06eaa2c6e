#include "game/app/ScaleMenuItem.h"

namespace {

// A new sprite showing the same picture as `normal` (same texture and
// rectangle), or null when `normal` is no sprite.
kf::Ref<kf::Node> copyPicture(kf::Node* normal)
{
    auto* sprite = dynamic_cast<kf::Sprite*>(normal);
    if (!sprite) return nullptr;
    kf::Ref<kf::Sprite> copy;
    if (kf::SpriteFrame* frame = sprite->displayFrame()) {
        copy = kf::Sprite::createWithSpriteFrame(kf::Ref<kf::SpriteFrame>(frame));
    } else {
        copy = kf::Sprite::createWithTexture(kf::Ref<kf::Texture>(sprite->getTexture()));
        if (copy && sprite->getTexture()) copy->setTextureRect(sprite->getTextureRect(), false, sprite->getContentSize());
    }
    return copy;
}

}  // namespace

kf::Ref<ScaleMenuItem> ScaleMenuItem::create(kf::Ref<kf::Node> normal, kf::MenuCallback callback)
{
    kf::Ref<ScaleMenuItem> item = kf::adoptRef(new ScaleMenuItem());
    if (!item->initWithMenu(std::move(normal), std::move(callback))) return nullptr;
    return item;
}

bool ScaleMenuItem::initWithMenu(kf::Ref<kf::Node> normal, kf::MenuCallback callback)
{
    if (!normal) return false;
    kf::Ref<kf::Node> selected = copyPicture(normal.get());
    if (selected) selected->setScale(1.1f);
    if (!MenuItem::init()) return false;
    setCallback(std::move(callback));
    setNormalImage(normal);
    setSelectedImage(selected);
    setContentSize(normal->getContentSize());
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void ScaleMenuItem::place(kf::Ref<kf::Node>& slot, kf::Ref<kf::Node> image, int tag)
{
    // Setting the normal picture in any role again changes nothing.
    if (image && image.get() == normal_.get()) return;
    if (slot) removeChild(slot.get(), true);
    slot = std::move(image);
    if (slot) {
        // Centred on the normal picture (the normal picture on its own
        // centre), so a scaled picture grows around the button's centre.
        kf::Node* base = normal_ ? normal_.get() : slot.get();
        kf::Size s = base->getContentSize();
        slot->setAnchorPoint({0.5f, 0.5f});
        slot->setPosition(s.width / 2, s.height / 2);
        addChild(slot, 0, tag);
    }
    updateImagesVisibility();
}

void ScaleMenuItem::setNormalImage(kf::Ref<kf::Node> image)
{
    if (image && image.get() == normal_.get()) return;
    if (normal_) removeChild(normal_.get(), true);
    normal_ = nullptr;
    place(normal_, std::move(image), kNormalTag);
    if (normal_) setContentSize(normal_->getContentSize());
}

void ScaleMenuItem::setSelectedImage(kf::Ref<kf::Node> image) { place(selectedImage_, std::move(image), kSelectedTag); }

void ScaleMenuItem::setDisabledImage(kf::Ref<kf::Node> image) { place(disabled_, std::move(image), kDisabledTag); }
