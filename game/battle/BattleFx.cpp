/*
 * Turns numbered frame names into animations and sprites. A name is formatted from a pattern and a
 * number, then looked up in the shared frame cache, so the atlases must be loaded beforehand.
 */
#include "game/battle/BattleFx.h"

#include <cstdio>

using namespace kf;

namespace battlefx {

static std::string frameName(const char* pattern, int i)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, i);
    return buf;
}

Ref<FiniteTimeAction> frames(const char* pattern, std::initializer_list<std::pair<int, int>> runs, float delay)
{
    std::vector<Ref<Object>> list;
    size_t count = 0;
    for (auto [first, last] : runs)
        for (int i = first; i <= last; ++i) {
            // Counts wanted frames, found or not; a single missing one turns the whole animation
            // into a wait, for example 0.4 s for four frames at 0.1.
            ++count;
            if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrame(frameName(pattern, i)))
                list.emplace_back(f);
        }
    if (list.size() != count || list.empty()) return DelayTime::create(delay * float(count));
    Ref<Animate> animate = Animate::create(Animation::create(std::move(list), delay));
    if (!animate) return DelayTime::create(delay * float(count));
    return animate;
}

Ref<FiniteTimeAction> frames(const char* pattern, int first, int last, float delay)
{
    return frames(pattern, {{first, last}}, delay);
}

Ref<Sprite> frameSprite(const char* pattern, int index)
{
    return Sprite::createWithSpriteFrameName(frameName(pattern, index));
}

}  // namespace battlefx
