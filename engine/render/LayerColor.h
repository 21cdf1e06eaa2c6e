#pragma once
// A layer filled with one colour: the whole design area by default, or a
// given size. The colour's alpha is the layer's opacity.
#include "engine/scene/Layer.h"

namespace kf {

class LayerColor : public Layer {
public:
    static Ref<LayerColor> create();
    static Ref<LayerColor> create(Color4B color);
    static Ref<LayerColor> create(Color4B color, float width, float height);
    bool init() override;
    bool initWithColor(Color4B color, float width, float height);

    void draw(RenderContext& ctx, const Transform& world) override;
};

}  // namespace kf
