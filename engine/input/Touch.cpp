/*
 * Offers each new touch to the handlers in order, remembers which registrations claimed it, and
 * sends its later events to those alone; back keys go to the running receivers in turn. While a
 * dispatch runs, new touch handlers wait in pending_ and removals only set marks, so the loops can
 * walk entries_ by index. When the outermost dispatch is over, compact() erases, sorts and merges.
 * Around each handler call a Ref holds the owner node, so the owner survives the call even if the
 * handler removes it from the scene.
 */
#include "engine/input/Touch.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace kf {

namespace {
bool ownerRunning(const WeakRef<Node>& owner)
{
    // A destroyed owner reads as null here and counts as not running.
    Node* n = owner.get();
    return n && n->isRunning();
}
}  // namespace

// TouchDispatcher ---------------------------------------------------------

// Entries whose owner is gone count as absent: a handler destroyed without
// removing itself must not block a new object at the same address.
TouchDispatcher::Entry* TouchDispatcher::find(const TouchHandler* h)
{
    for (auto& e : entries_)
        if (e.handler == h && !e.removed && !e.owner.expired()) return &e;
    for (auto& e : pending_)
        if (e.handler == h && !e.owner.expired()) return &e;
    return nullptr;
}

const TouchDispatcher::Entry* TouchDispatcher::find(const TouchHandler* h) const
{
    return const_cast<TouchDispatcher*>(this)->find(h);
}

void TouchDispatcher::insertSorted(Entry e)
{
    // Goes before older entries of the same priority. With (-128, order 4), (0, order 3), (0,
    // order 1) in the list, a new entry (0, order 5) lands in second place.
    auto at = std::upper_bound(entries_.begin(), entries_.end(), e, [](const Entry& a, const Entry& b) {
        return a.priority != b.priority ? a.priority < b.priority : a.order > b.order;
    });
    entries_.insert(at, std::move(e));
}

void TouchDispatcher::addTargetedHandler(TouchHandler* handler, Node* owner, int priority, bool swallows)
{
    if (!handler || find(handler)) return;
    // Drop stale registrations of this address (their owner died unannounced).
    std::erase_if(pending_, [handler](const Entry& e) { return e.handler == handler; });
    for (auto& e : entries_)
        if (e.handler == handler) e.removed = true;
    // The order number also identifies the registration: a handler removed and added again gets a
    // new number, so claims made under the old one no longer match in live().
    Entry e{handler, WeakRef<Node>(owner), priority, swallows, nextOrder_++};
    if (dispatching_)
        pending_.push_back(std::move(e));  // waits for the next touch
    else
        insertSorted(std::move(e));
}

void TouchDispatcher::removeHandler(TouchHandler* handler)
{
    std::erase_if(pending_, [handler](const Entry& e) { return e.handler == handler; });
    for (auto& e : entries_)
        if (e.handler == handler) e.removed = true;
    if (!dispatching_) compact();
}

void TouchDispatcher::removeAllHandlers()
{
    pending_.clear();
    for (auto& e : entries_) e.removed = true;
    if (!dispatching_) compact();
}

bool TouchDispatcher::hasHandler(const TouchHandler* handler) const
{
    return find(handler) != nullptr;
}

void TouchDispatcher::setPriority(TouchHandler* handler, int priority)
{
    // The entry may still be in pending_; its new priority then takes effect when compact()
    // inserts it. For one in entries_ the sort waits for the end of the dispatch, so no handler is
    // skipped or asked twice.
    Entry* e = find(handler);
    if (!e || e->priority == priority) return;
    e->priority = priority;
    resort_ = true;
    if (!dispatching_) compact();
}

void TouchDispatcher::compact()
{
    // Does nothing inside a nested dispatch, whose outer loops still use entries_ and may hold
    // touches from retired_.
    if (dispatching_) return;
    retired_.clear();
    std::erase_if(entries_, [](const Entry& e) { return e.removed; });
    // Sorting has to come before the pending entries go in, since insertSorted() searches by
    // halves and needs a sorted list.
    if (resort_) {
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.priority != b.priority ? a.priority < b.priority : a.order > b.order;
        });
        resort_ = false;
    }
    std::vector<Entry> add;
    add.swap(pending_);
    for (auto& e : add) insertSorted(std::move(e));
}

const TouchDispatcher::Entry* TouchDispatcher::live(const Claim& c) const
{
    // Looks for the exact registration that made the claim. A claimer that was removed, or whose
    // owner has left the running scene, gets null and so no further events.
    for (auto& e : entries_)
        if (e.handler == c.handler && e.order == c.order)
            return (!e.removed && ownerRunning(e.owner)) ? &e : nullptr;
    return nullptr;
}

bool TouchDispatcher::isActive(const Active* a) const
{
    for (auto& x : active_)
        if (x.get() == a) return true;
    return false;
}

TouchDispatcher::Active* TouchDispatcher::findActive(int id)
{
    for (auto& a : active_)
        if (a->id == id) return a.get();
    return nullptr;
}

void TouchDispatcher::touchBegan(int id, Vec2 p)
{
    if (observer_) observer_(TouchPhase::Began, id, p);
    // A new touch with the id of one still in progress: that one was lost.
    if (findActive(id)) endOrCancel(id, p, true);
    active_.push_back(std::make_unique<Active>());
    // Stays comparable by address through the loop: if a handler ends this touch, endOrCancel()
    // parks it in retired_ rather than freeing it, so a new touch cannot take the same address and
    // fool isActive().
    Active* a = active_.back().get();
    a->id = id;
    a->touch.begin(id, p);
    ++dispatching_;
    // Handlers added meanwhile go to pending_, so entries_ only gains marks.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.removed || !ownerRunning(e.owner)) continue;
        TouchHandler* h = e.handler;
        const unsigned order = e.order;
        const bool swallows = e.swallows;
        Ref<Node> keep(e.owner.get());
        const bool claimed = h->onTouchBegan(&a->touch);
        if (!isActive(a)) break;  // the handler ended or replaced this touch
        if (!claimed) continue;
        // Recorded even if the handler removed itself during the call; live() filters such a claim
        // out later.
        a->claimedBy.push_back({h, order});
        if (swallows) break;
    }
    --dispatching_;
    // A touch nobody claimed is forgotten, so later moves and the end with its id find nothing to
    // deliver.
    if (isActive(a) && a->claimedBy.empty())
        std::erase_if(active_, [a](const std::unique_ptr<Active>& x) { return x.get() == a; });
    compact();
}

void TouchDispatcher::touchMoved(int id, Vec2 p)
{
    if (observer_) observer_(TouchPhase::Moved, id, p);
    if (Active* a = findActive(id)) deliver(a, p, Phase::Moved);
}

void TouchDispatcher::touchEnded(int id, Vec2 p)
{
    if (observer_) observer_(TouchPhase::Ended, id, p);
    endOrCancel(id, p, false);
}

void TouchDispatcher::touchCancelled(int id, Vec2 p)
{
    if (observer_) observer_(TouchPhase::Cancelled, id, p);
    endOrCancel(id, p, true);
}

void TouchDispatcher::endOrCancel(int id, Vec2 p, bool cancelled)
{
    Active* a = findActive(id);
    if (!a) return;
    // Take the touch out first: a handler may begin a new one with this id.
    std::unique_ptr<Active> own;
    for (auto& x : active_)
        if (x.get() == a) own = std::move(x);
    std::erase_if(active_, [](const std::unique_ptr<Active>& x) { return !x; });
    deliver(a, p, cancelled ? Phase::Cancelled : Phase::Ended);
    if (dispatching_) retired_.push_back(std::move(own));
}

void TouchDispatcher::deliver(Active* a, Vec2 p, Phase phase)
{
    // Set before the handlers run, so getDelta() gives the step of this event, for an end or
    // cancel too.
    a->touch.setLocation(p);
    ++dispatching_;
    for (size_t i = 0; i < a->claimedBy.size(); ++i) {
        // Looked up afresh for each claim, because an earlier handler in this loop may have
        // removed a later one.
        const Entry* e = live(a->claimedBy[i]);
        if (!e) continue;
        Ref<Node> keep(e->owner.get());
        switch (phase) {
            case Phase::Moved:
                e->handler->onTouchMoved(&a->touch);
                break;
            case Phase::Ended:
                e->handler->onTouchEnded(&a->touch);
                break;
            case Phase::Cancelled:
                e->handler->onTouchCancelled(&a->touch);
                break;
        }
    }
    --dispatching_;
    compact();
}

// BackKeyDispatcher -------------------------------------------------------

void BackKeyDispatcher::add(BackKeyReceiver* r, Node* owner)
{
    if (!r || has(r)) return;
    for (auto& e : entries_)
        if (e.receiver == r) {
            e.removed = true;  // a stale entry of a receiver that died unannounced
            dirty_ = true;
        }
    // Erasing is left for later while dispatch() runs, as it would shift the entries that loop has
    // yet to reach.
    if (!dispatching_ && dirty_) {
        std::erase_if(entries_, [](const Entry& e) { return e.removed; });
        dirty_ = false;
    }
    // Appended directly even during a dispatch: dispatch() reads entries_ by index, so it survives
    // the vector reallocating.
    entries_.push_back(Entry{r, WeakRef<Node>(owner)});
}

void BackKeyDispatcher::remove(BackKeyReceiver* r)
{
    for (auto& e : entries_)
        if (e.receiver == r) e.removed = true;
    dirty_ = true;
    if (!dispatching_) {
        std::erase_if(entries_, [](const Entry& e) { return e.removed; });
        dirty_ = false;
    }
}

bool BackKeyDispatcher::has(const BackKeyReceiver* r) const
{
    for (auto& e : entries_)
        if (e.receiver == r && !e.removed && !e.owner.expired()) return true;
    return false;
}

void BackKeyDispatcher::dispatch()
{
    if (observer_) observer_();
    ++dispatching_;
    // Receivers added during the dispatch sit past `n` and wait for the next key.
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        if (entries_[i].removed || !ownerRunning(entries_[i].owner)) continue;
        // Copied out before the call, as onBackKey() may add receivers and move the whole vector.
        BackKeyReceiver* r = entries_[i].receiver;
        Ref<Node> keep(entries_[i].owner.get());
        r->onBackKey();
    }
    --dispatching_;
    // Nested dispatches leave the erasing to the outermost one.
    if (!dispatching_ && dirty_) {
        std::erase_if(entries_, [](const Entry& e) { return e.removed; });
        dirty_ = false;
    }
}

}  // namespace kf
