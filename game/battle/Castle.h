#pragma once
// The player's castle at the left edge: hit points (the battle is lost at 0),
// mana for spells, the HP and MP bars, cracks, and the castle skills: up to
// two side towers that shoot by themselves, thorns and the repair worker.
// A child of the battle layer; its pictures hang on the layer or on the
// castle picture. Timers run on the castle node and pause with the layer.
#include "engine/media/Armature.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/scene/Node.h"
#include "engine/ui/ProgressTimer.h"

class WarLayer;

class Castle : public kf::Node {
public:
    static kf::Ref<Castle> create(WarLayer* layer);
    using kf::Node::init;
    bool init(WarLayer* layer);

    virtual kf::Sprite* getSprite() const { return sprite; }
    virtual void setSprite(kf::Sprite* s) { sprite = s; }
    virtual float getHp() const { return hp; }
    virtual void setHp(float v) { hp = v; }
    virtual float getMaxHp() const { return maxHp; }
    virtual void setMaxHp(float v) { maxHp = v; }
    virtual bool getHasDestroy() const { return hasDestroy; }
    virtual void setHasDestroy(bool v) { hasDestroy = v; }

    // A monster's hit.
    void attackCastle(float damage);
    void checkHp();
    void checkMp();
    void updateMPShow();

    void autoAddHp(float dt);
    void autoAddMp(float dt);
    void fire1(float dt);
    void fire2(float dt);
    void doWorking();
    void workOver();

    WarLayer* layer = nullptr;
    kf::Sprite* sprite = nullptr;  // child of the layer
    float hp = 0, maxHp = 0;
    bool hasDestroy = false;
    kf::Label* hpLabel = nullptr;
    float mp = 0, maxMp = 0;
    kf::Label* mpLabel = nullptr;
    kf::Size winSize;
    kf::ProgressTimer* hpBar = nullptr;
    kf::ProgressTimer* mpBar = nullptr;
    kf::Armature* repairWorker = nullptr;  // child of the castle picture
    bool repairCalled = false;
    bool repairing = false;
    kf::Sprite* crackSprite = nullptr;  // child of the castle picture
    int crackLevel = 1;

private:
    void showHp();
    // Side-tower shot from `origin` (type 3) or `ballOrigin` (type 4).
    bool sideShot(kf::Vec2 origin, kf::Vec2 ballOrigin);
    void addSideTower(float scale, kf::Vec2 pos, kf::Vec2 posWithBall, kf::Vec2 ballPos, int level);
};
