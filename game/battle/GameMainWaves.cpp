// The spawn schedule of a battle: the stage's target number, the scripted
// seconds, the once-a-second random fill with single monsters and
// formations, and the rare treasure carrier.
#include <cstdio>
#include <cstdlib>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "game/battle/GameMain.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"

// Decides, second by second, which monsters enter the battle. initWaveInfo() fills waveMap with
// scripted seconds; updateEnemy() then either plays the script of the current second through
// spawnGroups() or tops up towards a running target with normalMarch() or formMarch(). These paths
// take their places from getMarchPostion() and end in addEnemy(), whose spawnedCount feeds back
// into the next top-up.
int GameMain::GetstageMonsterNum()
{
    if (stage < 5) return int(1.3 * stage + 20);
    if (stage < 30) return int(1.7 * stage + 22);
    return int(2.6 * stage);
}

void GameMain::initWaveInfo(int forStage)
{
    waveMap.clear();
    switch (forStage) {
    case 1:
        // Fields of a group, as spawnGroups() reads them: monster id, lane, count, boss value,
        // extra hit points, counted flag. The last 0 here keeps the monster out of spawnedCount,
        // so the random fill does not shrink for it. Bars join several groups in one second.
        waveMap[3] = "0,3,1,0,0,0";
        waveMap[10] = "1,2,1,0,0,0|0,3,1,0,0,0|1,9,1,0,0,0|0,10,1,0,0,0";
        waveMap[16] = "0,1,1,0,0,0|0,3,1,0,0,0|1,5,1,0,0,0|0,7,1,0,0,0|1,4,1,0,0,0";
        waveMap[17] = "2,0,1,0,0,0|1,2,1,0,0,0|1,3,1,0,0,0|0,4,1,0,0,0|2,6,1,0,0,0";
        waveMap[18] = "0,0,1,0,0,0|0,1,1,0,0,0|1,2,1,0,0,1|0,3,1,0,0,0|1,5,1,0,0,0|2,6,1,0,0,0";
        waveMap[24] = "1,0,1,0,0,1|0,1,1,0,0,1|0,3,1,0,0,0|1,4,1,0,0,0|1,9,1,0,0,0|2,6,1,0,0,0";
        waveMap[26] = "1,0,1,0,0,1|0,1,1,0,0,0|0,3,1,0,0,0|1,4,1,0,0,0|1,9,1,0,0,0|2,6,1,0,0,0";
        waveMap[31] = "0,0,1,0,0,0|1,1,1,0,0,0|2,12,1,0,0,0|0,3,1,0,0,0|0,5,1,0,0,0|0,6,1,0,0,0";
        waveMap[32] = "2,0,1,0,0,0|0,1,1,0,0,0|1,3,1,0,0,1|0,4,1,0,0,0|1,6,1,0,0,0";
        waveMap[33] = "2,0,1,0,0,0|0,1,1,0,0,0|1,3,1,0,0,0|0,4,1,0,0,0|1,6,1,0,0,0";
        return;
    case 2:
        waveMap[20] = "1,1,1,0,0,0|0,3,1,0,0,0|0,5,1,0,0,0|0,4,1,0,0,0";
        waveMap[22] = "0,0,1,0,0,0|1,2,1,0,0,0|0,3,1,0,0,0|0,4,1,0,0,0|1,6,1,0,0,0";
        waveMap[24] = "1,0,1,0,0,0|0,1,1,0,0,0|1,2,1,0,0,0";
        return;
    case 3:
        waveMap[28] = "0,3,1,1,50,0";
        waveMap[45] = "1,3,1,1,60,0";
        return;
    case 5:
        waveMap[45] = "4,3,1,1,100,0";
        return;
    default:
        break;
    }
    // Stage 5 has returned above, so this starts at stage 10: one monster with an id from 0 to 6
    // and 10 / 5 * 120 = 240 extra hit points enters lane 3 at a second from 40 to 49.
    if (forStage > 0 && forStage % 5 == 0) {
        const long a = lrand48();
        const long b = lrand48();
        waveMap[int(40 + a % 10)] =
            iniHelper::int2string(int(b % 7)) + ",3,1,1," + iniHelper::int2string(forStage / 5 * 120) + ",0";
    }
}

// Appends x and y to pos, so callers pass an empty vector and read entries 0 and 1. Lane 3 gives
// (800, 265), lane 9 gives (850, 310), and a lane outside 0 to 13 gives (0, 0).
void GameMain::getMarchPostion(int lane, std::vector<int>& pos)
{
    int x = 0, y = 0;
    if (lane >= 0 && lane <= 13) {
        x = lane < 7 ? 800 : 850;
        y = 400 - 45 * (lane % 7);
    }
    pos.push_back(x);
    pos.push_back(y);
}

void GameMain::spawnGroups(const std::string& groups)
{
    std::vector<std::string> list;
    iniHelper::split(groups, "|", list);
    for (const std::string& group : list) {
        std::vector<int> f;
        iniHelper::split(group, ",", f);
        // A short group is dropped because f[5] is read below; the other groups of that second
        // still spawn.
        if (f.size() < 6) {
            kf::log("wave group has %zu fields: %s", f.size(), group.c_str());
            continue;
        }
        std::vector<int> pos;
        getMarchPostion(f[1], pos);
        addEnemy(f[0], f[2], f[4], pos[0], pos[1], f[3], f[5]);
    }
}

void GameMain::updateEnemy(float)
{
    halfSecondTicks += 1;
    if (halfSecondTicks % 2 != 0) return;
    const int t = halfSecondTicks / 2;
    if (float(t) > battleSeconds) {
        showVictory();
        return;
    }
    auto entry = waveMap.find(t);
    // A scripted second replaces the random fill and skips happyTime(). The target keeps growing
    // with t, so a later second makes up the gap.
    if (entry != waveMap.end()) {
        spawnGroups(entry->second);
        kf::log("stage=%d,realTimeline=%d,MonsterNum=%d,monsterPerSec=%f,datamap=1", stage, t, spawnedCount,
                double(monsterPerSec));
        return;
    }
    if (stage > 3) happyTime();
    const float due = float(t) * monsterPerSec;
    kf::log("stage=%d,realTimeline=%d,MonsterNum=%d,monsterPerSec=%f,datamap=0,monsterPerSec*realTimeline=%f", stage,
            t, spawnedCount, double(monsterPerSec), double(due));
    if (due >= float(spawnedCount)) {
        // With due at 12.7 and 10 spawned, n is 2. What a formation leaves unspawned stays in the
        // difference for the next second.
        const int n = int(due - float(spawnedCount));
        const long r = lrand48() % 15;
        if (r < 4)
            formMarch(int(r), n);
        else
            normalMarch(n);
    }
}

void GameMain::normalMarch(int n)
{
    for (int i = 0; i < n; ++i) {
        const int monster = getRandomMonsterid();
        std::vector<int> pos;
        getMarchPostion(int(lrand48() % 7), pos);
        addEnemy(monster, 1, 0, pos[0], pos[1]);
    }
}

namespace {
struct Offset {
    int dx, dy;
};
}  // namespace

// Spawns one shape in a single shared kind, with at most n monsters. When n is too small for the
// shape, nothing spawns.
void GameMain::formMarch(int formation, int n)
{
    // The lanes first, then one kind for the whole formation.
    std::vector<std::vector<int>> lanes;
    std::vector<std::vector<Offset>> offsets;
    auto lane = [&](int number, std::vector<Offset> at) {
        std::vector<int> pos;
        getMarchPostion(number, pos);
        lanes.push_back(pos);
        offsets.push_back(std::move(at));
    };
    switch (formation) {
    case 0:
        if (n >= 8)
            lane(3, {{240, 150}, {160, 100}, {80, 50}, {0, 0}, {80, -50}, {160, -100}, {240, -150}});
        else if (n == 6 || n == 7)
            lane(3, {{160, 100}, {80, 50}, {0, 0}, {80, -50}, {160, -100}});
        break;
    case 1:
        if (n >= 7) {
            // n = 9 gives 4 columns and so 8 monsters; from 14 on it stays at 6 columns and 12
            // monsters.
            const int m = n >= 14 ? 6 : n / 2;
            // The two files alternate: lane 0, then lane 6, column by column.
            std::vector<int> top, bottom;
            getMarchPostion(0, top);
            getMarchPostion(6, bottom);
            const int kind = getRandomMonsterid();
            for (int i = 0; i < m; ++i) {
                addEnemy(kind, 1, 0, top[0] + 80 * i, top[1]);
                addEnemy(kind, 1, 0, bottom[0] + 80 * i, bottom[1]);
            }
        }
        return;
    case 2:
        if (n >= 9) {
            const std::vector<Offset> square = {{0, 0}, {50, 0}, {0, -50}, {50, -50}};
            lane(1, square);
            lane(4, square);
        }
        break;
    case 3: {
        std::vector<Offset> block;
        // Three rows of these columns: 13 or more gives 12 monsters, 10 to 12 gives 9, fewer
        // leaves the block empty.
        const int columns = n >= 13 ? 4 : (n >= 10 ? 3 : 0);
        for (int dy : {100, 0, -100})
            for (int c = 0; c < columns; ++c) block.push_back({80 * c, dy});
        if (!block.empty()) lane(3, block);
        break;
    }
    default:
        break;
    }
    if (lanes.empty()) return;
    const int kind = getRandomMonsterid();
    for (size_t l = 0; l < lanes.size(); ++l)
        for (const Offset& o : offsets[l]) addEnemy(kind, 1, 0, lanes[l][0] + o.dx, lanes[l][1] + o.dy);
}

int GameMain::getRandomMonsterid()
{
    int id = 0;
    if (stage <= 1)
        id = 0;
    else if (stage == 2)
        id = int(lrand48() % 2);
    else if (stage <= 7)
        id = int(lrand48() % 4);
    else if (stage <= 9)
        id = int(lrand48() % 5);
    else if (stage <= 14)
        id = int(lrand48() % 6);
    else
        id = int(lrand48() % 7);
    // Kind 3 is held back until stage 20 by a second draw from 0 to 2. In stages 3 to 7 that
    // leaves 0, 1 and 2 equally likely, 1/4 + 1/4 * 1/3 = 1/3 each.
    if (id == 3 && stage < 20) id = int(lrand48() % 3);
    kf::log("RandomMonsterid =%d", id);
    return id;
}

void GameMain::happyTime()
{
    if (lrand48() % 450 != 1) return;
    // A total of seven chests still lets a carrier in, eight does not. The flag set below blocks
    // another carrier while it stays true.
    if (chestsCollected + chestsOnField() > 7 || treasureCarrierPresent) return;
    treasureCarrierPresent = true;
    srand48(kf::WallClock::seed());
    const long d = lrand48();
    std::vector<int> pos;
    getMarchPostion(int(lrand48() % 7), pos);
    addEnemy(d % 2 == 1 ? 7 : 8, 1, 0, pos[0], pos[1]);
    Data::getInstance()->playEffect(32);
}
