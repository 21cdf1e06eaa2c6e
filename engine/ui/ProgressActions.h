#pragma once
// Timed actions on a ProgressTimer's percentage (the spells' cool-down
// masks run from 100 % to 0 %). On any other node they do nothing.
#include "engine/actions/IntervalActions.h"

namespace kf {

// Percentage from `from` to `to`.
class ProgressFromTo : public ActionInterval {
public:
    static Ref<ProgressFromTo> create(float duration, float from, float to);
    void update(float progress) override;
    Ref<Action> clone() const override;

protected:
    float from_ = 0, to_ = 100;
};

// Percentage from its value at the start to `to`.
class ProgressTo : public ProgressFromTo {
public:
    static Ref<ProgressTo> create(float duration, float to);
    void startWithTarget(Node* target) override;
    Ref<Action> clone() const override;
};

}  // namespace kf
