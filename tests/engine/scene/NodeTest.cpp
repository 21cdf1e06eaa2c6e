// The node tree: ownership, z-order, transforms, colour cascade, running
// state.
#include <SDL.h>
#include <gmock/gmock.h>

#include <type_traits>

#include "engine/render/RenderContext.h"
#include "tests/support/Harness.h"

namespace kf {
namespace {

using ::testing::ElementsAre;

// Checks the node tree: who keeps a node alive, the order in which nodes are drawn and entered,
// how positions map between spaces, and how opacity and colour pass down. Lifetimes are watched
// through a WeakRef, which turns false once the last Ref is gone, and call order through Probe
// nodes that write into a shared log. Tests about entering and leaving put their tree into a
// running scene with runNode; the others work on loose nodes. The assertion here stops the build
// if Node ever becomes copyable.
static_assert(!std::is_copy_constructible_v<Node>);

// Records draw order and enter/exit calls into a shared log.
class Probe : public Node {
public:
    // The log is borrowed and must outlive the node. It is set before the node is handed out,
    // because draw, onEnter and onExit use it without a null check.
    static Ref<Probe> create(std::string name, std::vector<std::string>* log)
    {
        Ref<Probe> p = makeInit<Probe>();
        p->setName(std::move(name));
        p->log_ = log;
        return p;
    }
    void draw(RenderContext&, const Transform&) override { log_->push_back(getName()); }
    void onEnter() override
    {
        log_->push_back("enter " + getName());
        Node::onEnter();
    }
    void onExit() override
    {
        log_->push_back("exit " + getName());
        Node::onExit();
    }
    std::vector<std::string>* log_ = nullptr;
};

class NodeTest : public test::SceneTest {};

TEST_F(NodeTest, ChildrenAreHeldByTheParentAndReleasedOnRemoval)
{
    Ref<Node> parent = Node::create();
    Ref<Node> child = Node::create();
    WeakRef<Node> weak(child.get());
    parent->addChild(child, 0, 5);
    // One count is the local Ref and one is the parent's; the WeakRef adds none.
    EXPECT_EQ(child->refCount(), 2u);
    EXPECT_EQ(child->getParent(), parent.get());
    child = nullptr;
    EXPECT_TRUE(weak);
    // The parent held the last reference, so removal destroys the child.
    parent->removeChildByTag(5);
    EXPECT_FALSE(weak);

    // Destroying the parent releases the children.
    Ref<Node> c2 = Node::create();
    parent->addChild(c2);
    parent = nullptr;
    EXPECT_EQ(c2->refCount(), 1u);
    // The child outlives its parent here, so its pointer back to the parent has to be cleared.
    EXPECT_EQ(c2->getParent(), nullptr);
}

TEST_F(NodeTest, RefVectorKeepsItsElementsAlive)
{
    RefVector<Node> v;
    Ref<Node> a = Node::create();
    WeakRef<Node> weak(a.get());
    v.pushBack(a);
    v.pushBack(Node::create());
    a = nullptr;
    EXPECT_TRUE(weak);
    EXPECT_EQ(v.size(), 2u);
    // erase reports whether it found the element. It drops the last reference to the first node,
    // while the nullptr call below finds nothing and leaves the other one in place.
    EXPECT_TRUE(v.erase(weak.get()));
    EXPECT_FALSE(weak);
    EXPECT_FALSE(v.erase(nullptr));
    EXPECT_EQ(v.size(), 1u);
}

TEST_F(NodeTest, AChildIsAddedOnce)
{
    Ref<Node> a = Node::create(), b = Node::create(), c = Node::create();
    a->addChild(c);
    // c already has a parent, so this call is refused with a log entry instead of moving the node.
    b->addChild(c);
    EXPECT_EQ(c->getParent(), a.get());
    EXPECT_EQ(b->getChildrenCount(), 0u);
    EXPECT_TRUE(logContains("addChild"));
}

TEST_F(NodeTest, DrawOrderIsZThenInsertionWithNegativeZBelowTheParent)
{
    // A software renderer on a surface in memory gives RenderContext a real SDL_Renderer without
    // opening a window.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 80, 48, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        // The inner block makes the context and the nodes go away before the renderer is destroyed
        // below.
        RenderContext ctx(renderer);
        std::vector<std::string> log;
        Ref<Probe> root = Probe::create("root", &log);
        root->addChild(Probe::create("z1a", &log), 1);
        root->addChild(Probe::create("z-1", &log), -1);
        root->addChild(Probe::create("z0", &log), 0);
        root->addChild(Probe::create("z1b", &log), 1);
        root->addChild(Probe::create("z-2", &log), -2);
        Ref<Probe> hidden = Probe::create("hidden", &log);
        hidden->addChild(Probe::create("under hidden", &log));
        // Hiding a node also leaves out its children, so "under hidden" is missing from the log
        // too.
        hidden->setVisible(false);
        root->addChild(hidden, 0);
        root->visit(ctx, Transform::identity());
        EXPECT_THAT(log, ElementsAre("z-2", "z-1", "root", "z0", "z1a", "z1b"));

        // Setting the z-order again puts the node last among its equals.
        log.clear();
        // The node is looked up first and changed after the loop, so that the child list is not
        // reordered while it is being walked.
        Node* z1a = nullptr;
        for (auto& c : root->getChildren())
            if (c->getName() == "z1a") z1a = c.get();
        // The value is the same as before, yet the call still moves z1a behind z1b.
        z1a->setZOrder(1);
        root->visit(ctx, Transform::identity());
        EXPECT_EQ(log.back(), "z1a");
    }
    // The renderer draws into the surface, so it has to go first.
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

TEST_F(NodeTest, TransformsFollowPositionAnchorScaleAndClockwiseRotation)
{
    Ref<Node> parent = Node::create();
    Ref<Node> n = Node::create();
    parent->addChild(n);
    parent->setPosition(100, 50);
    n->setContentSize({40, 20});
    n->setAnchorPoint({0.5f, 0.5f});
    n->setPosition(10, 10);
    // The box is in the parent's space: x = 10 - 0.5 * 40 = -10 and y = 10 - 0.5 * 20 = 0.
    EXPECT_EQ(n->getBoundingBox(), Rect(-10, 0, 40, 20));
    EXPECT_EQ(n->convertToWorldSpace({20, 10}), Vec2(110, 60));  // the anchor lands on the position

    n->setScale(2, 3);
    // Scaling works around the anchor: the size becomes 80 x 60, so the origin is 10 - 40 = -30
    // and 10 - 30 = -20.
    EXPECT_EQ(n->getBoundingBox(), Rect(-30, -20, 80, 60));

    n->setScale(1);
    n->setRotation(90);  // clockwise: the node's +x points down
    // Subtracting two converted points cancels the position and leaves the direction alone.
    Vec2 right = n->convertToWorldSpace({30, 10}) - n->convertToWorldSpace({20, 10});
    EXPECT_NEAR(right.x, 0, 1e-4);
    EXPECT_NEAR(right.y, -10, 1e-4);

    const Vec2 world(123, 45);
    const Vec2 back = n->convertToWorldSpace(n->convertToNodeSpace(world));
    EXPECT_NEAR(back.x, world.x, 1e-3);
    EXPECT_NEAR(back.y, world.y, 1e-3);
    // The AR variant measures from the anchor point, and the anchor sits at (10, 10) in the
    // parent, so the result is 0.
    EXPECT_NEAR(n->convertToNodeSpaceAR(n->getParent()->convertToWorldSpace({10, 10})).x, 0, 1e-4);
}

// The transform is read once up front to fill the cache; each setter after that must make it
// stale, or the box would show old values. With position (5, 0), anchor (1, 1) and size 10 the
// origin is 5 - 10 = -5 and 0 - 10 = -10.
TEST_F(NodeTest, CachedTransformFollowsEveryChange)
{
    Ref<Node> n = Node::create();
    n->setContentSize({10, 10});
    (void)n->nodeToParentTransform();
    n->setPosition(5, 0);
    EXPECT_EQ(n->getBoundingBox().origin, Vec2(5, 0));
    n->setAnchorPoint({1, 1});
    EXPECT_EQ(n->getBoundingBox().origin, Vec2(-5, -10));
    n->setContentSize({20, 20});
    EXPECT_EQ(n->getBoundingBox().origin, Vec2(-15, -20));
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyWhenEnabled)
{
    Ref<Node> parent = Node::create();
    Ref<Node> child = Node::create();
    Ref<Node> grandchild = Node::create();
    parent->addChild(child);
    child->addChild(grandchild);
    parent->setOpacity(128);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
    parent->setCascadeOpacityEnabled(true);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 255);  // child does not cascade
    child->setCascadeOpacityEnabled(true);
    child->setOpacity(128);
    EXPECT_EQ(child->getOpacity(), 128);
    // The child shows 128 * 128 / 255, about 64, and passes that on to the fully opaque
    // grandchild. Its own opacity stays 128.
    EXPECT_EQ(grandchild->getDisplayedOpacity(), 64);
    // A child that joins later takes on the parent's opacity as it is added, without another
    // setOpacity call.
    Ref<Node> late = Node::create();
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 128);

    parent->setCascadeColorEnabled(true);
    parent->setColor({255, 0, 128});
    EXPECT_EQ(child->getDisplayedColor(), (Color3B{255, 0, 128}));
    // Switching the cascade off gives the child its own white back.
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(child->getDisplayedColor(), Color3B::white());
}

TEST_F(NodeTest, EnterAndExitPassDownTheTree)
{
    std::vector<std::string> log;
    Ref<Probe> a = Probe::create("a", &log);
    a->addChild(Probe::create("b", &log));
    runNode(a);
    EXPECT_TRUE(a->isRunning());
    EXPECT_TRUE(a->getChildren()[0]->isRunning());
    Ref<Probe> c = Probe::create("c", &log);
    a->addChild(c);  // joins a running tree: enters at once
    // The test's own Refs keep a and c alive after the removal, so their state can still be read.
    a->removeFromParent();
    EXPECT_THAT(log, ElementsAre("enter a", "enter b", "enter c", "exit a", "exit b", "exit c"));
    EXPECT_FALSE(c->isRunning());
}

TEST_F(NodeTest, RemovingASiblingFromOnEnterIsSafe)
{
    // Removes the sibling with tag 2 while the parent is still going through its children to enter
    // them. The sibling was added later, so its turn has not come yet.
    struct Remover : Node {
        void onEnter() override
        {
            Node::onEnter();
            if (getParent()) getParent()->removeChildByTag(2);
        }
    };
    Ref<Node> root = Node::create();
    root->addChild(adoptRef(new Remover()), 0, 1);
    Ref<Node> victim = Node::create();
    WeakRef<Node> weak(victim.get());
    root->addChild(victim, 0, 2);
    // Leaves the tree as the only owner, so the weak reference shows whether the removal really
    // let the node go.
    victim = nullptr;
    runNode(root);
    EXPECT_FALSE(weak);
    EXPECT_EQ(root->getChildrenCount(), 1u);
}

TEST_F(NodeTest, FindByTagPaths)
{
    Ref<Node> root = Node::create();
    Ref<Node> a = Node::create();
    Ref<Node> b = Node::create();
    root->addChild(a, 0, 3);
    a->addChild(b, 0, 1);
    // Each tag is looked up among the children of the node found before it: 3 leads to a, then 1
    // to b. A tag that is not found gives nullptr, and an empty path gives the start node.
    EXPECT_EQ(findByTags(root, {3, 1}), b.get());
    EXPECT_EQ(findByTags(root, {3, 2}), nullptr);
    EXPECT_EQ(findByTags(root, {}), root.get());
    // Unlike the path search, this one looks below the direct children: b is a grandchild of root.
    EXPECT_EQ(findDescendantByTag(root, 1), b.get());
}

}  // namespace
}  // namespace kf
