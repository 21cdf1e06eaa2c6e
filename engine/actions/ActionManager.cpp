#include "engine/actions/ActionManager.h"

#include <algorithm>
#include <cstring>

#include "engine/scene/Node.h"

namespace kf {

// SlotList ------------------------------------------------------------------

void ActionManager::SlotList::take(SlotList& o)
{
    size_ = o.size_;
    capacity_ = o.capacity_;
    heap_ = o.heap_;
    if (!heap_) std::memcpy(inline_, o.inline_, sizeof inline_);
    data_ = heap_ ? heap_ : inline_;
    o.heap_ = nullptr;
    o.data_ = o.inline_;
    o.size_ = 0;
    o.capacity_ = kInline;
}

void ActionManager::SlotList::push_back(const Slot& s)
{
    if (size_ == capacity_) {
        const uint32_t grown = capacity_ * 2;
        Slot* bigger = new Slot[grown];
        std::memcpy(bigger, data_, size_ * sizeof(Slot));
        delete[] heap_;
        heap_ = data_ = bigger;
        capacity_ = grown;
    }
    data_[size_++] = s;
}

void ActionManager::SlotList::dropDead(std::vector<Ref<Action>>& out)
{
    Slot* d = data_;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < size_; ++i) {
        if (d[i].alive)
            d[kept++] = d[i];
        else
            out.push_back(adoptRef(d[i].action));
    }
    size_ = kept;
}

// ActionManager -------------------------------------------------------------

ActionManager::~ActionManager()
{
    removeAllActions();
    flush();  // gives back the references the slots hold
}

void ActionManager::addAction(Ref<Action> action, Node* target, bool paused)
{
    if (!action || !target) return;
    Target* t = find(target);
    if (!t) t = targets_.add(target, paused);
    Action* a = action.leak();  // the slot's reference
    t->slots.push_back(Slot{a, true, walking_ > 0});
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
    Ref<Action> keep(s.action);
    keep->stop();
}

void ActionManager::removeAction(Action* action)
{
    if (!action) return;
    Target* t = find(action->getTarget());
    if (!t) return;
    for (size_t i = 0; i < t->slots.size(); ++i)
        if (t->slots[i].action == action && t->slots[i].alive) {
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
        if (s.alive && s.action->getTag() == tag) return s.action;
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

void ActionManager::lookAhead(const Target* const* ahead)
{
    // A node's action tree is a chain of objects (entry, action, its active
    // part, that part's active part, the node); the walk itself is bound by
    // fetching them. Each stage reads only what an earlier stage fetched, so
    // none of these reads waits for memory. `ahead` has 16 entries after it.
    __builtin_prefetch(ahead[16]);
    const Target* t = ahead[12];
    __builtin_prefetch(t->node);
    if (!t->slots.empty()) __builtin_prefetch(t->slots[0].action);
    t = ahead[8];
    if (!t->slots.empty()) __builtin_prefetch(t->slots[0].action->getActivePart());
    t = ahead[4];
    if (!t->slots.empty())
        if (const Action* part = t->slots[0].action->getActivePart()) __builtin_prefetch(part->getActivePart());
}

void ActionManager::update(Ticks dt)
{
    if (dt < 0) dt = 0;
    flush();
    ++walking_;
    const std::vector<Target*>& order = targets_.order();
    const size_t n = order.size();
    for (size_t k = 0; k < n; ++k) {
        if (k + 16 < n) lookAhead(&order[k]);
        Target* t = order[k];
        if (t->removed || t->paused) continue;
        Ref<Node> keep(t->node);
        // Indexes: an action may start another on this node, moving the list.
        for (size_t i = 0; i < t->slots.size(); ++i) {
            if (t->removed || t->paused) break;
            const Slot& s = t->slots[i];
            if (!s.alive || s.fresh) continue;
            Action* a = s.action;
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
        t->slots.dropDead(dropped);
        if (t->slots.empty() && !t->removed) targets_.forget(t);
    }
    targets_.recycle();
    ++walking_;
    dropped.clear();
    --walking_;
    flush();
}

}  // namespace kf
