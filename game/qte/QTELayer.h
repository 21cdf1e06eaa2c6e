#pragma once
// The quick-time-event layer of the battle scene. For now it holds only what
// the battle scene uses of it: the pointer back to the battle and its place
// in the scene, hidden. The events themselves come with the QTE layer's own
// code, which fills this class in.
#include "engine/scene/Layer.h"

class GameMain;

class QTELayer : public kf::Layer {
public:
    static kf::Ref<QTELayer> create();
    bool init() override;  // hidden until an event starts

    // The battle of the scene (not owned; set by GameMain::scene()).
    GameMain* battle = nullptr;
};
