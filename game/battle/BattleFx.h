#pragma once
// Small picture helpers shared by the battlefield's pieces: frame animations
// from numbered frame names and timed removal.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/Actions.h"
#include "engine/render/Sprite.h"

namespace battlefx {

// The frames printf(pattern, i) for i = first..last, `delay` s each. When a
// frame is missing from the atlases the action is a plain wait of the same
// length, so timings never depend on the pictures.
kf::Ref<kf::FiniteTimeAction> frames(const char* pattern, int first, int last, float delay);
// The same over several runs of numbers, one after another.
kf::Ref<kf::FiniteTimeAction> frames(const char* pattern, std::initializer_list<std::pair<int, int>> runs,
                                     float delay);
// A sprite showing the frame printf(pattern, index).
kf::Ref<kf::Sprite> frameSprite(const char* pattern, int index);
// A call of `fn` on `target` (held weakly).
template <class T, class M>
kf::Ref<kf::CallFunc> call(T* target, void (M::*fn)())
{
    return kf::CallFunc::create(kf::Callback<>(target, fn));
}

}  // namespace battlefx
