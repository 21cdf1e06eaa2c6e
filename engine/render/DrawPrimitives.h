#pragma once
// Immediate drawing for nodes that draw shapes themselves in draw(): dots
// and lines in the context's current drawing colour. Sizes are in design
// points (they scale with the window like everything else).
#include "engine/core/Geometry.h"
#include "engine/render/RenderContext.h"

namespace kf {

inline void drawColor4B(RenderContext& ctx, uint8_t r, uint8_t g, uint8_t b, uint8_t a) { ctx.setDrawColor({r, g, b, a}); }
inline void pointSize(RenderContext& ctx, float size) { ctx.setPointSize(size); }

// A round dot of the context's point size centred on p (node space of `world`).
void drawPoint(RenderContext& ctx, const Transform& world, Vec2 p);
// A round dot of the given diameter.
void drawDot(RenderContext& ctx, const Transform& world, Vec2 p, float size);
// A line of the context's point size in width.
void drawLine(RenderContext& ctx, const Transform& world, Vec2 a, Vec2 b);
// A filled axis-aligned rectangle (node space).
void drawSolidRect(RenderContext& ctx, const Transform& world, Vec2 origin, Vec2 destination, Color4B color);

}  // namespace kf
