#include "engine/render/SoftRaster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
    float x0 = 0, y0 = 0, slope = 0;
    Edge() = default;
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

// Rows of a band of a recorded frame: 800 pixels by this many fit in the
// processor's fastest caches.
constexpr int kBandRows = 16;
// Threads drawing a recorded frame unless set otherwise: enough for a
// frame to take a fraction of its time, few enough to leave the machine's
// other work its cores.
constexpr int kMaxDefaultThreads = 4;

// How a row's constant colour changes the texels: not at all (white), only
// their alpha (white faded, the common case of opacity), or every channel.
enum class Tint { None, Alpha, Full };

// The rows the triangles are made of. Every path computes the same thing to
// the bit; the vector ones take several pixels per step.
//
// Each gets the row's first pixel `out`, its length `n` and `room`, the
// pixels from `out` to the end of the target's row (n or more): a path may
// read and write back unchanged pixels past the row's end up to there.
//
// textured: texels from 16.16 fixed point (fu, fv) stepping (su, sv) per
//   pixel (wrapping 32-bit arithmetic), clamped into the texture when
//   `clamp`, tinted by the row's colour per Tint, blended over the target.
// blend: a row of texels side by side blended over the target.
// fill: one colour blended over the target.
using TexturedRow = void (*)(uint32_t* out, int n, int room, const Source& src, int32_t fu, int32_t fv,
                             int32_t su, int32_t sv, uint32_t colour);
struct RowCode {
    TexturedRow textured[3][2];  // [Tint][clamp]
    void (*blend)(uint32_t* out, int n, int room, const uint32_t* in);
    void (*fill)(uint32_t* out, int n, int room, uint32_t colour);
    // n pixels set to `pixel` (opaque fills, the frame's clearing).
    void (*set)(uint32_t* out, int n, uint32_t pixel);
    // The rows' ends and texture coordinates worked out four rows at a time
    // (wide::texturedRows) instead of row by row.
    bool wideRows;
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
void texturedRow(uint32_t* out, int n, int, const Source& src, int32_t fu, int32_t fv, int32_t su, int32_t sv,
                 uint32_t colour)
{
    for (int i = 0; i < n; ++i)
        out[i] = blendOver(
            out[i], tint<Mode>(texelAt(src, stepFixed(fu, su, i), stepFixed(fv, sv, i), Clamp), colour));
}

void blendRow(uint32_t* out, int n, int, const uint32_t* in)
{
    for (int i = 0; i < n; ++i) out[i] = blendOver(out[i], in[i]);
}

void fillRow(uint32_t* out, int n, int, uint32_t colour)
{
    for (int i = 0; i < n; ++i) out[i] = blendOver(out[i], colour);
}

void setRow(uint32_t* out, int n, uint32_t pixel)
{
    std::fill(out, out + n, pixel);
}

constexpr RowCode code = {{{texturedRow<Tint::None, false>, texturedRow<Tint::None, true>},
                           {texturedRow<Tint::Alpha, false>, texturedRow<Tint::Alpha, true>},
                           {texturedRow<Tint::Full, false>, texturedRow<Tint::Full, true>}},
                          blendRow,
                          fillRow,
                          setRow,
                          false};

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
void texturedRow(uint32_t* out, int n, int, const Source& src, int32_t fu, int32_t fv, int32_t su, int32_t sv,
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

void blendRow(uint32_t* out, int n, int, const uint32_t* in)
{
    int i = 0;
    for (; i + 4 <= n; i += 4) blendStore(out + i, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    for (; i < n; ++i) out[i] = blendOver(out[i], in[i]);
}

void fillRow(uint32_t* out, int n, int, uint32_t colour)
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
                          fillRow,
                          plain::setRow,
                          true};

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

KF_AVX2 inline __m256i blend(__m256i s, __m256i d)
{
    const __m256i z = _mm256_setzero_si256();
    const __m256i lo = blendLanes(_mm256_unpacklo_epi8(s, z), _mm256_unpacklo_epi8(d, z));
    const __m256i hi = blendLanes(_mm256_unpackhi_epi8(s, z), _mm256_unpackhi_epi8(d, z));
    return _mm256_packus_epi16(lo, hi);
}

// Only clear steps are short cut (about half the steps over turned
// pictures' rows): telling opaque ones apart too costs more than it saves
// where opaque, clear and partly covered pixels mix.
KF_AVX2 inline void blendStore(uint32_t* out, __m256i s)
{
    if (_mm256_testz_si256(s, _mm256_set1_epi32(int(0xFF000000u)))) return;
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), blend(s, d));
}

// `s` over `out` in the lanes set, the others written back as they were.
KF_AVX2 inline void blendStoreFirst(uint32_t* out, __m256i s, __m256i lanes)
{
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_blendv_epi8(d, blend(s, d), lanes));
}

// Lanes 0 to left - 1 set.
KF_AVX2 inline __m256i firstLanes(int left)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

KF_AVX2 inline __m256i modulate(__m256i t, __m256i c16)
{
    const __m256i z = _mm256_setzero_si256();
    const __m256i lo = div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, z), c16));
    const __m256i hi = div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, z), c16));
    return _mm256_packus_epi16(lo, hi);
}

template <Tint Mode, bool Clamp>
KF_AVX2 void texturedRow(uint32_t* out, int n, int room, const Source& src, int32_t fu, int32_t fv,
                         int32_t su, int32_t sv, uint32_t colour)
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
    auto indexOf = [&](__m256i uu, __m256i vv) KF_AVX2 {
        __m256i tx = _mm256_srai_epi32(uu, 16), ty = _mm256_srai_epi32(vv, 16);
        if constexpr (Clamp) {
            tx = _mm256_min_epi32(_mm256_max_epi32(tx, _mm256_setzero_si256()), maxX);
            ty = _mm256_min_epi32(_mm256_max_epi32(ty, _mm256_setzero_si256()), maxY);
        }
        return _mm256_add_epi32(_mm256_mullo_epi32(ty, pitch), tx);
    };
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i index = indexOf(u, v);
        // The texels two steps on, asked for early.
        __builtin_prefetch(
            &src.pixels[texelIndex(src, stepFixed(fu, su, i + 16), stepFixed(fv, sv, i + 16))]);
        __m256i t = _mm256_i32gather_epi32(base, index, 4);
        if constexpr (Mode != Tint::None) t = modulate(t, c16);
        blendStore(out + i, t);
        u = _mm256_add_epi32(u, du);
        v = _mm256_add_epi32(v, dv);
    }
    if (i == n) return;
    // The last few in one step where the row has room (the lanes past its
    // end fetch the first texel and keep their pixels), else one by one:
    // masked stores are slow on some processors.
    if (room - i >= 8) {
        const __m256i lanes = firstLanes(n - i);
        __m256i t = _mm256_i32gather_epi32(base, _mm256_and_si256(indexOf(u, v), lanes), 4);
        if constexpr (Mode != Tint::None) t = modulate(t, c16);
        blendStoreFirst(out + i, t, lanes);
        return;
    }
    for (; i < n; ++i)
        out[i] = blendOver(
            out[i], tint<Mode>(texelAt(src, stepFixed(fu, su, i), stepFixed(fv, sv, i), Clamp), colour));
}

KF_AVX2 void blendRow(uint32_t* out, int n, int room, const uint32_t* in)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        blendStore(out + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i)));
    if (i == n) return;
    if (room - i >= 8) {
        // Masked loads are quick; the texels past the row are not read.
        const __m256i lanes = firstLanes(n - i);
        blendStoreFirst(out + i, _mm256_maskload_epi32(reinterpret_cast<const int*>(in + i), lanes), lanes);
        return;
    }
    for (; i < n; ++i) out[i] = blendOver(out[i], in[i]);
}

KF_AVX2 void fillRow(uint32_t* out, int n, int room, uint32_t colour)
{
    const __m256i s = _mm256_set1_epi32(int(colour));
    int i = 0;
    for (; i + 8 <= n; i += 8) blendStore(out + i, s);
    if (i == n) return;
    if (room - i >= 8) {
        blendStoreFirst(out + i, s, firstLanes(n - i));
        return;
    }
    for (; i < n; ++i) out[i] = blendOver(out[i], colour);
}

KF_AVX2 void setRow(uint32_t* out, int n, uint32_t pixel)
{
    const __m256i s = _mm256_set1_epi32(int(pixel));
    int i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), s);
    for (; i < n; ++i) out[i] = pixel;
}

#undef KF_AVX2

constexpr RowCode code = {{{texturedRow<Tint::None, false>, texturedRow<Tint::None, true>},
                           {texturedRow<Tint::Alpha, false>, texturedRow<Tint::Alpha, true>},
                           {texturedRow<Tint::Full, false>, texturedRow<Tint::Full, true>}},
                          blendRow,
                          fillRow,
                          setRow,
                          true};

}  // namespace avx2

// Sixteen pixels per step where the processor has AVX-512 (BW for the
// 16-bit lanes): the same lanes again, and masks for the last few pixels of
// a row and for the texels fetched, so nothing past the row is touched.
namespace avx512 {

#define KF_AVX512 __attribute__((target("avx512f,avx512bw")))

KF_AVX512 inline __m512i div255(__m512i x)
{
    x = _mm512_add_epi16(x, _mm512_set1_epi16(0x80));
    return _mm512_srli_epi16(_mm512_add_epi16(x, _mm512_srli_epi16(x, 8)), 8);
}

KF_AVX512 inline __m512i blendLanes(__m512i s, __m512i d)
{
    // Every fourth 16-bit lane is an alpha.
    const __mmask32 alphaLanes = 0x88888888u;
    const __m512i a = _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(s, 0xFF), 0xFF);
    const __m512i sa = _mm512_mask_blend_epi16(alphaLanes, a, _mm512_set1_epi16(255));
    const __m512i ia = _mm512_sub_epi16(_mm512_set1_epi16(255), a);
    return div255(_mm512_add_epi16(_mm512_mullo_epi16(s, sa), _mm512_mullo_epi16(d, ia)));
}

KF_AVX512 inline __m512i blend(__m512i s, __m512i d)
{
    const __m512i z = _mm512_setzero_si512();
    const __m512i lo = blendLanes(_mm512_unpacklo_epi8(s, z), _mm512_unpacklo_epi8(d, z));
    const __m512i hi = blendLanes(_mm512_unpackhi_epi8(s, z), _mm512_unpackhi_epi8(d, z));
    return _mm512_packus_epi16(lo, hi);
}

// `s` over the pixels of `out` the mask selects; nothing to do where every
// texel is clear, as half the steps over turned pictures' rows are. (Opaque
// steps are blended all the same: telling them apart costs more than the
// blend where opaque, clear and partly covered texels mix.)
KF_AVX512 inline void blendStore(uint32_t* out, __m512i s, __mmask16 lanes)
{
    if (_mm512_mask_test_epi32_mask(lanes, s, _mm512_set1_epi32(int(0xFF000000u))) == 0) return;
    const __m512i d = _mm512_maskz_loadu_epi32(lanes, out);
    _mm512_mask_storeu_epi32(out, lanes, blend(s, d));
}

KF_AVX512 inline __m512i modulate(__m512i t, __m512i c16)
{
    const __m512i z = _mm512_setzero_si512();
    const __m512i lo = div255(_mm512_mullo_epi16(_mm512_unpacklo_epi8(t, z), c16));
    const __m512i hi = div255(_mm512_mullo_epi16(_mm512_unpackhi_epi8(t, z), c16));
    return _mm512_packus_epi16(lo, hi);
}

// The lanes of the step starting at pixel i of n.
KF_AVX512 inline __mmask16 lanesFrom(int i, int n)
{
    return n - i >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << (n - i)) - 1);
}

template <Tint Mode, bool Clamp>
KF_AVX512 void texturedRow(uint32_t* out, int n, int, const Source& src, int32_t fu, int32_t fv, int32_t su,
                           int32_t sv, uint32_t colour)
{
    const uint32_t c = Mode == Tint::Alpha ? (colour | 0xFFFFFFu) : colour;
    const __m512i c16 = _mm512_unpacklo_epi8(_mm512_set1_epi32(int(c)), _mm512_setzero_si512());
    const __m512i steps = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m512i u = _mm512_add_epi32(_mm512_set1_epi32(fu), _mm512_mullo_epi32(steps, _mm512_set1_epi32(su)));
    __m512i v = _mm512_add_epi32(_mm512_set1_epi32(fv), _mm512_mullo_epi32(steps, _mm512_set1_epi32(sv)));
    const __m512i du = _mm512_set1_epi32(int32_t(uint32_t(su) * 16u)),
                  dv = _mm512_set1_epi32(int32_t(uint32_t(sv) * 16u));
    const __m512i pitch = _mm512_set1_epi32(src.pitch);
    const __m512i maxX = _mm512_set1_epi32(src.width - 1), maxY = _mm512_set1_epi32(src.height - 1);
    const bool small = src.pitch < 32768 && src.height < 32768;
    for (int i = 0; i < n; i += 16) {
        // The zero-masked forms with every lane set: GCC 12 warns about the
        // plain ones' undefined start value.
        const __mmask16 all = 0xFFFF;
        __m512i tx = _mm512_maskz_srai_epi32(all, u, 16), ty = _mm512_maskz_srai_epi32(all, v, 16);
        if constexpr (Clamp) {
            tx = _mm512_maskz_min_epi32(all, _mm512_maskz_max_epi32(all, tx, _mm512_setzero_si512()), maxX);
            ty = _mm512_maskz_min_epi32(all, _mm512_maskz_max_epi32(all, ty, _mm512_setzero_si512()), maxY);
        }
        // ty * pitch as one 16-bit multiply-add per lane, quicker than a
        // 32-bit multiply and the same while the pitch is below 32768 and ty
        // within +-32768 (it lies in or next to the texture).
        const __m512i index =
            _mm512_add_epi32(small ? _mm512_madd_epi16(ty, pitch) : _mm512_mullo_epi32(ty, pitch), tx);
        const __mmask16 lanes = lanesFrom(i, n);
        __m512i t = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), lanes, index, src.pixels, 4);
        if constexpr (Mode != Tint::None) t = modulate(t, c16);
        blendStore(out + i, t, lanes);
        u = _mm512_add_epi32(u, du);
        v = _mm512_add_epi32(v, dv);
    }
}

KF_AVX512 void blendRow(uint32_t* out, int n, int, const uint32_t* in)
{
    for (int i = 0; i < n; i += 16) {
        const __mmask16 lanes = lanesFrom(i, n);
        blendStore(out + i, _mm512_maskz_loadu_epi32(lanes, in + i), lanes);
    }
}

KF_AVX512 void fillRow(uint32_t* out, int n, int, uint32_t colour)
{
    const __m512i s = _mm512_set1_epi32(int(colour));
    for (int i = 0; i < n; i += 16) blendStore(out + i, s, lanesFrom(i, n));
}

KF_AVX512 void setRow(uint32_t* out, int n, uint32_t pixel)
{
    const __m512i s = _mm512_set1_epi32(int(pixel));
    int i = 0;
    for (; i + 16 <= n; i += 16) _mm512_storeu_si512(out + i, s);
    if (i < n) _mm512_mask_storeu_epi32(out + i, lanesFrom(i, n), s);
}

#undef KF_AVX512

constexpr RowCode code = {{{texturedRow<Tint::None, false>, texturedRow<Tint::None, true>},
                           {texturedRow<Tint::Alpha, false>, texturedRow<Tint::Alpha, true>},
                           {texturedRow<Tint::Full, false>, texturedRow<Tint::Full, true>}},
                          blendRow,
                          fillRow,
                          setRow,
                          true};

}  // namespace avx512

#endif  // KF_RASTER_X86

const RowCode& codeFor(Path path)
{
#if KF_RASTER_X86
    if (path == Path::Avx512) return avx512::code;
    if (path == Path::Avx2) return avx2::code;
    if (path == Path::Sse2) return sse2::code;
#else
    (void)path;
#endif
    return plain::code;
}

int& threadSetting()
{
    static int threads = defaultThreads();
    return threads;
}

Path& chosenPath()
{
    static Path path = bestPath();
    return path;
}

// A triangle ready to draw: its points sorted top to bottom, its edges,
// gradients and colour worked out once, so that it can be drawn a few rows at
// a time (a band of the frame) with the same results as all at once.
struct Prepared {
    Edge long02, upper01, lower12;
    float y1;              // the middle point's y: the short edges change there
    float x0, y0, u0, v0;  // the top point
    float dudx, dudy, dvdx, dvdy;
    float c0[4], dcdx[4], dcdy[4];  // colour per vertex (not flat)
    int yStart, yEnd, clipX0, clipX1;
    uint32_t flatColour;
    bool flat, white, textured, unitStep;
    Tint mode;
    int32_t fsu, fsv;  // the texel steps per pixel in 16.16
    Source src;

    uint32_t colourAt(float x, float y) const
    {
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            float c = c0[k] + dcdx[k] * (x - x0) + dcdy[k] * (y - y0);
            out |= uint32_t(std::clamp(c, 0.0f, 255.0f) + 0.5f) << (8 * k);
        }
        return out;
    }
};

// 16.16 fixed point; the limits keep garbage coordinates from overflowing.
inline int32_t fixedOf(float f)
{
    return int32_t(std::clamp(f, -30000.0f, 30000.0f) * kFixed);
}

// False when the triangle draws nothing within the clip.
bool prepare(Prepared& t, const SDL_Rect& clip, const Source* src, Point p0, Point p1, Point p2)
{
    if (before(p1, p0)) std::swap(p0, p1);
    if (before(p2, p1)) std::swap(p1, p2);
    if (before(p1, p0)) std::swap(p0, p1);

    const float area = (p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y);
    if (!(std::fabs(area) > 1e-6f)) return false;  // also refuses NaN

    t.clipX0 = clip.x;
    t.clipX1 = clip.x + clip.w;
    t.yStart = std::max(clip.y, int(std::ceil(p0.y - 0.5f)));
    t.yEnd = std::min(clip.y + clip.h, int(std::ceil(p2.y - 0.5f)));
    if (t.yStart >= t.yEnd) return false;

    // Plane gradients of an attribute over the triangle.
    auto gradX = [&](float f0, float f1, float f2) {
        return ((f1 - f0) * (p2.y - p0.y) - (f2 - f0) * (p1.y - p0.y)) / area;
    };
    auto gradY = [&](float f0, float f1, float f2) {
        return ((f2 - f0) * (p1.x - p0.x) - (f1 - f0) * (p2.x - p0.x)) / area;
    };
    t.dudx = gradX(p0.u, p1.u, p2.u);
    t.dudy = gradY(p0.u, p1.u, p2.u);
    t.dvdx = gradX(p0.v, p1.v, p2.v);
    t.dvdy = gradY(p0.v, p1.v, p2.v);
    t.x0 = p0.x;
    t.y0 = p0.y;
    t.u0 = p0.u;
    t.v0 = p0.v;
    t.y1 = p1.y;

    t.flat = p0.c[0] == p1.c[0] && p0.c[0] == p2.c[0] && p0.c[1] == p1.c[1] && p0.c[1] == p2.c[1] &&
             p0.c[2] == p1.c[2] && p0.c[2] == p2.c[2] && p0.c[3] == p1.c[3] && p0.c[3] == p2.c[3];
    for (int k = 0; k < 4; ++k) {
        t.c0[k] = p0.c[k];
        t.dcdx[k] = gradX(p0.c[k], p1.c[k], p2.c[k]);
        t.dcdy[k] = gradY(p0.c[k], p1.c[k], p2.c[k]);
    }
    t.flatColour = t.colourAt(p0.x, p0.y);
    t.white = t.flat && t.flatColour == 0xFFFFFFFFu;
    if (t.flat && (t.flatColour >> 24) == 0) return false;

    t.long02 = Edge(p0, p2);
    t.upper01 = Edge(p0, p1);
    t.lower12 = Edge(p1, p2);
    t.textured = src != nullptr;
    if (src) t.src = *src;
    // Unscaled and upright (the background, most of the interface): the
    // texels of a row lie side by side.
    t.unitStep = std::fabs(t.dudx - 1.0f) < 1e-4f && std::fabs(t.dvdx) < 1e-4f;
    t.mode = t.white ? Tint::None : (t.flatColour & 0xFFFFFFu) == 0xFFFFFFu ? Tint::Alpha : Tint::Full;
    t.fsu = fixedOf(t.dudx);
    t.fsv = fixedOf(t.dvdx);
    return true;
}

#if KF_RASTER_X86
namespace wide {

inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128i select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
// ceilToInt of four: the same integers wherever a row's ends can come out
// differently (values past the int range) once clamped to the clip.
inline __m128i ceilToInt(__m128 v)
{
    const __m128i i = _mm_cvttps_epi32(v);
    return _mm_sub_epi32(i, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(i), v)));
}
// std::clamp(v, -30000, 30000) * kFixed, to int.
inline __m128i fixedOf(__m128 v)
{
    const __m128 lo = _mm_set1_ps(-30000.0f), hi = _mm_set1_ps(30000.0f);
    const __m128 c = select(_mm_cmplt_ps(v, lo), lo, select(_mm_cmplt_ps(hi, v), hi, v));
    return _mm_cvttps_epi32(_mm_mul_ps(c, _mm_set1_ps(kFixed)));
}

// The rows of a flat textured triangle from yStart to yEnd: where four rows
// start and end and their texture coordinates are worked out at once, with
// the very float operations, in the same order, as drawRows does for one
// (so to the bit: no fused multiply-adds here); then each row is drawn as
// there.
void texturedRows(const RowCode& code, const Target& target, const Prepared& t, int yStart, int yEnd)
{
    const Source& src = t.src;
    const __m128 half = _mm_set1_ps(0.5f);
    auto splat = [](float f) { return _mm_set1_ps(f); };
    const __m128 longX0 = splat(t.long02.x0), longY0 = splat(t.long02.y0), longSlope = splat(t.long02.slope);
    const __m128 upX0 = splat(t.upper01.x0), upY0 = splat(t.upper01.y0), upSlope = splat(t.upper01.slope);
    const __m128 lowX0 = splat(t.lower12.x0), lowY0 = splat(t.lower12.y0), lowSlope = splat(t.lower12.slope);
    const __m128 y1 = splat(t.y1), x0 = splat(t.x0), y0 = splat(t.y0);
    const __m128 u0 = splat(t.u0), dudx = splat(t.dudx), dudy = splat(t.dudy);
    const __m128 v0 = splat(t.v0), dvdx = splat(t.dvdx), dvdy = splat(t.dvdy);
    const __m128 maxU = splat(float(src.width) - 0.01f), maxV = splat(float(src.height) - 0.01f);
    const __m128 zero = _mm_setzero_ps();
    const __m128i clipX0 = _mm_set1_epi32(t.clipX0), clipX1 = _mm_set1_epi32(t.clipX1);
    const __m128i one = _mm_set1_epi32(1);
    alignas(16) int32_t xs[4], xe[4], inside[4], tx0[4], ty0[4], fu[4], fv[4];
    for (int y = yStart; y < yEnd; y += 4) {
        const __m128 yc =
            _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(y), _mm_setr_epi32(0, 1, 2, 3))), half);
        const __m128 xa = _mm_add_ps(longX0, _mm_mul_ps(_mm_sub_ps(yc, longY0), longSlope));
        const __m128 xb =
            select(_mm_cmplt_ps(yc, y1), _mm_add_ps(upX0, _mm_mul_ps(_mm_sub_ps(yc, upY0), upSlope)),
                   _mm_add_ps(lowX0, _mm_mul_ps(_mm_sub_ps(yc, lowY0), lowSlope)));
        const __m128 swap = _mm_cmplt_ps(xb, xa);
        __m128i s = ceilToInt(_mm_sub_ps(select(swap, xb, xa), half));
        __m128i e = ceilToInt(_mm_sub_ps(select(swap, xa, xb), half));
        s = select(_mm_cmpgt_epi32(clipX0, s), clipX0, s);
        e = select(_mm_cmplt_epi32(clipX1, e), clipX1, e);
        const __m128 xc = _mm_add_ps(_mm_cvtepi32_ps(s), half);
        const __m128 dx = _mm_sub_ps(xc, x0), dy = _mm_sub_ps(yc, y0);
        const __m128 u = _mm_add_ps(_mm_add_ps(u0, _mm_mul_ps(dudx, dx)), _mm_mul_ps(dudy, dy));
        const __m128 v = _mm_add_ps(_mm_add_ps(v0, _mm_mul_ps(dvdx, dx)), _mm_mul_ps(dvdy, dy));
        const __m128 last = _mm_cvtepi32_ps(_mm_sub_epi32(_mm_sub_epi32(e, s), one));
        const __m128 uLast = _mm_add_ps(u, _mm_mul_ps(dudx, last)),
                     vLast = _mm_add_ps(v, _mm_mul_ps(dvdx, last));
        // std::min(u, uLast) is uLast < u ? uLast : u, as _mm_min_ps(uLast, u).
        const __m128 in = _mm_and_ps(
            _mm_and_ps(_mm_cmpge_ps(_mm_min_ps(uLast, u), zero), _mm_cmpge_ps(_mm_min_ps(vLast, v), zero)),
            _mm_and_ps(_mm_cmplt_ps(_mm_max_ps(uLast, u), maxU), _mm_cmplt_ps(_mm_max_ps(vLast, v), maxV)));
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), s);
        _mm_store_si128(reinterpret_cast<__m128i*>(xe), e);
        _mm_store_si128(reinterpret_cast<__m128i*>(inside), _mm_castps_si128(in));
        _mm_store_si128(reinterpret_cast<__m128i*>(tx0), _mm_cvttps_epi32(u));
        _mm_store_si128(reinterpret_cast<__m128i*>(ty0), _mm_cvttps_epi32(v));
        _mm_store_si128(reinterpret_cast<__m128i*>(fu), fixedOf(u));
        _mm_store_si128(reinterpret_cast<__m128i*>(fv), fixedOf(v));
        for (int k = 0, rows = std::min(4, yEnd - y); k < rows; ++k) {
            if (xs[k] >= xe[k]) continue;
            const int n = xe[k] - xs[k];
            uint32_t* out = target.pixels + size_t(y + k) * size_t(target.pitch) + size_t(xs[k]);
            if (t.white && inside[k] && t.unitStep && tx0[k] + n <= src.width) {
                const uint32_t* texels = src.pixels + size_t(ty0[k]) * size_t(src.pitch) + size_t(tx0[k]);
                if (src.opaque)
                    std::memcpy(out, texels, size_t(n) * sizeof(uint32_t));
                else
                    code.blend(out, n, target.width - xs[k], texels);
            } else {
                code.textured[int(t.mode)][inside[k] ? 0 : 1](out, n, target.width - xs[k], src, fu[k], fv[k],
                                                              t.fsu, t.fsv, t.flatColour);
            }
        }
    }
}

}  // namespace wide
#endif

// Rows y0 to y1 (exclusive) of a prepared triangle, within its own range.
void drawRows(const RowCode& code, const Target& target, const Prepared& t, int y0, int y1)
{
    const int yStart = std::max(y0, t.yStart), yEnd = std::min(y1, t.yEnd);
#if KF_RASTER_X86
    if (code.wideRows && t.flat && t.textured) return wide::texturedRows(code, target, t, yStart, yEnd);
#endif
    const Source* src = t.textured ? &t.src : nullptr;
    for (int y = yStart; y < yEnd; ++y) {
        const float yc = float(y) + 0.5f;
        float xa = t.long02.at(yc);
        float xb = yc < t.y1 ? t.upper01.at(yc) : t.lower12.at(yc);
        if (xb < xa) std::swap(xa, xb);
        const int xs = std::max(t.clipX0, ceilToInt(xa - 0.5f));
        const int xe = std::min(t.clipX1, ceilToInt(xb - 0.5f));
        if (xs >= xe) continue;
        const int n = xe - xs;
        uint32_t* out = target.pixels + size_t(y) * size_t(target.pitch) + size_t(xs);
        const float xc = float(xs) + 0.5f;

        if (!t.flat) {
            // Colours differ per vertex: interpolate them per pixel.
            float u = t.u0 + t.dudx * (xc - t.x0) + t.dudy * (yc - t.y0);
            float v = t.v0 + t.dvdx * (xc - t.x0) + t.dvdy * (yc - t.y0);
            for (int i = 0; i < n; ++i) {
                uint32_t c = t.colourAt(xc + float(i), yc);
                if (src) {
                    int tx = std::clamp(int(std::floor(u)), 0, src->width - 1);
                    int ty = std::clamp(int(std::floor(v)), 0, src->height - 1);
                    c = modulate(src->pixels[ty * src->pitch + tx], c);
                }
                out[i] = blendOver(out[i], c);
                u += t.dudx;
                v += t.dvdx;
            }
            continue;
        }
        if (!src) {
            if ((t.flatColour >> 24) == 255)
                code.set(out, n, t.flatColour);
            else
                code.fill(out, n, target.width - xs, t.flatColour);
            continue;
        }
        const float u = t.u0 + t.dudx * (xc - t.x0) + t.dudy * (yc - t.y0);
        const float v = t.v0 + t.dvdx * (xc - t.x0) + t.dvdy * (yc - t.y0);
        const float uLast = u + t.dudx * float(n - 1), vLast = v + t.dvdx * float(n - 1);
        // Inside the texture at both ends means inside all along (the
        // coordinates are linear); a margin covers fixed-point rounding.
        const bool inside = std::min(u, uLast) >= 0.0f && std::min(v, vLast) >= 0.0f &&
                            std::max(u, uLast) < float(src->width) - 0.01f &&
                            std::max(v, vLast) < float(src->height) - 0.01f;
        const int tx0 = int(u), ty0 = int(v);
        if (t.white && inside && t.unitStep && tx0 + n <= src->width) {
            const uint32_t* in = src->pixels + size_t(ty0) * size_t(src->pitch) + size_t(tx0);
            if (src->opaque)
                std::memcpy(out, in, size_t(n) * sizeof(uint32_t));
            else
                code.blend(out, n, target.width - xs, in);
        } else {
            code.textured[int(t.mode)][inside ? 0 : 1](out, n, target.width - xs, *src, fixedOf(u),
                                                       fixedOf(v), t.fsu, t.fsv, t.flatColour);
        }
    }
}

Point pointOf(const SDL_Vertex& v, float tw, float th)
{
    Point p{v.position.x, v.position.y, v.tex_coord.x * tw, v.tex_coord.y * th, {}};
    p.c[0] = v.color.r;
    p.c[1] = v.color.g;
    p.c[2] = v.color.b;
    p.c[3] = v.color.a;
    return p;
}

// The clip within the target's bounds; false when nothing is left.
bool clipOf(const Target& target, SDL_Rect& out)
{
    if (!target.pixels) return false;
    const SDL_Rect bounds{0, 0, target.width, target.height};
    return SDL_IntersectRect(&target.clip, &bounds, &out) == SDL_TRUE;
}

const Source* usable(const Source* source)
{
    return source && source->pixels && source->width > 0 && source->height > 0 ? source : nullptr;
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
        case Path::Avx512:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#endif
        default:
            return false;
    }
}

Path bestPath()
{
    if (isPathAvailable(Path::Avx512)) return Path::Avx512;
    if (isPathAvailable(Path::Avx2)) return Path::Avx2;
    if (isPathAvailable(Path::Sse2)) return Path::Sse2;
    return Path::Plain;
}

int defaultThreads()
{
    const int cores = int(std::thread::hardware_concurrency());
    return std::clamp(cores / 2, 1, kMaxDefaultThreads);
}

int threads()
{
    return threadSetting();
}

void setThreads(int count)
{
    threadSetting() = std::clamp(count, 1, 64);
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

namespace {

void drawWith(const RowCode& code, const Target& target, const Source* source, const SDL_Vertex* vertices,
              const int* indices, int indexCount)
{
    SDL_Rect clip;
    if (!clipOf(target, clip)) return;
    source = usable(source);
    const float tw = source ? float(source->width) : 0.0f, th = source ? float(source->height) : 0.0f;
    Prepared t;
    for (int i = 0; i + 2 < indexCount; i += 3)
        if (prepare(t, clip, source, pointOf(vertices[indices[i]], tw, th),
                    pointOf(vertices[indices[i + 1]], tw, th), pointOf(vertices[indices[i + 2]], tw, th)))
            drawRows(code, target, t, t.yStart, t.yEnd);
}

// Row code that notes what it is asked to draw instead of drawing.
namespace recorder {

thread_local const Target* target = nullptr;
thread_local const Source* source = nullptr;
thread_local std::vector<RowCall>* calls = nullptr;

void note(const uint32_t* out, int n, RowCall::Kind kind, int32_t a, int32_t b)
{
    const ptrdiff_t at = out - target->pixels;
    calls->push_back({int(at / target->pitch), int(at % target->pitch), n, kind, a, b});
}

template <bool Clamp>
void texturedRow(uint32_t* out, int n, int, const Source&, int32_t fu, int32_t fv, int32_t, int32_t, uint32_t)
{
    note(out, n, Clamp ? RowCall::Kind::Clamped : RowCall::Kind::Inside, fu, fv);
}
void blendRow(uint32_t* out, int n, int, const uint32_t* in)
{
    note(out, n, RowCall::Kind::Texels, int32_t(in - source->pixels), 0);
}
void fillRow(uint32_t* out, int n, int, uint32_t colour)
{
    note(out, n, RowCall::Kind::Fill, int32_t(colour), 0);
}

}  // namespace recorder

}  // namespace

void copySwappingRedBlue(uint32_t* out, const uint32_t* in, int n)
{
    int i = 0;
#if KF_RASTER_X86
    const __m128i greenAlpha = _mm_set1_epi32(int(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i swapped = _mm_or_si128(_mm_and_si128(p, greenAlpha),
                                             _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, low), 16),
                                                          _mm_and_si128(_mm_srli_epi32(p, 16), low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), swapped);
    }
#endif
    for (; i < n; ++i) {
        const uint32_t p = in[i];
        out[i] = (p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
    }
}

void drawTriangles(const Target& target, const Source* source, const SDL_Vertex* vertices, const int* indices,
                   int indexCount)
{
    drawWith(codeFor(chosenPath()), target, source, vertices, indices, indexCount);
}

std::vector<RowCall> rowCalls(bool wideRows, const Target& target, const Source* source,
                              const SDL_Vertex* vertices, const int* indices, int indexCount)
{
    using namespace recorder;
    const RowCode code = {{{texturedRow<false>, texturedRow<true>},
                           {texturedRow<false>, texturedRow<true>},
                           {texturedRow<false>, texturedRow<true>}},
                          blendRow,
                          fillRow,
                          plain::setRow,
                          wideRows};
    std::vector<RowCall> out;
    recorder::target = &target;
    recorder::source = usable(source);
    calls = &out;
    drawWith(code, target, source, vertices, indices, indexCount);
    calls = nullptr;
    return out;
}

// Threads that draw bands of a recorded frame beside the one finishing it.
// They touch nothing but the frame's list and the pixels of the bands they
// take; the caller waits until every band is drawn.
class BandWorkers {
public:
    explicit BandWorkers(int helpers)
    {
        for (int i = 0; i < helpers; ++i) threads_.emplace_back([this] { work(); });
    }
    ~BandWorkers()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    int helpers() const { return int(threads_.size()); }

    // draw(context, band) for bands 0 to count - 1, each once, spread over
    // the caller and the helpers.
    void run(int count, void (*draw)(const void*, int), const void* context)
    {
        {
            std::lock_guard lock(mutex_);
            count_ = count;
            draw_ = draw;
            context_ = context;
            next_.store(0);
            busy_ = int(threads_.size());
            ++generation_;
        }
        wake_.notify_all();
        drawBands();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
    }

private:
    void drawBands()
    {
        for (int band = next_.fetch_add(1); band < count_; band = next_.fetch_add(1)) draw_(context_, band);
    }
    void work()
    {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
            }
            drawBands();
            std::lock_guard lock(mutex_);
            if (--busy_ == 0) done_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    uint64_t generation_ = 0;
    bool stop_ = false;
    int busy_ = 0;
    // The job of the current run (written under the mutex before waking).
    int count_ = 0;
    void (*draw_)(const void*, int) = nullptr;
    const void* context_ = nullptr;
    std::atomic<int> next_{0};
};

struct Frame::Impl {
    Target target;
    std::vector<Prepared> triangles;
    struct Fill {
        size_t before;  // the triangles recorded before it
        uint32_t pixel;
    };
    std::vector<Fill> fills;
    std::unique_ptr<BandWorkers> workers;
    int threads = 0;  // 0: the setting of threads()
    const RowCode* code = nullptr;

    // What each band draws, in order: triangle numbers, or a fill's
    // number with kFillBit.
    static constexpr uint32_t kFillBit = 0x80000000u;
    std::vector<std::vector<uint32_t>> bands;

    void sortIntoBands(int count)
    {
        if (int(bands.size()) < count) bands.resize(size_t(count));
        for (auto& b : bands) b.clear();
        size_t f = 0;
        auto fillsUpTo = [&](size_t k) {
            for (; f < fills.size() && fills[f].before <= k; ++f)
                for (int b = 0; b < count; ++b) bands[size_t(b)].push_back(uint32_t(f) | kFillBit);
        };
        for (size_t k = 0; k < triangles.size(); ++k) {
            fillsUpTo(k);
            const Prepared& t = triangles[k];
            for (int b = t.yStart / kBandRows, last = (t.yEnd - 1) / kBandRows; b <= last; ++b)
                bands[size_t(b)].push_back(uint32_t(k));
        }
        fillsUpTo(triangles.size());
    }

    void band(const RowCode& code, int index) const
    {
        const int y0 = index * kBandRows, y1 = std::min(target.height, y0 + kBandRows);
        for (const uint32_t k : bands[size_t(index)]) {
            if (k & kFillBit) {
                const uint32_t pixel = fills[k & ~kFillBit].pixel;
                for (int y = y0; y < y1; ++y)
                    code.set(target.pixels + size_t(y) * size_t(target.pitch), target.width, pixel);
            } else {
                drawRows(code, target, triangles[k], y0, y1);
            }
        }
    }
};

void Frame::drawBand(const void* impl, int band)
{
    const Impl& f = *static_cast<const Impl*>(impl);
    f.band(*f.code, band);
}

Frame::Frame() : impl_(std::make_unique<Impl>())
{
}
Frame::~Frame() = default;

void Frame::begin(const Target& target)
{
    impl_->triangles.clear();
    impl_->fills.clear();
    impl_->target = target;
    impl_->target.clip = {0, 0, target.width, target.height};
}

void Frame::setThreads(int count)
{
    impl_->threads = std::clamp(count, 0, 64);
}

bool Frame::empty() const
{
    return impl_->triangles.empty() && impl_->fills.empty();
}

void Frame::fill(uint32_t pixel)
{
    if (impl_->target.pixels) impl_->fills.push_back({impl_->triangles.size(), pixel});
}

void Frame::add(const SDL_Rect& clip, const Source* source, const SDL_Vertex* vertices, const int* indices,
                int indexCount)
{
    Target t = impl_->target;
    t.clip = clip;
    SDL_Rect within;
    if (!clipOf(t, within)) return;
    source = usable(source);
    const float tw = source ? float(source->width) : 0.0f, th = source ? float(source->height) : 0.0f;
    auto& list = impl_->triangles;
    for (int i = 0; i + 2 < indexCount; i += 3) {
        list.emplace_back();
        if (!prepare(list.back(), within, source, pointOf(vertices[indices[i]], tw, th),
                     pointOf(vertices[indices[i + 1]], tw, th), pointOf(vertices[indices[i + 2]], tw, th)))
            list.pop_back();
    }
}

void Frame::finish()
{
    Impl& f = *impl_;
    if (f.target.pixels && !empty()) {
        f.code = &codeFor(chosenPath());
        const int bands = (f.target.height + kBandRows - 1) / kBandRows;
        f.sortIntoBands(bands);
        const int helpers = std::min(f.threads > 0 ? f.threads : threadSetting(), bands) - 1;
        if (helpers <= 0) {
            for (int b = 0; b < bands; ++b) drawBand(&f, b);
        } else {
            if (!f.workers || f.workers->helpers() != helpers) {
                f.workers.reset();
                f.workers = std::make_unique<BandWorkers>(helpers);
            }
            f.workers->run(bands, drawBand, &f);
        }
    }
    impl_->triangles.clear();
    impl_->fills.clear();
}

}  // namespace kf::raster
