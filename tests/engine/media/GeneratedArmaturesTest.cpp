// The armatures of the generated asset set load with this loader, name the
// movements the game plays, and every display frame is in their atlases.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Log.h"
#include "engine/media/Armature.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"

namespace {

TEST(GeneratedArmatures, LoadWithTheirMovementsAndFrames)
{
    const std::string dir = KF_GENERATED_ASSETS;
    // The asset folder is fixed at build time. If its first file is absent the test is skipped, so
    // a build without the generated set does not count as a failure.
    if (!std::filesystem::exists(dir + "/enemy1.ExportJson")) GTEST_SKIP() << "no generated asset set in " << dir;
    std::vector<std::string> logs;
    kf::setLogSink([&](const std::string& l) { logs.push_back(l); });
    auto saved = kf::FileUtils::getInstance()->getSearchPaths();
    // The generated folder becomes the one search path, so the bare names in the cases can resolve
    // nowhere else.
    kf::FileUtils::getInstance()->setSearchPaths({dir});
    auto* mgr = kf::ArmatureDataManager::getInstance();
    mgr->removeAll();

    struct Case {
        std::string file, armature;
        std::vector<std::string> movements;
    };
    std::vector<Case> cases;
    for (int i = 1; i <= 9; ++i) {
        std::vector<std::string> moves = {"walk", "attack", "die"};
        // This gives enemy5 four movements and the other enemies three. The kind counts from 0 and
        // the file number from 1, so i == 5 is kind 4.
        if (i == 5) moves.push_back("rebirth");  // kind 4 rises once
        cases.push_back({"enemy" + std::to_string(i) + ".ExportJson", "enemy" + std::to_string(i), moves});
    }
    cases.push_back({"dijing1.ExportJson", "dijing1", {"walk", "xiuli"}});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(mgr->addArmatureFileInfo(c.file));
        auto a = kf::Armature::create(c.armature);
        ASSERT_TRUE(a);
        for (const auto& m : c.movements) {
            EXPECT_NE(a->getArmatureData().movement(m), nullptr) << m;
            // The lookup above shows that the movement is in the data; the ID read back after play
            // shows that the animation switched to it.
            a->getAnimation()->play(m);
            EXPECT_EQ(a->getAnimation()->getCurrentMovementID(), m);
        }
        EXPECT_GT(a->getContentSize().width, 0);
        EXPECT_GT(a->getContentSize().height, 0);
        for (const auto& bone : a->getArmatureData().bones)
            for (const auto& d : bone.displays)
                EXPECT_TRUE(kf::SpriteFrameCache::getInstance()->hasAtlasFrame(d.frameName)) << d.frameName;
    }
    // A message logged while loading, creating or playing fails the test even when the
    // expectations above held.
    for (const auto& l : logs) ADD_FAILURE() << "logged: " << l;
    mgr->removeAll();
    kf::FileUtils::getInstance()->setSearchPaths(saved);
    kf::setLogSink({});
}

}  // namespace
