#include "engine/render/SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(_M_X64)
#define KF_RASTER_X86 1
#include <immintrin.h>
#else
#define KF_RASTER_X86 0
#endif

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

// Where the edge a-b (a before b) crosses a row centre yc. Both triangles
// of a shared edge compute it from the same points in the same order, so
// they agree to the bit; the slope is worked out once per edge.
struct Edge {
    float x0, y0, slope;
    Edge(const Point& a, const Point& b) : x0(a.x), y0(a.y), slope((b.x - a.x) / (b.y - a.y)) {}
    float at(float yc) const { return x0 + (yc - y0) * slope; }
};

// int(std::ceil(v)) without the library call where v fits (the ends of
// every row take two).
inline int ceilToInt(float v)
{
    if (v > -1e9f && v < 1e9f) {
        const int i = int(v);
        return i + (float(i) < v ? 1 : 0);
    }
    return int(std::ceil(v));
}

constexpr float kFixed = 65536.0f;

// How a row's constant colour changes the texels: not at all (white), only
// their alpha (white faded, the common case of opacity), or every channel.
enum class Tint { None, Alpha, Full };

// The rows the triangles are made of. Every path computes the same thing to
// the bit; the vector ones take several pixels per step.
//
// textured: texels from 16.16 fixed point (fu, fv) stepping (su, sv) per
//   pixel (wrapping 32-bit arithmetic), clamped into the texture when
//   `clamp`, tinted by the row's colour per Tint, blended over the target.
// blend: a row of texels side by side blended over the target.
// fill: one colour blended over the target.
using TexturedRow = void (*)(uint32_t* out, int n, const Source& src, int32_t fu, int32_t fv, int32_t su,
                             int32_t sv, uint32_t colour);
struct RowCode {
    TexturedRow textured[3][2];  // [Tint][clamp]
    void (*blend)(uint32_t* out, const uint32_t* in, int n);
    void (*fill)(uint32_t* out, int n, uint32_t colour);
};

// Where the nth pixel's texel lies; wraps like the hardware adds do.
inline int32_t stepFixed(int32_t f, int32_t step, int i)
{
    return int32_t(uint32_t(f) + uint32_t(i) * uint32_t(step));
}

inline uint32_t texelAt(const Source& src, int32_t fu, int32_t fv, bool clamp)
{
    int tx = fu >> 16, ty = fv >> 16;
    if (clamp) {
        tx = std::clamp(tx, 0, src.width - 1);
        ty = std::clamp(ty, 0, src.height - 1);
    }
    return src.pixels[ty * src.pitch + tx];
}

// Where a texel lies, clamped into the texture (for fetching ahead only).
inline int texelIndex(const Source& src, int32_t fu, int32_t fv)
{
    const int tx = std::clamp(fu >> 16, 0, src.width - 1), ty = std::clamp(fv >> 16, 0, src.height - 1);
    return ty * src.pitch + tx;
}

template <Tint Mode>
inline uint32_t tint(uint32_t t, uint32_t colour)
{
    if constexpr (Mode == Tint::Alpha)
        return (t & 0xFFFFFFu) | (div255((t >> 24) * (colour >> 24)) << 24);
    else if constexpr (Mode == Tint::Full)
        return modulate(t, colour);
    else
        return t;
}

namespace plain {

template <Tint Mode, bool Clamp>
void texturedRow(uint32_t* out, int n, const Source& src, int32_t fu, int32_t fv, int32_t su, int32_t sv,
                 uint32_t colour)
{
    for (int i = 0; i < n; ++i)
        out[i] = blendOver(
            out[i], tint<Mode>(texelAt(src, stepFixed(fu, su, i), stepFixed(fv, sv, i), Clamp), colour));
}

void blendRow(uint32_t* out, const uint32_t* in, int n)
{
    for (int i = 0; i < n; ++i) out[i] = blendOver(out[i], in[i]);
}

void fillRow(uint32_t* out, int n, uint32_t colour)
{
    for (int i = 0; i < n; ++i) out[i] = blendOver(out[i], colour);
}

constexpr RowCode code = {{{texturedRow<Tint::None, false>, texturedRow<Tint::None, true>},
                           {texturedRow<Tint::Alpha, false>, texturedRow<Tint::Alpha, true>},
                           {texturedRow<Tint::Full, false>, texturedRow<Tint::Full, true>}},
                          blendRow,
                          fillRow};

}  // namespace plain

#if KF_RASTER_X86

// Four pixels per step. Each channel goes through 16-bit lanes: the blend
// s * a + d * (255 - a) (alpha: 255 * a + d * (255 - a), which divides to
// a + d * (255 - a) / 255) never passes 65025, and div255 is exact rounding
// there, so the lanes give what blendOver and modulate give, their short
// cuts for a = 0 and a = 255 included.
namespace sse2 {

inline __m128i div255(__m128i x)
{
    x = _mm_add_epi16(x, _mm_set1_epi16(0x80));
    return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
}

// Two pixels in 16-bit lanes.
inline __m128i blendLanes(__m128i s, __m128i d)
{
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m128i sa =
        _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, _mm_set1_epi16(255)));
    const __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return div255(_mm_add_epi16(_mm_mullo_epi16(s, sa), _mm_mullo_epi16(d, ia)));
}

inline __m128i blend(__m128i s, __m128i d)
{
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = blendLanes(_mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(d, z));
    const __m128i hi = blendLanes(_mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(d, z));
    return _mm_packus_epi16(lo, hi);
}

// Four pixels of `s` over `out`, skipping the work where all are opaque or
// all transparent.
inline void blendStore(uint32_t* out, __m128i s)
{
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i sa = _mm_and_si128(s, alpha);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, alpha)) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
        return;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, _mm_setzero_si128())) == 0xFFFF) return;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), blend(s, d));
}

// Texels times a colour given in 16-bit lanes (twice).
inline __m128i modulate(__m128i t, __m128i c16)
{
    const __m128i z = _mm_setzero_si128();
    const __m128i lo = div255(_mm_mullo_epi16(_mm_unpacklo_epi8(t, z), c16));
    const __m128i hi = div255(_mm_mullo_epi16(_mm_unpackhi_epi8(t, z), c16));
    return _mm_packus_epi16(lo, hi);
}

// The colour a tint multiplies by (alpha only: white with the row's alpha).
template <Tint Mode>
inline __m128i tintLanes(uint32_t colour)
{
    const uint32_t c = Mode == Tint::Alpha ? (colour | 0xFFFFFFu) : colour;
    return _mm_unpacklo_epi8(_mm_set1_epi32(int(c)), _mm_setzero_si128());
}

template <Tint Mode, bool Clamp>
void texturedRow(uint32_t* out, int n, const Source& src, int32_t fu, int32_t fv, int32_t su, int32_t sv,
                 uint32_t colour)
{
    const __m128i c16 = tintLanes<Mode>(colour);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const uint32_t t0 = texelAt(src, stepFixed(fu, su, i), stepFixed(fv, sv, i), Clamp);
        const uint32_t t1 = texelAt(src, stepFixed(fu, su, i + 1), stepFixed(fv, sv, i + 1), Clamp);
        const uint32_t t2 = texelAt(src, stepFixed(fu, su, i + 2), stepFixed(fv, sv, i + 2), Clamp);
        const uint32_t t3 = texelAt(src, stepFixed(fu, su, i + 3), stepFixed(fv, sv, i + 3), Clamp);
        __m128i t = _mm_set_epi32(int(t3), int(t2), int(t1), int(t0));
        if constexpr (Mode != Tint::None) t = modulate(t, c16);
        blendStore(out + i, t);
    }
    for (; i < n; ++i)
        out[i] = blendOver(
            out[i], tint<Mode>(texelAt(src, stepFixed(fu, su, i), stepFixed(fv, sv, i), Clamp), colour));
}

void blendRow(uint32_t* out, const uint32_t* in, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4) blendStore(out + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    for (; i < n; ++i) out[i] = blendOver(out[i], in[i]);
}

void fillRow(uint32_t* out, int n, uint32_t colour)
{
    const __m128i s = _mm_set1_epi32(int(colour));
    int i = 0;
    for (; i + 4 <= n; i += 4) blendStore(out + i, s);
    for (; i < n; ++i) out[i] = blendOver(out[i], colour);
}

constexpr RowCode code = {{{texturedRow<Tint::None, false>, texturedRow<Tint::None, true>},
                           {texturedRow<Tint::Alpha, false>, texturedRow<Tint::Alpha, true>},
                           {texturedRow<Tint::Full, false>, texturedRow<Tint::Full, true>}},
                          blendRow,
                          fillRow};

}  // namespace sse2

// Eight pixels per step, the texels fetched with one gather; the same lanes
// as SSE2, twice as wide (unpacking and packing stay within each half, so
// the pixels keep their places).
namespace avx2 {

#define KF_AVX2 __attribute__((target("avx2")))

KF_AVX2 inline __m256i div255(__m256i x)
{
    x = _mm256_add_epi16(x, _mm256_set1_epi16(0x80));
    return _mm256_srli_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), 8);
}

KF_AVX2 inline __m256i blendLanes(__m256i s, __m256i d)
{
    const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m256i sa = _mm256_blendv_epi8(a, _mm256_set1_epi16(255), alphaLanes);
    const __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return div255(_mm256_add_epi16(_mm256_mullo_epi16(s, sa), _mm256_mullo_epi16(d, ia)));
}

// Without short cuts: a branch per step costs more than it saves where
// opaque, clear and partly covered pixels mix.
KF_AVX2 inline void blendStore(uint32_t* out, __m256i s)
{
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    const __m256i z = _mm256_setzero_si256();
    const __m256i lo = blendLanes(_mm256_unpacklo_epi8(s, z), _mm256_unpacklo_epi8(d, z));
    const __m256i hi = blendLanes(_mm256_unpackhi_epi8(s, z), _mm256_unpackhi_epi8(d, z));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(lo, hi));
}

KF_AVX2 inline __m256i modulate(__m256i t, __m256i c16)
{
    const __m256i z = _mm256_setzero_si256();
    const __m256i lo = div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, z), c16));
    const __m256i hi = div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, z), c16));
    return _mm256_packus_epi16(lo, hi);
}

template <Tint Mode, bool Clamp>
KF_AVX2 void texturedRow(uint32_t* out, int n, const Source& src, int32_t fu, int32_t fv, int32_t su,
                         int32_t sv, uint32_t colour)
{
    const uint32_t c = Mode == Tint::Alpha ? (colour | 0xFFFFFFu) : colour;
    const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(c)), _mm256_setzero_si256());
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i u = _mm256_add_epi32(_mm256_set1_epi32(fu), _mm256_mullo_epi32(steps, _mm256_set1_epi32(su)));
    __m256i v = _mm256_add_epi32(_mm256_set1_epi32(fv), _mm256_mullo_epi32(steps, _mm256_set1_epi32(sv)));
    const __m256i du = _mm256_set1_epi32(int32_t(uint32_t(su) * 8u)),
                  dv = _mm256_set1_epi32(int32_t(uint32_t(sv) * 8u));
    const __m256i pitch = _mm256_set1_epi32(src.pitch);
    const __m256i maxX = _mm256_set1_epi32(src.width - 1), maxY = _mm256_set1_epi32(src.height - 1);
    const int* base = reinterpret_cast<const int*>(src.pixels);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i tx = _mm256_srai_epi32(u, 16), ty = _mm256_srai_epi32(v, 16);
        if constexpr (Clamp) {
            tx = _mm256_min_epi32(_mm256_max_epi32(tx, _mm256_setzero_si256()), maxX);
            ty = _mm256_min_epi32(_mm256_max_epi32(ty, _mm256_setzero_si256()), maxY);
        }
        const __m256i index = _mm256_add_epi32(_mm256_mullo_epi32(ty, pitch), tx);
        // The texels two steps on, asked for early.
        __builtin_prefetch(
            &src.pixels[texelIndex(src, stepFixed(fu, su, i + 16), stepFixed(fv, sv, i + 16))]);
        __m256i t = _mm256_i32gather_epi32(base, index, 4);
        if constexpr (Mode != Tint::None) t = modulate(t, c16);
        blendStore(out + i, t);
        u = _mm256_add_epi32(u, du);
        v = _mm256_add_epi32(v, dv);
    }
    // The rest one by one (masked loads and stores are slow on some processors).
    for (; i < n; ++i)
        out[i] = blendOver(
            out[i], tint<Mode>(texelAt(src, stepFixed(fu, su, i), stepFixed(fv, sv, i), Clamp), colour));
}

KF_AVX2 void blendRow(uint32_t* out, const uint32_t* in, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        blendStore(out + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
    for (; i < n; ++i) out[i] = blendOver(out[i], in[i]);
}

KF_AVX2 void fillRow(uint32_t* out, int n, uint32_t colour)
{
    const __m256i s = _mm256_set1_epi32(int(colour));
    int i = 0;
    for (; i + 8 <= n; i += 8) blendStore(out + i, s);
    for (; i < n; ++i) out[i] = blendOver(out[i], colour);
}

#undef KF_AVX2

constexpr RowCode code = {{{texturedRow<Tint::None, false>, texturedRow<Tint::None, true>},
                           {texturedRow<Tint::Alpha, false>, texturedRow<Tint::Alpha, true>},
                           {texturedRow<Tint::Full, false>, texturedRow<Tint::Full, true>}},
                          blendRow,
                          fillRow};

}  // namespace avx2

#endif  // KF_RASTER_X86

const RowCode& codeFor(Path path)
{
#if KF_RASTER_X86
    if (path == Path::Avx2) return avx2::code;
    if (path == Path::Sse2) return sse2::code;
#else
    (void)path;
#endif
    return plain::code;
}

Path& chosenPath()
{
    static Path path = bestPath();
    return path;
}

void triangle(const RowCode& code, const Target& t, const Source* src, Point p0, Point p1, Point p2)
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

    const Edge long02(p0, p2), upper01(p0, p1), lower12(p1, p2);
    for (int y = yStart; y < yEnd; ++y) {
        const float yc = float(y) + 0.5f;
        float xa = long02.at(yc);
        float xb = yc < p1.y ? upper01.at(yc) : lower12.at(yc);
        if (xb < xa) std::swap(xa, xb);
        const int xs = std::max(clipX0, ceilToInt(xa - 0.5f));
        const int xe = std::min(clipX1, ceilToInt(xb - 0.5f));
        if (xs >= xe) continue;
        const int n = xe - xs;
        uint32_t* out = t.pixels + size_t(y) * size_t(t.pitch) + size_t(xs);
        const float xc = float(xs) + 0.5f;
        // The target is larger than the caches and each row starts on new
        // lines of it: ask for the span two rows down (about where this
        // one lies) while this one is drawn.
        if (y + 2 < yEnd) {
            const char* ahead = reinterpret_cast<const char*>(out + 2 * size_t(t.pitch));
            for (int b = 0; b < n * 4 + 64; b += 64) __builtin_prefetch(ahead + b, 1);
        }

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
            if ((flatColour >> 24) == 255)
                std::fill(out, out + n, flatColour);
            else
                code.fill(out, n, flatColour);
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
                code.blend(out, in, n);
        } else {
            const Tint mode = white                                   ? Tint::None
                              : (flatColour & 0xFFFFFFu) == 0xFFFFFFu ? Tint::Alpha
                                                                      : Tint::Full;
            // 16.16 fixed point; the limits keep garbage coordinates from
            // overflowing.
            auto fixedOf = [](float f) { return int32_t(std::clamp(f, -30000.0f, 30000.0f) * kFixed); };
            code.textured[int(mode)][inside ? 0 : 1](out, n, *src, fixedOf(u), fixedOf(v), fixedOf(dudx),
                                                     fixedOf(dvdx), flatColour);
        }
    }
}

}  // namespace

bool isPathAvailable(Path path)
{
    switch (path) {
        case Path::Plain:
            return true;
#if KF_RASTER_X86
        case Path::Sse2:
            return true;
        case Path::Avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
#endif
        default:
            return false;
    }
}

Path bestPath()
{
    if (isPathAvailable(Path::Avx2)) return Path::Avx2;
    if (isPathAvailable(Path::Sse2)) return Path::Sse2;
    return Path::Plain;
}

Path currentPath()
{
    return chosenPath();
}

bool setPath(Path path)
{
    if (!isPathAvailable(path)) return false;
    chosenPath() = path;
    return true;
}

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
    const RowCode& code = codeFor(chosenPath());
    for (int i = 0; i + 2 < indexCount; i += 3)
        triangle(code, t, source, point(vertices[indices[i]]), point(vertices[indices[i + 1]]),
                 point(vertices[indices[i + 2]]));
}

}  // namespace kf::raster
