#pragma once
// Pictures. A Texture keeps the decoded pixels (an SDL surface) and makes the
// renderer's texture on first use with each render context, so pictures can
// be loaded before any window exists and survive a renderer being replaced.
//
// TextureCache: one Texture per picture name, found through the asset search
// path. A missing picture is logged once and replaced by a fixed-size
// placeholder (magenta and black squares) so it is visible, never a crash.
// So is a picture whose header claims more than kMaxPictureSide pixels on a
// side, or whose size cannot be read from its header: its pixels are never
// decoded.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Geometry.h"
#include "engine/core/Object.h"

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace kf {

class RenderContext;

// The largest picture side the cache decodes (a 8192 x 8192 picture is
// 256 MiB of pixels).
constexpr int kMaxPictureSide = 8192;

// Width and height as written in the header of a PNG, JPEG, GIF or BMP file,
// without decoding anything; nothing for other or cut-off headers.
struct PictureSize {
    long long width = 0, height = 0;
};
std::optional<PictureSize> pictureSizeFromHeader(std::string_view bytes);

class Texture : public Object {
public:
    // Takes ownership of `surface` (converted to 32-bit RGBA). Null when the
    // surface is null.
    static Ref<Texture> createWithSurface(SDL_Surface* surface, std::string name = {});
    // A picture file's bytes (PNG, JPEG or BMP), decoded only when its header
    // gives a size within kMaxPictureSide. Null otherwise, or when decoding
    // fails; logged either way, naming `shownAs` (a path) or `name`.
    static Ref<Texture> createWithFileData(std::string_view bytes, std::string name,
                                           const std::string& shownAs = {});
    // Pixels made in code: `pixel(x, y)` for each pixel, y from the top.
    static Ref<Texture> createWithPixels(int width, int height, const std::function<Color4B(int x, int y)>& pixel,
                                         std::string name = {});
    ~Texture() override;

    const std::string& getName() const { return name_; }
    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    Size getContentSize() const { return Size(float(width_), float(height_)); }
    bool isPlaceholder() const { return placeholder_; }
    // The decoded pixels (RGBA8888), for tests and alpha queries.
    SDL_Surface* getSurface() const { return surface_; }
    // Alpha (0-255) of the pixel at (x, y), top-left origin; 0 outside.
    uint8_t alphaAt(int x, int y) const;
    // Every pixel's alpha is 255 (worked out on first call; the pixels of
    // a texture do not change).
    bool isOpaque() const;

    // The renderer's texture for `ctx`, made on first use.
    SDL_Texture* sdlTexture(RenderContext& ctx);
    // A render device's copy of the pixels for `ctx` (a GL texture name), 0
    // when it has none yet; the device makes it on first use and sets it.
    // A copy it replaces is handed back to its context.
    uint32_t deviceTexture(const RenderContext& ctx) const;
    void setDeviceTexture(const RenderContext& ctx, uint32_t name);

private:
    friend class TextureCache;
    Texture() = default;
    std::string name_;
    SDL_Surface* surface_ = nullptr;
    int width_ = 0, height_ = 0;
    bool placeholder_ = false;
    bool uploadFailed_ = false;
    mutable int8_t opaque_ = -1;  // unknown, 0 or 1
    SDL_Texture* texture_ = nullptr;
    uint64_t contextId_ = 0;  // the context texture_ belongs to
    uint32_t deviceTexture_ = 0;
    uint64_t deviceContextId_ = 0;  // the context deviceTexture_ belongs to
};

class TextureCache {
public:
    static TextureCache* getInstance();

    // The picture `name` (through the search path); the placeholder when it
    // cannot be loaded (logged once per name).
    Ref<Texture> addImage(const std::string& name);
    // Null when the picture cannot be loaded; logs nothing.
    Ref<Texture> findImage(const std::string& name);
    // Registers pixels made in code under `name` (takes the surface).
    Ref<Texture> addSurface(const std::string& name, SDL_Surface* surface);
    void addTexture(const std::string& name, Ref<Texture> texture);
    bool hasImage(const std::string& name) const { return textures_.count(name) != 0; }
    void removeTexture(const std::string& name);
    void removeAll();

    static constexpr int kPlaceholderSize = 32;
    // A new placeholder picture.
    static Ref<Texture> makePlaceholder(const std::string& name);

private:
    std::unordered_map<std::string, Ref<Texture>> textures_;
    std::unordered_set<std::string> reportedMissing_;
};

}  // namespace kf
