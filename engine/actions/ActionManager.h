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
    struct Slot {
        Ref<Action> action;
        bool alive = true;
        bool fresh = false;  // started during the walk
    };
    struct Target {
        Node* node = nullptr;
        std::vector<Slot> slots;
        bool paused = false;
        bool removed = false;
        bool dirty = false;
    };
    Target* find(const Node* node) const { return targets_.find(node); }
    void kill(Target* t, size_t i);
    void flush();

    TargetTable<Target> targets_;  // walked in the order targets got their first action
    int walking_ = 0;
    bool dirty_ = false;
    bool fresh_ = false;
};

}  // namespace kf
