#pragma once
// The spotlight kit of the screen tutorials (the first-battle lesson on the
// Start menu, and the upgrade screen's): the screen darkened except for a hole
// the shape of the spotlight picture, a pulsing hand, a turning ring and a
// guide panel (portrait, name plate and speech box). Everything hangs from
// one root node, which the tutorial hides while no lesson runs.
#include <string>

#include "engine/scene/Node.h"

namespace kf {
class Layer;
class Sprite;
}  // namespace kf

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
    // Builds the kit into a tutorial layer: root added hidden, touches taken
    // first among the layers (priority 0) and swallowed when claimed, the
    // back key on.
    static HelpKit install(kf::Layer& layer);

    kf::Node* hand() const;
    kf::Node* ring() const;
    kf::Node* guide() const;

    // The guide's portrait, name plate and name stand right of the speech
    // box (the portrait mirrored, looking left at it) or left of it.
    enum class Side { Right, Left };
    void setGuideSide(Side side) const;
    // A guide panel of its own (a node at the origin), for a tutorial
    // without the spotlight (the battle's lessons): portrait "helphuonv.png"
    // (y 330), name plate with the name of hero 0 (y 248, the name at 255),
    // speech box "helpbeijing.png" at (420, 187), the speech (`messages`
    // entry `speech`, "Marker Felt" 23, black, 400 x 138 from the left and
    // the top) at (420, 157) and the arrow "helpjiantou.png" at (650, 140).
    static kf::Ref<kf::Node> guidePanel(Side side, int speech);
    static void placeGuide(kf::Node* panel, Side side);
    void setSpeech(const std::string& text) const;
    // The spotlight over `at`, the picture stretched by (scaleX, scaleY).
    void placeSpotlight(kf::Vec2 at, float scaleX, float scaleY) const;
    // The hand and the ring on `at`.
    void pointAt(kf::Vec2 at) const;
    // The spotlight's box (in root's space) holds the window point p; its
    // box counts whether it is shown yet or not.
    bool inSpotlight(kf::Vec2 windowPoint) const;
};
