#pragma once
// Notifications by name ("event_come_to_foreground" ...): observers register
// a callback for a name and get every post of it on the game thread.
//
// Observers are held weakly: an observer that is destroyed without removing
// itself is skipped and dropped. Adding and removing observers from inside a
// notification is safe; an observer added during a post gets the next one.
#include <string>
#include <vector>

#include "engine/core/Callback.h"

namespace kf {

class NotificationCenter {
public:
    static NotificationCenter* getInstance();

    // One registration per (target, name); adding it again replaces the callback.
    void addObserver(Object* target, Callback<Object*> callback, const std::string& name);
    void removeObserver(Object* target, const std::string& name);
    void removeAllObservers(Object* target);
    bool hasObserver(const Object* target, const std::string& name) const;
    // Calls every live observer of `name` in registration order.
    void postNotification(const std::string& name, Object* payload = nullptr);
    // Drops every observer (tests).
    void reset();

private:
    NotificationCenter() = default;
    struct Observer {
        WeakRefBase target;
        const Object* key;  // identity only, never dereferenced
        Callback<Object*> callback;
        std::string name;
        bool removed = false;
    };
    void compact();

    std::vector<Observer> observers_;
    int posting_ = 0;
};

}  // namespace kf
