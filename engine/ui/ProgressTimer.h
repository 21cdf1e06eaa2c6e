#pragma once
// A progress indicator over a sprite's picture, showing `percentage` (0-100)
// of it.
//
// Bar: a rectangle of the picture grows from the midpoint (a point in unit
// coordinates of the picture) along the directions the change rate selects:
// midpoint (0, y) with rate (1, 0) grows from the left edge rightwards,
// midpoint (1, y) from the right edge leftwards; rate (0, 1) grows
// vertically (midpoint (x, 0) from the bottom up).
// Radial: a sector from 12 o'clock, clockwise (anticlockwise when reversed),
// around the midpoint.
#include "engine/render/Sprite.h"

namespace kf {

class ProgressTimer : public Node {
public:
    enum class Type { Radial, Bar };

    static Ref<ProgressTimer> create(Ref<Sprite> sprite);
    bool init() override;  // anchor (0.5, 0.5)

    void setSprite(Ref<Sprite> sprite);
    Sprite* getSprite() const { return sprite_.get(); }
    void setType(Type t) { type_ = t; }
    Type getType() const { return type_; }
    void setPercentage(float p);
    float getPercentage() const { return percentage_; }
    void setMidpoint(Vec2 m);
    Vec2 getMidpoint() const { return midpoint_; }
    void setBarChangeRate(Vec2 r) { barChangeRate_ = r; }
    Vec2 getBarChangeRate() const { return barChangeRate_; }
    void setReverseDirection(bool r) { reverse_ = r; }
    bool isReverseDirection() const { return reverse_; }

    // The shown part of a bar as a rectangle in unit coordinates.
    Rect barRect() const;

    void draw(RenderContext& ctx, const Transform& world) override;

private:
    Ref<Sprite> sprite_;
    Type type_ = Type::Radial;
    float percentage_ = 0;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 barChangeRate_{1, 1};
    bool reverse_ = false;
};

}  // namespace kf
