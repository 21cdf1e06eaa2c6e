// Records with values no game could have saved (stage and money at INT_MAX)
// are held within range when read, and the battle's rewards then add up
// without overflowing: money saturates at 2^31 - 1.
#include <climits>

#include "game/dialogs/Reward.h"
#include "tests/game/dialogs/BattleDialogFixture.h"

class RewardOverflow : public BattleDialogTest {
protected:
    // Loads `record` as the game would at start.
    void loadRecord(const std::string& record)
    {
        std::filesystem::create_directories(dir_ + "/data");
        std::ofstream(savePath(), std::ios::binary) << record;
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::getInstance();
        data = Data::getInstance();
    }
};

TEST_F(RewardOverflow, VictoryAndDefeatAfterARecordAtTheLimits)
{
    std::string record = iniHelper::defaultSaveRecord();
    record.replace(0, std::string("1,2500,10,").size(), "2147483647,2147483647,2147483647,");
    for (bool victory : {true, false}) {
        SCOPED_TRACE(victory ? "victory" : "defeat");
        loadRecord(record);
        EXPECT_EQ(data->stage, Data::kLastStage);
        EXPECT_EQ(data->coins, INT_MAX);
        EXPECT_EQ(data->crystals, INT_MAX);
        startBattle(data->stage);
        pauseBattle();
        game->halfSecondTicks = 60;  // 30 s fought: the defeat pays half
        if (victory)
            dialog->doDialogSuccess(game);
        else
            dialog->doDialogGameOver(game);
        EXPECT_GT(dialog->rewardCoins, 0);
        EXPECT_EQ(data->coins, INT_MAX);
        EXPECT_EQ(data->crystals, INT_MAX);
        EXPECT_EQ(data->stage, Data::kLastStage);
        advance(5);  // the count-up runs to its end
        ASSERT_TRUE(data->M2F());
        EXPECT_TRUE(iniHelper::saveRecordProblems(savedText()).empty());
    }
}

TEST_F(RewardOverflow, RewardsSaturate)
{
    data->coins = INT_MAX - 10;
    data->crystals = INT_MAX - 1;
    grantReward(*data, 1000, 5000);
    grantReward(*data, 1001, 3);
    EXPECT_EQ(data->coins, INT_MAX);
    EXPECT_EQ(data->crystals, INT_MAX);
}
