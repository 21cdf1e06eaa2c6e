#pragma once
// Shows its children only where the stencil node covers the screen (or,
// inverted, only where it does not). The stencil is drawn in this node's
// space but is not a child: it is never shown itself.
//
// Coverage: with an alpha threshold of 1 (the default) the stencil's whole
// shapes count, transparent pixels too; below 1 a stencil pixel counts when
// its alpha is above the threshold (0.01: wherever the stencil picture is
// not fully transparent). SDL's renderers on the graphics card cut by the
// stencil's alpha directly (soft edges, the threshold is not applied); SDL's
// software renderer combines in memory and a render device (OpenGL ES) masks
// with its stencil buffer, both applying it exactly.
#include "engine/scene/Node.h"

namespace kf {

class ClippingNode : public Node {
public:
    static Ref<ClippingNode> create();
    static Ref<ClippingNode> create(Ref<Node> stencil);

    void setStencil(Ref<Node> stencil);
    Node* getStencil() const { return stencil_.get(); }
    void setAlphaThreshold(float t) { alphaThreshold_ = t; }
    float getAlphaThreshold() const { return alphaThreshold_; }
    void setInverted(bool inv) { inverted_ = inv; }
    bool isInverted() const { return inverted_; }

    void visit(RenderContext& ctx, const Transform& parentWorld) override;
    // The stencil runs (its actions and timers) while this node runs.
    void onEnter() override;
    void onExit() override;
    void cleanup() override;

private:
    Ref<Node> stencil_;
    float alphaThreshold_ = 1;
    bool inverted_ = false;
};

}  // namespace kf
