#pragma once
// The drawing state of one frame: where design points land in the output's
// pixels, the batch of triangles waiting to be sent, the clip rectangles and
// the offscreen layers of clipping nodes, and the colour and size of the
// drawing primitives.
//
// Nodes draw in world design points (origin bottom left, y up). Triangles
// that share a texture are gathered and sent with one SDL_RenderGeometry call
// (or one call of the render device, for a context made for one); a texture,
// clip or target change sends what is waiting first.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Object.h"

namespace kf {

class RenderDevice;
class Texture;
namespace raster {
class Frame;
}

class RenderContext {
public:
    explicit RenderContext(SDL_Renderer* renderer);
    // Drawing through `device` (which must outlive the context) instead of
    // SDL: sdl() is null, and clipping nodes use the device's stencil.
    explicit RenderContext(RenderDevice& device);
    ~RenderContext();
    RenderContext(const RenderContext&) = delete;
    RenderContext& operator=(const RenderContext&) = delete;

    SDL_Renderer* sdl() const { return renderer_; }
    // Unique per context; textures made for a context that is gone are not
    // destroyed again (SDL destroyed them with the renderer).
    uint64_t id() const { return id_; }
    static bool isLive(uint64_t id);
    // A render device's copy of a picture (a GL texture name) belongs to one
    // context. When the picture dies its copy is handed back here, and the
    // device takes the names on its own thread, with its graphics context
    // current, to delete them. Copies of contexts that are gone are dropped.
    static void releaseDeviceTexture(uint64_t contextId, uint32_t name);
    std::vector<uint32_t> takeReleasedDeviceTextures();

    // The picture in memory the renderer draws into, when there is one (the
    // offscreen renderer and the software window): triangles for it are
    // then drawn by our own rasteriser, which is much faster than SDL's,
    // recorded through the frame and drawn band by band when SDL next
    // draws into the picture or the frame ends. Null: everything goes
    // through SDL.
    // `threads` draw the bands (0: as many as raster::threads() says).
    void setDirectTarget(SDL_Surface* surface, int threads = 0);

    // Starts a frame: the design area is fitted whole into the output
    // (uniform scale, centred, black bars), everything outside is cleared
    // and clipped away.
    void beginFrame(Size design);
    // Sends what is waiting.
    void endFrame();
    void flush();

    float getScale() const { return scale_; }
    // The design area in output pixels.
    SDL_Rect getViewport() const { return viewport_; }
    int getOutputWidth() const { return outW_; }
    int getOutputHeight() const { return outH_; }
    Vec2 toPixels(Vec2 design) const
    {
        return {float(viewport_.x) + design.x * scale_, float(viewport_.y + viewport_.h) - design.y * scale_};
    }

    // One textured quad, corners in world design points in the order bottom
    // left, bottom right, top left, top right; uv are normalised texture
    // coordinates for the same corners. A null texture fills with the colour.
    void drawQuad(Texture* texture, const Vec2 corners[4], const Vec2 uv[4], SDL_Color color);
    // Triangles with positions in world design points.
    void drawTriangles(Texture* texture, const SDL_Vertex* vertices, int count, const int* indices,
                       int indexCount);

    // Clip rectangle in world design points, intersected with the current one.
    void pushClip(const Rect& world);
    void popClip();

    // Offscreen layers: until endLayer, drawing goes to a transparent picture
    // of the output's size. endLayer returns its pixels (RGBA, straight alpha,
    // output size, rows top down) and goes back to the previous target.
    // Through SDL only: with a render device drawing goes on to the output
    // and endLayer gives transparent pixels (its clipping nodes use the
    // stencil instead).
    void beginLayer();
    std::vector<uint32_t> endLayer();
    // Draws a full-output picture (RGBA, straight alpha) over the current target.
    void drawPixels(const std::vector<uint32_t>& rgba);

    // Masking on the graphics card, for renderers with custom blend modes
    // (not SDL's software renderer). Inside a layer holding the content,
    // a second layer takes the mask; endMaskLayer applies it to the content
    // layer, keeping (Keep) or erasing (Erase) the content in proportion to
    // the mask's alpha; endLayerOnto puts the content layer over the
    // previous target.
    enum class MaskMode { Keep, Erase };
    bool supportsMasking();
    void endMaskLayer(MaskMode mode);
    void endLayerOnto();

    // Masking with the render device's stencil (see RenderDevice): the
    // stencil's draws between beginStencil and useStencil only mark the mask,
    // the content's draws until endStencil show through it.
    bool supportsStencil() const { return device_ != nullptr; }
    void beginStencil(float alphaThreshold);
    void useStencil(bool inverted);
    void endStencil();

    // Stencil pass of a clipping node without alpha test: pictures draw as
    // solid shapes so their whole rectangle counts.
    void setSolidMode(bool on) { solid_ = on; }
    bool isSolidMode() const { return solid_; }

    // Drawing primitives' state.
    void setDrawColor(Color4B c) { drawColor_ = c; }
    Color4B getDrawColor() const { return drawColor_; }
    void setPointSize(float s) { pointSize_ = s; }
    float getPointSize() const { return pointSize_; }

    // Counters of the last frame (tests and the benchmark read them).
    int getDrawCalls() const { return drawCalls_; }

private:
    void applyClip();
    void copyLayerOnto(SDL_BlendMode mode);
    void append(Texture* tex, const SDL_Vertex* v, int n, const int* idx, int ni);
    bool drawsDirect() const;
    // Draws what was recorded for the picture (before SDL draws into it).
    void drawRecorded();

    SDL_Renderer* renderer_ = nullptr;
    RenderDevice* device_ = nullptr;
    uint64_t id_;
    int outW_ = 0, outH_ = 0;
    float scale_ = 1;
    SDL_Rect viewport_{0, 0, 0, 0};
    std::vector<SDL_Rect> clips_;
    struct LayerTarget {
        SDL_Texture* texture;
        SDL_Texture* previous;
    };
    std::vector<LayerTarget> layers_;
    std::vector<SDL_Texture*> layerPool_;
    SDL_Texture* blitTexture_ = nullptr;

    SDL_Surface* direct_ = nullptr;
    std::unique_ptr<raster::Frame> recorded_;
    std::vector<Ref<Texture>> recordedTextures_;  // held until drawn
    Ref<Texture> batchTexture_;                   // held until the batch is sent
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<SDL_Vertex> scratch_;
    int maskSupport_ = -1;  // unknown, 0 or 1
    bool solid_ = false;
    Color4B drawColor_{255, 255, 255, 255};
    float pointSize_ = 1;
    int drawCalls_ = 0;
};

}  // namespace kf
