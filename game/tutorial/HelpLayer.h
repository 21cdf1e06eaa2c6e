#pragma once
// The battle tutorial layer, top layer of the battle scene. For now it holds
// only what the battle and its dialogs use of it: the pointer back to the
// battle, the step counters the battle reads and the entry points it calls.
// The lessons come with the tutorial's own code, which fills the entry
// points in; until then the layer stays hidden and takes no touch.
#include "engine/scene/Layer.h"

class GameMain;

class HelpLayer : public kf::Layer {
public:
    static kf::Ref<HelpLayer> create();
    bool init() override;

    // Entry points; the battle has paused itself before each.
    void clickThescreeen(int step);  // stage 1, 4 s after the start (the tutorial fills it in)
    void help2helpclick();           // stage 2, 5 s: automatic fire (the tutorial fills it in)
    void help2help(int stage);       // stages 2 and 3: the hero (the tutorial fills it in)
    void help3help();                // stage 3, 58 s (the tutorial fills it in)
    void help4help();                // stage 4, 1 s (the tutorial fills it in)
    void qteOverCall();              // stage 1, the first QTE has ended (the tutorial fills it in)
    void qte3OverCall();             // stages 2 and 3, a QTE has ended (the tutorial fills it in)
    void enggamehelp();              // the first victory's rewards are counted (the tutorial fills it in)

    // The battle of the scene (not owned; set by GameMain::scene()).
    GameMain* game = nullptr;
    int helpStep = 0;
    int qteHelpStep = 0;
    // The guided touch of the current step has been handled.
    bool stepTouchTaken = false;
};
