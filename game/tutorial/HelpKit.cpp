// The spotlight kit shared by the screen tutorials.
#include "game/tutorial/HelpKit.h"

#include "engine/actions/Actions.h"
#include "engine/render/ClippingNode.h"
#include "engine/render/Label.h"
#include "engine/render/LayerColor.h"
#include "engine/render/Sprite.h"
#include "game/state/Data.h"

using namespace kf;

namespace {

constexpr int kGuideSpeech = 11;  // messages entry the guide first says

Ref<Sprite> picture(const char* file, Vec2 at)
{
    Ref<Sprite> s = Sprite::create(file);
    s->setPosition(at);
    return s;
}

}  // namespace

Ref<Node> HelpKit::guidePanel(Vec2 portraitAt, bool flipped, float plateX, int speechIndex)
{
    Data* data = Data::getInstance();
    Ref<Node> panel = Node::create();
    Ref<Sprite> portrait = picture("helphuonv.png", portraitAt);
    portrait->setFlipX(flipped);
    panel->addChild(portrait, 0, kPortraitTag);
    panel->addChild(picture("helpbiaoqian.png", {plateX, 248}), 10, kNamePlateTag);
    const std::string heroName =
        !data->heroTable.empty() && data->heroTable[0].size() > 1 ? data->heroTable[0][1] : "";
    Ref<Label> name = Label::create(heroName, "Marker Felt", 23);
    name->setPosition(plateX, 255);
    panel->addChild(name, 11, kNameTag);
    panel->addChild(picture("helpbeijing.png", {420, 187}), 0, kSpeechBoxTag);
    const std::string text = speechIndex >= 0 && size_t(speechIndex) < data->messages.size()
                                 ? data->messages[size_t(speechIndex)]
                                 : "";
    Ref<Label> speech =
        Label::create(text, "Marker Felt", 23, Size(400, 138), TextHAlignment::Left, TextVAlignment::Top);
    speech->setColor(Color3B::black());
    speech->setPosition(420, 157);
    panel->addChild(speech, 11, kSpeechTag);
    panel->addChild(picture("helpjiantou.png", {650, 140}), 0, kArrowTag);
    return panel;
}

HelpKit HelpKit::build()
{
    HelpKit kit;
    kit.root = Node::create();
    kit.spotlight = Sprite::create("maskS.png");

    Ref<ClippingNode> darkening = ClippingNode::create(kit.spotlight);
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

    kit.root->addChild(guidePanel({640, 330}, true, 629, kGuideSpeech), 0, kGuideTag);
    return kit;
}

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
