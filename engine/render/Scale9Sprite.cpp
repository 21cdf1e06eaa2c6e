/*
 * Draws a frame as up to nine quads. The cut lines are worked out twice, in picture pixels for the
 * texture coordinates and in the node's box for the positions, and slice (i, j) takes its edges
 * from both sets. Every factory ends in createWithSpriteFrame, which makes the node and then gives
 * it its frame. Nothing is kept between draws, so a new size, frame or inset shows at the next
 * one.
 */
#include "engine/render/Scale9Sprite.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/render/RenderContext.h"

namespace kf {

Ref<Scale9Sprite> Scale9Sprite::create(const std::string& file)
{
    Ref<Texture> t = TextureCache::getInstance()->addImage(file);
    return createWithSpriteFrame(SpriteFrame::create(t, Rect(0, 0, float(t->getPixelsWide()), float(t->getPixelsHigh()))));
}

Ref<Scale9Sprite> Scale9Sprite::create(const std::string& file, const Rect& capInsets)
{
    Ref<Scale9Sprite> s = create(file);
    if (s) s->setCapInsets(capInsets);
    return s;
}

Ref<Scale9Sprite> Scale9Sprite::createWithSpriteFrameName(const std::string& name)
{
    // A name that is not in the cache is logged and then tried as a picture file.
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrame(name)) return createWithSpriteFrame(f);
    kf::log("sprite frame not found: \"%s\"", name.c_str());
    return create(name);
}

Ref<Scale9Sprite> Scale9Sprite::createWithSpriteFrame(Ref<SpriteFrame> frame)
{
    Ref<Scale9Sprite> s = makeInit<Scale9Sprite>();
    if (s) s->setSpriteFrame(std::move(frame));
    return s;
}

bool Scale9Sprite::init()
{
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

void Scale9Sprite::setSpriteFrame(Ref<SpriteFrame> frame)
{
    frame_ = std::move(frame);
    // The box goes back to the frame's own size, so a preferred size has to be set again after
    // changing frames.
    setContentSize(getOriginalSize());
}

Size Scale9Sprite::getOriginalSize() const { return frame_ ? frame_->getRect().size : Size(); }

void Scale9Sprite::setCapInsets(const Rect& insets)
{
    insets_ = insets;
    // An all-zero rectangle brings back the cut in thirds.
    insetsSet_ = insets.size.width > 0 || insets.size.height > 0 || insets.origin.x > 0 || insets.origin.y > 0;
}

void Scale9Sprite::draw(RenderContext& ctx, const Transform& world)
{
    if (!frame_ || !frame_->getTexture()) return;
    const Rect r = frame_->getRect();
    const float pw = r.size.width, ph = r.size.height;
    if (pw <= 0 || ph <= 0 || contentSize_.width <= 0 || contentSize_.height <= 0) return;
    Rect in = insetsSet_ ? insets_ : Rect(pw / 3, ph / 3, pw / 3, ph / 3);
    // Slice edges in picture pixels, x left to right and y top to bottom.
    float sx[4] = {0, std::clamp(in.minX(), 0.f, pw), std::clamp(in.maxX(), 0.f, pw), pw};
    float sy[4] = {0, std::clamp(in.minY(), 0.f, ph), std::clamp(in.maxY(), 0.f, ph), ph};
    // A right cut left of the left one moves onto it, leaving the centre empty instead of
    // reversed.
    sx[2] = std::max(sx[2], sx[1]);
    sy[2] = std::max(sy[2], sy[1]);
    // The same edges in the box (node space, y up): corners keep their size
    // unless the box is too small for them.
    const float W = contentSize_.width, H = contentSize_.height;
    float left = sx[1], right = pw - sx[2], top = sy[1], bottom = ph - sy[2];
    // With corners 20 wide on both sides and a box 30 wide, kx is 0.75: each corner gets 15 and
    // the middle nothing. Height is scaled separately.
    float kx = (left + right > W && left + right > 0) ? W / (left + right) : 1;
    float ky = (top + bottom > H && top + bottom > 0) ? H / (top + bottom) : 1;
    float dx[4] = {0, left * kx, W - right * kx, W};
    float dy[4] = {H, H - top * ky, bottom * ky, 0};

    Texture* tex = frame_->getTexture();
    const float tw = float(tex->getPixelsWide()), th = float(tex->getPixelsHigh());
    SDL_Color c{displayedColor_.r, displayedColor_.g, displayedColor_.b, displayedOpacity_};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // Only the box side is tested; a slice with no picture width still draws, stretched
            // from one texture position.
            if (dx[i + 1] - dx[i] <= 0 || dy[j] - dy[j + 1] <= 0) continue;
            float u0 = (r.origin.x + sx[i]) / tw, u1 = (r.origin.x + sx[i + 1]) / tw;
            float v0 = (r.origin.y + sy[j]) / th, v1 = (r.origin.y + sy[j + 1]) / th;
            Vec2 pos[4] = {world.apply({dx[i], dy[j + 1]}), world.apply({dx[i + 1], dy[j + 1]}),
                           world.apply({dx[i], dy[j]}), world.apply({dx[i + 1], dy[j]})};
            // Same corner order as pos: bottom left, bottom right, top left, top right. The bottom
            // takes v1 because picture rows run downwards.
            Vec2 uv[4] = {{u0, v1}, {u1, v1}, {u0, v0}, {u1, v0}};
            ctx.drawQuad(tex, pos, uv, c);
        }
}

}  // namespace kf
