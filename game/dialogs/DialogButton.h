#pragma once
// Stand-in for the game's ScaleMenuItem until game/app provides it: a picture
// button made with the engine's image item. Dialog code makes every button
// through dialogButton so the switch is one line.
#include <string>

#include "engine/render/Sprite.h"
#include "engine/ui/MenuItem.h"

inline kf::Ref<kf::MenuItemSprite> dialogButton(const std::string& file, kf::MenuCallback callback)
{
    kf::Ref<kf::Sprite> normal = kf::Sprite::create(file);
    kf::Ref<kf::Sprite> pressed = kf::Sprite::create(file);
    pressed->setScale(1.1f);
    return kf::MenuItemSprite::create(normal, pressed, std::move(callback));
}
