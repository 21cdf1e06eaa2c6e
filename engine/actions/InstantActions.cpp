/*
 * One-shot actions: each execute makes a single change to the target node or a single callback,
 * with no progress to follow. They use target_ directly, so it must be set before execute runs.
 */
#include "engine/actions/InstantActions.h"

#include "engine/scene/Node.h"

namespace kf {

Ref<Show> Show::create()
{
    return adoptRef(new Show());
}
void Show::execute()
{
    target_->setVisible(true);
}

Ref<Hide> Hide::create()
{
    return adoptRef(new Hide());
}
void Hide::execute()
{
    target_->setVisible(false);
}

Ref<CallFunc> CallFunc::create(Callback<> cb)
{
    Ref<CallFunc> r = adoptRef(new CallFunc());
    r->cb_ = std::move(cb);
    return r;
}
void CallFunc::execute()
{
    // An empty callback does nothing here.
    cb_();
}

Ref<CallFuncN> CallFuncN::create(Callback<Node*> cb)
{
    Ref<CallFuncN> r = adoptRef(new CallFuncN());
    r->cb_ = std::move(cb);
    return r;
}
void CallFuncN::execute()
{
    cb_(target_);
}

Ref<RemoveSelf> RemoveSelf::create()
{
    return adoptRef(new RemoveSelf());
}
void RemoveSelf::execute()
{
    // May drop the last reference to the node, so nothing touches target_ after this call.
    target_->removeFromParent(true);
}

}  // namespace kf
