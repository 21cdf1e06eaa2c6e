#pragma once
// A drawing device other than SDL's renderer (OpenGL ES on Android): a render
// context made for a device hands it everything it would send to SDL. Calls
// come on the thread that draws, in drawing order, between the context's
// beginFrame and endFrame.
//
// Coordinates are output pixels, origin top left, y down; texture
// coordinates are normalised. Triangles blend "source over" as SDL's blend
// mode does (colour: s * a + d * (1 - a), alpha: a + d * (1 - a)), the
// texture's colour multiplied by the vertex colour.
//
// Clipping nodes use the device's stencil: beginStencil, the stencil's draws
// (they only mark the mask), useStencil, the content's draws (shown only
// where the mask covers, or does not when inverted), endStencil. Masks nest:
// content inside two clipping nodes shows where both let it.
#include <SDL.h>

#include <cstdint>

namespace kf {

class RenderContext;
class Texture;

class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    // The output's size in pixels.
    virtual void getOutputSize(int& width, int& height) const = 0;
    // Start of a frame: the whole output opaque black, no clip, no mask.
    virtual void beginFrame(RenderContext& ctx) = 0;
    // Only pixels inside `clip` are drawn from now on; null: the whole output.
    virtual void setClip(const SDL_Rect* clip) = 0;
    // Triangles given by `indices` (three each) into `vertices`. A null
    // texture fills with the vertex colours.
    virtual void drawTriangles(RenderContext& ctx, Texture* texture, const SDL_Vertex* vertices,
                               int vertexCount, const int* indices, int indexCount) = 0;

    // A new mask level. A pixel of the draws that follow counts as covered
    // where their alpha is above `alphaThreshold` (0: wherever anything is
    // drawn).
    virtual void beginStencil(float alphaThreshold) = 0;
    // The mask is complete: the draws that follow show where it covers
    // (`inverted`: where it does not), within every enclosing mask.
    virtual void useStencil(bool inverted) = 0;
    // Drops the innermost mask level.
    virtual void endStencil() = 0;

    // Copies the output pixels of `rect` (RGBA, rows top down, `pitch` bytes
    // apart) into `rgba`. False when they cannot be read.
    virtual bool readPixels(const SDL_Rect& rect, void* rgba, int pitch) = 0;
};

}  // namespace kf
