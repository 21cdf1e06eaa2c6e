/*
 * Keeps the chosen battle speed and turns it into a number of game steps per frame. cycle changes
 * the speed, while stepsFor, asked for each frame, applies it and keeps the badge in line with the
 * running scene.
 */
#include "desktop/FastForward.h"

#include <string>

#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "game/battle/GameMain.h"

namespace {

// Above every layer of the battle (dialogs and lessons included).
constexpr int kBadgeZ = 100000;
constexpr float kBadgeWidth = 56, kBadgeHeight = 30;
constexpr int kLabelTag = 1;

}  // namespace

bool FastForward::isBattle(kf::Scene* scene)
{
    if (!scene) return false;
    for (const auto& c : scene->getChildren())
        if (dynamic_cast<GameMain*>(c.get())) return true;
    return false;
}

bool FastForward::cycle(kf::Scene* running)
{
    if (!isBattle(running)) return false;
    // 1 goes to 2, 2 to 3, and 3 % 3 + 1 back to 1.
    speed_ = speed_ % kFastest + 1;
    return true;
}

int FastForward::stepsFor(kf::Scene* running)
{
    const bool battle = isBattle(running);
    if (battle && speed_ > 1)
        showBadge(running);
    else
        hideBadge();
    return battle ? speed_ : 1;
}

void FastForward::showBadge(kf::Scene* scene)
{
    // Built on first use, then kept and moved from battle to battle.
    if (!badge_) {
        kf::Ref<kf::LayerColor> back =
            kf::LayerColor::create(kf::Color4B(0, 0, 0, 150), kBadgeWidth, kBadgeHeight);
        kf::Ref<kf::Label> text = kf::Label::create("", "Marker Felt", 22);
        text->setPosition(kBadgeWidth / 2, kBadgeHeight / 2);
        back->addChild(text, 1, kLabelTag);
        // Gives (734, 402) on the 800 by 480 design area.
        back->setPosition(800 - 10 - kBadgeWidth, 480 - 48 - kBadgeHeight);
        badge_ = back;
    }
    if (auto* text = dynamic_cast<kf::Label*>(badge_->getChildByTag(kLabelTag)))
        text->setString(std::to_string(speed_) + "x");
    // The badge must leave its old parent before it joins another scene. The weak reference avoids
    // keeping a finished battle alive.
    if (badgeOn_.get() != scene) {
        hideBadge();
        scene->addChild(badge_, kBadgeZ);
        badgeOn_ = kf::WeakRef<kf::Scene>(scene);
    }
}

void FastForward::hideBadge()
{
    if (badge_ && badge_->getParent()) badge_->removeFromParent();
    badgeOn_ = kf::WeakRef<kf::Scene>();
}
