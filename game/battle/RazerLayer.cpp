#include "game/battle/RazerLayer.h"

#include <cmath>
#include <cstdlib>

#include "engine/render/DrawPrimitives.h"

using namespace kf;

Ref<RazerLayer> RazerLayer::create()
{
    return makeInit<RazerLayer>();
}

bool RazerLayer::init()
{
    if (!Layer::init()) return false;
    setSwallowsTouches(false);
    setTouchPriority(0);
    setTouchEnabled(true);
    return true;
}

bool RazerLayer::onTouchBegan(Touch* touch)
{
    trailPoints.push_back(touch->getLocation());
    return true;
}

void RazerLayer::onTouchMoved(Touch* touch)
{
    // One point per point of length from the previous location; the current
    // one starts the next move's run.
    const Vec2 c = touch->getLocation(), p = touch->getPreviousLocation();
    const float d = std::hypot(c.x - p.x, c.y - p.y);
    if (d <= 1) return;
    const int steps = int(d);
    for (int i = 0; i < steps; ++i) trailPoints.push_back(p + (c - p) * (float(i) / d));
}

void RazerLayer::onTouchEnded(Touch*)
{
    trailPoints.clear();
}

// A cancelled touch (a call, the window losing focus) ends the stroke too.
void RazerLayer::onTouchCancelled(Touch*)
{
    trailPoints.clear();
}

void RazerLayer::draw(RenderContext& ctx, const Transform& world)
{
    drawLine(ctx, world);
}

void RazerLayer::drawLine(RenderContext& ctx, const Transform& world)
{
    for (size_t k = 0; k < kFadePerFrame && !trailPoints.empty(); ++k) trailPoints.pop_front();
    while (trailPoints.size() > kMaxPoints) trailPoints.pop_front();
    // Sizes run from 2 at the ends to 8 in the middle.
    const int n = int(trailPoints.size());
    for (int i = 0; i < n; ++i) {
        const float size = (1 - float(std::abs(i - n / 2)) / (float(n) * 0.5f)) * 6 + 2;
        drawDot(ctx, world, trailPoints[size_t(i)], size);
    }
}
