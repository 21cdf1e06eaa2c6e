/*
 * Fills a node's content rectangle with one colour. Each path that takes a colour ends in
 * initWithColor, which splits it into the node's colour and opacity; draw reads the displayed
 * values back and sends a single untextured quad.
 */
#include "engine/render/LayerColor.h"

#include "engine/render/RenderContext.h"
#include "engine/scene/Director.h"

namespace kf {

Ref<LayerColor> LayerColor::create() { return makeInit<LayerColor>(); }

Ref<LayerColor> LayerColor::create(Color4B color)
{
    Size win = Director::getInstance()->getWinSize();
    return create(color, win.width, win.height);
}

Ref<LayerColor> LayerColor::create(Color4B color, float width, float height)
{
    Ref<LayerColor> l = adoptRef(new LayerColor());
    if (!l->initWithColor(color, width, height)) return nullptr;
    return l;
}

bool LayerColor::init()
{
    Size win = Director::getInstance()->getWinSize();
    // Alpha 0 keeps the layer invisible until an opacity is set, as draw returns early.
    return initWithColor({0, 0, 0, 0}, win.width, win.height);
}

bool LayerColor::initWithColor(Color4B color, float width, float height)
{
    if (!Layer::init()) return false;
    setContentSize({width, height});
    setColor({color.r, color.g, color.b});
    setOpacity(color.a);
    return true;
}

void LayerColor::draw(RenderContext& ctx, const Transform& world)
{
    const Size& s = contentSize_;
    if (s.width <= 0 || s.height <= 0 || displayedOpacity_ == 0) return;
    // Same corner order as drawQuad expects; uv stays zero because no texture is read.
    Vec2 pos[4] = {world.apply({0, 0}), world.apply({s.width, 0}), world.apply({0, s.height}),
                   world.apply({s.width, s.height})};
    Vec2 uv[4] = {};
    ctx.drawQuad(nullptr, pos, uv, {displayedColor_.r, displayedColor_.g, displayedColor_.b, displayedOpacity_});
}

}  // namespace kf
