#pragma once
// The battle scene of stage 5 with the hero's events: the battlefield of the
// battle tests, the real scene (battle, QTE, dialog and tutorial layers),
// heroes striking for 10, the pictures the events are touched on at their
// real sizes, and a listener that counts the QTE layer's event reports.
#include <map>
#include <string>
#include <vector>

#include "engine/core/Notifications.h"
#include "engine/render/Sprite.h"
#include "game/battle/GameMain.h"
#include "game/dialogs/DialogLayer.h"
#include "game/qte/QTELayer.h"
#include "game/tutorial/HelpLayer.h"
#include "tests/game/battle/BattleFixture.h"

class QteTest : public BattleTest {
protected:
    static constexpr float kHeroDamage = 10;
    static constexpr float kMonsterHp = 140;  // stage 5: 100 + 4 x 10
    static constexpr kf::Vec2 kHeroButton{453, 50};

    void SetUp() override
    {
        BattleTest::SetUp();
        Data* d = Data::getInstance();
        d->stage = 5;
        d->battleStorySeen = 1;
        d->heroTable.clear();
        for (int h = 0; h < 6; ++h)
            d->heroTable.push_back({std::to_string(h), "hero", "", "", "10", "2", "", "", "", "", "", "", "",
                                    "hint of hero " + std::to_string(h), ""});
        d->heroLevels = {1, 1, 1, 1, 1, 1};
        std::vector<std::string> messages(40, "message");
        messages[31] = "Get ready %d";
        d->messages = messages;
        addPicture("kuang.png", 100, 100);
        addPicture("pause.png", 60, 60);
        addPicture("shizixing.png", 94, 94);
        for (const char* p : {"mfz_circle_enable.png", "mfz_circle_error.png", "mfz_dot_1.png",
                              "mfz_dot_2.png", "mfz_dot_3.png", "mfz_dot_4.png"})
            addPicture(p, 92, 92);
        addPicture("empty.png", 405, 400);
        for (const char* p : {"nineDis.png", "nineEn.png", "nineError.png"}) addPicture(p, 100, 100);
        addPicture("nineLine.png", 1, 14);
        addPicture("circleB.png", 120, 120);
        addPicture("zhongbiao2.png", 28, 170);
        listener_ = kf::Node::create();
        auto* centre = kf::NotificationCenter::getInstance();
        centre->addObserver(listener_.get(), kf::Callback<kf::Object*>::fromFunction([this](kf::Object* o) {
                                if (auto* q = dynamic_cast<QTELayer*>(o)) started.push_back(q->runKind);
                            }),
                            QTELayer::kEventStarted);
        centre->addObserver(listener_.get(), kf::Callback<kf::Object*>::fromFunction([this](kf::Object* o) {
                                if (auto* q = dynamic_cast<QTELayer*>(o))
                                    (q->runWon ? won : lost).push_back(q->runKind);
                            }),
                            QTELayer::kEventEnded);
    }

    void TearDown() override
    {
        game = nullptr;
        qte = nullptr;
        kf::NotificationCenter::getInstance()->removeAllObservers(listener_.get());
        BattleTest::TearDown();
    }

    // The battle scene with `hero` equipped; the spawn schedule is off.
    GameMain* startHero(int hero)
    {
        Data::getInstance()->equipped[4] = hero;
        kf::Scene* s = runScene(GameMain::scene());
        for (const auto& c : s->getChildren()) {
            if (auto* g = dynamic_cast<GameMain*>(c.get())) game = g;
            if (auto* q = dynamic_cast<QTELayer*>(c.get())) qte = q;
        }
        battle = nullptr;
        game->unschedule(&GameMain::updateEnemy);
        return game;
    }

    // The gauge is full and the player presses the hero button.
    void pressHero()
    {
        game->qteValue = 1;
        tap(kHeroButton);
    }

    Enemy* monsterAt(kf::Vec2 at)
    {
        game->addEnemy(0, 1, 0, int(at.x), int(at.y), 0, 1);
        Enemy* m = game->monsters.back();
        hold(m, at);
        return m;
    }

    static std::string pictureOf(const kf::Node* n)
    {
        auto* s = dynamic_cast<const kf::Sprite*>(n);
        return s && s->getTexture() ? s->getTexture()->getName() : "";
    }
    // Where a node is on the screen.
    static kf::Vec2 screenPos(const kf::Node* n)
    {
        return n->getParent()->convertToWorldSpace(n->getPosition());
    }

    kf::Vec2 circleAt(int index) const { return screenPos(qte->circles[size_t(index)]); }
    kf::Vec2 dotAt(int number) const { return screenPos(qte->dot(number + 9)); }

    // Dots showing the lit picture and lines shown on the board.
    int litDots() const
    {
        int n = 0;
        for (int tag = 10; tag <= 18; ++tag) n += pictureOf(qte->dot(tag)) == "nineEn.png";
        return n;
    }
    int shownLines() const
    {
        int n = 0;
        for (const auto& l : qte->lineNode->getChildren()) n += l->getTag() > 0 && l->isVisible();
        return n;
    }

    GameMain* game = nullptr;
    QTELayer* qte = nullptr;
    // Kinds of the events started, won and lost, in order.
    std::vector<int> started, won, lost;

private:
    kf::Ref<kf::Node> listener_;
};
