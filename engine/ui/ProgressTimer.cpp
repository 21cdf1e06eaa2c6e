#include "engine/ui/ProgressTimer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/RenderContext.h"

namespace kf {

Ref<ProgressTimer> ProgressTimer::create(Ref<Sprite> sprite)
{
    Ref<ProgressTimer> p = makeInit<ProgressTimer>();
    if (p) p->setSprite(std::move(sprite));
    return p;
}

bool ProgressTimer::init()
{
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

void ProgressTimer::setSprite(Ref<Sprite> sprite)
{
    sprite_ = std::move(sprite);
    setContentSize(sprite_ ? sprite_->getContentSize() : Size());
}

void ProgressTimer::setPercentage(float p) { percentage_ = std::clamp(p, 0.0f, 100.0f); }

void ProgressTimer::setMidpoint(Vec2 m) { midpoint_ = {std::clamp(m.x, 0.0f, 1.0f), std::clamp(m.y, 0.0f, 1.0f)}; }

Rect ProgressTimer::barRect() const
{
    const float alpha = percentage_ / 100;
    // Half extents of the shown part on each axis: a changing axis grows
    // with alpha, a fixed one is always whole.
    Vec2 half{((1 - barChangeRate_.x) + alpha * barChangeRate_.x) / 2,
              ((1 - barChangeRate_.y) + alpha * barChangeRate_.y) / 2};
    Vec2 lo = midpoint_ - half, hi = midpoint_ + half;
    // Keep the part inside the picture, sliding it off the edge it touches.
    if (lo.x < 0) { hi.x -= lo.x; lo.x = 0; }
    if (hi.x > 1) { lo.x -= hi.x - 1; hi.x = 1; }
    if (lo.y < 0) { hi.y -= lo.y; lo.y = 0; }
    if (hi.y > 1) { lo.y -= hi.y - 1; hi.y = 1; }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

namespace {

// Maps unit coordinates of the sprite's content to node-space positions and
// texture coordinates through the sprite's picture quad.
struct QuadMap {
    Vec2 pos[4], uv[4];
    Size cs;
    bool ok;
    explicit QuadMap(const Sprite& s) : cs(s.getContentSize()) { ok = s.quad(pos, uv); }
    void at(Vec2 unit, Vec2& p, Vec2& t) const
    {
        p = {unit.x * cs.width, unit.y * cs.height};
        // Fraction across the picture quad (clamped where the picture is trimmed).
        float fx = pos[1].x != pos[0].x ? (p.x - pos[0].x) / (pos[1].x - pos[0].x) : 0;
        float fy = pos[2].y != pos[0].y ? (p.y - pos[0].y) / (pos[2].y - pos[0].y) : 0;
        fx = std::clamp(fx, 0.0f, 1.0f);
        fy = std::clamp(fy, 0.0f, 1.0f);
        Vec2 b = uv[0] + (uv[1] - uv[0]) * fx, tp = uv[2] + (uv[3] - uv[2]) * fx;
        t = b + (tp - b) * fy;
    }
};

// Where the ray from c at the given clockwise angle from 12 o'clock leaves
// the unit square.
Vec2 edgePoint(Vec2 c, float angle)
{
    Vec2 d{std::sin(angle), std::cos(angle)};
    float t = 1e9f;
    if (d.x > 1e-6f) t = std::min(t, (1 - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, -c.x / d.x);
    if (d.y > 1e-6f) t = std::min(t, (1 - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, -c.y / d.y);
    return c + d * t;
}

}  // namespace

void ProgressTimer::draw(RenderContext& ctx, const Transform& world)
{
    if (!sprite_ || percentage_ <= 0) return;
    QuadMap map(*sprite_);
    if (!map.ok) return;
    const Color3B sc = sprite_->getColor();
    SDL_Color c{uint8_t(displayedColor_.r * sc.r / 255), uint8_t(displayedColor_.g * sc.g / 255),
                uint8_t(displayedColor_.b * sc.b / 255),
                uint8_t(unsigned(displayedOpacity_) * sprite_->getOpacity() / 255)};
    auto vertex = [&](Vec2 unit) {
        Vec2 p, t;
        map.at(unit, p, t);
        p = world.apply(p);
        return SDL_Vertex{{p.x, p.y}, c, {t.x, t.y}};
    };

    if (type_ == Type::Bar) {
        Rect r = barRect();
        Vec2 corners[4] = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) v[i] = vertex(corners[i]);
        static const int idx[6] = {0, 1, 2, 2, 1, 3};
        ctx.drawTriangles(sprite_->getTexture(), v, 4, idx, 6);
        return;
    }

    // Radial: a fan from the midpoint, sampled finely enough that the
    // square's corners are hit exactly.
    const float total = 6.2831853f * percentage_ / 100;
    std::vector<float> angles{0};
    const int steps = std::max(2, int(std::ceil(percentage_ / 100 * 72)));
    for (int i = 1; i <= steps; ++i) angles.push_back(total * float(i) / float(steps));
    // Corner directions as seen from the midpoint, so the fan's outline
    // follows the picture's edges.
    Vec2 m = midpoint_;
    const Vec2 cornersUnit[4] = {{1, 1}, {1, 0}, {0, 0}, {0, 1}};
    for (Vec2 q : cornersUnit) {
        float a = std::atan2(q.x - m.x, q.y - m.y);
        if (a < 0) a += 6.2831853f;
        if (reverse_) a = 6.2831853f - a;
        if (a > 0 && a < total) angles.push_back(a);
    }
    std::sort(angles.begin(), angles.end());
    std::vector<SDL_Vertex> v{vertex(m)};
    for (float a : angles) {
        float dir = reverse_ ? -a : a;
        v.push_back(vertex(edgePoint(m, dir)));
    }
    std::vector<int> idx;
    for (int i = 1; i + 1 < int(v.size()); ++i) {
        idx.push_back(0);
        idx.push_back(i);
        idx.push_back(i + 1);
    }
    ctx.drawTriangles(sprite_->getTexture(), v.data(), int(v.size()), idx.data(), int(idx.size()));
}

}  // namespace kf
