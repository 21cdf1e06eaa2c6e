// The real game playing itself (`--scene game --autoplay`): a player that
// goes where the game leads, as a new player would, through the touch
// dispatcher only (so `--record` writes the run down as a script):
//
//  - the splash waits; the opening cartoon is tapped panel by panel;
//  - the first-battle lesson's tap on the start button; later visits of the
//    Start menu: the daily roulette (opened by itself on a new day) is spun
//    once and closed, then the ranking is opened, its rows read for five
//    seconds once they came and closed, then the start button;
//  - every battle gets the bot (Autoplay.h: it fights and follows the
//    lessons); the battle story is tapped through; a chest draw's chests are
//    tapped open; the victory or defeat dialog's upgrade button is pressed
//    (in the first battle its lesson points there);
//  - on the upgrade screen the course and lessons are followed where their
//    hand points, the daily sign-in is claimed (its chests opened and the
//    draw closed), and then the go button leads into the next battle.
//
// Each step waits a moment after what it waits for has come, so the run
// can be watched and screenshotted. It plays on until the program ends.
#include <optional>
#include <string>

#include "desktop/dev/Autoplay.h"
#include "desktop/dev/DevScenes.h"
#include "engine/core/Log.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"
#include "game/app/ScaleMenuItem.h"
#include "game/app/Start.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpGame.h"
#include "game/tutorial/HelpLayer.h"
#include "game/tutorial/HelpUpgrade.h"
#include "game/upgrade/Upgrade.h"

namespace dev {

namespace {

// Where a touch lands on `node`: the middle of its box, in design points.
kf::Vec2 middleOf(const kf::Node* node)
{
    const kf::Size size = node->getContentSize();
    return node->convertToWorldSpace({size.width / 2, size.height / 2});
}

// Whether a menu item can take a tap: shown, enabled, its menu shown and
// taking touches, and fully faded in.
bool tappable(const kf::MenuItem* item)
{
    if (!item || !item->isEnabled() || !item->isRunning()) return false;
    for (const kf::Node* n = item; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return item->getDisplayedOpacity() == 255;
}

class GameAutoplay : public kf::Node {
public:
    static kf::Ref<GameAutoplay> create() { return kf::makeInit<GameAutoplay>(); }

    void update(float dt) override
    {
        kf::Scene* scene = kf::Director::getInstance()->getRunningScene();
        if (scene != scene_) {
            // A new scene: its own visit (the Start menu's ranking once a visit).
            scene_ = scene;
            rankingSeen_ = false;
            spun_ = false;
            if (scene && childOf<GameMain>(scene)) Autoplay::attach(scene);
        }
        if (!scene) return;
        look_ = kLook;
        kf::Vec2 at;
        const kf::Node* target = nullptr;
        if (Start* start = childOf<Start>(scene))
            target = onStart(start, childOf<DialogLayer>(scene), at);
        else if (childOf<GameMain>(scene))
            target = onBattle(childOf<DialogLayer>(scene), childOf<HelpLayer>(scene), at);
        else if (Upgrade* upgrade = childOf<Upgrade>(scene))
            target = onUpgrade(upgrade, childOf<DialogLayer>(scene), childOf<HelpUpgrade>(scene), at);
        if (target != waitingOn_) {
            waitingOn_ = target;
            waited_ = 0;
        }
        if (!target) return;
        waited_ += dt;
        if (waited_ < look_) return;
        waited_ = 0;
        waitingOn_ = nullptr;  // the same thing again waits its moment again
        touchBetweenFrames(kf::TouchPhase::Began, Autoplay::kFinger, at);
        touchBetweenFrames(kf::TouchPhase::Ended, Autoplay::kFinger, at);
        // Which frame the tap came in, for cutting a recording there.
        kf::log("autoplay: frame %lu: %s (stage %d)", kf::Director::getInstance()->getFrameCount(), what_,
                Data::getInstance()->stage);
        afterTap();
    }

private:
    // What to tap on the Start menu, or null to wait.
    const kf::Node* onStart(Start* start, DialogLayer* dialogs, kf::Vec2& at)
    {
        next_ = Next::Nothing;
        if (start->cartoonMenu && start->cartoonMenu->isEnabled()) {
            at = {400, 240};
            what_ = "the cartoon";
            return start->cartoonMenu.get();
        }
        if (start->helpGame) {
            if (!start->helpGame->canClick) return nullptr;
            at = {400, 84};
            what_ = "the lesson's start button";
            return start->helpGame.get();
        }
        if (!dialogs) return nullptr;
        if (dialogs->roulettePanel) {
            kf::Menu* menu = dialogs->rouletteMenu.get();
            if (!menu || !menu->isVisible()) return nullptr;  // spinning
            // The start button is tag 0; the other item closes.
            for (const auto& child : menu->getChildren()) {
                auto* item = dynamic_cast<kf::MenuItem*>(child.get());
                if (!item || (item->getTag() == 0) == spun_ || !tappable(item)) continue;
                at = middleOf(item);
                next_ = spun_ ? Next::Nothing : Next::Spun;
                what_ = spun_ ? "the roulette's close button" : "the roulette's start button";
                return item;
            }
            return nullptr;
        }
        if (dialogs->rankingPanel) {
            // Closed once its rows came (or the request failed and closed it).
            if (dialogs->rankRows.empty()) return nullptr;
            kf::Node* panel = dialogs->rankingPanel.get();
            const kf::Size size = panel->getContentSize();
            at = panel->convertToWorldSpace({size.width - 20, size.height - 20});
            what_ = "the ranking's close button";
            look_ = kLookAtRanking;
            if (!rankingSeen_) {
                rankingSeen_ = true;
                kf::log("autoplay: the ranking shows %zu rows", dialogs->rankRows.size());
            }
            return panel;
        }
        if (!tappable(start->startButton.get())) return nullptr;
        if (!rankingOpened_ && Data::getInstance()->stage >= 2 && tappable(start->rankingButton.get())) {
            at = middleOf(start->rankingButton.get());
            next_ = Next::RankingOpened;
            what_ = "the ranking button";
            return start->rankingButton.get();
        }
        at = middleOf(start->startButton.get());
        what_ = "the start button";
        return start->startButton.get();
    }

    // What to tap in a battle: its story, its chests, its result dialog;
    // the bot does the rest (and the lessons).
    const kf::Node* onBattle(DialogLayer* dialogs, HelpLayer* lesson, kf::Vec2& at)
    {
        next_ = Next::Nothing;
        if (!dialogs) return nullptr;
        if (dialogs->cartoonPanel) {
            at = {400, 240};  // the story: a line at a tap
            what_ = "the battle story";
            return dialogs->cartoonPanel.get();
        }
        if (const kf::Node* chest = nullptr; onDraw(dialogs, chest, at)) return chest;
        if (lesson && lesson->showing()) return nullptr;  // the bot follows it
        kf::Menu* result = dialogs->resultMenu.get();
        if (!result || !result->isVisible()) return nullptr;
        // The upgrade button: the victory's left one, the defeat's only one.
        const kf::MenuItem* up = nullptr;
        for (const auto& child : result->getChildren()) {
            auto* item = dynamic_cast<kf::MenuItem*>(child.get());
            if (item && tappable(item) && (!up || item->getPositionX() < up->getPositionX())) up = item;
        }
        if (!up) return nullptr;
        at = middleOf(up);
        what_ = "the upgrade button";
        return up;
    }

    // A chest draw under way: true while it holds the player, with `target`
    // the chest to tap (or the close button of a draw that has one, once
    // all are open), null while the chests move. A victory's draw is over
    // once its chests are open (its rewards stay above the result buttons).
    bool onDraw(DialogLayer* dialogs, const kf::Node*& target, kf::Vec2& at)
    {
        target = nullptr;
        if (!dialogs->drawPanel) return false;
        if (kf::Menu* chests = dialogs->drawMenu.get(); chests && !chests->getChildren().empty()) {
            for (const auto& child : chests->getChildren()) {
                auto* chest = dynamic_cast<kf::MenuItem*>(child.get());
                if (chest && chest->isEnabled()) {
                    target = chest;
                    at = middleOf(chest);
                    what_ = "a chest";
                }
            }
            return true;
        }
        if (dialogs->drawMode != 2) return false;
        target = findClose(dialogs->drawPanel.get());
        if (target) at = middleOf(target);
        what_ = "the draw's close button";
        return true;
    }

    // The draw's close button, once shown.
    static const kf::Node* findClose(kf::Node* node)
    {
        if (!node) return nullptr;
        for (const auto& child : node->getChildren()) {
            if (auto* item = dynamic_cast<ScaleMenuItem*>(child.get()); item && tappable(item)) return item;
            if (const kf::Node* found = findClose(child.get())) return found;
        }
        return nullptr;
    }

    // What to tap on the upgrade screen: the tutorial's hand, the sign-in,
    // then the go button.
    const kf::Node* onUpgrade(Upgrade* upgrade, DialogLayer* dialogs, HelpUpgrade* help, kf::Vec2& at)
    {
        next_ = Next::Nothing;
        if (help) {
            if (std::optional<kf::Vec2> wanted = help->touchWanted()) {
                at = *wanted;
                what_ = "the upgrade lesson's hand";
                return help;
            }
            if (help->kit.root && help->kit.root->isVisible()) return nullptr;
        }
        if (dialogs) {
            if (const kf::Node* chest = nullptr; onDraw(dialogs, chest, at)) return chest;
            if (dialogs->signInPanel) {
                kf::MenuItem* claim = dialogs->signInButton.get();
                if (!tappable(claim)) return nullptr;
                at = middleOf(claim);
                what_ = "the sign-in";
                return claim;
            }
        }
        if (!upgrade->isRunning() || !tappable(upgrade->goButton)) return nullptr;
        at = middleOf(upgrade->goButton);
        what_ = "the go button";
        return upgrade->goButton;
    }

    void afterTap()
    {
        if (next_ == Next::Spun) spun_ = true;
        if (next_ == Next::RankingOpened) rankingOpened_ = true;
        next_ = Next::Nothing;
    }

    // A moment to look before each tap.
    static constexpr float kLook = 1.0f;
    static constexpr float kLookAtRanking = 5.0f;  // the rows are read
    enum class Next { Nothing, Spun, RankingOpened };

    kf::Scene* scene_ = nullptr;           // compared only, never followed
    const kf::Node* waitingOn_ = nullptr;  // compared only, never followed
    float waited_ = 0;
    float look_ = kLook;
    Next next_ = Next::Nothing;
    const char* what_ = "";       // what the tap is on, for the log
    bool spun_ = false;           // this visit's roulette was spun
    bool rankingSeen_ = false;    // this visit's ranking rows were logged
    bool rankingOpened_ = false;  // the ranking was opened in this run
};

}  // namespace

kf::Ref<kf::Node> autoplayGameStart()
{
    kf::Ref<GameAutoplay> driver = GameAutoplay::create();
    kf::Director::getInstance()->getScheduler()->scheduleUpdate(driver.get(), false);
    return driver;
}

}  // namespace dev
