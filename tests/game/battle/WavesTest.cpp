// The spawn schedule: target numbers, scripts, the random fill, formations,
// bosses and the treasure-carrier draw.
#include <cstdio>
#include <set>

#include "tests/game/battle/BattleFixture.h"

using kf::Vec2;

class WavesTest : public BattleTest {
protected:
    // Monsters (kind, x, y) spawned by `fn`.
    template <class F>
    std::vector<std::array<int, 3>> spawnedBy(F fn)
    {
        const size_t before = battle->monsters.size();
        fn();
        std::vector<std::array<int, 3>> out;
        for (size_t i = before; i < battle->monsters.size(); ++i) {
            Enemy* m = battle->monsters[i];
            out.push_back({m->kind, int(m->startX), int(m->startY)});
        }
        return out;
    }
    void useStage(int s) { Data::getInstance()->stage = s; }
    // A castle that outlasts any schedule, so the battle never ends early.
    void strongCastle() { Data::getInstance()->castleTable.at(0) = ConfigRow{"castle", "0", "100000000", "0"}; }
};

TEST_F(WavesTest, TargetNumberByStage)
{
    const std::pair<int, int> cases[] = {{1, 21}, {4, 25}, {5, 30}, {29, 71}, {30, 78}, {100, 260}};
    for (auto [s, n] : cases) {
        useStage(s);
        start();
        EXPECT_EQ(battle->GetstageMonsterNum(), n) << "stage " << s;
        EXPECT_FLOAT_EQ(battle->monsterPerSec, float(n) / 60);
        endScene();
    }
}

TEST_F(WavesTest, LanesAndTheirEntryPoints)
{
    start();
    std::vector<int> pos;
    for (int lane : {0, 3, 6, 7, 13, 14, -1}) battle->getMarchPostion(lane, pos);
    EXPECT_EQ(pos, (std::vector<int>{800, 400, 800, 265, 800, 130, 850, 400, 850, 130, 0, 0, 0, 0}));
}

TEST_F(WavesTest, StageOneRunsItsScriptAndFillsUpToTwentyOneCounted)
{
    useStage(1);
    start(true);
    const std::set<int> scripted = {3, 10, 16, 17, 18, 24, 26, 31, 32, 33};
    advance(3.0);
    ASSERT_EQ(battle->monsters.size(), 1u);  // the first scripted monster, not counted
    EXPECT_EQ(battle->spawnedCount, 0);
    advance(57.0);
    EXPECT_EQ(battle->spawnedCount, 21);
    for (int t = 1; t <= 60; ++t) {
        char line[64];
        std::snprintf(line, sizeof line, "realTimeline=%d,", t);
        size_t withScript = 0, withFill = 0;
        for (const std::string& l : logLines())
            if (l.find(line) != std::string::npos) (l.find("datamap=1") != std::string::npos ? withScript : withFill)++;
        EXPECT_EQ(withScript, scripted.count(t)) << "second " << t;
        EXPECT_EQ(withFill, 1 - scripted.count(t)) << "second " << t;
    }
    EXPECT_EQ(logCount("RandomMonsterid =0"), logCount("RandomMonsterid ="));
    // 49 scripted monsters (5 of them counted) and 16 from the fill.
    EXPECT_EQ(logCount("enemyid="), 49u + 16u);
}

TEST_F(WavesTest, ScriptedSecondSpawnsItsGroupsOnly)
{
    useStage(2);
    start();
    battle->halfSecondTicks = 39;  // the next call is second 20
    battle->spawnedCount = -100;   // far behind: the fill would spawn plenty
    const auto got = spawnedBy([&] { battle->updateEnemy(0.5f); });
    EXPECT_EQ(got, (std::vector<std::array<int, 3>>{{1, 800, 355}, {0, 800, 265}, {0, 800, 175}, {0, 800, 220}}));
    EXPECT_EQ(battle->spawnedCount, -100);
}

TEST_F(WavesTest, FormationsNeedEnoughMissingMonsters)
{
    useStage(2);
    start();
    struct Case {
        int formation, n;
        size_t spawned;
    };
    const Case cases[] = {{3, 9, 0}, {3, 10, 9},  {3, 13, 12}, {1, 20, 12}, {1, 6, 0}, {1, 9, 8},
                          {0, 5, 0}, {0, 6, 5},   {0, 8, 7},   {2, 8, 0},   {2, 9, 8}};
    for (const Case& c : cases) {
        const auto got = spawnedBy([&] { battle->formMarch(c.formation, c.n); });
        EXPECT_EQ(got.size(), c.spawned) << "formMarch(" << c.formation << ", " << c.n << ")";
        std::set<int> kinds;
        for (auto& m : got) kinds.insert(m[0]);
        EXPECT_LE(kinds.size(), 1u);  // one kind per formation
    }
}

TEST_F(WavesTest, WedgeAndFilesStandWhereTheTableSays)
{
    useStage(1);  // kind 0 without a draw
    start();
    const auto wedge = spawnedBy([&] { battle->formMarch(0, 8); });
    EXPECT_EQ(wedge, (std::vector<std::array<int, 3>>{{0, 1040, 415}, {0, 960, 365}, {0, 880, 315}, {0, 800, 265},
                                                      {0, 880, 215}, {0, 960, 165}, {0, 1040, 115}}));
    const auto files = spawnedBy([&] { battle->formMarch(1, 7); });
    EXPECT_EQ(files, (std::vector<std::array<int, 3>>{{0, 800, 400}, {0, 800, 130}, {0, 880, 400}, {0, 880, 130},
                                                      {0, 960, 400}, {0, 960, 130}}));
}

TEST_F(WavesTest, RandomKindsByStage)
{
    start();
    struct Case {
        int stage;
        std::set<int> allowed;
    };
    const Case cases[] = {{1, {0}}, {2, {0, 1}}, {3, {0, 1, 2}}, {8, {0, 1, 2, 4}}, {19, {0, 1, 2, 4, 5, 6}},
                          {20, {0, 1, 2, 3, 4, 5, 6}}};
    for (const Case& c : cases) {
        battle->stage = c.stage;
        std::set<int> seen;
        for (int i = 0; i < 400; ++i) seen.insert(battle->getRandomMonsterid());
        EXPECT_EQ(seen, c.allowed) << "stage " << c.stage;
    }
}

TEST_F(WavesTest, EveryFifthStageHasItsBoss)
{
    useStage(10);
    strongCastle();
    start(true);
    ASSERT_EQ(battle->waveMap.size(), 1u);
    const auto [second, group] = *battle->waveMap.begin();
    EXPECT_GE(second, 40);
    EXPECT_LE(second, 49);
    advance(second - 0.5);
    std::vector<Enemy*> bossesBefore;
    for (Enemy* m : battle->monsters) if (m->isBoss) bossesBefore.push_back(m);
    EXPECT_TRUE(bossesBefore.empty());
    const int counted = battle->spawnedCount;
    advance(0.5);
    std::vector<Enemy*> bosses;
    for (Enemy* m : battle->monsters) if (m->isBoss) bosses.push_back(m);
    ASSERT_EQ(bosses.size(), 1u);
    EXPECT_LE(bosses[0]->kind, 6);
    EXPECT_FLOAT_EQ(bosses[0]->maxHp, 100 + 10 * 9 + 240);
    EXPECT_FLOAT_EQ(bosses[0]->startY, 265);
    EXPECT_EQ(battle->spawnedCount, counted);

    battle->initWaveInfo(5);
    EXPECT_EQ(battle->waveMap, (std::map<int, std::string>{{45, "4,3,1,1,100,0"}}));
    battle->initWaveInfo(7);
    EXPECT_TRUE(battle->waveMap.empty());
}

TEST_F(WavesTest, NoTreasureCarrierWithEightChestsOut)
{
    useStage(10);
    start();
    auto carriers = [&](int collected) {
        battle->chestsCollected = collected;
        int found = 0;
        for (int i = 0; i < 4000; ++i) {
            srand48(i);
            battle->treasureCarrierPresent = false;
            const auto got = spawnedBy([&] { battle->happyTime(); });
            for (auto& m : got) found += (m[0] == 7 || m[0] == 8);
        }
        return found;
    };
    EXPECT_EQ(carriers(8), 0);
    EXPECT_EQ(carriers(12), 0);
    EXPECT_GT(carriers(7), 0);
    // Chests lying on the field count as well.
    for (int i = 0; i < 3; ++i) battle->chestMenu->addChild(kf::MenuItem::create());
    EXPECT_EQ(carriers(5), 0);
    EXPECT_GT(carriers(4), 0);
    battle->chestMenu->removeAllChildren();
    // One at a time.
    battle->chestsCollected = 0;
    battle->treasureCarrierPresent = true;
    for (int i = 0; i < 4000; ++i) {
        srand48(i);
        EXPECT_TRUE(spawnedBy([&] { battle->happyTime(); }).empty());
    }
}

TEST_F(WavesTest, AfterTheSpawnPhaseTheVictoryTestRunsEverySecond)
{
    useStage(4);
    strongCastle();
    start(true);
    advance(60.0);
    const int counted = battle->spawnedCount;
    EXPECT_EQ(counted, battle->stageMonsterNum);
    EXPECT_TRUE(battle->victorySeconds.empty());  // second 60 still spawns
    const size_t monsters = battle->monsters.size();
    advance(3.0);
    EXPECT_EQ(battle->spawnedCount, counted);
    EXPECT_EQ(battle->monsters.size() <= monsters, true);
    EXPECT_FALSE(logContains("realTimeline=61,"));
    // Monsters are still out: the test comes again every second.
    ASSERT_FALSE(battle->monsters.empty());
    EXPECT_EQ(battle->victorySeconds, (std::vector<int>{61, 62, 63}));
}

// The generator's draws come in a fixed order, so a seeded battle spawns the
// same monsters: single monsters draw their kind (and the redraw of kind 3),
// then their lane, then the field's two spawn draws; a fifth stage draws its
// boss's second, then its kind; the fill draws the treasure chance first,
// then the formation.
TEST_F(WavesTest, RandomDrawsComeInTheirOrder)
{
    useStage(3);
    start();
    long seed = 0;
    std::vector<std::array<int, 3>> expected;
    for (int redraws = 0; redraws == 0;) {
        srand48(++seed);
        expected.clear();
        for (int i = 0; i < 8; ++i) {
            long kind = lrand48() % 4;
            if (kind == 3) {
                kind = lrand48() % 3;
                ++redraws;
            }
            const long lane = lrand48() % 7;
            lrand48();  // the field's discarded draw
            drand48();  // and its stopping-point spread
            expected.push_back({int(kind), 800, int(400 - 45 * lane)});
        }
    }
    srand48(seed);
    EXPECT_EQ(spawnedBy([&] { battle->normalMarch(8); }), expected);

    srand48(5);
    const long a = lrand48(), b = lrand48();
    srand48(5);
    battle->initWaveInfo(15);
    EXPECT_EQ(battle->waveMap,
              (std::map<int, std::string>{{int(40 + a % 10), std::to_string(b % 7) + ",3,1,1,360,0"}}));

    // The treasure carrier: after its 1-in-450 draw the generator restarts
    // from the clock; the kind comes from the next draw, the lane after it.
    setWallClock(1700000000);
    srand48(1700000000);
    const long d = lrand48();
    const long lane = lrand48() % 7;
    seed = 0;
    for (srand48(seed); lrand48() % 450 != 1;) srand48(++seed);
    srand48(seed);
    EXPECT_EQ(spawnedBy([&] { battle->happyTime(); }),
              (std::vector<std::array<int, 3>>{{d % 2 == 1 ? 7 : 8, 800, int(400 - 45 * lane)}}));
    battle->monsters.back()->removeSelf();
    EXPECT_FALSE(battle->treasureCarrierPresent);

    // Stage 4 at second 11, 13 monsters behind: formations 0-3 spawn 7, 12,
    // 8 and 12 of them, single monsters all 13.
    battle->stage = 4;
    battle->monsterPerSec = 25.0f / 60;
    const size_t sizes[4] = {7, 12, 8, 12};
    int formations = 0, singles = 0;
    for (seed = 1; seed <= 30; ++seed) {
        srand48(seed);
        const long chance = lrand48();
        const long r = lrand48() % 15;
        if (chance % 450 == 1) continue;
        battle->halfSecondTicks = 21;
        battle->spawnedCount = -9;
        srand48(seed);
        EXPECT_EQ(spawnedBy([&] { battle->updateEnemy(0.5f); }).size(), r < 4 ? sizes[r] : 13u) << "seed " << seed;
        (r < 4 ? formations : singles)++;
        while (!battle->monsters.empty()) battle->monsters.back()->removeSelf();
    }
    EXPECT_GT(formations, 0);
    EXPECT_GT(singles, 0);
}
