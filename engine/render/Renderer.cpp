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

const char* Renderer::backendName(RendererBackend backend)
{
    switch (backend) {
        case RendererBackend::Auto:
            return "auto";
        case RendererBackend::Gpu:
            return "gpu";
        case RendererBackend::Software:
            break;
    }
    return "software";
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
    context_->setDirectTarget(surface_, window_ ? 1 : 0);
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
    r->window_ = window;
    r->fitPictureToWindow();
    if (!r->context_) {
        kf::log("software window failed: %s", SDL_GetError());
        return nullptr;
    }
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
    // The window's surface: SDL makes it anew when the window changes size.
    SDL_Surface* shown = SDL_GetWindowSurface(window_);
    if (!shown || shown->w <= 0 || shown->h <= 0 || shown->format->BytesPerPixel != 4) {
        if (!shown) kf::log("window surface failed: %s", SDL_GetError());
        // Still a picture to draw into, blitted by SDL at present().
        const int w = shown ? std::max(shown->w, 1) : 1, h = shown ? std::max(shown->h, 1) : 1;
        if (!surface_ || surface_->w != w || surface_->h != h || inPlace_) {
            inPlace_ = false;
            makePicture(w, h);
        }
        shown_ = shown;
        return;
    }
    shown_ = shown;
    const Uint32 format = shown->format->format;
    // R, G, B bytes in our order: drawn into in place. Red and blue the
    // other way round (X11's usual): copied over with the two swapped at
    // present(). Anything else SDL converts.
    const bool inPlace = format == SDL_PIXELFORMAT_ABGR8888 || format == SDL_PIXELFORMAT_XBGR8888;
    swapRedBlue_ = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_XRGB8888;
    if (inPlace) {
        if (!surface_ || !inPlace_ || surface_->pixels != shown->pixels || surface_->pitch != shown->pitch ||
            surface_->w != shown->w || surface_->h != shown->h) {
            inPlace_ = true;
            makePicture(shown->w, shown->h, shown->pixels, shown->pitch);
        }
    } else if (!surface_ || inPlace_ || surface_->w != shown->w || surface_->h != shown->h) {
        inPlace_ = false;
        makePicture(shown->w, shown->h);
    }
}

std::unique_ptr<Renderer> Renderer::createWithDevice(std::unique_ptr<RenderDevice> device)
{
    if (!device) return nullptr;
    std::unique_ptr<Renderer> r(new Renderer());
    r->device_ = std::move(device);
    r->context_ = std::make_unique<RenderContext>(*r->device_);
    return r;
}

Renderer::~Renderer()
{
    context_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

void Renderer::render(Scene* scene)
{
    if (window_) fitPictureToWindow();
    if (!context_) return;
    context_->beginFrame(Director::getInstance()->getWinSize());
    if (scene) scene->visit(*context_, Transform::identity());
    context_->endFrame();
}

void Renderer::present()
{
    if (!window_) {
        if (!surface_ && renderer_) SDL_RenderPresent(renderer_);
        return;
    }
    if (!surface_ || !shown_) return;
    if (!inPlace_) {
        const int w = std::min(surface_->w, shown_->w), h = std::min(surface_->h, shown_->h);
        if (swapRedBlue_ && SDL_LockSurface(shown_) == 0) {
            const auto* in = static_cast<const uint8_t*>(surface_->pixels);
            auto* out = static_cast<uint8_t*>(shown_->pixels);
            for (int y = 0; y < h; ++y)
                raster::copySwappingRedBlue(reinterpret_cast<uint32_t*>(out + y * shown_->pitch),
                                            reinterpret_cast<const uint32_t*>(in + y * surface_->pitch), w);
            SDL_UnlockSurface(shown_);
        } else {
            SDL_BlitSurface(surface_, nullptr, shown_, nullptr);
        }
    }
    if (SDL_UpdateWindowSurface(window_) != 0) {
        // The surface went with a change of size: the next frame fits anew.
        shown_ = nullptr;
    }
}

Size Renderer::getOutputSize() const
{
    int w = 0, h = 0;
    if (device_)
        device_->getOutputSize(w, h);
    else if (window_)
        SDL_GetWindowSizeInPixels(window_, &w, &h);
    else
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    return Size(float(w), float(h));
}

SDL_Surface* Renderer::readDesignArea()
{
    if (!context_) return nullptr;
    SDL_Rect vp = context_->getViewport();
    if (vp.w <= 0 || vp.h <= 0) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, vp.w, vp.h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    if (device_) {
        if (device_->readPixels(vp, s->pixels, s->pitch)) return s;
        kf::log("reading the frame failed");
        SDL_FreeSurface(s);
        return nullptr;
    }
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
