/*
 * Plain value types for 2D layout, copied freely and holding no resources. Vec2 and Size make up
 * Rect, and Transform maps points and rectangles from one coordinate space to another. Transforms
 * combine by multiplication, with the right-hand one applied first, and inverse leads back.
 * Equality is exact on the float members, with no tolerance.
 */
#pragma once
// Points, sizes, rectangles, colours and 2D affine transforms in design points
// (origin bottom left, y up, rotation in clockwise degrees as the game uses it).
#include <cmath>
#include <cstdint>

namespace kf {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // MoveBy relies on this exact comparison to notice that something else moved a node.
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
    float distance(Vec2 o) const { return (*this - o).length(); }
};

struct Size {
    float width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size&) const = default;
};

// A corner plus a size that is stored as given, never normalised. With a negative width maxX()
// lies below minX(), and containsPoint is then false for every point.
struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    float midX() const { return origin.x + size.width / 2; }
    float midY() const { return origin.y + size.height / 2; }
    // Edges count as inside.
    bool containsPoint(Vec2 p) const
    {
        return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY();
    }
    bool intersectsRect(const Rect& r) const
    {
        // Tests the four ways of lying apart and negates them. The comparisons are strict, so
        // rectangles that merely share an edge intersect: x from 0 to 10 meets x from 10 to 20.
        return !(maxX() < r.minX() || r.maxX() < minX() || maxY() < r.minY() || r.maxY() < minY());
    }
    constexpr bool operator==(const Rect&) const = default;
};

// Colours have constructors (not only aggregate initialisation) so that
// Color3B(r, g, b) also builds with compilers that lack C++20's
// parenthesised aggregate initialisation (clang 14, the fuzz build).
struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t red, uint8_t green, uint8_t blue) : r(red), g(green), b(blue) {}
    constexpr bool operator==(const Color3B&) const = default;
    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
    static constexpr Color3B red() { return {255, 0, 0}; }
    static constexpr Color3B green() { return {0, 255, 0}; }
};

struct Color4B {
    // Opaque white by default; the constructor also takes alpha as opaque when it is left out.
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
        : r(red), g(green), b(blue), a(alpha)
    {
    }
    constexpr bool operator==(const Color4B&) const = default;
};

// Row-major 2x3 affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Transform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static constexpr Transform identity() { return {}; }
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // (this * o): applies o first, then this.
    Transform operator*(const Transform& o) const
    {
        // The translation of o goes through this matrix before this one's own is added, so order
        // matters: a scale by 2 times a move by 5 has tx = 10, while the move times the scale has
        // tx = 5.
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Transform inverse() const
    {
        float det = a * d - b * c;
        // A flattened transform, such as one with scale 0 on an axis, has no inverse; the result
        // is then the identity, which also avoids dividing by zero.
        if (det == 0) return {};
        float id = 1.0f / det;
        // Inverts the 2x2 part and sends the negated translation through it. For scale 2 with tx =
        // 10 the determinant is 4, giving a = 0.5 and tx = -5: x = 3 maps to 16, and 16 maps back
        // to 3.
        return {d * id, -b * id, -c * id, a * id, (c * ty - d * tx) * id, (b * tx - a * ty) * id};
    }
    Rect applyRect(const Rect& r) const;
};

// Gives the upright box around the mapped rectangle. Rotation can make any corner the outermost
// one, so all four are mapped: 10 by 2 after a quarter turn becomes 2 by 10, and at other angles
// the box is larger than the shape inside it.
inline Rect Transform::applyRect(const Rect& r) const
{
    Vec2 p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}), apply({r.minX(), r.maxY()}),
                 apply({r.maxX(), r.maxY()})};
    // Starts from a real corner, not from 0, which would stretch the box to the origin.
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (auto& q : p) {
        x0 = std::fmin(x0, q.x);
        x1 = std::fmax(x1, q.x);
        y0 = std::fmin(y0, q.y);
        y1 = std::fmax(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace kf
