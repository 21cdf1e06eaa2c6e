#include "engine/render/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/RenderContext.h"

namespace kf {

Ref<Texture> Texture::createWithSurface(SDL_Surface* surface, std::string name)
{
    if (!surface) return nullptr;
    SDL_Surface* rgba = surface;
    if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
        rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(surface);
        if (!rgba) return nullptr;
    }
    Ref<Texture> t = adoptRef(new Texture());
    t->name_ = std::move(name);
    t->surface_ = rgba;
    t->width_ = rgba->w;
    t->height_ = rgba->h;
    return t;
}

Ref<Texture> Texture::createWithPixels(int width, int height, const std::function<Color4B(int x, int y)>& pixel,
                                       std::string name)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < width; ++x) {
            Color4B c = pixel(x, y);
            row[x * 4] = c.r;
            row[x * 4 + 1] = c.g;
            row[x * 4 + 2] = c.b;
            row[x * 4 + 3] = c.a;
        }
    }
    return createWithSurface(s, std::move(name));
}

Texture::~Texture()
{
    if (texture_ && RenderContext::isLive(contextId_)) SDL_DestroyTexture(texture_);
    if (deviceTexture_) RenderContext::releaseDeviceTexture(deviceContextId_, deviceTexture_);
    if (surface_) SDL_FreeSurface(surface_);
}

uint8_t Texture::alphaAt(int x, int y) const
{
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
    return row[x * 4 + 3];
}

bool Texture::isOpaque() const
{
    if (opaque_ < 0) {
        opaque_ = surface_ != nullptr;
        for (int y = 0; opaque_ && y < height_; ++y) {
            const auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
            for (int x = 0; x < width_; ++x)
                if (row[x * 4 + 3] != 255) {
                    opaque_ = 0;
                    break;
                }
        }
    }
    return opaque_ == 1;
}

SDL_Texture* Texture::sdlTexture(RenderContext& ctx)
{
    if (texture_ && contextId_ == ctx.id()) return texture_;
    if (texture_ && RenderContext::isLive(contextId_)) SDL_DestroyTexture(texture_);
    texture_ = surface_ ? SDL_CreateTextureFromSurface(ctx.sdl(), surface_) : nullptr;
    contextId_ = ctx.id();
    if (texture_) {
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeLinear);
    } else if (!uploadFailed_) {
        uploadFailed_ = true;  // said once, not every frame
        kf::log("texture upload failed for \"%s\": %s", name_.c_str(), SDL_GetError());
    }
    return texture_;
}

uint32_t Texture::deviceTexture(const RenderContext& ctx) const
{
    return deviceContextId_ == ctx.id() ? deviceTexture_ : 0;
}

void Texture::setDeviceTexture(const RenderContext& ctx, uint32_t name)
{
    if (deviceTexture_ && (deviceContextId_ != ctx.id() || deviceTexture_ != name))
        RenderContext::releaseDeviceTexture(deviceContextId_, deviceTexture_);
    deviceTexture_ = name;
    deviceContextId_ = ctx.id();
}

TextureCache* TextureCache::getInstance()
{
    static TextureCache cache;
    return &cache;
}

Ref<Texture> TextureCache::findImage(const std::string& name)
{
    if (auto it = textures_.find(name); it != textures_.end()) return it->second;
    if (name.empty()) return nullptr;
    std::string path = FileUtils::getInstance()->fullPathForFilename(name);
    if (path.empty()) return nullptr;
    SDL_Surface* s = IMG_Load(path.c_str());
    if (!s) {
        kf::log("cannot decode picture \"%s\": %s", path.c_str(), IMG_GetError());
        return nullptr;
    }
    Ref<Texture> t = Texture::createWithSurface(s, name);
    if (t) textures_[name] = t;
    return t;
}

Ref<Texture> TextureCache::addImage(const std::string& name)
{
    if (Ref<Texture> t = findImage(name)) return t;
    if (reportedMissing_.insert(name).second) kf::log("picture not found: \"%s\"", name.c_str());
    Ref<Texture> p = makePlaceholder(name);
    textures_[name] = p;
    return p;
}

Ref<Texture> TextureCache::addSurface(const std::string& name, SDL_Surface* surface)
{
    Ref<Texture> t = Texture::createWithSurface(surface, name);
    if (t) textures_[name] = t;
    return t;
}

void TextureCache::addTexture(const std::string& name, Ref<Texture> texture)
{
    if (texture) textures_[name] = std::move(texture);
}

void TextureCache::removeTexture(const std::string& name) { textures_.erase(name); }

void TextureCache::removeAll()
{
    textures_.clear();
    reportedMissing_.clear();
}

Ref<Texture> TextureCache::makePlaceholder(const std::string& name)
{
    Ref<Texture> t = Texture::createWithPixels(kPlaceholderSize, kPlaceholderSize, [](int x, int y) {
        bool magenta = ((x / 8) + (y / 8)) % 2 == 0;
        return magenta ? Color4B{255, 0, 255, 255} : Color4B{0, 0, 0, 255};
    }, name);
    if (t) t->placeholder_ = true;
    return t;
}

}  // namespace kf
