/*
 * Turns dots, lines and rectangles given in node space into untextured geometry for the render
 * context. Points go through `world` first; a dot's size and a line's width are applied
 * afterwards, so the node's own scale does not change them.
 */
#include "engine/render/DrawPrimitives.h"

#include <cmath>

namespace kf {

namespace {

SDL_Color sdlColor(Color4B c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

void drawDot(RenderContext& ctx, const Transform& world, Vec2 p, float size)
{
    constexpr int kSegments = 12;
    if (size <= 0) return;
    Vec2 c = world.apply(p);
    float r = size / 2;
    SDL_Color col = sdlColor(ctx.getDrawColor());
    SDL_Vertex v[kSegments + 1];
    int idx[kSegments * 3];
    v[0] = {{c.x, c.y}, col, {0, 0}};
    for (int i = 0; i < kSegments; ++i) {
        float a = float(i) * 6.2831853f / kSegments;
        v[i + 1] = {{c.x + r * std::cos(a), c.y + r * std::sin(a)}, col, {0, 0}};
        idx[i * 3] = 0;
        idx[i * 3 + 1] = i + 1;
        // The remainder closes the fan: the last segment, i = 11, gives 12 % 12 + 1 = 1, the first
        // rim point.
        idx[i * 3 + 2] = (i + 1) % kSegments + 1;
    }
    ctx.drawTriangles(nullptr, v, kSegments + 1, idx, kSegments * 3);
}

void drawPoint(RenderContext& ctx, const Transform& world, Vec2 p) { drawDot(ctx, world, p, ctx.getPointSize()); }

void drawLine(RenderContext& ctx, const Transform& world, Vec2 a, Vec2 b)
{
    Vec2 p = world.apply(a), q = world.apply(b);
    Vec2 d = q - p;
    float len = d.length();
    if (len <= 0) return;
    float hw = std::max(ctx.getPointSize(), 1.0f) / 2;
    // Perpendicular to the line and half its width long: d = (10, 0) with hw = 1 gives (0, 1).
    Vec2 n{-d.y / len * hw, d.x / len * hw};
    Vec2 corners[4] = {p - n, q - n, p + n, q + n};
    Vec2 uv[4] = {};
    ctx.drawQuad(nullptr, corners, uv, sdlColor(ctx.getDrawColor()));
}

void drawSolidRect(RenderContext& ctx, const Transform& world, Vec2 o, Vec2 d, Color4B color)
{
    Vec2 corners[4] = {world.apply(o), world.apply({d.x, o.y}), world.apply({o.x, d.y}), world.apply(d)};
    Vec2 uv[4] = {};
    ctx.drawQuad(nullptr, corners, uv, sdlColor(color));
}

}  // namespace kf
