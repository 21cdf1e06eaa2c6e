#pragma once
// The scene graph node: tree, transform, colour/opacity, running state,
// actions and timers.
//
// Children are kept alive by their parent (Ref) and drawn back to front by
// z-order; equal z-orders keep insertion order. Negative z-orders draw below
// the parent's own picture.
//
// Running state: a node is running between onEnter and onExit, which pass down
// the tree when a subtree joins or leaves the running scene. While a node is
// not running its actions and timers are paused and its touch and back-key
// handlers are inactive; onEnter resumes them. Layers may override both (the
// battle pauses by running its own exit handling).
//
// Removal with cleanup (the default) also stops the node's actions and timers
// for good, recursively.
#include <string>
#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Geometry.h"
#include "engine/core/Object.h"

namespace kf {

class Action;
class Node;
class RenderContext;  // defined by the render module
class Touch;

// Timer callbacks are member functions of the node that schedules them.
using TimerFn = void (Node::*)(float dt);
// Calls a TimerFn on the class that declared it: the function is turned back
// into a member of T and called on the node as a T, so the call is right even
// where Node is not T's first base.
using TimerThunk = void (*)(Node* node, TimerFn fn, float dt);
template <class T>
void callTimer(Node* node, TimerFn fn, float dt)
{
    (static_cast<T*>(node)->*static_cast<void (T::*)(float)>(fn))(dt);
}
constexpr unsigned kRepeatForever = 0xfffffffeu;

class Node : public Object {
public:
    static Ref<Node> create();
    virtual bool init();
    ~Node() override;

    // Tree.
    virtual void addChild(Ref<Node> child);
    virtual void addChild(Ref<Node> child, int zOrder);
    virtual void addChild(Ref<Node> child, int zOrder, int tag);
    Node* getChildByTag(int tag) const;
    const std::vector<Ref<Node>>& getChildren() const { return children_; }
    size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    void reorderChild(Node* child, int zOrder);
    // Children sorted for drawing (z-order, then insertion order).
    void sortChildren();

    int getTag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    int getZOrder() const { return zOrder_; }
    // Reorders within the parent when there is one.
    void setZOrder(int z);
    const std::string& getName() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // Transform (position in the parent's space, anchor as a fraction of the
    // content size, rotation in clockwise degrees).
    virtual void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    virtual void setAnchorPoint(Vec2 a);
    const Vec2& getAnchorPoint() const { return anchor_; }
    virtual void setContentSize(Size s);
    const Size& getContentSize() const
    {
        if (contentSizeStale_) const_cast<Node*>(this)->refreshContentSize();
        return contentSize_;
    }
    void setScale(float s);
    void setScale(float sx, float sy);
    void setScaleX(float s);
    void setScaleY(float s);
    // The x scale (the game reads getScale only on uniformly scaled nodes).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    void setFlipX(bool f);
    void setFlipY(bool f);
    bool isFlipX() const { return flipX_; }
    bool isFlipY() const { return flipY_; }
    virtual void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }

    // The node's rectangle (0, 0, content size) in the parent's space.
    Rect getBoundingBox() const;
    Transform nodeToParentTransform() const;  // cached, recomputed when dirty
    Transform nodeToWorldTransform() const;
    Transform worldToNodeTransform() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    // Like convertToNodeSpace, but relative to the anchor point.
    Vec2 convertToNodeSpaceAR(Vec2 worldPoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;

    // Colour and opacity. The displayed values multiply in the parent's
    // displayed values when cascading is on for the parent.
    virtual void setOpacity(uint8_t o);
    uint8_t getOpacity() const { return opacity_; }
    uint8_t getDisplayedOpacity() const { return displayedOpacity_; }
    virtual void setColor(Color3B c);
    const Color3B& getColor() const { return color_; }
    const Color3B& getDisplayedColor() const { return displayedColor_; }
    void setCascadeOpacityEnabled(bool on);
    void setCascadeColorEnabled(bool on);
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    virtual void updateDisplayedColor(Color3B parentColor);

    // Running state.
    virtual void onEnter();
    virtual void onExit();
    // Called after onEnter has passed down the whole subtree; passes down too.
    virtual void onEnterTransitionDidFinish();
    bool isRunning() const { return running_; }
    // Stops actions and timers for good, recursively.
    virtual void cleanup();

    // Actions. The node keeps the action alive while it runs.
    Action* runAction(Ref<Action> action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // Timers on member functions of this node (see Scheduler.h). A timer
    // fires `repeat` + 1 times (kRepeatForever: until unscheduled): the first
    // time `delay` after scheduling when delay > 0, otherwise `interval` after
    // scheduling; then every `interval`, catching up when a frame is longer.
    // Interval 0 = every frame. Scheduling a function that is already
    // scheduled only changes its interval.
    template <class T>
    void schedule(void (T::*fn)(float), float interval = 0, unsigned repeat = kRepeatForever, float delay = 0)
    {
        scheduleTimer(static_cast<TimerFn>(fn), interval, repeat, delay, &callTimer<T>);
    }
    template <class T>
    void scheduleOnce(void (T::*fn)(float), float delay)
    {
        scheduleTimer(static_cast<TimerFn>(fn), 0, 0, delay, &callTimer<T>);
    }
    template <class T>
    void unschedule(void (T::*fn)(float))
    {
        unscheduleTimer(static_cast<TimerFn>(fn));
    }
    template <class T>
    bool isScheduled(void (T::*fn)(float)) const
    {
        return isTimerScheduled(static_cast<TimerFn>(fn));
    }
    // Calls update(dt) every frame.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float) {}
    void unscheduleAllSelectors();
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // `thunk` null: fn is called on the node directly.
    void scheduleTimer(TimerFn fn, float interval, unsigned repeat, float delay, TimerThunk thunk = nullptr);
    void unscheduleTimer(TimerFn fn);
    bool isTimerScheduled(TimerFn fn) const;

    // Drawing. visit() draws this node and its children with the parent's
    // world transform; draw() draws only the node's own picture.
    virtual void visit(RenderContext& ctx, const Transform& parentWorld);
    virtual void draw(RenderContext&, const Transform&) {}

    // Frame animations call this with each frame object (a sprite frame for
    // sprites); nodes without frames ignore it.
    virtual void setAnimationFrame(Object*) {}
    // The frame currently shown, for animations that restore it.
    virtual Object* getAnimationFrame() const { return nullptr; }

    // Free slot for game code.
    void setUserData(void* p) { userData_ = p; }
    void* getUserData() const { return userData_; }

protected:
    Node();
    template <class T, class... Args>
    friend Ref<T> makeInit(Args&&... args);
    void markTransformDirty();
    // For nodes whose size follows from what they show and is worked out only
    // when someone asks (armatures): markContentSizeStale says it changed,
    // and the next getContentSize (or transform) calls refreshContentSize,
    // which sets it with setContentSize.
    void markContentSizeStale() { contentSizeStale_ = true; }
    virtual void refreshContentSize() { contentSizeStale_ = false; }

    // The fields actions change every frame come first, so that with the
    // object header they share one cache line.
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool flipX_ = false, flipY_ = false;
    bool visible_ = true;
    mutable bool transformDirty_ = true;
    bool contentSizeStale_ = false;
    mutable Transform transform_;

    std::vector<Ref<Node>> children_;
    Node* parent_ = nullptr;
    int tag_ = -1;
    int zOrder_ = 0;
    unsigned orderOfArrival_ = 0;
    bool childrenDirty_ = false;
    std::string name_;

    uint8_t opacity_ = 255, displayedOpacity_ = 255;
    Color3B color_, displayedColor_;
    bool cascadeOpacity_ = false, cascadeColor_ = false;

    bool running_ = false;
    void* userData_ = nullptr;
};

}  // namespace kf
