#include "engine/actions/ActionManager.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace kf {

ActionManager::~ActionManager() { removeAllActions(); }

ActionManager::Target* ActionManager::find(const Node* node) const
{
    auto it = index_.find(node);
    return it == index_.end() ? nullptr : it->second;
}

ActionManager::Target* ActionManager::acquire()
{
    if (free_.empty()) return &pool_.emplace_back();
    Target* t = free_.back();
    free_.pop_back();
    *t = Target{};
    return t;
}

void ActionManager::addAction(Ref<Action> action, Node* target, bool paused)
{
    if (!action || !target) return;
    Target* t = find(target);
    if (!t) {
        t = acquire();
        t->node = target;
        t->paused = paused;
        targets_.push_back(t);
        index_.emplace(target, t);
    }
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
    auto it = index_.find(target);
    if (it == index_.end()) return;
    Target* t = it->second;
    index_.erase(it);
    for (size_t i = 0; i < t->slots.size(); ++i) kill(t, i);
    t->removed = true;
    t->node = nullptr;
    dirty_ = true;
}

void ActionManager::removeAllActions()
{
    ++walking_;  // stop() may call back in; nothing is erased until the next flush
    for (size_t k = 0; k < targets_.size(); ++k) {
        Target* t = targets_[k];
        for (size_t i = 0; i < t->slots.size(); ++i) kill(t, i);
        t->removed = true;
        t->node = nullptr;
    }
    index_.clear();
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
    return static_cast<size_t>(std::count_if(t->slots.begin(), t->slots.end(), [](const Slot& s) { return s.alive; }));
}

void ActionManager::pauseTarget(Node* target)
{
    if (Target* t = find(target)) t->paused = true;
}

void ActionManager::resumeTarget(Node* target)
{
    if (Target* t = find(target)) t->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const
{
    Target* t = find(target);
    return t && t->paused;
}

void ActionManager::update(Ticks dt)
{
    if (dt < 0) dt = 0;
    flush();
    ++walking_;
    const size_t n = targets_.size();
    for (size_t k = 0; k < n; ++k) {
        // The walk is a chain of pointers per node; fetch the next ones early.
        if (k + 8 < n) __builtin_prefetch(targets_[k + 8]);
        if (k + 4 < n && !targets_[k + 4]->slots.empty()) __builtin_prefetch(targets_[k + 4]->slots.front().action.get());
        Target* t = targets_[k];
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
        for (auto& t : targets_)
            for (Slot& s : t->slots) s.fresh = false;
        fresh_ = false;
    }
    if (!dirty_) return;
    dirty_ = false;
    // Dropping an action may destroy things whose destructors reach back in;
    // collect first, release after the lists are consistent.
    std::vector<Ref<Action>> dropped;
    for (auto& t : targets_) {
        if (!t->dirty && !t->removed) continue;
        t->dirty = false;
        for (Slot& s : t->slots)
            if (!s.alive) dropped.push_back(std::move(s.action));
        std::erase_if(t->slots, [](const Slot& s) { return !s.alive; });
        if (t->slots.empty() && !t->removed) {
            t->removed = true;
            auto it = index_.find(t->node);
            if (it != index_.end() && it->second == t) index_.erase(it);
        }
    }
    for (Target* t : targets_)
        if (t->removed) free_.push_back(t);
    std::erase_if(targets_, [](const Target* t) { return t->removed; });
    ++walking_;
    dropped.clear();
    --walking_;
    flush();
}

}  // namespace kf
