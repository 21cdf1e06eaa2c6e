#pragma once
// Runs the actions of every node, owned by the Director.
//
// Per node, actions run in the order they were started. Starting, stopping and
// looking up actions is safe from inside an action's own step (a callback may
// stop actions, run new ones on its node, or remove the node): stopping only
// marks (the action is stopped at once), and marked actions are released at
// the next flush, which runs before and after each frame's walk; so tearing
// down many nodes costs one pass, not one per node. An action started during
// the walk takes its first step in the next frame. A node is kept alive while
// its actions are stepped.
#include <vector>

#include "engine/actions/Action.h"
#include "engine/scene/TargetTable.h"

namespace kf {

class ActionManager {
public:
    ActionManager() = default;
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;
    ~ActionManager();

    // Starts `action` on `target`. `paused`: the target's pause state when it
    // has no entry yet.
    void addAction(Ref<Action> action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsFromTarget(Node* target);
    void removeAllActions();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    void update(Ticks dt);
    void update(float dt) { update(toTicks(dt)); }

private:
    // The manager holds one reference to each action in a slot (taken in
    // addAction, given back when flush drops the slot), so slots are plain
    // data that the list below copies freely.
    struct Slot {
        Action* action = nullptr;
        bool alive = true;
        bool fresh = false;  // started during the walk
    };
    // A node's slots. The first sits inside the entry itself, so the walk
    // reaches a node's (usually only) action without another fetch; the
    // others go to the heap. Small enough that an entry fills one cache line.
    class SlotList {
    public:
        SlotList() = default;
        SlotList(SlotList&& o) noexcept { take(o); }
        SlotList& operator=(SlotList&& o) noexcept
        {
            if (this != &o) {
                delete[] rest_;
                take(o);
            }
            return *this;
        }
        ~SlotList() { delete[] rest_; }

        size_t size() const { return size_; }
        bool empty() const { return size_ == 0; }
        Slot& operator[](size_t i) { return i == 0 ? first_ : rest_[i - 1]; }
        const Slot& operator[](size_t i) const { return i == 0 ? first_ : rest_[i - 1]; }
        void push_back(const Slot& s);
        // Removes the dead slots, keeping the order; hands their actions'
        // references to `out`.
        void dropDead(std::vector<Ref<Action>>& out);

    private:
        void take(SlotList& o);

        Slot first_;
        Slot* rest_ = nullptr;  // owned, `capacity_` slots after the first
        uint32_t size_ = 0;
        uint32_t capacity_ = 0;
    };
    struct Target {
        Node* node = nullptr;
        // Where the first action led when it last ran: its active part and
        // that part's active part. The next walk fetches them ahead; they may
        // be out of date, so they are only fetched, never read through.
        const void* hot[2] = {nullptr, nullptr};
        SlotList slots;
        bool paused = false;
        bool removed = false;
        bool dirty = false;
    };
    Target* find(const Node* node) const { return targets_.find(node); }
    void kill(Target* t, size_t i);
    void flush();
    // Fetches what stepping an entry will touch into the cache.
    static void fetch(const Target* t);

    TargetTable<Target> targets_;  // walked in the order targets got their first action
    int walking_ = 0;
    bool dirty_ = false;
    bool fresh_ = false;
};

}  // namespace kf
