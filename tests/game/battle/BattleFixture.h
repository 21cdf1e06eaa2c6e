#pragma once
// A battlefield on the test stage: a fixed small configuration, test
// armatures for every monster kind (one 80 x 100 body; "walk" loops, "attack",
// "die" and "rebirth" last 0.5 s each) and a battle layer that counts the
// hooks the field calls. The spawn schedule is stopped unless a test starts
// it, so a test places exactly the monsters it needs.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/media/Armature.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/LabelBMFont.h"
#include "engine/render/Texture.h"
#include "game/battle/Castle.h"
#include "game/battle/GameMain.h"
#include "game/battle/Tower.h"
#include "game/state/Data.h"
#include "game/state/iniHelper.h"
#include "tests/support/Harness.h"

class TestBattle : public GameMain {
public:
    static kf::Ref<TestBattle> make()
    {
        kf::Ref<TestBattle> b = kf::adoptRef(new TestBattle());
        if (!b->init()) return nullptr;
        return b;
    }
    void popChest(Enemy* m) override
    {
        ++chestCalls;
        chestKinds.push_back(m->kind);
    }
    void gameOver() override
    {
        ++gameOverCalls;
        GameMain::gameOver();
    }
    void showVictory() override
    {
        victorySeconds.push_back(halfSecondTicks / 2);
        GameMain::showVictory();
    }
    int chestCalls = 0;
    std::vector<int> chestKinds;
    int gameOverCalls = 0;
    // The schedule's second at each victory test.
    std::vector<int> victorySeconds;
};

class BattleTest : public kf::test::SceneTest {
protected:
    static constexpr float kBodyW = 80, kBodyH = 100;

    void SetUp() override
    {
        registerPictures();
        // A battle saves and queues reports: into a directory of its own,
        // with the codec created first (as the Start menu does), so its
        // loading does not overwrite the state set up here.
        char tmpl[] = "/tmp/kf-battle-XXXXXX";
        dir_ = mkdtemp(tmpl);
        kf::FileUtils::getInstance()->setWritablePath(dir_ + "/data");
        iniHelper::setConfigFileName(dir_ + "/none.qel");
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::getInstance();
        Data* d = Data::getInstance();
        d->stage = 2;
        d->crystals = 5;
        for (int k = 0; k < 9; ++k)
            d->monsterTable.push_back({"m" + std::to_string(k), "0", "100", "1", "0", "10", "100", "10"});
        d->attributeTable = {{"damage", "0", "20", "5", "", "", "10"},
                             {"speed", "0", "0", "10", "", "", "10"},
                             {"critical", "0", "0", "0", "", "", "10"},
                             {"poison", "0", "5", "1", "", "", "10"},
                             {"slow", "0", "20", "10", "", "", "10"}};
        d->castleTable = {{"castle", "0", "1000", "100"},
                          {"towers", "0", "0", "0"},
                          {"side", "0", "15", "5"},
                          {"thorns", "0", "3", "1"},
                          {"repair", "0", "50", "10"}};
        d->magicTable.push_back({"mana", "0", "200", "50", "5", "1"});
        d->magicTable.push_back({"fire", "0", "100", "10", "4", "0"});
        d->magicTable.push_back({"ice", "0", "30", "3", "2", "1"});
        for (int r = 3; r <= 9; ++r) d->magicTable.push_back({"spell", "0", "50", "5", "2", "1"});
        // Row 0 the orb (3 jumps), row 1 a crossbow of 3 arrows.
        d->towerTable = {{"orb", "0", "3", "", "", "", "", "", "", "", "", "", "", "", "1"},
                         {"bow", "0", "3", "", "", "", "", "", "", "", "", "", "", "", "2"}};
        d->attributeLevelsEffective = {1, 1, 0, 0, 0};
        d->attributeLevels = d->attributeLevelsEffective;
        d->castleLevels = {1, 0, 0, 0, 0};
        d->magicLevels = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
        d->equipped = {0, 1, 2, -1, 0};
    }

    void TearDown() override
    {
        battle = nullptr;
        kf::test::SceneTest::TearDown();
        Data::resetForTests();
        iniHelper::resetForTests();
        iniHelper::setConfigFileName("globalconfig.qel");
        std::filesystem::remove_all(dir_);
    }

    // Builds the battle and runs it; the spawn schedule stays off unless asked.
    // Stages 1 to 3 play with a tutorial loadout; the field's tests keep the
    // loadout they set up unless they ask for the tutorial's.
    TestBattle* start(bool schedule = false, bool tutorialLoadout = false)
    {
        const std::vector<int> loadout = Data::getInstance()->equipped;
        auto b = TestBattle::make();
        if (!tutorialLoadout) Data::getInstance()->equipped = loadout;
        battle = b.get();
        runNode(b);
        if (!schedule) battle->unschedule(&GameMain::updateEnemy);
        return battle;
    }

    // One monster of `kind` at (x, y); it walks to its stopping point.
    Enemy* spawn(int kind, float x = 500, float y = 240, int boss = 0)
    {
        battle->addEnemy(kind, 1, 0, int(x), int(y), boss, 1);
        return battle->monsters.back();
    }

    // A bullet of `type` resting at p (no flight), for the collision pass.
    Bullet* restingBullet(int type, kf::Vec2 p, float dmg)
    {
        kf::Ref<Bullet> b = Bullet::createWithBulletType(type, battle);
        b->spriteBullet->setPosition(p);
        b->setDamage(dmg);
        return b.get();
    }

    // Monsters of kind 0, one held at each point, in the field's order.
    std::vector<Enemy*> heldMonsters(std::initializer_list<kf::Vec2> points)
    {
        std::vector<Enemy*> out;
        for (kf::Vec2 p : points) {
            out.push_back(spawn(0));
            hold(out.back(), p);
        }
        return out;
    }

    // A chain bolt of 20 damage and three hits resting at p.
    Bullet* chainBolt(kf::Vec2 p)
    {
        Bullet* bolt = restingBullet(1, p, 20);
        bolt->maxHits = 3;
        return bolt;
    }

    // Damage numbers on the field, oldest first.
    std::vector<kf::LabelBMFont*> damageLabels() const
    {
        std::vector<kf::LabelBMFont*> out;
        for (auto& c : battle->getChildren())
            if (auto* l = dynamic_cast<kf::LabelBMFont*>(c.get())) out.push_back(l);
        return out;
    }
    std::vector<std::string> damageTexts() const
    {
        std::vector<std::string> out;
        for (auto* l : damageLabels()) out.push_back(l->getString());
        return out;
    }

    // Bullets launched during the next `seconds`: those that appear in
    // `bullets` (a new one may replace an old one in the same frame).
    int countLaunches(double seconds)
    {
        int launched = 0;
        const int frames = int(std::lround(seconds * 60));
        for (int i = 0; i < frames; ++i) {
            step();
            for (Bullet* b : battle->bullets) {
                bool known = false;
                for (auto& w : seenBullets_) known = known || w.get() == b;
                if (!known) {
                    seenBullets_.emplace_back(b);
                    ++launched;
                }
            }
        }
        return launched;
    }

    // Holds a monster where it is (no walk, no attack).
    static void hold(Enemy* m, kf::Vec2 at)
    {
        m->armature->stopAllActions();
        m->armature->setPosition(at);
    }

    TestBattle* battle = nullptr;
    std::string dir_;
    std::vector<kf::WeakRef<Bullet>> seenBullets_;

protected:
    // A white picture of the given size under `name`.
    static void addPicture(const std::string& name, int w, int h)
    {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, 0xffffffff);
        kf::TextureCache::getInstance()->addSurface(name, s);
    }

private:
    static void registerPictures()
    {
        addPicture("kf_test_body.png", int(kBodyW), int(kBodyH));
        addPicture("bullet1_1.png", 40, 20);
        addPicture("bullet2_1.png", 20, 20);
        addPicture("bullet3_1.png", 20, 20);
        addPicture("bullet4_1.png", 20, 20);
        for (int i = 1; i <= 4; ++i) addPicture("rift" + std::to_string(i) + ".png", 150, 480);
        auto* store = kf::ArmatureDataManager::getInstance();
        for (int k = 1; k <= 10; ++k) {
            const std::string name = k == 10 ? "dijing1" : "enemy" + std::to_string(k);
            if (store->getArmatureData(name)) continue;
            const std::string json =
                R"({"armature_data":[{"name":")" + name +
                R"(","bone_data":[{"name":"body","display_data":[{"name":"kf_test_body.png"}]}]}],)"
                R"("animation_data":[{"name":")" +
                name +
                R"(","mov_data":[{"name":"walk","dr":30,"lp":true},{"name":"attack","dr":30},)"
                R"({"name":"die","dr":30},{"name":"rebirth","dr":30},{"name":"xiuli","dr":30,"lp":true}]}]})";
            store->addArmatureFileText(json, "kf_test_" + name + ".ExportJson");
        }
    }
};
