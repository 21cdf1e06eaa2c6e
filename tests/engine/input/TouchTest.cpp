// Touch dispatch (priority, claim, swallow, changes during a dispatch, running
// owners only) and the back key.
#include <gmock/gmock.h>

#include <utility>

#include "engine/input/Touch.h"
#include "tests/support/Harness.h"

namespace kf {
namespace {

using test::RecordingLayer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives touches and back keys through the dispatchers of a live scene and checks who hears them,
// and in what order. SetUp starts an empty scene, add() puts recording layers into it, and the
// layers write "name:event" into the shared order list, which the tests compare with the expected
// sequence. The input helpers dispatch synchronously, so a test may change registrations between
// two calls or from inside a layer's onEvent. Some tests replace onEvent to remove, disable or add
// layers while a dispatch is under way.
class TouchTest : public test::SceneTest {
protected:
    void SetUp() override { runScene(Scene::create()); }
    // Adds a recording layer to the running scene; `order` collects which
    // layer saw each event, by name.
    RecordingLayer* add(const std::string& name, int priority, bool swallows = true, bool claims = true)
    {
        Ref<RecordingLayer> l = RecordingLayer::create(priority, swallows, claims);
        l->setName(name);
        RecordingLayer* raw = l.get();
        // Captures the raw pointer on purpose: a Ref stored in the layer's own callback would keep
        // the layer alive for good, and the tests that destroy layers would fail.
        raw->onEvent = [this, raw](const std::string& e) { order.push_back(raw->getName() + ":" + e); };
        getRunningScene()->addChild(l);
        // The local Ref ends here, so the scene holds the remaining reference. A test that takes
        // the layer out and goes on using the pointer must hold its own Ref.
        return raw;
    }
    std::vector<std::string> order;
};

TEST_F(TouchTest, LowerPrioritiesFirstAndASwallowedTouchGoesNoFurther)
{
    add("layer", 0);
    add("menu", kMenuHandlerPriority);
    add("mymenu", 1);
    // Registered last but served first, because -130 sorts before the menu's priority, 0 and 1.
    add("table", -130);
    tap({10, 10});
    // The ranking table (-130) claims and swallows: nobody else hears of it.
    EXPECT_THAT(order, ElementsAre("table:began", "table:ended"));
}

TEST_F(TouchTest, UnclaimedTouchesPassOnAndOnlyClaimersGetMovesAndEnds)
{
    add("menu", kMenuHandlerPriority, true, false);  // says no
    add("layer", 0, false);                          // claims, does not swallow
    add("mymenu", 1);                                // claims and swallows
    add("late", 2);
    // The menu swallows but does not claim, so the touch passes on. mymenu claims and swallows, so
    // "late" is not asked.
    touchBegin({1, 1});
    touchMove({2, 2});
    touchEnd({3, 3});
    EXPECT_THAT(order, ElementsAre("menu:began", "layer:began", "mymenu:began", "layer:moved", "mymenu:moved",
                                   "layer:ended", "mymenu:ended"));
}

TEST_F(TouchTest, EqualPrioritiesServeTheNewestRegistrationFirst)
{
    add("a", 0, false);
    add("b", 0, false);
    add("c", 0, false);
    // The newest registration of all, yet it comes last: priority is compared first, and age
    // decides between equals.
    add("low", 1, false);
    touchBegin({0, 0});
    EXPECT_THAT(order, ElementsAre("c:began", "b:began", "a:began", "low:began"));
}

TEST_F(TouchTest, CancelReachesTheClaimersAndLocationsAreDesignPoints)
{
    RecordingLayer* l = add("l", 0);
    touchBegin({100, 50});
    touchMove({120, 60});
    touchCancel({130, 70});
    EXPECT_THAT(l->events, ElementsAre("began", "moved", "cancelled"));
    // The cancel carries its own location, so three events give three points.
    EXPECT_THAT(l->locations, ElementsAre(Vec2(100, 50), Vec2(120, 60), Vec2(130, 70)));
}

TEST_F(TouchTest, HandlersOfNodesOffStageGetNothing)
{
    RecordingLayer* l = add("l", 0);
    // Without this Ref, removeFromParent would destroy the layer and leave l dangling.
    Ref<RecordingLayer> keep(l);
    Ref<RecordingLayer> never = RecordingLayer::create();  // never added to a scene
    l->removeFromParent(false);
    tap({0, 0});
    EXPECT_THAT(l->events, IsEmpty());
    EXPECT_THAT(never->events, IsEmpty());
    // Coming back on stage registers the layer again with no further call from the test.
    getRunningScene()->addChild(keep);
    tap({0, 0});
    EXPECT_THAT(l->events, ElementsAre("began", "ended"));
}

TEST_F(TouchTest, AHandlerWhoseNodeLeavesMidTouchGetsNoMoreOfIt)
{
    RecordingLayer* l = add("l", 0);
    Ref<RecordingLayer> keep(l);
    touchBegin({0, 0});
    l->removeFromParent(false);
    getRunningScene()->addChild(keep);  // back, but it is a new registration
    touchMove({1, 1});
    touchEnd({1, 1});
    // The claim belonged to the registration that ended with the removal, so the move and the end
    // find no claimer.
    EXPECT_THAT(l->events, ElementsAre("began"));
}

TEST_F(TouchTest, AClaimerDestroyedMidTouchIsSkippedForTheRest)
{
    // Neither layer swallows, so both claim the touch and the second can show that the rest of it
    // still arrives.
    RecordingLayer* gone = add("gone", 0, false);
    RecordingLayer* stays = add("stays", 1, false);
    WeakRef<RecordingLayer> weak(gone);
    touchBegin({0, 0});
    gone->removeFromParent();  // the scene held the only reference
    EXPECT_FALSE(weak);
    touchMove({1, 1});
    touchEnd({1, 1});
    EXPECT_THAT(stays->events, ElementsAre("began", "moved", "ended"));
}

TEST_F(TouchTest, ARegistrationWhoseOwnerDiedDoesNotBlockANewOne)
{
    // A plain stack object, not a node: its registrations depend on the owner node passed along
    // with it. onTouchBegan counts the call and claims the touch, since the count is above zero
    // after the increment.
    struct Handler : TouchHandler, BackKeyReceiver {
        int began = 0, back = 0;
        bool onTouchBegan(Touch*) override { return ++began > 0; }
        void onBackKey() override { ++back; }
    } handler;
    TouchDispatcher* td = Director::getInstance()->getTouchDispatcher();
    BackKeyDispatcher* bk = Director::getInstance()->getBackKeyDispatcher();
    {
        Ref<Node> owner = Node::create();
        getRunningScene()->addChild(owner);
        td->addTargetedHandler(&handler, owner, 0, true);
        bk->add(&handler, owner);
        owner->removeFromParent();  // dies without removing the handler
    }
    // The local Ref kept the owner alive until the block closed, so these checks run after its
    // destruction.
    EXPECT_FALSE(td->hasHandler(&handler));
    EXPECT_FALSE(bk->has(&handler));
    tap({0, 0});
    backKey();
    EXPECT_EQ(handler.began, 0);
    Ref<Node> owner = Node::create();
    getRunningScene()->addChild(owner);
    // The same handler address is registered again under a new owner. The counts of exactly 1
    // below show that the old entry neither blocks nor doubles the new one.
    td->addTargetedHandler(&handler, owner, 0, true);
    bk->add(&handler, owner);
    tap({0, 0});
    backKey();
    EXPECT_EQ(handler.began, 1);
    EXPECT_EQ(handler.back, 1);
    // The new owner is still in the scene, so the handler must be taken out by hand before it
    // leaves this stack frame.
    td->removeHandler(&handler);
    bk->remove(&handler);
}

TEST_F(TouchTest, RemovingItselfAndALaterHandlerDuringDispatch)
{
    RecordingLayer* first = add("first", -1, false);
    RecordingLayer* second = add("second", 0, false);
    add("third", 1, false);
    WeakRef<RecordingLayer> weakFirst(first);
    // The first handler drops the second and removes (and destroys) itself.
    first->onEvent = [this, first, second](const std::string& e) {
        order.push_back("first:" + e);
        second->setTouchEnabled(false);
        first->removeFromParent();
    };
    touchBegin({0, 0});
    EXPECT_FALSE(weakFirst);
    // The first is gone and the second was disabled before its turn, which leaves the third as the
    // one claimer.
    touchEnd({0, 0});
    EXPECT_THAT(order, ElementsAre("first:began", "third:began", "third:ended"));
}

// A handler may end the touch it is being offered (the platform cancelling
// it, say): the rest of the handlers are not asked about a touch that is over.
TEST_F(TouchTest, ATouchEndedFromInsideItsOwnBeginGoesNoFurther)
{
    RecordingLayer* first = add("first", -1, false);
    add("second", 0, false);
    bool cancel = true;
    first->onEvent = [this, &cancel](const std::string& e) {
        order.push_back("first:" + e);
        // exchange clears the flag before touchCancel re-enters the dispatcher, so the cancel
        // happens once and the later tap runs undisturbed.
        if (e == "began" && std::exchange(cancel, false)) touchCancel({5, 5});
    };
    touchBegin({0, 0});
    touchEnd({0, 0});
    // There is no "first:cancelled": the touch ended before the first handler's answer to the
    // begin had come back, so it was not yet a claimer.
    EXPECT_THAT(order, ElementsAre("first:began"));
    tap({1, 1});  // the next touch goes through as usual
    EXPECT_THAT(order,
                ElementsAre("first:began", "first:began", "second:began", "first:ended", "second:ended"));
}

TEST_F(TouchTest, AHandlerAddedDuringADispatchWaitsForTheNextTouch)
{
    RecordingLayer* a = add("a", 0, false);
    bool added = false;
    a->onEvent = [&](const std::string& e) {
        order.push_back("a:" + e);
        if (!added) {
            added = true;
            // Sorts ahead of "a", so the second tap shows it first while the first tap leaves it
            // out altogether.
            add("b", -5, false);  // would come first
        }
    };
    tap({0, 0});
    EXPECT_THAT(order, ElementsAre("a:began", "a:ended"));
    order.clear();
    tap({0, 0});
    EXPECT_THAT(order, ElementsAre("b:began", "a:began", "b:ended", "a:ended"));
}

TEST_F(TouchTest, PriorityChangesApplyToTheNextTouch)
{
    add("a", 0, false);
    RecordingLayer* b = add("b", 5, false);
    // Moves b from behind a (5 against 0) to in front of it (-5) without registering it anew.
    b->setTouchPriority(-5);
    touchBegin({0, 0});
    EXPECT_THAT(order, ElementsAre("b:began", "a:began"));
}

TEST_F(TouchTest, TwoTouchesAreTrackedApart)
{
    RecordingLayer* l = add("l", 0, false);
    touchBegin({1, 1}, 1);
    touchBegin({2, 2}, 2);
    // Ending touch 1 must leave touch 2 claimed, so the move and end with id 2 still arrive.
    touchEnd({3, 3}, 1);
    touchMove({4, 4}, 2);
    touchEnd({5, 5}, 2);
    EXPECT_THAT(l->locations, ElementsAre(Vec2(1, 1), Vec2(2, 2), Vec2(3, 3), Vec2(4, 4), Vec2(5, 5)));
    touchMove({6, 6}, 1);  // already ended: ignored
    EXPECT_EQ(l->events.size(), 5u);
}

TEST_F(TouchTest, SceneReplacementUnregistersTheOldScenesLayers)
{
    RecordingLayer* old = add("old", 0);
    // Keeps the layer readable after its scene has been replaced and released.
    Ref<RecordingLayer> keep(old);
    Ref<Scene> next = Scene::create();
    Director::getInstance()->replaceScene(next);
    tap({0, 0});  // the old scene runs until the next frame
    step();
    tap({0, 0});
    EXPECT_THAT(old->events, ElementsAre("began", "ended"));
    EXPECT_FALSE(Director::getInstance()->getTouchDispatcher()->hasHandler(old));
}

TEST_F(TouchTest, BackKeyReachesEveryRunningEnabledLayerInRegistrationOrder)
{
    RecordingLayer* a = add("a", 5);
    RecordingLayer* b = add("b", -5);
    RecordingLayer* c = add("c", 0);
    c->setBackKeyEnabled(false);
    Ref<RecordingLayer> offStage = RecordingLayer::create();
    backKey();
    // Priorities 5 and -5 would put b first; the back key goes by registration order instead.
    EXPECT_THAT(order, ElementsAre("a:back", "b:back"));
    EXPECT_THAT(offStage->events, IsEmpty());
    order.clear();
    // A receiver that removes itself and one after it during the dispatch.
    a->onEvent = [&](const std::string& e) {
        order.push_back("a:" + e);
        a->removeFromParent();
        b->setBackKeyEnabled(false);
        add("d", 0);  // next key only
    };
    backKey();
    // b was disabled before its turn and d was added too late for this key, so neither appears.
    EXPECT_THAT(order, ElementsAre("a:back"));
    order.clear();
    backKey();
    EXPECT_THAT(order, ElementsAre("d:back"));
}

}  // namespace
}  // namespace kf
