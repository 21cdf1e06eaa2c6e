#pragma once
// The first-battle lesson on the Start menu: for a brand-new player (stage 1)
// the screen is darkened except for a spotlight on the start button, with a
// pulsing hand on it, and only a touch on the button is taken; it starts the
// first battle through the Start menu.
//
// The Start menu adds it (z-order 100) once its start button has faded in,
// with its own main menu disabled, and calls upgradHelpCall1. For the first
// 0.5 s no touch is taken (they reach the disabled menu and do nothing);
// after that every touch is swallowed, and the one inside the spotlight
// enables the menu again, hides the lesson and calls Start::helpCallBack.
#include "engine/scene/Layer.h"
#include "game/tutorial/HelpKit.h"

class Start;

class HelpGame : public kf::Layer {
public:
    static kf::Ref<HelpGame> create();
    bool init() override;

    // Shows the one step: spotlight and hand over the start button.
    void upgradHelpCall1();

    // Touch priority 0, swallowing what it claims.
    bool onTouchBegan(kf::Touch* touch) override;
    // Enabled, but the lesson does nothing with the back key.
    void onBackKey() override {}

    // The Start layer that created the lesson (not owned).
    kf::WeakRef<Start> start;
    HelpKit kit;
    int step = 0;
    // Touches are taken (set 0.5 s after the step is shown).
    bool canClick = false;

private:
    HelpGame() = default;
    void allowClick();
};
