/*
 * Delivers named notifications to registered callbacks, all kept in one vector in registration
 * order. Removing an observer only marks its entry; compact() later erases marked and expired
 * entries, but not while a post is running, so the indices a post walks by stay valid when
 * callbacks add, remove or post again.
 */
#include "engine/core/Notifications.h"

#include <algorithm>

namespace kf {

NotificationCenter* NotificationCenter::getInstance()
{
    static NotificationCenter* instance = new NotificationCenter();
    return instance;
}

void NotificationCenter::addObserver(Object* target, Callback<Object*> callback, const std::string& name)
{
    if (!target) return;
    // An expired entry does not match, so a new object at a reused address gets its own
    // registration.
    for (auto& o : observers_)
        if (!o.removed && o.key == target && o.name == name && !o.target.expired()) {
            o.callback = std::move(callback);
            return;
        }
    observers_.push_back(Observer{WeakRefBase(target), target, std::move(callback), name});
}

void NotificationCenter::removeObserver(Object* target, const std::string& name)
{
    for (auto& o : observers_)
        if (o.key == target && o.name == name) o.removed = true;
    compact();
}

void NotificationCenter::removeAllObservers(Object* target)
{
    for (auto& o : observers_)
        if (o.key == target) o.removed = true;
    compact();
}

bool NotificationCenter::hasObserver(const Object* target, const std::string& name) const
{
    for (auto& o : observers_)
        if (!o.removed && o.key == target && o.name == name && !o.target.expired()) return true;
    return false;
}

void NotificationCenter::postNotification(const std::string& name, Object* payload)
{
    ++posting_;
    // Taken once: with three observers, one added by a callback lands at index 3, past the end of
    // this loop.
    const size_t n = observers_.size();
    for (size_t i = 0; i < n; ++i) {
        if (observers_[i].removed || observers_[i].name != name) continue;
        if (observers_[i].target.expired()) {
            observers_[i].removed = true;
            continue;
        }
        Callback<Object*> cb = observers_[i].callback;  // the vector may grow during the call
        cb(payload);
    }
    --posting_;
    compact();
}

void NotificationCenter::reset()
{
    for (auto& o : observers_) o.removed = true;
    compact();
}

void NotificationCenter::compact()
{
    // posting_ counts nested posts; erasing in an inner one would shift entries under the outer
    // loop.
    if (posting_) return;
    std::erase_if(observers_, [](const Observer& o) { return o.removed || o.target.expired(); });
}

}  // namespace kf
