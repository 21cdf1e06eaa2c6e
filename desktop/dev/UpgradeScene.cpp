// Development scene `--scene upgrade`: the upgrade screen as the game builds
// it, on the data directory's save (the configuration and the save are loaded
// as the Start menu loads them). A save whose upgrade-screen tutorial is not
// done, or whose daily sign-in is due, opens the screen paused for them.
//
// With --autoplay the scene tours the screen as a player would, one step a
// second: tabs 1 to 5 (1 s to 5 s), the tower selector open (6 s) and a tower
// chosen (7 s), the hero tab with hero 1's pop-up growing (8 s) and closing
// (9 s), an unlock of hero 3 tried (10 s: refused without 20 of its cards),
// hero 2 unlocked (11 s, with 10 cards of id 401), the first attribute bought
// (12 s), the first bag slot sold (13 s), a locked attribute shown (14 s) and
// a locked tower with its early unlock (15 s), the hero selector open (16 s)
// and closed by a touch beside it (17 s); at 18 s it logs "upgrade tour done".
// A screenshot at frame 60 x step + 40 shows each step.
#include <functional>
#include <vector>

#include "desktop/dev/DevScenes.h"
#include "engine/core/Log.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "game/state/iniHelper.h"
#include "game/upgrade/Upgrade.h"
#include "game/upgrade/UpgradeLayout.h"

namespace dev {

namespace {

using kf::Vec2;

void tap(Vec2 at)
{
    kf::TouchDispatcher* touches = kf::Director::getInstance()->getTouchDispatcher();
    touches->touchBegan(0, at);
    touches->touchEnded(0, at);
}

void tapTab(int tab)
{
    tap(upgradelayout::tabPosition(tab));
}

// Points on the hero page at its start position.
Vec2 heroCard(int hero)
{
    return upgradelayout::heroCardPosition(hero) + Vec2(0, -40);
}
Vec2 heroPortrait(int hero)
{
    return upgradelayout::heroCardPosition(hero) + Vec2(101 - 92, 181 - 125);
}

const Vec2 kUpButton(725, 55);
const Vec2 kUnlockButton(730, 55);
const Vec2 kSellButton(625, 55);

class UpgradeTour : public kf::Node {
public:
    static kf::Ref<UpgradeTour> create() { return kf::makeInit<UpgradeTour>(); }

    bool init() override
    {
        steps_ = {
            [] { tapTab(1); },
            [] { tapTab(2); },
            [] { tapTab(3); },
            [] { tapTab(4); },
            [] { tapTab(5); },
            [] { tap(upgradelayout::loadoutSlotPosition(0)); },
            [] {
                tap({139, 372});
            },
            [] {
                tapTab(4);
                tap(heroPortrait(0));
            },
            [] {
                tap({400, 240});
            },
            [] {
                tap(heroCard(2));
                tap(kUnlockButton);
            },
            [] {
                tap(heroCard(1));
                tap(kUnlockButton);
            },
            [] {
                tapTab(0);
                tap({265, 298});
                tap(kUpButton);
            },
            [] {
                tapTab(5);
                tap(upgradelayout::bagSlotPosition(0));
                tap(kSellButton);
            },
            [] {
                tapTab(0);
                tap({500, 178});
            },
            [] {
                tapTab(3);
                tap(upgradelayout::towerItemPosition(1));
            },
            [] { tap(upgradelayout::loadoutSlotPosition(4)); },
            [] {
                tap({600, 150});
            },
            [] { kf::log("upgrade tour done"); },
        };
        schedule(&UpgradeTour::next, 1.0f);
        return true;
    }

private:
    void next(float)
    {
        if (step_ < steps_.size()) steps_[step_++]();
    }

    std::vector<std::function<void()>> steps_;
    size_t step_ = 0;
};

}  // namespace

kf::Ref<kf::Scene> createUpgradeScene()
{
    iniHelper::getInstance();
    kf::Ref<kf::Scene> scene = Upgrade::scene();
    if (scene && devOptions().autoplay) scene->addChild(UpgradeTour::create(), 100);
    return scene;
}

}  // namespace dev
