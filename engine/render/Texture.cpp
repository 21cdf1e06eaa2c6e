/*
 * Turns picture files, or pixels made in code, into shared RGBA surfaces and keeps a copy of each
 * for the renderer that draws it. File bytes are recognised by their first bytes, sized from the
 * header and checked against the limit before the one matching decoder runs; every new picture
 * then ends up in createWithSurface. Renderer and device copies are tagged with a context id, so a
 * copy made for another context is not reused. The cache stores pictures by name, placeholders
 * included, so a failed name is not searched for again while its entry stands.
 */
#include "engine/render/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/RenderContext.h"

namespace kf {

namespace {

// The cast keeps bytes from 0x80 up positive where char is signed. Nothing is range checked here:
// callers test the size first.
unsigned byteAt(std::string_view b, size_t i)
{
    return static_cast<unsigned char>(b[i]);
}
long long be16(std::string_view b, size_t i)
{
    return (byteAt(b, i) << 8) | byteAt(b, i + 1);
}
// Held in 64 bits, so a claimed side of 0xFFFFFFFF stays 4294967295 and fails the upper limit
// instead of turning negative.
long long be32(std::string_view b, size_t i)
{
    return (be16(b, i) << 16) | be16(b, i + 2);
}
// BMP sides are signed: the bytes FF FF FF FF give -1, which pictureSizeFromHeader turns into 1.
long long le32(std::string_view b, size_t i)
{
    uint32_t v = byteAt(b, i) | (byteAt(b, i + 1) << 8) | (byteAt(b, i + 2) << 16) |
                 (uint32_t(byteAt(b, i + 3)) << 24);
    return static_cast<int32_t>(v);
}

enum class PictureKind { Unknown, Png, Jpeg, Bmp };

PictureKind pictureKind(std::string_view b)
{
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return PictureKind::Png;
    if (b.size() >= 3 && byteAt(b, 0) == 0xFF && byteAt(b, 1) == 0xD8 && byteAt(b, 2) == 0xFF)
        return PictureKind::Jpeg;
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return PictureKind::Bmp;
    return PictureKind::Unknown;
}

// The frame header (SOF) of a JPEG: the markers are walked by their lengths
// up to the first SOF; the scan data (SOS) comes after it in a valid file.
std::optional<PictureSize> jpegSize(std::string_view b)
{
    // Skips the two-byte start marker that pictureKind has already matched. From here on pos
    // stands on the 0xFF that opens a marker.
    size_t pos = 2;
    while (pos + 4 <= b.size()) {
        if (byteAt(b, pos) != 0xFF) return std::nullopt;
        unsigned marker = byteAt(b, pos + 1);
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end or scan before any frame
        long long length = be16(b, pos + 2);
        if (length < 2) return std::nullopt;
        // C4, C8 and CC lie within the SOF range but are not frame headers, so they are stepped
        // over like other segments.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // After the marker (2 bytes), length (2) and precision (1) come height at pos + 5 and
            // width at pos + 7, so nine bytes must be there.
            if (pos + 9 > b.size()) return std::nullopt;
            return PictureSize{be16(b, pos + 7), be16(b, pos + 5)};
        }
        // The length counts its own two bytes but not the marker: a length of 16 moves pos on by
        // 18. Lengths below 2 were refused above.
        pos += 2 + static_cast<size_t>(length);
    }
    return std::nullopt;
}

// Decodes with the one decoder of the kind the header names. (SDL_image's
// typed loading would still try every format it recognises in the bytes
// first: a "JPEG" holding "<svg" went to its SVG reader.)
SDL_Surface* decode(PictureKind kind, SDL_RWops* rw)
{
    switch (kind) {
        case PictureKind::Png:
            return IMG_LoadPNG_RW(rw);
        case PictureKind::Jpeg:
            return IMG_LoadJPG_RW(rw);
        case PictureKind::Bmp:
            return IMG_LoadBMP_RW(rw);
        case PictureKind::Unknown:
            break;
    }
    return nullptr;
}

}  // namespace

std::optional<PictureSize> pictureSizeFromHeader(std::string_view b)
{
    switch (pictureKind(b)) {
        case PictureKind::Png:
            // The height field ends at byte 23, hence 24 bytes. IHDR has to be the first chunk for
            // the fixed offsets to hold.
            if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
            return PictureSize{be32(b, 16), be32(b, 20)};
        case PictureKind::Jpeg:
            return jpegSize(b);
        case PictureKind::Bmp: {
            if (b.size() < 26) return std::nullopt;
            long long w = le32(b, 18), h = le32(b, 22);
            return PictureSize{w < 0 ? -w : w, h < 0 ? -h : h};  // negative height: rows top down
        }
        case PictureKind::Unknown:
            break;
    }
    return std::nullopt;
}

// Owns the surface from the call on: it is either kept as it is or freed once converted, even when
// the conversion fails. The caller must not free it afterwards. The RGBA32 layout is what lets
// alphaAt and isOpaque read alpha at byte x * 4 + 3.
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

Ref<Texture> Texture::createWithPixels(int width, int height,
                                       const std::function<Color4B(int x, int y)>& pixel, std::string name)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by pitch, not width * 4, because SDL may pad them.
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
    // Destroying an SDL renderer also destroys its textures, so the pointer may only be used while
    // its context is live.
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
        // Starts at 1 when there is a surface and drops to 0 at the first pixel whose alpha is not
        // 255, which also ends the outer loop. Later calls use the stored answer.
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

// Keeps one renderer copy at a time: asking with another context drops the old copy and uploads
// the surface again. A failed upload leaves texture_ null, so the next call tries again, but only
// the first failure is logged.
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
    // Setting the same name again for the same context must not release it, since that copy is
    // still in use.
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

// Only successes are stored here. Once addImage has stored a placeholder under a name, this
// returns that placeholder too.
Ref<Texture> TextureCache::findImage(const std::string& name)
{
    if (auto it = textures_.find(name); it != textures_.end()) return it->second;
    if (name.empty()) return nullptr;
    std::string path = FileUtils::getInstance()->fullPathForFilename(name);
    if (path.empty()) return nullptr;
    bool read = false;
    std::string bytes = FileUtils::getInstance()->getFileData(path, true, &read);
    if (!read) {
        kf::log("cannot read picture \"%s\"", path.c_str());
        return nullptr;
    }
    Ref<Texture> t = Texture::createWithFileData(bytes, name, path);
    if (t) textures_[name] = t;
    return t;
}

Ref<Texture> Texture::createWithFileData(std::string_view bytes, std::string name, const std::string& shownAs)
{
    const char* shown = shownAs.empty() ? name.c_str() : shownAs.c_str();
    // The size comes from the header before anything is decoded: a few bytes
    // can claim pixels enough to exhaust the memory.
    std::optional<PictureSize> size = pictureSizeFromHeader(bytes);
    if (!size) {
        kf::log("cannot decode picture \"%s\": not a PNG, JPEG or BMP file with a whole header", shown);
        return nullptr;
    }
    if (size->width < 1 || size->height < 1 || size->width > kMaxPictureSide ||
        size->height > kMaxPictureSide) {
        kf::log("picture \"%s\" refused: its header says %lld x %lld pixels (at most %d on a side)", shown,
                size->width, size->height, kMaxPictureSide);
        return nullptr;
    }
    // SDL_RWFromConstMem takes the size as an int, so a larger count would not survive the cast
    // below.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        kf::log("cannot decode picture \"%s\": the file is too large", shown);
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* s = rw ? decode(pictureKind(bytes), rw) : nullptr;
    // The typed SDL_image loaders leave the stream open, so it is closed here whether or not
    // decoding worked.
    if (rw) SDL_RWclose(rw);
    if (!s) {
        kf::log("cannot decode picture \"%s\": %s", shown, IMG_GetError());
        return nullptr;
    }
    return createWithSurface(s, std::move(name));
}
Ref<Texture> TextureCache::addImage(const std::string& name)
{
    if (Ref<Texture> t = findImage(name)) return t;
    if (reportedMissing_.insert(name).second) kf::log("picture not found: \"%s\"", name.c_str());
    Ref<Texture> p = makePlaceholder(name);
    // Storing the placeholder spares later calls the file search. A picture that appears on disk
    // afterwards is picked up only once this entry is removed.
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

// Whoever still holds a Ref keeps the picture alive. The name stays in reportedMissing_, so a
// missing picture is not logged a second time; removeAll forgets that as well.
void TextureCache::removeTexture(const std::string& name)
{
    textures_.erase(name);
}

void TextureCache::removeAll()
{
    textures_.clear();
    reportedMissing_.clear();
}

Ref<Texture> TextureCache::makePlaceholder(const std::string& name)
{
    Ref<Texture> t = Texture::createWithPixels(
        kPlaceholderSize, kPlaceholderSize,
        [](int x, int y) {
            // Squares of 8 pixels, 4 by 4 in all: (0, 0) sums to 0 and is magenta, (8, 0) sums to
            // 1 and is black, (8, 8) sums to 2 and is magenta again.
            bool magenta = ((x / 8) + (y / 8)) % 2 == 0;
            return magenta ? Color4B{255, 0, 255, 255} : Color4B{0, 0, 0, 255};
        },
        name);
    if (t) t->placeholder_ = true;
    return t;
}

}  // namespace kf
