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

    // Stencil coverage, drawn offscreen.
    const bool solid = alphaThreshold_ >= 1;
    ctx.beginLayer();
    bool wasSolid = ctx.isSolidMode();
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
