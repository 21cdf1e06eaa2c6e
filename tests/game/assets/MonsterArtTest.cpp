// The generated monsters hold together in every frame the battle plays: a
// walking or attacking monster's legs start inside its body (no gap opens at
// the hip), and no armed monster's weapon or arm passes over its face while
// it walks, attacks, falls (until it fades) or rises again.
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

// What each armed kind holds; the weapon is drawn with the front arm (bone
// "armF"), kind 8 carries its sack with the back arm ("armB").
struct Armed {
    int kind;
    const char* holds;
};
const Armed kArmed[] = {{1, "club"},  {2, "axe"},      {3, "sword"}, {4, "claws"},
                        {5, "claws"}, {7, "ice club"}, {8, "sack"}};

TEST_F(MonsterArt, WeaponsStayOffTheFace)
{
    kf::test::FrameCapture frames;
    for (const Armed& armed : kArmed) {
        kf::Ref<kf::Armature> a = monster(armed.kind);
        ASSERT_TRUE(a) << armed.kind;
        kf::Ref<kf::Scene> scene = kf::Scene::create();
        a->setPosition(400, 240);
        scene->addChild(a);
        runScene(scene);
        const kf::test::Frame blank = [&] {
            a->setVisible(false);
            kf::test::Frame f = frames.capture();
            a->setVisible(true);
            return f;
        }();
        // The frame with only the bones `shown(name)` says drawn.
        auto draw = [&](auto shown) {
            for (const auto& b : a->getArmatureData().bones)
                if (kf::Sprite* s = a->getBoneSprite(b.name)) s->setVisible(shown(b.name));
            return frames.capture();
        };
        std::string faults;
        int poses = 0, covered = 0;
        for (const auto& [movement, last] : {std::pair{"walk", 40}, std::pair{"attack", 36},
                                             std::pair{"die", 30}, std::pair{"rebirth", 44}}) {
            for (int f = 0; f <= last; f += 2, ++poses) {
                pose(a.get(), movement, f);
                const kf::test::Frame head = draw([](const std::string& b) { return b == "head"; });
                const kf::test::Frame all = draw([](const std::string&) { return true; });
                // The face: what the head draws on its own above its jaw line
                // (its lowest 15 %, where the head sits on the shoulders and
                // the front arm's shoulder may meet it).
                const kf::Rect box = kf::test::changedBox(head, blank);
                ASSERT_GT(box.size.height, 20) << "enemy" << armed.kind << " " << movement << " " << f;
                // Only the face's inner points, two in from its edge: there
                // the head's smoothed outline lets through a little of what
                // lies behind it.
                auto face = [&](int x, int y) {
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx)
                            if (head.at(x + dx, y + dy) == blank.at(x + dx, y + dy)) return false;
                    return true;
                };
                std::string here;
                for (const char* arm : {"armF", "armB"}) {
                    // What the arm draws over the face is what hiding it
                    // changes there (an arm drawn behind the head changes
                    // nothing on the face).
                    const kf::test::Frame without = draw([&](const std::string& b) { return b != arm; });
                    int over = 0;
                    for (int y = int(box.minY() + box.size.height * 0.15f); y < int(box.maxY()); ++y)
                        for (int x = int(box.minX()); x < int(box.maxX()); ++x)
                            if (face(x, y) && !(all.at(x, y) == without.at(x, y))) ++over;
                    if (over > 0) here += " " + std::string(arm) + " " + std::to_string(over) + " points";
                }
                if (!here.empty()) {
                    ++covered;
                    faults += "\n  " + std::string(movement) + " frame " + std::to_string(f) + ":" + here;
                }
            }
        }
        EXPECT_EQ(covered, 0) << "enemy" << armed.kind << " (" << armed.holds
                              << "): an arm covers the face in " << covered << " of " << poses << " poses"
                              << faults;
    }
}

}  // namespace
