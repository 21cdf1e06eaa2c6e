#pragma once
// Single-touch targeted dispatch.
//
// A handler claims a touch by returning true from onTouchBegan; it then gets
// that touch's moves and its end or cancel. Handlers are asked in priority
// order (lower numbers first; among equal priorities the newest registration
// first, so a dialog's menu opened over a screen's menus gets the touch). A
// claimed touch from a swallowing handler reaches no handler after it.
// Registering or removing handlers during a dispatch is safe: a handler
// removed mid-dispatch gets nothing more, one added waits for the next touch.
// A touch ended or cancelled while it is being offered is offered no further.
// Only handlers whose owner node is running receive touches.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Object.h"

namespace kf {

class Node;

// Engine-wide priorities the game relies on.
constexpr int kMenuHandlerPriority = -128;

class Touch {
public:
    int getId() const { return id_; }
    // Design points, world space (origin bottom left).
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }

    void setLocation(Vec2 p)
    {
        previous_ = location_;
        location_ = p;
    }
    void begin(int id, Vec2 p)
    {
        id_ = id;
        location_ = previous_ = start_ = p;
    }

private:
    int id_ = 0;
    Vec2 location_, previous_, start_;
};

class TouchHandler {
public:
    virtual ~TouchHandler() = default;
    virtual bool onTouchBegan(Touch* touch) = 0;
    virtual void onTouchMoved(Touch*) {}
    virtual void onTouchEnded(Touch*) {}
    virtual void onTouchCancelled(Touch*) {}
};

// What a touch event did, for whoever watches them all (a recorder).
enum class TouchPhase { Began, Moved, Ended, Cancelled };

class TouchDispatcher {
public:
    // Told of every touch event handed to the dispatcher, before it is
    // dispatched, whoever sends it (the platform, a bot, a script). One
    // observer; an empty function removes it.
    using Observer = std::function<void(TouchPhase, int id, Vec2 designPoint)>;
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    // `owner` decides whether the handler is active (it must be running); it
    // is not retained. A handler registered twice is registered once.
    void addTargetedHandler(TouchHandler* handler, Node* owner, int priority, bool swallows);
    void removeHandler(TouchHandler* handler);
    void removeAllHandlers();
    bool hasHandler(const TouchHandler* handler) const;
    void setPriority(TouchHandler* handler, int priority);

    // Entry points for the platform layer and the test harness.
    void touchBegan(int id, Vec2 designPoint);
    void touchMoved(int id, Vec2 designPoint);
    void touchEnded(int id, Vec2 designPoint);
    void touchCancelled(int id, Vec2 designPoint);

private:
    struct Entry {
        TouchHandler* handler;
        WeakRef<Node> owner;
        int priority;
        bool swallows;
        unsigned order;
        bool removed = false;
    };
    struct Claim {
        TouchHandler* handler;
        unsigned order;  // the registration that claimed it
    };
    struct Active {
        int id;
        Touch touch;
        std::vector<Claim> claimedBy;
    };
    Entry* find(const TouchHandler* h);
    const Entry* find(const TouchHandler* h) const;
    // The registration behind a claim, when it may still receive the touch.
    const Entry* live(const Claim& c) const;
    Active* findActive(int id);
    void insertSorted(Entry e);
    void compact();
    void endOrCancel(int id, Vec2 p, bool cancelled);
    enum class Phase { Moved, Ended, Cancelled };
    // Moves the touch to p and hands it to every live claimer.
    void deliver(Active* a, Vec2 p, Phase phase);

    std::vector<Entry> entries_;  // sorted by (priority, order)
    std::vector<Entry> pending_;  // added during a dispatch
    // Touches in progress; boxed so a Touch* stays valid while handlers run.
    std::vector<std::unique_ptr<Active>> active_;
    // Touches ended while a dispatch was running: freed once it is over, so
    // the handler being called keeps a valid Touch*.
    std::vector<std::unique_ptr<Active>> retired_;
    bool isActive(const Active* a) const;
    unsigned nextOrder_ = 0;
    int dispatching_ = 0;
    bool resort_ = false;
    Observer observer_;
};

// The device's back key: every running, enabled receiver gets it, in
// registration order.
class BackKeyReceiver {
public:
    virtual ~BackKeyReceiver() = default;
    virtual void onBackKey() = 0;
};

class BackKeyDispatcher {
public:
    // `owner` must be running for the receiver to get the key; it is not
    // retained. A receiver added twice is added once.
    void add(BackKeyReceiver* r, Node* owner);
    void remove(BackKeyReceiver* r);
    bool has(const BackKeyReceiver* r) const;
    void dispatch();
    // Told of every back key before it is dispatched (see TouchDispatcher).
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    struct Entry {
        BackKeyReceiver* receiver;
        WeakRef<Node> owner;
        bool removed = false;
    };
    std::vector<Entry> entries_;
    int dispatching_ = 0;
    bool dirty_ = false;
    std::function<void()> observer_;
};

}  // namespace kf
