/*
 * Whichever goes last, the object or its final weak reference, deletes the WeakCell they share.
 */
#include "engine/core/Object.h"

namespace kf {

Object::~Object()
{
    if (weak_) {
        weak_->object = nullptr;
        if (weak_->weakCount == 0) delete weak_;
    }
}

WeakCell* Object::weakCell()
{
    if (!weak_) weak_ = new WeakCell{this, 0};
    return weak_;
}

void WeakRefBase::drop()
{
    if (!cell_) return;
    if (--cell_->weakCount == 0 && cell_->object == nullptr) delete cell_;
    cell_ = nullptr;
}

}  // namespace kf
