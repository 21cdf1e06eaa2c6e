#pragma once
// The splash: the logo on white for 3 s, or until a tap, then the Start menu.
#include "engine/scene/Layer.h"

class Logo : public kf::Layer {
public:
    // The splash scene: a scene holding one Logo layer.
    static kf::Ref<kf::Scene> scene();
    // Null when initialisation fails.
    static kf::Ref<Logo> create();
    bool init() override;

    // The 3 s delay on the logo ran out.
    void autoGo();
    // A tap anywhere on the window.
    void go(kf::Object* sender);

    // The window's visible size, read when the layer is built.
    kf::Size visibleSize;

private:
    Logo() = default;
};
