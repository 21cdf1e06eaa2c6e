// The generated monsters hold together in every frame the battle plays: a
// walking or attacking monster's legs start inside its body (no gap opens at
// the hip), and the skeleton's sword never passes over its face.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/media/Armature.h"
#include "engine/render/Sprite.h"
#include "tests/support/FrameCapture.h"
#include "tests/support/GeneratedAssets.h"
#include "tests/support/Harness.h"

namespace {

// The monster kinds built as a body on two legs (armatures "enemy%d");
// kind 6 (the bomb) and kind 9 (the chest) sit on their legs.
const int kHumanoids[] = {1, 2, 3, 4, 5, 7, 8};

class MonsterArt : public kf::test::SceneTest {
protected:
    static kf::Ref<kf::Armature> monster(int kind)
    {
        const std::string name = "enemy" + std::to_string(kind);
        EXPECT_TRUE(kf::ArmatureDataManager::getInstance()->addArmatureFileInfo(name + ".ExportJson"));
        return kf::Armature::create(name);
    }

    // Holds the armature at `frame` of the movement.
    static void pose(kf::Armature* a, const std::string& movement, int frame)
    {
        a->getAnimation()->play(movement, 0);
        if (frame > 0) a->update(float(frame) / 60.0f);
        a->getAnimation()->pause();
    }

    kf::test::GeneratedAssets assets_;
};

TEST_F(MonsterArt, LegsStartInsideTheBodyWhileWalkingAndAttacking)
{
    for (int kind : kHumanoids) {
        kf::Ref<kf::Armature> a = monster(kind);
        ASSERT_TRUE(a) << kind;
        kf::Sprite* body = a->getBoneSprite("body");
        ASSERT_NE(body, nullptr);
        const kf::Size cs = body->getContentSize();
        for (const auto& [movement, frames] : {std::pair{"walk", 40}, std::pair{"attack", 36}}) {
            for (int f = 0; f <= frames; f += 2) {
                pose(a.get(), movement, f);
                // The body's picture is drawn at the body bone (no skin offset).
                const kf::Transform toBody = a->getBoneTransform("body").inverse();
                for (const char* leg : {"legF", "legB"}) {
                    const kf::Vec2 hip = toBody.apply(a->getBoneTransform(leg).apply({0, 0}));
                    // Well inside the picture, which has a few points of
                    // transparent margin around the drawn torso.
                    EXPECT_GE(hip.y, -cs.height / 2 + cs.height * 0.15f)
                        << "enemy" << kind << " " << movement << " " << f << " " << leg << ": the hip is "
                        << (hip.y + cs.height / 2) << " above the body picture's lower edge";
                    EXPECT_LE(std::fabs(hip.x), cs.width / 2 - cs.width * 0.15f)
                        << "enemy" << kind << " " << movement << " " << f << " " << leg;
                }
            }
        }
    }
}

TEST_F(MonsterArt, SkeletonsSwordStaysOffItsFace)
{
    kf::Ref<kf::Armature> a = monster(3);
    ASSERT_TRUE(a);
    kf::Ref<kf::Scene> scene = kf::Scene::create();
    a->setPosition(400, 240);
    scene->addChild(a);
    runScene(scene);
    kf::test::FrameCapture frames;
    const kf::test::Frame blank = [&] {
        a->setVisible(false);
        kf::test::Frame f = frames.capture();
        a->setVisible(true);
        return f;
    }();
    // The pixels one bone draws on its own.
    auto only = [&](const std::string& bone) {
        for (const auto& b : a->getArmatureData().bones)
            if (kf::Sprite* s = a->getBoneSprite(b.name)) s->setVisible(b.name == bone);
        return frames.capture();
    };
    for (const auto& [movement, frames] : {std::pair{"walk", 40}, std::pair{"attack", 36}}) {
        for (int f = 0; f <= frames; f += 2) {
            pose(a.get(), movement, f);
            const kf::test::Frame head = only("head"), arm = only("armF");
            // The face: the head above its jaw line (its lowest 15 %, where
            // the head sits on the shoulders and the sword arm's shoulder
            // may meet it).
            const kf::Rect box = kf::test::changedBox(head, blank);
            ASSERT_GT(box.size.height, 20);
            int over = 0;
            for (int y = int(box.minY() + box.size.height * 0.15f); y < int(box.maxY()); ++y)
                for (int x = int(box.minX()); x < int(box.maxX()); ++x)
                    if (!(head.at(x, y) == blank.at(x, y)) && !(arm.at(x, y) == blank.at(x, y))) ++over;
            EXPECT_EQ(over, 0) << movement << " " << f << ": the sword arm covers " << over
                               << " points of the face";
        }
    }
}

}  // namespace
