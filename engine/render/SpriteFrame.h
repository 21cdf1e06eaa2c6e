#pragma once
// Sprite frames: a rectangle of a texture with the trimming information that
// sprite packers write (rotation in the atlas, offset of the trimmed picture
// from the centre of its source, the untrimmed source size).
//
// SpriteFrameCache: the shared frames by name, filled from ".plist" frame
// atlases (formats 0 to 3 of the packers' XML property list). A name that is
// not in any atlas but names a standalone picture gets a frame covering the
// whole picture.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Object.h"
#include "engine/render/Texture.h"

namespace kf {

class SpriteFrame : public Object {
public:
    // The whole rectangle untrimmed and unrotated.
    static Ref<SpriteFrame> create(Ref<Texture> texture, const Rect& rect);
    // rect: where the picture lies in the texture (its size is the picture's
    // size before rotation: a rotated frame covers rect.size.height x
    // rect.size.width texels); offset: centre of the trimmed picture minus
    // centre of the source, y up; originalSize: the untrimmed source size.
    static Ref<SpriteFrame> create(Ref<Texture> texture, const Rect& rect, bool rotated, Vec2 offset,
                                   Size originalSize);

    Texture* getTexture() const { return texture_.get(); }
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    Vec2 getOffset() const { return offset_; }
    Size getOriginalSize() const { return originalSize_; }

private:
    Ref<Texture> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

// One frame of an atlas file as written.
struct AtlasFrameInfo {
    std::string name;
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size sourceSize;
    std::vector<std::string> aliases;
};

struct AtlasInfo {
    bool ok = false;
    std::string textureFileName;  // from the metadata; may be empty
    std::vector<AtlasFrameInfo> frames;
};

// Parses the text of a ".plist" atlas. A malformed file is logged with
// `fileName` and yields ok = false and no frames.
AtlasInfo parseFrameAtlas(std::string_view text, const std::string& fileName);

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    // Loads the atlas once; the texture is the metadata's picture (beside the
    // atlas), else the atlas name with ".png".
    void addSpriteFramesWithFile(const std::string& plist);
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    // Adds frames from atlas text already read (tests, the fuzz target).
    // Returns the number of frames added.
    size_t addSpriteFramesWithText(std::string_view text, const std::string& fileName, Ref<Texture> texture);
    void addSpriteFrame(Ref<SpriteFrame> frame, const std::string& name);
    // The named frame; a standalone picture of that name when no atlas has
    // it; null otherwise.
    SpriteFrame* getSpriteFrame(const std::string& name);
    bool hasAtlasFrame(const std::string& name) const { return frames_.count(name) != 0; }
    void removeSpriteFrameByName(const std::string& name) { frames_.erase(name); }
    void removeAll();

private:
    void addFrames(const AtlasInfo& info, const Ref<Texture>& texture);
    std::unordered_map<std::string, Ref<SpriteFrame>> frames_;
    std::unordered_set<std::string> loadedFiles_;
};

}  // namespace kf
