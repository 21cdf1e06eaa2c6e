// Armatures: the hand-made test monster (tests/fixtures/armature), its
// poses, movements and events, colour cascade, drawing, and bad documents.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "engine/media/Armature.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/RenderContext.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"
#include "tests/support/Harness.h"

#ifndef KF_TEST_SOURCE_DIR
#error "KF_TEST_SOURCE_DIR must name the tests folder"
#endif

namespace {

using kf::MovementEventType;
using kf::test::kFrame;

// Tests armatures from the document text through sampled poses and movement events down to drawn
// pixels. The fixture loads the test monster into the shared data manager and starts a scene;
// tests then create armatures, play movements and step frames. Listener records the movement
// events and can run a hook on each, which is how tests change an armature from inside its own
// callback. expectedPose works a pose out from the data alone as a yardstick for the shared pose
// cache, and Canvas renders into memory so that colours can be read back.
class Listener : public kf::Object {
public:
    struct Event {
        MovementEventType type;
        std::string movement;
        bool operator==(const Event&) const = default;
        // GoogleTest finds this by argument-dependent lookup and uses it to print events in
        // failure messages instead of raw bytes.
        friend void PrintTo(const Event& e, std::ostream* os)
        {
            // Indexed by the enum's numeric value, so the names must stay in the enumerators'
            // order, and a further enumerator needs an entry here.
            const char* names[] = {"Start", "Complete", "LoopComplete"};
            *os << names[static_cast<int>(e.type)] << " " << e.movement;
        }
    };
    void onEvent(kf::Armature* a, MovementEventType type, const std::string& name)
    {
        // Recorded before the hook runs, so the event is in the list even when the hook removes
        // the armature.
        events.push_back({type, name});
        if (then) then(a, type, name);
    }
    std::vector<Event> events;
    // Optional hook; while it is empty the listener just records.
    std::function<void(kf::Armature*, MovementEventType, const std::string&)> then;
};

class ArmatureTest : public kf::test::SceneTest {
protected:
    void SetUp() override
    {
        // The search paths belong to a process-wide singleton, so they are saved here and put back
        // in TearDown for the tests that follow.
        savedPaths_ = kf::FileUtils::getInstance()->getSearchPaths();
        kf::FileUtils::getInstance()->setSearchPaths(
            {std::string(KF_TEST_SOURCE_DIR) + "/fixtures/armature"});
        // A document that is already loaded is skipped, so leftovers must go first for the load
        // below to be a real one.
        mgr()->removeAll();
        // A fatal failure here leaves SetUp before scene_ is set; GoogleTest then skips the test
        // body, so no test sees the null pointer.
        ASSERT_TRUE(mgr()->addArmatureFileInfo("testmonster.ExportJson"));
        scene_ = runScene(kf::Scene::create());
    }
    void TearDown() override
    {
        kf::FileUtils::getInstance()->setSearchPaths(savedPaths_);
        mgr()->removeAll();
        SceneTest::TearDown();
    }
    static kf::ArmatureDataManager* mgr() { return kf::ArmatureDataManager::getInstance(); }
    void step(int frames, float dt = kFrame) { stepFrames(frames, dt); }
    // A failed creation is reported but still returns the null Ref; a test that must not go on
    // asserts the result itself.
    kf::Ref<kf::Armature> monster()
    {
        auto a = kf::Armature::create("testmonster");
        EXPECT_TRUE(a);
        return a;
    }
    bool logged(const std::string& part) const { return logContains(part); }

    kf::Scene* scene_ = nullptr;
    std::vector<std::string> savedPaths_;
};

// Compares with a tolerance because the points come out of float matrix products with sines and
// cosines.
void expectPoint(kf::Vec2 got, kf::Vec2 want)
{
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
}

TEST_F(ArmatureTest, StoreLoadsOnceAndCreatesByName)
{
    EXPECT_TRUE(mgr()->isFileLoaded("testmonster.ExportJson"));
    EXPECT_EQ(mgr()->getArmatureNames(), std::vector<std::string>{"testmonster"});
    // The atlas the document names went into the frame cache.
    EXPECT_TRUE(kf::SpriteFrameCache::getInstance()->hasAtlasFrame("tm_body.png"));
    EXPECT_TRUE(kf::SpriteFrameCache::getInstance()->hasAtlasFrame("tm_sword.png"));

    // Empties the log so that the check below covers the second load alone.
    clearLog();
    EXPECT_TRUE(mgr()->addArmatureFileInfo("testmonster.ExportJson"));  // already loaded: no work, no noise
    EXPECT_TRUE(logLines().empty());

    auto a = monster();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->getArmatureData().bones.size(), 5u);
    EXPECT_EQ(a->getAnimation()->getMovementNames(),
              (std::vector<std::string>{"walk", "attack", "die", "rebirth"}));
    // No movement is current until play is called.
    EXPECT_EQ(a->getAnimation()->getCurrentMovementID(), "");

    EXPECT_FALSE(kf::Armature::create("enemy99"));
    EXPECT_TRUE(logged("enemy99"));
}

TEST_F(ArmatureTest, SetupPoseGivesBonePlacesAndContentSize)
{
    auto a = monster();
    // Bones relative to their parents; displays centred on the bone plus skin offset.
    expectPoint(a->getBoneTransform("head").apply({0, 0}), {0, 24});
    expectPoint(a->getBoneTransform("arm").apply({0, 0}), {10, 6});
    expectPoint(a->getBoneTransform("legL").apply({0, 0}), {-6, -14});
    // Union of: body (-12,-16)-(12,16), head (-10,14)-(10,34), arm (7,-12)-(13,6),
    // legs (-9,-28)-(9,-14).
    const kf::Rect box = a->getBoneBox();
    EXPECT_NEAR(box.minX(), -12, 1e-3);
    EXPECT_NEAR(box.maxX(), 13, 1e-3);
    EXPECT_NEAR(box.minY(), -28, 1e-3);
    EXPECT_NEAR(box.maxY(), 34, 1e-3);
    // Width 13 - (-12) = 25 and height 34 - (-28) = 62, straight from the box above.
    EXPECT_NEAR(a->getContentSize().width, 25, 1e-3);
    EXPECT_NEAR(a->getContentSize().height, 62, 1e-3);
    // With the anchor at zero, the node's position is the armature's own origin and not a corner
    // or the centre of its box.
    EXPECT_EQ(a->getAnchorPoint(), kf::Vec2(0, 0));
}

TEST_F(ArmatureTest, KeyFramesTweenAndDisplaysStep)
{
    auto a = monster();
    const kf::ArmatureData& data = a->getArmatureData();
    const kf::MovementData* attack = data.movement("attack");
    ASSERT_NE(attack, nullptr);
    const int arm = data.boneIndex("arm");
    const kf::BoneTimeline* tl = attack->timelineFor(arm);
    struct Case {
        float frame, skew;
        int display;
    };
    // Key frames: 0 (0, arm), 6 (-2.0, sword), 12 (1.6, sword), 18 (0, arm).
    const Case cases[] = {{0, 0, 0},     {3, -1.0f, 0}, {6, -2.0f, 1}, {9, -0.2f, 1},
                          {12, 1.6f, 1}, {15, 0.8f, 1}, {18, 0, 0},    {40, 0, 0}};
    // Frame 3 lies halfway from 0 to -2.0, giving -1.0, and frame 9 halfway from -2.0 to 1.6,
    // giving -0.2. The display does not blend: at frame 3 it is still the arm, and it changes at
    // key 6. Frame 40 is past the last key and keeps that key's values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        kf::BoneState s = kf::sampleBone(data.bones[static_cast<size_t>(arm)], tl, c.frame);
        EXPECT_NEAR(s.pose.skewX, c.skew, 1e-5);
        EXPECT_NEAR(s.pose.skewY, c.skew, 1e-5);
        EXPECT_EQ(s.displayIndex, c.display);
        EXPECT_NEAR(s.pose.x, 10, 1e-5);  // setup position kept
    }

    // The node shows the display the key frame names.
    scene_->addChild(a);
    a->getAnimation()->play("attack");
    auto* cache = kf::SpriteFrameCache::getInstance();
    // Checked before any step: the arm already shows its first key's picture.
    EXPECT_EQ(a->getBoneSprite("arm")->displayFrame(), cache->getSpriteFrame("tm_arm.png"));
    // One frame past key 6, so float rounding in the added steps cannot leave it just short of the
    // sword.
    step(7);
    EXPECT_EQ(a->getBoneSprite("arm")->displayFrame(), cache->getSpriteFrame("tm_sword.png"));
}

TEST_F(ArmatureTest, KeyFrameSearchFromTheLastKeyMatchesAFreshSearch)
{
    // The animation keeps the key frame found last per bone; wherever the
    // frames go next (on, back, wrapping, jumping, before the first or past
    // the last key) the state must be the one a fresh search gives.
    const char* doc =
        R"({"armature_data":[{"name":"k","bone_data":[{"name":"b","display_data":[{"name":"x"},{"name":"y"}]}]}],
      "animation_data":[{"name":"k","mov_data":[{"name":"m","dr":40,
        "mov_bone_data":[{"name":"b","frame_data":[
          {"fi":4,"x":1,"kX":0.5,"color":{"a":0}},{"fi":9,"x":5,"dI":1,"z":3,"color":{"r":10,"a":255}},
          {"fi":10,"x":-2,"tweenFrame":false},{"fi":30,"y":7,"cX":2,"kY":-1,"color":{"g":0,"b":99}}]}]}]}]})";
    ASSERT_TRUE(mgr()->addArmatureFileText(doc, "keys.ExportJson"));
    auto d = mgr()->getArmatureData("k");
    ASSERT_TRUE(d);
    const kf::BoneTimeline* tl = d->movement("m")->timelineFor(0);
    const float frames[] = {0,  3.5f, 4,     6.25f, 9, 9.5f, 10, 29.9f, 30, 40,
                            35, 12,   9.99f, 4.01f, 0, 31,   2,  30,    10};
    // Carried from one sample to the next on purpose: sampleBone reads it as the starting key and
    // updates it, so each jump in the list begins from the place the previous one left.
    size_t key = 0;
    for (float f : frames) {
        SCOPED_TRACE(f);
        kf::BoneState hinted = kf::sampleBone(d->bones[0], tl, f, key);
        kf::BoneState fresh = kf::sampleBone(d->bones[0], tl, f);
        // Exact equality, not a tolerance: the hint may change how the key is found but not the
        // arithmetic done with it.
        EXPECT_EQ(hinted.pose.x, fresh.pose.x);
        EXPECT_EQ(hinted.pose.y, fresh.pose.y);
        EXPECT_EQ(hinted.pose.scaleX, fresh.pose.scaleX);
        EXPECT_EQ(hinted.pose.skewX, fresh.pose.skewX);
        EXPECT_EQ(hinted.pose.skewY, fresh.pose.skewY);
        EXPECT_EQ(hinted.displayIndex, fresh.displayIndex);
        EXPECT_EQ(hinted.z, fresh.z);
        EXPECT_EQ(hinted.color, fresh.color);
    }
    // A few values worked out by hand: the tween halfway from 4 to 9, and
    // the colour rounded half away from zero (127.5 -> 128).
    kf::BoneState half = kf::sampleBone(d->bones[0], tl, 6.5f, key);
    // (6.5 - 4) / (9 - 4) = 0.5, so x is 1 + 0.5 * (5 - 1) = 3.
    EXPECT_FLOAT_EQ(half.pose.x, 3);
    EXPECT_EQ(half.color.a, 128);
    EXPECT_EQ(half.color.r, 133);  // 255 -> 10: 132.5
    // The key at 9 switches to display 1, but a display holds until its key is reached.
    EXPECT_EQ(half.displayIndex, 0);
}

TEST_F(ArmatureTest, ChildBonesFollowTheirParentClockwise)
{
    auto a = monster();
    scene_->addChild(a);
    a->getAnimation()->play("die");
    step(21);  // past frame 20: the body lies turned a quarter clockwise, 10 lower
    // head (0, 24) in the body's space -> (24, 0) after a clockwise quarter turn.
    expectPoint(a->getBoneTransform("body").apply({0, 0}), {0, -10});
    // The quarter turn takes the head to (24, 0) and the body's own offset of (0, -10) is added,
    // giving (24, -10).
    expectPoint(a->getBoneTransform("head").apply({0, 0}), {24, -10});
    // Its box turned with it: now wider than high.
    EXPECT_GT(a->getContentSize().width, a->getContentSize().height);
}

TEST_F(ArmatureTest, StepKeyFrameHoldsUntilTheNext)
{
    const char* doc = R"({"armature_data":[{"name":"s","bone_data":[{"name":"b"}]}],
      "animation_data":[{"name":"s","mov_data":[{"name":"m","dr":10,
        "mov_bone_data":[{"name":"b","frame_data":[{"fi":0,"x":0,"tweenFrame":false},{"fi":10,"x":10}]}]}]}]})";
    ASSERT_TRUE(mgr()->addArmatureFileText(doc, "step.ExportJson"));
    auto d = mgr()->getArmatureData("s");
    ASSERT_TRUE(d);
    const kf::BoneTimeline* tl = d->movement("m")->timelineFor(0);
    // With tweening this would be 9.9; "tweenFrame": false holds the first key's 0 until frame 10
    // is reached.
    EXPECT_EQ(kf::sampleBone(d->bones[0], tl, 9.9f).pose.x, 0);
    EXPECT_EQ(kf::sampleBone(d->bones[0], tl, 10).pose.x, 10);
    // A bone without displays is hidden and adds nothing to the box.
    auto a = kf::Armature::create("s");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->getBoneSprite("b")->isVisible());
    // With no bone contributing a picture the size is the default one.
    EXPECT_EQ(a->getContentSize(), kf::Size());
}

TEST_F(ArmatureTest, MovementEventsStartLoopAndComplete)
{
    auto a = monster();
    auto l = kf::adoptRef(new Listener());
    a->getAnimation()->setMovementEventCallFunc(l.get(), &Listener::onEvent);
    scene_->addChild(a);

    a->getAnimation()->play("walk");  // loops per the data (24 frames)
    // 74 frames wrap the 24-frame walk at 24, 48 and 72, hence three loop events. The two extra
    // frames absorb rounding in the summed steps.
    step(24 * 3 + 2);
    using E = Listener::Event;
    EXPECT_EQ(l->events, (std::vector<E>{{MovementEventType::Start, "walk"},
                                         {MovementEventType::LoopComplete, "walk"},
                                         {MovementEventType::LoopComplete, "walk"},
                                         {MovementEventType::LoopComplete, "walk"}}));
    EXPECT_TRUE(a->getAnimation()->isPlaying());

    l->events.clear();
    a->getAnimation()->play("attack");  // once per the data (18 frames)
    // One frame short of the end, so just the start has been reported.
    step(17);
    EXPECT_EQ(l->events, (std::vector<E>{{MovementEventType::Start, "attack"}}));
    step(2);
    EXPECT_EQ(l->events.back(), (E{MovementEventType::Complete, "attack"}));
    EXPECT_FALSE(a->getAnimation()->isPlaying());
    EXPECT_TRUE(a->getAnimation()->isComplete());
    EXPECT_EQ(a->getAnimation()->getCurrentMovementID(), "attack");
    // The frame stops at the movement's length even though 19 frames have been stepped.
    EXPECT_FLOAT_EQ(a->getAnimation()->getCurrentFrame(), 18);
    step(30);
    EXPECT_EQ(l->events.size(), 2u);  // complete is reported once

    // The caller's loop flag overrides the data's.
    l->events.clear();
    // The second argument forces looping with 1 and a single run with 0, against what the data
    // says for each movement.
    a->getAnimation()->play("attack", 1);
    step(19);
    EXPECT_EQ(l->events.back(), (E{MovementEventType::LoopComplete, "attack"}));
    l->events.clear();
    a->getAnimation()->play("walk", 0);
    step(25);
    EXPECT_EQ(l->events.back(), (E{MovementEventType::Complete, "walk"}));

    // Unknown movement: logged, the current one goes on.
    a->getAnimation()->play("walk");
    // The unknown name must leave "walk" current rather than stop it.
    a->getAnimation()->play("fly");
    EXPECT_EQ(a->getAnimation()->getCurrentMovementID(), "walk");
    EXPECT_TRUE(logged("fly"));
}

TEST_F(ArmatureTest, SpeedScaleChangesHowLongAMovementTakes)
{
    struct Case {
        float scale;
        int notYet, done;  // frames (18-frame "attack")
    };
    // The 18 frames take 18 / scale steps: 18, 9 and 36. Each row checks one step before that and
    // one after.
    const Case cases[] = {{1, 17, 19}, {2, 8, 10}, {0.5f, 35, 37}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        auto a = monster();
        scene_->addChild(a);
        a->getAnimation()->setSpeedScale(c.scale);
        a->getAnimation()->play("attack");
        step(c.notYet);
        EXPECT_FALSE(a->getAnimation()->isComplete());
        step(c.done - c.notYet);
        EXPECT_TRUE(a->getAnimation()->isComplete());
        // Takes the finished armature off the stage so that the next case starts with a scene of
        // its own.
        a->removeFromParent();
    }
}

TEST_F(ArmatureTest, AnimationPausesWithTheNode)
{
    auto a = monster();
    a->getAnimation()->play("walk");
    // The movement is set, but an armature outside the running scene gets no updates, so the frame
    // stays at 0.
    step(5);  // not on the stage yet
    EXPECT_FLOAT_EQ(a->getAnimation()->getCurrentFrame(), 0);

    scene_->addChild(a);
    step(5);
    const float f5 = a->getAnimation()->getCurrentFrame();
    EXPECT_NEAR(f5, 5, 1e-3);
    // Pausing the node stops its updates, while pause() further down stops the animation itself
    // and clears isPlaying. Both must keep the frame where it was.
    a->pauseSchedulerAndActions();
    step(5);
    EXPECT_FLOAT_EQ(a->getAnimation()->getCurrentFrame(), f5);
    a->resumeSchedulerAndActions();
    step(2);
    EXPECT_NEAR(a->getAnimation()->getCurrentFrame(), 7, 1e-3);

    a->getAnimation()->pause();
    step(3);
    EXPECT_NEAR(a->getAnimation()->getCurrentFrame(), 7, 1e-3);
    EXPECT_FALSE(a->getAnimation()->isPlaying());
    a->getAnimation()->resume();
    step(1);
    EXPECT_NEAR(a->getAnimation()->getCurrentFrame(), 8, 1e-3);

    // Taken off the stage (no cleanup) and put back: it goes on.
    a->removeFromParent(false);
    // The local Ref keeps the armature alive off stage; the frame stands still there and moves on
    // by one after the return.
    step(3);
    EXPECT_NEAR(a->getAnimation()->getCurrentFrame(), 8, 1e-3);
    scene_->addChild(a);
    step(1);
    EXPECT_NEAR(a->getAnimation()->getCurrentFrame(), 9, 1e-3);
}

TEST_F(ArmatureTest, RemovingItselfFromItsOwnEventIsSafe)
{
    auto batch = kf::BatchNode::create();
    scene_->addChild(batch);
    auto l = kf::adoptRef(new Listener());
    kf::WeakRef<kf::Armature> weak;
    {
        auto a = monster();
        // The weak handle lets the test see the destruction without delaying it. The strong local
        // ends with this block, which leaves the batch as the owner.
        weak = a.get();
        a->getAnimation()->setMovementEventCallFunc(l.get(), &Listener::onEvent);
        a->getAnimation()->play("die");
        batch->addChild(a);
    }
    // The monster's way: on "die" complete, it takes itself off the field.
    l->then = [](kf::Armature* arm, MovementEventType t, const std::string& m) {
        // This drops the last reference while the armature is still inside its own update, so the
        // object has to outlast the callback that removes it.
        if (t == MovementEventType::Complete && m == "die") arm->removeFromParent();
    };
    // Still inside "die", so the armature must be alive here; the next three steps carry it past
    // the end.
    step(29);
    ASSERT_FALSE(weak.expired());
    step(3);
    EXPECT_TRUE(weak.expired());  // the batch held the last reference
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    EXPECT_EQ(l->events.back().type, MovementEventType::Complete);

    // Two events in one update (a long frame): removal on the first drops
    // the second.
    l->events.clear();
    {
        auto a = monster();
        weak = a.get();
        a->getAnimation()->setMovementEventCallFunc(l.get(), &Listener::onEvent);
        batch->addChild(a);
        a->getAnimation()->play("attack");
    }
    l->then = [](kf::Armature* arm, MovementEventType, const std::string&) { arm->removeFromParent(); };
    // A single update of a whole second runs through "attack", so its start and its completion
    // both fall due in it.
    step(1, 1.0f);
    EXPECT_TRUE(weak.expired());
    ASSERT_EQ(l->events.size(), 1u);
    EXPECT_EQ(l->events[0].type, MovementEventType::Start);
}

TEST_F(ArmatureTest, PlayingFromACallbackReportsItsStartNextUpdate)
{
    auto a = monster();
    auto l = kf::adoptRef(new Listener());
    a->getAnimation()->setMovementEventCallFunc(l.get(), &Listener::onEvent);
    scene_->addChild(a);
    l->then = [](kf::Armature* arm, MovementEventType t, const std::string& m) {
        // Starts a new movement from inside the report of the old one's end, while the animation
        // is still in its update.
        if (t == MovementEventType::Complete && m == "attack") arm->getAnimation()->play("walk");
    };
    a->getAnimation()->play("attack");
    const Listener::Event complete{MovementEventType::Complete, "attack"};
    // The limit of 30 turns a missing event into a failed check instead of an endless loop. The
    // empty test comes first because back() needs at least one element.
    for (int i = 0; i < 30 && (l->events.empty() || l->events.back() != complete); ++i) step(1);
    // The update that reported the end has already started "walk" but not
    // yet reported it.
    ASSERT_EQ(l->events.back(), complete);
    EXPECT_EQ(a->getAnimation()->getCurrentMovementID(), "walk");
    step(1);
    // The start of a movement begun in a callback waits for the following update, so it is not
    // nested inside the event being delivered.
    EXPECT_EQ(l->events.back(), (Listener::Event{MovementEventType::Start, "walk"}));

    // A listener that is gone is simply not called.
    l = nullptr;
    a->getAnimation()->play("attack");
    step(20);
    // Still complete, because the hook that would have started "walk" went away with the listener.
    EXPECT_TRUE(a->getAnimation()->isComplete());
}

TEST_F(ArmatureTest, ColourAndOpacityCascadeIntoBones)
{
    auto a = monster();
    scene_->addChild(a);
    const char* bones[] = {"body", "head", "arm", "legL", "legR"};
    for (kf::Color3B c : {kf::Color3B::red(), kf::Color3B::green(), kf::Color3B::white()}) {
        a->setColor(c);
        // Reads the displayed colour, which includes the armature's tint, rather than the sprite's
        // own. The bone name is added to the failure message.
        for (const char* b : bones) EXPECT_EQ(a->getBoneSprite(b)->getDisplayedColor(), c) << b;
    }
    a->setOpacity(128);
    // The bones' own opacity is 255 here, so the product is the armature's 128 unchanged.
    for (const char* b : bones) EXPECT_EQ(a->getBoneSprite(b)->getDisplayedOpacity(), 128) << b;

    // Key-frame opacity multiplies in: "die" fades every bone 255 -> 0 over
    // frames 20..30; at frame 25 a bone is at half.
    a->getAnimation()->play("die");
    step(25);
    // Halfway through the fade 255 becomes 127.5, about 128. With the armature at 128 the
    // displayed value is 128 * 128 / 255, about 64.
    EXPECT_NEAR(a->getBoneSprite("head")->getOpacity(), 128, 1);
    EXPECT_NEAR(a->getBoneSprite("head")->getDisplayedOpacity(), 64, 1);
    a->setOpacity(255);
    // No step in between: a change to the armature's opacity reaches the bones at once, and the
    // key frame's half remains.
    EXPECT_NEAR(a->getBoneSprite("body")->getDisplayedOpacity(), 128, 1);
}

TEST_F(ArmatureTest, BatchNodeHoldsManyAnimatingArmatures)
{
    auto batch = kf::BatchNode::create();
    scene_->addChild(batch, 5);
    std::vector<kf::Ref<kf::Armature>> all;
    for (int i = 0; i < 40; ++i) {
        auto a = monster();
        a->setPosition(float(20 * i), 100);
        a->getAnimation()->play(i % 2 ? "walk" : "attack");
        batch->addChild(a, 800 - i);
        all.push_back(a);
    }
    // Ten frames, and the eleventh below, stay short of both lengths (18 and 24), so the current
    // frame equals the number of steps in either movement.
    step(10);
    for (auto& a : all) EXPECT_NEAR(a->getAnimation()->getCurrentFrame(), 10, 1e-3);
    batch->pauseSchedulerAndActions();  // pausing the batch does not reach its children
    step(1);
    EXPECT_NEAR(all[0]->getAnimation()->getCurrentFrame(), 11, 1e-3);
    batch->removeAllChildren();
    // The vector still owns the armatures; just their place in the batch is gone.
    EXPECT_EQ(batch->getChildrenCount(), 0u);
}

// The pose of every bone worked out from the data alone: sampled, turned
// into its matrix and multiplied with its parent's.
struct Expected {
    // World, display and colour are indexed by bone number, like the bones in the armature data.
    std::vector<kf::Transform> world;
    std::vector<int> display;
    std::vector<kf::Color4B> color;
    kf::Rect box;
    // Tells whether a picture has entered the box. Until then the box is a default one that must
    // not be joined with others.
    bool any = false;
};

Expected expectedPose(const kf::ArmatureData& d, const kf::MovementData* mov, float frame)
{
    Expected e;
    e.world.resize(d.bones.size());
    e.display.resize(d.bones.size());
    e.color.resize(d.bones.size());
    // Goes by boneOrder because a child reads its parent's finished matrix, so the parent has to
    // come first.
    for (int idx : d.boneOrder) {
        const auto i = size_t(idx);
        const kf::BoneData& bd = d.bones[i];
        // With no movement playing, a null timeline is passed and the bone is sampled without key
        // frames.
        kf::BoneState st = kf::sampleBone(bd, mov ? mov->timelineFor(idx) : nullptr, frame);
        const kf::Transform local = st.pose.matrix();
        // The local matrix applies first and the parent's after it; a negative parent index marks
        // a root bone.
        e.world[i] = bd.parent < 0 ? local : e.world[size_t(bd.parent)] * local;
        e.display[i] = st.displayIndex;
        e.color[i] = st.color;
    }
    for (int idx : d.boneOrder) {
        const auto i = size_t(idx);
        // A negative display index means the bone shows nothing, so it does not widen the box.
        if (e.display[i] < 0) continue;
        const kf::DisplayData& dd = d.bones[i].displays[size_t(e.display[i])];
        kf::SpriteFrame* f = kf::SpriteFrameCache::getInstance()->getSpriteFrame(dd.frameName);
        if (!f) continue;
        const kf::Size cs = f->getOriginalSize();
        // A picture is centred on its bone, so its rectangle runs from minus half to plus half the
        // frame's original size before the skin and bone matrices place it.
        kf::Rect r = (e.world[i] * dd.skin.matrix())
                         .applyRect(kf::Rect(-cs.width / 2, -cs.height / 2, cs.width, cs.height));
        // The first picture sets the box outright; joining it with the default rectangle would
        // pull the origin into the result.
        if (!e.any) {
            e.box = r;
        } else {
            float x0 = std::fmin(e.box.minX(), r.minX()), y0 = std::fmin(e.box.minY(), r.minY());
            float x1 = std::fmax(e.box.maxX(), r.maxX()), y1 = std::fmax(e.box.maxY(), r.maxY());
            e.box = kf::Rect(x0, y0, x1 - x0, y1 - y0);
        }
        e.any = true;
    }
    return e;
}

// The armature shows exactly the pose its data gives for its movement and
// frame: bone matrices and box to the bit, displays shown, bone colours.
void expectExactPose(kf::Armature* a)
{
    const kf::ArmatureData& d = a->getArmatureData();
    const Expected e =
        expectedPose(d, a->getAnimation()->currentMovement(), a->getAnimation()->getCurrentFrame());
    for (size_t b = 0; b < d.bones.size(); ++b) {
        const kf::Transform t = a->getBoneTransform(d.bones[b].name);
        const kf::Transform& w = e.world[b];
        // Compared with == because a shared pose has to be the same arithmetic, not a near one.
        // ASSERT leaves this helper alone, which is why its callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(t.a == w.a && t.b == w.b && t.c == w.c && t.d == w.d && t.tx == w.tx && t.ty == w.ty)
            << "bone " << d.bones[b].name;
        kf::Sprite* s = a->getBoneSprite(d.bones[b].name);
        // These are the sprite's own opacity and colour, before any tint of the armature, since
        // the expected values come from key frames alone.
        EXPECT_EQ(s->isVisible(), e.display[b] >= 0);
        EXPECT_EQ(s->getOpacity(), e.color[b].a);
        EXPECT_EQ(s->getColor(), (kf::Color3B{e.color[b].r, e.color[b].g, e.color[b].b}));
    }
    // Without a single picture the box comparison below would prove nothing.
    ASSERT_TRUE(e.any);
    const kf::Rect box = a->getBoneBox();
    EXPECT_TRUE(box.origin == e.box.origin && box.size == e.box.size);
    EXPECT_EQ(a->getContentSize(), e.box.size);
}

TEST_F(ArmatureTest, ArmaturesInStepShareTheirPoseAndKeepItExact)
{
    // Monsters of one kind share poses worked out once. Whatever the mix of
    // movements, speeds and frames (in step, a hair apart, paused, switched
    // movements), each armature must show exactly the pose its own data and
    // frame give, its box included.
    auto batch = kf::BatchNode::create();
    scene_->addChild(batch);
    const char* moves[] = {"walk", "attack", "walk", "die", "walk", "rebirth"};
    const float speeds[] = {1, 1, 1.0001f, 0.5f, 1, 2, 0.37f, 1};
    std::vector<kf::Ref<kf::Armature>> all;
    // The index pair (i % 6, i % 8) first repeats after 24, so each armature gets a different
    // pairing of movement slot and speed slot.
    for (int i = 0; i < 24; ++i) {
        auto a = monster();
        // Loop forced on, so movements that would run once keep producing new poses through all 90
        // frames.
        a->getAnimation()->play(moves[i % 6], 1);
        a->getAnimation()->setSpeedScale(speeds[i % 8]);
        batch->addChild(a);
        all.push_back(a);
    }
    int checked = 0;
    for (int f = 0; f < 90; ++f) {
        // Switches one armature every seventh frame, from frame 3 on: frame 10, for example, gives
        // armature 10 the movement moves[1], "attack".
        if (f % 7 == 3) all[size_t(f % 24)]->getAnimation()->play(moves[(f / 7) % 6], 1);
        // Armature 5 is not hit by the switching above, so it stays paused to the end and must
        // keep its pose while others move past it.
        if (f == 40) all[5]->getAnimation()->pause();
        // Half of them ask for their size every frame, the others now and then.
        for (size_t i = 0; i < all.size(); i += 2) (void)all[i]->getContentSize();
        step(1);
        // Checks the multiples of 5 and of 13. The frames between go unchecked, so poses also get
        // replaced without anyone having read them.
        if (f % 5 != 0 && f % 13 != 0) continue;
        for (size_t k = 0; k < all.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "armature " << k << " frame " << f);
            ASSERT_NO_FATAL_FAILURE(expectExactPose(all[k].get()));
            ++checked;
        }
    }
    // 18 multiples of 5 and 7 of 13, with 0 and 65 in both, make 23 frames of 24 armatures: 552
    // checks, above the 480 asked for. The count guards against a loop that quietly checks
    // nothing.
    EXPECT_GT(checked, 24 * 20);
}

TEST_F(ArmatureTest, MorePosesAtOnceThanTheCacheHoldsStayExact)
{
    // Every armature a frame of its own, more of them than the shared cache
    // has room for: later ones take the entries of earlier ones, which must
    // still show (and measure) their own poses.
    auto batch = kf::BatchNode::create();
    scene_->addChild(batch);
    std::vector<kf::Ref<kf::Armature>> all;
    for (int i = 0; i < 700; ++i) {
        auto a = monster();
        a->getAnimation()->play(i % 2 ? "walk" : "attack", 1);
        // Speeds rise from 1 to about 1.49 in small steps, so no two armatures playing the same
        // movement advance by the same amount.
        a->getAnimation()->setSpeedScale(1 + 0.0007f * float(i));
        batch->addChild(a);
        all.push_back(a);
    }
    for (int f = 0; f < 3; ++f) {
        step(1);
        // Runs after the whole step, when later armatures have already taken over cache entries
        // that earlier ones used.
        for (size_t k = 0; k < all.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "armature " << k << " frame " << f);
            ASSERT_NO_FATAL_FAILURE(expectExactPose(all[k].get()));
        }
    }
}

// Draws the scene into a software surface and reads pixels back.
class Canvas {
public:
    Canvas()
    {
        // RGBA32 is defined by byte order, so the bytes in memory are red, green, blue, alpha on
        // any machine; at() relies on that.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 800, 480, 32, SDL_PIXELFORMAT_RGBA32);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
    }
    ~Canvas()
    {
        // The renderer draws into the surface, so it has to go first.
        if (renderer_) SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    // Creating the renderer needs a valid surface, so this one check covers both.
    bool ok() const { return renderer_ != nullptr; }
    void draw(kf::Node* root)
    {
        kf::RenderContext ctx(renderer_);
        ctx.beginFrame(kf::Size(800, 480));
        root->visit(ctx, kf::Transform());
        ctx.endFrame();
        // Flushes the queued drawing into the surface; at() reads its pixels directly and needs
        // them finished.
        SDL_RenderPresent(renderer_);
    }
    // Pixel at design point (x, y), y up.
    SDL_Color at(int x, int y) const
    {
        // Surface rows run downwards, so design y = 0 is row 479 of 480. Rows are pitch bytes
        // apart and a pixel takes 4 bytes. x must lie in 0..799 and y in 0..479.
        const auto* p = static_cast<const uint8_t*>(surface_->pixels) + (479 - y) * surface_->pitch + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(ArmatureTest, DrawsItsBonesWhereThePoseSaysInTheTint)
{
    Canvas canvas;
    ASSERT_TRUE(canvas.ok()) << SDL_GetError();
    auto a = monster();
    a->setPosition(400, 240);
    a->setScale(2);
    scene_->addChild(a);
    canvas.draw(scene_);
    // Body (orange) at the origin, head (green) 24 points up (x2 scale).
    SDL_Color body = canvas.at(400, 240);
    EXPECT_EQ(body.r, 230);
    EXPECT_EQ(body.g, 120);
    // The head bone sits at (0, 24), which the scale of 2 puts 48 above the armature's position.
    SDL_Color head = canvas.at(400, 240 + 48);
    EXPECT_EQ(head.r, 60);
    EXPECT_EQ(head.g, 180);
    // Nothing far outside the box.
    SDL_Color empty = canvas.at(400, 240 + 80);
    EXPECT_EQ(empty.r + empty.g + empty.b, 0);

    a->setColor(kf::Color3B::red());
    canvas.draw(scene_);
    body = canvas.at(400, 240);
    // The tint multiplies each channel: red keeps 230 * 1 while green becomes 120 * 0.
    EXPECT_EQ(body.r, 230);
    EXPECT_EQ(body.g, 0);

    // Fallen over (die, frame 20+): the head lies to the right now.
    a->setColor(kf::Color3B::white());
    a->getAnimation()->play("die");
    step(21);
    canvas.draw(scene_);
    head = canvas.at(400 + 48, 240 - 20);  // (24, -10) x 2; the fade has just begun
    // At frame 21 the fade has taken about a tenth, so green 180 shows as roughly 162 over black.
    // Loose bounds allow for the rounding of blending.
    EXPECT_GT(head.g, 120);
    EXPECT_LT(head.r, head.g);
}

TEST_F(ArmatureTest, DrawOrderFollowsTheKeyFramesZ)
{
    // Two bones on the same spot; the lower one comes to the front at frame
    // 10 and goes back when the movement wraps.
    const char* doc = R"({"armature_data":[{"name":"zz","bone_data":[
        {"name":"lo","z":0,"display_data":[{"name":"tm_body.png"}]},
        {"name":"hi","z":1,"display_data":[{"name":"tm_head.png"}]}]}],
      "animation_data":[{"name":"zz","mov_data":[{"name":"m","dr":20,"lp":true,
        "mov_bone_data":[{"name":"lo","frame_data":[{"fi":0},{"fi":10,"z":2}]}]}]}]})";
    ASSERT_TRUE(mgr()->addArmatureFileText(doc, "zorder.ExportJson"));
    Canvas canvas;
    ASSERT_TRUE(canvas.ok()) << SDL_GetError();
    auto a = kf::Armature::create("zz");
    ASSERT_TRUE(a);
    a->setPosition(400, 240);
    scene_->addChild(a);
    a->getAnimation()->play("m");
    // Redraws the scene and names the bone on top by the green channel of the shared centre pixel:
    // 180 is the head picture, 120 the body.
    auto front = [&] {
        canvas.draw(scene_);
        SDL_Color c = canvas.at(400, 240);
        return c.g == 180 ? "hi" : c.g == 120 ? "lo" : "none";
    };
    EXPECT_STREQ(front(), "hi");
    // Frame 11 is past the key that lifts "lo" to z 2, above the 1 of "hi".
    step(11);
    EXPECT_STREQ(front(), "lo");
    // 21 steps in all, less the length of 20, give frame 1, where the first key's order counts
    // again.
    step(10);  // wrapped to frame 1
    EXPECT_STREQ(front(), "hi");
}

TEST_F(ArmatureTest, MalformedDocumentsAreLoggedAndYieldNoArmature)
{
    bool ok = false;
    // The intact text is the raw material for the truncated cases below.
    const std::string good = kf::FileUtils::getInstance()->getFileData("testmonster.ExportJson", false, &ok);
    ASSERT_TRUE(ok);
    // Drops the monster loaded by SetUp, so the empty name list checked after each case proves
    // that nothing was added.
    mgr()->removeAll();

    struct Case {
        const char* why;
        std::string text;
    };
    // Has a single display, so 0 is its one valid index and the "dI" of 1 below is out of range.
    const std::string bone = R"({"name":"b","display_data":[{"name":"f.png"}]})";
    // Wraps the given bones and movements in an otherwise valid document for armature "x", so a
    // case fails for the one fault it names.
    auto doc = [&](const std::string& bones, const std::string& movs) {
        return R"({"armature_data":[{"name":"x","bone_data":[)" + bones +
               R"(]}],"animation_data":[{"name":"x","mov_data":[)" + movs + "]}]}";
    };
    const Case cases[] = {
        {"empty", ""},
        {"not json", "armature"},
        {"truncated at 1", good.substr(0, 1)},
        {"truncated at half", good.substr(0, good.size() / 2)},
        {"truncated by 2", good.substr(0, good.size() - 2)},
        {"array at top", "[]"},
        {"no armature_data", R"({"animation_data":[]})"},
        {"empty armature_data", R"({"armature_data":[]})"},
        {"bone without name", doc(R"({"x":1})", "")},
        {"x is text", doc(R"({"name":"b","x":"1"})", "")},
        {"unknown parent", doc(R"({"name":"b","parent":"q"})", "")},
        {"parent cycle", doc(R"({"name":"a","parent":"b"},{"name":"b","parent":"a"})", "")},
        {"duplicate bone", doc(R"({"name":"a"},{"name":"a"})", "")},
        {"dr zero", doc(bone, R"({"name":"m","dr":0})")},
        {"dr missing", doc(bone, R"({"name":"m"})")},
        {"dr fractional", doc(bone, R"({"name":"m","dr":2.5})")},
        {"fi past dr",
         doc(bone, R"({"name":"m","dr":5,"mov_bone_data":[{"name":"b","frame_data":[{"fi":6}]}]})")},
        {"fi not increasing",
         doc(bone, R"({"name":"m","dr":5,"mov_bone_data":[{"name":"b","frame_data":[{"fi":2},{"fi":2}]}]})")},
        {"dI out of range",
         doc(bone, R"({"name":"m","dr":5,"mov_bone_data":[{"name":"b","frame_data":[{"fi":0,"dI":1}]}]})")},
        {"timeline of unknown bone",
         doc(bone, R"({"name":"m","dr":5,"mov_bone_data":[{"name":"z","frame_data":[{"fi":0}]}]})")},
        {"alpha out of range",
         doc(bone,
             R"({"name":"m","dr":5,"mov_bone_data":[{"name":"b","frame_data":[{"fi":0,"color":{"a":256}}]}]})")},
        {"huge number", doc(R"({"name":"b","x":1e300})", "")},
        {"animation of unknown armature",
         R"({"armature_data":[{"name":"x","bone_data":[{"name":"b"}]}],"animation_data":[{"name":"y","mov_data":[]}]})"},
        {"duplicate movement", doc(bone, R"({"name":"m","dr":5},{"name":"m","dr":5})")},
    };
    // A refused document must leave nothing behind: not its file name, not its armature, even
    // where the bones were fine and just a movement was bad.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        clearLog();
        EXPECT_FALSE(mgr()->addArmatureFileText(c.text, "bad.ExportJson"));
        EXPECT_TRUE(logged("cannot load armature file bad.ExportJson"));
        EXPECT_FALSE(mgr()->isFileLoaded("bad.ExportJson"));
        EXPECT_TRUE(mgr()->getArmatureNames().empty());
        EXPECT_FALSE(kf::Armature::create("x"));
    }
    // The good document still loads after all that.
    EXPECT_TRUE(mgr()->addArmatureFileText(doc(bone, R"({"name":"m","dr":5})"), "good.ExportJson"));
    EXPECT_TRUE(kf::Armature::create("x"));

    // A file that is not there.
    clearLog();
    EXPECT_FALSE(mgr()->addArmatureFileInfo("enemy42.ExportJson"));
    EXPECT_TRUE(logged("enemy42.ExportJson"));
}

TEST_F(ArmatureTest, MissingAtlasKeepsTheArmatureWithoutPictures)
{
    const char* doc = R"({"config_file_path":["nowhere.plist"],
      "armature_data":[{"name":"ghost","bone_data":[{"name":"b","display_data":[{"name":"nowhere_frame.png"}]}]}]})";
    // A missing atlas is logged but does not fail the load, unlike the malformed documents above.
    EXPECT_TRUE(mgr()->addArmatureFileText(doc, "ghost.ExportJson"));
    EXPECT_TRUE(logged("nowhere.plist"));
    auto a = kf::Armature::create("ghost");
    ASSERT_TRUE(a);
    // The bone names a picture that no atlas supplied, so its sprite exists but stays hidden, and
    // the missing frame is logged by name.
    EXPECT_FALSE(a->getBoneSprite("b")->isVisible());
    EXPECT_TRUE(logged("nowhere_frame.png"));
}

}  // namespace
