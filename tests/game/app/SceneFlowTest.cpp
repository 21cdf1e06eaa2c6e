// Where the dialogs lead: a registered scene takes over at the next frame, one
// change at a time; a missing or failing scene leaves the running one.
#include "game/app/SceneFlow.h"
#include "tests/support/Harness.h"

namespace {

class SceneFlowTest : public kf::test::SceneTest {
protected:
    void TearDown() override
    {
        SceneFlow::setStartScene(nullptr);
        SceneFlow::setUpgradeScene(nullptr);
        SceneFlow::setBattleScene(nullptr);
        SceneTest::TearDown();
    }
    // A scene marked with `tag`; counts its builds.
    SceneFlow::Factory marked(int tag)
    {
        return [this, tag] {
            ++builds;
            kf::Ref<kf::Scene> s = kf::Scene::create();
            s->setTag(tag);
            return s;
        };
    }
    int builds = 0;
};

TEST_F(SceneFlowTest, OneChangeAtATimeEachToTheSceneAskedFor)
{
    runScene(kf::Scene::create());
    kf::Scene* first = getRunningScene();
    SceneFlow::setStartScene(marked(1));
    SceneFlow::setUpgradeScene(marked(2));
    SceneFlow::setBattleScene(marked(3));
    EXPECT_FALSE(SceneFlow::changePending());

    EXPECT_TRUE(SceneFlow::toUpgrade());
    EXPECT_TRUE(SceneFlow::changePending());
    EXPECT_EQ(getRunningScene(), first) << "the change waits for the next frame";
    // Refused while the first change is on its way: nothing more is built.
    EXPECT_FALSE(SceneFlow::toStartMenu());
    EXPECT_FALSE(SceneFlow::toBattle());
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(logContains("a new screen is already on its way"));

    step();
    EXPECT_EQ(getRunningScene()->getTag(), 2);
    EXPECT_FALSE(SceneFlow::changePending());
    // From the new scene on, the next change goes through.
    EXPECT_TRUE(SceneFlow::toBattle());
    step();
    EXPECT_EQ(getRunningScene()->getTag(), 3);
    EXPECT_TRUE(SceneFlow::toStartMenu());
    step();
    EXPECT_EQ(getRunningScene()->getTag(), 1);
    EXPECT_EQ(builds, 3);
}

TEST_F(SceneFlowTest, AMissingOrFailingSceneLeavesTheRunningOne)
{
    runScene(kf::Scene::create());
    kf::Scene* running = getRunningScene();
    EXPECT_FALSE(SceneFlow::toStartMenu());
    EXPECT_TRUE(logContains("no start menu scene yet"));
    SceneFlow::setUpgradeScene([] { return kf::Ref<kf::Scene>(); });
    EXPECT_FALSE(SceneFlow::toUpgrade());
    EXPECT_TRUE(logContains("the upgrade screen could not be built"));
    EXPECT_FALSE(SceneFlow::changePending());
    step();
    EXPECT_EQ(getRunningScene(), running);
    // A failed attempt blocks nothing.
    SceneFlow::setStartScene(marked(1));
    EXPECT_TRUE(SceneFlow::toStartMenu());
    step();
    EXPECT_EQ(getRunningScene()->getTag(), 1);
}

}  // namespace
