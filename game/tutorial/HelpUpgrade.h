#pragma once
// The upgrade-screen tutorial layer, top layer of the upgrade scene. For now
// it holds only what the upgrade screen uses of it: the pointer back to the
// screen, the phase of the hero-unlock lesson that the screen reads, and the
// entry points it calls. The lessons come with the tutorial's own code, which
// fills the entry points in; until then each logs one line and changes
// nothing, and the layer stays hidden and takes no touch.
#include "engine/scene/Layer.h"

class Upgrade;

class HelpUpgrade : public kf::Layer {
public:
    static kf::Ref<HelpUpgrade> create();
    bool init() override;

    // Entry points; the upgrade screen has paused itself before each.
    void upgradHelpCall1();                        // the main course, step 1 (the tutorial fills it in)
    void boxhelpCall(int slot, float x, float y);  // equipping a new item (the tutorial fills it in)
    void heroHelpCall();                           // the hero page (the tutorial fills it in)
    void heroLockCall(int hero);                   // unlocking hero 1, 2 or 3 (the tutorial fills it in)

    // The upgrade screen of the scene (not owned; set by Upgrade::scene()).
    Upgrade* upgrade = nullptr;
    // Phase of the hero-unlock lesson, 1 to 3; 0 while it does not run.
    int lockPhase = 0;
};
