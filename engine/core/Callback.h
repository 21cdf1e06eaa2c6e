#pragma once
// Callbacks are a target object plus a member function. The target is held
// weakly: once it has been destroyed the callback is a no-op, never a call
// into freed memory.
#include <functional>
#include <utility>

#include "engine/core/Object.h"

namespace kf {

template <class... Args>
class Callback {
public:
    Callback() = default;

    template <class T, class M>
    Callback(T* target, void (M::*fn)(Args...))
        : target_(target), call_([fn](Object* o, Args... a) { (static_cast<M*>(o)->*fn)(a...); })
    {
        static_assert(std::is_base_of_v<M, T>);
    }

    // A callback with no object behind it (tests, engine internals). It is
    // always live.
    static Callback fromFunction(std::function<void(Args...)> f)
    {
        Callback cb;
        cb.free_ = std::move(f);
        return cb;
    }

    // True when calling would do something.
    bool valid() const { return free_ ? true : (call_ && !target_.expired()); }
    explicit operator bool() const { return valid(); }
    Object* target() const { return target_.object(); }

    void operator()(Args... a) const
    {
        if (free_) {
            free_(a...);
            return;
        }
        Object* o = target_.object();
        if (!o || !call_) return;
        Ref<Object> keep(o);  // the target stays alive until the call returns
        call_(o, a...);
    }

private:
    WeakRefBase target_;
    std::function<void(Object*, Args...)> call_;
    std::function<void(Args...)> free_;
};

}  // namespace kf
