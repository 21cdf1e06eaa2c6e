/*
 * Builds picture nodes and turns their texture rectangle into four corners for the renderer.
 * Whichever way a picture is chosen, the choice ends in setTextureRect, which stores the region
 * and sets the content size. draw asks quad for corners in node space, moves them by the world
 * transform and hands them over as a quad, or as a triangle fan when the region lies turned in its
 * atlas. The texture, region, turn and trim offset describe one picture together, so they have to
 * change together.
 */
#include "engine/render/Sprite.h"

#include "engine/core/Log.h"
#include "engine/render/RenderContext.h"

namespace kf {

Ref<Sprite> Sprite::create() { return makeInit<Sprite>(); }

Ref<Sprite> Sprite::create(const std::string& file)
{
    Ref<Sprite> s = create();
    if (s) s->setTexture(file);
    return s;
}

Ref<Sprite> Sprite::create(const std::string& file, const Rect& rect)
{
    Ref<Sprite> s = create(file);
    if (s) s->setTextureRect(rect);
    return s;
}

Ref<Sprite> Sprite::createWithTexture(Ref<Texture> texture)
{
    Ref<Sprite> s = create();
    if (s) s->setTexture(std::move(texture));
    return s;
}

Ref<Sprite> Sprite::createWithSpriteFrameName(const std::string& name)
{
    Ref<Sprite> s = create();
    if (!s) return s;
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrame(name)) {
        s->setDisplayFrame(f);
    } else {
        kf::log("sprite frame not found: \"%s\"", name.c_str());
        s->setTexture(TextureCache::getInstance()->addImage(name));
    }
    return s;
}

Ref<Sprite> Sprite::createWithSpriteFrame(Ref<SpriteFrame> frame)
{
    Ref<Sprite> s = create();
    if (s) s->setDisplayFrame(std::move(frame));
    return s;
}

bool Sprite::init()
{
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

// Drops the previous frame's state as well as its texture. setTextureRect resets the turn but not
// frameOffset_, so an offset left from a trimmed frame would shift the new picture. A null texture
// leaves an empty region, which quad refuses.
void Sprite::setTexture(Ref<Texture> texture)
{
    texture_ = std::move(texture);
    frame_ = nullptr;
    frameOffset_ = {};
    rotated_ = false;
    if (texture_)
        setTextureRect(Rect(0, 0, float(texture_->getPixelsWide()), float(texture_->getPixelsHigh())));
    else
        setTextureRect(Rect());
}

void Sprite::setTexture(const std::string& file) { setTexture(TextureCache::getInstance()->addImage(file)); }

// Leaves texture_, frame_ and frameOffset_ alone, so a caller changing the whole picture sets
// those itself. The region's own size stands in only when both untrimmed sides are zero or less.
void Sprite::setTextureRect(const Rect& rect, bool rotated, Size untrimmedSize)
{
    texelsPerPoint_ = 1;
    rect_ = rect;
    rotated_ = rotated;
    if (untrimmedSize.width <= 0 && untrimmedSize.height <= 0) untrimmedSize = rect.size;
    setContentSize(untrimmedSize);
}

// A null frame keeps the current picture. The frame is moved into frame_ last because the lines
// before still read from it.
void Sprite::setDisplayFrame(Ref<SpriteFrame> frame)
{
    if (!frame) return;
    texture_ = frame->getTexture();
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
    frameOffset_ = frame->getOffset();
    frame_ = std::move(frame);
}

void Sprite::setDisplayFrameWithName(const std::string& name)
{
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrame(name))
        setDisplayFrame(f);
    else
        kf::log("sprite frame not found: \"%s\"", name.c_str());
}

// Compares texture and region, not the frame's identity, so two frame objects over the same region
// both count as displayed.
bool Sprite::isFrameDisplayed(const SpriteFrame* frame) const
{
    return frame && frame->getTexture() == texture_.get() && frame->getRect() == rect_;
}

void Sprite::setAnimationFrame(Object* frame)
{
    if (auto* f = dynamic_cast<SpriteFrame*>(frame)) setDisplayFrame(f);
}

bool Sprite::quad(Vec2 pos[4], Vec2 uv[4]) const
{
    if (!texture_ || rect_.size.width <= 0 || rect_.size.height <= 0) return false;
    const Size cs = contentSize_;
    float w = rect_.size.width / texelsPerPoint_, h = rect_.size.height / texelsPerPoint_;
    // The trimmed picture is centred in the content size, then shifted by the offset. With content
    // 100 x 80, region 60 x 40 and offset (5, -10), x runs from 25 to 85 and y from 10 to 50.
    float x0 = frameOffset_.x + (cs.width - w) / 2;
    float y0 = frameOffset_.y + (cs.height - h) / 2;
    float x1 = x0 + w, y1 = y0 + h;
    // Mirrors about the middle of the content size, so the trim offset is mirrored too: 25 to 85
    // in a width of 100 becomes 75 to 15. x0 now exceeds x1, and that reversal turns the picture
    // while the texture coordinates stay the same.
    if (flipX_) {
        x0 = cs.width - x0;
        x1 = cs.width - x1;
    }
    if (flipY_) {
        y0 = cs.height - y0;
        y1 = cs.height - y1;
    }
    pos[0] = {x0, y0};
    pos[1] = {x1, y0};
    pos[2] = {x0, y1};
    pos[3] = {x1, y1};

    float tw = float(texture_->getPixelsWide()), th = float(texture_->getPixelsHigh());
    // Texture rows count downwards while node y goes up, so the bottom corners take the larger v.
    // For a turned frame the sides swap: a 60 x 40 picture covers 40 texels across and 60 down.
    float left = rect_.origin.x / tw, top = rect_.origin.y / th;
    if (rotated_) {
        // Packers store such frames turned a quarter clockwise: the picture's
        // left edge runs along the region's top.
        float right = (rect_.origin.x + rect_.size.height) / tw, bottom = (rect_.origin.y + rect_.size.width) / th;
        uv[0] = {left, top};
        uv[1] = {left, bottom};
        uv[2] = {right, top};
        uv[3] = {right, bottom};
    } else {
        float right = (rect_.origin.x + rect_.size.width) / tw, bottom = (rect_.origin.y + rect_.size.height) / th;
        uv[0] = {left, bottom};
        uv[1] = {right, bottom};
        uv[2] = {left, top};
        uv[3] = {right, top};
    }
    return true;
}

void Sprite::draw(RenderContext& ctx, const Transform& world)
{
    Vec2 pos[4], uv[4];
    if (!quad(pos, uv)) return;
    for (auto& p : pos) p = world.apply(p);
    SDL_Color c{displayedColor_.r, displayedColor_.g, displayedColor_.b, displayedOpacity_};
    if (!rotated_) {
        ctx.drawQuad(texture_.get(), pos, uv, c);
        return;
    }
    // SDL's software renderer draws two triangles that form a rectangle as
    // a plain copy, which cannot turn the picture; a fan round the centre
    // keeps the quarter turn.
    Vec2 mid = (pos[0] + pos[3]) / 2, midUv = (uv[0] + uv[3]) / 2;
    // Vertex 0 is the centre and 1 to 4 are the corners in quad's order. The fan visits them as 1,
    // 2, 4, 3, going round the outline rather than across a diagonal.
    SDL_Vertex v[5] = {{{mid.x, mid.y}, c, {midUv.x, midUv.y}}};
    for (int i = 0; i < 4; ++i) v[i + 1] = {{pos[i].x, pos[i].y}, c, {uv[i].x, uv[i].y}};
    static const int kFan[12] = {0, 1, 2, 0, 2, 4, 0, 4, 3, 0, 3, 1};
    ctx.drawTriangles(texture_.get(), v, 5, kFan, 12);
}

Ref<SpriteBatchNode> SpriteBatchNode::create(const std::string& file, unsigned capacity)
{
    return createWithTexture(TextureCache::getInstance()->addImage(file), capacity);
}

Ref<SpriteBatchNode> SpriteBatchNode::createWithTexture(Ref<Texture> texture, unsigned capacity)
{
    Ref<SpriteBatchNode> b = makeInit<SpriteBatchNode>();
    if (!b) return b;
    b->texture_ = std::move(texture);
    b->capacity_ = capacity;
    return b;
}

}  // namespace kf
