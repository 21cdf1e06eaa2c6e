/*
 * Turns quads and triangles in design points into batches in output pixels and sends them to a
 * render device, to the frame recorded for a direct surface, or to SDL. Draws meet in append,
 * which sends the batch when the texture changes; clip, layer and stencil calls flush first, so a
 * batch is drawn under the state it was gathered in. beginFrame has to come before drawing, as it
 * sets scale, viewport and base clip; endFrame closes open layers and sends the rest. Live context
 * ids and released texture names are shared between contexts under one mutex.
 */
#include "engine/render/RenderContext.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Log.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/SoftRaster.h"
#include "engine/render/Texture.h"

namespace kf {

namespace {

// A function-local static is built on first use, so a context made during static initialisation
// still finds it ready.
std::mutex& liveMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_set<uint64_t>& liveIds()
{
    static std::unordered_set<uint64_t> ids;
    return ids;
}
// Device textures whose pictures died, by context (under liveMutex).
std::unordered_map<uint64_t, std::vector<uint32_t>>& releasedDeviceTextures()
{
    static std::unordered_map<uint64_t, std::vector<uint32_t>> released;
    return released;
}
// Ids start at 1, so 0 never names a context. The counter has no lock of its own: the constructors
// call this while holding liveMutex.
uint64_t nextContextId()
{
    static uint64_t next = 0;
    return ++next;
}

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b)
{
    SDL_Rect r;
    // Rectangles that do not overlap give an empty one at a's corner.
    if (!SDL_IntersectRect(&a, &b, &r)) r = {a.x, a.y, 0, 0};
    return r;
}

}  // namespace

RenderContext::RenderContext(SDL_Renderer* renderer) : renderer_(renderer)
{
    std::lock_guard lock(liveMutex());
    id_ = nextContextId();
    liveIds().insert(id_);
}

RenderContext::RenderContext(RenderDevice& device) : device_(&device)
{
    std::lock_guard lock(liveMutex());
    id_ = nextContextId();
    liveIds().insert(id_);
}

RenderContext::~RenderContext()
{
    // Done before taking the lock: this may destroy textures, and a call to isLive or
    // releaseDeviceTexture from there would deadlock on the non-recursive mutex.
    recordedTextures_.clear();
    {
        std::lock_guard lock(liveMutex());
        liveIds().erase(id_);
        // Erased under the same lock as the id, so no names can be added for this context
        // afterwards.
        releasedDeviceTextures().erase(id_);
    }
    // SDL destroys a renderer's textures with it, so the renderer has to outlive this context.
    for (SDL_Texture* t : layerPool_) SDL_DestroyTexture(t);
    if (blitTexture_) SDL_DestroyTexture(blitTexture_);
}

void RenderContext::setDirectTarget(SDL_Surface* surface, int threads)
{
    direct_ = surface;
    if (!recorded_) recorded_ = std::make_unique<raster::Frame>();
    recorded_->setThreads(threads);
    // Starts with an empty target; beginFrame fills in the surface's pixels. Call this between
    // frames, as the textures held for recorded triangles are let go here.
    recorded_->begin({});
    recordedTextures_.clear();
}

void RenderContext::drawRecorded()
{
    if (!recorded_ || recorded_->empty()) return;
    recorded_->finish();
    // Only after finish, which still needs the pictures' pixels.
    recordedTextures_.clear();
}

bool RenderContext::isLive(uint64_t id)
{
    std::lock_guard lock(liveMutex());
    return liveIds().count(id) != 0;
}

void RenderContext::releaseDeviceTexture(uint64_t contextId, uint32_t name)
{
    std::lock_guard lock(liveMutex());
    if (liveIds().count(contextId)) releasedDeviceTextures()[contextId].push_back(name);
}

std::vector<uint32_t> RenderContext::takeReleasedDeviceTextures()
{
    std::lock_guard lock(liveMutex());
    auto it = releasedDeviceTextures().find(id_);
    if (it == releasedDeviceTextures().end()) return {};
    std::vector<uint32_t> names = std::move(it->second);
    // Each name is handed over once; the next call returns an empty list unless more were
    // released.
    releasedDeviceTextures().erase(it);
    return names;
}

void RenderContext::beginFrame(Size design)
{
    if (device_) {
        device_->getOutputSize(outW_, outH_);
    } else if (SDL_GetRendererOutputSize(renderer_, &outW_, &outH_) != 0) {
        outW_ = int(design.width);
        outH_ = int(design.height);
    }
    float sx = design.width > 0 ? float(outW_) / design.width : 1;
    float sy = design.height > 0 ? float(outH_) / design.height : 1;
    // The smaller factor makes the whole design fit. A 960 by 640 design on a 1920 by 1080 output
    // gives 2 and 1.6875, so the scale is 1.6875 and the viewport 1620 by 1080 at x 150, y 0.
    scale_ = std::min(sx, sy);
    int vw = int(std::lround(design.width * scale_));
    int vh = int(std::lround(design.height * scale_));
    viewport_ = {(outW_ - vw) / 2, (outH_ - vh) / 2, vw, vh};

    vertices_.clear();
    indices_.clear();
    clips_.clear();
    layers_.clear();
    drawCalls_ = 0;
    solid_ = false;
    if (device_) {
        // Called once scale and viewport are known, since the device is handed this context.
        device_->beginFrame(*this);
        clips_.push_back(viewport_);
        applyClip();
        return;
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (direct_) {
        // Cleared by the rasteriser with the frame's first band.
        recordedTextures_.clear();
        raster::Target target;
        target.pixels = static_cast<uint32_t*>(direct_->pixels);
        target.width = direct_->w;
        target.height = direct_->h;
        // SDL counts the pitch in bytes, the rasteriser in 32-bit pixels, so the surface needs
        // four bytes per pixel.
        target.pitch = direct_->pitch / 4;
        recorded_->begin(target);
        recorded_->fill(SDL_MapRGBA(direct_->format, 0, 0, 0, 255));
    } else {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    clips_.push_back(viewport_);
    applyClip();
}

void RenderContext::endFrame()
{
    // Layers left open are closed and their pixels dropped, which restores the render target. With
    // a device layers_ stays empty, so the loop does not run.
    flush();
    while (!layers_.empty()) endLayer();
    // flush keeps the last texture referenced; let go here, it is not held between frames.
    batchTexture_ = nullptr;
    // The picture is complete when the frame ends, whoever drew last.
    drawRecorded();
    if (renderer_) SDL_RenderFlush(renderer_);
}

namespace {

// dst = dst * srcAlpha (colour and alpha): keeps the layer where the mask is.
SDL_BlendMode keepMode()
{
    // With a mask alpha of 64, a layer value of 200 becomes about 50.
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                      SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA,
                                      SDL_BLENDOPERATION_ADD);
}
// dst = dst * (1 - srcAlpha): erases the layer where the mask is.
SDL_BlendMode eraseMode()
{
    // With a mask alpha of 64, a layer value of 200 becomes about 150.
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                      SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ZERO,
                                      SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}
// A layer drawn onto a transparent target holds colours already multiplied
// by alpha: put it over the previous target without multiplying again.
SDL_BlendMode premultipliedMode()
{
    // Full red at half alpha is stored as 128; ordinary blending would scale it again to about 64,
    // this mode adds the 128 unchanged.
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                      SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                      SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

}  // namespace

bool RenderContext::drawsDirect() const
{
    // Inside a layer the target is a texture, not the surface, so triangles go through SDL there.
    return direct_ && SDL_GetRenderTarget(renderer_) == nullptr;
}

void RenderContext::flush()
{
    if (indices_.empty()) return;
    if (device_) {
        device_->drawTriangles(*this, batchTexture_.get(), vertices_.data(), int(vertices_.size()),
                               indices_.data(), int(indices_.size()));
    } else if (drawsDirect()) {
        // What SDL still has queued lies below this batch.
        SDL_RenderFlush(renderer_);
        // The clip is stored with the batch because the triangles are drawn later, when the stack
        // may have changed.
        const SDL_Rect clip = clips_.empty() ? SDL_Rect{0, 0, direct_->w, direct_->h} : clips_.back();
        raster::Source source;
        if (SDL_Surface* s = batchTexture_ ? batchTexture_->getSurface() : nullptr) {
            source.pixels = static_cast<const uint32_t*>(s->pixels);
            source.width = s->w;
            source.height = s->h;
            source.pitch = s->pitch / 4;
            source.opaque = batchTexture_->isOpaque();
        }
        recorded_->add(clip, source.pixels ? &source : nullptr, vertices_.data(), indices_.data(),
                       int(indices_.size()));
        // The recorded source points into the surface's pixels, so the texture has to live until
        // drawRecorded.
        if (source.pixels) recordedTextures_.push_back(batchTexture_);
    } else {
        SDL_Texture* tex = batchTexture_ ? batchTexture_->sdlTexture(*this) : nullptr;
        SDL_RenderGeometry(renderer_, tex, vertices_.data(), int(vertices_.size()), indices_.data(),
                           int(indices_.size()));
    }
    ++drawCalls_;
    vertices_.clear();
    indices_.clear();
}

void RenderContext::append(Texture* tex, const SDL_Vertex* v, int n, const int* idx, int ni)
{
    // The waiting batch must go out while batchTexture_ still holds its texture.
    if (!indices_.empty() && tex != batchTexture_.get()) flush();
    if (tex != batchTexture_.get()) batchTexture_ = Ref<Texture>(tex);
    // Indices count from the caller's first vertex, so they are shifted to the batch's. A second
    // quad starts at 4, and 0, 1, 2, 2, 1, 3 become 4, 5, 6, 6, 5, 7.
    int base = int(vertices_.size());
    vertices_.insert(vertices_.end(), v, v + n);
    for (int i = 0; i < ni; ++i) indices_.push_back(base + idx[i]);
}

void RenderContext::drawQuad(Texture* texture, const Vec2 corners[4], const Vec2 uv[4], SDL_Color color)
{
    // Two triangles that share the diagonal from bottom right to top left.
    static const int kQuad[6] = {0, 1, 2, 2, 1, 3};
    Texture* tex = solid_ ? nullptr : texture;
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = toPixels(corners[i]);
        v[i].position = {p.x, p.y};
        v[i].color = color;
        v[i].tex_coord = {uv[i].x, uv[i].y};
    }
    append(tex, v, 4, kQuad, 6);
}

void RenderContext::drawTriangles(Texture* texture, const SDL_Vertex* vertices, int count, const int* indices,
                                  int indexCount)
{
    Texture* tex = solid_ ? nullptr : texture;
    // The caller's vertices are const, so positions are converted in a copy; keeping it as a
    // member reuses its memory.
    scratch_.assign(vertices, vertices + count);
    for (auto& x : scratch_) {
        Vec2 p = toPixels({x.position.x, x.position.y});
        x.position = {p.x, p.y};
    }
    append(tex, scratch_.data(), count, indices, indexCount);
}

void RenderContext::applyClip()
{
    // A clip covering the whole output clips nothing: leave clipping off,
    // SDL's software rasteriser is slower with a clip rectangle set.
    const bool whole = !clips_.empty() && clips_.back().x <= 0 && clips_.back().y <= 0 &&
                       clips_.back().x + clips_.back().w >= outW_ &&
                       clips_.back().y + clips_.back().h >= outH_;
    const SDL_Rect* clip = clips_.empty() || whole ? nullptr : &clips_.back();
    if (device_)
        device_->setClip(clip);
    else
        SDL_RenderSetClipRect(renderer_, clip);
}

void RenderContext::pushClip(const Rect& world)
{
    flush();
    Vec2 a = toPixels(world.origin);
    Vec2 b = toPixels({world.maxX(), world.maxY()});
    // The y axis flips in toPixels, so the world's lower edge has the larger pixel y; min and max
    // restore the order. Rounding outwards keeps partly covered pixels: 10.2 to 20.5 becomes 10 to
    // 21, a width of 11.
    int x0 = int(std::floor(std::min(a.x, b.x))), x1 = int(std::ceil(std::max(a.x, b.x)));
    int y0 = int(std::floor(std::min(a.y, b.y))), y1 = int(std::ceil(std::max(a.y, b.y)));
    SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
    if (!clips_.empty()) r = intersect(r, clips_.back());
    clips_.push_back(r);
    applyClip();
}

void RenderContext::popClip()
{
    flush();
    // The viewport pushed by beginFrame stays at the bottom, so an extra pop does not uncover the
    // black bars.
    if (clips_.size() > 1) clips_.pop_back();
    applyClip();
}

void RenderContext::beginLayer()
{
    flush();
    if (device_) return;
    size_t depth = layers_.size();
    // Layer textures are kept by nesting depth and reused; one of another size than the output is
    // replaced. The depth never exceeds the pool's size, so a single push_back makes the missing
    // slot.
    if (depth < layerPool_.size()) {
        int w = 0, h = 0;
        SDL_QueryTexture(layerPool_[depth], nullptr, nullptr, &w, &h);
        if (w != outW_ || h != outH_) {
            SDL_DestroyTexture(layerPool_[depth]);
            layerPool_[depth] = nullptr;
        }
    } else {
        layerPool_.push_back(nullptr);
    }
    if (!layerPool_[depth]) {
        layerPool_[depth] =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, outW_, outH_);
        if (!layerPool_[depth]) kf::log("offscreen layer failed: %s", SDL_GetError());
    }
    SDL_Texture* t = layerPool_[depth];
    // Pushed even if the texture could not be made, so the matching end call has an entry to pop;
    // drawing then stays on the current target.
    layers_.push_back({t, SDL_GetRenderTarget(renderer_)});
    if (t) {
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetRenderTarget(renderer_, t);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    }
    // The clip was taken off for the clear and applies again to the layer's content.
    applyClip();
}

std::vector<uint32_t> RenderContext::endLayer()
{
    flush();
    // These transparent pixels are also the result with a device, without an open layer, or when
    // the layer has no texture.
    std::vector<uint32_t> pixels(size_t(outW_) * size_t(outH_), 0);
    if (device_ || layers_.empty()) return pixels;
    LayerTarget layer = layers_.back();
    layers_.pop_back();
    if (layer.texture) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        // Reads the current target, so it has to run before the switch back to the previous one.
        SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), outW_ * 4);
        // Blending onto a transparent target leaves colours multiplied by
        // their alpha; undo that so the layer composites like the pictures.
        for (uint32_t& px : pixels) {
            auto* c = reinterpret_cast<uint8_t*>(&px);
            // Alpha 0 would divide by zero and 255 needs no change. A stored 64 at alpha 128
            // becomes 127; a stored 129 would give 256 and wrap to 0 without the min.
            if (c[3] != 0 && c[3] != 255) {
                for (int k = 0; k < 3; ++k) c[k] = uint8_t(std::min(255, c[k] * 255 / c[3]));
            }
        }
        SDL_SetRenderTarget(renderer_, layer.previous);
    }
    applyClip();
    return pixels;
}

bool RenderContext::supportsMasking()
{
    if (device_) return false;
    // Probed once, then remembered. SDL refuses a blend mode the renderer lacks, so a small target
    // texture tries all three; failing to create it counts as no support.
    if (maskSupport_ < 0) {
        SDL_RendererInfo info{};
        bool software = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
        SDL_Texture* probe =
            software ? nullptr
                     : SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, 4, 4);
        maskSupport_ = probe && SDL_SetTextureBlendMode(probe, keepMode()) == 0 &&
                       SDL_SetTextureBlendMode(probe, eraseMode()) == 0 &&
                       SDL_SetTextureBlendMode(probe, premultipliedMode()) == 0;
        if (probe) SDL_DestroyTexture(probe);
    }
    return maskSupport_ == 1;
}

void RenderContext::copyLayerOnto(SDL_BlendMode mode)
{
    flush();
    if (device_ || layers_.empty()) return;
    LayerTarget layer = layers_.back();
    layers_.pop_back();
    // Without a texture the layer's draws already went to the previous target, so there is nothing
    // to copy.
    if (!layer.texture) return;
    SDL_SetRenderTarget(renderer_, layer.previous);
    // Recorded triangles lie below this layer and must reach the surface before SDL copies over
    // them. When the previous target is another layer they can go on waiting.
    if (!layer.previous) drawRecorded();
    applyClip();
    SDL_SetTextureBlendMode(layer.texture, mode);
    SDL_RenderCopy(renderer_, layer.texture, nullptr, nullptr);
    SDL_SetTextureBlendMode(layer.texture, SDL_BLENDMODE_BLEND);
    ++drawCalls_;
}

void RenderContext::endMaskLayer(MaskMode mode)
{
    // Pops the mask layer, making the content layer the target again. The order is beginLayer,
    // content, beginLayer, mask, endMaskLayer, endLayerOnto.
    copyLayerOnto(mode == MaskMode::Keep ? keepMode() : eraseMode());
}

void RenderContext::endLayerOnto()
{
    copyLayerOnto(premultipliedMode());
}

void RenderContext::drawPixels(const std::vector<uint32_t>& rgba)
{
    flush();
    // Pixels of another size are ignored, for example those read before the output was resized.
    if (device_ || rgba.size() != size_t(outW_) * size_t(outH_)) return;
    if (blitTexture_) {
        int w = 0, h = 0;
        SDL_QueryTexture(blitTexture_, nullptr, nullptr, &w, &h);
        if (w != outW_ || h != outH_) {
            SDL_DestroyTexture(blitTexture_);
            blitTexture_ = nullptr;
        }
    }
    if (!blitTexture_) {
        blitTexture_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, outW_, outH_);
        if (!blitTexture_) return;
        SDL_SetTextureBlendMode(blitTexture_, SDL_BLENDMODE_BLEND);
    }
    SDL_UpdateTexture(blitTexture_, nullptr, rgba.data(), outW_ * 4);
    // As in copyLayerOnto, what was recorded goes below the picture.
    if (!SDL_GetRenderTarget(renderer_)) drawRecorded();
    SDL_RenderCopy(renderer_, blitTexture_, nullptr, nullptr);
    ++drawCalls_;
}

void RenderContext::beginStencil(float alphaThreshold)
{
    flush();
    if (device_) device_->beginStencil(alphaThreshold);
}

void RenderContext::useStencil(bool inverted)
{
    // Sends the mask's last triangles while the device is still marking; later they would count as
    // content.
    flush();
    if (device_) device_->useStencil(inverted);
}

void RenderContext::endStencil()
{
    // The content's last triangles have to be drawn while the stencil still applies.
    flush();
    if (device_) device_->endStencil();
}

}  // namespace kf
