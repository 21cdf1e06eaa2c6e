/*
 * Reads XML frame atlases into plain records and keeps the resulting frames in a shared cache by
 * name. parseFrameAtlas finds the frames and the format, then readFrame converts each entry
 * through small readers that reject wrong element types and bad numbers. One bad entry refuses the
 * whole atlas, so the cache receives either all its frames or none. Lookups go to the cached names
 * first, then to standalone pictures, which are cached in turn.
 */
#include "engine/render/SpriteFrame.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/platform/FileUtils.h"

namespace kf {

Ref<SpriteFrame> SpriteFrame::create(Ref<Texture> texture, const Rect& rect)
{
    return create(std::move(texture), rect, false, {}, rect.size);
}

Ref<SpriteFrame> SpriteFrame::create(Ref<Texture> texture, const Rect& rect, bool rotated, Vec2 offset,
                                     Size originalSize)
{
    Ref<SpriteFrame> f = adoptRef(new SpriteFrame());
    f->texture_ = std::move(texture);
    f->rect_ = rect;
    f->rotated_ = rotated;
    f->offset_ = offset;
    f->originalSize_ = originalSize;
    return f;
}

namespace {

// Reads the numbers of "{{x,y},{w,h}}" or "{x,y}"; false unless exactly
// `count` finite numbers are found.
bool readNumbers(const char* s, float* out, int count)
{
    // Braces and commas count as plain separators, so nesting isn't checked: "{{2,3},{40,50}}" and
    // "2 3 40 50" both give four numbers. On failure `out` may already be partly written, so
    // callers use it only after true.
    int n = 0;
    while (*s) {
        if (std::strchr("{}, \t\r\n", *s)) {
            ++s;
            continue;
        }
        char* end = nullptr;
        float v = std::strtof(s, &end);
        if (end == s || !std::isfinite(v) || n >= count) return false;
        out[n++] = v;
        s = end;
    }
    return n == count;
}

// The value element that follows <key>name</key> in a dict, or an empty node.
pugi::xml_node dictValue(pugi::xml_node dict, const char* name)
{
    // A property list dict alternates keys and values as siblings. pugixml's default parsing drops
    // comments and blank text, so the next sibling is the value. The first matching key wins, and
    // an empty dict node simply yields an empty result.
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key"))
        if (std::strcmp(k.child_value(), name) == 0) return k.next_sibling();
    return {};
}

bool readBool(pugi::xml_node v, bool& out)
{
    if (!v) return true;  // absent: false
    if (std::strcmp(v.name(), "true") == 0) out = true;
    else if (std::strcmp(v.name(), "false") == 0) out = false;
    else return false;
    return true;
}

bool readScalar(pugi::xml_node v, float& out)
{
    if (!v || (std::strcmp(v.name(), "integer") != 0 && std::strcmp(v.name(), "real") != 0)) return false;
    return readNumbers(v.child_value(), &out, 1);
}

bool readString(pugi::xml_node v, float* out, int count)
{
    return v && std::strcmp(v.name(), "string") == 0 && readNumbers(v.child_value(), out, count);
}

// Reads one frame dict; the reason is set when it is malformed.
bool readFrame(pugi::xml_node d, int format, AtlasFrameInfo& f, const char*& reason)
{
    float r[4], o[2], s[2];
    reason = "bad frame entry";
    switch (format) {
    case 0: {
        float x, y, w, h, ox, oy, sw, sh;
        if (!readScalar(dictValue(d, "x"), x) || !readScalar(dictValue(d, "y"), y) ||
            !readScalar(dictValue(d, "width"), w) || !readScalar(dictValue(d, "height"), h) ||
            !readScalar(dictValue(d, "offsetX"), ox) || !readScalar(dictValue(d, "offsetY"), oy))
            return false;
        // If either original side is missing or unreadable, both fall back to the trimmed size, so
        // the two sides come from the same source.
        if (!readScalar(dictValue(d, "originalWidth"), sw) || !readScalar(dictValue(d, "originalHeight"), sh)) {
            sw = w;
            sh = h;
        }
        f.rect = {x, y, w, h};
        f.offset = {ox, oy};
        f.sourceSize = {std::fabs(sw), std::fabs(sh)};
        break;
    }
    case 1:
    case 2:
        if (!readString(dictValue(d, "frame"), r, 4) || !readString(dictValue(d, "offset"), o, 2) ||
            !readString(dictValue(d, "sourceSize"), s, 2))
            return false;
        // Format 1 entries stay unrotated even if they hold such a key; only format 2 reads it.
        if (format == 2 && !readBool(dictValue(d, "rotated"), f.rotated)) return false;
        f.rect = {r[0], r[1], r[2], r[3]};
        f.offset = {o[0], o[1]};
        f.sourceSize = {s[0], s[1]};
        break;
    case 3: {
        float sz[2];
        if (!readString(dictValue(d, "textureRect"), r, 4) || !readString(dictValue(d, "spriteOffset"), o, 2) ||
            !readString(dictValue(d, "spriteSourceSize"), s, 2) || !readBool(dictValue(d, "textureRotated"), f.rotated))
            return false;
        // spriteSize is optional and replaces only the region's size: textureRect
        // {{10,20},{64,32}} with spriteSize {60,30} gives a 60 x 30 region still at (10, 20).
        if (readString(dictValue(d, "spriteSize"), sz, 2)) {
            r[2] = sz[0];
            r[3] = sz[1];
        }
        f.rect = {r[0], r[1], r[2], r[3]};
        f.offset = {o[0], o[1]};
        f.sourceSize = {s[0], s[1]};
        if (pugi::xml_node a = dictValue(d, "aliases"); a && std::strcmp(a.name(), "array") == 0)
            for (pugi::xml_node e = a.child("string"); e; e = e.next_sibling("string"))
                f.aliases.emplace_back(e.child_value());
        break;
    }
    default:
        reason = "unsupported format";
        return false;
    }
    // Offsets are left out of this check because a trimmed picture may lie on either side of its
    // source's centre. NaN can't slip past the comparisons, since readNumbers accepts finite
    // values only.
    if (f.rect.size.width < 0 || f.rect.size.height < 0 || f.rect.origin.x < 0 || f.rect.origin.y < 0 ||
        f.sourceSize.width < 0 || f.sourceSize.height < 0) {
        reason = "negative rectangle";
        return false;
    }
    return true;
}

// Keeps the slash so a file name can be appended directly: "ui/menu.plist" gives "ui/", and a bare
// name gives an empty string.
std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

AtlasInfo parseFrameAtlas(std::string_view text, const std::string& fileName)
{
    AtlasInfo info;
    // Clears what was gathered so far, so a failure at a late frame doesn't hand out the earlier
    // ones.
    auto fail = [&](const char* reason) {
        kf::log("malformed frame atlas \"%s\": %s", fileName.c_str(), reason);
        info = AtlasInfo{};
        return info;
    };
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
    if (!parsed) return fail(parsed.description());
    pugi::xml_node root = doc.child("plist").child("dict");
    if (!root) return fail("no top-level dict");
    pugi::xml_node frames = dictValue(root, "frames");
    if (!frames || std::strcmp(frames.name(), "dict") != 0) return fail("no frames dict");

    // Stays -1 when the metadata gives no format; each frame's format is then judged from its own
    // keys.
    int format = -1;
    if (pugi::xml_node meta = dictValue(root, "metadata"); meta && std::strcmp(meta.name(), "dict") == 0) {
        float fmt;
        if (pugi::xml_node v = dictValue(meta, "format")) {
            if (!readScalar(v, fmt)) return fail("bad format number");
            // Known formats are 0..3; anything else (huge, NaN, fractional)
            // is refused before it is converted.
            if (!(fmt >= 0 && fmt <= 3) || fmt != std::floor(fmt)) return fail("unsupported format");
            format = int(fmt);
        }
        pugi::xml_node tex = dictValue(meta, "textureFileName");
        if (!tex) tex = dictValue(meta, "realTextureFileName");
        if (tex && std::strcmp(tex.name(), "string") == 0) info.textureFileName = tex.child_value();
    }

    for (pugi::xml_node k = frames.child("key"); k; k = k.next_sibling("key")) {
        pugi::xml_node d = k.next_sibling();
        if (!d || std::strcmp(d.name(), "dict") != 0) return fail("frame without a dict");
        int fmt = format;
        // Formats 1 and 2 share the "frame" key. Taking 2 reads both, since its rotation key may
        // be absent.
        if (fmt < 0) fmt = dictValue(d, "textureRect") ? 3 : dictValue(d, "frame") ? 2 : 0;
        AtlasFrameInfo f;
        f.name = k.child_value();
        const char* reason = nullptr;
        if (f.name.empty()) return fail("frame without a name");
        if (!readFrame(d, fmt, f, reason)) return fail(reason);
        info.frames.push_back(std::move(f));
    }
    info.ok = true;
    return info;
}

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    static SpriteFrameCache cache;
    return &cache;
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) { addSpriteFramesWithFile(plist, {}); }

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile)
{
    // The atlas path alone is the key, so a second call with another texture file changes nothing.
    // The path is recorded only after a successful parse, which lets a missing or malformed atlas
    // be tried again.
    if (loadedFiles_.count(plist)) return;
    bool ok = false;
    std::string text = FileUtils::getInstance()->getFileData(plist, false, &ok);
    if (!ok) {
        kf::log("frame atlas not found: \"%s\"", plist.c_str());
        return;
    }
    AtlasInfo info = parseFrameAtlas(text, plist);
    if (!info.ok) return;
    loadedFiles_.insert(plist);
    std::string tex = textureFile;
    // An explicit texture file wins over the metadata. For "ui/menu.plist" naming "menu.png",
    // "ui/menu.png" is tried first, then "menu.png" as written. With no name at all, the atlas
    // path with its extension replaced is used.
    if (tex.empty() && !info.textureFileName.empty()) {
        tex = folderOf(plist) + info.textureFileName;
        if (!FileUtils::getInstance()->isFileExist(tex)) tex = info.textureFileName;
    }
    if (tex.empty()) {
        tex = plist;
        size_t dot = tex.rfind('.');
        if (dot != std::string::npos) tex.resize(dot);
        tex += ".png";
    }
    addFrames(info, TextureCache::getInstance()->addImage(tex));
}

void SpriteFrameCache::addFrames(const AtlasInfo& info, const Ref<Texture>& texture)
{
    for (auto& f : info.frames) {
        Ref<SpriteFrame> frame = SpriteFrame::create(texture, f.rect, f.rotated, f.offset, f.sourceSize);
        // Aliases share one frame object with the main name. An existing entry of the same name is
        // replaced, and the frame's own name is written last, so it wins over an equal alias.
        for (auto& alias : f.aliases) frames_[alias] = frame;
        frames_[f.name] = frame;
    }
}

size_t SpriteFrameCache::addSpriteFramesWithText(std::string_view text, const std::string& fileName,
                                                 Ref<Texture> texture)
{
    AtlasInfo info = parseFrameAtlas(text, fileName);
    addFrames(info, texture);
    // Counts the atlas entries, not aliases or distinct names; malformed text gives 0.
    // loadedFiles_ isn't touched, so the same text can be added again.
    return info.frames.size();
}

void SpriteFrameCache::addSpriteFrame(Ref<SpriteFrame> frame, const std::string& name)
{
    if (frame) frames_[name] = std::move(frame);
}

// The returned pointer is borrowed from the cache: a caller that needs the frame after its entry
// is removed or replaced must hold a Ref. A standalone picture's frame is stored under the name,
// so later lookups return the same object.
SpriteFrame* SpriteFrameCache::getSpriteFrame(const std::string& name)
{
    if (auto it = frames_.find(name); it != frames_.end()) return it->second.get();
    Ref<Texture> t = TextureCache::getInstance()->findImage(name);
    if (!t) return nullptr;
    Ref<SpriteFrame> f = SpriteFrame::create(t, Rect(0, 0, float(t->getPixelsWide()), float(t->getPixelsHigh())));
    frames_[name] = f;
    return f.get();
}

void SpriteFrameCache::removeAll()
{
    // Both are cleared together; if the file list stayed, addSpriteFramesWithFile would skip
    // atlases whose frames are gone.
    frames_.clear();
    loadedFiles_.clear();
}

}  // namespace kf
