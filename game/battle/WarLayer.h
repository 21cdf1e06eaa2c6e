#pragma once
// The battlefield, base of the battle scene layer GameMain: the castle, the
// big tower, the flying bullets and the walking monsters, the collision pass
// every 0.05 s, the single spawn operation addEnemy and the timer bar.
//
// Ownership: the child list holds the castle, the tower and the batches;
// `bullets` and `monsters` hold the only strong references to bullets and
// monsters, which take themselves out when they end.
#include "engine/core/Geometry.h"
#include "engine/core/Object.h"
#include "engine/media/Armature.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Layer.h"
#include "engine/ui/ProgressTimer.h"
#include "game/battle/Bullet.h"
#include "game/battle/Enemy.h"

class Castle;
class DialogLayer;
class Tower;

class WarLayer : public kf::Layer {
public:
    // owner: the concrete scene layer (GameMain passes itself); battleType is
    // written into the game state (the campaign writes 1).
    using kf::Layer::init;
    bool init(WarLayer* owner, int battleType);
    void initUI();
    // The collision pass (the argument is not read).
    void updateGame(float dt);
    static bool isCollision(kf::Vec2 a, kf::Vec2 b, float wa, float ha, float wb, float hb);

    void addEnemy(int monsterId, int count, int hpBonus, int x, int y, int boss, int counted);
    void addEnemy(int monsterId, int count, int hpBonus, int x, int y, int boss);
    void addEnemy(int monsterId, int count, int hpBonus, int x, int y);

    // The live monster with the smallest x among those on screen (x not
    // greater than the window width), or null.
    Enemy* nearestMonsterOnScreen() const;

    kf::Size winSize;
    kf::SpriteBatchNode* bulletBatch = nullptr;
    kf::RefVector<Bullet> bullets;
    Castle* castle = nullptr;
    Tower* tower = nullptr;
    kf::RefVector<Enemy> monsters;
    kf::BatchNode* armatureBatch = nullptr;
    kf::SpriteBatchNode* magicBatch = nullptr;
    kf::Vec2 touchPoint;
    bool touching = false;
    bool autoFire = false;
    kf::Vec2 fireTarget;
    kf::Vec2 iceTarget;
    kf::Vec2 lightningTarget;
    kf::ProgressTimer* timeBar = nullptr;
    kf::Sprite* skull = nullptr;
    float battleSeconds = 60;
    int spawnedCount = 0;
    WarLayer* owner = nullptr;
    DialogLayer* dialogLayer = nullptr;

protected:
    WarLayer() = default;
};
