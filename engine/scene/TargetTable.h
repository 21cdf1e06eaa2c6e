#pragma once
// The per-node entries of the Scheduler and the ActionManager: a lookup by
// node, the walk order (order of first use), and storage that keeps entries
// side by side and reuses them.
//
// An entry type T has `Node* node`, `bool paused` and `bool removed` and is
// default-constructible. Entries are never erased during a walk: detach and
// forget only mark them removed (and drop the lookup at once, so a new node at
// the same address gets a new entry); recycle, called outside walks, takes the
// removed ones out of the order and keeps them for reuse.
#include <algorithm>
#include <deque>
#include <unordered_map>
#include <vector>

namespace kf {

class Node;

template <class T>
class TargetTable {
public:
    T* find(const Node* n) const
    {
        auto it = index_.find(n);
        return it == index_.end() ? nullptr : it->second;
    }

    // A fresh entry for a node that has none, last in the walk order.
    T* add(Node* n, bool paused)
    {
        T* t;
        if (free_.empty()) {
            t = &pool_.emplace_back();
        } else {
            t = free_.back();
            free_.pop_back();
            *t = T{};
        }
        t->node = n;
        t->paused = paused;
        order_.push_back(t);
        index_.emplace(n, t);
        return t;
    }

    // Marks the node's entry removed and forgets the node; returns the entry.
    T* detach(const Node* n)
    {
        auto it = index_.find(n);
        if (it == index_.end()) return nullptr;
        T* t = it->second;
        index_.erase(it);
        t->removed = true;
        t->node = nullptr;
        return t;
    }

    // Marks an entry removed (it emptied) and forgets its node.
    void forget(T* t)
    {
        auto it = index_.find(t->node);
        if (it != index_.end() && it->second == t) index_.erase(it);
        t->removed = true;
    }

    void detachAll()
    {
        for (T* t : order_) {
            t->removed = true;
            t->node = nullptr;
        }
        index_.clear();
    }

    void setPaused(const Node* n, bool paused)
    {
        if (T* t = find(n)) t->paused = paused;
    }
    bool isPaused(const Node* n) const
    {
        T* t = find(n);
        return t && t->paused;
    }

    const std::vector<T*>& order() const { return order_; }

    void recycle()
    {
        for (T* t : order_)
            if (t->removed) free_.push_back(t);
        std::erase_if(order_, [](const T* t) { return t->removed; });
    }

private:
    std::vector<T*> order_;
    std::deque<T> pool_;  // stable addresses; neighbours in the walk sit together
    std::vector<T*> free_;
    std::unordered_map<const Node*, T*> index_;
};

}  // namespace kf
