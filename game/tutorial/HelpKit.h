#pragma once
// The spotlight kit of the screen tutorials (the first-battle lesson on the
// Start menu, and the upgrade screen's): the screen darkened except for a hole
// the shape of the spotlight picture, a pulsing hand, a turning ring and a
// guide panel (portrait, name plate and speech box). Everything hangs from
// one root node, which the tutorial hides while no lesson runs.
#include "engine/scene/Node.h"

namespace kf {
class Sprite;
}

struct HelpKit {
    // Tags of the kit's nodes under root.
    static constexpr int kDarkeningTag = 10;
    static constexpr int kHandTag = 11;
    static constexpr int kRingTag = 12;
    static constexpr int kGuideTag = 13;
    // Tags inside the guide panel.
    static constexpr int kPortraitTag = 10;
    static constexpr int kNamePlateTag = 11;
    static constexpr int kNameTag = 12;
    static constexpr int kSpeechTag = 13;
    static constexpr int kSpeechBoxTag = 16;
    static constexpr int kArrowTag = 17;

    kf::Ref<kf::Node> root;
    // "maskS.png", the stencil of the darkening; a step places and stretches
    // it over the control to press, and its bounding box (in root's space)
    // is where the tutorial takes the touch.
    kf::Ref<kf::Sprite> spotlight;

    // Builds the kit: darkening (an inverted clipping node over an 800 x 480
    // black layer at alpha 150, cut where the spotlight's alpha is above
    // 0.01), hand "clickHand.png" (z-order 10, 1.0 to 1.2 and back, 0.8 s
    // each, forever), ring "circleB.png" (90 degrees every 0.5 s, forever)
    // and the guide panel on the right side, speaking `messages` entry 11.
    static HelpKit build();

    // A guide panel (a node at the origin): portrait "helphuonv.png" at
    // `portrait` (flipped to look left when `flipped`), name plate with the
    // name of hero 0 at x `plateX` (y 248, the name at 255), speech box
    // "helpbeijing.png" at (420, 187), the speech (`messages` entry `speech`,
    // "Marker Felt" 23, black, 400 x 138 from the left and the top) at
    // (420, 157) and the arrow "helpjiantou.png" at (650, 140). The screen
    // tutorials show it on the right; the battle's lessons on the left.
    static kf::Ref<kf::Node> guidePanel(kf::Vec2 portrait, bool flipped, float plateX, int speech);

    kf::Node* hand() const;
    kf::Node* ring() const;
    kf::Node* guide() const;
};
