#pragma once
// A picture node: a texture rectangle or a sprite frame. Its content size is
// the picture's size (the untrimmed source size for atlas frames). Flipping
// mirrors the picture inside its content rectangle; children are not mirrored.
// Colour tints and opacity fades the picture.
#include <string>

#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace kf {

class Sprite : public Node {
public:
    // An empty sprite: no picture, content size 0 until one is set.
    static Ref<Sprite> create();
    // The picture file (the placeholder when missing).
    static Ref<Sprite> create(const std::string& file);
    static Ref<Sprite> create(const std::string& file, const Rect& rect);
    static Ref<Sprite> createWithTexture(Ref<Texture> texture);
    // The named frame of the frame cache (or a standalone picture of that
    // name); missing frames are logged and show the placeholder.
    static Ref<Sprite> createWithSpriteFrameName(const std::string& name);
    static Ref<Sprite> createWithSpriteFrame(Ref<SpriteFrame> frame);

    bool init() override;  // anchor (0.5, 0.5)

    // Shows the whole texture; the content size becomes its size.
    void setTexture(Ref<Texture> texture);
    // Shows the picture file (through the texture cache).
    void setTexture(const std::string& file);
    Texture* getTexture() const { return texture_.get(); }
    // Shows a rectangle of the current texture (texture pixels, top-left
    // origin); the content size becomes `untrimmedSize` (rect's size when 0).
    void setTextureRect(const Rect& rect, bool rotated = false, Size untrimmedSize = {});
    const Rect& getTextureRect() const { return rect_; }

    void setDisplayFrame(Ref<SpriteFrame> frame);
    void setSpriteFrame(Ref<SpriteFrame> frame) { setDisplayFrame(std::move(frame)); }
    // Looks the frame up in the frame cache; logs and keeps the picture when
    // it is missing.
    void setDisplayFrameWithName(const std::string& name);
    // The frame last set (null for a plain texture).
    SpriteFrame* displayFrame() const { return frame_.get(); }
    // True when the sprite shows that frame's texture rectangle.
    bool isFrameDisplayed(const SpriteFrame* frame) const;

    // Frame animations hand over SpriteFrame objects.
    void setAnimationFrame(Object* frame) override;
    Object* getAnimationFrame() const override { return frame_.get(); }

    void draw(RenderContext& ctx, const Transform& world) override;

    // The four corners of the picture in node space (bottom left, bottom
    // right, top left, top right, after flipping) and their texture
    // coordinates. False when there is nothing to draw.
    bool quad(Vec2 pos[4], Vec2 uv[4]) const;

protected:
    Ref<Texture> texture_;
    Ref<SpriteFrame> frame_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 frameOffset_;  // offset of the trimmed picture from the source centre
    float texelsPerPoint_ = 1;  // pictures drawn at a higher resolution (labels)
};

// A node whose children share one texture (a sprite sheet). Children are
// drawn like any others; the texture is kept for them.
class SpriteBatchNode : public Node {
public:
    static constexpr unsigned kDefaultCapacity = 29;
    static Ref<SpriteBatchNode> create(const std::string& file, unsigned capacity = kDefaultCapacity);
    static Ref<SpriteBatchNode> createWithTexture(Ref<Texture> texture, unsigned capacity = kDefaultCapacity);
    Texture* getTexture() const { return texture_.get(); }
    unsigned getCapacity() const { return capacity_; }

private:
    Ref<Texture> texture_;
    unsigned capacity_ = kDefaultCapacity;
};

}  // namespace kf
