#include "engine/render/Renderer.h"

#include <SDL_image.h>

#include "engine/core/Log.h"
#include "engine/scene/Layer.h"

namespace kf {

std::unique_ptr<Renderer> Renderer::createOffscreen(int width, int height)
{
    std::unique_ptr<Renderer> r(new Renderer());
    r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!r->surface_) {
        kf::log("offscreen surface failed: %s", SDL_GetError());
        return nullptr;
    }
    r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
    if (!r->renderer_) {
        kf::log("software renderer failed: %s", SDL_GetError());
        return nullptr;
    }
    r->context_ = std::make_unique<RenderContext>(r->renderer_);
    r->context_->setDirectTarget(r->surface_);
    return r;
}

std::unique_ptr<Renderer> Renderer::createForWindow(SDL_Window* window)
{
    std::unique_ptr<Renderer> r(new Renderer());
    r->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                      SDL_RENDERER_TARGETTEXTURE);
    if (!r->renderer_) r->renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!r->renderer_) {
        kf::log("renderer failed: %s", SDL_GetError());
        return nullptr;
    }
    r->context_ = std::make_unique<RenderContext>(r->renderer_);
    return r;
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
    context_->beginFrame(Director::getInstance()->getWinSize());
    if (scene) scene->visit(*context_, Transform::identity());
    context_->endFrame();
}

void Renderer::present()
{
    if (!surface_ && renderer_) SDL_RenderPresent(renderer_);
}

Size Renderer::getOutputSize() const
{
    int w = 0, h = 0;
    if (device_)
        device_->getOutputSize(w, h);
    else
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    return Size(float(w), float(h));
}

SDL_Surface* Renderer::readDesignArea()
{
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
