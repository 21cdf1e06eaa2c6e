// The monsters' contact sheet (`--scene gallery-monsters`): three kinds a
// page, each held still at its walk, attack and death frames, the pages
// turning every 3 s or at a tap.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "desktop/dev/DevScenes.h"
#include "engine/media/Armature.h"
#include "engine/ui/SceneRegistry.h"
#include "tests/support/GeneratedAssets.h"
#include "tests/support/Harness.h"

namespace {

class MonsterSheet : public kf::test::SceneTest {
protected:
    void SetUp() override
    {
        dev::registerDevScenes();
        kf::Ref<kf::Scene> scene = kf::SceneRegistry::getInstance()->create("gallery-monsters");
        ASSERT_TRUE(scene);
        runScene(scene);
    }
    // The armatures on show, by name, with what each shows.
    struct Shown {
        std::set<std::string> kinds;
        std::set<std::string> movements;
        int count = 0;
        int moving = 0;
    };
    Shown shown() const
    {
        Shown s;
        collect(getRunningScene(), s);
        return s;
    }
    static void collect(kf::Node* n, Shown& s)
    {
        for (auto& c : n->getChildren()) {
            if (auto* a = dynamic_cast<kf::Armature*>(c.get())) {
                ++s.count;
                s.kinds.insert(a->getArmatureData().name);
                s.movements.insert(a->getAnimation()->getCurrentMovementID());
                if (a->getAnimation()->isPlaying()) ++s.moving;
            }
            collect(c.get(), s);
        }
    }

    kf::test::GeneratedAssets assets_;
};

TEST_F(MonsterSheet, ShowsThreeKindsAPageHeldAtTheirFramesAndTurnsThePages)
{
    const std::vector<std::set<std::string>> pages = {
        {"enemy1", "enemy2", "enemy3"}, {"enemy4", "enemy5", "enemy6"}, {"enemy7", "enemy8", "enemy9"}};
    const std::set<std::string> movements = {"walk", "attack", "die"};
    Shown s = shown();
    EXPECT_EQ(s.kinds, pages[0]);
    EXPECT_EQ(s.movements, movements);
    EXPECT_EQ(s.count, 3 * 8);  // three walking, three attacking, two falling
    EXPECT_EQ(s.moving, 0) << "every frame is held";
    advance(3.0);
    EXPECT_EQ(shown().kinds, pages[1]);
    tap({400, 240});
    EXPECT_EQ(shown().kinds, pages[2]);
    advance(2.9);
    EXPECT_EQ(shown().kinds, pages[2]) << "a page shown by a tap stays 3 s";
    advance(0.2);
    EXPECT_EQ(shown().kinds, pages[0]);
}

}  // namespace
