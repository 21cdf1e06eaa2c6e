/*
 * Makes a small three-part monster entirely in code and shows it in a strip with a sound button.
 * kParts drives both the painted picture and the sprite frames cut from it, and galleryDocument
 * describes the bones and movements that refer to those frames by name. addMediaGallery registers
 * both before it creates the armatures, then wires their movement events and the button to one
 * MediaStrip.
 */
#include "desktop/dev/GalleryMedia.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/media/Armature.h"
#include "engine/media/Audio.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"

namespace dev {

using namespace kf;

const char* const kGalleryArmature = "gallerymonster";

namespace {

constexpr const char* kClickSound = "soundnew/BigButtonClick.ogg";

// A rectangle in the shared picture, starting at column x in the top row, with the look of its
// pixels. The parts take 20 + 16 + 6 = 42 columns without overlapping; the remaining six stay
// transparent.
struct Part {
    const char* frame;
    int x, w, h;
    Color4B colour;
    bool round;
    // Read only for round parts.
    bool eyes;
};
// One row of a 48 x 24 picture.
const Part kParts[] = {
    {"gallery/gm_body.png", 0, 20, 24, {150, 80, 200, 255}, true, false},
    {"gallery/gm_head.png", 20, 16, 16, {240, 200, 90, 255}, true, true},
    {"gallery/gm_club.png", 36, 6, 18, {120, 90, 60, 255}, false, false},
};

Color4B partPixel(int x, int y)
{
    for (const Part& p : kParts) {
        if (x < p.x || x >= p.x + p.w || y >= p.h) continue;
        if (p.round) {
            // Maps the pixel's centre to -1 to 1 across the part, so one test fits any ellipse.
            // The head's first pixel gives (0.5 - 8) / 8 = -0.94 on both axes; the squares add up
            // to 1.76, so that corner is clear.
            float dx = (float(x - p.x) + 0.5f - p.w / 2.0f) / (p.w / 2.0f);
            float dy = (float(y) + 0.5f - p.h / 2.0f) / (p.h / 2.0f);
            if (dx * dx + dy * dy > 1) return {0, 0, 0, 0};
            // Columns 4 and 11 lie equally far from the sides of the 16-wide head.
            if (p.eyes && y >= 5 && y < 8 && (x - p.x == 4 || x - p.x == 11)) return {30, 30, 30, 255};
        }
        return p.colour;
    }
    return {0, 0, 0, 0};
}

using Json = nlohmann::json;

// Makes one key frame at frame index fi. Equal kX and kY turn the part without skewing it. Values
// of zero are left out of the object.
Json key(int fi, float turn = 0, float y = 0)
{
    Json k = {{"fi", fi}};
    if (turn != 0) k["kX"] = k["kY"] = turn;
    if (y != 0) k["y"] = y;
    return k;
}

// The first key names no colour and the second brings alpha to 0, so the fade runs between the
// two.
Json fadeOut(int from, int to)
{
    return Json::array({{{"fi", from}}, {{"fi", to}, {"color", {{"a", 0}}}}});
}

std::string galleryDocument()
{
    // The head and club name the body as parent, so they move with it and the walk needs keys for
    // the body alone. The club's skin offset of -8 shifts its picture down from the bone, so it
    // swings about a point near its upper end.
    Json bones = Json::array({
        {{"name", "body"}, {"z", 1}, {"display_data", {{{"name", "gallery/gm_body.png"}}}}},
        {{"name", "head"},
         {"parent", "body"},
         {"y", 16},
         {"z", 2},
         {"display_data", {{{"name", "gallery/gm_head.png"}}}}},
        {{"name", "club"},
         {"parent", "body"},
         {"x", 9},
         {"y", 2},
         {"z", 3},
         {"display_data", {{{"name", "gallery/gm_club.png"}, {"skin_data", {{{"y", -8}}}}}}}},
    });
    // The first and last keys have the same turn, and the last falls on the duration of 20, so the
    // loop closes without a jump.
    Json walk = {{"name", "walk"},
                 {"dr", 20},
                 {"lp", true},
                 {"mov_bone_data",
                  {{{"name", "body"}, {"frame_data", {key(0, 0.1f), key(10, -0.1f, 2), key(20, 0.1f)}}}}}};
    Json attack = {{"name", "attack"},
                   {"dr", 16},
                   {"lp", false},
                   {"mov_bone_data",
                    {{{"name", "club"}, {"frame_data", {key(0), key(5, -1.8f), key(10, 1.4f), key(16)}}}}}};
    const float down = std::acos(0.0f);  // a quarter turn
    // The body falls by frame 14 and fades by 24. Its last key repeats the turn and height so that
    // it stays down while fading. The head and club have fades of their own over the same frames.
    Json die = {{"name", "die"},
                {"dr", 24},
                {"lp", false},
                {"mov_bone_data",
                 {{{"name", "body"},
                   {"frame_data",
                    {key(0),
                     key(14, down, -6),
                     {{"fi", 24}, {"kX", down}, {"kY", down}, {"y", -6}, {"color", {{"a", 0}}}}}}},
                  {{"name", "head"}, {"frame_data", fadeOut(14, 24)}},
                  {{"name", "club"}, {"frame_data", fadeOut(14, 24)}}}}};
    // The same name in both lists ties the movements to the skeleton, and Armature::create asks
    // for it too.
    Json doc = {{"armature_data", {{{"name", kGalleryArmature}, {"bone_data", bones}}}},
                {"animation_data", {{{"name", kGalleryArmature}, {"mov_data", {walk, attack, die}}}}}};
    return doc.dump();
}

// Keeps the strip's armatures moving and counts the sounds.
class MediaStrip : public Node {
public:
    static Ref<MediaStrip> create()
    {
        Ref<MediaStrip> s = adoptRef(new MediaStrip());
        if (!s->init()) return nullptr;
        return s;
    }

    // Attack and die again when they end, as a monster in battle would
    // (the battle removes its dead ones instead).
    void onMovement(Armature* a, MovementEventType type, const std::string& name)
    {
        // The walk is marked as looping and needs no restart; attack and die are not, and are
        // played again here.
        if (type != MovementEventType::Complete) return;
        a->getAnimation()->play(name);
    }

    void playSound(Object*)
    {
        Audio::getInstance()->playEffect(kClickSound);
        // Read after playEffect, so the number takes in the sound just started.
        if (count)
            count->setString("effects: " + std::to_string(Audio::getInstance()->getEffectsStartedCount()));
    }

    // Not owned: the label is a child of this strip, which keeps it alive. It is null until
    // addMediaGallery has made the label.
    Label* count = nullptr;
};

}  // namespace

void registerGalleryArmature()
{
    auto* cache = SpriteFrameCache::getInstance();
    // The first part's frame stands for all three. The armature text below is handed over on every
    // call.
    if (!cache->hasAtlasFrame(kParts[0].frame)) {
        Ref<Texture> tex = Texture::createWithPixels(48, 24, partPixel, "gallery/gm.png");
        for (const Part& p : kParts)
            cache->addSpriteFrame(SpriteFrame::create(tex, Rect(float(p.x), 0, float(p.w), float(p.h))),
                                  p.frame);
    }
    ArmatureDataManager::getInstance()->addArmatureFileText(galleryDocument(),
                                                            "gallery/gallerymonster.ExportJson");
}

void addMediaGallery(Node* parent, Rect area)
{
    if (!parent) return;
    registerGalleryArmature();
    Ref<MediaStrip> strip = MediaStrip::create();
    // The strip sits at the area's corner, so the positions below are relative to the area.
    strip->setPosition(area.origin);
    parent->addChild(strip);

    const char* moves[] = {"walk", "attack", "die"};
    for (int i = 0; i < 3; ++i) {
        Ref<Armature> a = Armature::create(kGalleryArmature);
        // Without the armature the strip stays in the parent, but gets no button or counter.
        if (!a) return;
        a->setPosition(30.0f + 55.0f * float(i), area.size.height / 2);
        // Set before play, so events are delivered from the start of the movement.
        a->getAnimation()->setMovementEventCallFunc(strip.get(), &MediaStrip::onMovement);
        a->getAnimation()->play(moves[i]);
        if (i == 1) a->setColor(Color3B::green());  // tinted, as a poisoned monster is
        strip->addChild(a);
        Ref<Label> name = Label::create(moves[i], "Marker Felt", 11);
        name->setPosition(30.0f + 55.0f * float(i), 4);
        strip->addChild(name, 1);
    }

    // Called twice, as the normal and pressed looks need separate sprites. The label at (35, 13)
    // is the centre of the 70 x 26 picture.
    auto button = [](Color4B fill) {
        Ref<Texture> t = Texture::createWithPixels(70, 26, [fill](int x, int y) -> Color4B {
            bool edge = x < 2 || y < 2 || x >= 68 || y >= 24;
            return edge ? Color4B{20, 20, 30, 255} : fill;
        });
        Ref<Sprite> s = Sprite::createWithTexture(t);
        Ref<Label> l = Label::create("sound", "Marker Felt", 14);
        l->setPosition(35, 13);
        s->addChild(l);
        return s;
    };
    Ref<MenuItemSprite> item =
        MenuItemSprite::create(button({200, 110, 60, 255}), button({250, 160, 100, 255}),
                               MenuCallback(strip.get(), &MediaStrip::playSound));
    item->setPosition(area.size.width - 45, area.size.height / 2 + 8);
    Ref<Menu> menu = Menu::create({item});
    menu->setPosition(0, 0);
    strip->addChild(menu);
    Ref<Label> count = Label::create("effects: 0", "Marker Felt", 11);
    count->setPosition(area.size.width - 45, 6);
    strip->addChild(count);
    // From here on, playSound can update the text.
    strip->count = count.get();
}

}  // namespace dev
