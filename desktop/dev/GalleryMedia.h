#pragma once
// The media strip of the widget gallery: a small armature made in code
// (three copies: walking, attacking again and again, dying and rising), and a
// button that plays a sound effect, with the count of effects started. It
// uses no asset files, so it shows the same with or without the asset set
// (the sound is "soundnew/BigButtonClick.ogg" when the asset set is there;
// without it the request is still counted and the missing file logged).
#include "engine/core/Geometry.h"

namespace kf {
class Node;
}

namespace dev {

using kf::Node;
using kf::Rect;

// The armature's name in the store ("gallerymonster"); registered on first use.
extern const char* const kGalleryArmature;
// Registers the armature data and its frames (idempotent).
void registerGalleryArmature();
// Adds the strip to `parent`, laid out inside `area` (parent space); needs
// about 300 x 50 points.
void addMediaGallery(Node* parent, Rect area);

}  // namespace dev
