// Development scene `--scene upgrade`: the upgrade screen as the game builds
// it, on the data directory's save (the configuration, the save and what the
// battles share are loaded as the Start menu loads them). A save whose upgrade-screen tutorial is not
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
//
// Whenever the tutorial shows a step or lesson, autoplay follows it as a new
// player would: once the step has taken touches for a second it touches
// where the hand points, through the touch dispatcher. A save whose course
// is not done (a new player's first visit) goes through the course that way
// to the go button and into the battle; the tour is only for a save that
// has done the course, and it waits while a lesson is up.
//
// `--scene upgrade-lessons` is the screen with the three lessons to come: the
// save as loaded, then (in memory) the course and sign-in taken as done, the
// lesson flags clear, tower 6 unlocked at level 0, hero 1 locked with the
// cards to unlock it, and at least 5000 coins. With --autoplay: the hero tab
// (1 s) brings the hero lesson; its end is the first resume, which brings
// the unlock lesson of hero 1 (its three phases); then tower 6 is shown and
// bought, and its first level brings the item lesson; each is followed as
// above, and then it logs "upgrade lessons done". The lessons save their
// flags as in play.
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/dev/DevScenes.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "game/app/Start.h"
#include "game/dialogs/Reward.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "game/tutorial/HelpUpgrade.h"
#include "game/upgrade/ItemRules.h"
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
constexpr int kLessonTower = 6;

using Steps = std::vector<std::function<void()>>;

// The tour of a save that has done the course.
Steps tourSteps()
{
    return {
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
}

// What leads into the three lessons (the lesson scene's state): the hero tab
// starts the hero lesson, whose end is the screen's first resume and starts
// the unlock lesson of hero 1; then tower 6 is bought, its first level
// starting the item lesson.
Steps lessonSteps()
{
    return {
        [] { tapTab(4); },
        [] { tapTab(3); },
        [] { tap(upgradelayout::towerItemPosition(6)); },
        [] { tap(kUpButton); },
        [] { kf::log("upgrade lessons done"); },
    };
}

// Plays the screen: one step a second while no tutorial step is up, and
// the tutorial's hand followed whenever one is.
class UpgradeTour : public kf::Node {
public:
    static kf::Ref<UpgradeTour> create(Steps steps)
    {
        kf::Ref<UpgradeTour> tour = kf::makeInit<UpgradeTour>();
        tour->steps_ = std::move(steps);
        return tour;
    }

    bool init() override
    {
        scheduleUpdate();
        schedule(&UpgradeTour::next, 1.0f);
        return true;
    }

private:
    HelpUpgrade* help() const { return getParent() ? childOf<HelpUpgrade>(getParent()) : nullptr; }

    // Follows the tutorial's hand once its step has taken touches for a
    // moment (long enough to be seen and screenshotted).
    void update(float dt) override
    {
        HelpUpgrade* h = help();
        std::optional<Vec2> at = h ? h->touchWanted() : std::nullopt;
        if (!at) {
            waited_ = 0;
            return;
        }
        waited_ += dt;
        if (waited_ < kFollowPause) return;
        waited_ = 0;
        tap(*at);
    }

    void next(float)
    {
        HelpUpgrade* h = help();
        if (h && h->kit.root->isVisible()) return;
        if (step_ < steps_.size()) steps_[step_++]();
    }

    static constexpr float kFollowPause = 1.0f;
    float waited_ = 0;
    Steps steps_;
    size_t step_ = 0;
};

}  // namespace

kf::Ref<kf::Scene> createUpgradeScene()
{
    // What the Start menu loads: the go button leads into a battle.
    Start::loadGameData();
    kf::Ref<kf::Scene> scene = Upgrade::scene();
    // A new player's first visit plays the course alone.
    if (scene && devOptions().autoplay)
        scene->addChild(
            UpgradeTour::create(Data::getInstance()->upgradeHelpDone == 1 ? tourSteps() : Steps{}), 100);
    return scene;
}

kf::Ref<kf::Scene> createUpgradeLessonsScene()
{
    Start::loadGameData();
    Data* data = Data::getInstance();
    data->upgradeHelpDone = 1;
    data->helpFlags = {0, 0, 0};
    data->lastSignInDate = iniHelper::string2int(kf::WallClock::format("%Y%m%d"));
    data->coins = std::max(data->coins, 5000);
    // Tower 6 unlocked but not bought; hero 1 locked, with its cards.
    itemrules::setTowerUnlocked(*data, kLessonTower);
    itemrules::setLevel(*data, itemrules::kTowers, kLessonTower, 0);
    itemrules::setLevel(*data, itemrules::kHeroes, 1, 0);
    for (int n = itemrules::cardCount(*data, 1); n < itemrules::heroUnlockCards(*data, 1); ++n)
        putIntoBag(data->bag, itemrules::kCardIdBase + 1);
    kf::Ref<kf::Scene> scene = Upgrade::scene();
    if (scene && devOptions().autoplay) scene->addChild(UpgradeTour::create(lessonSteps()), 100);
    return scene;
}

}  // namespace dev
