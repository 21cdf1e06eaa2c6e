#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace kf {

ActionManager::~ActionManager()
{
    removeAllActions();
}

void ActionManager::addAction(Ref<Action> action, Node* target, bool paused)
{
    if (!action || !target) return;
    Target* t = find(target);
    if (!t) t = targets_.add(target, paused);
    Action* a = action.get();
    t->slots.push_back(Slot{std::move(action), true, walking_ > 0});
    if (walking_) fresh_ = true;
    a->startWithTarget(target);
}

void ActionManager::kill(Target* t, size_t i)
{
    Slot& s = t->slots[i];
    if (!s.alive) return;
    s.alive = false;
    t->dirty = true;
    dirty_ = true;
    // Keep the action alive through stop(): it may be the one calling us.
    Ref<Action> keep = s.action;
    keep->stop();
}

void ActionManager::removeAction(Action* action)
{
    if (!action) return;
    Target* t = find(action->getTarget());
    if (!t) return;
    for (size_t i = 0; i < t->slots.size(); ++i)
        if (t->slots[i].action.get() == action && t->slots[i].alive) {
            kill(t, i);
            break;
        }
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    Target* t = find(target);
    if (!t) return;
    for (size_t i = 0; i < t->slots.size(); ++i)
        if (t->slots[i].alive && t->slots[i].action->getTag() == tag) {
            kill(t, i);
            break;
        }
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    Target* t = targets_.detach(target);
    if (!t) return;
    for (size_t i = 0; i < t->slots.size(); ++i) kill(t, i);
    dirty_ = true;
}

void ActionManager::removeAllActions()
{
    ++walking_;  // stop() may call back in; nothing is erased until the next flush
    const std::vector<Target*>& order = targets_.order();
    for (size_t k = 0; k < order.size(); ++k) {
        Target* t = order[k];
        for (size_t i = 0; i < t->slots.size(); ++i) kill(t, i);
    }
    targets_.detachAll();
    dirty_ = true;
    --walking_;
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    Target* t = find(target);
    if (!t) return nullptr;
    for (const Slot& s : t->slots)
        if (s.alive && s.action->getTag() == tag) return s.action.get();
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    Target* t = find(target);
    if (!t) return 0;
    return static_cast<size_t>(
        std::count_if(t->slots.begin(), t->slots.end(), [](const Slot& s) { return s.alive; }));
}

void ActionManager::pauseTarget(Node* target)
{
    targets_.setPaused(target, true);
}

void ActionManager::resumeTarget(Node* target)
{
    targets_.setPaused(target, false);
}

bool ActionManager::isTargetPaused(const Node* target) const
{
    return targets_.isPaused(target);
}

void ActionManager::update(Ticks dt)
{
    if (dt < 0) dt = 0;
    flush();
    ++walking_;
    const std::vector<Target*>& order = targets_.order();
    const size_t n = order.size();
    for (size_t k = 0; k < n; ++k) {
        // The walk is a chain of pointers per node; fetch the next ones early.
        if (k + 8 < n) __builtin_prefetch(order[k + 8]);
        if (k + 4 < n && !order[k + 4]->slots.empty())
            __builtin_prefetch(order[k + 4]->slots.front().action.get());
        Target* t = order[k];
        if (t->removed || t->paused) continue;
        Ref<Node> keep(t->node);
        // Indexes: an action may start another on this node, moving the vector.
        for (size_t i = 0; i < t->slots.size(); ++i) {
            if (t->removed || t->paused) break;
            if (!t->slots[i].alive || t->slots[i].fresh) continue;
            Action* a = t->slots[i].action.get();
            a->advance(dt);
            if (t->slots[i].alive && a->isDone()) kill(t, i);
        }
    }
    --walking_;
    flush();
}

void ActionManager::flush()
{
    if (walking_) return;
    if (fresh_) {
        for (Target* t : targets_.order())
            for (Slot& s : t->slots) s.fresh = false;
        fresh_ = false;
    }
    if (!dirty_) return;
    dirty_ = false;
    // Dropping an action may destroy things whose destructors reach back in;
    // collect first, release after the lists are consistent.
    std::vector<Ref<Action>> dropped;
    for (Target* t : targets_.order()) {
        if (!t->dirty && !t->removed) continue;
        t->dirty = false;
        for (Slot& s : t->slots)
            if (!s.alive) dropped.push_back(std::move(s.action));
        std::erase_if(t->slots, [](const Slot& s) { return !s.alive; });
        if (t->slots.empty() && !t->removed) targets_.forget(t);
    }
    targets_.recycle();
    ++walking_;
    dropped.clear();
    --walking_;
    flush();
}

}  // namespace kf
