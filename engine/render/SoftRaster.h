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

namespace kf::raster {

// The picture drawn into. Pixels are RGBA32 (bytes R, G, B, A in memory);
// `pitch` counts pixels. Only pixels inside `clip` are touched.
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
// several pixels per step (x86-64: SSE2, always there, and AVX2 where the
// processor has it). All give the same pictures to the bit; the best one the
// processor has is used unless a test or benchmark chooses.
enum class Path { Plain, Sse2, Avx2 };
bool isPathAvailable(Path path);
Path bestPath();
Path currentPath();
// False (nothing changes) when the processor lacks it.
bool setPath(Path path);

// Triangles given by `indices` (three per triangle) into `vertices`, whose
// positions are in target pixels and texture coordinates normalised.
void drawTriangles(const Target& target, const Source* source, const SDL_Vertex* vertices, const int* indices,
                   int indexCount);

}  // namespace kf::raster
