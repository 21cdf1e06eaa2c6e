// The ranking dialog against the real game service: a keepfire-service
// process started here over a temporary SQLite file, seeded with a demo
// ranking. The dialog shows the service's top 20 and the player's own row.
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "engine/render/Label.h"
#include "engine/ui/TableView.h"
#include "game/net/Platform.h"
#include "game/net/httpHelper.h"
#include "tests/game/dialogs/DialogFixture.h"
#include "tests/support/service/ServiceProcess.h"

namespace {

class NamedPlatform : public NonePlatform {
public:
    std::string getUserId() override { return "me-0001"; }
    std::string getNickName() override { return "Mira"; }
};

// The texts of the labels of a cell, in the order of its children.
std::vector<std::string> labelsOf(kf::Node* cell)
{
    std::vector<std::string> out;
    for (auto& c : cell->getChildren())
        if (auto* l = dynamic_cast<kf::Label*>(c.get())) out.push_back(l->getString());
    return out;
}

}  // namespace

class RankingFromService : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Platform::install(std::make_unique<NamedPlatform>());
        data->dialogTexts = ConfigRow(std::vector<std::string>(17, "Stage %d"));
        data->stage = 3;
        // 25 players, stages 99 down to 75; the player is not among them.
        const std::string seed = dir_ + "/seed.txt";
        std::ofstream out(seed);
        for (int i = 1; i <= 25; ++i)
            out << "demo-" << i << ",P" << (i < 10 ? "0" : "") << i << "," << i % 5 << "," << 100 - i << "\n";
        out.close();
        std::string error;
        ASSERT_TRUE(service_.start({"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir_ + "/service.db",
                                    "--seed", seed, "--threads", "2"},
                                   error))
            << error;
        httpHelper::setServiceUrl(service_.url());
    }

    void TearDown() override
    {
        // An answer still on its way arrives before the scene goes.
        pumpUntil([] { return httpHelper::getInstance()->pendingItemCount() == 0; }, 10);
        service_.stop();
        httpHelper::setServiceUrl("http://127.0.0.1:8088/");
        Platform::install(nullptr);
        DialogTest::TearDown();
    }

    // Steps frames, in real time, until pred holds; false after `seconds`.
    bool pumpUntil(const std::function<bool()>& pred, double seconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    kfstest::ServiceProcess service_{KFS_SERVICE_BINARY};
};

TEST_F(RankingFromService, TheDialogShowsTheServicesTopTwentyAndThePlayersOwnRow)
{
    dialog->doDialogRanking(answers.get(), menuHandler(&ButtonLog::onOk));
    ASSERT_TRUE(dialog->rankingPanel);
    ASSERT_TRUE(pumpUntil([this] { return !dialog->rankRows.empty() || !dialog->rankingPanel; }, 15))
        << "no answer from the service";
    ASSERT_TRUE(dialog->rankingPanel) << "the request failed: " << service_.errors();
    ASSERT_GE(dialog->rankRows.size(), 20u);
    EXPECT_EQ(dialog->rankRows[0][0], "1");
    EXPECT_EQ(dialog->rankRows[0][2], "P01");
    EXPECT_EQ(dialog->rankRows[0][4], "99");
    EXPECT_EQ(dialog->rankRows[19][2], "P20");
    EXPECT_EQ(dialog->rankCount, 21) << "twenty rows and the player's own";
    EXPECT_EQ(answers->ok, 0) << "the dialog stays open";

    auto* table = dynamic_cast<kf::TableView*>(dialog->rankingPanel->getChildByTag(1));
    ASSERT_NE(table, nullptr);
    advance(0.5);
    kf::TableViewCell* first = table->cellAtIndex(0);
    ASSERT_NE(first, nullptr);
    const std::vector<std::string> texts = labelsOf(first);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "P01"), texts.end());
    kf::TableViewCell* own = table->cellAtIndex(20);
    ASSERT_NE(own, nullptr);
    const std::vector<std::string> mine = labelsOf(own);
    EXPECT_NE(std::find(mine.begin(), mine.end(), "Mira"), mine.end());
}
