#pragma once
// The generated asset set (and the authored content after it) on the asset
// search path for the object's lifetime. At its end the caches that hold what
// was loaded through it (textures, frames, armatures) are emptied and the
// previous search path comes back. As a fixture member it ends after the
// fixture's TearDown, so after the test's scene.
#include <string>
#include <vector>

#include "engine/media/Armature.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture.h"

namespace kf::test {

class GeneratedAssets {
public:
    // Pictures looked up before (placeholders of missing ones among them)
    // are forgotten on the way in and on the way out.
    GeneratedAssets() : saved_(FileUtils::getInstance()->getSearchPaths())
    {
        clearCaches();
        FileUtils::getInstance()->setSearchPaths({KF_GENERATED_ASSETS, KF_SOURCE_ASSETS});
    }
    ~GeneratedAssets()
    {
        clearCaches();
        FileUtils::getInstance()->setSearchPaths(saved_);
    }
    GeneratedAssets(const GeneratedAssets&) = delete;
    GeneratedAssets& operator=(const GeneratedAssets&) = delete;

private:
    static void clearCaches()
    {
        ArmatureDataManager::getInstance()->removeAll();
        SpriteFrameCache::getInstance()->removeAll();
        TextureCache::getInstance()->removeAll();
    }
    std::vector<std::string> saved_;
};

}  // namespace kf::test
