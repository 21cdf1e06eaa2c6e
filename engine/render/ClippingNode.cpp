#include "engine/render/ClippingNode.h"

#include <cstring>
#include <vector>

#include "engine/render/RenderContext.h"

namespace kf {

Ref<ClippingNode> ClippingNode::create() { return makeInit<ClippingNode>(); }

Ref<ClippingNode> ClippingNode::create(Ref<Node> stencil)
{
    Ref<ClippingNode> c = create();
    if (c) c->setStencil(std::move(stencil));
    return c;
}

void ClippingNode::setStencil(Ref<Node> stencil)
{
    if (stencil_ && running_) stencil_->onExit();
    stencil_ = std::move(stencil);
    if (stencil_ && running_) stencil_->onEnter();
}

void ClippingNode::onEnter()
{
    Node::onEnter();
    if (stencil_) stencil_->onEnter();
}

void ClippingNode::onExit()
{
    if (stencil_) stencil_->onExit();
    Node::onExit();
}

void ClippingNode::cleanup()
{
    if (stencil_) stencil_->cleanup();
    Node::cleanup();
}

void ClippingNode::visit(RenderContext& ctx, const Transform& parentWorld)
{
    if (!visible_) return;
    if (!stencil_) {
        Node::visit(ctx, parentWorld);
        return;
    }
    const Transform world = parentWorld * nodeToParentTransform();
    const bool solid = alphaThreshold_ >= 1;
    bool wasSolid = ctx.isSolidMode();

    if (ctx.supportsStencil()) {
        // The device's stencil: the stencil's pixels above the threshold (any
        // drawn pixel of its solid shapes) mark the mask, the content shows
        // through it.
        ctx.beginStencil(solid ? 0 : alphaThreshold_);
        ctx.setSolidMode(solid);
        stencil_->visit(ctx, world);
        ctx.setSolidMode(wasSolid);
        ctx.useStencil(inverted_);
        Node::visit(ctx, parentWorld);
        ctx.endStencil();
        return;
    }

    if (ctx.supportsMasking()) {
        // On the graphics card: the content goes into a layer, the stencil
        // into a mask layer that then keeps or erases the content by its
        // alpha, and the content layer is put on top.
        ctx.beginLayer();
        Node::visit(ctx, parentWorld);
        ctx.beginLayer();
        ctx.setSolidMode(solid);
        stencil_->visit(ctx, world);
        ctx.setSolidMode(wasSolid);
        ctx.endMaskLayer(inverted_ ? RenderContext::MaskMode::Erase : RenderContext::MaskMode::Keep);
        ctx.endLayerOnto();
        return;
    }

    // In memory: stencil coverage and content drawn offscreen, read back and
    // combined pixel by pixel (alpha threshold applied exactly).
    ctx.beginLayer();
    ctx.setSolidMode(solid);
    stencil_->visit(ctx, world);
    ctx.setSolidMode(wasSolid);
    std::vector<uint32_t> mask = ctx.endLayer();

    // The content, drawn offscreen, kept where the coverage says.
    ctx.beginLayer();
    Node::visit(ctx, parentWorld);
    std::vector<uint32_t> content = ctx.endLayer();

    const int limit = solid ? 0 : int(alphaThreshold_ * 255);
    for (size_t i = 0; i < content.size(); ++i) {
        uint8_t a;
        std::memcpy(&a, reinterpret_cast<const uint8_t*>(&mask[i]) + 3, 1);
        bool covered = a > limit;
        if (covered == inverted_) content[i] = 0;
    }
    ctx.drawPixels(content);
}

}  // namespace kf
