#include "engine/actions/ActionManager.h"

#include <algorithm>
#include <utility>

#include "engine/scene/Node.h"

namespace kf {

// SlotList ------------------------------------------------------------------

void ActionManager::SlotList::take(SlotList& o)
{
    first_ = o.first_;
    rest_ = std::exchange(o.rest_, nullptr);
    size_ = std::exchange(o.size_, 0);
    capacity_ = std::exchange(o.capacity_, 0);
}

void ActionManager::SlotList::push_back(const Slot& s)
{
    if (size_ == 0) {
        first_ = s;
        size_ = 1;
        return;
    }
    if (size_ - 1 == capacity_) {
        const uint32_t grown = capacity_ ? capacity_ * 2 : 3;
        Slot* bigger = new Slot[grown];
        std::copy(rest_, rest_ + capacity_, bigger);
        delete[] rest_;
        rest_ = bigger;
        capacity_ = grown;
    }
    rest_[size_++ - 1] = s;
}

void ActionManager::SlotList::dropDead(std::vector<Ref<Action>>& out)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < size_; ++i) {
        Slot& s = (*this)[i];
        if (s.alive)
            (*this)[kept++] = s;
        else
            out.push_back(adoptRef(s.action));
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
    for (size_t i = 0; i < t->slots.size(); ++i) {
        const Slot& s = t->slots[i];
        if (s.alive && s.action->getTag() == tag) return s.action;
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    Target* t = find(target);
    if (!t) return 0;
    size_t alive = 0;
    for (size_t i = 0; i < t->slots.size(); ++i) alive += t->slots[i].alive ? 1 : 0;
    return alive;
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

namespace {

// The first `bytes` of an object, whatever its alignment.
template <int bytes>
inline void fetchBytes(const void* p)
{
    const char* c = static_cast<const char*>(p);
    for (int at = 0; at < bytes; at += 64) __builtin_prefetch(c + at);
    __builtin_prefetch(c + bytes - 1);
}

}  // namespace

void ActionManager::fetch(const Target* t)
{
    static_assert(sizeof(Target) <= 64, "an entry fills at most one cache line");
    // A node's action tree is a chain of objects (its action, that action's
    // active part, the part's active part, the node); stepping it is bound by
    // fetching them one after the other. The entry holds all their addresses,
    // so they are fetched together, well before the walk gets there. A
    // node's hot fields fill its first 64 bytes; what a frame touches of an
    // action (its timing and own fields) lies in its first 112 or so.
    if (t->node) fetchBytes<64>(t->node);  // null once detached
    if (!t->slots.empty()) fetchBytes<112>(t->slots[0].action);
    if (t->hot[0]) fetchBytes<112>(t->hot[0]);
    if (t->hot[1]) fetchBytes<112>(t->hot[1]);
}

void ActionManager::update(Ticks dt)
{
    if (dt < 0) dt = 0;
    flush();
    ++walking_;
    const std::vector<Target*>& order = targets_.order();
    const size_t n = order.size();
    for (size_t k = 0; k < n; ++k) {
        if (k + 16 < n) __builtin_prefetch(order[k + 16]);
        if (k + 8 < n) fetch(order[k + 8]);
        Target* t = order[k];
        if (t->removed || t->paused || t->slots.empty()) continue;
        Ref<Node> keep(t->node);
        // The first slot stays in place whatever the callbacks do.
        const Slot& first = t->slots[0];
        if (first.alive && !first.fresh) {
            Action* a = first.action;
            a->advance(dt);
            if (first.alive && a->isDone()) kill(t, 0);
        }
        // Indexes: an action may start another on this node, moving the list.
        for (size_t i = 1; i < t->slots.size(); ++i) {
            if (t->removed || t->paused) break;
            const Slot& s = t->slots[i];
            if (!s.alive || s.fresh) continue;
            Action* a = s.action;
            a->advance(dt);
            if (t->slots[i].alive && a->isDone()) kill(t, i);
        }
        if (t->removed) continue;
        const Action* part = t->slots[0].action->getActivePart();
        t->hot[0] = part;
        t->hot[1] = part ? part->getActivePart() : nullptr;
    }
    --walking_;
    flush();
}

void ActionManager::flush()
{
    if (walking_) return;
    if (fresh_) {
        for (Target* t : targets_.order())
            for (size_t i = 0; i < t->slots.size(); ++i) t->slots[i].fresh = false;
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
