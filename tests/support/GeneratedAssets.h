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
    GeneratedAssets() : saved_(FileUtils::getInstance()->getSearchPaths())
    {
        FileUtils::getInstance()->setSearchPaths({KF_GENERATED_ASSETS, KF_SOURCE_ASSETS});
    }
    ~GeneratedAssets()
    {
        ArmatureDataManager::getInstance()->removeAll();
        SpriteFrameCache::getInstance()->removeAll();
        TextureCache::getInstance()->removeAll();
        FileUtils::getInstance()->setSearchPaths(saved_);
    }
    GeneratedAssets(const GeneratedAssets&) = delete;
    GeneratedAssets& operator=(const GeneratedAssets&) = delete;

private:
    std::vector<std::string> saved_;
};

}  // namespace kf::test
