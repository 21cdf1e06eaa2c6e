// Timed actions: exact timing across frame boundaries, end states, composite
// actions, and changes made from inside an action's own step.
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>

#include "engine/actions/Actions.h"
#include "tests/support/Harness.h"

namespace kf {
namespace {

using test::kFrame;
using ::testing::ElementsAre;

// A node that remembers the frames shown on it.
class FrameNode : public Node {
public:
    static Ref<FrameNode> create() { return makeInit<FrameNode>(); }
    // Every call is logged, even one that sets the frame already shown, so a test can tell "set
    // once when due" from "set again on each step".
    void setAnimationFrame(Object* f) override
    {
        shown = f;
        history.push_back(f);
    }
    // Returns whatever `shown` holds, including a frame that a test stored there directly without
    // going through the history.
    Object* getAnimationFrame() const override { return shown; }
    // Both members hold plain pointers and own nothing; the test must keep its frame objects alive
    // while the node is in use.
    Object* shown = nullptr;
    std::vector<Object*> history;
};

// Gives each test a running scene with one node on stage and a counter for callbacks. Time moves
// only when the test calls `step`, `stepFrames` or `advance`, so the moment an action ends can be
// checked to the frame.
class ActionsTest : public test::SceneTest {
protected:
    void SetUp() override
    {
        runScene(Scene::create());
        Ref<Node> n = Node::create();
        node = n.get();
        // The scene's reference keeps the node alive once the local `n` goes out of scope.
        getRunningScene()->addChild(n);
    }
    // A CallFunc that counts into `calls`.
    Ref<CallFunc> counter()
    {
        return CallFunc::create([this] { ++calls; });
    }

    // Not an owning pointer: it dangles as soon as the scene lets go of the node, so a test that
    // takes the node off stage must hold its own Ref or stop using this.
    Node* node = nullptr;
    int calls = 0;
};

struct FrameCase {
    float frame;
    int framesToEnd;  // frames until 0.3 s have passed
};

// GoogleTest finds this by its name and uses it to describe the parameter; without it a failure
// would show the struct's raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os)
{
    *os << "frames of " << c.frame << " s";
}

// Runs the same 0.3 s sequence once for each frame length in the list below.
class SequenceTiming : public ActionsTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(SequenceTiming, EndsInTheFrameThatReachesItsTotalAndCarriesTheRemainder)
{
    const FrameCase c = GetParam();
    node->runAction(
        Sequence::create(MoveBy::create(0.1f, {10, 0}), MoveBy::create(0.2f, {0, 20}), counter()));
    // Goes up to the frame before the last. With 0.07 s frames that is four frames, 0.28 s, and
    // the fifth, at 0.35 s, ends the sequence.
    for (int i = 1; i < c.framesToEnd; ++i) {
        step(c.frame);
        ASSERT_EQ(calls, 0) << "frame " << i;
        // Both moves run on the same clock: at time t the node stands where a
        // single continuous 0.3 s path puts it.
        const double t = c.frame * i;
        // For example, after two frames of 0.07 s, t is 0.14: x has stopped at 10 and y has had
        // 0.04 of its 0.2 s, which makes 4. A sequence that dropped the remainder at the change of
        // moves would leave y behind.
        const float x = static_cast<float>(std::min(t, 0.1) / 0.1 * 10);
        const float y = static_cast<float>(std::max(0.0, t - 0.1) / 0.2 * 20);
        EXPECT_NEAR(node->getPositionX(), x, 1e-3) << "frame " << i;
        EXPECT_NEAR(node->getPositionY(), y, 1e-3) << "frame " << i;
    }
    // The callback takes no time, so it must run in the very frame that ends the second move. The
    // position is compared without a tolerance, since overshooting the total must still land
    // exactly on the end.
    step(c.frame);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getPosition(), Vec2(10, 20));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// The lengths cover frames that divide 0.3 s evenly, frames that don't, and one of 1 s that has to
// run both moves and the callback in a single step.
INSTANTIATE_TEST_SUITE_P(Frames, SequenceTiming,
                         ::testing::Values(FrameCase{kFrame, 18}, FrameCase{1.0f / 30, 9},
                                           FrameCase{0.05f, 6}, FrameCase{0.07f, 5}, FrameCase{0.25f, 2},
                                           FrameCase{1.0f, 1}));

TEST_F(ActionsTest, RepeatRoundsCarryTheRemainderAndStopAfterTheCount)
{
    // The 0.05 s left over from the first step counts towards the third round, which is why that
    // round ends at 0.3 s. The 0.5 s in total would be enough for five rounds, so the count is
    // what stops it.
    node->runAction(Repeat::create(Sequence::create(DelayTime::create(0.1f), counter()), 3));
    step(0.25f);  // rounds end at 0.1 and 0.2
    EXPECT_EQ(calls, 2);
    step(0.25f);  // 0.3; no fourth round at 0.4
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, RepeatForeverKeepsExactTimeOverManyRounds)
{
    for (float frame : {kFrame, 0.07f, 0.3f}) {
        calls = 0;
        // Each pass starts over with its own scene and node, so no action from the pass before can
        // add to `calls`.
        Director::getInstance()->reset();
        runScene(Scene::create());
        Ref<Node> n = Node::create();
        getRunningScene()->addChild(n);
        n->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0.05f), counter())));
        // 10 s in whole frames: exactly 200 rounds when the frames add up to 10 s.
        const int frames = static_cast<int>(std::lround(10.5 / frame));
        stepFrames(frames, frame);
        // The elapsed time is built from the frame's tick value, so the rounding error of the
        // float doesn't grow over hundreds of frames. The 1e-9 saves a quotient that falls a hair
        // short of a whole number. With 0.3 s frames, 35 of them come to 10.5 s, or 210 rounds,
        // six to a frame.
        const double total = static_cast<double>(toTicks(frame)) * frames / kTicksPerSecond;
        EXPECT_EQ(calls, static_cast<int>(std::floor(total / 0.05 + 1e-9))) << "frame " << frame;
    }
}

TEST_F(ActionsTest, CallbackRightAfterADelayFiresInTheFrameTheDelayEnds)
{
    // Each delay is six frames long. The second is counted from the moment the first ends, so its
    // callback falls in frame 12; if the callback in between cost a frame, it would slip to 13.
    node->runAction(Sequence::create(DelayTime::create(0.1f), counter(), DelayTime::create(0.1f), counter()));
    stepFrames(5);
    EXPECT_EQ(calls, 0);
    stepFrames(1);
    EXPECT_EQ(calls, 1);
    stepFrames(5);
    EXPECT_EQ(calls, 1);
    stepFrames(1);
    EXPECT_EQ(calls, 2);
}

// One row of the table below: `make` builds a new action for the row's own node, and `check` looks
// at that node once the action should be over.
struct EndState {
    const char* name;
    std::function<Ref<FiniteTimeAction>()> make;
    std::function<void(Node*)> check;
};

TEST_F(ActionsTest, SimpleActionsEndExactlyOnTheirTarget)
{
    // The nodes start at position 0, scale 1 and rotation 0, so the "By" actions end on their own
    // arguments. RotateTo 350 turns by -10 from 0, the shorter way, and leaves the rotation at -10
    // rather than 350.
    const std::vector<EndState> cases = {
        {"MoveTo",
         [] {
             return MoveTo::create(0.35f, {123.5f, -7});
         },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(123.5f, -7)); }},
        {"MoveBy",
         [] {
             return MoveBy::create(0.35f, {3.3f, 1.1f});
         },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(3.3f, 1.1f)); }},
        {"ScaleTo", [] { return ScaleTo::create(0.35f, 1.7f); },
         [](Node* n) {
             EXPECT_EQ(n->getScaleX(), 1.7f);
             EXPECT_EQ(n->getScaleY(), 1.7f);
         }},
        {"ScaleTo xy", [] { return ScaleTo::create(0.35f, 0.5f, 2.0f); },
         [](Node* n) {
             EXPECT_EQ(n->getScaleX(), 0.5f);
             EXPECT_EQ(n->getScaleY(), 2.0f);
         }},
        {"ScaleBy", [] { return ScaleBy::create(0.35f, 3.0f, 0.5f); },
         [](Node* n) {
             EXPECT_EQ(n->getScaleX(), 3.0f);
             EXPECT_EQ(n->getScaleY(), 0.5f);
         }},
        {"RotateBy", [] { return RotateBy::create(0.35f, 270); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), 270); }},
        {"RotateTo short way", [] { return RotateTo::create(0.35f, 350); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), -10); }},
        {"FadeOut", [] { return FadeOut::create(0.35f); }, [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
        {"FadeTo", [] { return FadeTo::create(0.35f, 100); },
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 100); }},
        {"TintTo", [] { return TintTo::create(0.35f, 10, 20, 30); },
         [](Node* n) {
             EXPECT_EQ(n->getColor(), (Color3B{10, 20, 30}));
         }},
        {"Hide", [] { return Hide::create(); }, [](Node* n) { EXPECT_FALSE(n->isVisible()); }},
        {"Blink restores", [] { return Blink::create(0.35f, 3); },
         [](Node* n) { EXPECT_TRUE(n->isVisible()); }},
        {"Shake restores", [] { return Shake::create(0.35f, 5); },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0, 0)); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new node for each row keeps the end state of one action from becoming the start of the
        // next.
        Ref<Node> n = Node::create();
        getRunningScene()->addChild(n);
        n->runAction(c.make());
        // Seven frames of 0.05 s make up the 0.35 s that the timed actions last.
        stepFrames(7, 0.05f);
        c.check(n.get());
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
        n->removeFromParent();
    }
}

TEST_F(ActionsTest, FadeInStartsFromZeroAndInterpolates)
{
    node->runAction(FadeIn::create(1.0f));
    // A step of no length starts the fade without using up any of its time, so the next 0.5 s lead
    // to the halfway point: 255 / 2 = 127.5, hence the tolerance of 1.
    step(0.0f);
    advance(0.5);
    EXPECT_NEAR(node->getOpacity(), 128, 1);
    advance(0.5);
    EXPECT_EQ(node->getOpacity(), 255);
}

TEST_F(ActionsTest, BlinkTogglesTheGivenNumberOfTimes)
{
    node->runAction(Blink::create(1.0f, 4));
    int changes = 0;
    bool last = node->isVisible();
    // Looking once a frame is enough: four blinks in 60 frames give 15 frames to each, so no
    // hidden or visible spell is short enough to fall between two looks.
    for (int i = 0; i < 60; ++i) {
        step();
        if (node->isVisible() != last) ++changes;
        last = node->isVisible();
    }
    // Four blinks: hidden and shown again four times, back to visible at the end.
    EXPECT_EQ(changes, 8);
    EXPECT_TRUE(node->isVisible());
}

TEST_F(ActionsTest, SpawnLastsAsLongAsItsLongestPart)
{
    // The move is over at 0.1 s, but the sequence may go on to the callback only when the scaling
    // ends at 0.3 s.
    node->runAction(Sequence::create(
        Spawn::create(MoveBy::create(0.1f, {10, 0}), ScaleTo::create(0.3f, 2.0f)), counter()));
    advance(0.1);
    EXPECT_EQ(node->getPositionX(), 10);
    EXPECT_EQ(calls, 0);
    advance(0.2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getScale(), 2.0f);
}

TEST_F(ActionsTest, EasesReshapeProgressAndStillEndOnTarget)
{
    // Each ease gets its own node, because all four set the position and would overwrite one
    // another on a shared one.
    Ref<Node> in = Node::create(), out = Node::create(), inOut = Node::create(), elastic = Node::create();
    for (Node* n : {in.get(), out.get(), inOut.get(), elastic.get()}) getRunningScene()->addChild(n);
    in->runAction(EaseIn::create(MoveTo::create(1.0f, {100, 0}), 2));
    out->runAction(EaseOut::create(MoveTo::create(1.0f, {100, 0}), 2));
    inOut->runAction(EaseInOut::create(MoveTo::create(1.0f, {100, 0}), 2));
    elastic->runAction(EaseElasticOut::create(MoveTo::create(1.0f, {100, 0})));
    advance(0.25);
    // At a quarter of the time with rate 2, easing in gives 0.25 squared = 0.0625, and easing out
    // gives the square root, 0.5. Easing in and out squares the doubled time and halves it: 0.5 *
    // 0.5 / 2 = 0.125.
    EXPECT_NEAR(in->getPositionX(), 100 * 0.0625f, 1e-3);
    EXPECT_NEAR(out->getPositionX(), 100 * 0.5f, 1e-3);
    EXPECT_NEAR(inOut->getPositionX(), 100 * 0.125f, 1e-3);
    float maxElastic = 0;
    // These 45 frames are the remaining 0.75 s. The highest position is kept because the overshoot
    // is gone again by the end.
    for (int i = 0; i < 45; ++i) {
        step();
        maxElastic = std::max(maxElastic, elastic->getPositionX());
    }
    EXPECT_GT(maxElastic, 100.0f);  // springs past the target ...
    for (Node* n : {in.get(), out.get(), inOut.get(), elastic.get()}) EXPECT_EQ(n->getPositionX(), 100);
}

TEST_F(ActionsTest, EaseOverASequenceDrivesItsSteps)
{
    // The ease wraps the whole sequence, so its steps are timed by eased progress: the second move
    // starts when that reaches 0.5, at about 0.71 s, and the callback waits for the full second.
    node->runAction(EaseIn::create(
        Sequence::create(MoveBy::create(0.5f, {10, 0}), MoveBy::create(0.5f, {0, 10}), counter()), 2));
    advance(0.5);  // eased progress 0.25: the first move is half done
    EXPECT_NEAR(node->getPositionX(), 5, 1e-3);
    EXPECT_EQ(node->getPositionY(), 0);
    EXPECT_EQ(calls, 0);
    advance(0.5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getPosition(), Vec2(10, 10));
}

TEST_F(ActionsTest, AnimateShowsEachFrameExactlyWhenItIsDueAndCanRestore)
{
    Ref<FrameNode> n = FrameNode::create();
    getRunningScene()->addChild(n);
    // Bare objects will do as frames, since the test compares only which object is shown.
    Ref<Object> original = adoptRef(new Object());
    n->shown = original.get();
    std::vector<Ref<Object>> frames;
    for (int i = 0; i < 3; ++i) frames.push_back(adoptRef(new Object()));
    // Three frames of 0.1 s, played twice, give the 0.6 s checked below.
    Ref<Animation> anim = Animation::create(frames, 0.1f, 2);
    anim->setRestoreOriginalFrame(true);
    Ref<Animate> animate = Animate::create(anim);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.6f);
    n->runAction(animate);
    step();
    EXPECT_EQ(n->shown, frames[0].get());
    stepFrames(5);  // 0.1 s: frame 1 is due exactly now
    EXPECT_EQ(n->shown, frames[1].get());
    // This is the 30th frame in all. The second loop began at 0.3 s, so its third picture is due
    // at exactly 0.5 s.
    stepFrames(24);  // 0.5 s: second loop, last frame
    EXPECT_EQ(n->shown, frames[2].get());
    // Six entries after 30 steps show that a frame is set only when it changes. The check comes
    // before the animation ends because restoring the original frame would add another entry.
    EXPECT_THAT(n->history, ElementsAre(frames[0].get(), frames[1].get(), frames[2].get(), frames[0].get(),
                                        frames[1].get(), frames[2].get()));
    stepFrames(6);
    EXPECT_EQ(n->shown, original.get());
}

TEST_F(ActionsTest, ShakeJittersWithoutTouchingTheGameRandomStream)
{
    srand48(42);
    // Notes the first three draws for this seed and then seeds again. If the shake took even one
    // number from this stream, the draws compared at the end would be shifted.
    const long expected[3] = {lrand48(), lrand48(), lrand48()};
    srand48(42);
    node->setPosition(50, 50);
    node->runAction(Shake::create(0.5f, 4));
    bool moved = false;
    // Stops one frame short of the 0.5 s, as the 30th puts the node back. `moved` gathers over all
    // the frames, so a single jitter that happens to be zero does no harm.
    for (int i = 0; i < 29; ++i) {
        step();
        Vec2 p = node->getPosition();
        EXPECT_LE(std::fabs(p.x - 50), 4.0f);
        EXPECT_LE(std::fabs(p.y - 50), 4.0f);
        moved |= !(p == Vec2(50, 50));
    }
    EXPECT_TRUE(moved);
    step();
    EXPECT_EQ(node->getPosition(), Vec2(50, 50));
    for (long e : expected) EXPECT_EQ(lrand48(), e);
}

TEST_F(ActionsTest, MoveByAddsUpWithOtherMoves)
{
    // Both moves run at once, so each has to add its own share to the position it finds. If each
    // wrote its start plus its progress, the later one would wipe out the other's movement.
    node->runAction(MoveBy::create(1.0f, {100, 0}));
    node->runAction(MoveBy::create(1.0f, {0, 50}));
    advance(1.0);
    EXPECT_NEAR(node->getPositionX(), 100, 1e-3);
    EXPECT_NEAR(node->getPositionY(), 50, 1e-3);
}

TEST_F(ActionsTest, RemoveSelfEndsTheNodeAndTheRestOfItsActions)
{
    // The scene holds the last reference, so this weak one goes empty when RemoveSelf takes the
    // node off. From then on `node` dangles and the test must not touch it.
    WeakRef<Node> weak(node);
    int after = 0;
    node->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(),
                                     CallFunc::create([&after] { ++after; })));
    node->runAction(RepeatForever::create(RotateBy::create(0.1f, 10)));
    advance(0.1);
    // The third step was due in this same frame, yet `after` stays 0: the sequence stops at the
    // removal, and the endless rotation goes with the node.
    EXPECT_FALSE(weak);
    EXPECT_EQ(after, 0);
    advance(1.0);
    EXPECT_EQ(after, 0);
}

TEST_F(ActionsTest, ACallbackMayStopEverythingOnItsNodeAndStartSomethingNew)
{
    int later = 0;
    node->runAction(RepeatForever::create(
        Sequence::create(MoveBy::create(0.1f, {1, 0}), CallFunc::create([&] {
                             // This stops the very action whose callback is running, then starts a
                             // new one on the same node. The sequence and the repeat around it
                             // must notice the stop when the callback returns, and the new action
                             // must survive it.
                             node->stopAllActions();
                             node->runAction(Sequence::create(DelayTime::create(0.05f),
                                                              CallFunc::create([&later] { ++later; })));
                         }))));
    advance(0.1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(node->getPositionX(), 1);
    advance(0.05);
    EXPECT_EQ(later, 1);
    advance(0.5);
    EXPECT_EQ(node->getPositionX(), 1);  // the repeat did not go on
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, AnActionStoppedFromItsOwnStepRunsNoFurther)
{
    // `runAction` only registers the sequence and hands it back, so tag 5 is in place before the
    // first step looks for it. The counter is due in the same step as the stop and must still not
    // run.
    node->runAction(Sequence::create(CallFunc::create([this] { node->stopActionByTag(5); }), counter(),
                                     MoveBy::create(0.1f, {10, 0})))
        ->setTag(5);
    node->runAction(MoveBy::create(0.1f, {0, 10}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    step();
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    advance(0.2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(node->getPosition(), Vec2(0, 10));  // the other action went on
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// Every frame, action i of a node logs i; the node runs more actions than
// fit in its entry, and one of them stops another and starts a new one (which
// moves the node's action list while it is being walked).
TEST_F(ActionsTest, ManyActionsOnANodeKeepTheirOrderWhileOneStopsAndStartsOthers)
{
    std::vector<int> log;
    // `i` is captured by value so that each action keeps its own number; `log` is shared by
    // reference.
    auto logEveryFrame = [&log](int i) {
        return RepeatForever::create(
            Sequence::create(DelayTime::create(kFrame), CallFunc::create([&log, i] { log.push_back(i); })));
    };
    int rounds = 0;
    node->runAction(RepeatForever::create(Sequence::create(DelayTime::create(kFrame), CallFunc::create([&] {
                                                               log.push_back(0);
                                                               // Only the second round makes the change, while this
                                                               // action, first in the list, is being stepped and 1,
                                                               // 2 and 3 are still waiting for their turn.
                                                               if (++rounds != 2) return;
                                                               node->stopActionByTag(2);
                                                               node->runAction(logEveryFrame(4))->setTag(4);
                                                           }))));
    for (int i = 1; i < 4; ++i) node->runAction(logEveryFrame(i))->setTag(i);
    step();
    EXPECT_THAT(log, ElementsAre(0, 1, 2, 3));
    log.clear();
    step();  // 2 is stopped before its turn; 4 waits for the next frame
    EXPECT_THAT(log, ElementsAre(0, 1, 3));
    log.clear();
    // The new action joins at the end, so the order is 0, 1, 3, 4 and there are four actions
    // again.
    step();
    EXPECT_THAT(log, ElementsAre(0, 1, 3, 4));
    EXPECT_EQ(node->getNumberOfRunningActions(), 4u);
    EXPECT_EQ(node->getActionByTag(2), nullptr);
    ASSERT_NE(node->getActionByTag(4), nullptr);
    node->stopAllActions();
    step();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// One node's callback destroys nodes whose actions come before and after its
// own in the walk (the walk reads entries ahead of the one it steps).
TEST_F(ActionsTest, ACallbackMayDestroyOtherNodesWithRunningActions)
{
    // Weak references leave the scene as the only owner, so taking a mover off stage destroys it
    // at once, and an empty entry here proves it.
    std::vector<WeakRef<Node>> others;
    auto addMover = [&] {
        Ref<Node> n = Node::create();
        getRunningScene()->addChild(n);
        n->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(kFrame, {1, 0}), ScaleBy::create(kFrame, 1))));
        others.emplace_back(n.get());
    };
    // Twenty movers are added before the killer and twenty after it, so the callback destroys
    // nodes on both sides of its own place in the walk.
    for (int i = 0; i < 20; ++i) addMover();
    Ref<Node> killer = Node::create();
    getRunningScene()->addChild(killer);
    killer->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&others] {
                                           for (auto& w : others)
                                               if (w) w->removeFromParent();
                                       })));
    for (int i = 0; i < 20; ++i) addMover();
    advance(0.1);
    for (auto& w : others) EXPECT_FALSE(w);
    // A node added afterwards must still move normally, which shows that the mass removal left the
    // action manager in working order.
    Ref<Node> survivor = Node::create();
    getRunningScene()->addChild(survivor);
    survivor->runAction(MoveBy::create(0.1f, {10, 0}));
    advance(0.1);
    EXPECT_EQ(survivor->getPositionX(), 10);
    EXPECT_EQ(killer->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionsTest, ActionsStartedDuringTheWalkBeginNextFrame)
{
    // The inner move lasts a single frame. If it were stepped in the walk that started it, x would
    // already be 5 after the first step.
    node->runAction(CallFunc::create([this] { node->runAction(MoveBy::create(kFrame, {5, 0})); }));
    step();
    EXPECT_EQ(node->getPositionX(), 0);
    step();
    EXPECT_EQ(node->getPositionX(), 5);
}

TEST_F(ActionsTest, TagsFindAndStopActions)
{
    Action* a = node->runAction(MoveBy::create(1.0f, {100, 0}));
    a->setTag(7);
    node->runAction(DelayTime::create(1.0f))->setTag(8);
    EXPECT_EQ(node->getActionByTag(7), a);
    EXPECT_EQ(node->getActionByTag(9), nullptr);
    advance(0.5);
    // Stopping an action leaves the node where it is: x stays at 50, neither finishing the move
    // nor going back, while the action with tag 8 runs on.
    node->stopActionByTag(7);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    EXPECT_NE(node->getActionByTag(8), nullptr);
    advance(0.5);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
}

TEST_F(ActionsTest, ActionsPauseOffStageAndResumeOnStage)
{
    // Without this second reference, removing the node from the scene would destroy it.
    Ref<Node> keep(node);
    node->runAction(MoveBy::create(1.0f, {100, 0}));
    advance(0.5);
    // With `false` the node keeps its actions. They stand still during the second off stage, so
    // half of the move is left to run when the node returns.
    node->removeFromParent(false);
    advance(1.0);
    EXPECT_NEAR(node->getPositionX(), 50, 1e-3);
    getRunningScene()->addChild(keep);
    advance(0.5);
    EXPECT_EQ(node->getPositionX(), 100);
}

TEST_F(ActionsTest, CallbackWhoseTargetIsGoneDoesNothing)
{
    // A target whose life the test controls; it counts into an int outside itself, which can still
    // be read after the listener is gone.
    struct Listener : Object {
        int* hits = nullptr;
        void hit() { ++*hits; }
    };
    int hits = 0;
    Ref<Listener> l = adoptRef(new Listener());
    l->hits = &hits;
    node->runAction(
        Sequence::create(DelayTime::create(0.1f), CallFunc::create(Callback<>(l.get(), &Listener::hit)),
                         DelayTime::create(0.1f), CallFunc::create(Callback<>(l.get(), &Listener::hit))));
    advance(0.1);
    EXPECT_EQ(hits, 1);
    // Drops the last reference between the two calls. If the callback kept its target alive, the
    // second call would bring `hits` to 2.
    l = nullptr;
    advance(0.1);
    EXPECT_EQ(hits, 1);
}

TEST_F(ActionsTest, CallFuncNPassesItsNode)
{
    Node* seen = nullptr;
    node->runAction(CallFuncN::create([&seen](Node* n) { seen = n; }));
    step();
    EXPECT_EQ(seen, node);
}

TEST_F(ActionsTest, AnActionAlreadyRunningIsCopiedForASecondNode)
{
    Ref<Node> other = Node::create();
    getRunningScene()->addChild(other);
    // One action object can follow only one target, so the second `runAction` has to return a
    // copy; sharing the object would make the two nodes fight over its target and progress.
    Ref<MoveBy> move = MoveBy::create(0.5f, {10, 0});
    Action* first = node->runAction(move);
    Action* second = other->runAction(move);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getTarget(), node);
    EXPECT_EQ(second->getTarget(), other.get());
    advance(0.5);
    EXPECT_EQ(node->getPositionX(), 10);
    EXPECT_EQ(other->getPositionX(), 10);
}

TEST_F(ActionsTest, ReusedEntriesStartClean)
{
    // The later rounds run on entries that the earlier ones gave back, so anything left over in
    // them would show.
    for (int round = 0; round < 3; ++round) {
        Ref<Node> offStage = Node::create();
        offStage->runAction(MoveBy::create(1.0f, {5, 0}));  // paused: not on stage
        Ref<Node> quick = Node::create();
        getRunningScene()->addChild(quick);
        quick->runAction(Hide::create());
        step();
        // Destroys a node whose paused action never ran. If its entry kept the pause, the move of
        // `fresh` below would stand still when it took that entry over.
        offStage = nullptr;
        quick->removeFromParent();
        step();  // both entries free now
        Ref<Node> fresh = Node::create();
        getRunningScene()->addChild(fresh);
        fresh->runAction(MoveBy::create(0.1f, {10, 0}));
        advance(0.1);
        EXPECT_EQ(fresh->getPositionX(), 10);
        // Nothing of the Hide that ran on `quick` may reach the new node either.
        EXPECT_TRUE(fresh->isVisible());
        fresh->removeFromParent();
    }
}

TEST_F(ActionsTest, DestroyingANodeMidActionIsClean)
{
    {
        Ref<Node> n = Node::create();
        getRunningScene()->addChild(n);
        n->runAction(
            RepeatForever::create(Sequence::create(MoveBy::create(0.1f, {1, 0}), Blink::create(0.1f, 1))));
        // At 0.15 s the first move is done and the blink is halfway, so the node goes away in the
        // middle of a step of a repeated sequence.
        advance(0.15);
        n->removeFromParent();
    }
    // The last Ref ended with the block above, so this second runs with the node destroyed and
    // must not reach its actions.
    advance(1.0);
    EXPECT_EQ(Director::getInstance()->getActionManager()->getNumberOfRunningActionsInTarget(node), 0u);
}

}  // namespace
}  // namespace kf
