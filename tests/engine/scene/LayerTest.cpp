// A layer that pauses itself by running its own exit handling and resumes by
// running its enter handling (the battle's pause).
#include <gmock/gmock.h>

#include "engine/actions/Actions.h"
#include "tests/support/Harness.h"

namespace kf {
namespace {

using test::RecordingLayer;

// Checks that a layer can be paused and resumed by calling its own onExit and onEnter while it
// stays in the scene, and that touch input follows its enabled flag. Battle counts timer calls and
// exits, while its base RecordingLayer collects touch and back-key events in a list. The tests run
// time and input through the harness and compare these totals before and after each change.
class Battle : public RecordingLayer {
public:
    static Ref<Battle> create()
    {
        Ref<Battle> b = makeInit<Battle>();
        b->setTouchEnabled(true);
        b->setBackKeyEnabled(true);
        return b;
    }
    void collide(float) { ++collisions; }
    void onExit() override
    {
        ++exits;
        RecordingLayer::onExit();
    }
    int collisions = 0;
    int exits = 0;
};

class LayerTest : public test::SceneTest {};

TEST_F(LayerTest, SelfPauseStopsTimersActionsTouchesAndBackKeyUntilEnterAgain)
{
    Ref<Battle> battle = Battle::create();
    runNode(battle);
    Ref<Node> monster = Node::create();
    battle->addChild(monster);
    battle->schedule(&Battle::collide, 0.05f);
    monster->runAction(MoveBy::create(1.0f, {100, 0}));
    // Half a second holds ten 0.05 s intervals and takes the monster halfway, to x = 50.
    advance(0.5);
    EXPECT_EQ(battle->collisions, 10);

    // The monster stops as well, although only its parent is told to exit.
    battle->onExit();  // pause
    advance(1.0);
    tap({10, 10});
    backKey();
    EXPECT_EQ(battle->collisions, 10);
    EXPECT_NEAR(monster->getPositionX(), 50, 1e-3);
    EXPECT_TRUE(battle->events.empty());

    battle->onEnter();  // resume
    // The timer and the move carry on from where they stopped: ten more collisions make 20, and
    // the remaining 50 points bring the monster to 100.
    advance(0.5);
    tap({10, 10});
    backKey();
    EXPECT_EQ(battle->collisions, 20);
    EXPECT_EQ(monster->getPositionX(), 100);
    EXPECT_THAT(battle->events, ::testing::ElementsAre("began", "ended", "back"));
}

TEST_F(LayerTest, ASelfPausedLayerIsNotExitedTwiceWhenItsSceneIsReplaced)
{
    Ref<Battle> battle = Battle::create();
    runNode(battle);
    battle->onExit();
    EXPECT_EQ(battle->exits, 1);
    Director::getInstance()->replaceScene(Scene::create());
    // The swap finds the layer already not running and passes it over, so the count stays at 1.
    step();
    EXPECT_EQ(battle->exits, 1);
    EXPECT_FALSE(Director::getInstance()->getTouchDispatcher()->hasHandler(battle.get()));
}

TEST_F(LayerTest, TouchEnabledWhileRunningRegistersAtOnce)
{
    Ref<RecordingLayer> l = makeInit<RecordingLayer>();
    runNode(l);
    tap({0, 0});
    EXPECT_TRUE(l->events.empty());
    l->setTouchEnabled(true);
    tap({0, 0});
    l->setTouchEnabled(false);
    tap({0, 0});
    // One tap records two events, "began" and "ended", so just the middle tap was received.
    EXPECT_EQ(l->events.size(), 2u);
}

TEST_F(LayerTest, LayersAndScenesCoverTheDesignSize)
{
    Ref<Layer> l = Layer::create();
    EXPECT_EQ(l->getContentSize(), Size(800, 480));
    EXPECT_EQ(l->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(Scene::create()->getContentSize(), Size(800, 480));
}

}  // namespace
}  // namespace kf
