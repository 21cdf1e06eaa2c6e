#pragma once
// The widget gallery (a development scene, not part of the engine): one screen with every kind of picture,
// label, menu, progress indicator and list the engine draws, for looking at during development (`keepfire
// --scene gallery`) and for the screenshot tests.
//
// It draws with pictures it makes itself (registered in the texture cache
// under "gallery/..."), so it looks the same with or without the generated
// asset set. Positions that tests check are the constants below.
#include "engine/scene/Layer.h"

namespace dev {

using kf::Rect;
using kf::Ref;
using kf::Scene;
using kf::Size;
using kf::Vec2;

namespace gallery {
// Nine-slice box: centre and size; its source picture is 48 x 48 with
// 16-pixel red corners, green edges and a blue centre.
constexpr Vec2 kNineCentre{620, 395};
constexpr Size kNineSize{240, 110};
constexpr int kNineCorner = 16;
// Spotlight: a dark layer over a bright panel, clear inside a disc of radius
// kSpotRadius around kSpotCentre.
constexpr Rect kSpotPanel{20, 190, 220, 130};
constexpr Vec2 kSpotCentre{130, 255};
constexpr float kSpotRadius = 40;
// Bar at 50 %, growing from the left: picture 160 x 24 centred here.
constexpr Vec2 kBarCentre{345, 300};
constexpr Size kBarSize{160, 24};
// A sprite of 64 x 64 turned 30 degrees.
constexpr Vec2 kRotatedCentre{150, 410};
// Table view rectangle.
constexpr Rect kTable{650, 20, 140, 240};
}  // namespace gallery

// Registers the gallery's pictures, frames and bitmap font (idempotent).
void registerGalleryPictures();
Ref<Scene> createGalleryScene();
// The same widgets drawn with the game's own asset set (found through the
// asset search path): its nine-slice frame, bitmap fonts, frame atlases,
// bars and spotlight. Missing files show as placeholders.
Ref<Scene> createAssetGalleryScene();

}  // namespace dev
