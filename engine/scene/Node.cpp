/*
 * Implements the scene tree: ownership and order of children, transforms, inherited colour and
 * opacity, running state, and drawing. A parent holds its children by Ref and each child points
 * back with a plain pointer, which is cleared when the link ends. Entering and leaving the stage
 * travel down the tree and resume or pause each node's timers and actions, which live in the
 * director's scheduler and action manager, keyed by node. Setters only mark the local matrix or
 * the child order as stale; the work is done when a transform is asked for or the node is visited.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/actions/ActionManager.h"
#include "engine/core/Log.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"

namespace kf {

namespace {
unsigned g_arrival = 0;  // global insertion counter: equal z-orders keep insertion order

// Multiplies two 0..255 fractions, rounding to nearest: 128 and 127 give (16256 + 127) / 255 = 64,
// where plain division would give 63. 255 leaves the other factor unchanged.
uint8_t mulByte(uint8_t a, uint8_t b)
{
    return static_cast<uint8_t>((static_cast<unsigned>(a) * b + 127) / 255);
}

Color3B mulColor(Color3B a, Color3B b)
{
    return {mulByte(a.r, b.r), mulByte(a.g, b.g), mulByte(a.b, b.b)};
}

Scheduler* scheduler()
{
    return Director::getInstance()->getScheduler();
}
ActionManager* actions()
{
    return Director::getInstance()->getActionManager();
}
}  // namespace

Node::Node() = default;

Ref<Node> Node::create()
{
    return makeInit<Node>();
}

bool Node::init()
{
    return true;
}

// Children may outlive this node through other Refs, so their back pointers are cleared. The
// services are tested for null because Director::reset can release nodes while it has none.
Node::~Node()
{
    for (auto& c : children_) c->parent_ = nullptr;
    Director* d = Director::getInstance();
    if (d->getActionManager()) d->getActionManager()->removeAllActionsFromTarget(this);
    if (d->getScheduler()) d->getScheduler()->unscheduleAllForTarget(this);
}

// Tree ----------------------------------------------------------------------

void Node::addChild(Ref<Node> child)
{
    // The child is passed on as a copy, not moved, because its z-order and tag are read in the
    // same call. A null child goes through to the last overload, which logs it.
    addChild(child, child ? child->zOrder_ : 0, child ? child->tag_ : -1);
}

void Node::addChild(Ref<Node> child, int zOrder)
{
    addChild(child, zOrder, child ? child->tag_ : -1);
}

void Node::addChild(Ref<Node> child, int zOrder, int tag)
{
    if (!child) {
        log("addChild: child is null");
        return;
    }
    if (child->parent_ || child.get() == this) {
        log("addChild: child already added");
        return;
    }
    // The plain pointer is taken first because the move below empties `child`.
    Node* c = child.get();
    children_.push_back(std::move(child));
    c->parent_ = this;
    c->zOrder_ = zOrder;
    c->tag_ = tag;
    c->orderOfArrival_ = ++g_arrival;
    childrenDirty_ = true;
    // The displayed values are brought up to date before onEnter, so the child enters with its
    // inherited look. A parent that does not cascade counts as 255 and white.
    c->updateDisplayedOpacity(cascadeOpacity_ ? displayedOpacity_ : 255);
    c->updateDisplayedColor(cascadeColor_ ? displayedColor_ : Color3B::white());
    if (running_) {
        c->onEnter();
        if (c->parent_ == this && c->running_) c->onEnterTransitionDidFinish();
    }
}

Node* Node::getChildByTag(int tag) const
{
    for (auto& c : children_)
        if (c->tag_ == tag) return c.get();
    return nullptr;
}

// Runs the exit and cleanup callbacks while the child is still linked, so they can reach its
// parent. Without cleanup its actions and timers stay registered but paused, and go on when the
// node enters again.
void Node::removeChild(Node* child, bool cleanup)
{
    if (!child || child->parent_ != this) return;
    // Holds the child through the callbacks and the erase, which may drop the last other
    // reference.
    Ref<Node> keep(child);
    if (child->running_) child->onExit();
    if (cleanup) child->cleanup();
    // onExit may have changed the list; look the child up again.
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const Ref<Node>& r) { return r.get() == child; });
    if (it == children_.end()) return;
    child->parent_ = nullptr;
    children_.erase(it);
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeAllChildren(bool cleanup)
{
    std::vector<Ref<Node>> old;
    // Emptying the list first keeps the loop valid if a callback changes children_; a child added
    // meanwhile goes into the new list and stays.
    old.swap(children_);
    for (auto& c : old) {
        if (c->running_) c->onExit();
        if (cleanup) c->cleanup();
        c->parent_ = nullptr;
    }
}

void Node::removeFromParent(bool cleanup)
{
    if (parent_) parent_->removeChild(this, cleanup);
}

// The fresh arrival number puts the child last among equals even if its z-order is unchanged: of
// siblings with arrivals 1, 2 and 3 at z 0, reordering the first to 0 draws it after the other
// two. The list itself is sorted at the next visit.
void Node::reorderChild(Node* child, int zOrder)
{
    if (!child || child->parent_ != this) return;
    child->zOrder_ = zOrder;
    child->orderOfArrival_ = ++g_arrival;
    childrenDirty_ = true;
}

void Node::setZOrder(int z)
{
    // Going through the parent also renews the arrival number and marks the list for sorting.
    if (parent_)
        parent_->reorderChild(this, z);
    else
        zOrder_ = z;
}

void Node::sortChildren()
{
    if (!childrenDirty_) return;
    std::sort(children_.begin(), children_.end(), [](const Ref<Node>& a, const Ref<Node>& b) {
        if (a->zOrder_ != b->zOrder_) return a->zOrder_ < b->zOrder_;
        // std::sort does not keep equal elements in order, so the arrival number has to break
        // ties.
        return a->orderOfArrival_ < b->orderOfArrival_;
    });
    childrenDirty_ = false;
}

// Transform -----------------------------------------------------------------

void Node::markTransformDirty()
{
    // Descendants need no mark: only the matrix to the parent is cached, and world matrices are
    // composed on each request.
    transformDirty_ = true;
}

void Node::setPosition(Vec2 p)
{
    position_ = p;
    markTransformDirty();
}

void Node::setAnchorPoint(Vec2 a)
{
    anchor_ = a;
    markTransformDirty();
}

void Node::setContentSize(Size s)
{
    contentSize_ = s;
    markTransformDirty();
}

void Node::setScale(float s)
{
    setScale(s, s);
}

void Node::setScale(float sx, float sy)
{
    scaleX_ = sx;
    scaleY_ = sy;
    markTransformDirty();
}

void Node::setScaleX(float s)
{
    setScale(s, scaleY_);
}
void Node::setScaleY(float s)
{
    setScale(scaleX_, s);
}

void Node::setRotation(float degrees)
{
    rotation_ = degrees;
    markTransformDirty();
}

void Node::setFlipX(bool f)
{
    // No transform update is needed, since the matrix does not include the flips.
    flipX_ = f;
}
void Node::setFlipY(bool f)
{
    flipY_ = f;
}

// Returns the cached matrix, rebuilt when marked, that places the anchor point at position_. For
// size 100x50, anchor (0.5, 0.5), scale 2 and position (200, 100), the anchor is (50, 25) in the
// node and the translation (100, 50), so the corners land at (100, 50) and (300, 150).
Transform Node::nodeToParentTransform() const
{
    // The size moves the picture only through a non-zero anchor.
    if (contentSizeStale_ && (anchor_.x != 0 || anchor_.y != 0))
        const_cast<Node*>(this)->refreshContentSize();
    if (transformDirty_) {
        // Clockwise rotation with y up: x' = x cos + y sin, y' = -x sin + y cos.
        const float r = rotation_ * std::numbers::pi_v<float> / 180.0f;
        const float c = rotation_ == 0 ? 1.0f : std::cos(r);
        const float s = rotation_ == 0 ? 0.0f : std::sin(r);
        Transform t;
        t.a = c * scaleX_;
        t.b = -s * scaleX_;
        t.c = s * scaleY_;
        t.d = c * scaleY_;
        const Vec2 ap(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height);
        t.tx = position_.x - (t.a * ap.x + t.c * ap.y);
        t.ty = position_.y - (t.b * ap.x + t.d * ap.y);
        transform_ = t;
        transformDirty_ = false;
    }
    return transform_;
}

Transform Node::nodeToWorldTransform() const
{
    Transform t = nodeToParentTransform();
    // Each ancestor is multiplied on the left, from the nearest to the root, so the node's own
    // transform applies first.
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
    return t;
}

Transform Node::worldToNodeTransform() const
{
    return nodeToWorldTransform().inverse();
}

Rect Node::getBoundingBox() const
{
    const Size& cs = getContentSize();
    return nodeToParentTransform().applyRect(Rect(0, 0, cs.width, cs.height));
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const
{
    return worldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const
{
    return nodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(Vec2 worldPoint) const
{
    const Size& cs = getContentSize();
    // Makes the point relative to the anchor: with size 100x50 and anchor (0.5, 0.5), node point
    // (70, 30) becomes (20, 5).
    return convertToNodeSpace(worldPoint) - Vec2(anchor_.x * cs.width, anchor_.y * cs.height);
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const
{
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

// Colour and opacity --------------------------------------------------------

void Node::setOpacity(uint8_t o)
{
    opacity_ = o;
    // Starts from the parent's displayed value, which already contains its ancestors' share: 128
    // under a cascading parent displayed at 128 shows as 64.
    updateDisplayedOpacity(parent_ && parent_->cascadeOpacity_ ? parent_->displayedOpacity_ : 255);
}

void Node::setColor(Color3B c)
{
    color_ = c;
    updateDisplayedColor(parent_ && parent_->cascadeColor_ ? parent_->displayedColor_ : Color3B::white());
}

void Node::setCascadeOpacityEnabled(bool on)
{
    cascadeOpacity_ = on;
    // Switching off hands the children 255, so they return to their own opacity instead of keeping
    // the last inherited one.
    for (auto& c : children_) c->updateDisplayedOpacity(on ? displayedOpacity_ : 255);
}

void Node::setCascadeColorEnabled(bool on)
{
    cascadeColor_ = on;
    for (auto& c : children_) c->updateDisplayedColor(on ? displayedColor_ : Color3B::white());
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity)
{
    displayedOpacity_ = mulByte(opacity_, parentOpacity);
    if (cascadeOpacity_)
        for (auto& c : children_) c->updateDisplayedOpacity(displayedOpacity_);
}

void Node::updateDisplayedColor(Color3B parentColor)
{
    displayedColor_ = mulColor(color_, parentColor);
    if (cascadeColor_)
        for (auto& c : children_) c->updateDisplayedColor(displayedColor_);
}

// Running state -------------------------------------------------------------

void Node::onEnter()
{
    // Set before the children enter, so that a child added by one of their callbacks is entered by
    // addChild at once; the running_ test in the loop then keeps it from entering twice.
    running_ = true;
    // A copy: a child's onEnter may add or remove children.
    std::vector<Ref<Node>> kids = children_;
    for (auto& c : kids)
        if (c->parent_ == this && !c->running_) c->onEnter();
    // A child's callback may have taken this node off the stage again; its timers and actions must
    // then stay paused.
    if (running_) resumeSchedulerAndActions();
}

void Node::onEnterTransitionDidFinish()
{
    std::vector<Ref<Node>> kids = children_;
    for (auto& c : kids)
        if (c->parent_ == this && c->running_) c->onEnterTransitionDidFinish();
}

void Node::onExit()
{
    // Pauses rather than removes, so that a node put back on the stage continues where it stopped;
    // cleanup is what removes them.
    pauseSchedulerAndActions();
    running_ = false;
    std::vector<Ref<Node>> kids = children_;
    for (auto& c : kids)
        if (c->parent_ == this && c->running_) c->onExit();
}

// Drops the actions and timers of the whole subtree, whether or not its nodes are running. It
// works on a copy of the list, as the enter and exit walks do.
void Node::cleanup()
{
    stopAllActions();
    unscheduleAllSelectors();
    std::vector<Ref<Node>> kids = children_;
    for (auto& c : kids) c->cleanup();
}

// Actions -------------------------------------------------------------------

Action* Node::runAction(Ref<Action> action)
{
    if (!action) return nullptr;
    // An action runs on one node at a time; a running one is copied.
    if (action->getTarget()) action = action->clone();
    // Callers must keep the returned pointer rather than the one they passed in, since a clone may
    // be running in its place.
    Action* a = action.get();
    actions()->addAction(std::move(action), this, !running_);
    return a;
}

void Node::stopAllActions()
{
    actions()->removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action)
{
    // An action that runs on another node is left alone.
    if (action && action->getTarget() == this) actions()->removeAction(action);
}
void Node::stopActionByTag(int tag)
{
    actions()->removeActionByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const
{
    return actions()->getActionByTag(tag, this);
}
size_t Node::getNumberOfRunningActions() const
{
    return actions()->getNumberOfRunningActionsInTarget(this);
}

// Timers --------------------------------------------------------------------

void Node::scheduleTimer(TimerFn fn, float interval, unsigned repeat, float delay, TimerThunk thunk)
{
    // The !running_ argument tells the scheduler that the node is off the stage; onEnter resumes
    // its timers later. runAction and scheduleUpdate pass the same flag.
    scheduler()->schedule(this, fn, interval, repeat, delay, !running_, thunk);
}

void Node::unscheduleTimer(TimerFn fn)
{
    scheduler()->unschedule(this, fn);
}

bool Node::isTimerScheduled(TimerFn fn) const
{
    return scheduler()->isScheduled(this, fn);
}

void Node::scheduleUpdate()
{
    scheduler()->scheduleUpdate(this, !running_);
}

void Node::unscheduleUpdate()
{
    scheduler()->unscheduleUpdate(this);
}

void Node::unscheduleAllSelectors()
{
    scheduler()->unscheduleAllForTarget(this);
}

void Node::pauseSchedulerAndActions()
{
    scheduler()->pauseTarget(this);
    actions()->pauseTarget(this);
}

void Node::resumeSchedulerAndActions()
{
    scheduler()->resumeTarget(this);
    actions()->resumeTarget(this);
}

// Drawing -------------------------------------------------------------------

void Node::visit(RenderContext& ctx, const Transform& parentWorld)
{
    // Hides the whole subtree, as the children are reached only from here.
    if (!visible_) return;
    const Transform world = parentWorld * nodeToParentTransform();
    sortChildren();
    size_t i = 0;
    // Needs the sorted list: negative z-orders are drawn behind the node, and the second loop
    // carries on from the same index. Children at -1, 0 and 2 give the order -1, the node itself,
    // 0, 2. The list is walked in place, so drawing must not add or remove children.
    for (; i < children_.size() && children_[i]->zOrder_ < 0; ++i) children_[i]->visit(ctx, world);
    draw(ctx, world);
    for (; i < children_.size(); ++i) children_[i]->visit(ctx, world);
}

}  // namespace kf
