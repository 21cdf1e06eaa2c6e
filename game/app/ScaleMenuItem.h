#pragma once
// The game's standard button: a picture that grows to 110 % around its centre
// while it is pressed. The pressed picture is a copy of the normal one at
// scale 1.1; every picture is centred on the normal picture (tags 1 normal,
// 2 selected, 3 disabled, z-order 0).
#include "engine/render/Sprite.h"
#include "engine/ui/MenuItem.h"

class ScaleMenuItem : public kf::MenuItemSprite {
public:
    static constexpr int kNormalTag = 1;
    static constexpr int kSelectedTag = 2;
    static constexpr int kDisabledTag = 3;

    // Null when initialisation fails (no normal picture).
    static kf::Ref<ScaleMenuItem> create(kf::Ref<kf::Node> normal, kf::MenuCallback callback);
    template <class T, class M>
    static kf::Ref<ScaleMenuItem> create(kf::Ref<kf::Node> normal, T* target, void (M::*fn)(kf::Object*))
    {
        return create(std::move(normal), kf::MenuCallback(target, fn));
    }

    bool initWithMenu(kf::Ref<kf::Node> normal, kf::MenuCallback callback);

    void setNormalImage(kf::Ref<kf::Node> image) override;
    void setSelectedImage(kf::Ref<kf::Node> image) override;
    void setDisabledImage(kf::Ref<kf::Node> image) override;

private:
    ScaleMenuItem() = default;
    void place(kf::Ref<kf::Node>& slot, kf::Ref<kf::Node> image, int tag);
};
