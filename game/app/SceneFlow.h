#pragma once
// Where the battle's dialogs lead: the Start menu, the upgrade screen or a new
// campaign battle. Each call builds the scene and asks the director to run it
// in place of the running one (it takes over at the start of the next frame).
//
// The Start menu is Start::scene(), the upgrade screen Upgrade::scene() and
// a new battle GameMain::scene(), unless a factory was set in their place
// (tests do).
//
// One change at a time: from the call that asked for a change until the next
// scene runs, changePending() is true and every further call is refused
// (a double tap on a dialog button builds one scene, not two).
#include <functional>

#include "engine/scene/Layer.h"

class SceneFlow {
public:
    using Factory = std::function<kf::Ref<kf::Scene>()>;

    // A null factory unregisters (each falls back to Start::scene,
    // Upgrade::scene and GameMain::scene).
    static void setStartScene(Factory factory);
    static void setUpgradeScene(Factory factory);
    static void setBattleScene(Factory factory);

    // True when the running scene has been asked to give way.
    static bool changePending();

    // Each returns true when the new scene was built and will take over;
    // false (logged) when it could not be built or another change is
    // already under way. The running scene stays then.
    static bool toStartMenu();
    static bool toUpgrade();
    static bool toBattle();
};
