#pragma once
// Triangles drawn straight into a 32-bit RGBA picture in memory, for the
// offscreen renderer: SDL's software rasteriser spends most of a battle frame
// on the rotated bones of the armatures, and this one does the same work
// several times faster.
//
// Rows of pixels are drawn several at a time with the processor's vector
// instructions where it has them (see Path).
//
// What it draws matches the SDL renderer's normal blending: the texture's
// colour (nearest texel) times the vertex colour, over the target with
// "source over" (colour: s * a + d * (1 - a), alpha: a + d * (1 - a)).
// A pixel is drawn when its centre lies inside the triangle; centres on an
// edge belong to one side only, so the two triangles of a quad never draw
// the seam between them twice.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kf::raster {

// The picture drawn into. Pixels are RGBA32 (bytes R, G, B, A in memory);
// `pitch` counts pixels. Only pixels inside `clip` change (a vector path may
// read a few pixels of a row past what it draws and write them back as they
// were, never past the target's width).
struct Target {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
    SDL_Rect clip{0, 0, 0, 0};
};

// A texture: RGBA32, `pitch` in pixels. Triangles without one are filled
// with their vertex colours.
struct Source {
    const uint32_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
    bool opaque = false;  // every alpha is 255: unscaled rows are copied
};

// Which code draws the rows: the plain one (any processor) or one that takes
// several pixels per step (x86-64: SSE2, always there, AVX2 and AVX-512
// where the processor has them). All give the same pictures to the bit; the
// best one the processor has is used unless a test or benchmark chooses.
enum class Path { Plain, Sse2, Avx2, Avx512 };
bool isPathAvailable(Path path);
Path bestPath();
Path currentPath();
// False (nothing changes) when the processor lacks it.
bool setPath(Path path);

// Triangles given by `indices` (three per triangle) into `vertices`, whose
// positions are in target pixels and texture coordinates normalised.
void drawTriangles(const Target& target, const Source* source, const SDL_Vertex* vertices, const int* indices,
                   int indexCount);

// n pixels from `in` to `out` with the red and blue bytes swapped (RGBA to
// BGRA), for a window that keeps them the other way round.
void copySwappingRedBlue(uint32_t* out, const uint32_t* in, int n);

// For tests: what the rows of the triangles are drawn from, as worked out
// row by row (the plain path) or several rows at a time (`wideRows`, the
// vector paths'), in drawing order. Each call: the row, its first pixel and
// length, and for textured rows whether the texels all lie inside (and the
// first one in 16.16 fixed point), or where the texels copied start, or the
// colour filled. (Unscaled opaque rows are copied without a call.)
struct RowCall {
    int y, x, n;
    enum class Kind { Inside, Clamped, Texels, Fill } kind;
    int32_t a, b;
    bool operator==(const RowCall&) const = default;
};
std::vector<RowCall> rowCalls(bool wideRows, const Target& target, const Source* source,
                              const SDL_Vertex* vertices, const int* indices, int indexCount);

// Threads that draw a recorded frame's bands (Frame::finish), the calling
// thread included: 1 draws on the caller alone. Every count gives the same
// pixels. The default is half the processor's cores, at most 4.
int defaultThreads();
int threads();
void setThreads(int count);

// A frame's drawing recorded in order and done at once, a band of rows at a
// time: every triangle (and fill) touching a band is drawn into it before the
// next band starts, so the few rows being drawn stay in the processor's
// cache instead of the whole target (800 x 480 is 1.5 MB) going back and
// forth to memory for each layer of pictures. Each pixel gets the same
// drawing in the same order as drawTriangles call after call would give.
// Sources must stay as they are until finish().
class Frame {
public:
    Frame();
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Starts recording for `target` (its clip is not used); drops anything
    // not drawn.
    void begin(const Target& target);
    // Every pixel of the target set to `pixel`, in drawing order.
    void fill(uint32_t pixel);
    // As drawTriangles with the target's clip `clip`.
    void add(const SDL_Rect& clip, const Source* source, const SDL_Vertex* vertices, const int* indices,
             int indexCount);
    // Draws what was recorded into the target and forgets it.
    void finish();
    bool empty() const;
    // The threads drawing this frame's bands; 0 (the default) follows
    // threads().
    void setThreads(int count);

private:
    struct Impl;
    static void drawBand(const void* impl, int band);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kf::raster
