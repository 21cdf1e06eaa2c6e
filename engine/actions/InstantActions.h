#pragma once
// Actions that happen at once: visibility, callbacks, removal.
#include <functional>

#include "engine/actions/Action.h"
#include "engine/core/Callback.h"

namespace kf {

class Show : public ActionInstant {
public:
    static Ref<Show> create();
    Ref<Action> clone() const override { return create(); }

protected:
    void execute() override;
};

class Hide : public ActionInstant {
public:
    static Ref<Hide> create();
    Ref<Action> clone() const override { return create(); }

protected:
    void execute() override;
};

// Calls a callback (a no-op once its target is gone).
class CallFunc : public ActionInstant {
public:
    static Ref<CallFunc> create(Callback<> cb);
    static Ref<CallFunc> create(std::function<void()> fn)
    {
        return create(Callback<>::fromFunction(std::move(fn)));
    }
    Ref<Action> clone() const override { return create(cb_); }

protected:
    void execute() override;
    Callback<> cb_;
};

// Calls a callback with the node the action runs on.
class CallFuncN : public ActionInstant {
public:
    static Ref<CallFuncN> create(Callback<Node*> cb);
    static Ref<CallFuncN> create(std::function<void(Node*)> fn)
    {
        return create(Callback<Node*>::fromFunction(std::move(fn)));
    }
    Ref<Action> clone() const override { return create(cb_); }

protected:
    void execute() override;
    Callback<Node*> cb_;
};

// Removes the node from its parent, with cleanup.
class RemoveSelf : public ActionInstant {
public:
    static Ref<RemoveSelf> create();
    Ref<Action> clone() const override { return create(); }

protected:
    void execute() override;
};

}  // namespace kf
