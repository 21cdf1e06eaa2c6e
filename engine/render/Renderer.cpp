#include "engine/render/Renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/Log.h"
#include "engine/render/SoftRaster.h"
#include "engine/scene/Layer.h"

namespace kf {

bool Renderer::parseBackend(const std::string& name, RendererBackend& out)
{
    if (name == "auto")
        out = RendererBackend::Auto;
    else if (name == "gpu")
        out = RendererBackend::Gpu;
    else if (name == "software")
        out = RendererBackend::Software;
    else
        return false;
    return true;
}

bool Renderer::makePicture(int width, int height, void* pixels, int pitch)
{
    context_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    renderer_ = nullptr;
    surface_ =
        pixels ? SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch, SDL_PIXELFORMAT_RGBA32)
               : SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface_) {
        kf::log("offscreen surface failed: %s", SDL_GetError());
        return false;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        kf::log("software renderer failed: %s", SDL_GetError());
        return false;
    }
    context_ = std::make_unique<RenderContext>(renderer_);
    // A window draws on the game thread alone: at 60 frames a second
    // another thread would shorten a frame that is short already and cost
    // more processor time in all (handing bands over, each core fetching
    // the same pictures). Offscreen runs go as fast as they can.
    context_->setDirectTarget(surface_, presenter_ ? 1 : 0);
    return true;
}

std::unique_ptr<Renderer> Renderer::createOffscreen(int width, int height)
{
    std::unique_ptr<Renderer> r(new Renderer());
    if (!r->makePicture(width, height)) return nullptr;
    return r;
}

namespace {

// Whether the OpenGL renderer SDL made draws on the processor itself.
bool isSoftwareGl(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    const std::string name = info.name;
    if (name.rfind("opengl", 0) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned int kGlRenderer = 0x1F01;
    const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
    if (!text) return false;
    const std::string gl = reinterpret_cast<const char*>(text);
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SwiftShader"})
        if (gl.find(soft) != std::string::npos) {
            kf::log("the graphics renderer is %s, which draws in software: using our own rasteriser",
                    gl.c_str());
            return true;
        }
    return false;
}

// Whether the machine has a graphics device at all. On Linux desktops a
// graphics card shows as a render node under /dev/dri; without one an
// OpenGL renderer would be Mesa drawing in software, and merely trying it
// loads Mesa and LLVM (some 60 MB) for the life of the process.
bool hasGraphicsDevice()
{
#if defined(__linux__) && !defined(__ANDROID__)
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
#else
    return true;
#endif
}

}  // namespace

std::unique_ptr<Renderer> Renderer::createGpu(SDL_Window* window, bool refuseSoftwareGl)
{
    SDL_Renderer* sdl = SDL_CreateRenderer(
        window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!sdl) {
        kf::log("no accelerated renderer: %s", SDL_GetError());
        return nullptr;
    }
    if (refuseSoftwareGl && isSoftwareGl(sdl)) {
        SDL_DestroyRenderer(sdl);
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    r->backend_ = RendererBackend::Gpu;
    r->renderer_ = sdl;
    r->context_ = std::make_unique<RenderContext>(sdl);
    return r;
}

std::unique_ptr<Renderer> Renderer::createSoftware(SDL_Window* window)
{
    // The window's pixels go to the display as they are, not through a
    // texture of an OpenGL renderer made for the purpose.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    std::unique_ptr<Renderer> r(new Renderer());
    r->presenter_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!r->presenter_) {
        kf::log("software renderer failed: %s", SDL_GetError());
        return nullptr;
    }
    // The texture takes the window's own format, so that SDL shows it with
    // a plain copy: a window of R, G, B bytes in our order is drawn into in
    // place; one with red and blue the other way round (X11's usual) gets
    // each frame with the two swapped, several pixels a step, which SDL's
    // own conversion does byte by byte.
    switch (SDL_GetWindowPixelFormat(window)) {
        case SDL_PIXELFORMAT_ABGR8888:
        case SDL_PIXELFORMAT_XBGR8888:
            r->frameFormat_ = SDL_GetWindowPixelFormat(window);
            break;
        case SDL_PIXELFORMAT_ARGB8888:
        case SDL_PIXELFORMAT_XRGB8888:
            r->frameFormat_ = SDL_GetWindowPixelFormat(window);
            r->swapRedBlue_ = true;
            break;
        default:
            break;
    }
    r->fitPictureToWindow();
    if (!r->context_) return nullptr;
    return r;
}

std::unique_ptr<Renderer> Renderer::createForWindow(SDL_Window* window, RendererBackend backend)
{
    std::unique_ptr<Renderer> r;
    switch (backend) {
        case RendererBackend::Gpu:
            r = createGpu(window, false);
            break;
        case RendererBackend::Software:
            r = createSoftware(window);
            break;
        case RendererBackend::Auto:
            if (hasGraphicsDevice()) r = createGpu(window, true);
            if (!r) r = createSoftware(window);
            break;
    }
    if (!r) kf::log("renderer failed: %s", SDL_GetError());
    return r;
}

void Renderer::fitPictureToWindow()
{
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(presenter_, &w, &h) != 0 || w <= 0 || h <= 0) return;
    if (frame_ && (frameWidth_ != w || frameHeight_ != h)) {
        // The window changed size: a new texture, and a new picture in it.
        if (frameLocked_) SDL_UnlockTexture(frame_);
        frameLocked_ = false;
        SDL_DestroyTexture(frame_);
        frame_ = nullptr;
    }
    if (!frame_) {
        frame_ = SDL_CreateTexture(presenter_, frameFormat_, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!frame_)
            kf::log("frame texture failed: %s", SDL_GetError());
        else
            SDL_SetTextureBlendMode(frame_, SDL_BLENDMODE_NONE);
        frameWidth_ = w;
        frameHeight_ = h;
    }
    if (frameLocked_) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (frame_ && !swapRedBlue_ && SDL_LockTexture(frame_, nullptr, &pixels, &pitch) == 0) {
        frameLocked_ = true;
        // SDL's software renderer hands out the same memory, kept, lock
        // after lock: the picture is made once.
        if (!surface_ || surface_->pixels != pixels || surface_->pitch != pitch || surface_->w != w ||
            surface_->h != h)
            makePicture(w, h, pixels, pitch);
        return;
    }
    // No texture to draw into: a picture of its own, copied at present().
    if (!surface_ || surface_->w != w || surface_->h != h || (surface_->flags & SDL_PREALLOC))
        makePicture(w, h);
}

Renderer::~Renderer()
{
    context_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (frame_) {
        if (frameLocked_) SDL_UnlockTexture(frame_);
        SDL_DestroyTexture(frame_);
    }
    if (presenter_) SDL_DestroyRenderer(presenter_);
}

void Renderer::render(Scene* scene)
{
    if (presenter_) fitPictureToWindow();
    if (!context_) return;
    context_->beginFrame(Director::getInstance()->getWinSize());
    if (scene) scene->visit(*context_, Transform::identity());
    context_->endFrame();
}

void Renderer::present()
{
    if (!presenter_) {
        if (!surface_) SDL_RenderPresent(renderer_);
        return;
    }
    if (!surface_ || !frame_) return;
    void* pixels = nullptr;
    int pitch = 0;
    if (frameLocked_) {
        // The frame was drawn into the texture itself.
        SDL_UnlockTexture(frame_);
        frameLocked_ = false;
    } else if (swapRedBlue_ && SDL_LockTexture(frame_, nullptr, &pixels, &pitch) == 0) {
        const auto* in = static_cast<const uint8_t*>(surface_->pixels);
        for (int y = 0; y < surface_->h; ++y)
            raster::copySwappingRedBlue(
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch),
                reinterpret_cast<const uint32_t*>(in + y * surface_->pitch), surface_->w);
        SDL_UnlockTexture(frame_);
    } else {
        SDL_UpdateTexture(frame_, nullptr, surface_->pixels, surface_->pitch);
    }
    SDL_RenderCopy(presenter_, frame_, nullptr, nullptr);
    SDL_RenderPresent(presenter_);
}

Size Renderer::getOutputSize() const
{
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(presenter_ ? presenter_ : renderer_, &w, &h);
    return Size(float(w), float(h));
}

SDL_Surface* Renderer::readDesignArea()
{
    if (!context_) return nullptr;
    SDL_Rect vp = context_->getViewport();
    if (vp.w <= 0 || vp.h <= 0) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, vp.w, vp.h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (SDL_RenderReadPixels(renderer_, &vp, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) != 0) {
        kf::log("reading the frame failed: %s", SDL_GetError());
        SDL_FreeSurface(s);
        return nullptr;
    }
    return s;
}

bool Renderer::saveScreenshot(const std::string& file)
{
    SDL_Surface* s = readDesignArea();
    if (!s) return false;
    // The frame is opaque; drop alpha so viewers show it as drawn.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(s);
    bool ok = rgb && IMG_SavePNG(rgb, file.c_str()) == 0;
    if (!ok) kf::log("screenshot \"%s\" failed: %s", file.c_str(), IMG_GetError());
    if (rgb) SDL_FreeSurface(rgb);
    return ok;
}

Vec2 Renderer::windowPointToPixels(Vec2 point, Size windowPoints, Size outputPixels)
{
    float sx = windowPoints.width > 0 ? outputPixels.width / windowPoints.width : 1;
    float sy = windowPoints.height > 0 ? outputPixels.height / windowPoints.height : 1;
    return {point.x * sx, point.y * sy};
}

}  // namespace kf
