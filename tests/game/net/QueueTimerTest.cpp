// The report queue's own timer in a real battle scene: with the battle
// paused behind a dialog (the story before the first battle, the defeat
// dialog) nothing in the game asks for the game state, and the reports still
// go to a service on 127.0.0.1, and again after the back-off.
#include <chrono>
#include <functional>
#include <thread>

#include "game/net/httpHelper.h"
#include "tests/game/dialogs/BattleDialogFixture.h"
#include "tests/game/net/LocalService.h"

class QueueTimer : public BattleDialogTest {
protected:
    void SetUp() override
    {
        BattleDialogTest::SetUp();
        service.start();
        ASSERT_GT(service.port(), 0);
        httpHelper::setServiceUrl(service.url());
    }

    void TearDown() override
    {
        service.stop();
        stepFor(0.2, [] { return false; });  // answers still on their way
        httpHelper::setServiceUrl("http://127.0.0.1:8088/");
        BattleDialogTest::TearDown();
    }

    // Steps frames only (no call of the game state from here), sleeping a
    // little between them so the HTTP worker runs, until `done` or `seconds`
    // of real time.
    bool stepFor(double seconds, const std::function<bool()>& done)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // With the dialog open (isOpen), five reports go without the game asking;
    // a failing service is tried again after its rest, counted on the wall
    // clock (fixed here), not before however many frames pass.
    void reportsGoWhile(const std::function<bool()>& isOpen)
    {
        ASSERT_TRUE(isOpen());
        auto answered = [this](size_t after) {
            return [this, after] { return service.requests() > after && data->queriesInFlight == 0; };
        };
        data->setHttpQuery_save({"a1", "a2", "a3", "a4", "a5"});
        ASSERT_TRUE(stepFor(10, answered(0))) << "no report sent with the dialog open";
        EXPECT_TRUE(data->pendingQueries.empty());

        service.setMode(LocalService::Mode::NotOk);
        data->setHttpQuery_save({"b1", "b2", "b3", "b4", "b5"});
        ASSERT_TRUE(stepFor(10, answered(1)));
        EXPECT_EQ(data->retryDelay(), 5);
        advance(10);
        stepFor(0.3, [] { return false; });
        EXPECT_EQ(service.requests(), 2u);
        setWallClock(kf::test::kDefaultWallClock + 5);
        ASSERT_TRUE(stepFor(10, answered(2))) << "no retry after the rest";
        EXPECT_EQ(data->pendingQueries.size(), 5u);
        EXPECT_TRUE(isOpen());
    }

    LocalService service;
};

TEST_F(QueueTimer, ReportsGoWhileTheBattleStoryIsOpen)
{
    startBattle(5, false);
    reportsGoWhile([this] { return dialog->cartoonPanel.get() != nullptr; });
}

TEST_F(QueueTimer, ReportsGoAfterTheDefeatDialogOpened)
{
    startBattle(5);
    pauseBattle();
    dialog->doDialogGameOver(game);
    reportsGoWhile([this] { return dialog->resultPanel.get() != nullptr; });
}
