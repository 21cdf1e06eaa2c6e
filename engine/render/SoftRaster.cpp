#include "engine/render/SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kf::raster {

namespace {

// x / 255, rounded, for x up to 255 * 255 (also works on two 16-bit lanes
// of a 32-bit word at once when masked).
inline uint32_t div255(uint32_t x)
{
    return (x + 0x80 + ((x + 0x80) >> 8)) >> 8;
}
inline uint32_t div255Pair(uint32_t x)
{
    x += 0x800080;
    return ((x + ((x >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
}

// `s` over `d`.
inline uint32_t blendOver(uint32_t d, uint32_t s)
{
    const uint32_t a = s >> 24;
    if (a == 255) return s;
    if (a == 0) return d;
    const uint32_t ia = 255 - a;
    const uint32_t rb = div255Pair((s & 0xFF00FF) * a + (d & 0xFF00FF) * ia);
    const uint32_t g = div255(((s >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * ia);
    const uint32_t alpha = a + div255((d >> 24) * ia);
    return rb | (g << 8) | (alpha << 24);
}

// Texel times a colour (both RGBA32).
inline uint32_t modulate(uint32_t t, uint32_t c)
{
    const uint32_t r = div255((t & 0xFF) * (c & 0xFF));
    const uint32_t g = div255(((t >> 8) & 0xFF) * ((c >> 8) & 0xFF));
    const uint32_t b = div255(((t >> 16) & 0xFF) * ((c >> 16) & 0xFF));
    const uint32_t a = div255((t >> 24) * (c >> 24));
    return r | (g << 8) | (b << 16) | (a << 24);
}

struct Point {
    float x, y;  // pixels
    float u, v;  // texels
    float c[4];  // colour 0-255
};

bool before(const Point& a, const Point& b)
{
    return a.y < b.y || (a.y == b.y && a.x < b.x);
}

// x where the edge a-b (a before b) crosses the row centre yc. Both
// triangles of a shared edge compute it from the same points in the same
// order, so they agree to the bit.
inline float edgeX(const Point& a, const Point& b, float yc)
{
    return a.x + (yc - a.y) * ((b.x - a.x) / (b.y - a.y));
}

constexpr float kFixed = 65536.0f;

// How a row's constant colour changes the texels: not at all (white), only
// their alpha (white faded, the common case of opacity), or every channel.
enum class Tint { None, Alpha, Full };

// A row of texels from (u, v) stepping (du, dv) per pixel, constant colour.
template <Tint Mode, bool Clamp>
void texturedRow(uint32_t* out, int n, const Source& src, float u, float v, float du, float dv,
                 uint32_t colour)
{
    // 16.16 fixed point; the limits keep garbage coordinates from overflowing.
    auto fixedOf = [](float f) { return int32_t(std::clamp(f, -30000.0f, 30000.0f) * kFixed); };
    int32_t fu = fixedOf(u), fv = fixedOf(v);
    const int32_t su = fixedOf(du), sv = fixedOf(dv);
    const int maxX = src.width - 1, maxY = src.height - 1;
    for (int i = 0; i < n; ++i) {
        int tx = fu >> 16, ty = fv >> 16;
        if constexpr (Clamp) {
            tx = std::clamp(tx, 0, maxX);
            ty = std::clamp(ty, 0, maxY);
        }
        uint32_t t = src.pixels[ty * src.pitch + tx];
        if constexpr (Mode == Tint::Alpha)
            t = (t & 0xFFFFFFu) | (div255((t >> 24) * (colour >> 24)) << 24);
        else if constexpr (Mode == Tint::Full)
            t = modulate(t, colour);
        out[i] = blendOver(out[i], t);
        fu += su;
        fv += sv;
    }
}

// The row with texture coordinates clamped only where they may leave the texture.
template <Tint Mode>
void texturedRow(bool inside, uint32_t* out, int n, const Source& src, float u, float v, float du, float dv,
                 uint32_t colour)
{
    if (inside)
        texturedRow<Mode, false>(out, n, src, u, v, du, dv, colour);
    else
        texturedRow<Mode, true>(out, n, src, u, v, du, dv, colour);
}

void fillRow(uint32_t* out, int n, uint32_t colour)
{
    if ((colour >> 24) == 255) {
        std::fill(out, out + n, colour);
    } else if ((colour >> 24) != 0) {
        for (int i = 0; i < n; ++i) out[i] = blendOver(out[i], colour);
    }
}

void triangle(const Target& t, const Source* src, Point p0, Point p1, Point p2)
{
    if (before(p1, p0)) std::swap(p0, p1);
    if (before(p2, p1)) std::swap(p1, p2);
    if (before(p1, p0)) std::swap(p0, p1);

    const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    if (!(std::fabs(area) > 1e-6f)) return;  // also refuses NaN

    const int clipX0 = t.clip.x, clipX1 = t.clip.x + t.clip.w;
    const int yStart = std::max(t.clip.y, int(std::ceil(p0.y - 0.5f)));
    const int yEnd = std::min(t.clip.y + t.clip.h, int(std::ceil(p2.y - 0.5f)));
    if (yStart >= yEnd) return;

    // Plane gradients of an attribute over the triangle.
    auto gradX = [&](float f0, float f1, float f2) {
        return ((f1 - f0) * (p2.y - p0.y) - (f2 - f0) * (p1.y - p0.y)) / area;
    };
    auto gradY = [&](float f0, float f1, float f2) {
        return ((f2 - f0) * (p1.x - p0.x) - (f1 - f0) * (p2.x - p0.x)) / area;
    };
    const float dudx = gradX(p0.u, p1.u, p2.u), dudy = gradY(p0.u, p1.u, p2.u);
    const float dvdx = gradX(p0.v, p1.v, p2.v), dvdy = gradY(p0.v, p1.v, p2.v);

    const bool flat = p0.c[0] == p1.c[0] && p0.c[0] == p2.c[0] && p0.c[1] == p1.c[1] && p0.c[1] == p2.c[1] &&
                      p0.c[2] == p1.c[2] && p0.c[2] == p2.c[2] && p0.c[3] == p1.c[3] && p0.c[3] == p2.c[3];
    float dcdx[4], dcdy[4];
    for (int k = 0; k < 4; ++k) {
        dcdx[k] = gradX(p0.c[k], p1.c[k], p2.c[k]);
        dcdy[k] = gradY(p0.c[k], p1.c[k], p2.c[k]);
    }
    auto colourAt = [&](float x, float y) {
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            float c = p0.c[k] + dcdx[k] * (x - p0.x) + dcdy[k] * (y - p0.y);
            out |= uint32_t(std::clamp(c, 0.0f, 255.0f) + 0.5f) << (8 * k);
        }
        return out;
    };
    const uint32_t flatColour = colourAt(p0.x, p0.y);
    const bool white = flat && flatColour == 0xFFFFFFFFu;
    if (flat && (flatColour >> 24) == 0) return;

    for (int y = yStart; y < yEnd; ++y) {
        const float yc = float(y) + 0.5f;
        float xa = edgeX(p0, p2, yc);
        float xb = yc < p1.y ? edgeX(p0, p1, yc) : edgeX(p1, p2, yc);
        if (xb < xa) std::swap(xa, xb);
        const int xs = std::max(clipX0, int(std::ceil(xa - 0.5f)));
        const int xe = std::min(clipX1, int(std::ceil(xb - 0.5f)));
        if (xs >= xe) continue;
        const int n = xe - xs;
        uint32_t* out = t.pixels + size_t(y) * size_t(t.pitch) + size_t(xs);
        const float xc = float(xs) + 0.5f;

        if (!flat) {
            // Colours differ per vertex: interpolate them per pixel.
            float u = p0.u + dudx * (xc - p0.x) + dudy * (yc - p0.y);
            float v = p0.v + dvdx * (xc - p0.x) + dvdy * (yc - p0.y);
            for (int i = 0; i < n; ++i) {
                uint32_t c = colourAt(xc + float(i), yc);
                if (src) {
                    int tx = std::clamp(int(std::floor(u)), 0, src->width - 1);
                    int ty = std::clamp(int(std::floor(v)), 0, src->height - 1);
                    c = modulate(src->pixels[ty * src->pitch + tx], c);
                }
                out[i] = blendOver(out[i], c);
                u += dudx;
                v += dvdx;
            }
            continue;
        }
        if (!src) {
            fillRow(out, n, flatColour);
            continue;
        }
        const float u = p0.u + dudx * (xc - p0.x) + dudy * (yc - p0.y);
        const float v = p0.v + dvdx * (xc - p0.x) + dvdy * (yc - p0.y);
        const float uLast = u + dudx * float(n - 1), vLast = v + dvdx * float(n - 1);
        // Inside the texture at both ends means inside all along (the
        // coordinates are linear); a margin covers fixed-point rounding.
        const bool inside = std::min(u, uLast) >= 0.0f && std::min(v, vLast) >= 0.0f &&
                            std::max(u, uLast) < float(src->width) - 0.01f &&
                            std::max(v, vLast) < float(src->height) - 0.01f;
        // Unscaled and upright (the background, most of the interface): the
        // texels of the row lie side by side.
        const bool contiguous = inside && std::fabs(dudx - 1.0f) < 1e-4f && std::fabs(dvdx) < 1e-4f;
        const int tx0 = int(u), ty0 = int(v);
        if (white && contiguous && tx0 + n <= src->width) {
            const uint32_t* in = src->pixels + size_t(ty0) * size_t(src->pitch) + size_t(tx0);
            if (src->opaque)
                std::memcpy(out, in, size_t(n) * sizeof(uint32_t));
            else
                for (int i = 0; i < n; ++i) out[i] = blendOver(out[i], in[i]);
        } else {
            const Tint mode = white                                   ? Tint::None
                              : (flatColour & 0xFFFFFFu) == 0xFFFFFFu ? Tint::Alpha
                                                                      : Tint::Full;
            if (mode == Tint::None)
                texturedRow<Tint::None>(inside, out, n, *src, u, v, dudx, dvdx, flatColour);
            else if (mode == Tint::Alpha)
                texturedRow<Tint::Alpha>(inside, out, n, *src, u, v, dudx, dvdx, flatColour);
            else
                texturedRow<Tint::Full>(inside, out, n, *src, u, v, dudx, dvdx, flatColour);
        }
    }
}

}  // namespace

void drawTriangles(const Target& target, const Source* source, const SDL_Vertex* vertices, const int* indices,
                   int indexCount)
{
    if (!target.pixels) return;
    SDL_Rect bounds{0, 0, target.width, target.height};
    Target t = target;
    if (!SDL_IntersectRect(&target.clip, &bounds, &t.clip)) return;
    if (source && (!source->pixels || source->width <= 0 || source->height <= 0)) source = nullptr;
    const float tw = source ? float(source->width) : 0.0f, th = source ? float(source->height) : 0.0f;
    auto point = [&](const SDL_Vertex& v) {
        Point p{v.position.x, v.position.y, v.tex_coord.x * tw, v.tex_coord.y * th, {}};
        p.c[0] = v.color.r;
        p.c[1] = v.color.g;
        p.c[2] = v.color.b;
        p.c[3] = v.color.a;
        return p;
    };
    for (int i = 0; i + 2 < indexCount; i += 3)
        triangle(t, source, point(vertices[indices[i]]), point(vertices[indices[i + 1]]),
                 point(vertices[indices[i + 2]]));
}

}  // namespace kf::raster
