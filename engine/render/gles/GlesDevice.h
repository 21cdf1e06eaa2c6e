#pragma once
// The render device for OpenGL ES 2 (Android's GLSurfaceView, an EGL pbuffer
// in tests): the render context's batches drawn with one small shader (with
// or without a picture, with or without the stencil pass's alpha cut) into
// the framebuffer bound on the current context, which is the host's to make
// current and to show (eglSwapBuffers).
//
//   auto renderer = kf::Renderer::createWithDevice(kf::GlesDevice::create(w, h));
//   director->setRenderer(renderer.get());   // frames now draw through GL
//
// Pictures are uploaded from their decoded pixels on first use and kept as
// GL textures of this device; a picture that dies hands its texture back and
// the next frame deletes it. Clipping nodes mask with the stencil buffer, one
// bit per nesting level (8 levels with the usual 8-bit buffer; deeper ones
// are drawn unmasked, logged once). Without a stencil buffer clipping nodes
// show their content unmasked (logged once).
//
// Every call needs the context the device was made on to be current on the
// calling thread. When that context is lost (Android drops it in the
// background), call abandon() and make a new device for the new context:
// the pictures upload again by themselves.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/render/RenderDevice.h"

namespace kf {

class GlesDevice : public RenderDevice {
public:
    // A device for the current context, drawing into a width x height
    // output. Null (logged) when no OpenGL ES 2 context is current or the
    // shaders do not build.
    static std::unique_ptr<GlesDevice> create(int width, int height);
    // Deletes the device's GL objects, unless abandoned.
    ~GlesDevice() override;
    GlesDevice(const GlesDevice&) = delete;
    GlesDevice& operator=(const GlesDevice&) = delete;

    // The surface's new size in pixels.
    void setOutputSize(int width, int height);
    // The context is gone, and its objects with it: delete nothing more.
    void abandon() { abandoned_ = true; }
    // Linear sampling (the default: smooth on screens that scale the design
    // area) or nearest, texel for pixel as the offscreen renderer samples.
    // Applies to pictures uploaded afterwards.
    void setSmoothTextures(bool smooth) { smooth_ = smooth; }
    // "OpenGL ES 3.2 Mesa 22.3.6 / llvmpipe ...": what draws.
    const std::string& describe() const { return description_; }

    void getOutputSize(int& width, int& height) const override;
    void beginFrame(RenderContext& ctx) override;
    void setClip(const SDL_Rect* clip) override;
    void drawTriangles(RenderContext& ctx, Texture* texture, const SDL_Vertex* vertices, int vertexCount,
                       const int* indices, int indexCount) override;
    void beginStencil(float alphaThreshold) override;
    void useStencil(bool inverted) override;
    void endStencil() override;
    bool readPixels(const SDL_Rect& rect, void* rgba, int pitch) override;

private:
    // A linked shader pair and where its inputs are.
    struct Program {
        uint32_t id = 0;
        bool textured = false;
        int pixelToClip = -1, texture = -1, alphaCut = -1;
    };
    GlesDevice() = default;
    bool build();
    bool buildProgram(Program& p, bool textured, bool alphaCut);
    // The GL texture of `texture` on this device, uploaded on first use; 0
    // when it cannot be (logged once per picture).
    uint32_t textureFor(RenderContext& ctx, Texture* texture);
    void deleteReleased(RenderContext& ctx);
    // Stencil test and writes for the levels in stencil_.
    void applyStencil();
    void drawRange(const SDL_Vertex* vertices, int first, int count, const uint16_t* indices, int indexCount);

    int width_ = 0, height_ = 0;
    bool abandoned_ = false;
    bool smooth_ = true;
    std::string description_;
    int maxTextureSize_ = 0;
    int stencilBits_ = 0;
    Program programs_[4];  // [textured][alphaCut]
    const Program* current_ = nullptr;
    uint32_t boundTexture_ = 0;
    uint32_t vertexBuffer_ = 0, indexBuffer_ = 0;
    std::vector<uint16_t> shortIndices_;
    std::unordered_set<uint32_t> textures_;   // every texture this device made
    std::unordered_set<std::string> failed_;  // pictures that could not be uploaded, said once each

    // Mask levels, outermost first: marking (stencil pass) or showing.
    struct Level {
        float alphaCut;
        bool marking;
        bool inverted;
    };
    std::vector<Level> stencil_;
    bool saidStencilDepth_ = false;
};

}  // namespace kf
