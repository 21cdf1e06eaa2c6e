#pragma once
// A nine-slice picture: the corners keep their size, the edges stretch along
// one direction and the centre in both, so a small frame picture makes a box
// of any size (the preferred size). The cap insets give the centre slice in
// picture pixels; by default the picture is cut in thirds. A box smaller than
// its two corners shrinks the corners evenly.
#include <string>

#include "engine/render/SpriteFrame.h"
#include "engine/scene/Node.h"

namespace kf {

class Scale9Sprite : public Node {
public:
    static Ref<Scale9Sprite> create(const std::string& file);
    // `capInsets`: the centre slice in picture pixels (top-left origin).
    static Ref<Scale9Sprite> create(const std::string& file, const Rect& capInsets);
    static Ref<Scale9Sprite> createWithSpriteFrameName(const std::string& name);
    static Ref<Scale9Sprite> createWithSpriteFrame(Ref<SpriteFrame> frame);
    bool init() override;  // anchor (0.5, 0.5)

    void setSpriteFrame(Ref<SpriteFrame> frame);
    // The box's size (its content size).
    void setPreferredSize(Size s) { setContentSize(s); }
    Size getPreferredSize() const { return contentSize_; }
    void setCapInsets(const Rect& insets);
    Rect getCapInsets() const { return insets_; }
    Size getOriginalSize() const;

    void draw(RenderContext& ctx, const Transform& world) override;

private:
    Ref<SpriteFrame> frame_;
    Rect insets_;
    bool insetsSet_ = false;
};

}  // namespace kf
