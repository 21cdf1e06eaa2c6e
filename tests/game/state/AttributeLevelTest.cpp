// Effective attribute levels: the bought levels plus the equipped tower's
// per-level bonuses, each capped at the attribute's highest level.
#include "tests/game/state/StateFixture.h"

class AttributeLevel : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        std::vector<std::string> s(19);
        // Attributes: field 6 is the highest level (10, 10, 3, 5, 8).
        s[1] = "0,a,1,1,10,5,10|1,b,1,1,10,5,10|2,c,1,1,10,5,3|3,d,1,1,10,5,5|4,e,1,1,10,5,8";
        // Tower 0: bonuses at steps 1..4 (step 2 empty); tower 1: one bonus
        // for an attribute past the player's five.
        s[5] = "0,t0,1,1,1,1,5,1,d,0-2,,2-5,4-1,1-3,1|1,t1,1,1,1,1,5,1,d,9-1,0-1";
        writeConfig(configText(s));
        d = load();
        d->attributeLevels = {1, 1, 0, 0, 0};
    }
    Data* d = nullptr;
};

TEST_F(AttributeLevel, BonusesAddUpToTheTowerLevelAndStopAtTheCap)
{
    struct Case {
        int towerLevel;
        std::vector<int> effective;
    };
    const Case cases[] = {
        {0, {1, 1, 0, 0, 0}},  // a tower of level 0 gives nothing
        {1, {3, 1, 0, 0, 0}},
        {2, {3, 1, 0, 0, 0}},  // step 2 is empty
        {3, {3, 1, 3, 0, 0}},  // 0 + 5 stops at the cap 3
        {4, {3, 1, 3, 0, 1}},
        {5, {3, 4, 3, 0, 1}},
        {9, {3, 4, 3, 0, 1}},  // steps past the row's last field add nothing
    };
    for (const auto& c : cases) {
        d->equipped = {0, 1, -1, -1, 0};
        d->towerLevels.assign(20, 0);
        d->towerLevels[0] = c.towerLevel;
        d->updateAttributeLevel();
        EXPECT_EQ(d->attributeLevelsEffective, c.effective) << "tower level " << c.towerLevel;
        EXPECT_EQ(d->attributeLevels, (std::vector<int>{1, 1, 0, 0, 0}));
    }
}

TEST_F(AttributeLevel, BoughtLevelAboveTheCapIsCutOnlyWhenABonusTouchesIt)
{
    d->attributeLevels = {12, 1, 0, 0, 0};
    d->equipped = {1, 1, -1, -1, 0};
    d->towerLevels.assign(20, 0);
    d->towerLevels[1] = 1;  // bonus 9-1: no such attribute, skipped
    d->updateAttributeLevel();
    EXPECT_EQ(d->attributeLevelsEffective, (std::vector<int>{12, 1, 0, 0, 0}));
    d->towerLevels[1] = 2;  // bonus 0-1: 13 is above the cap 10
    d->updateAttributeLevel();
    EXPECT_EQ(d->attributeLevelsEffective, (std::vector<int>{10, 1, 0, 0, 0}));
}

TEST_F(AttributeLevel, TowerRowMissingFromTheConfigurationGivesNoBonus)
{
    d->equipped = {7, 1, -1, -1, 0};
    d->towerLevels.assign(20, 3);
    d->updateAttributeLevel();
    EXPECT_EQ(d->attributeLevelsEffective, d->attributeLevels);
}
