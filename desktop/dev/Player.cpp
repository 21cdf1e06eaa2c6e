/*
 * Plays the game by looking at the running scene once a frame and doing at most one step in it.
 * update() notices a new scene, resets the counters kept for each scene, applies the time limits,
 * sits out wait_, and then picks playBattle, playUpgrade or playStart by the layer the scene
 * holds. These go through what may be on screen in a fixed order and return at the first match, so
 * what covers the scene is answered before the plan is asked for a move. Their result tells
 * update() whether to start another wait; a reason in stuck_ ends all acting.
 */
#include "desktop/dev/Player.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "desktop/dev/Autoplay.h"
#include "desktop/dev/DevScenes.h"
#include "engine/core/Log.h"
#include "engine/input/Touch.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scheduler.h"
#include "engine/ui/Menu.h"
#include "game/app/Logo.h"
#include "game/app/ScaleMenuItem.h"
#include "game/app/Start.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/qte/QTELayer.h"
#include "game/state/Data.h"
#include "game/tutorial/HelpGame.h"
#include "game/tutorial/HelpLayer.h"
#include "game/tutorial/HelpUpgrade.h"
#include "game/upgrade/Upgrade.h"

namespace dev {

namespace {

// Frames between two taps on the battle story (each completes a line or
// turns to the next).
constexpr int kStoryGap = 12;
// Frames a lesson's step is looked at before its hand is followed.
constexpr int kLessonLook = 30;

kf::Vec2 screenPoint(const kf::Node* node)
{
    const kf::Size size = node->getContentSize();
    return node->convertToWorldSpace(kf::Vec2(size.width / 2, size.height / 2));
}

}  // namespace

kf::Ref<Player> Player::start(PlayerPlan* plan)
{
    // The player is registered with the scheduler itself and not added to a scene, so a change of
    // scene does not take it away.
    kf::Ref<Player> player = kf::makeInit<Player>();
    player->plan_ = plan;
    kf::Director::getInstance()->getScheduler()->scheduleUpdate(player.get(), false);
    return player;
}

kf::Ref<Player> Player::start(std::unique_ptr<PlayerPlan> plan)
{
    // plan.get() is read before the move; moving the pointer leaves the plan object where it is,
    // so plan_ stays valid.
    kf::Ref<Player> player = start(plan.get());
    player->ownPlan_ = std::move(plan);
    return player;
}

void Player::stop()
{
    // plan_ is cleared along with the owned plan so that it cannot dangle, and update() returns at
    // once without it. stuck_ and battles_ are kept, so they can still be read after stopping.
    kf::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
    plan_ = nullptr;
    ownPlan_.reset();
}

bool Player::shown(const kf::Node* node)
{
    // A null node skips the loop and gives false at the end. Opacity is not looked at, so a caller
    // that cares about a fade checks it separately.
    for (const kf::Node* n = node; n; n = n->getParent())
        if (!n->isVisible() || n->getScaleX() == 0 || n->getScaleY() == 0) return false;
    return node != nullptr;
}

bool Player::settled(const kf::Node* panel)
{
    // shown() goes first because it also rejects null. Only the panel's own actions count here,
    // not those of its children.
    return shown(panel) && panel->getNumberOfRunningActions() == 0;
}

void Player::tapAt(kf::Vec2 at, const char* what)
{
    touchBetweenFrames(kf::TouchPhase::Began, kFinger, at);
    touchBetweenFrames(kf::TouchPhase::Ended, kFinger, at);
    kf::log("autoplay: frame %lu: %s (stage %d)", kf::Director::getInstance()->getFrameCount(), what,
            Data::getInstance()->stage);
}

bool Player::tap(const kf::Node* node, const char* what)
{
    // True means that the touches were given, not that the button has reacted to them.
    if (!shown(node)) return false;
    tapAt(screenPoint(node), what);
    return true;
}

void Player::giveUp(const std::string& where, const std::string& what)
{
    // The first reason is kept; later ones are dropped.
    if (!stuck_.empty()) return;
    stuck_ = "stuck in " + where + ": " + what;
    kf::log("autoplay: %s", stuck_.c_str());
}

void Player::sceneChanged(kf::Scene* scene)
{
    scene_ = scene;
    sceneSeconds_ = 0;
    pausedSeconds_ = 0;
    resultSeen_ = false;
    spun_ = false;
    // A new scene gets one full gap before the first action in it.
    wait_ = plan_ ? plan_->actionGap() : 0;
    if (GameMain* game = childOf<GameMain>(scene)) {
        BattleReport::attach(scene);
        Autoplay::attach(scene);
        if (plan_) plan_->battleBegins(*game);
    }
}

void Player::update(float dt)
{
    if (!plan_ || !stuck_.empty() || plan_->finished()) return;
    kf::Scene* scene = kf::Director::getInstance()->getRunningScene();
    if (!scene) return;
    if (scene != scene_) sceneChanged(scene);
    sceneSeconds_ += dt;

    GameMain* battle = childOf<GameMain>(scene);
    // The time runs on during waits too, since this check comes before the countdown of wait_.
    if (sceneSeconds_ > (battle ? kBattleLimit : kVisitLimit)) {
        giveUp(battle ? "a battle" : "a menu", "the scene did not end");
        return;
    }
    // Only an unbroken pause counts: two of 20 seconds with play between them never reach the
    // limit of 30.
    pausedSeconds_ = battle && pausedForNothing(scene, *battle) ? pausedSeconds_ + dt : 0;
    if (pausedSeconds_ > kPausedLimit) {
        giveUp("a battle", "paused with nothing to answer (a lesson?)");
        return;
    }
    // With a gap of 6, the six updates after an action return here and the seventh may act again.
    if (wait_ > 0) {
        --wait_;
        return;
    }
    bool acted = false;
    if (battle)
        acted = playBattle(scene);
    else if (childOf<Upgrade>(scene))
        acted = playUpgrade(scene);
    else if (childOf<Start>(scene))
        acted = playStart(scene);
    // The splash (Logo) gives way by itself.
    if (acted && wait_ == 0) wait_ = plan_->actionGap();
}

bool Player::pausedForNothing(kf::Scene* scene, GameMain& game)
{
    if (game.isRunning()) return false;
    DialogLayer* dialogs = childOf<DialogLayer>(scene);
    if (dialogs &&
        (dialogs->pausePanel || dialogs->qtePanel || dialogs->resultPanel || dialogs->cartoonPanel))
        return false;
    // These two layers count only while they show something; their mere presence in the scene does
    // not explain a pause.
    QTELayer* event = childOf<QTELayer>(scene);
    HelpLayer* lesson = childOf<HelpLayer>(scene);
    return !(event && event->isVisible()) && !(lesson && lesson->showing());
}

// ---- The Start menu ---------------------------------------------------------------

bool Player::playStart(kf::Scene* scene)
{
    Start* start = childOf<Start>(scene);
    DialogLayer* dialogs = childOf<DialogLayer>(scene);
    if (!start || !dialogs) return false;

    if (kf::Menu* cartoon = start->cartoonMenu.get(); cartoon && cartoon->isEnabled()) {
        tapAt({400, 240}, "the cartoon");
        // Set here, the wait survives, because update() fills in the plan's gap only when wait_ is
        // still 0. A gap of 6 becomes 12, one of 60 stays 60.
        wait_ = std::max(kStoryGap, plan_->actionGap());
        return true;
    }
    if (HelpGame* lesson = start->helpGame.get(); lesson && lesson->isVisible()) {
        if (!lesson->canClick) return false;
        tapAt({400, 84}, "the lesson's start button");
        return true;
    }
    if (dialogs->roulettePanel) {
        kf::Menu* menu = dialogs->rouletteMenu.get();
        // Hidden while a spin is under way; the panel pops in first.
        if (!menu || !menu->isVisible() || !settled(dialogs->roulettePanel.get())) return false;
        // The stored date is compared as text with the dialog's text for today; when they differ,
        // the free spin is still there.
        const bool free = std::to_string(Data::getInstance()->rouletteDate) != dialogs->rouletteToday;
        kf::Node* spin = menu->getChildByTag(0);
        // spun_ allows one spin for each scene, and the plan is asked only when a spin is
        // possible.
        if (!spun_ && free && spin && plan_->spinRoulette()) {
            spun_ = true;
            return tap(spin, "the roulette's start button");
        }
        // The first item other than the spin button is taken as the close button.
        for (const auto& item : menu->getChildren())
            if (item.get() != spin) return tap(item.get(), "the roulette's close button");
        return false;
    }
    if (dialogs->rankingPanel || dialogs->aboutPanel) return plan_->startMenuDialog(*start, *dialogs);

    ScaleMenuItem* button = start->startButton.get();
    kf::Menu* menu = start->mainMenu.get();
    // The buttons must be fully faded in. Returning false sets no wait, so this is looked at again
    // in the next frame.
    if (!start->isRunning() || !button || !menu || !menu->isEnabled() || button->getOpacity() < 255)
        return false;
    // The plan comes first, because pressing the start button would leave the menu before it could
    // open a dialog.
    if (plan_->startMenuIdle(*start, *dialogs)) return true;
    return tap(button, "the start button");
}

// ---- The upgrade screen -------------------------------------------------------------

bool Player::playDraw(DialogLayer& dialogs)
{
    kf::Menu* chests = dialogs.drawMenu.get();
    if (!chests) return false;
    if (!chests->getChildren().empty()) {
        auto* chest = dynamic_cast<kf::MenuItem*>(chests->getChildren().front().get());
        // The chest waits at the centre until it can be opened.
        if (chest && chest->isEnabled()) tap(chest, "a chest");
        // True even without a tap: under a victory's result dialog this keeps playBattle from
        // pressing a button while a chest remains.
        return true;
    }
    // A bought or signed-in draw ends with its close button; a victory's
    // stays under the result dialog's buttons.
    kf::Node* panel = dialogs.drawPanel.get();
    kf::Node* base = panel ? panel->getChildByTag(1) : nullptr;
    kf::Node* closeMenu = base ? base->getChildByTag(0) : nullptr;
    if (closeMenu && shown(closeMenu) && !closeMenu->getChildren().empty())
        return tap(closeMenu->getChildren().front().get(), "the draw's close button");
    return false;
}

bool Player::playUpgrade(kf::Scene* scene)
{
    Upgrade* screen = childOf<Upgrade>(scene);
    DialogLayer* dialogs = childOf<DialogLayer>(scene);
    if (!screen || !dialogs) return false;

    // The upgrade screen's course and lessons: the hand followed after a look.
    if (HelpUpgrade* lesson = childOf<HelpUpgrade>(scene)) {
        if (std::optional<kf::Vec2> at = lesson->touchWanted()) {
            // The first 29 looks return here and the 30th taps. Updates spent in wait_ are not
            // counted.
            if (++lessonFrames_ < kLessonLook) return false;
            lessonFrames_ = 0;
            tapAt(*at, "the upgrade lesson's hand");
            return true;
        }
        lessonFrames_ = 0;
    }
    // An open draw is answered before the sign-in panel, so its chests are dealt with first.
    if (dialogs->drawPanel) return playDraw(*dialogs);
    if (dialogs->signInPanel) {
        kf::MenuItem* claim = dialogs->signInButton.get();
        if (claim && claim->isEnabled() && settled(dialogs->signInPanel.get()))
            return tap(claim, "the sign-in");
        return false;
    }
    if (kf::Node* shop = dialogs->shopPanel.get(); shop && shop->isVisible())
        return plan_->shopStep(*screen, *dialogs);
    // Paused for a lesson or a dialog the player does not know: the visit's
    // limit ends the wait.
    if (!screen->isRunning() || screen->animating) return false;

    switch (plan_->upgradeStep(*screen)) {
        case VisitStep::Acted:
            return true;
        case VisitStep::GoBattle:
            // If the button is hidden, tap() gives false and the plan is asked again in the next
            // frame.
            return tap(screen->goButton, "the go button");
        case VisitStep::StartMenu:
            kf::Director::getInstance()->getBackKeyDispatcher()->dispatch();
            return true;
    }
    return false;
}

// ---- The battle ----------------------------------------------------------------

bool Player::playBattle(kf::Scene* scene)
{
    GameMain* game = childOf<GameMain>(scene);
    DialogLayer* dialogs = childOf<DialogLayer>(scene);
    if (!game || !dialogs) return false;

    if (dialogs->cartoonPanel) {
        tapAt({400, 240}, "the battle story");
        wait_ = std::max(kStoryGap, plan_->actionGap());
        return true;
    }
    if (dialogs->resultPanel) {
        // When playDraw has nothing left to do it returns false, and the result buttons below get
        // their turn.
        if (dialogs->drawPanel && playDraw(*dialogs)) return true;
        kf::Menu* buttons = dialogs->resultMenu.get();
        if (!buttons || !shown(buttons) || !settled(dialogs->resultPanel.get())) return false;
        // The buttons are up: the battle is over (the first victory's lesson
        // may hold them a moment and press one itself).
        if (!resultSeen_) {
            // The plan is asked once for each battle scene. Its answer stays in choice_ while the
            // buttons are still disabled, and sceneChanged() clears the flag for the next battle.
            resultSeen_ = true;
            ++battles_;
            choice_ = plan_->battleOver(BattleReport::last());
        }
        if (!buttons->isEnabled()) return false;
        // The buttons in the order the dialog adds them: the upgrade screen,
        // then (victories after the first) the next battle.
        const auto& items = buttons->getChildren();
        if (items.empty()) return false;
        // With only one button, or the second one hidden, a choice of NextBattle falls through to
        // the upgrade button.
        if (choice_ == ResultButton::NextBattle && items.size() > 1 && shown(items[1].get()))
            return tap(items[1].get(), "the next battle button");
        return tap(items[0].get(), "the upgrade button");
    }

    return plan_->battleStep(*game, *dialogs);
}

}  // namespace dev
