// The battle scene layer: creation, battle timer, tower touch control and the
// hooks the battlefield calls.
#include "game/battle/GameMain.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "game/battle/Castle.h"
#include "game/battle/Tower.h"
#include "game/state/Data.h"

using namespace kf;

int magicState[6] = {0, 0, 0, 1, 1, 1};

Ref<Scene> GameMain::scene()
{
    auto s = Scene::create();
    if (auto layer = GameMain::create()) s->addChild(layer);
    return s;
}

Ref<GameMain> GameMain::create()
{
    Ref<GameMain> layer = adoptRef(new GameMain());
    if (!layer->init()) return nullptr;
    return layer;
}

GameMain::~GameMain() = default;

bool GameMain::init()
{
    if (!WarLayer::init(this, 1)) return false;
    srand48(long(WallClock::now()));
    const int ready[6] = {0, 0, 0, 1, 1, 1};
    std::copy(ready, ready + 6, magicState);

    Data* data = Data::getInstance();
    savedLoadout.clear();
    for (size_t i = 1; i <= 4; ++i) savedLoadout.push_back(i < data->equipped.size() ? data->equipped[i] : -1);

    setTouchEnabled(true);
    setTouchPriority(0);
    setSwallowsTouches(true);
    battleSeconds = 60;
    halfSecondTicks = 0;
    tenthSecondTicks = 0;
    stage = data->stage;
    stageMonsterNum = GetstageMonsterNum();
    monsterPerSec = float(stageMonsterNum) / 60;
    selectedSlot = -1;
    qteRunning = earthquakeArmed = bladeMode = bladeHit = false;
    qteValue = 0;
    qteRate = 0.003f;

    initWaveInfo(stage);
    auto chests = Menu::create();
    chests->setPosition(0, 0);
    chestMenu = chests;
    addChild(chests, 1);

    touches.clear();
    schedule(&GameMain::updateEnemy, 0.5f);
    schedule(&GameMain::updateTime, 0.1f);
    return true;
}

void GameMain::updateTime(float)
{
    tenthSecondTicks += 1;
    const float f = std::min(1.0f, tenthSecondTicks / 10 / battleSeconds);
    if (timeBar) timeBar->setPercentage(100 * f);
    if (skull && timeBar && timeBar->getSprite())
        skull->setPositionX(753 - f * timeBar->getSprite()->getContentSize().width);
    qteValue = std::min(1.0f, qteValue + qteRate);
}

void GameMain::fastIncrease() { qteValue = std::min(1.0f, qteValue + 3 * qteRate); }

int GameMain::chestsOnField() const { return chestMenu ? int(chestMenu->getChildrenCount()) : 0; }

void GameMain::popChest(Enemy*)
{
    // The chest drop arrives with the chests of the battle end; the boss and
    // the treasure carriers already call it at the right moment.
}

void GameMain::gameOver()
{
    // The defeat dialog joins with the dialogs; until then the battle stops
    // the way a pause stops it: the layer leaves the stage (timers, actions
    // and touches of the whole field halt).
    kf::log("stage=%d,gameOver", stage);
    onExit();
}

void GameMain::showVictory()
{
    // The victory dialog and the last chests come with the battle end; the
    // test itself is that the spawn phase is over and the field is empty.
    if (halfSecondTicks / 2 > battleSeconds && monsters.empty()) unschedule(&GameMain::updateEnemy);
}

void GameMain::checkMagicState()
{
    // The spell buttons join with the spells; nothing to refresh yet.
}

void GameMain::openChest(Object*) {}
void GameMain::clickSelf(Node*) {}
void GameMain::removeS(Node*) {}
int GameMain::stageGoldReward(bool) { return 0; }
void GameMain::resetHelpData(int) {}
void GameMain::doQte2() {}

void GameMain::toAutoFire(Object*)
{
    autoFire = !autoFire;
    if (autoFire && tower) tower->fire();
}

bool GameMain::onTouchBegan(Touch* touch)
{
    if (!touches.empty()) return false;
    touches.push_back(touch->getId());
    touchPoint = touch->getLocation();
    touching = true;
    if (tower) tower->fire();
    return true;
}

void GameMain::onTouchMoved(Touch* touch) { touchPoint = touch->getLocation(); }

void GameMain::onTouchEnded(Touch*)
{
    touches.clear();
    touching = false;
}

void GameMain::onTouchCancelled(Touch*)
{
    touches.clear();
    touching = false;
}

void GameMain::onEnter() { WarLayer::onEnter(); }

void GameMain::onExit()
{
    touches.clear();
    WarLayer::onExit();
}
