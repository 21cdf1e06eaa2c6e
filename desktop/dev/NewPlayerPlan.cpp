// The real game playing itself (`--scene game --autoplay`): the whole-game
// Player with the plan of a new player who goes where the game leads, at a
// pace someone can watch and screenshot:
//
//  - the opening cartoon, the first-battle lesson's start button, the
//    roulette (opened by itself on a new day) spun once and closed, and the
//    start button: the Player's own;
//  - once in a run, from stage 2 on, the Start menu's ranking is opened, its
//    rows read for five seconds once they came, and closed;
//  - every battle is fought by the bot (it follows the battle's lessons);
//    the result dialog's upgrade button is pressed (in the first battle its
//    lesson points there);
//  - the upgrade screen's course and lessons are followed by their hand, the
//    daily sign-in claimed, nothing bought, then the go button.
//
// It plays on until the program ends.
#include <memory>

#include "desktop/dev/DevScenes.h"
#include "desktop/dev/Player.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "game/app/ScaleMenuItem.h"
#include "game/app/Start.h"
#include "game/dialogs/DialogLayer.h"
#include "game/state/Data.h"

namespace dev {

namespace {

class NewPlayerPlan : public PlayerPlan {
public:
    bool startMenuIdle(Start& start, DialogLayer&) override
    {
        if (rankingOpened_ || Data::getInstance()->stage < 2) return false;
        const ScaleMenuItem* ranking = start.rankingButton.get();
        if (!ranking || !ranking->isEnabled() || ranking->getDisplayedOpacity() < 255) return false;
        rankingOpened_ = Player::tap(ranking, "the ranking button");
        rowsSince_ = 0;
        return rankingOpened_;
    }

    // The ranking: closed once its rows have been shown for a while (a
    // failed request closes it by itself).
    bool startMenuDialog(Start&, DialogLayer& dialogs) override
    {
        kf::Node* panel = dialogs.rankingPanel.get();
        if (!Player::settled(panel) || dialogs.rankRows.empty()) return false;
        const unsigned long frame = kf::Director::getInstance()->getFrameCount();
        if (rowsSince_ == 0) {
            rowsSince_ = frame;
            kf::log("autoplay: the ranking shows %zu rows", dialogs.rankRows.size());
        }
        if (frame - rowsSince_ < kReadFrames) return false;
        // The close button sits in the panel's top right corner.
        const kf::Size size = panel->getContentSize();
        Player::tapAt(panel->convertToWorldSpace({size.width - 20, size.height - 20}),
                      "the ranking's close button");
        return true;
    }

    VisitStep upgradeStep(Upgrade&) override { return VisitStep::GoBattle; }
    ResultButton battleOver(const BattleSummary&) override { return ResultButton::Upgrade; }
    bool finished() const override { return false; }
    // A second between taps, to watch.
    int actionGap() const override { return 60; }

private:
    static constexpr unsigned long kReadFrames = 5 * 60;

    bool rankingOpened_ = false;   // once in a run
    unsigned long rowsSince_ = 0;  // the frame the ranking's rows were first seen
};

}  // namespace

kf::Ref<kf::Node> autoplayGameStart()
{
    return Player::start(std::make_unique<NewPlayerPlan>());
}

}  // namespace dev
