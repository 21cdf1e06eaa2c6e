// The spotlight kit shared by the screen tutorials.
#include "game/tutorial/HelpKit.h"

#include "engine/actions/Actions.h"
#include "engine/render/ClippingNode.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Layer.h"
#include "game/state/Data.h"

using namespace kf;

namespace {

constexpr int kGuideSpeech = 11;  // messages entry the guide first says
// Where the portrait and the name plate stand on each side of the speech box.
constexpr float kPortraitRightX = 640, kPortraitLeftX = 194;
constexpr float kPlateRightX = 629, kPlateLeftX = 205;

Ref<Sprite> picture(const char* file, Vec2 at)
{
    Ref<Sprite> s = Sprite::create(file);
    s->setPosition(at);
    return s;
}

// Portrait, name plate and name on the right side, the speech box below.
Ref<Node> rightGuidePanel(int speechIndex)
{
    // Builds the right-hand layout only. placeGuide moves the parts that depend on the side
    // afterwards, finding them by the tags given here, so a part added without its tag would stay
    // where it is.
    Data* data = Data::getInstance();
    Ref<Node> panel = Node::create();
    Ref<Sprite> portrait = picture("helphuonv.png", {kPortraitRightX, 330});
    portrait->setFlipX(true);
    panel->addChild(portrait, 0, HelpKit::kPortraitTag);
    panel->addChild(picture("helpbiaoqian.png", {kPlateRightX, 248}), 10, HelpKit::kNamePlateTag);
    // The name is column 1 of row 0; a table without that cell gives an empty name instead of a
    // read out of range.
    const std::string heroName =
        !data->heroTable.empty() && data->heroTable[0].size() > 1 ? data->heroTable[0][1] : "";
    Ref<Label> name = Label::create(heroName, "Marker Felt", 23);
    name->setPosition(kPlateRightX, 255);
    panel->addChild(name, 11, HelpKit::kNameTag);
    panel->addChild(picture("helpbeijing.png", {420, 187}), 0, HelpKit::kSpeechBoxTag);
    // An index outside `messages`, negative ones included, leaves the speech empty; the label is
    // still created, so setSpeech can fill it later.
    const std::string text = speechIndex >= 0 && size_t(speechIndex) < data->messages.size()
                                 ? data->messages[size_t(speechIndex)]
                                 : "";
    Ref<Label> speech =
        Label::create(text, "Marker Felt", 23, Size(400, 138), TextHAlignment::Left, TextVAlignment::Top);
    speech->setColor(Color3B::black());
    speech->setPosition(420, 157);
    panel->addChild(speech, 11, HelpKit::kSpeechTag);
    panel->addChild(picture("helpjiantou.png", {650, 140}), 0, HelpKit::kArrowTag);
    return panel;
}

}  // namespace

HelpKit HelpKit::build()
{
    HelpKit kit;
    kit.root = Node::create();
    kit.spotlight = Sprite::create("maskS.png");

    // The spotlight is handed over as the stencil and is not added under root here. The clipping
    // node keeps its default place, so the spotlight's coordinates can be read as root's, which
    // inSpotlight relies on.
    Ref<ClippingNode> darkening = ClippingNode::create(kit.spotlight);
    // Inverted, the black layer is drawn outside the stencil's shape and left out inside it, which
    // makes the hole.
    darkening->setInverted(true);
    darkening->setAlphaThreshold(0.01f);
    darkening->addChild(LayerColor::create(Color4B{0, 0, 0, 150}, 800, 480));
    kit.root->addChild(darkening, 0, kDarkeningTag);

    Ref<Sprite> hand = Sprite::create("clickHand.png");
    hand->runAction(
        RepeatForever::create(Sequence::create(ScaleTo::create(0.8f, 1.2f), ScaleTo::create(0.8f, 1.0f))));
    kit.root->addChild(hand, 10, kHandTag);

    Ref<Sprite> ring = Sprite::create("circleB.png");
    ring->runAction(RepeatForever::create(RotateBy::create(0.5f, 90)));
    kit.root->addChild(ring, 0, kRingTag);

    kit.root->addChild(rightGuidePanel(kGuideSpeech), 0, kGuideTag);
    return kit;
}

// The returned kit shares ownership of root and the spotlight with the scene, so the tutorial has
// to keep it to move the pictures later. Root starts hidden, and the tutorial shows it when a step
// begins.
HelpKit HelpKit::install(Layer& layer)
{
    HelpKit kit = build();
    kit.root->setVisible(false);
    layer.addChild(kit.root);
    layer.setTouchPriority(0);
    layer.setSwallowsTouches(true);
    layer.setTouchEnabled(true);
    layer.setBackKeyEnabled(true);
    return kit;
}

// This and the two lookups below return pointers the caller does not own, found anew by tag among
// root's direct children; a picture taken out of root would give null.
Node* HelpKit::hand() const
{
    return root->getChildByTag(kHandTag);
}
Node* HelpKit::ring() const
{
    return root->getChildByTag(kRingTag);
}
Node* HelpKit::guide() const
{
    return root->getChildByTag(kGuideTag);
}

// The panel is built for the right and then moved, so Side::Right changes nothing and Side::Left
// takes the portrait from x 640 to 194 and the name plate from 629 to 205.
Ref<Node> HelpKit::guidePanel(Side side, int speech)
{
    Ref<Node> panel = rightGuidePanel(speech);
    placeGuide(panel, side);
    return panel;
}

void HelpKit::setGuideSide(Side side) const
{
    placeGuide(guide(), side);
}

// Only x and the mirroring change; heights, speech box, speech and arrow stay. Parts missing from
// the panel are skipped, but the panel itself must not be null.
void HelpKit::placeGuide(Node* panel, Side side)
{
    const bool right = side == Side::Right;
    if (Node* portrait = panel->getChildByTag(kPortraitTag)) {
        portrait->setPositionX(right ? kPortraitRightX : kPortraitLeftX);
        portrait->setFlipX(right);
    }
    for (int tag : {kNamePlateTag, kNameTag})
        if (Node* n = panel->getChildByTag(tag)) n->setPositionX(right ? kPlateRightX : kPlateLeftX);
}

// Needs the kit's guide panel to be in place, since guide() is used unchecked; a panel without a
// speech label is left as it is.
void HelpKit::setSpeech(const std::string& text) const
{
    if (auto* speech = dynamic_cast<Label*>(guide()->getChildByTag(kSpeechTag))) speech->setString(text);
}

void HelpKit::placeSpotlight(Vec2 at, float scaleX, float scaleY) const
{
    spotlight->setPosition(at);
    spotlight->setScale(scaleX, scaleY);
}

void HelpKit::pointAt(Vec2 at) const
{
    hand()->setPosition(at);
    ring()->setPosition(at);
}

// The window point is brought into root's space first, so the test holds when root is moved. The
// box follows the last placeSpotlight, scale included: scales 2 and 0.6 double its width and cut
// its height to 60 percent.
bool HelpKit::inSpotlight(Vec2 windowPoint) const
{
    return spotlight->getBoundingBox().containsPoint(root->convertToNodeSpace(windowPoint));
}
